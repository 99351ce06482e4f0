/*
 * Finds repeated members of a union or intersection, and the `undefined` that an optional
 * parameter makes redundant, and works out the text to delete for each. check starts one Walk at
 * the outermost type of a kind, and check_duplicate_recursively goes through the members in order,
 * entering nested types of the same kind. All levels share the Walk's set of keys, so the first
 * occurrence stays and later ones are reported. constituent_key decides what counts as equal, and
 * removal_range reads the text between neighbours to find a deletion that still parses.
 */
#include "fenro_core/lint/rules/no_duplicate_type_constituents.h"

#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/source_text.h"
#include "fenro_core/lint/walk.h"

namespace fenro::lint {

namespace no_duplicate_type_constituents {

namespace {

struct KeywordKey {
  std::string_view kind;
  std::string_view key;
};

// For these kinds the node kind is the whole identity, so no source text is needed to compare
// them.
constexpr KeywordKey kKeywordKeys[] = {
    {"TSAnyKeyword", "keyword:any"},         {"TSUnknownKeyword", "keyword:unknown"},
    {"TSNeverKeyword", "keyword:never"},     {"TSVoidKeyword", "keyword:void"},
    {"TSNullKeyword", "keyword:null"},       {"TSUndefinedKeyword", "keyword:undefined"},
    {"TSBooleanKeyword", "keyword:boolean"}, {"TSNumberKeyword", "keyword:number"},
    {"TSBigIntKeyword", "keyword:bigint"},   {"TSStringKeyword", "keyword:string"},
    {"TSSymbolKeyword", "keyword:symbol"},   {"TSObjectKeyword", "keyword:object"},
};

// `prefix` followed by the node's source text; none without a text or with an empty one.
std::optional<std::string> with_text(std::string_view prefix, const LintNode& node) {
  // A bare prefix as key would make all members without text look like duplicates of each other.
  if (!node.text || node.text->empty()) return std::nullopt;
  return std::string(prefix) + *node.text;
}

// The key names the sort of value as well as the value, so `1` and `"1"` stay apart as
// "literal:number:1" and "literal:string:1".
std::optional<std::string> literal_key(const LintNode& literal_type) {
  const LintNode* literal = literal_type.child("literal");
  if (!literal) return with_text("literal:", literal_type);
  if (literal->is("Literal")) {
    // A literal sent without fields says nothing of its value, so it gets no key and can't match
    // another.
    if (literal->fields.empty()) return std::nullopt;
    if (const Json* value = literal->field("value")) {
      if (value->is_boolean()) return std::string(value->get<bool>() ? "literal:bool:true" : "literal:bool:false");
      if (value->is_number()) return "literal:number:" + json::dump(*value);
      if (value->is_string()) return "literal:string:" + value->get<std::string>();
    }
    // Reached when "value" is missing or is not a boolean, number or string; a bigint has a field
    // of its own.
    if (auto bigint = literal->field_str("bigint")) return "literal:bigint:" + std::string(*bigint);
    return std::nullopt;
  }
  // The same keys as for a boolean literal above, so both ways a tree can show `true` compare
  // equal.
  if (literal->is("TSTrueKeyword")) return std::string("literal:bool:true");
  if (literal->is("TSFalseKeyword")) return std::string("literal:bool:false");
  if (literal->is("TemplateLiteral") || literal->is("TSTemplateLiteralType")) return with_text("template:", *literal);
  return with_text("literal:", literal_type);
}

}  // namespace

std::optional<std::string> constituent_key(const LintNode& constituent) {
  // The host's id is read from the member itself, before parentheses are stripped, and outranks
  // syntax: equal ids make two members the same however they are written.
  if (auto id = constituent.field_str("__resolvedTypeId"); id && !id->empty()) return std::string(*id);
  const LintNode& n = helpers::strip_type_parentheses(constituent);
  for (const KeywordKey& k : kKeywordKeys) {
    if (n.is(k.kind)) return std::string(k.key);
  }
  if (n.is("TSTemplateLiteralType")) return with_text("template:", n);
  if (n.is("TSLiteralType")) return literal_key(n);
  // Other kinds, such as a type reference, have no key without an id and are thus never called
  // duplicates.
  return std::nullopt;
}

namespace {

// The stretch between two neighbouring members: closing parentheses of the one before, the
// separator, opening parentheses of the one after, with blanks and comments between them.
struct Gap {
  std::size_t separator = 0;  // offset of the separator in the stretch
  std::size_t closing = 0;    // ")" before it
  std::size_t opening = 0;    // "(" after it
};

// For `(A | B) | A`, where the first member's range covers only `A | B`, the stretch is `) | `:
// one closing parenthesis, the separator at offset 2, no opening one.
std::optional<Gap> read_gap(std::string_view gap, char separator) noexcept {
  const source_text::Run closing = source_text::skip_run(gap, 0, ')');
  if (closing.end >= gap.size() || gap[closing.end] != separator) return std::nullopt;
  const source_text::Run opening = source_text::skip_run(gap, closing.end + 1, '(');
  // The stretch must be used up to its end; anything left over means it is not a plain separator,
  // and the caller then offers no edit.
  if (opening.end != gap.size()) return std::nullopt;
  return Gap{closing.end, closing.count, opening.count};
}

// The offset just after the `count`-th ")" that follows `from` in the visited node's text, with
// only blanks and comments before each; none when the text says otherwise.
std::optional<std::uint32_t> after_closing(const LintNode& visited, std::uint32_t from, std::size_t count) {
  std::optional<std::string_view> rest = source_text::slice(visited, from, visited.range.end);
  if (!rest) return std::nullopt;
  std::size_t i = 0;
  for (std::size_t k = 0; k < count; ++k) {
    i = source_text::skip_trivia(*rest, i);
    if (i >= rest->size() || (*rest)[i] != ')') return std::nullopt;
    ++i;
  }
  // The count was made within the slice, so it is added to `from` to give a source offset again.
  return from + static_cast<std::uint32_t>(i);
}

// The offset of the `count`-th "(" that precedes `to` in the visited node's text, with only
// blanks after each; none when the text says otherwise.
std::optional<std::uint32_t> before_opening(const LintNode& visited, std::uint32_t to, std::size_t count) {
  std::optional<std::string_view> head = source_text::slice(visited, visited.range.start, to);
  if (!head) return std::nullopt;
  std::size_t i = head->size();
  for (std::size_t k = 0; k < count; ++k) {
    // Only blanks are stepped over, so a comment between the parenthesis and the member gives
    // none, and with it no suggestion.
    i = source_text::white_space_start(*head, i);
    if (i == 0 || (*head)[i - 1] != '(') return std::nullopt;
    --i;
  }
  return visited.range.start + static_cast<std::uint32_t>(i);
}

}  // namespace

// In `string | number | string` the last member is 18 to 24 and the one before ends at 15. The
// stretch ` | ` has its separator at offset 1 and the blanks before it start at 0, so 15 to 24 is
// deleted and `string | number` remains.
std::optional<TextRange> removal_range(const Walk& walk, std::span<const LintNode> members, std::size_t index) {
  if (members.size() < 2) return std::nullopt;
  const TextRange own = members[index].range;
  const char separator = walk.intersection ? '&' : '|';
  const LintNode* visited = walk.visited;
  if (index > 0) {
    const TextRange before = members[index - 1].range;
    std::optional<std::string_view> gap = visited ? source_text::slice(*visited, before.end, own.start) : std::nullopt;
    if (!gap) return TextRange{before.end, own.end};
    std::optional<Gap> g = read_gap(*gap, separator);
    if (!g) return std::nullopt;
    // Deletion starts after the neighbour's own closing parentheses. In `(A | B) | A` the
    // neighbour's range ends at 6, but the start is 7, so the `)` stays.
    const std::uint32_t start = before.end + static_cast<std::uint32_t>(source_text::white_space_start(*gap, g->separator));
    // Parentheses opened in the stretch wrap this member, so as many closing ones after it must go
    // too, or the rest would be unbalanced.
    std::optional<std::uint32_t> end = g->opening == 0 ? std::optional(own.end) : after_closing(*visited, own.end, g->opening);
    if (!end) return std::nullopt;
    return TextRange{start, *end};
  }
  // The index is 0 here and the list has at least two members, so a next one exists.
  const TextRange next = members[1].range;
  std::optional<std::string_view> gap = visited ? source_text::slice(*visited, own.end, next.start) : std::nullopt;
  if (!gap) return TextRange{own.start, next.start};
  std::optional<Gap> g = read_gap(*gap, separator);
  if (!g) return std::nullopt;
  std::size_t after = g->separator + 1;
  // Takes in the blanks after the separator: for `undefined | string` the deletion runs from 0 to
  // 12 and leaves `string`.
  for (std::size_t length = 0; source_text::white_space_at(*gap, after, length);) after += length;
  // Closing parentheses before the separator wrap this first member, so their opening partners are
  // deleted with it.
  std::optional<std::uint32_t> start = g->closing == 0 ? std::optional(own.start) : before_opening(*visited, own.start, g->closing);
  if (!start) return std::nullopt;
  return TextRange{*start, own.end + static_cast<std::uint32_t>(after)};
}

void check_duplicate_recursively(RuleContext& ctx, Walk& walk, std::span<const LintNode> members, std::size_t index,
                                 std::size_t depth) {
  const LintNode& c = members[index];
  std::optional<std::string> key = constituent_key(c);
  // Without a removable range the list is empty, and the member is still reported, only without a
  // suggestion.
  auto removal = [&](std::string_view message_id, std::string_view message) {
    std::vector<LintSuggestion> suggestions;
    if (std::optional<TextRange> range = removal_range(walk, members, index)) {
      suggestions.push_back(fixes::suggestion(message_id, message, {LintFix::remove(*range)}));
    }
    return suggestions;
  };
  // A duplicate is not entered, so a repeated nested union gives one report and not one for each
  // of its members.
  if (key && walk.seen.contains(*key)) {
    ctx.report_with_suggestions("duplicate", c.range, removal("duplicate", kRemoveDuplicate));
    return;
  }
  // No return here: the key is still recorded below, so in `undefined | string | undefined` the
  // first is unnecessary and the second a duplicate.
  if (walk.optional_parameter && (facts::is_true(c, "__isUndefinedType") || c.is("TSUndefinedKeyword"))) {
    ctx.report_with_suggestions("unnecessary", c.range, removal("unnecessary", kRemoveUndefined));
  }
  if (key) walk.seen.insert(std::move(*key));

  // The other kind is not entered: an intersection inside a union is one member, compared as a
  // whole.
  const LintNode& inner = helpers::strip_type_parentheses(c);
  if (!inner.is(walk.intersection ? "TSIntersectionType" : "TSUnionType")) return;
  if (depth >= walk::kMaxDepth) return;  // deeper than the bound: no information
  std::span<const LintNode> nested = inner.child_list("types");
  for (std::size_t i = 0; i < nested.size(); ++i) check_duplicate_recursively(ctx, walk, nested, i, depth + 1);
}

}  // namespace no_duplicate_type_constituents

void NoDuplicateTypeConstituentsRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_duplicate_type_constituents;
  const RuleOptions options(node);
  Walk walk;
  walk.visited = &node;
  if (node.is("TSUnionType")) {
    if (options.flag("ignoreUnions", false)) return;
  } else if (node.is("TSIntersectionType")) {
    if (options.flag("ignoreIntersections", false)) return;
    walk.intersection = true;
  } else {
    return;
  }
  // The walk of the enclosing type already enters this one; checking it again would report its
  // members twice.
  if (facts::is_true(node, "__sameKindAncestor")) return;
  // The flag stays false for an intersection, where `undefined` is not redundant.
  if (!walk.intersection) walk.optional_parameter = node.field_bool("__parentOptionalParam").value_or(false);
  std::span<const LintNode> members = node.child_list("types");
  for (std::size_t i = 0; i < members.size(); ++i) check_duplicate_recursively(ctx, walk, members, i);
}

}  // namespace fenro::lint
