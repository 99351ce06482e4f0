#include "fenro_core/lint/node_tape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "fenro_core/json.h"

namespace fenro::lint {

namespace {

// Reads a tape value by value. Every step checks that the tape has what it takes, so a tape
// that was cut short or says more than it holds is refused, never overrun.
class TapeCursor {
 public:
  explicit TapeCursor(const NodeTape& tape) noexcept : t_(tape) {}

  bool done() const noexcept { return op_ == t_.ops.size() && num_ == t_.nums.size() && pos_ == t_.text.size(); }
  // Every value takes at least one op: what a list of `n` values can hold at most.
  std::size_t at_most(std::uint32_t n) const noexcept { return std::min<std::size_t>(n, t_.ops.size() - op_); }

  bool op(std::uint32_t& out) noexcept {
    if (op_ >= t_.ops.size()) return false;
    out = t_.ops[op_++];
    return true;
  }

  bool number(double& out) noexcept {
    if (num_ >= t_.nums.size()) return false;
    out = t_.nums[num_++];
    return true;
  }

  // The next `units` UTF-16 code units of the text.
  bool text(std::uint32_t units, std::string_view& out) noexcept {
    const std::string_view text = t_.text;
    if (t_.ascii) {
      if (units > text.size() - pos_) return false;
      out = text.substr(pos_, units);
      pos_ += units;
      return true;
    }
    std::size_t p = pos_;
    while (units > 0) {
      if (units >= 8 && text.size() - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + p, 8);
        if ((w & 0x8080808080808080ull) == 0) {
          p += 8;
          units -= 8;
          continue;
        }
      }
      if (p >= text.size()) return false;
      const auto c = static_cast<unsigned char>(text[p]);
      // A character above U+FFFF is four bytes and two code units; it cannot end a string
      // with one unit left, which happens only when two strings' lone surrogates met in the
      // text and were written as the pair they make there.
      const std::size_t bytes = c < 0x80 ? 1 : c < 0xC0 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      const std::uint32_t taken = bytes == 4 ? 2 : 1;
      if (bytes == 0 || taken > units || bytes > text.size() - p) return false;
      p += bytes;
      units -= taken;
    }
    out = text.substr(pos_, p - pos_);
    pos_ = p;
    return true;
  }

  // A string value: its op and its text.
  bool string(std::string_view& out) noexcept {
    std::uint32_t o;
    return op(o) && (o & NodeTape::kOpMask) == NodeTape::String && text(o >> NodeTape::kShift, out);
  }

  // An object's key: a string, or the op of a key of kTapeKeys, whose position it also gives
  // (`known`; none for a string).
  bool key(std::string_view& out, std::size_t& known) noexcept {
    std::uint32_t o;
    if (!op(o)) return false;
    const std::uint32_t arg = o >> NodeTape::kShift;
    if ((o & NodeTape::kOpMask) == NodeTape::Key) {
      if (arg >= std::size(kTapeKeys)) return false;
      out = kTapeKeys[arg];
      known = arg;
      return true;
    }
    known = std::size(kTapeKeys);
    return (o & NodeTape::kOpMask) == NodeTape::String && text(arg, out);
  }
  bool key(std::string_view& out) noexcept {
    std::size_t known;
    return key(out, known);
  }

