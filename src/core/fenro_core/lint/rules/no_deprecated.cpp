/*
 * Reports names the host marked as deprecated, but only where they are used. check needs the
 * deprecation fact and a parent kind, and stays silent without either. place_under then sorts the
 * parent kind, the allow list gets its say, and the deprecation reason picks the message id last.
 */
#include "fenro_core/lint/rules/no_deprecated.h"

#include <algorithm>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace no_deprecated {

namespace {

// These parents end the check outright, without a look at whether the name is the declared one.
constexpr std::string_view kNeverUse[] = {
    "ImportSpecifier",        "ImportDefaultSpecifier", "ImportNamespaceSpecifier", "ImportDeclaration",
    "ExportNamespaceSpecifier", "ExportAllDeclaration", "ExportNamedDeclaration",   "JSXClosingElement",
};

// A parent of these kinds can hold both the declared name and plain uses: in `const a = b` the
// declarator holds `a` and `b`. The kind alone can't settle it, so check also asks for the
// "__declarationName" fact.
constexpr std::string_view kDeclarations[] = {
    "Property",           "TSEnumMember",          "ClassExpression",        "TSTypeParameter",
    "ClassDeclaration",   "MethodDefinition",      "AccessorProperty",       "TSEnumDeclaration",
    "TSMethodSignature",  "VariableDeclarator",    "FunctionExpression",     "PropertyDefinition",
    "FunctionDeclaration", "TSModuleDeclaration",  "TSPropertySignature",    "TSParameterProperty",
    "TSInterfaceDeclaration", "TSTypeAliasDeclaration", "ArrowFunctionExpression", "TSImportEqualsDeclaration",
    // The name of an overload signature or a `declare function`, a parameter with a default
    // (`foo = 4`) and the exported name of a re-export (`export { default as ts } from 'm'`);
    // the local name of `export { x }` is no declaration name and stays a use.
    "TSDeclareFunction", "TSEmptyBodyFunctionExpression", "AssignmentPattern", "ExportSpecifier",
};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view kind) noexcept {
  return std::find(std::begin(list), std::end(list), kind) != std::end(list);
}

}  // namespace

Place place_under(std::string_view parent_kind) noexcept {
  if (listed(kNeverUse, parent_kind)) return Place::Never;
  if (listed(kDeclarations, parent_kind)) return Place::Declaration;
  return Place::Use;
}

std::vector<std::string> allowed_names(const LintNode& node) {
  // A missing or non-array option gives an empty list, which allows nothing. Entries of other
  // shapes are skipped without affecting the rest.
  std::vector<std::string> out;
  const Json* allow = RuleOptions(node).get("allow");
  if (!allow || !allow->is_array()) return out;
  for (const Json& e : *allow) {
    if (e.is_string()) {
      out.push_back(e.get<std::string>());
    } else if (e.is_object()) {
      // An object entry counts by its name alone; its other fields are not consulted.
      auto name = e.find("name");
      if (name != e.end() && name->is_string()) out.push_back(name->get<std::string>());
    }
  }
  return out;
}

std::optional<std::string> name_of(const LintNode& node) {
  if (node.is("Super")) return std::string("super");
  std::optional<std::string> name = node.field_stringish("name");
  if (!name) name = node.text;
  // The `#` goes before the name the node carries, so a private `x` is matched as `#x` and an
  // allow entry `x` does not cover it.
  if (!node.is("PrivateIdentifier")) return name;
  std::string hashed = "#";
  if (name) hashed += *name;
  return hashed;
}

}  // namespace no_deprecated

void NoDeprecatedRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_deprecated;
  if (!facts::is_true(node, "__deprecated")) return;
  std::optional<std::string_view> parent = node.field_str("__parentKind");
  if (!parent) return;
  switch (place_under(*parent)) {
    case Place::Never: return;
    case Place::Declaration:
      // Anything under such a parent that is not the declared name, such as an initializer, goes
      // on as a use.
      if (facts::is_true(node, "__declarationName")) return;
      break;
    case Place::Use: break;
  }
  std::vector<std::string> allowed = allowed_names(node);
  // The name is worked out only when there is a list to match it against.
  if (!allowed.empty()) {
    std::optional<std::string> name = name_of(node);
    if (name && std::find(allowed.begin(), allowed.end(), *name) != allowed.end()) return;
  }
  std::optional<std::string_view> reason = node.field_str("__deprecationReason");
  // A reason made of blanks counts as no reason.
  const bool with_reason = reason && !split::trim(*reason).empty();
  ctx.report_with_suggestions(with_reason ? "deprecatedWithReason" : "deprecated", node.range, {});
}

}  // namespace fenro::lint
