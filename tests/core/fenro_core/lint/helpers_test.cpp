/*
 * Checks the questions that lint rules ask of a node: which name it uses, what literal it is,
 * whether its type looks like any, unknown or an error, and what the rule options allow. The nodes
 * are written as JSON and read by `node`, either as an object with `kind`, `range` and further
 * keys or as a short array that begins with kind and range. Near misses stand beside accepted
 * input, so a helper that becomes laxer shows up as well as one that becomes stricter.
 */
#include "fenro_core/lint/helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lint_test_util.h"

namespace fenro::lint {
namespace {

using testing::node;

// The object half of the expressions that `member` builds, and by itself the callee of a plain
// call.
const char* kObj = R"({"kind": "Identifier", "range": [0, 3], "fields": {"name": "obj"}})";

// `property` is the JSON of a node and is inserted as it is. The outer range is 0 to 9 whatever
// the property's own range.
std::string member(std::string_view property, bool computed) {
  return std::string(R"({"kind": "MemberExpression", "range": [0, 9], "fields": {"computed": )") +
         (computed ? "true" : "false") + R"(}, "children": {"object": )" + kObj + R"(, "property": )" +
         std::string(property) + "}}";
}

// A name is known for an identifier after a dot and for a literal in brackets. `obj[key]` depends
// on the value of `key`, so it has none.
TEST(LintHelpers, MemberAndCalleeNames) {
  using helpers::member_property_name;
  EXPECT_EQ(member_property_name(node(member(R"({"kind": "Identifier", "range": [4, 7], "fields": {"name": "foo"}})", false))),
            "foo");
  EXPECT_EQ(member_property_name(node(member(R"({"kind": "Literal", "range": [4, 9], "fields": {"value": "foo"}})", true))),
            "foo");
  // A number becomes text, as JavaScript does with property keys: `obj[0]` reads property "0".
  EXPECT_EQ(member_property_name(node(member(R"({"kind": "Literal", "range": [4, 5], "fields": {"value": 0}})", true))), "0");
  EXPECT_EQ(member_property_name(node(member(R"({"kind": "Identifier", "range": [4, 7], "fields": {"name": "key"}})", true))),
            std::nullopt);
  // A private `#x` is a different property from `x`, so its name is not handed out.
  EXPECT_EQ(member_property_name(node(member(R"({"kind": "PrivateIdentifier", "range": [4, 7], "fields": {"name": "x"}})", false))),
            std::nullopt);
  LintNode chain = node(std::string(R"({"kind": "ChainExpression", "range": [0, 9], "children": {"expression": )") +
                        member(R"({"kind": "Identifier", "range": [5, 8], "fields": {"name": "foo"}})", false) + "}}");
  EXPECT_EQ(member_property_name(chain), "foo");
  // ASSERT and not EXPECT, because the next line dereferences the pointer.
  ASSERT_NE(helpers::member_object(chain), nullptr);
  EXPECT_EQ(helpers::identifier_name(*helpers::member_object(chain)), "obj");

  LintNode then_call = node(std::string(R"({"kind": "CallExpression", "range": [0, 12], "children": {"callee": )") +
                            member(R"({"kind": "Identifier", "range": [4, 8], "fields": {"name": "then"}})", false) + "}}");
  EXPECT_EQ(helpers::callee_property_name(&then_call), "then");
  LintNode plain_call = node(std::string(R"({"kind": "CallExpression", "range": [0, 5], "children": {"callee": )") + kObj + "}}");
  // `obj()` calls a name, not a property. A null call is accepted as well and gives the same
  // answer.
  EXPECT_EQ(helpers::callee_property_name(&plain_call), std::nullopt);
  EXPECT_EQ(helpers::callee_property_name(nullptr), std::nullopt);
  // A ChainExpression without its expression stays as it is.
  LintNode empty_chain = node(R"(["ChainExpression", [0, 1]])");
  // Comparing addresses shows that the very node passed in comes back, not a copy.
  EXPECT_EQ(&helpers::strip_chain_expression(empty_chain), &empty_chain);
}

TEST(LintHelpers, TypeParenthesesAreStrippedDownToTheType) {
  // Two layers, so that a helper which strips only one would still return a TSParenthesizedType.
  LintNode nested = node(R"({"kind": "TSParenthesizedType", "range": [0, 10], "children": {"typeAnnotation":
    {"kind": "TSParenthesizedType", "range": [1, 9], "children": {"typeAnnotation": {"kind": "TSStringKeyword", "range": [2, 8]}}}}})");
  EXPECT_EQ(helpers::strip_type_parentheses(nested).kind, "TSStringKeyword");
  // A parenthesized type without its type stays, and other wrappers are not looked into.
  LintNode empty = node(R"(["TSParenthesizedType", [0, 2]])");
  EXPECT_EQ(&helpers::strip_type_parentheses(empty), &empty);
  LintNode chain = node(R"({"kind": "ChainExpression", "range": [0, 3], "children": {"expression": {"kind": "Identifier", "range": [0, 3]}}})");
  EXPECT_EQ(&helpers::strip_type_parentheses(chain), &chain);
}