 private:
  const NodeTape& t_;
  std::size_t op_ = 0;
  std::size_t num_ = 0;
  std::size_t pos_ = 0;
};

// The JSON value of the tape's next value; false when the tape does not hold one.
bool read_value(TapeCursor& c, Json& out, std::size_t depth) {
  std::uint32_t o;
  if (!c.op(o)) return false;
  const std::uint32_t arg = o >> NodeTape::kShift;
  switch (o & NodeTape::kOpMask) {
    case NodeTape::String: {
      std::string_view s;
      if (!c.text(arg, s)) return false;
      out = Json(std::string(s));
      return true;
    }
    case NodeTape::Number: {
      double d;
      if (arg != 0 || !c.number(d)) return false;
      out = json::from_js_number(d);
      return true;
    }
    case NodeTape::Object: {
      if (depth >= json::kMaxDepth) return false;
      out = Json(Json::value_t::object);
      auto& map = out.get_ref<Json::object_t&>();
      for (std::uint32_t i = 0; i < arg; ++i) {
        std::string_view key;
        Json v;
        if (!c.key(key) || !read_value(c, v, depth + 1)) return false;
        // As the conversion builds objects: keys that are one text in UTF-8 keep the last value.
        map.insert_or_assign(std::string(key), std::move(v));
      }
      return true;
    }
    case NodeTape::Array: {
      if (depth >= json::kMaxDepth) return false;
      std::uint32_t n;
      if (arg != 0 || !c.op(n)) return false;
      out = Json(Json::value_t::array);
      auto& arr = out.get_ref<Json::array_t&>();
      arr.reserve(c.at_most(n));
      for (std::uint32_t i = 0; i < n; ++i) {
        // Every element has at least its op, so a claimed length beyond the tape stops here.
        if (!read_value(c, arr.emplace_back(), depth + 1)) return false;
      }
      return true;
    }
    case NodeTape::Null: out = Json(nullptr); return arg == 0;
    case NodeTape::True: out = Json(true); return arg == 0;
    case NodeTape::False: out = Json(false); return arg == 0;
    default: return false;
  }
}

// Reads the next value to drop it (the values of keys that the node reader ignores, which hosts
// seldom send).
bool skip_value(TapeCursor& c, std::size_t depth) {
  Json ignored;
  return read_value(c, ignored, depth);
}

// The direct reading of a node: each part of the form where the node reader expects it, or
// false, and the reader of JSON values decides (and words the error).
class PlainNodeReader {
 public:
  explicit PlainNodeReader(const NodeTape& tape) noexcept : c_(tape) {}

  bool read(LintNode& out) { return node(out, 0) && c_.done(); }

 private:
  // The node's keys in the order of its array form, which is also their order in kTapeKeys.
  enum Field { Kind, Range, Text, TypeTexts, PropertyNames, Fields, Children, ChildLists, Unknown };
  static constexpr std::uint32_t kArrayFormFields = 8;
  static_assert(kTapeKeys[Kind] == "kind" && kTapeKeys[Range] == "range" && kTapeKeys[Text] == "text" &&
                kTapeKeys[TypeTexts] == "typeTexts" && kTapeKeys[PropertyNames] == "propertyNames" &&
                kTapeKeys[Fields] == "fields" && kTapeKeys[Children] == "children" &&
                kTapeKeys[ChildLists] == "childLists");
  static constexpr std::size_t kStart = 8;
  static constexpr std::size_t kEnd = 9;
  static_assert(kTapeKeys[kStart] == "start" && kTapeKeys[kEnd] == "end");

  // A node key's field; a key the walk wrote as text is one of them only when it is not one
  // of kTapeKeys, which the walk always writes as their ops.
  static Field field_of(std::size_t known) noexcept { return known < Unknown ? static_cast<Field>(known) : Unknown; }

  // The next op when it opens a container of `kind`: an object's entry count, an array's length.
  bool open(NodeTape::Op kind, std::uint32_t& count) noexcept {
    std::uint32_t o;
    if (!c_.op(o) || (o & NodeTape::kOpMask) != kind) return false;
    if (kind == NodeTape::Object) {
      count = o >> NodeTape::kShift;
      return true;
    }
    return (o >> NodeTape::kShift) == 0 && c_.op(count);
  }

  // An offset: a whole number that the conversion makes an unsigned integer of 32 bits.
  bool offset(std::uint32_t& out) noexcept {
    std::uint32_t o;
    double d;
    if (!c_.op(o) || o != NodeTape::Number || !c_.number(d)) return false;
    if (!(d >= 0 && d <= 4294967295.0) || d != std::trunc(d)) return false;
    out = static_cast<std::uint32_t>(d);
    return true;
  }

  // Calls f(known) for each entry of the object whose op is `o`, the cursor at the entry's value;
  // `known` is the key's position in kTapeKeys (its size for any other key).
  template <class F>
  bool entries(std::uint32_t o, F&& f) {
    for (std::uint32_t i = 0, n = o >> NodeTape::kShift; i < n; ++i) {
      std::string_view key;
      std::size_t known;
      if (!c_.key(key, known) || !f(known)) return false;
    }
    return true;
  }

  bool range(TextRange& out) {
    std::uint32_t o;
    if (!c_.op(o)) return false;
    if (o == NodeTape::Array) {
      std::uint32_t n;
      return c_.op(n) && n == 2 && offset(out.start) && offset(out.end);
    }
    if ((o & NodeTape::kOpMask) != NodeTape::Object) return false;
    bool start = false;
    bool end = false;
    const bool read = entries(o, [&](std::size_t known) {
      if (known == kStart) return start = true, offset(out.start);
      if (known == kEnd) return end = true, offset(out.end);
      return skip_value(c_, 2);
    });
    return read && start && end;
  }

