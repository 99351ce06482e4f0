/*
 * Judges values used as conditions and reports those whose type is not plainly boolean under the
 * options. The check picks the condition out of the visited node, and traverse_node breaks it down
 * to the operands that matter. An operand's type becomes a list of parts, taken from host facts, a
 * literal or its type texts; analyze_type_parts folds them into one ConditionInfo, and decide maps
 * that to a message id or to an empty view for acceptance. Nested logical expressions are reached
 * both by a walk from above and by their own visit, so judged_from_parent has to match what the
 * walks cover.
 */
#include "fenro_core/lint/rules/strict_boolean_expressions.h"

#include <algorithm>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/host_facts.h"
#include "fenro_core/lint/number.h"
#include "fenro_core/lint/saturate.h"
#include "fenro_core/lint/type_pieces.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace strict_boolean_expressions {

namespace {

bool is_quoted(std::string_view p) noexcept {
  // A lone quote character would otherwise serve as both its own opening and closing quote.
  if (p.size() < 2) return false;
  const char q = p.front();
  return (q == '"' || q == '\'' || q == '`') && p.back() == q;
}

bool is_nonzero_bigint_literal(std::string_view p) noexcept {
  if (!type_text::is_bigint_literal(p)) return false;
  // One digit from 1 to 9 proves the value is not zero: "10n" passes, "0n" does not.
  return std::any_of(p.begin(), p.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// The variant of a piece without a category, by its shape.
Variant shape_variant(std::string_view p) noexcept {
  if (p == "object") return Variant::Object;
  if (p == "void") return Variant::Nullish;
  // Must stay ahead of the front() call below, which is undefined on an empty view.
  if (p.empty()) return Variant::Other;
  const char first = p.front();
  if (first == '(' || first == '[' || first == '{') return Variant::Object;
  if (p.ends_with("[]") || p.find("=>") != std::string_view::npos) return Variant::Object;
  if (p.starts_with("Array<") || p.starts_with("ReadonlyArray<")) return Variant::Object;
  // A capital first letter is taken as the name of an object type; other leftover names become
  // Other.
  if (first >= 'A' && first <= 'Z') return Variant::Object;
  return Variant::Other;
}

std::optional<ConditionInfo> analyze_from_parts_field(const LintNode& node, std::string_view key) {
  const Json::array_t* array = facts::array_fact(node, key);
  if (!array) return std::nullopt;
  std::vector<PartInfo> parts;
  parts.reserve(array->size());
  for (const Json& e : *array) {
    // Unreadable entries are skipped, and the remaining ones still decide.
    if (auto p = part_info_from_value(e)) parts.push_back(*p);
  }
  // An array without one readable part counts as no fact at all, so the caller falls back to its
  // next source instead of judging an empty list.
  if (parts.empty()) return std::nullopt;
  return analyze_type_parts(parts);
}

// Takes the truthiness from the literal's own value: "a" and 5 are truthy, "" and 0 are not.
// Literals of another kind, null among them, give no part and are left to their type texts.
std::optional<PartInfo> literal_part(const LintNode& node) noexcept {
  if (!node.is("Literal")) return std::nullopt;
  const Json* value = node.field("value");
  if (!value) return std::nullopt;
  if (value->is_string()) return PartInfo{Variant::String, !value->get_ref<const std::string&>().empty(), false};
  if (value->is_number()) return PartInfo{Variant::Number, value->get<double>() != 0.0, false};
  if (value->is_boolean()) return PartInfo{Variant::Boolean, value->get<bool>(), false};
  return std::nullopt;
}

void check_condition(RuleContext& ctx, TextRange range, const ConditionInfo& verdict, const Options& options) {
  std::string_view id = decide(verdict, options);
  if (!id.empty()) ctx.report_with_suggestions(id, range, {});
}

// Walks an expression whose values are used as booleans: the operands of a chain of && and ||
// (all of them in a condition; outside one the last operand is the expression's value and is
// left alone) and the inside of parentheses. Left operands nest one level per operator, so the
// walk stops at the analysis bound; right operands are followed in a loop.
void traverse_node(RuleContext& ctx, const LintNode& start, const Options& options, bool condition,
                   std::size_t depth = 0) {
  if (depth > walk::kMaxDepth) return;
  const LintNode* node = &start;
  while (node) {
    if (node->is("LogicalExpression") && node->field_str("operator") != "??") {
      // The left operand is a condition wherever the chain stands, because its truthiness decides
      // whether the right one is evaluated. The right operand inherits `condition`: for `a && b`
      // outside a condition, a is judged and b is not.
      if (const LintNode* left = node->child("left")) traverse_node(ctx, *left, options, true, depth + 1);
      node = node->child("right");
      continue;
    }
    if (node->is("ParenthesizedExpression") || node->is("TSParenthesizedType")) {
      node = node->child("expression");
      continue;
    }
    // The range is that of the single operand, so one long condition can yield several reports,
    // each at its own place.
    if (condition) check_condition(ctx, node->range, analyze_type_info(*node), options);
    return;
  }
}

// A logical expression whose operands a walk from the visit of its parent judges already, so
// that its own visit would judge them a second time: the test of an if, while or do-while
// statement (the only expression such a statement holds), the test of a for statement or a
// conditional expression ("__isConditionTest"), the operand of "!", and an operand of an
// enclosing && or || (whose walk goes into it whether or not it is in a condition).
bool judged_from_parent(const LintNode& logical) noexcept {
  const std::optional<std::string_view> parent = logical.field_str("__parentKind");
  // Without the parent fact the expression is judged on its own visit rather than skipped.
  if (!parent) return false;
  if (*parent == "IfStatement" || *parent == "WhileStatement" || *parent == "DoWhileStatement") return true;
  // These parents have other children too, such as the branches of a conditional, which no walk
  // from the parent enters. Only the host's flag tells the test from them.
  if (*parent == "ForStatement" || *parent == "ConditionalExpression") return facts::is_true(logical, "__isConditionTest");
  if (*parent == "UnaryExpression") return logical.field_str("__parentUnaryOperator") == "!";
  if (*parent == "LogicalExpression") {
    const std::optional<std::string_view> op = logical.field_str("__parentLogicalOperator");
    return op && *op != "??";
  }
  return false;
}

// Handles two independent cases, and one call may go through both: an argument whose truthiness
// the call asserts, and the predicate passed to an array method.
void check_call(RuleContext& ctx, const LintNode& call, const Options& options) {
  std::span<const LintNode> arguments = call.child_list("arguments");
  if (std::optional<double> index = call.field_f64("__truthinessAssertedArgumentIndex")) {
    // Cut toward zero; a negative index is the first argument, a huge one is past the end.
    const std::size_t i = saturating_size(*index);
    if (i < arguments.size()) traverse_node(ctx, arguments[i], options, true);
  }
  if (!facts::is_true(call, "__arrayMethodPredicateCall") || arguments.empty()) return;
  const LintNode& predicate = arguments.front();
  // An async function returns a promise, which is truthy whatever it resolves to, so its return
  // type needs no further look.
  if (helpers::is_function_node_kind(predicate.kind) && predicate.field_bool("async") == true) {
    ctx.report_with_suggestions("predicateCannotBeAsync", predicate.range, {});
    return;
  }
  ConditionInfo verdict;
  if (auto from_fact = analyze_from_parts_field(predicate, "__predicateReturnTypeParts")) {
    verdict = *from_fact;
  } else {
    // Without a usable return type fact, the predicate node itself is analysed like a condition.
    verdict = analyze_type_info(predicate);
  }
  // Marks the whole call, whereas the async report above marks only the predicate.
  check_condition(ctx, call.range, verdict, options);
}

}  // namespace

Options Options::read(const LintNode& node) noexcept {
  RuleOptions o(node);
  Options out;
  out.allow_any = o.flag("allowAny", false);
  out.allow_nullable_boolean = o.flag("allowNullableBoolean", false);
  out.allow_nullable_enum = o.flag("allowNullableEnum", false);
  out.allow_nullable_number = o.flag("allowNullableNumber", false);
  out.allow_nullable_object = o.flag("allowNullableObject", true);
  out.allow_nullable_string = o.flag("allowNullableString", false);
  out.allow_number = o.flag("allowNumber", true);
  out.allow_string = o.flag("allowString", true);
  return out;
}

Variant variant_from_name(std::string_view name) noexcept {
  static constexpr std::pair<std::string_view, Variant> kNames[] = {
      {"nullish", Variant::Nullish}, {"boolean", Variant::Boolean}, {"string", Variant::String},
      {"number", Variant::Number},   {"bigint", Variant::BigInt},   {"object", Variant::Object},
      {"any", Variant::Any},         {"unknown", Variant::Unknown}, {"never", Variant::Never},
      {"generic", Variant::Generic},
  };
  for (const auto& [n, v] : kNames) {
    if (n == name) return v;
  }
  // A name outside the table is not an error here, but decide reports Other unless an enum is
  // involved.
  return Variant::Other;
}

std::optional<PartInfo> part_info_from_value(const Json& value) noexcept {
  // A value that is no object, or has no string under "variant", yields no part; the caller drops
  // it.
  if (!value.is_object()) return std::nullopt;
  auto variant = value.find("variant");
  if (variant == value.end() || !variant->is_string()) return std::nullopt;
  return PartInfo{variant_from_name(variant->get_ref<const std::string&>()), host_facts::field_true(value, "isTruthy"),
                  host_facts::field_true(value, "isEnum")};
}

// The category is tried first and the shape of the text only when there is none. Truthiness is set
// just where the text proves it, so false means "not known to be truthy". The enum flag stays
// false, as it can come only from the host's parts.
PartInfo classify_piece(std::string_view p) noexcept {
  std::optional<TypeTextKind> category = piece_category(p);
  if (!category) return PartInfo{shape_variant(p), false, false};
  switch (*category) {
    case TypeTextKind::Any: return {Variant::Any, false, false};
    case TypeTextKind::BigInt: return {Variant::BigInt, is_nonzero_bigint_literal(p), false};
    case TypeTextKind::Boolean: return {Variant::Boolean, p == "true", false};
    case TypeTextKind::Nullish: return {Variant::Nullish, false, false};
    case TypeTextKind::Number: {
      // A literal such as "5" parses and is truthy, "0" parses and is not, and a text that does
      // not parse proves nothing.
      std::optional<double> value = number::parse_decimal_f64(p);
      // NaN is not 0.
      return {Variant::Number, value && *value != 0.0, false};
    }
    case TypeTextKind::RegExp: return {Variant::Object, false, false};
    // The two quotes alone make a size of 2, which is the empty string and therefore falsy.
    case TypeTextKind::String: return {Variant::String, is_quoted(p) && p.size() > 2, false};
    case TypeTextKind::Unknown: return {p == "never" ? Variant::Never : Variant::Unknown, false, false};
    case TypeTextKind::Other: break;
  }
  return {Variant::Other, false, false};
}

ConditionInfo analyze_type_parts(std::span<const PartInfo> parts) noexcept {
  ConditionInfo out;
  if (parts.empty()) return out;
  bool has_primitive = false;
  bool every_primitive_truthy = true;
  // The distinct variants in order of first appearance; there are eleven variants in all.
  Variant distinct[11] = {};
  std::size_t distinct_count = 0;
  for (const PartInfo& p : parts) {
    out.nullable |= p.variant == Variant::Nullish;
    out.is_enum |= p.is_enum;
    // Only primitives take part in the truthiness. A nullish part does not clear it, so `"a" |
    // undefined` ends up both nullable and all_truthy, a pair that decide relies on.
    if (p.variant == Variant::Boolean || p.variant == Variant::String || p.variant == Variant::Number ||
        p.variant == Variant::BigInt) {
      has_primitive = true;
      every_primitive_truthy &= p.truthy;
    }
    if (std::find(distinct, distinct + distinct_count, p.variant) == distinct + distinct_count) {
      distinct[distinct_count++] = p.variant;
    }
  }
  // Without has_primitive, a union of nothing but objects would count as all truthy merely because
  // no primitive spoke against it.
  out.all_truthy = has_primitive && every_primitive_truthy;
  // Nullish is folded into the nullable flag: `string | null | undefined` has two distinct
  // variants and becomes String. `null | undefined` has one and stays Nullish, while `string |
  // number` has two without a nullish one and becomes Other.
  if (distinct_count == 1) {
    out.variant = distinct[0];
  } else if (distinct_count == 2 && (distinct[0] == Variant::Nullish || distinct[1] == Variant::Nullish)) {
    out.variant = distinct[0] == Variant::Nullish ? distinct[1] : distinct[0];
  } else {
    out.variant = Variant::Other;
  }
  return out;
}

// Tries the sources in order of precision: the host's parts, then the value of a literal, then the
// type texts. The pieces of all texts are pooled into one list, as if they formed a single union.
ConditionInfo analyze_type_info(const LintNode& node) {
  if (auto from_fact = analyze_from_parts_field(node, "__conditionTypeParts")) return *from_fact;
  if (std::optional<PartInfo> literal = literal_part(node)) return analyze_type_parts(std::span(&*literal, 1));
  std::vector<PartInfo> parts;
  for (const std::string& text : node.type_texts) {
    for (std::string_view piece : type_pieces(text)) parts.push_back(classify_piece(piece));
  }
  return analyze_type_parts(parts);
}

std::string_view decide(const ConditionInfo& v, const Options& o) noexcept {
  auto enum_rule = [&]() -> std::string_view { return o.allow_nullable_enum ? "" : "conditionErrorNullableEnum"; };
  // string and number share one shape, with their own option and message names.
  auto primitive = [&](bool allow, std::string_view plain, bool allow_nullable,
                       std::string_view nullable) -> std::string_view {
    auto nullable_rule = [&]() -> std::string_view {
      // For an enum, allowNullableEnum replaces the nullable option of its string or number
      // variant.
      if (v.is_enum) return enum_rule();
      return allow_nullable ? "" : nullable;
    };
    // When each primitive part is truthy, only the nullish part can be falsy, so the test is
    // unambiguous: `"a" | undefined` passes, while `string | undefined` still needs the nullable
    // option.
    if (allow) return v.all_truthy || !v.nullable ? "" : nullable_rule();
    // With the plain type disallowed, known truthiness no longer helps; a nullable value depends
    // on its nullable option alone.
    return v.nullable ? nullable_rule() : plain;
  };
  switch (v.variant) {
    case Variant::Nullish: return "conditionErrorNullish";
    case Variant::Boolean:
      return v.nullable && !v.all_truthy && !o.allow_nullable_boolean ? "conditionErrorNullableBoolean" : "";
    case Variant::String:
      return primitive(o.allow_string, "conditionErrorString", o.allow_nullable_string, "conditionErrorNullableString");
    case Variant::Number:
      return primitive(o.allow_number, "conditionErrorNumber", o.allow_nullable_number, "conditionErrorNullableNumber");
    case Variant::BigInt:
      // Bigint has no options of its own and follows those for number, without regard to
      // all_truthy.
      if (v.nullable) return o.allow_nullable_number ? "" : "conditionErrorNullableNumber";
      return o.allow_number ? "" : "conditionErrorNumber";
    case Variant::Object:
      if (v.nullable) return o.allow_nullable_object ? "" : "conditionErrorNullableObject";
      // An object that cannot be nullish is truthy in every case, so the condition would be
      // constant; no option lifts this report.
      return "conditionErrorObject";
    case Variant::Other:
      // Mixed unions land here. One with an enum part passes, unless it is nullable and
      // allowNullableEnum is off.
      if (!v.is_enum) return "conditionErrorOther";
      return v.nullable ? enum_rule() : "";
    case Variant::Any:
    case Variant::Unknown:
    case Variant::Generic: return o.allow_any ? "" : "conditionErrorAny";
    case Variant::Never: return "";
  }
  return "";
}

}  // namespace strict_boolean_expressions

void StrictBooleanExpressionsRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace strict_boolean_expressions;
  const Options options = Options::read(node);
  if (node.is("IfStatement") || node.is("WhileStatement") || node.is("DoWhileStatement")) {
    if (node.is("IfStatement") && facts::is_true(node, "__strictNullChecksDisabled")) {
      // Placed at the start of the source rather than at the statement, and it does not end the
      // visit: the test below is still judged.
      ctx.report_with_suggestions("noStrictNullCheck", 0, 0, {});
    }
    const LintNode* test = node.child("test");
    if (!test) test = node.child("expression");
    if (test) traverse_node(ctx, *test, options, true);
    return;
  }
  if (node.is("ForStatement") || node.is("ConditionalExpression")) {
    // A `for` statement may lack a test, in which case there is nothing to judge.
    if (const LintNode* test = node.child("test")) traverse_node(ctx, *test, options, true);
    return;
  }
  if (node.is("UnaryExpression")) {
    if (node.field_str("operator") != "!") return;
    if (const LintNode* argument = node.child("argument")) traverse_node(ctx, *argument, options, true);
    return;
  }
  if (node.is("LogicalExpression")) {
    if (node.field_str("operator") == "??" || judged_from_parent(node)) return;
    if (const LintNode* left = node.child("left")) traverse_node(ctx, *left, options, true);
    // The right operand is the value of the whole expression here, not a condition. In `a && (b ||
    // c)` this walk still judges b, as the left side of the inner chain, and leaves c alone.
    if (const LintNode* right = node.child("right")) traverse_node(ctx, *right, options, false);
    return;
  }
  if (node.is("CallExpression")) check_call(ctx, node, options);
}

}  // namespace fenro::lint