// The decision rests on names alone, as these nodes carry no type texts. `Promise.resolve(...)`
// and `new Promise(...)` count, the former also inside a ChainExpression; `Promise.reject(...)`
// and the `resolve` of another object do not.
TEST(LintHelpers, ObviouslyPromiseLike) {
  // Takes bare names and builds the JSON of `object.property()`, unlike `member`, which takes a
  // finished node.
  auto call = [](std::string_view object, std::string_view property) {
    return std::string(R"({"kind": "CallExpression", "range": [0, 20], "children": {"callee": {"kind": "MemberExpression", "range": [0, 15], "children": {"object": {"kind": "Identifier", "range": [0, 7], "fields": {"name": ")") +
           std::string(object) + R"("}}, "property": {"kind": "Identifier", "range": [8, 15], "fields": {"name": ")" +
           std::string(property) + R"("}}}}}})";
  };
  auto new_of = [](std::string_view name) {
    return std::string(R"({"kind": "NewExpression", "range": [0, 20], "children": {"callee": {"kind": "Identifier", "range": [4, 11], "fields": {"name": ")") +
           std::string(name) + R"("}}}})";
  };
  EXPECT_TRUE(helpers::is_obviously_promise_like(node(call("Promise", "resolve"))));
  EXPECT_TRUE(helpers::is_obviously_promise_like(node(new_of("Promise"))));
  EXPECT_TRUE(helpers::is_obviously_promise_like(
      node(R"({"kind": "ChainExpression", "range": [0, 20], "children": {"expression": )" + call("Promise", "resolve") + "}}")));
  EXPECT_FALSE(helpers::is_obviously_promise_like(node(call("Promise", "reject"))));
  EXPECT_FALSE(helpers::is_obviously_promise_like(node(call("Q", "resolve"))));
  // The name is compared whole; ending in Promise is not enough.
  EXPECT_FALSE(helpers::is_obviously_promise_like(node(new_of("MyPromise"))));
}