  bool texts(std::vector<std::string>& out) {
    std::uint32_t n;
    if (!open(NodeTape::Array, n)) return false;
    out.reserve(c_.at_most(n));
    for (std::uint32_t i = 0; i < n; ++i) {
      std::string_view s;
      if (!c_.string(s)) return false;
      out.emplace_back(s);
    }
    return true;
  }

  // Sorted by key and without a repeated key: keys that one UTF-8 text stands for twice are left
  // to the reader of JSON values, which keeps the last one, as the conversion does.
  template <class V>
  static bool sort_by_key(V& entries) {
    auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(entries.begin(), entries.end(), less)) std::sort(entries.begin(), entries.end(), less);
    return std::adjacent_find(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
             return a.first == b.first;
           }) == entries.end();
  }

  bool field(Field f, LintNode& out, std::size_t depth) {
    switch (f) {
      case Kind: {
        std::string_view s;
        if (!c_.string(s)) return false;
        out.kind.assign(s);
        return true;
      }
      case Range: return range(out.range);
      case Text: {
        std::uint32_t o;
        std::string_view s;
        if (!c_.op(o)) return false;
        if (o == NodeTape::Null) {
          out.text.reset();
          return true;
        }
        if ((o & NodeTape::kOpMask) != NodeTape::String || !c_.text(o >> NodeTape::kShift, s)) return false;
        out.text.emplace(s);
        return true;
      }
      case TypeTexts: return texts(out.type_texts);
      case PropertyNames: return texts(out.property_names);
      case Fields: {
        std::uint32_t n;
        if (!open(NodeTape::Object, n)) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
          std::string_view key;
          Json v;
          if (!c_.key(key) || !read_value(c_, v, depth + 2)) return false;
          // Keys mostly come in order, and the end is then the place of each; as the conversion
          // builds objects, keys that are one text in UTF-8 keep the last value.
          out.fields.insert_or_assign(out.fields.end(), std::string(key), std::move(v));
        }
        return true;
      }
      case Children: {
        std::uint32_t n;
        if (!open(NodeTape::Object, n)) return false;
        out.children.reserve(c_.at_most(n));
        for (std::uint32_t i = 0; i < n; ++i) {
          std::string_view key;
          if (!c_.key(key)) return false;
          auto& entry = out.children.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::tuple<>());
          if (!node(entry.second, depth + 1)) return false;
        }
        return sort_by_key(out.children);
      }
      case ChildLists: {
        std::uint32_t n;
        if (!open(NodeTape::Object, n)) return false;
        out.child_lists.reserve(c_.at_most(n));
        for (std::uint32_t i = 0; i < n; ++i) {
          std::string_view key;
          std::uint32_t length;
          if (!c_.key(key) || !open(NodeTape::Array, length)) return false;
          auto& entry = out.child_lists.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::tuple<>());
          // Reserved by what the tape can hold, not by the claimed length.
          entry.second.reserve(c_.at_most(length));
          for (std::uint32_t j = 0; j < length; ++j) {
            if (!node(entry.second.emplace_back(), depth + 1)) return false;
          }
        }
        return sort_by_key(out.child_lists);
      }
      case Unknown: return skip_value(c_, depth + 1);
    }
    return false;
  }

  bool node(LintNode& out, std::size_t depth) {
    if (depth > kMaxNodeDepth) return false;
    std::uint32_t o;
    if (!c_.op(o)) return false;
    if (o == NodeTape::Array) {
      std::uint32_t n;
      if (!c_.op(n) || n < 2 || n > kArrayFormFields) return false;
      for (std::uint32_t i = 0; i < n; ++i) {
        if (!field(static_cast<Field>(i), out, depth)) return false;
      }
      return true;
    }
    if ((o & NodeTape::kOpMask) != NodeTape::Object) return false;
    bool kind = false;
    bool range = false;
    const bool read = entries(o, [&](std::size_t known) {
      const Field f = field_of(known);
      kind |= f == Kind;
      range |= f == Range;
      return field(f, out, depth);
    });
    return read && kind && range;
  }

  TapeCursor c_;
};

}  // namespace

bool read_plain_lint_node(const NodeTape& tape, LintNode& out) { return PlainNodeReader(tape).read(out); }

std::optional<Json> tape_value(const NodeTape& tape) {
  TapeCursor c(tape);
  Json out;
  if (!read_value(c, out, 0) || !c.done()) return std::nullopt;
  return out;
}

}  // namespace fenro::lint
