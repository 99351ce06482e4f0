#include "fenro_core/utils/unsafe_flow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <unordered_set>
#include <utility>

#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::unsafe_flow {

namespace {

bool is_quote(char c) noexcept { return c == '"' || c == '\'' || c == '`'; }

SimpleType parse_atom(std::string_view t) {
  switch (t.size()) {
    case 3:
      if (t == "any") return SimpleType::of(SimpleType::Any);
      break;
    case 4:
      if (t == "null") return SimpleType::primitive("null");
      if (t == "true") return SimpleType::primitive("boolean");
      break;
    case 5:
      if (t == "never") return SimpleType::of(SimpleType::Never);
      if (t == "false") return SimpleType::primitive("boolean");
      break;
    case 6:
      if (t == "string") return SimpleType::primitive("string");
      if (t == "number") return SimpleType::primitive("number");
      if (t == "bigint") return SimpleType::primitive("bigint");
      if (t == "symbol") return SimpleType::primitive("symbol");
      break;
    case 7:
      if (t == "unknown") return SimpleType::of(SimpleType::Unknown);
      if (t == "boolean") return SimpleType::primitive("boolean");
      break;
    case 9:
      if (t == "undefined") return SimpleType::primitive("undefined");
      break;
    default: break;
  }
  if (!t.empty() && is_quote(t.front()) && t.back() == t.front()) return SimpleType::primitive("string");
  if (type_text::is_number_literal(t)) return SimpleType::primitive("number");
  if (type_text::is_bigint_literal(t)) return SimpleType::primitive("bigint");
  return SimpleType::other(t);
}

// The parser of one text at a time. Each level of a type text asks questions of the same kind
// about a piece of it: where are its top-level "|", "&" and ","; does its first "(" or "[" close
// at its last character; where is its first top-level "<" and where does that close. Scanning
// the piece for each answer would scan a text nested n deep n times over. Instead one pass over
// the whole text first records its bracket structure, and every piece is then read at its own
// top level only, stepping over each bracketed or quoted stretch at once.
//
// That structure serves every piece because a piece's scan starts outside quotes with every
// count at zero: quotes open and close where they do in a scan of the whole text, and a bracket
// opened inside the piece is closed by the same character in both scans (a closing bracket that
// finds its count at zero in the piece's scan closes, in the whole-text scan, one opened before
// the piece, which the piece never sees). So a piece's scan is back at top level exactly where
// everything it opened has closed, which the whole text alone decides.
template <class Offset>
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {
    if (text.size() <= kInline) {
      slots_ = inline_slots_;
    } else {
      heap_slots_.resize(text.size());
      slots_ = heap_slots_.data();
    }
    record_matches();
    record_skips();
  }

  SimpleType parse(std::string_view text, std::size_t depth, bool single_part) {
    auto [t, stripped] = strip(text);
    // Past the depth limit the rest of the text is kept whole; nodes at one depth hold disjoint
    // parts of the text, so the copies together are no longer than the text.
    if (depth >= kMaxParseDepth) return SimpleType::other(t);
    ++depth;

    // The element of an array (below) has no more top-level "|" or "&" parts than the array
    // text, which had fewer than two: it skips those splits unless parentheses came off it,
    // so a chain `T[][]...[]` costs a step per level, not a scan.
    if (!single_part || stripped) {
      if (split::PieceList members = split_top(t, '|', true); members.size() >= 2) {
        return SimpleType{SimpleType::Union, {}, parse_pieces(members, depth)};
      }
      if (split::PieceList members = split_top(t, '&', true); members.size() >= 2) {
        return SimpleType{SimpleType::Intersection, {}, parse_pieces(members, depth)};
      }
    }
    // The checker prints ReadonlyArray<T> as `readonly T[]` and a readonly tuple as
    // `readonly [A, B]`; the word changes nothing that the flow test looks at.
    if (t.starts_with(type_text::kReadonlyPrefix)) {
      std::string_view rest = split::trim(t.substr(type_text::kReadonlyPrefix.size()));
      if ((rest.size() >= 2 && rest.ends_with("[]")) || wrapped(rest, '[', ']')) t = rest;
    }
    if (t.size() >= 2 && t.ends_with("[]")) {
      std::vector<SimpleType> element;
      element.push_back(parse(t.substr(0, t.size() - 2), depth, true));
      return SimpleType{SimpleType::Array, {}, std::move(element)};
    }
    if (wrapped(t, '[', ']')) {
      return SimpleType{SimpleType::Tuple, {}, parse_pieces(split_top(t.substr(1, t.size() - 2), ',', false), depth)};
    }
    // A generic `Name<arguments>`: the first top-level "<" closed by the last character, after
    // a name that is not empty and holds no arrow (else a function type returning a generic).
    Offset open = first_top_level(t, '<');
    if (open != kNone && t.back() == '>' && slots_[end(t) - 1] == open) {
      std::string_view name = split::trim(t.substr(0, open - at(t)));
      if (!name.empty() && name.find("=>") == std::string_view::npos) {
        std::string_view arguments = text_.substr(open + 1, end(t) - 1 - (open + 1));
        return SimpleType{SimpleType::Generic, SmallString(name), parse_pieces(split_top(arguments, ',', false), depth)};
      }
    }
    return parse_atom(t);
  }

