#include "fenro_core/lint/rules/no_duplicate_type_constituents.h"

#include <vector>

#include "fenro_core/json.h"
#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/walk.h"

namespace fenro::lint {

namespace no_duplicate_type_constituents {

namespace {

struct KeywordKey {
  std::string_view kind;
  std::string_view key;
};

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
  if (!node.text || node.text->empty()) return std::nullopt;
  return std::string(prefix) + *node.text;
}

std::optional<std::string> literal_key(const LintNode& literal_type) {
  const LintNode* literal = literal_type.child("literal");
  if (!literal) return with_text("literal:", literal_type);
  if (literal->is("Literal")) {
    if (literal->fields.empty()) return std::nullopt;
    if (const Json* value = literal->field("value")) {
      if (value->is_boolean()) return std::string(value->get<bool>() ? "literal:bool:true" : "literal:bool:false");
      if (value->is_number()) return "literal:number:" + json::dump(*value);
      if (value->is_string()) return "literal:string:" + value->get<std::string>();
    }
    if (auto bigint = literal->field_str("bigint")) return "literal:bigint:" + std::string(*bigint);
    return std::nullopt;
  }
  if (literal->is("TSTrueKeyword")) return std::string("literal:bool:true");
  if (literal->is("TSFalseKeyword")) return std::string("literal:bool:false");
  if (literal->is("TemplateLiteral") || literal->is("TSTemplateLiteralType")) return with_text("template:", *literal);
  return with_text("literal:", literal_type);
}

}  // namespace

std::optional<std::string> constituent_key(const LintNode& constituent) {
  if (auto id = constituent.field_str("__resolvedTypeId"); id && !id->empty()) return std::string(*id);
  const LintNode& n = helpers::strip_type_parentheses(constituent);
  for (const KeywordKey& k : kKeywordKeys) {
    if (n.is(k.kind)) return std::string(k.key);
  }
  if (n.is("TSTemplateLiteralType")) return with_text("template:", n);
  if (n.is("TSLiteralType")) return literal_key(n);
  return std::nullopt;
}

TextRange removal_range(std::span<const LintNode> members, std::size_t index) noexcept {
  const TextRange own = members[index].range;
  if (index > 0) return {members[index - 1].range.end, own.end};
  if (members.size() > 1) return {own.start, members[1].range.start};
  return own;
}

void check_duplicate_recursively(RuleContext& ctx, Walk& walk, std::span<const LintNode> members, std::size_t index,
                                 std::size_t depth) {
  const LintNode& c = members[index];
  std::optional<std::string> key = constituent_key(c);
  if (key && walk.seen.contains(*key)) {
    std::vector<LintSuggestion> suggestions;
    suggestions.push_back(fixes::suggestion("duplicate", kRemoveDuplicate, {LintFix::remove(removal_range(members, index))}));
    ctx.report_with_suggestions("duplicate", c.range, std::move(suggestions));
    return;
  }
  if (walk.optional_parameter && (facts::is_true(c, "__isUndefinedType") || c.is("TSUndefinedKeyword"))) {
    std::vector<LintSuggestion> suggestions;
    suggestions.push_back(fixes::suggestion("unnecessary", kRemoveUndefined, {LintFix::remove(removal_range(members, index))}));
    ctx.report_with_suggestions("unnecessary", c.range, std::move(suggestions));
  }
  if (key) walk.seen.insert(std::move(*key));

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
  if (node.is("TSUnionType")) {
    if (options.flag("ignoreUnions", false)) return;
  } else if (node.is("TSIntersectionType")) {
    if (options.flag("ignoreIntersections", false)) return;
    walk.intersection = true;
  } else {
    return;
  }
  if (facts::is_true(node, "__sameKindAncestor")) return;
  if (!walk.intersection) walk.optional_parameter = node.field_bool("__parentOptionalParam").value_or(false);
  std::span<const LintNode> members = node.child_list("types");
  for (std::size_t i = 0; i < members.size(); ++i) check_duplicate_recursively(ctx, walk, members, i);
}

}  // namespace fenro::lint
