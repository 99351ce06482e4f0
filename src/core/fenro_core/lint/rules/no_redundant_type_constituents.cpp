/*
 * Flags members of a union or intersection type that another member makes pointless, or that
 * swallow the others. The node kind picks the pass, and both passes reduce a constituent to a flat
 * list of flags, read from syntax first and from the `__typePartFlags` fact where syntax does not
 * settle it. Flags that decide alone are reported during the walk. Primitives and literals are
 * gathered in arrays that share the index order of `kPrimitives` and are matched only after the
 * last constituent, since either may come first in the source.
 */
#include "fenro_core/lint/rules/no_redundant_type_constituents.h"

#include <algorithm>
#include <array>
#include <map>

#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/walk.h"

namespace fenro::lint {

namespace no_redundant_type_constituents {

namespace {

struct FlagName {
  std::string_view text;
  TypePartFlag flag;
};

// `None` has no text here: an unlisted text finds no entry, and `host_parts` turns it into a part
// without a category.
constexpr FlagName kFlagNames[] = {
    {"any", TypePartFlag::Any},
    {"error", TypePartFlag::Error},
    {"never", TypePartFlag::Never},
    {"unknown", TypePartFlag::Unknown},
    {"bigint", TypePartFlag::BigInt},
    {"boolean", TypePartFlag::Boolean},
    {"number", TypePartFlag::Number},
    {"string", TypePartFlag::String},
    {"bigintLiteral", TypePartFlag::BigIntLiteral},
    {"booleanLiteral", TypePartFlag::BooleanLiteral},
    {"numberLiteral", TypePartFlag::NumberLiteral},
    {"stringLiteral", TypePartFlag::StringLiteral},
    {"templateLiteral", TypePartFlag::TemplateLiteral},
};

struct KeywordKind {
  std::string_view kind;
  TypePartFlag flag;
};

constexpr KeywordKind kKeywords[] = {
    {"TSAnyKeyword", TypePartFlag::Any},         {"TSNeverKeyword", TypePartFlag::Never},
    {"TSUnknownKeyword", TypePartFlag::Unknown}, {"TSBigIntKeyword", TypePartFlag::BigInt},
    {"TSBooleanKeyword", TypePartFlag::Boolean}, {"TSNumberKeyword", TypePartFlag::Number},
    {"TSStringKeyword", TypePartFlag::String},
};

// The kinds that own a union as part of a function signature, where never is a legitimate
// member (a return type that may not return).
constexpr std::string_view kSignatureParents[] = {
    "TSFunctionType",         "MethodDefinition",           "TSDeclareFunction",
    "TSConstructorType",      "TSMethodSignature",          "FunctionExpression",
    "FunctionDeclaration",    "ArrowFunctionExpression",    "TSCallSignatureDeclaration",
    "TSEmptyBodyFunctionExpression", "TSConstructSignatureDeclaration",
};

// The four primitives in report order, indexed 0 to 3.
constexpr TypePartFlag kPrimitives[] = {TypePartFlag::BigInt, TypePartFlag::Boolean, TypePartFlag::Number,
                                        TypePartFlag::String};

// Gives the slot shared by the per-primitive arrays of both passes, so `Number` gives 2. Literal
// flags get none, which sends the callers on to `literal_primitive`.
std::optional<std::size_t> primitive_index(TypePartFlag flag) noexcept {
  for (std::size_t i = 0; i < std::size(kPrimitives); ++i) {
    if (kPrimitives[i] == flag) return i;
  }
  return std::nullopt;
}

// The literal part a "TSLiteralType" yields from its child "literal", or none.
std::optional<TypePartFlag> literal_type_flag(const LintNode& literal_type) noexcept {
  const LintNode* literal = literal_type.child("literal");
  if (!literal) return std::nullopt;
  if (literal->is("Literal")) {
    // A value of another type, such as null, falls out of this block so that `bigint` is still
    // tried.
    if (const Json* value = literal->field("value")) {
      if (value->is_boolean()) return TypePartFlag::BooleanLiteral;
      if (value->is_number()) return TypePartFlag::NumberLiteral;
      if (value->is_string()) return TypePartFlag::StringLiteral;
    }
    if (literal->field_str("bigint")) return TypePartFlag::BigIntLiteral;
    return std::nullopt;
  }
  if (literal->is("TSTrueKeyword") || literal->is("TSFalseKeyword")) return TypePartFlag::BooleanLiteral;
  if (literal->is("TemplateLiteral") || literal->is("TSTemplateLiteralType")) return TypePartFlag::TemplateLiteral;
  return std::nullopt;
}

// Adds one part per array entry, even for an entry that is malformed or has an unlisted text. The
// count matters, because `check_intersection` takes two or more parts as a union. An empty array
// adds nothing.
void host_parts(const LintNode& node, std::vector<TypePart>& out) {
  const Json* flags = node.field("__typePartFlags");
  if (!flags || !flags->is_array()) {
    out.push_back({TypePartFlag::None});
    return;
  }
  for (const Json& e : *flags) {
    TypePartFlag flag = TypePartFlag::None;
    if (e.is_object()) {
      auto it = e.find("flag");
      if (it != e.end() && it->is_string()) flag = flag_from_text(it->get_ref<const std::string&>()).value_or(TypePartFlag::None);
    }
    out.push_back({flag});
  }
}

// Returns at the first form that settles the node, and hands what is left to `host_parts`. `"a" |
// (1 | string)` yields `StringLiteral`, `NumberLiteral`, `String`. `depth` grows with nested
// unions, not with parentheses.
void collect_parts(const LintNode& constituent, std::size_t depth, std::vector<TypePart>& out) {
  const LintNode* node = &helpers::strip_type_parentheses(constituent);
  for (const KeywordKind& k : kKeywords) {
    if (node->is(k.kind)) {
      out.push_back({k.flag});
      return;
    }
  }
  // A literal type without a flag, such as `null`, does not return here but goes on to the host
  // fact.
  if (node->is("TSLiteralType")) {
    if (auto flag = literal_type_flag(*node)) {
      out.push_back({*flag});
      return;
    }
  } else if (node->is("TSUnionType")) {
    // Deeper than the bound is no information: no parts.
    if (depth >= walk::kMaxDepth) return;
    for (const LintNode& member : node->child_list("types")) collect_parts(member, depth + 1, out);
    return;
  } else if (node->is("TSTemplateLiteralType")) {
    out.push_back({TypePartFlag::TemplateLiteral});
    return;
  }
  host_parts(*node, out);
}

// Literals of one primitive, keyed by their constituent's start: the constituent that first had
// literals of the primitive there.
using LiteralMap = std::map<std::uint32_t, const LintNode*>;

// "literalOverridden" once per entry, in ascending start order, when the primitive itself is a
// member of the union.
void report_overridden_literals(RuleContext& ctx, bool primitive_seen, const LiteralMap& literals) {
  // Literals without their primitive narrow nothing away: `"a" | "b"` gives no report.
  if (!primitive_seen) return;
  for (const auto& [start, constituent] : literals) ctx.report_with_suggestions("literalOverridden", constituent->range, {});
}

// Reports cover the direct constituent `c`, even when the deciding part sits in a union nested
// inside it: for `string | ("a" | "b")` the nested union is reported as a whole.
void check_union(RuleContext& ctx, const LintNode& node, std::span<const LintNode> types) {
  std::optional<std::string_view> parent = node.field_str("__parentKind");
  const bool in_signature =
      parent && std::find(std::begin(kSignatureParents), std::end(kSignatureParents), *parent) != std::end(kSignatureParents);
  std::array<bool, 4> seen{};
  std::array<LiteralMap, 4> literals;
  for (const LintNode& c : types) {
    for (TypePart part : type_node_part_flags(c)) {
      switch (part.flag) {
        case TypePartFlag::Any:
        // Reported per part, so a constituent that holds both `any` and `unknown` is reported
        // twice.
        case TypePartFlag::Unknown: ctx.report_with_suggestions("overrides", c.range, {}); break;
        case TypePartFlag::Error: ctx.report_with_suggestions("errorTypeOverrides", c.range, {}); break;
        case TypePartFlag::Never:
          if (!in_signature) ctx.report_with_suggestions("overridden", c.range, {});
          break;
        case TypePartFlag::None: break;
        default:
          if (auto p = primitive_index(part.flag)) {
            seen[*p] = true;
          } else if (auto lp = literal_primitive(part.flag)) {
            // The index lookup has a value here, because `literal_primitive` yields just the four
            // primitives listed in `kPrimitives`. `emplace` keeps the first entry for a start
            // offset, so two string literals in one constituent lead to one report.
            literals[*primitive_index(*lp)].emplace(c.range.start, &c);
          }
          break;
      }
    }
  }
  // Waiting for the end of the loop makes `"a" | string` and `string | "a"` come out alike. Order
  // goes by primitive before position: `"a" | 1 | string | number` reports `1` before `"a"`.
  for (std::size_t p = 0; p < std::size(kPrimitives); ++p) report_overridden_literals(ctx, seen[p], literals[p]);
}

// The roles are reversed from the union pass: the literal is the narrower type and wins, so
// `string & "a"` reports `string`.
void check_intersection(RuleContext& ctx, std::span<const LintNode> types) {
  struct SeenUnion {
    const LintNode* node;
    std::vector<TypePart> parts;
  };
  std::vector<SeenUnion> unions;
  std::array<std::size_t, 4> literal_counts{};
  std::array<std::vector<const LintNode*>, 4> primitives;
  for (const LintNode& c : types) {
    std::vector<TypePart> parts = type_node_part_flags(c);
    // Two or more parts mark the constituent as a union. The list is copied because the loop below
    // still reads it, and those parts also feed the counts and primitives.
    if (parts.size() >= 2) unions.push_back({&c, parts});
    for (TypePart part : parts) {
      switch (part.flag) {
        case TypePartFlag::Any:
        case TypePartFlag::Never: ctx.report_with_suggestions("overrides", c.range, {}); break;
        case TypePartFlag::Error: ctx.report_with_suggestions("errorTypeOverrides", c.range, {}); break;
        // `unknown` leaves an intersection unchanged, so here it is the overridden member, whereas
        // in a union it overrides.
        case TypePartFlag::Unknown: ctx.report_with_suggestions("overridden", c.range, {}); break;
        case TypePartFlag::None: break;
        default:
          if (auto p = primitive_index(part.flag)) {
            primitives[*p].push_back(&c);
          } else if (auto lp = literal_primitive(part.flag)) {
            ++literal_counts[*primitive_index(*lp)];
          }
          break;
      }
    }
  }
  if (!unions.empty()) {
    // A union of literals, each of whose primitives stands beside it.
    for (const SeenUnion& u : unions) {
      // One part that is no literal, or whose primitive is missing, spares the whole union. `("a"
      // | 1) & string & number` is reported; `("a" | 1) & string` is not, as `number` is absent.
      const bool all_overridden = std::all_of(u.parts.begin(), u.parts.end(), [&](TypePart part) {
        auto lp = literal_primitive(part.flag);
        return lp && !primitives[*primitive_index(*lp)].empty();
      });
      if (all_overridden) ctx.report_with_suggestions("primitiveOverridden", u.node->range, {});
    }
    // With a union present the pairwise check below does not run, so `("a" | 1) & string` leaves
    // `string` unreported although a string literal was counted.
    return;
  }
  // Each constituent has at most one part when this is reached, so none is listed twice in
  // `primitives`. `string & "a" & "b"` reports `string` once, however many literals were counted.
  for (std::size_t p = 0; p < std::size(kPrimitives); ++p) {
    if (literal_counts[p] == 0) continue;
    for (const LintNode* c : primitives[p]) ctx.report_with_suggestions("primitiveOverridden", c->range, {});
  }
}

}  // namespace

std::optional<TypePartFlag> flag_from_text(std::string_view text) noexcept {
  for (const FlagName& f : kFlagNames) {
    if (f.text == text) return f.flag;
  }
  return std::nullopt;
}

// A template literal type counts as a string, so `string` overrides it in a union just as it does
// a plain string literal. The primitives themselves give none.
std::optional<TypePartFlag> literal_primitive(TypePartFlag flag) noexcept {
  switch (flag) {
    case TypePartFlag::BigIntLiteral: return TypePartFlag::BigInt;
    case TypePartFlag::BooleanLiteral: return TypePartFlag::Boolean;
    case TypePartFlag::NumberLiteral: return TypePartFlag::Number;
    case TypePartFlag::StringLiteral:
    case TypePartFlag::TemplateLiteral: return TypePartFlag::String;
    default: return std::nullopt;
  }
}

// The result may be empty, for instance from an empty fact array; neither pass then reports the
// constituent.
std::vector<TypePart> type_node_part_flags(const LintNode& constituent) {
  std::vector<TypePart> out;
  collect_parts(constituent, 0, out);
  return out;
}

}  // namespace no_redundant_type_constituents

// Only the union pass receives the node itself, because it needs `__parentKind` for the `never`
// exception.
void NoRedundantTypeConstituentsRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_redundant_type_constituents;
  const bool is_union = node.is("TSUnionType");
  if (!is_union && !node.is("TSIntersectionType")) return;
  std::span<const LintNode> types = node.child_list("types");
  if (types.empty()) return;
  if (is_union) {
    check_union(ctx, node, types);
  } else {
    check_intersection(ctx, types);
  }
}

}  // namespace fenro::lint