TEST(LintHelpers, Literals) {
  auto lit = [](std::string_view value) {
    return node(std::string(R"({"kind": "Literal", "range": [0, 2], "fields": {"value": )") + std::string(value) + "}}");
  };
  auto minus = [](std::string_view argument) {
    return node(std::string(R"({"kind": "UnaryExpression", "range": [0, 4], "fields": {"operator": "-"}, "children": {"argument": )") +
                std::string(argument) + "}}");
  };
  EXPECT_TRUE(helpers::is_zero_literal(lit("0")));
  // Compared as a number, so -0.0 equals 0, while the string "0" in the next case is not zero.
  EXPECT_TRUE(helpers::is_zero_literal(lit("-0.0")));
  EXPECT_FALSE(helpers::is_zero_literal(lit("\"0\"")));
  EXPECT_TRUE(helpers::is_negative_one_literal(lit("-1")));
  // The second form of minus one: source code gives unary minus around the literal 1, while the
  // case above has the sign in the value itself.
  EXPECT_TRUE(helpers::is_negative_one_literal(minus(R"({"kind": "Literal", "range": [2, 3], "fields": {"value": 1}})")));
  // Minus applied to a literal -1 makes 1, so looking at the sign alone would be wrong here.
  EXPECT_FALSE(helpers::is_negative_one_literal(minus(R"({"kind": "Literal", "range": [2, 3], "fields": {"value": -1}})")));
  EXPECT_FALSE(helpers::is_negative_one_literal(lit("\"-1\"")));
  EXPECT_TRUE(helpers::is_literal_string(lit("\"x\"")));
  EXPECT_FALSE(helpers::is_literal_string(lit("1")));
  EXPECT_EQ(helpers::regex_flags(node(R"({"kind": "Literal", "range": [0, 4], "fields": {"regex": {"pattern": "a", "flags": "gi"}}})")),
            "gi");
  // Flags are read from an object under `regex`; a bare string there is not taken for them.
  EXPECT_EQ(helpers::regex_flags(node(R"({"kind": "Literal", "range": [0, 4], "fields": {"regex": "gi"}})")), std::nullopt);
}

TEST(LintHelpers, EnumMembersAndUnknownAnnotations) {
  // A member without an initializer is numbered automatically, hence Number.
  EXPECT_EQ(helpers::enum_member_kind(node(R"(["TSEnumMember", [0, 1]])")), EnumMemberKind::Number);
  EXPECT_EQ(helpers::enum_member_kind(node(R"({"kind": "TSEnumMember", "range": [0, 7], "children": {"initializer": {"kind": "Literal", "range": [4, 7], "fields": {"value": "x"}}}})")),
            EnumMemberKind::String);
  // The initializer is no literal and its type text is neither a string nor a number, so the kind
  // stays open.
  EXPECT_EQ(helpers::enum_member_kind(node(R"({"kind": "TSEnumMember", "range": [0, 7], "children": {"initializer": {"kind": "Identifier", "range": [4, 7], "typeTexts": ["boolean"]}}})")),
            EnumMemberKind::Unknown);
  // The literal's null value settles nothing, so the type text "1" decides.
  EXPECT_EQ(helpers::enum_member_kind(node(R"({"kind": "TSEnumMember", "range": [0, 7], "children": {"initializer": {"kind": "Literal", "range": [4, 7], "fields": {"value": null}, "typeTexts": ["1"]}}})")),
            EnumMemberKind::Number);
  // The keyword may sit inside a TSTypeAnnotation, as here, or directly under `typeAnnotation`, as
  // in the next case; both shapes have to be found.
  EXPECT_TRUE(helpers::has_unknown_type_annotation(node(R"({"kind": "Identifier", "range": [0, 1], "children": {"typeAnnotation": {"kind": "TSTypeAnnotation", "range": [1, 9], "children": {"typeAnnotation": ["TSUnknownKeyword", [2, 9]]}}}})")));
  EXPECT_TRUE(helpers::has_unknown_type_annotation(node(R"({"kind": "Identifier", "range": [0, 1], "children": {"typeAnnotation": ["TSUnknownKeyword", [2, 9]]}})")));
  EXPECT_FALSE(helpers::has_unknown_type_annotation(node(R"({"kind": "Identifier", "range": [0, 1], "children": {"typeAnnotation": ["TSAnyKeyword", [2, 9]]}})")));
}