 private:
  static constexpr std::size_t kInline = 256;
  // Slot values that are no offset: "never" (a stretch that never closes, a bracket closing
  // none) and "inside a quote" (a bracket or quote character there opens and closes nothing).
  static constexpr Offset kNone = static_cast<Offset>(-1);
  static constexpr Offset kQuoted = static_cast<Offset>(-2);

  static int bracket_kind(char c) noexcept {
    switch (c) {
      case '(': case ')': return 0;
      case '[': case ']': return 1;
      case '<': case '>': return 2;
      case '{': case '}': return 3;
      default: return -1;
    }
  }
  static bool is_opening(char c) noexcept { return c == '(' || c == '[' || c == '<' || c == '{'; }

  Offset at(std::string_view piece) const noexcept { return static_cast<Offset>(piece.data() - text_.data()); }
  Offset end(std::string_view piece) const noexcept { return static_cast<Offset>(at(piece) + piece.size()); }

  // True at a character that opens a stretch: a bracket outside quotes, or a quote character
  // that opens a quote.
  bool opens(Offset i) const noexcept {
    char c = text_[i];
    return (is_opening(c) || is_quote(c)) && slots_[i] != kQuoted;
  }

  // First pass, as Nesting scans: each opening bracket's slot gets the offset of the closing
  // bracket of its kind that closes it, each closing bracket's slot the offset of the one it
  // closes, an opening quote's slot the offset of its closing quote. The brackets still open
  // are linked through their slots, one list per kind.
  void record_matches() noexcept {
    Offset open[4] = {kNone, kNone, kNone, kNone};
    Offset quote_at = kNone;
    for (Offset i = 0; i < text_.size(); ++i) {
      char c = text_[i];
      if (quote_at != kNone) {
        if (c == text_[quote_at]) {
          slots_[quote_at] = i;
          quote_at = kNone;
          slots_[i] = kQuoted;
        } else if (is_quote(c) || bracket_kind(c) >= 0) {
          slots_[i] = kQuoted;
        }
        continue;
      }
      if (is_quote(c)) {
        quote_at = i;
        continue;
      }
      int kind = bracket_kind(c);
      if (kind < 0) continue;
      if (is_opening(c)) {
        slots_[i] = open[kind];
        open[kind] = i;
      } else if (open[kind] != kNone) {
        Offset opener = open[kind];
        open[kind] = slots_[opener];
        slots_[opener] = i;
        slots_[i] = opener;
      } else {
        slots_[i] = kNone;
      }
    }
    if (quote_at != kNone) slots_[quote_at] = kNone;
    for (Offset& head : open) {
      while (head != kNone) {
        Offset next = slots_[head];
        slots_[head] = kNone;
        head = next;
      }
    }
  }

