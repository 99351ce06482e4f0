/*
 * Reports expressions embedded in an untagged template literal when their type may not be turned
 * into text under the options. The check runs is_invalid_expression on the embedded expressions
 * one by one; that function settles some by name or syntax and splits the type texts of the rest
 * at `|` and `&`, leaving the smallest pieces to is_acceptable_member. The list of allowed names
 * is consulted at both levels, first for the type texts as a whole and later for a single piece.
 */
#include "fenro_core/lint/rules/restrict_template_expressions.h"

#include <algorithm>

#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/type_pieces.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace restrict_template_expressions {

namespace {

bool listed(TextList names, std::string_view name) noexcept {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

Options Options::read(const LintNode& node) {
  RuleOptions o(node);
  Options out;
  // The key alone replaces the default list, whatever it holds.
  if (o.get("allow")) out.allow_option = o.allow_list("allow");
  out.allow_any = o.flag("allowAny", true);
  out.allow_array = o.flag("allowArray", false);
  out.allow_boolean = o.flag("allowBoolean", true);
  out.allow_never = o.flag("allowNever", false);
  out.allow_nullish = o.flag("allowNullish", true);
  out.allow_number = o.flag("allowNumber", true);
  out.allow_regexp = o.flag("allowRegExp", true);
  return out;
}

bool is_acceptable_member(std::string_view member, const Options& options) noexcept {
  const std::string_view p = split::trim(member);
  if (p.empty()) return false;
  // Tested before the category, so that with allowArray the element type plays no part.
  if (options.allow_array && type_text::is_array_like_type_text(p)) return true;
  if (std::optional<TypeTextKind> kind = piece_category(p)) {
    switch (*kind) {
      case TypeTextKind::String: return true;
      case TypeTextKind::Any: return options.allow_any;
      case TypeTextKind::Boolean: return options.allow_boolean;
      case TypeTextKind::Nullish: return options.allow_nullish;
      case TypeTextKind::Number:
      case TypeTextKind::BigInt: return options.allow_number;
      case TypeTextKind::RegExp: return options.allow_regexp;
      // The category Unknown covers "never" as well, so the text has to tell the two apart;
      // unknown itself is refused.
      case TypeTextKind::Unknown: return p == "never" && options.allow_never;
      case TypeTextKind::Other: return false;
    }
  }
  const TextList allow = options.allow();
  // Type arguments are cut off before the lookup: "Foo<string>" is looked up as "Foo", and a name
  // without "<" stays whole.
  if (listed(allow, p.substr(0, p.find('<')))) return true;
  // Listing "Error" also admits names that end in it, such as "TypeError". The suffix is tested on
  // the uncut text, so "MyError<string>" does not pass here.
  return listed(allow, "Error") && p.ends_with("Error");
}

bool is_invalid_expression(const LintNode& e, const Options& options) noexcept {
  // Comes before the tests by node kind, so an allowed type name wins even for an object literal.
  if (helpers::type_texts_match_names(e.type_texts, options.allow())) return false;
  if (e.is("ArrayExpression")) return !options.allow_array;
  if (e.is("ObjectExpression") || e.is("FunctionExpression") || e.is("ArrowFunctionExpression")) return true;
  if (e.type_texts.empty()) return true;
  for (const std::string& text : e.type_texts) {
    // Both callbacks return true to go on. The inner walk stops at the first acceptable part,
    // hence the negation: "string | Foo & number" passes through number, while "string | Foo"
    // fails at Foo when that name is not allowed.
    bool every_member = split::for_each_ref(text, '|', split::kNoSeparator, [&](std::string_view union_member) {
      // Goes on while the member has an acceptable intersection member.
      return !split::for_each_ref(union_member, '&', split::kNoSeparator,
                                  [&](std::string_view part) { return !is_acceptable_member(part, options); });
    });
    if (!every_member) return true;
  }
  return false;
}

}  // namespace restrict_template_expressions

void RestrictTemplateExpressionsRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace restrict_template_expressions;
  if (!node.is("TemplateLiteral")) return;
  // A tag function receives the embedded values as they are, without conversion to a string.
  if (node.field_str("__parentKind") == "TaggedTemplateExpression") return;
  std::span<const LintNode> expressions = node.child_list("expressions");
  if (expressions.empty()) return;
  const Options options = Options::read(node);
  for (const LintNode& e : expressions) {
    if (is_invalid_expression(e, options)) ctx.report_with_suggestions("invalidType", e.range, {});
  }
}

}  // namespace fenro::lint
