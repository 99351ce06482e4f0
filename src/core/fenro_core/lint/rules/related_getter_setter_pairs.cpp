/*
 * Pairs the getters and setters of one container by name and reports each getter whose type does
 * not fit its setter. A first pass over the members fills two maps with type texts, and a second
 * pass looks up each getter's name among the setters. The comparison takes the host's decision
 * when there is one and otherwise compares union parts as plain text. Whatever lacks the needed
 * information, such as a name, a written getter type or a partner, goes unreported.
 */
#include "fenro_core/lint/rules/related_getter_setter_pairs.h"

#include <algorithm>
#include <map>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace related_getter_setter_pairs {

namespace {

std::vector<std::string> owned(const std::vector<std::string_view>& texts) {
  return {texts.begin(), texts.end()};
}

// The members of the container: the first list that exists of its body's "body" or "members",
// its own "members", its own "body".
std::span<const LintNode> members_of(const LintNode& node) noexcept {
  if (const LintNode* body = node.child("body")) {
    for (std::string_view key : {std::string_view("body"), std::string_view("members")}) {
      if (const auto* list = helpers::find_child_list(*body, key)) return *list;
    }
  }
  for (std::string_view key : {std::string_view("members"), std::string_view("body")}) {
    if (const auto* list = helpers::find_child_list(node, key)) return *list;
  }
  return {};
}

// A method signature of an interface carries its parts itself; a class member has them on its
// function, the child "value".
const LintNode& function_of(const LintNode& member) noexcept {
  const LintNode* value = member.child("value");
  return value ? *value : member;
}

void add_setter(std::map<std::string, SetAccessor>& setters, const LintNode& member) {
  const LintNode& function = function_of(member);
  const auto* params = helpers::find_child_list(function, "params");
  if (!params) params = helpers::find_child_list(member, "params");
  // Without exactly one parameter there is no single type to compare, so the member is not
  // recorded.
  if (!params || params->size() != 1) return;
  std::optional<std::string> name = member_name(member);
  if (!name) return;
  setters.try_emplace(std::move(*name), SetAccessor{params->front().type_texts});
}

void add_getter(std::map<std::string, GetAccessor>& getters, const LintNode& member) {
  const LintNode& function = function_of(member);
  const LintNode* return_type = function.child("returnType");
  if (!return_type) return_type = member.child("returnType");
  if (!return_type) return;  // a getter without a written type is not compared
  // The return type node may wrap the type itself in "typeAnnotation". The inner node, when
  // present, supplies both the fallback texts and the range that is reported.
  const LintNode* annotation = return_type->child("typeAnnotation");
  const LintNode& type_node = annotation ? *annotation : *return_type;

  // The sources are tried from the member's own list, through the function's list and the type
  // node's texts, to the node's source text; the first one that is not empty wins.
  std::vector<std::string> texts = owned(facts::string_list(member, "__returnTypeTexts"));
  if (texts.empty()) texts = owned(facts::string_list(function, "__returnTypeTexts"));
  if (texts.empty()) texts = type_node.type_texts;
  if (texts.empty() && type_node.text) texts.push_back(*type_node.text);

  std::optional<std::string> name = member_name(member);
  if (!name) return;
  getters.try_emplace(std::move(*name),
                      GetAccessor{std::move(texts), type_node.range, member.field_bool("__getterTypeAssignableToSetter")});
}

bool mismatches(const GetAccessor& getter, const SetAccessor& setter) {
  // The host's answer is final in both directions; the texts are compared only when it gave none.
  if (getter.assignable) return !*getter.assignable;
  if (getter.type_texts.empty() || setter.type_texts.empty()) return false;
  const std::vector<std::string_view> setter_parts = union_parts(setter.type_texts);
  // Extra setter parts do no harm, missing ones do. A getter `string` fits a setter `string |
  // number`, while a getter `string | number` against a setter `string` fails on `number`.
  for (std::string_view part : union_parts(getter.type_texts)) {
    if (std::find(setter_parts.begin(), setter_parts.end(), part) == setter_parts.end()) return true;
  }
  return false;
}

}  // namespace

// The forms are tried in turn and all end up as plain text, so a getter `a` and a setter `'a'`
// share one key and are paired.
std::optional<std::string> member_name(const LintNode& member) {
  const LintNode* key = member.child("key");
  if (!key) return std::nullopt;
  if (auto name = helpers::identifier_name(*key)) return name;
  if (auto name = key->field_stringish("name")) return name;
  if (key->is("Literal")) return key->field_stringish("value");
  return std::nullopt;
}

// The parts are views, so the texts must outlive the result. For the texts `string | null` and
// `null` it holds `string` and `null`, once each.
std::vector<std::string_view> union_parts(TextList texts) {
  std::vector<std::string_view> out;
  for (std::string_view text : texts) {
    split::for_each_ref(text, '|', split::kNoSeparator, [&](std::string_view part) {
      if (std::find(out.begin(), out.end(), part) == out.end()) out.push_back(part);
      return true;
    });
  }
  return out;
}

}  // namespace related_getter_setter_pairs

void RelatedGetterSetterPairsRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace related_getter_setter_pairs;
  // Keyed by name in byte order, which is also the order of the reports; the first member of a
  // name wins.
  std::map<std::string, GetAccessor> getters;
  std::map<std::string, SetAccessor> setters;
  // All members are collected before any comparison, so a setter may stand before or after its
  // getter.
  for (const LintNode& member : members_of(node)) {
    const auto kind = member.field_str("kind");
    if (kind == "set") {
      add_setter(setters, member);
    } else if (kind == "get") {
      add_getter(getters, member);
    }
  }
  for (const auto& [name, getter] : getters) {
    auto setter = setters.find(name);
    if (setter != setters.end() && mismatches(getter, setter->second)) {
      ctx.report_with_suggestions("mismatch", getter.range, {});
    }
  }
}

}  // namespace fenro::lint