TEST(LintHelpers, AnyUnknownAndErrorLike) {
  EXPECT_TRUE(helpers::is_any_like_node(node(R"({"kind": "TSAsExpression", "range": [0, 8], "children": {"typeAnnotation": ["TSAnyKeyword", [5, 8]]}})")));
  // With no annotation node the text in `__typeAnnotationText` is used, and it has to match
  // exactly: " any" with its space fails in the next case. Type texts are trimmed first, which is
  // why " any " passes after that, and one any among several is enough.
  EXPECT_TRUE(helpers::is_any_like_node(node(R"({"kind": "TSAsExpression", "range": [0, 8], "fields": {"__typeAnnotationText": "any"}})")));
  EXPECT_FALSE(helpers::is_any_like_node(node(R"({"kind": "TSAsExpression", "range": [0, 8], "fields": {"__typeAnnotationText": " any"}})")));
  EXPECT_TRUE(helpers::is_any_like_node(node(R"(["Identifier", [0, 1], null, ["string", " any "]])")));
  // `never` is grouped with unknown, while `any` is left to the other helper.
  EXPECT_TRUE(helpers::is_unknown_like_node(node(R"(["Identifier", [0, 1], null, ["never"]])")));
  EXPECT_FALSE(helpers::is_unknown_like_node(node(R"(["Identifier", [0, 1], null, ["any"]])")));

  // Three kinds of evidence each suffice without the others: the name of the constructor here, a
  // type text in the next case, and the names message, stack and name after that, where the type
  // texts are empty.
  EXPECT_TRUE(helpers::is_error_like_node(node(R"({"kind": "NewExpression", "range": [0, 15], "children": {"callee": {"kind": "Identifier", "range": [4, 13], "fields": {"name": "TypeError"}}}})")));
  EXPECT_TRUE(helpers::is_error_like_node(node(R"(["Identifier", [0, 1], null, ["  MyError  "]])")));
  EXPECT_TRUE(helpers::is_error_like_node(node(R"(["Identifier", [0, 1], null, [], ["message", "stack", "name"]])")));
  EXPECT_FALSE(helpers::is_error_like_node(node(R"({"kind": "NewExpression", "range": [0, 9], "children": {"callee": {"kind": "Identifier", "range": [4, 7], "fields": {"name": "Err"}}}})")));
  // "Error2" contains Error but does not end with it, and `message` without the other two names
  // does not make up for that.
  EXPECT_FALSE(helpers::is_error_like_node(node(R"(["Identifier", [0, 1], null, ["Error2"], ["message"]])")));
}

TEST(LintHelpers, UnaryMinusAndNameMatching) {
  using helpers::is_unary_minus_type_safe;
  // A union is taken apart and each part has to be numeric; below, the literals 1 and 2n count as
  // well, and so does any.
  EXPECT_TRUE(is_unary_minus_type_safe({"number | bigint"}));
  EXPECT_TRUE(is_unary_minus_type_safe({"(number)"}));
  EXPECT_TRUE(is_unary_minus_type_safe({"any"}));
  EXPECT_TRUE(is_unary_minus_type_safe({"1 | 2n"}));
  // No type text means no evidence, and the answer is then no.
  EXPECT_FALSE(is_unary_minus_type_safe({}));
  EXPECT_FALSE(is_unary_minus_type_safe({"number | string"}));
  // Refused although number and bigint pass as a bare union: the parentheses accepted around a
  // single type do not carry over to a union.
  EXPECT_FALSE(is_unary_minus_type_safe({"(number | bigint)"}));
  // All texts have to pass, whereas one is enough for the check on any.
  EXPECT_FALSE(is_unary_minus_type_safe({"number", "string"}));

  using helpers::type_texts_match_names;
  // An empty list of names matches nothing; it does not mean that every type is allowed.
  EXPECT_FALSE(type_texts_match_names({"Promise<number>"}, {}));
  // The union is split and the type arguments are dropped, which leaves Promise to compare with
  // the name.
  EXPECT_TRUE(type_texts_match_names({"Promise<number> | undefined"}, {"Promise"}));
  // Array syntax also matches under its generic name, `readonly string[]` as ReadonlyArray and
  // `string[]` as Array, besides matching its own full text.
  EXPECT_TRUE(type_texts_match_names({"readonly string[]"}, {"ReadonlyArray"}));
  EXPECT_TRUE(type_texts_match_names({"readonly string[]"}, {"readonly string[]"}));
  EXPECT_TRUE(type_texts_match_names({"string[]"}, {"Array"}));
  // The space before `<` keeps the text from being reduced to Foo.
  EXPECT_FALSE(type_texts_match_names({"Foo <T>"}, {"Foo"}));
}