  // Second pass, from the end: each opening character's slot becomes the offset just past the
  // point where a scan that was at top level before it is at top level again. That is past its
  // own closing character, and past the closing of everything opened in between (brackets of
  // other kinds may close later). The stretches opened in between already have theirs, and the
  // scan steps over them; no character is stepped on for two openings, so the pass is linear.
  void record_skips() noexcept {
    for (Offset p = static_cast<Offset>(text_.size()); p-- > 0;) {
      if (!opens(p) || slots_[p] == kNone) continue;
      Offset back = slots_[p] + 1;
      for (Offset i = p + 1; i < back;) {
        if (!opens(i)) {
          ++i;
          continue;
        }
        if (slots_[i] == kNone) {
          back = kNone;
          break;
        }
        back = std::max(back, slots_[i]);
        i = slots_[i];
      }
      slots_[p] = back;
    }
  }

  // Calls f(i) for every offset of `piece` at the piece's top level, in order, until f returns
  // false; a bracketed or quoted stretch is one step (f sees its opening character only).
  template <class F>
  void for_each_top_level(std::string_view piece, F&& f) const {
    const Offset stop = end(piece);
    for (Offset i = at(piece); i < stop;) {
      if (!f(i)) return;
      if (!opens(i)) {
        ++i;
      } else if (slots_[i] == kNone) {
        return;
      } else {
        i = slots_[i];
      }
    }
  }

  Offset first_top_level(std::string_view piece, char wanted) const {
    Offset found = kNone;
    for_each_top_level(piece, [&](Offset i) {
      if (text_[i] != wanted) return true;
      found = i;
      return false;
    });
    return found;
  }

  // split::split_refs with one ASCII separator, for a piece of the text. With `arrows` (the "|"
  // and "&" splits) a top-level "=>" makes the rest the last piece: `() => A | B` is one
  // function type.
  split::PieceList split_top(std::string_view piece, char separator, bool arrows) const {
    split::PieceList pieces;
    Offset start = at(piece);
    auto add = [&](Offset until) {
      std::string_view p = split::trim(text_.substr(start, until - start));
      if (!p.empty()) pieces.push_back(p);
    };
    const Offset stop = end(piece);
    for_each_top_level(piece, [&](Offset i) {
      char c = text_[i];
      if (c == separator) {
        add(i);
        start = i + 1;
      } else if (arrows && c == '=' && i + 1 < stop && text_[i + 1] == '>') {
        return false;
      }
      return true;
    });
    add(stop);
    return pieces;
  }

  // split::is_wrapped_by for a piece whose brackets the first pass matched.
  bool wrapped(std::string_view piece, char open, char close) const noexcept {
    return piece.size() >= 2 && piece.front() == open && piece.back() == close && slots_[end(piece) - 1] == at(piece);
  }

  // split::strip_wrapping_parens, one layer a step; and whether a layer came off.
  std::pair<std::string_view, bool> strip(std::string_view piece) const noexcept {
    std::string_view t = split::trim(piece);
    bool stripped = false;
    while (wrapped(t, '(', ')')) {
      t = split::trim(t.substr(1, t.size() - 2));
      stripped = true;
    }
    return {t, stripped};
  }

  std::vector<SimpleType> parse_pieces(const split::PieceList& pieces, std::size_t depth) {
    std::vector<SimpleType> out;
    out.reserve(pieces.size());
    for (std::string_view piece : pieces) out.push_back(parse(piece, depth, false));
    return out;
  }

  std::string_view text_;
  Offset* slots_ = nullptr;
  Offset inline_slots_[kInline];
  std::vector<Offset> heap_slots_;
};

SimpleType parse_whole(std::string_view text) {
  // 32-bit offsets halve the structure's memory; only a text of 4 GiB or more needs wider ones.
  if (text.size() < std::numeric_limits<std::uint32_t>::max() - 1) return Parser<std::uint32_t>(text).parse(text, 0, false);
  return Parser<std::size_t>(text).parse(text, 0, false);
}

bool is_one_argument_array(const SimpleType& t) noexcept {
  return t.kind == SimpleType::Generic && is_array_like_base(t.text) && t.children.size() == 1;
}

