/*
 * Judges the thrown expression through a chain of early exits: allowed names first, then
 * undefined, which is reported at once, then the exemptions for any, unknown and rethrown errors,
 * and last the test for an error type. What passes none of them is reported. The rethrow exemption
 * matches the thrown identifier by name against catch clauses and promise rejection handlers among
 * the ancestor facts on the throw statement.
 */
#include "fenro_core/lint/rules/only_throw_error.h"

#include <algorithm>
#include <optional>

#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/host_facts.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace only_throw_error {

namespace {

std::optional<std::string_view> first_param_name(const Json& ancestor) noexcept {
  auto it = ancestor.find("paramNames");
  if (it == ancestor.end() || !it->is_array() || it->empty() || !it->front().is_string()) return std::nullopt;
  return std::string_view(it->front().get_ref<const std::string&>());
}

// An arrow function whose first parameter is `name` and which is the rejection handler of a call.
// A rest parameter (`(...e) => ...`, "restParamIndex" 0) holds the list of arguments, not the
// caught value.
bool is_rejection_handler_of(const Json& fn, std::string_view name) noexcept {
  // A missing first parameter name compares unequal to every name, so such a function is rejected
  // here.
  if (first_param_name(fn) != name || host_facts::field_str(fn, "parentKind") != "CallExpression") return false;
  if (host_facts::field_u64(fn, "restParamIndex") == 0u) return false;
  auto property = host_facts::field_str(fn, "parentCalleePropertyName");
  auto index = host_facts::field_u64(fn, "parentArgumentIndex");
  if (!property || !index) return false;
  // In `p.then(...args, e => { throw e; })` the handler has index 1 in the source but may land
  // elsewhere at run time, so a leading spread disqualifies it. For `catch`, index 0 leaves no
  // room for an earlier spread.
  if (*property == "then") return *index == 1 && !host_facts::field_true(fn, "parentLeadingSpreadArgument");
  return *property == "catch" && *index == 0;
}

}  // namespace

Options Options::read(const LintNode& statement) {
  RuleOptions o(statement);
  Options out;
  out.allow = o.allow_list("allow");
  out.allow_rethrowing = o.flag("allowRethrowing", true);
  out.allow_throwing_any = o.flag("allowThrowingAny", true);
  out.allow_throwing_unknown = o.flag("allowThrowingUnknown", true);
  return out;
}

bool is_rethrown_error(const Json::object_t& statement_fields, const LintNode& thrown) {
  std::optional<std::string> name = helpers::identifier_name(thrown);
  if (!name) return false;
  auto ancestors = statement_fields.find("__ancestorFacts");
  if (ancestors == statement_fields.end() || !ancestors->second.is_array()) return false;
  const Json::array_t& list = ancestors->second.get_ref<const Json::array_t&>();
  // One matching entry anywhere is enough, and entries of other kinds do not end the search.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (!it->is_object()) continue;
    auto kind = host_facts::field_str(*it, "kind");
    if (kind == "CatchClause" && host_facts::field_str(*it, "catchParamName") == *name) return true;
    if (kind == "ArrowFunctionExpression" && is_rejection_handler_of(*it, *name)) return true;
  }
  return false;
}

}  // namespace only_throw_error

void OnlyThrowErrorRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace only_throw_error;
  if (!node.is("ThrowStatement")) return;
  const LintNode* argument = node.child("argument");
  if (!argument) return;
  const LintNode& a = helpers::strip_chain_expression(*argument);
  const Options options = Options::read(node);

  if (helpers::type_texts_match_names(a.type_texts, options.allow)) return;
  // Only a whole text counts: `undefined` with spaces around it matches, `string | undefined` does
  // not.
  const bool undefined_text = std::any_of(a.type_texts.begin(), a.type_texts.end(),
                                          [](const std::string& t) { return split::trim(t) == "undefined"; });
  if (undefined_text || helpers::identifier_name(a) == "undefined") {
    ctx.report_with_suggestions("undef", node.range, {});
    return;
  }
  if (options.allow_throwing_any && helpers::is_any_like_node(a)) return;
  if (options.allow_throwing_unknown && helpers::is_unknown_like_node(a)) return;
  if (options.allow_rethrowing && is_rethrown_error(node.fields, a)) return;
  if (helpers::is_error_like_node(a)) return;
  // This marks the thrown expression alone, where the undefined report marks the whole statement.
  ctx.report_with_suggestions("object", a.range, {});
}

}  // namespace fenro::lint