TEST(LintHelpers, AllowListsAndOptions) {
  // The list gives A, then B from the object's `name`, then C and D from a list of names whose 3
  // is skipped. The 7 and the object without a `name` add nothing, and the second A stays, as
  // duplicates are not removed. The second options object is not read.
  LintNode n = node(R"({"kind": "X", "range": [0, 1], "fields": {"__ruleOptions": [{"allow": ["A", {"name": "B", "from": "lib"}, {"name": ["C", 3, "D"]}, 7, {"from": "x"}, "A"], "flag": true, "num": 1}, {"allow": ["ignored"]}]}})");
  EXPECT_EQ(helpers::rule_allow_list_names(n.fields, "allow"), (std::vector<std::string>{"A", "B", "C", "D", "A"}));
  EXPECT_TRUE(helpers::rule_allow_list_names(n.fields, "deny").empty());
  RuleOptions o(n);
  EXPECT_TRUE(o.flag("flag", false));
  EXPECT_TRUE(o.flag("num", true));    // not a boolean: the default
  // The same value with the opposite default: the default comes back both times, so 1 is not read
  // as true.
  EXPECT_FALSE(o.flag("num", false));
  EXPECT_EQ(o.first_string(), std::nullopt);

  // In none of these is the first element of a list an object: a bare object, an empty list, a
  // string, null and a list within the list. Both ways of reading the options have to agree on
  // that.
  for (const char* options : {R"({"allow": ["A"]})", "[]", R"(["always"])", "null", R"([[{"allow": ["A"]}]])"}) {
    LintNode m = node(std::string(R"({"kind": "X", "range": [0, 1], "fields": {"__ruleOptions": )") + options + "}}");
    EXPECT_TRUE(helpers::rule_allow_list_names(m.fields, "allow").empty()) << options;
    EXPECT_EQ(RuleOptions(m).object(), nullptr) << options;
  }
  // The string is found in first place, whatever follows it; above, an object in that place gave
  // nullopt.
  EXPECT_EQ(RuleOptions(node(R"({"kind": "X", "range": [0, 1], "fields": {"__ruleOptions": ["never", {}]}})")).first_string(),
            "never");
}

TEST(LintHelpers, AnyFlowWithinTheDepthBound) {
  // 100000 brackets on each side of the any, deep enough that a recursive reader without a bound
  // could exhaust the stack.
  const std::string deep_any = std::string(100000, '[') + "any" + std::string(100000, ']');
  EXPECT_TRUE(helpers::has_unsafe_any_flow_within_bound({"any"}, {"string"}));
  // Without a target an any in the source still counts, even inside a tuple.
  EXPECT_TRUE(helpers::has_unsafe_any_flow_within_bound({"[any]"}, {}));
  // A deep source is left out, the others still count.
  EXPECT_FALSE(helpers::has_unsafe_any_flow_within_bound({deep_any}, {}));
  EXPECT_TRUE(helpers::has_unsafe_any_flow_within_bound({deep_any, "any[]"}, {"string[]"}));
  // A deep target leaves nothing to decide, not "no target at all".
  EXPECT_FALSE(helpers::has_unsafe_any_flow_within_bound({"any"}, {deep_any}));
  // One deep target is enough to leave the question open: against "string" alone the same source
  // is reported above.
  EXPECT_FALSE(helpers::has_unsafe_any_flow_within_bound({"any"}, {"string", deep_any}));
}

}  // namespace
}  // namespace fenro::lint