// The name that stands for a generic's family: "ReadonlyArray" is of the "Array" family,
// "PromiseLike" of the "Promise" one, every other name its own.
std::string_view generic_family(std::string_view name) noexcept {
  if (name == "ReadonlyArray") return "Array";
  if (name == "PromiseLike") return "Promise";
  return name;
}

}  // namespace

SimpleType parse_type_text(std::string_view text) { return parse_whole(text); }

std::vector<SimpleType> parse_type_texts(TextList texts) {
  std::vector<SimpleType> out;
  out.reserve(texts.size());
  // Few texts are the rule: a linear search over the taken ones is cheaper than a hash set
  // and allocates nothing; long lists switch to the set.
  constexpr std::size_t kLinearSearchLimit = 16;
  std::array<std::string_view, kLinearSearchLimit> taken;
  std::size_t taken_count = 0;
  std::unordered_set<std::string_view> taken_set;
  const bool use_set = texts.size() > kLinearSearchLimit;
  for (std::string_view text : texts) {
    std::string_view t = split::trim(text);
    if (t.empty()) continue;
    if (use_set) {
      if (!taken_set.insert(t).second) continue;
    } else {
      bool seen = false;
      for (std::size_t i = 0; i < taken_count && !seen; ++i) seen = taken[i] == t;
      if (seen) continue;
      taken[taken_count++] = t;
    }
    out.push_back(parse_type_text(t));
  }
  return out;
}

bool contains_any_like(const SimpleType& type) noexcept {
  switch (type.kind) {
    case SimpleType::Any: return true;
    case SimpleType::Array:
    case SimpleType::Tuple:
    case SimpleType::Union:
    case SimpleType::Intersection:
    case SimpleType::Generic:
      for (const SimpleType& child : type.children) {
        if (contains_any_like(child)) return true;
      }
      return false;
    default: return false;
  }
}

bool is_permissive_target(const SimpleType& target) noexcept {
  switch (target.kind) {
    case SimpleType::Any:
    case SimpleType::Unknown:
    case SimpleType::Never: return true;
    case SimpleType::Union:
      for (const SimpleType& member : target.children) {
        if (is_permissive_target(member)) return true;
      }
      return false;
    default: return false;
  }
}

bool is_array_like_base(std::string_view name) noexcept { return name == "Array" || name == "ReadonlyArray"; }

bool generic_names_match(std::string_view a, std::string_view b) noexcept { return generic_family(a) == generic_family(b); }

