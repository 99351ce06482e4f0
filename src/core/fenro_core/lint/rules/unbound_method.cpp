/*
 * Reports methods read from an object in a way that loses their receiver, whether by member access
 * or by destructuring. Both paths first let through known functions of built-in objects, looked up
 * by name in a constant table, and then end in report_if_unbound, which decides from the host's
 * description of the member. The name lookup counts only when the host also says that the object
 * is not imported, since an imported `console` may be something else.
 */
#include "fenro_core/lint/rules/unbound_method.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/host_facts.h"

namespace fenro::lint {

namespace unbound_method {

namespace {

struct NativelyBound {
  std::string_view object;
  std::string_view members;  // separated by single blanks
};

// The functions of built-in objects that need no receiver.
constexpr NativelyBound kNativelyBound[] = {
    {"Array", "isArray from of fromAsync"},
    {"Atomics", "load store add sub and or xor exchange compareExchange isLockFree wait waitAsync notify"},
    {"Date", "now parse UTC"},
    {"Intl",
     "getCanonicalLocales supportedValuesOf DateTimeFormat NumberFormat Collator PluralRules "
     "RelativeTimeFormat ListFormat Locale DisplayNames Segmenter"},
    {"JSON", "parse stringify rawJSON isRawJSON"},
    {"Math",
     "abs acos acosh asin asinh atan atanh atan2 ceil cbrt expm1 clz32 cos cosh exp floor fround "
     "hypot imul log log1p log2 log10 max min pow random round sign sin sinh sqrt tan tanh trunc"},
    {"Number", "isFinite isInteger isNaN isSafeInteger parseFloat parseInt"},
    {"Object",
     "assign getOwnPropertyDescriptor getOwnPropertyDescriptors getOwnPropertyNames "
     "getOwnPropertySymbols hasOwn is preventExtensions seal create defineProperties "
     "defineProperty freeze getPrototypeOf setPrototypeOf isExtensible isFrozen isSealed keys "
     "entries fromEntries values groupBy"},
    {"Proxy", "revocable"},
    {"Reflect",
     "defineProperty deleteProperty apply construct get getOwnPropertyDescriptor getPrototypeOf "
     "has isExtensible ownKeys preventExtensions set setPrototypeOf"},
    {"String", "fromCharCode fromCodePoint raw"},
    {"Symbol", "for keyFor"},
    {"console",
     "log info debug warn error dir time timeEnd timeLog trace assert clear count countReset "
     "group groupEnd table dirxml groupCollapsed Console profile profileEnd timeStamp context "
     "createTask"},
};

void report_if_unbound(RuleContext& ctx, const LintNode& node, bool ignore_static) {
  const std::optional<MethodShape> shape = MethodShape::from_fact(node.fields);
  // A missing shape means nothing is known, so nothing is reported. A method declared with `this:
  // void` uses no receiver, and static ones are spared only under the option.
  if (!shape || !shape->is_method || shape->this_arg_is_void || (shape->is_static && ignore_static)) return;
  ctx.report_with_suggestions(shape->first_param_is_this ? "unbound" : "unboundWithoutThisAnnotation", node.range, {});
}

// The name a destructured property takes from the object: its key's name, or a literal key's value.
std::optional<std::string> property_key_name(const LintNode& property) {
  const LintNode* key = property.child("key");
  if (!key) return std::nullopt;
  // Comes before the computed test, so a literal key gives its value in either form, `{ 'log': f
  // }` or `{ ['log']: f }`.
  if (key->is("Literal")) return key->field_stringish("value");
  // In `{ [k]: f }` the identifier is a variable, and its name says nothing about the property
  // taken.
  if (facts::is_true(property, "computed")) return std::nullopt;
  return helpers::identifier_name(*key);
}

// Judges the properties one by one, so a single pattern can give several reports. The caller asks
// to skip rest elements for an ObjectPattern but not for an ObjectExpression.
void check_properties(RuleContext& ctx, const LintNode& pattern, bool skip_rest, bool ignore_static) {
  // `const { log } = console` takes the same functions as `console.log`, so the same built-ins
  // are exempt when the host names the destructured object.
  const std::optional<std::string_view> object = pattern.field_str("__destructuredObjectName");
  const bool builtin_object = object && facts::is_true(pattern, "__objectNotImported");
  for (const LintNode& property : pattern.child_list("properties")) {
    if ((skip_rest && facts::is_true(property, "__isRest")) || facts::is_true(property, "__isComputed")) continue;
    if (builtin_object) {
      // A key without a known name is not exempt and goes on to the host's shape.
      std::optional<std::string> member = property_key_name(property);
      if (member && is_natively_bound(*object, *member)) continue;
    }
    report_if_unbound(ctx, property, ignore_static);
  }
}

}  // namespace

bool is_natively_bound(std::string_view object, std::string_view member) noexcept {
  for (const NativelyBound& row : kNativelyBound) {
    if (row.object != object) continue;
    // Compares whole words without copying: for "now parse UTC" and "parse", the word at 0 to 3
    // fails and the one at 4 to 9 matches, while "par" matches none. After the last word, find
    // gives npos, min turns it into the size, and the next start lies past the end, which stops
    // the loop. Two blanks in a row would form an empty word that matches an empty member name.
    for (std::size_t at = 0; at <= row.members.size();) {
      std::size_t stop = std::min(row.members.find(' ', at), row.members.size());
      if (row.members.substr(at, stop - at) == member) return true;
      at = stop + 1;
    }
    // Each object has one row in the table, so the search can stop here. A second row for the same
    // object would never be read.
    return false;
  }
  return false;
}

}  // namespace unbound_method

std::optional<MethodShape> MethodShape::from_fact(const Json::object_t& fields) noexcept {
  auto it = fields.find("__unboundMethodInfo");
  if (it == fields.end() || !it->second.is_object()) return std::nullopt;
  const Json& info = it->second;
  using host_facts::field_true;
  // The values are matched to the fields of MethodShape by position, and all are bool, so
  // reordering either side alone would still compile and mix up the flags.
  return MethodShape{field_true(info, "isMethod"), field_true(info, "firstParamIsThis"),
                     field_true(info, "thisArgIsVoid"), field_true(info, "isStatic")};
}

void UnboundMethodRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace unbound_method;
  const bool ignore_static = RuleOptions(node).flag("ignoreStatic", false);
  if (node.is("ObjectPattern")) {
    // A pattern within a type declaration takes nothing out of an object at run time.
    if (!facts::is_true(node, "__insideTypeDeclaration")) check_properties(ctx, node, true, ignore_static);
  } else if (node.is("ObjectExpression")) {
    // An object literal takes methods out only as the target of an assignment.
    if (facts::is_true(node, "__isAssignmentTarget")) check_properties(ctx, node, false, ignore_static);
  } else if (node.is("MemberExpression")) {
    if (facts::is_true(node, "__safeUse")) return;
    const LintNode* object = helpers::member_object(node);
    std::optional<std::string> member = helpers::member_property_name(node);
    // Only a plain identifier is looked up by name: `Math.max` is exempt, but in `a.Math.max` the
    // object is itself a member expression and the table is not asked.
    if (object && member && object->is("Identifier") && facts::is_true(node, "__objectNotImported")) {
      std::optional<std::string> name = object->field_stringish("name");
      if (name && is_natively_bound(*name, *member)) return;
    }
    // Stands outside the name lookup, so this fact exempts the member however its object is
    // written.
    if (facts::is_true(node, "__nativelyBoundType")) return;
    report_if_unbound(ctx, node, ignore_static);
  }
}

}  // namespace fenro::lint
