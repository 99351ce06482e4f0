#pragma once
// "no-redundant-type-constituents": members of union and intersection types that add nothing or
// swallow the rest. In a union: any, unknown and error types (they override everything), never
// outside a function signature, and a literal beside its own primitive. In an intersection: any,
// never and error types, unknown, and a primitive beside literals of that primitive. Every
// constituent is reduced to type parts, from its syntax where that suffices and otherwise from
// the host's "__typePartFlags". Reports carry no suggestions.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint {

class NoRedundantTypeConstituentsRule final : public RuleBase<NoRedundantTypeConstituentsRule> {
 public:
  static constexpr std::string_view kName = "no-redundant-type-constituents";
  static constexpr std::string_view kDescription =
      "Disallow members of unions and intersections that do nothing or override type information.";
  static constexpr MessageEntry kMessages[] = {
      {"errorTypeOverrides", "Constituent is an 'error' type that acts as 'any' and overrides all other types."},
      {"literalOverridden", "Literal constituent is overridden by a primitive in this union type."},
      {"overridden", "Constituent is overridden by other types in this type."},
      {"overrides", "Constituent overrides all other types in this type."},
      {"primitiveOverridden", "Primitive constituent is overridden by literals in this intersection type."},
  };
  static constexpr std::string_view kListeners[] = {"TSUnionType", "TSIntersectionType"};

  void check(RuleContext& ctx, const LintNode& node) const override;
};

namespace no_redundant_type_constituents {

// The category of one type part. `None` stands for every other type.
enum class TypePartFlag : std::uint8_t {
  Any,
  Error,
  Never,
  Unknown,
  BigInt,
  Boolean,
  Number,
  String,
  BigIntLiteral,
  BooleanLiteral,
  NumberLiteral,
  StringLiteral,
  TemplateLiteral,
  None,
};

// One part of a constituent's type.
struct TypePart {
  TypePartFlag flag = TypePartFlag::None;
  friend bool operator==(const TypePart&, const TypePart&) = default;
};

// The flag of a text of "__typePartFlags" ("any", "stringLiteral", ...), or none.
std::optional<TypePartFlag> flag_from_text(std::string_view text) noexcept;

// The primitive a literal flag belongs to, or none for a flag that is no literal.
std::optional<TypePartFlag> literal_primitive(TypePartFlag flag) noexcept;

// The parts of a constituent, in order: parentheses looked through, keywords and literal types
// from syntax, a nested union's members in turn, anything else from "__typePartFlags" (an
// absent or malformed fact is one part without a category). A nested union more than
// walk::kMaxDepth levels down gives no parts.
std::vector<TypePart> type_node_part_flags(const LintNode& constituent);

}  // namespace no_redundant_type_constituents
}  // namespace fenro::lint
