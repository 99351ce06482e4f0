#include "fenro_core/lint/rules/no_unsafe_type_assertion.h"

#include <algorithm>
#include <unordered_set>

#include "fenro_core/lint/unicode.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/unsafe_flow.h"

namespace fenro::lint {

namespace no_unsafe_type_assertion {

namespace {

constexpr std::string_view kReadonly = "readonly ";

bool is_assertion(const LintNode& node) noexcept { return node.is("TSAsExpression") || node.is("TSTypeAssertion"); }

// The trimmed "__typeAnnotationText" of the node, when it is a string with something left.
std::optional<std::string_view> asserted_text(const LintNode& node) noexcept {
  std::optional<std::string_view> text = node.field_str("__typeAnnotationText");
  if (!text) return std::nullopt;
  std::string_view t = split::trim(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

bool is_ascii_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// `T`, `Foo`, `Item2`: an ASCII capital, then ASCII letters, digits and "_", but not one of
// the generic names that appear bare.
bool is_bare_capitalised_name(std::string_view t) noexcept {
  if (t.empty() || t.front() < 'A' || t.front() > 'Z') return false;
  for (char c : t.substr(1)) {
    if (!is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return t != "Array" && t != "Promise" && t != "ReadonlyArray";
}

bool normalized_is(std::string_view text, std::string_view word) noexcept {
  return unicode::equal_without_white_space(text, word);
}

bool is_any_or_unknown(std::string_view text) noexcept {
  return normalized_is(text, "any") || normalized_is(text, "unknown");
}

// U is a proper subset of S: every part of U is in S and some part of S is not in U, parts
// compared as normalised texts. Short lists compare pairwise; long ones through sets, so that a
// union of many thousand members stays linear.
bool is_proper_subset(const split::PieceList& u, const split::PieceList& s) {
  constexpr std::size_t kPairwiseLimit = 16;
  if (u.size() <= kPairwiseLimit && s.size() <= kPairwiseLimit) {
    auto in = [](std::string_view part, const split::PieceList& list) {
      return std::any_of(list.begin(), list.end(),
                         [part](std::string_view p) { return unicode::equal_without_white_space(part, p); });
    };
    return std::all_of(u.begin(), u.end(), [&](std::string_view p) { return in(p, s); }) &&
           std::any_of(s.begin(), s.end(), [&](std::string_view p) { return !in(p, u); });
  }
  auto normalized_set = [](const split::PieceList& list) {
    std::unordered_set<std::string> out;
    out.reserve(list.size());
    for (std::string_view p : list) out.insert(normalize_type_text(p));
    return out;
  };
  const std::unordered_set<std::string> s_set = normalized_set(s);
  const std::unordered_set<std::string> u_set = normalized_set(u);
  for (const std::string& p : u_set) {
    if (!s_set.contains(p)) return false;
  }
  return s_set.size() > u_set.size();
}

// The steps of the test on one pair; the array-element step loops, the generic-argument step
// recurses, and both count against the depth bound, so a text nested without end costs at most
// kMaxDepth passes over it. No step allocates, apart from the sets of a long union.
bool narrowing(std::string_view source, std::string_view target, std::size_t depth) {
  std::string_view s = split::trim(source);
  std::string_view t = split::trim(target);
  for (;; ++depth) {
    if (depth > walk::kMaxDepth) return false;
    if (s.empty() || t.empty() || unicode::equal_without_white_space(s, t)) return false;
    if (is_any_or_unknown(t)) return false;
    if (normalized_is(t, "never")) return true;
    if (normalized_is(s, "unknown")) return true;

    // A readonly array asserted to a mutable one, whatever the elements.
    if (s.starts_with(kReadonly) && s.substr(kReadonly.size()).ends_with("[]") && !t.starts_with(kReadonly) &&
        t.ends_with("[]")) {
      return true;
    }

    // Without a "|" anywhere neither text has two union parts (a quick byte search first: the
    // split scans with the bracket state).
    if (s.find('|') != std::string_view::npos || t.find('|') != std::string_view::npos) {
      const split::PieceList s_parts = split::split_refs(s, '|');
      const split::PieceList t_parts = split::split_refs(t, '|');
      if ((s_parts.size() >= 2 || t_parts.size() >= 2) &&
          std::none_of(t_parts.begin(), t_parts.end(), [](std::string_view p) { return is_any_or_unknown(p); }) &&
          is_proper_subset(t_parts, s_parts)) {
        return true;
      }
    }

    if (auto t_generic = t.ends_with('>') ? generic_parts(t) : std::nullopt) {
      auto s_generic = generic_parts(s);
      if (s_generic && unsafe_flow::generic_names_match(s_generic->first, t_generic->first) &&
          s_generic->second.size() == t_generic->second.size()) {
        for (std::size_t i = 0; i < s_generic->second.size(); ++i) {
          if (narrowing(s_generic->second[i], t_generic->second[i], depth + 1)) return true;
        }
      }
    }

    std::string_view s_element = s.starts_with(kReadonly) ? s.substr(kReadonly.size()) : s;
    std::string_view t_element = t.starts_with(kReadonly) ? t.substr(kReadonly.size()) : t;
    if (s_element.size() >= 2 && t_element.size() >= 2 && s_element.ends_with("[]") && t_element.ends_with("[]")) {
      s = split::trim(s_element.substr(0, s_element.size() - 2));
      t = split::trim(t_element.substr(0, t_element.size() - 2));
      continue;
    }

    return s == "Function" && (t.find("=>") != std::string_view::npos || t.starts_with("()"));
  }
}

}  // namespace

std::string normalize_type_text(std::string_view text) { return unicode::remove_white_space(text); }

bool same_type_text(std::string_view a, std::string_view b) { return unicode::equal_without_white_space(a, b); }

std::vector<std::string> normalized_union_parts(std::string_view text) {
  std::vector<std::string> out;
  split::for_each_ref(text, '|', split::kNoSeparator, [&out](std::string_view part) {
    out.push_back(normalize_type_text(part));
    return true;
  });
  return out;
}

std::optional<std::pair<std::string_view, split::PieceList>> generic_parts(std::string_view text) {
  std::string_view t = split::trim(text);
  std::size_t open = t.find('<');
  if (open == std::string_view::npos || !t.ends_with('>')) return std::nullopt;
  // The "<" is never the final character, which is the ">".
  std::string_view inner = t.substr(open + 1, t.size() - open - 2);
  return std::pair{split::trim(t.substr(0, open)), split::split_refs(inner, ',')};
}

bool is_likely_narrowing_assertion(std::string_view source, std::string_view target) {
  if (walk::nests_deeper_than(source, walk::kMaxDepth) || walk::nests_deeper_than(target, walk::kMaxDepth)) return false;
  return narrowing(source, target, 0);
}

}  // namespace no_unsafe_type_assertion

void NoUnsafeTypeAssertionRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_unsafe_type_assertion;
  if (!is_assertion(node)) return;
  const LintNode* expression = node.child("expression");
  if (!expression) return;
  const std::optional<std::string_view> asserted = asserted_text(node);
  if (!asserted) return;
  const std::string_view target = *asserted;
  // A text nested beyond the depth bound tells nothing: such a target ends the check, such a
  // source is left out.
  if (walk::nests_deeper_than(target, walk::kMaxDepth)) return;

  // The value's types: what an inner assertion asserts, else the expression's own type texts.
  std::vector<std::string_view> sources;
  std::optional<std::string_view> inner = is_assertion(*expression) ? asserted_text(*expression) : std::nullopt;
  if (inner) {
    sources = walk::texts_within_bound({*inner});
  } else {
    sources = walk::texts_within_bound(expression->type_texts);
  }

  for (std::string_view s : sources) {
    if (same_type_text(s, target)) return;
  }

  // Only a text with the letters "any" in it can parse to a type containing any.
  auto mentions_any = [](std::string_view t) { return t.find("any") != std::string_view::npos; };
  bool source_any = false;
  if (std::any_of(sources.begin(), sources.end(), mentions_any)) {
    const std::vector<SimpleType> parsed_sources = unsafe_flow::parse_type_texts(sources);
    source_any = std::any_of(parsed_sources.begin(), parsed_sources.end(),
                             [](const SimpleType& t) { return unsafe_flow::contains_any_like(t); });
  }
  const bool target_any = mentions_any(target) && unsafe_flow::contains_any_like(unsafe_flow::parse_type_text(target));

  if (target_any && !source_any) {
    ctx.report_with_suggestions("unsafeToAnyTypeAssertion", node.range, {});
    return;
  }
  if (source_any && !is_any_or_unknown(target)) {
    ctx.report_with_suggestions("unsafeOfAnyTypeAssertion", node.range, {});
    return;
  }
  if (is_bare_capitalised_name(target)) {
    ctx.report_with_suggestions("unsafeToUnconstrainedTypeAssertion", node.range, {});
    return;
  }
  for (std::string_view s : sources) {
    if (is_likely_narrowing_assertion(s, target)) {
      ctx.report_with_suggestions("unsafeTypeAssertion", node.range, {});
      return;
    }
  }
}

}  // namespace fenro::lint