namespace {

using NodeList = std::vector<const SimpleType*>;

const SimpleType& node_of(const SimpleType& t) noexcept { return t; }
const SimpleType& node_of(const SimpleType* t) noexcept { return *t; }

bool is_array_like(const SimpleType& t) noexcept { return t.kind == SimpleType::Array || is_one_argument_array(t); }

template <class Sources, class Targets>
bool some_flow(const Sources& sources, const Targets& targets);

// Children compared position by position, as tuple elements are and the arguments of generics
// of one family and count: whether some source's i-th child flows into some target's i-th.
bool some_flow_by_position(const NodeList& sources, const NodeList& targets) {
  auto widest = [](const NodeList& list) {
    std::size_t n = 0;
    for (const SimpleType* t : list) n = std::max(n, t->children.size());
    return n;
  };
  const std::size_t width = std::min(widest(sources), widest(targets));
  std::vector<NodeList> from(width), into(width);
  for (const SimpleType* s : sources) {
    for (std::size_t i = 0; i < std::min(width, s->children.size()); ++i) from[i].push_back(&s->children[i]);
  }
  for (const SimpleType* t : targets) {
    for (std::size_t i = 0; i < std::min(width, t->children.size()); ++i) into[i].push_back(&t->children[i]);
  }
  for (std::size_t i = 0; i < width; ++i) {
    if (!from[i].empty() && !into[i].empty() && some_flow(from[i], into[i])) return true;
  }
  return false;
}

// Whether something typed any flows from some source into some target, as is_unsafe_flow
// decides for one pair. The pairs are not tried one by one: the targets are sorted by shape
// (array-like, tuple, generic), every source is set beside the targets of the shape it meets,
// and each group's element types or arguments go on as one comparison. So each node of a
// target is looked at once, and each node of a source once for each group it meets (a tuple's
// elements meet the array-like targets' elements and the tuples' elements at their position),
// however many sources and targets there are and however wide their unions.
template <class Sources, class Targets>
bool some_flow(const Sources& sources, const Targets& targets) {
  NodeList into_elements;  // the element types of array-like targets
  NodeList tuples;
  NodeList generics;  // the other generic targets
  bool open_target = false;
  for (const auto& entry : targets) {
    const SimpleType& t = node_of(entry);
    if (is_permissive_target(t)) continue;
    open_target = true;
    if (is_array_like(t)) {
      into_elements.push_back(&t.children[0]);
    } else if (t.kind == SimpleType::Tuple) {
      tuples.push_back(&t);
    } else if (t.kind == SimpleType::Generic) {
      generics.push_back(&t);
    }
  }
  if (!open_target) return false;

  NodeList from_elements;  // what the array-like targets' elements receive
  NodeList from_tuples;
  NodeList from_generics;
  // Unions and intersections flow where a member does; any flows into every open target.
  auto take = [&](auto& self, const SimpleType& s) -> bool {
    switch (s.kind) {
      case SimpleType::Any: return true;
      case SimpleType::Union:
      case SimpleType::Intersection:
        for (const SimpleType& member : s.children) {
          if (self(self, member)) return true;
        }
        return false;
      case SimpleType::Array:
        if (!into_elements.empty()) from_elements.push_back(&s.element());
        return false;
      case SimpleType::Tuple:
        if (!into_elements.empty()) {
          for (const SimpleType& e : s.children) from_elements.push_back(&e);
        }
        if (!tuples.empty()) from_tuples.push_back(&s);
        return false;
      case SimpleType::Generic:
        // An "Array" of one argument meets array-like targets only; a generic target of its
        // family and count is one of those.
        if (is_one_argument_array(s)) {
          if (!into_elements.empty()) from_elements.push_back(&s.children[0]);
        } else if (!generics.empty()) {
          from_generics.push_back(&s);
        }
        return false;
      default: return false;
    }
  };
  for (const auto& entry : sources) {
    if (take(take, node_of(entry))) return true;
  }

  if (!from_elements.empty() && some_flow(from_elements, into_elements)) return true;
  if (!from_tuples.empty() && some_flow_by_position(from_tuples, tuples)) return true;
  if (from_generics.empty()) return false;

  // Generics meet those of their family and argument count: both sides sorted by that key,
  // each key's group compared by position.
  auto key = [](const SimpleType* t) { return std::pair{generic_family(t->text), t->children.size()}; };
  auto by_key = [&key](const SimpleType* a, const SimpleType* b) { return key(a) < key(b); };
  std::sort(from_generics.begin(), from_generics.end(), by_key);
  std::sort(generics.begin(), generics.end(), by_key);
  for (std::size_t i = 0, j = 0; i < from_generics.size() && j < generics.size();) {
    if (by_key(from_generics[i], generics[j])) {
      ++i;
    } else if (by_key(generics[j], from_generics[i])) {
      ++j;
    } else {
      NodeList from_group, into_group;
      for (auto k = key(generics[j]); i < from_generics.size() && key(from_generics[i]) == k; ++i) from_group.push_back(from_generics[i]);
      for (auto k = key(from_group.front()); j < generics.size() && key(generics[j]) == k; ++j) into_group.push_back(generics[j]);
      if (some_flow_by_position(from_group, into_group)) return true;
    }
  }
  return false;
}

}  // namespace

bool is_unsafe_flow(const SimpleType& source, const SimpleType& target) {
  return some_flow(std::array{&source}, std::array{&target});
}

bool has_unsafe_any_flow(TextList sources, TextList targets) {
  std::vector<SimpleType> from = parse_type_texts(sources);
  if (from.empty()) return false;
  std::vector<SimpleType> to = parse_type_texts(targets);
  if (to.empty()) {
    for (const SimpleType& s : from) {
      if (contains_any_like(s)) return true;
    }
    return false;
  }
  return some_flow(from, to);
}

}  // namespace fenro::unsafe_flow
