// The operand analysis behind prefer-optional-chain: how a chain is cut, how each operand is
// classified in an && and an || chain, what its test gives for undefined (and so which chains
// the rule keeps), how expressions compare, how the nullish facts are read, and that trees far
// deeper than any host sends neither recurse without bound nor mislead.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "expression_tree.h"
#include "fenro_core/json.h"
#include "fenro_core/lint/registry.h"
#include "fenro_core/lint/rules/prefer_optional_chain.h"
#include "lint_test_util.h"

namespace fenro::lint::prefer_optional_chain {

// GoogleTest finds PrintTo by argument-dependent lookup, which does not look into the unnamed
// namespace below, so both overloads stand outside it. The enumerator's value is the index into
// the names: a kind added or moved in OperandKind needs its name at the same place here, or
// failures are printed under a wrong name.
void PrintTo(OperandKind k, std::ostream* os) {
  static const char* const kNames[] = {"Invalid",          "Truthy",         "NullCheck",
                                       "UndefinedCheck",   "LooseNullishCheck", "NegatedInOr",
                                       "NegatedInAnd",     "TypeofUndefinedCheck", "AccessComparison",
                                       "EqualsNullishOnName", "EqualsNullOnName", "EqualsUndefinedOnName"};
  *os << kNames[static_cast<int>(k)];
}
void PrintTo(NodeComparison c, std::ostream* os) {
  static const char* const kNames[] = {"Equal", "LeftIsPrefix", "RightIsPrefix", "Unrelated"};
  *os << kNames[static_cast<int>(c)];
}

namespace {

using testing::expression_tree;

std::string text_of(const LintNode* n) { return n && n->text ? *n->text : std::string("<none>"); }

// Only nodes of the operator asked for are cut open; a logical node of another operator stays one
// operand. "a && (b && c) && d" therefore gives four operands, "a || b && c" cut at || gives a and
// b && c, and "a && b" cut at || stays whole.
TEST(OptionalChainOperands, CollectedInSourceOrder) {
  struct Case {
    const char* source;
    const char* op;
    std::vector<std::string> operands;
  };
  const Case cases[] = {
      {"a && b && c", "&&", {"a", "b", "c"}},
      {"a && (b && c) && d", "&&", {"a", "b", "c", "d"}},
      {"a && (b || c)", "&&", {"a", "b || c"}},
      {"a || b && c", "||", {"a", "b && c"}},
      {"a?.b && c", "&&", {"a?.b", "c"}},
      {"a && b", "||", {"a && b"}},
      {"a", "&&", {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    LintNode root = expression_tree(c.source);
    std::vector<const LintNode*> list;
    collect_operands(root, c.op, list);
    std::vector<std::string> texts;
    for (const LintNode* n : list) texts.push_back(text_of(n));
    EXPECT_EQ(texts, c.operands);
  }
  // A chain root without children has no operands; one with only a left side has that one.
  std::vector<const LintNode*> list;
  // The same list goes on to the next call, so it has to be empty here for the count of one below
  // to mean anything.
  collect_operands(testing::node(R"({"kind": "LogicalExpression", "range": [0, 0], "fields": {"operator": "&&"}})"), "&&",
                   list);
  EXPECT_TRUE(list.empty());
  LintNode left_only = testing::node(R"({"kind": "LogicalExpression", "range": [0, 1], "fields": {"operator": "&&"},
      "children": {"left": {"kind": "Identifier", "range": [0, 1], "fields": {"name": "a"}}}})");
  collect_operands(left_only, "&&", list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_TRUE(list[0]->is("Identifier"));
}

TEST(OptionalChainOperands, ClassifiedByTheDirectionOfTheChain) {
  struct Case {
    const char* source;
    const char* op;
    OperandKind kind;
    const char* compared;  // the compared node's source text, "<none>" for Invalid
  };
  const Case cases[] = {
      // && chains go on while values are present.
      {"foo", "&&", OperandKind::Truthy, "foo"},
      {"foo != null", "&&", OperandKind::LooseNullishCheck, "foo"},
      {"undefined != foo.bar", "&&", OperandKind::LooseNullishCheck, "foo.bar"},
      {"foo == null", "&&", OperandKind::EqualsNullishOnName, "foo"},
      {"this == undefined", "&&", OperandKind::EqualsNullishOnName, "this"},
      {"foo.bar == null", "&&", OperandKind::AccessComparison, "foo.bar"},
      {"foo !== null", "&&", OperandKind::NullCheck, "foo"},
      {"null !== foo", "&&", OperandKind::NullCheck, "foo"},
      {"foo.bar !== undefined", "&&", OperandKind::UndefinedCheck, "foo.bar"},
      {"foo === null", "&&", OperandKind::EqualsNullOnName, "foo"},
      {"foo === undefined", "&&", OperandKind::EqualsUndefinedOnName, "foo"},
      {"foo.bar === null", "&&", OperandKind::AccessComparison, "foo.bar"},
      {"typeof foo !== 'undefined'", "&&", OperandKind::TypeofUndefinedCheck, "foo"},
      {"'undefined' != typeof foo.bar", "&&", OperandKind::TypeofUndefinedCheck, "foo.bar"},
      {"typeof foo === 'undefined'", "&&", OperandKind::Invalid, "<none>"},
      {"!foo", "&&", OperandKind::NegatedInAnd, "foo"},
      {"!this", "&&", OperandKind::Invalid, "<none>"},
      {"!(this as T)", "&&", OperandKind::Invalid, "<none>"},
      {"-foo", "&&", OperandKind::Truthy, "-foo"},
      {"typeof foo", "&&", OperandKind::Truthy, "typeof foo"},
      {"this", "&&", OperandKind::Invalid, "<none>"},
      {"foo instanceof Bar", "&&", OperandKind::Invalid, "<none>"},
      {"foo.a <= 1", "&&", OperandKind::Invalid, "<none>"},
      {"'x' in foo", "&&", OperandKind::Invalid, "<none>"},
      {"a.b + 1", "&&", OperandKind::Truthy, "a.b + 1"},
      {"foo + null", "&&", OperandKind::Truthy, "foo + null"},
      {"foo.bar === baz.qux", "&&", OperandKind::AccessComparison, "baz.qux"},
      {"foo.a === foo.b", "&&", OperandKind::Invalid, "<none>"},
      {"foo.a === 'x'", "&&", OperandKind::AccessComparison, "foo.a"},
      {"a === b", "&&", OperandKind::Invalid, "<none>"},
      {"foo as T", "&&", OperandKind::Truthy, "foo"},
      {"foo!", "&&", OperandKind::Truthy, "foo"},
      {"foo?.bar", "&&", OperandKind::Truthy, "foo?.bar"},
      // || chains go on while values are absent.
      {"foo", "||", OperandKind::Truthy, "foo"},
      {"!foo", "||", OperandKind::NegatedInOr, "foo"},
      {"foo == null", "||", OperandKind::LooseNullishCheck, "foo"},
      {"foo == undefined", "||", OperandKind::LooseNullishCheck, "foo"},
      {"foo === null", "||", OperandKind::NullCheck, "foo"},
      {"undefined === foo", "||", OperandKind::UndefinedCheck, "foo"},
      {"foo !== null", "||", OperandKind::Invalid, "<none>"},
      {"foo.bar !== null", "||", OperandKind::AccessComparison, "foo.bar"},
      {"foo.bar > undefined", "||", OperandKind::Invalid, "<none>"},
      {"foo + null", "||", OperandKind::Invalid, "<none>"},
      {"typeof foo === 'undefined'", "||", OperandKind::TypeofUndefinedCheck, "foo"},
      {"'undefined' == typeof foo", "||", OperandKind::TypeofUndefinedCheck, "foo"},
      {"typeof foo !== 'undefined'", "||", OperandKind::Invalid, "<none>"},
      {"a.b + 1", "||", OperandKind::Invalid, "<none>"},
      {"foo.bar === baz.qux", "||", OperandKind::AccessComparison, "baz.qux"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " in " + c.op);
    // The operand keeps pointers to the tree instead of a copy, as the check of source_node
    // against &root shows, so root must stay alive and in place while o is read.
    LintNode root = expression_tree(c.source);
    Operand o = parse_operand(root, c.op);
    EXPECT_EQ(o.source_node, &root);
    EXPECT_EQ(o.operand_kind, c.kind);
    EXPECT_EQ(text_of(o.compared_node), c.compared);
  }
  // A comparison without its right side, and a negation without its argument.
  EXPECT_EQ(parse_operand(testing::node(R"({"kind": "BinaryExpression", "range": [0, 1], "fields": {"operator": "!="},
                "children": {"left": {"kind": "Identifier", "range": [0, 1]}}})"), "&&")
                .operand_kind,
            OperandKind::Invalid);
  // Only the kind is read from these operands: the node is a temporary that dies with the
  // statement, and the operand's pointers die with it.
  EXPECT_EQ(parse_operand(testing::node(R"({"kind": "UnaryExpression", "range": [0, 1], "fields": {"operator": "!"}})"), "||")
                .operand_kind,
            OperandKind::Invalid);
  // A unary expression without fields is a plain value.
  EXPECT_EQ(parse_operand(testing::node(R"({"kind": "UnaryExpression", "range": [0, 1]})"), "&&").operand_kind,
            OperandKind::Truthy);
}

// What a chain member's test gives once an optional chain puts undefined in place of what it
// tests; unknown when the other side of a comparison could be anything.
TEST(OptionalChainOperands, AnswersForUndefined) {
  struct Case {
    const char* source;
    const char* op;
    std::optional<bool> answer;
  };
  // The answers follow JavaScript's comparisons with undefined in place of foo.bar. undefined ==
  // null is true, but undefined === null is false, so the loose and the strict null check differ.
  // A sum is never undefined, which makes "foo.bar === a + b" false, whereas baz might be
  // undefined and leaves the answer open. "this" is no usable operand and has no answer either.
  const Case cases[] = {
      {"foo.bar", "&&", false},
      {"foo.bar !== null", "&&", true},
      {"foo.bar !== undefined", "&&", false},
      {"foo.bar != null", "&&", false},
      {"typeof foo.bar !== 'undefined'", "&&", false},
      {"foo.bar === 0", "&&", false},
      {"0 !== foo.bar", "&&", true},
      {"foo.bar == null", "&&", true},
      {"foo.bar == 'x'", "&&", false},
      {"foo.bar === void 0", "&&", true},
      {"foo.bar !== -1", "&&", true},
      {"foo.bar === a + b", "&&", false},
      {"foo.bar === baz", "&&", std::nullopt},
      {"foo.bar === baz.qux", "&&", std::nullopt},
      {"!foo.bar", "||", true},
      {"foo.bar == null", "||", true},
      {"foo.bar === null", "||", false},
      {"foo.bar === undefined", "||", true},
      {"foo.bar != 0", "||", true},
      {"foo.bar + null", "||", std::nullopt},
      {"this", "&&", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " in " + c.op);
    // The tree has a name because the operand passed on to answer_for_undefined points into it.
    LintNode e = expression_tree(c.source);
    EXPECT_EQ(answer_for_undefined(parse_operand(e, c.op), c.op), c.answer);
  }
}

// A chain is reported only when its last test gives, for undefined, what the chain gave where
// it stopped early: falsy in an && chain, truthy in an || chain.
TEST(OptionalChainOperands, ChainsWhoseLastTestWouldChangeMeaningAreKept) {
  struct Case {
    const char* source;
    const char* facts;  // "__nullishParts" of the first `foo`, or null
    bool reported;
  };
  // Take "foo && foo.bar !== 0" with foo null: the chain gives null, which is falsy, but foo?.bar
  // !== 0 compares undefined with 0 and gives true, so the chain is kept. With === 0 both forms
  // are falsy and the chain is reported. In "foo || foo.bar != 0" the answer for undefined would
  // fit; there the second operand is reached only when foo is falsy, so foo does not guard it.
  const Case cases[] = {
      {"foo && foo.bar !== 0", nullptr, false},
      {"foo && foo.bar == null", nullptr, false},
      {"!foo || foo.bar === 1", nullptr, false},
      {"foo || foo.bar != 0", nullptr, false},
      {"!foo || foo.bar", nullptr, false},
      {"foo !== null && foo.bar !== null", R"({"hasNull": true})", false},
      {"foo && foo.bar === baz", nullptr, false},
      {"foo && foo.bar === 0", nullptr, true},
      {"foo && foo.bar != null", nullptr, true},
      {"!foo || foo.bar !== 1", nullptr, true},
      {"foo == null || foo.bar == null", nullptr, true},
      {"foo !== null && foo.bar === 1", R"({"hasNull": true})", true},
  };
  // The rule is looked up by its public name, so this test also fails when the rule is renamed or
  // no longer registered among the type-aware rules.
  const NativeLintRule* rule = registry::default_type_aware_registry().find("prefer-optional-chain");
  ASSERT_NE(rule, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    LintNode root = expression_tree(c.source);
    if (c.facts) {
      // Type facts have no spelling in source text, so they are put on the parsed node afterwards.
      // foo points into root, which must not be moved or rebuilt before the check.
      LintNode* foo = testing::find_by_text(root, "foo");
      ASSERT_NE(foo, nullptr);
      foo->fields["__nullishParts"] = Json::parse(c.facts);
    }
    // Each case gets its own context, because diagnostics collect in it and would otherwise add up
    // over the cases.
    RuleContext ctx(*rule);
    rule->check(ctx, root);
    EXPECT_EQ(ctx.diagnostics().size(), c.reported ? 1u : 0u);
  }
}

// The three groups together cover each of the twelve kinds named in PrintTo exactly once, so a new
// kind has to be put into one of them by hand.
TEST(OptionalChainOperands, KindsThatBreakAChain) {
  for (OperandKind k : {OperandKind::Invalid, OperandKind::NegatedInAnd}) {
    EXPECT_TRUE(breaks_chain(k, "&&"));
    EXPECT_TRUE(breaks_chain(k, "||"));
  }
  // These equality tests let an && chain go on only when the value is absent, which is the
  // opposite of a guard for a later access; in an || chain they do not break it.
  for (OperandKind k : {OperandKind::EqualsNullishOnName, OperandKind::EqualsNullOnName, OperandKind::EqualsUndefinedOnName}) {
    EXPECT_TRUE(breaks_chain(k, "&&"));
    EXPECT_FALSE(breaks_chain(k, "||"));
  }
  for (OperandKind k : {OperandKind::Truthy, OperandKind::NullCheck, OperandKind::UndefinedCheck,
                        OperandKind::LooseNullishCheck, OperandKind::NegatedInOr, OperandKind::TypeofUndefinedCheck,
                        OperandKind::AccessComparison}) {
    EXPECT_FALSE(breaks_chain(k, "&&"));
    EXPECT_FALSE(breaks_chain(k, "||"));
  }
}

// Casts, non-null marks and optional access are seen through, so "(a as T).b" equals "a.b".
// Literals compare by their raw text, which keeps 1 and 1.0 apart. Equal means known to be equal:
// "[]" and "a + b" are not equal even to the same text, so false does not prove a difference.
TEST(OptionalChainOperands, StructuralEquality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"a.b", "a.b", true},
      {"(a as T).b", "a.b", true},
      {"<T>a", "a", true},
      {"a!.b", "a.b", true},
      {"a?.b", "a.b", true},
      {"a[0]", "a[0]", true},
      {"a[0]", "a['0']", false},
      {"a.b", "a[b]", false},
      {"f(a, b.c)", "f(a, b.c)", true},
      {"f(a)", "f(a, b)", false},
      {"f(a)", "f(b)", false},
      {"this.x", "this.x", true},
      {"super.x", "super.x", true},
      {"a", "b", false},
      {"1", "1.0", false},
      {"[]", "[]", false},
      {"a + b", "a + b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(nodes_structurally_equal(expression_tree(c.a), expression_tree(c.b)), c.equal);
    // The comparison must not depend on the order of its arguments, so each pair runs both ways
    // with the same expected answer.
    EXPECT_EQ(nodes_structurally_equal(expression_tree(c.b), expression_tree(c.a)), c.equal);
  }
  // Names and raw texts compare as text, whatever their JSON kind; absent on both sides is equal.
  EXPECT_TRUE(nodes_structurally_equal(testing::node(R"({"kind": "Literal", "range": [0, 1], "fields": {"raw": 1}})"),
                                       testing::node(R"({"kind": "Literal", "range": [0, 1], "fields": {"raw": "1"}})")));
  // A name that is null counts as absent, and the different ranges show that the position in the
  // source plays no part.
  EXPECT_TRUE(nodes_structurally_equal(testing::node(R"({"kind": "Identifier", "range": [0, 1]})"),
                                       testing::node(R"({"kind": "Identifier", "range": [5, 6], "fields": {"name": null}})")));
  // Absent on one side only is a difference, unlike the pair above.
  EXPECT_FALSE(nodes_structurally_equal(testing::node(R"({"kind": "Identifier", "range": [0, 1]})"),
                                        testing::node(R"({"kind": "Identifier", "range": [0, 1], "fields": {"name": "a"}})")));
}

// A prefix is an expression whose access path the other one continues: "a" leads into "a.b.c()".
// The same text is not enough where evaluating it twice may matter. "a[i++]" would count i up
// twice, and "foo()", "new Foo()" and "{}" may give a new value each time, so all of these are
// Unrelated. The method call "a.foo()" is still taken as a prefix of "a.foo().x".
TEST(OptionalChainOperands, ComparingChainMembers) {
  struct Case {
    const char* left;
    const char* right;
    NodeComparison result;
  };
  const Case cases[] = {
      {"a", "a", NodeComparison::Equal},
      {"a", "a.b", NodeComparison::LeftIsPrefix},
      {"a", "a.b.c()", NodeComparison::LeftIsPrefix},
      {"a.b", "a", NodeComparison::RightIsPrefix},
      {"a.b", "a.c", NodeComparison::Unrelated},
      {"a.b!", "a.b!.c", NodeComparison::LeftIsPrefix},
      {"(a as T)", "a.b", NodeComparison::LeftIsPrefix},
      {"a[i++]", "a[i++].b", NodeComparison::Unrelated},
      {"a.b", "(x = a).b", NodeComparison::Unrelated},
      {"foo()", "foo().x", NodeComparison::Unrelated},
      {"a.foo()", "a.foo().x", NodeComparison::LeftIsPrefix},
      {"new Foo()", "new Foo().x", NodeComparison::Unrelated},
      {"{}", "{}", NodeComparison::Unrelated},
      // With an optional chain in it, a call is not taken for a fresh value.
      {"foo?.()", "foo?.().x", NodeComparison::LeftIsPrefix},
      {"a?.b", "a.b.c", NodeComparison::LeftIsPrefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
    EXPECT_EQ(compare_nodes(expression_tree(c.left), expression_tree(c.right)), c.result);
  }
}

// get_base follows members, calls and type wrappers down to the start of the path, so "a.b.c()"
// ends at a. unwrap_for_comparison only takes wrappers off the outside and stops at the first
// other node: "(a as T).b!" loses its mark but keeps the inner cast. An expression that is no
// access path, such as "a + b", is its own base.
TEST(OptionalChainOperands, WalksDownAccessPaths) {
  struct Case {
    const char* source;
    const char* base;
    const char* unwrapped;
  };
  const Case cases[] = {
      {"a.b.c()", "a", "a.b.c()"},
      {"(a as T).b!", "a", "(a as T).b"},
      {"f().x", "f", "f().x"},
      {"a?.b", "a", "a?.b"},
      {"(a!) as T", "a", "a"},
      {"this.x[0]", "this", "this.x[0]"},
      {"a + b", "a + b", "a + b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    LintNode root = expression_tree(c.source);
    EXPECT_EQ(text_of(&get_base(root)), c.base);
    EXPECT_EQ(text_of(&unwrap_for_comparison(root)), c.unwrapped);
  }
  EXPECT_TRUE(is_node_prefix_of(expression_tree("a.b"), expression_tree("a.b.c(d).e")));
  // a.b occurs here only as an argument; the path of the call leads to f, and arguments are not
  // part of it.
  EXPECT_FALSE(is_node_prefix_of(expression_tree("a.b"), expression_tree("f(a.b)")));
  EXPECT_TRUE(is_access_expression(expression_tree("a?.b")));
  EXPECT_FALSE(is_access_expression(expression_tree("a!")));
}

// The two walks cover different ground. The search for side effects looks at the object and the
// computed key of an access but not at call arguments, so "f(i++)" has none. The search for
// optional chains also goes into the sides of logical and binary expressions and finds the one in
// "x && a?.b".
TEST(OptionalChainOperands, SideEffectsAndOptionalChains) {
  struct Case {
    const char* source;
    bool side_effects;
    bool optional_chain;
  };
  const Case cases[] = {
      {"a.b", false, false},
      {"a[i++]", true, false},
      {"a[b = c]", true, false},
      {"(i++).x", true, false},
      {"f(i++)", false, false},  // arguments are not looked at
      {"a.b(c)", false, false},
      {"a?.b", false, true},
      {"(a?.b).c", false, true},
      {"x && a?.b", false, true},
      {"a?.b + 1", false, true},
      {"a.b + 1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    LintNode root = expression_tree(c.source);
    EXPECT_EQ(has_side_effects(root), c.side_effects);
    EXPECT_EQ(contains_optional_chain(root), c.optional_chain);
  }
  // An optional member as the host may send it without its ChainExpression.
  EXPECT_TRUE(contains_optional_chain(testing::node(
      R"({"kind": "MemberExpression", "range": [0, 4], "fields": {"optional": true}})")));
  // Only the JSON boolean true marks a member as optional; the string "true" does not.
  EXPECT_FALSE(contains_optional_chain(testing::node(
      R"({"kind": "MemberExpression", "range": [0, 4], "fields": {"optional": "true"}})")));
}

TEST(OptionalChainOperands, NullishFacts) {
  // Wraps the given fields in a bare Identifier. The node is gone when the lambda returns, so the
  // TypeInfo read afterwards must not depend on it.
  auto info = [](const char* fields) {
    return TypeInfo::from_node(testing::node(std::string(R"({"kind": "Identifier", "range": [0, 1], "fields": )") + fields + "}"));
  };
  TypeInfo absent = info("{}");
  EXPECT_FALSE(absent.is_present);
  // Presence hangs on the key alone, not on the shape of its value. Even null or an array counts
  // as present, and then no flag is set, which differs from a node that has no facts at all.
  for (const char* odd : {R"({"__nullishParts": "hasNull"})", R"({"__nullishParts": 1})", R"({"__nullishParts": [true]})",
                          R"({"__nullishParts": null})"}) {
    SCOPED_TRACE(odd);
    TypeInfo t = info(odd);
    EXPECT_TRUE(t.is_present);
    EXPECT_FALSE(t.has_null || t.has_undefined || t.has_any || t.has_string_like);
  }
  // A flag is set only by the JSON boolean true: the string "true" in hasAny leaves it unset just
  // as false does.
  TypeInfo some = info(R"({"__nullishParts": {"hasNull": true, "hasAny": "true", "hasUndefined": false}})");
  EXPECT_TRUE(some.is_present);
  EXPECT_TRUE(some.has_null);
  EXPECT_FALSE(some.has_any);
  EXPECT_FALSE(some.has_undefined);
  // Setting all nine facts at once shows that each key reaches its flag, so a misspelt key would
  // fail here.
  TypeInfo all = info(R"({"__nullishParts": {"hasNull": true, "hasUndefined": true, "hasAny": true, "hasUnknown": true,
      "hasBigIntLike": true, "hasBooleanLike": true, "hasNumberLike": true, "hasStringLike": true,
      "hasFalsyNonNullishLiteral": true}})");
  EXPECT_TRUE(all.has_null && all.has_undefined && all.has_any && all.has_unknown && all.has_big_int_like &&
              all.has_boolean_like && all.has_number_like && all.has_string_like && all.has_falsy_non_nullish_literal);
}

TEST(OptionalChainOperands, TypeBasedSkipping) {
  LintNode s_length = expression_tree("s.length");
  // s points at a child of s_length. The steps below replace its facts as a whole, so nothing from
  // an earlier step is left over.
  LintNode* s = testing::find_by_text(s_length, "s");
  ASSERT_NE(s, nullptr);
  PreferOptionalChainOptions defaults;
  PreferOptionalChainOptions no_strings;
  no_strings.check_string = false;

  EXPECT_FALSE(should_skip_by_type(s_length, no_strings));  // no facts
  s->fields["__nullishParts"] = Json::parse(R"({"hasStringLike": true})");
  EXPECT_TRUE(should_skip_by_type(s_length, no_strings));  // the root's facts decide
  EXPECT_FALSE(should_skip_by_type(s_length, defaults));
  s->fields["__nullishParts"] = Json::parse(R"({"hasStringLike": true, "hasNull": true})");
  EXPECT_TRUE(should_skip_by_type(s_length, no_strings));
  PreferOptionalChainOptions nullish_no_strings = no_strings;
  nullish_no_strings.require_nullish = true;
  // The facts are the same as in the check that skips just above; only require_nullish differs.
  // With it, a root that can be null is not skipped for its string part.
  EXPECT_FALSE(should_skip_by_type(s_length, nullish_no_strings));

  // Facts on the member itself are not the root's.
  LintNode member = expression_tree("s.length");
  // The base of "s.length" is s, which has no facts here, so the answer is the same as for an
  // expression without facts.
  member.fields["__nullishParts"] = Json::parse(R"({"hasStringLike": true})");
  EXPECT_FALSE(should_skip_by_type(member, no_strings));

  // Pairs each fact with a pointer to the option that governs it, so one loop can switch off any
  // of the options. The string option has its own steps above.
  struct Flag {
    const char* fact;
    bool PreferOptionalChainOptions::*option;
  };
  const Flag flags[] = {{"hasAny", &PreferOptionalChainOptions::check_any},
                        {"hasBigIntLike", &PreferOptionalChainOptions::check_big_int},
                        {"hasBooleanLike", &PreferOptionalChainOptions::check_boolean},
                        {"hasNumberLike", &PreferOptionalChainOptions::check_number},
                        {"hasUnknown", &PreferOptionalChainOptions::check_unknown}};
  for (const Flag& f : flags) {
    SCOPED_TRACE(f.fact);
    LintNode v = expression_tree("v");
    // "v" is its own base, so facts on the top node count here, unlike those on the member above.
    v.fields["__nullishParts"] = Json::object({{f.fact, true}});
    PreferOptionalChainOptions o;
    EXPECT_FALSE(should_skip_by_type(v, o));
    // The options are made anew in each round, so exactly one check is off when the second answer
    // is asked for, and that answer can come from no other option.
    o.*f.option = false;
    EXPECT_TRUE(should_skip_by_type(v, o));
  }

  // With x equal to 0, "x && x.y" gives 0 while x?.y gives undefined, so a falsy value that is not
  // nullish would drop out of the result. The facts change step by step: none means no change, the
  // falsy literal alone means a change, and undefined next to it takes the answer back to false.
  LintNode x = expression_tree("x");
  EXPECT_FALSE(would_change_return_type(x));
  x.fields["__nullishParts"] = Json::parse(R"({"hasFalsyNonNullishLiteral": true})");
  EXPECT_TRUE(would_change_return_type(x));
  x.fields["__nullishParts"] = Json::parse(R"({"hasFalsyNonNullishLiteral": true, "hasUndefined": true})");
  EXPECT_FALSE(would_change_return_type(x));
}

TEST(OptionalChainOperands, EmptyObjectLiterals) {
  EXPECT_TRUE(child_is_empty(expression_tree("{}")));
  EXPECT_FALSE(child_is_empty(expression_tree("{a: 1}")));
  // An object node without any properties child counts as empty, the same as one parsed from "{}".
  EXPECT_TRUE(child_is_empty(testing::node(R"({"kind": "ObjectExpression", "range": [0, 2]})")));
}

// Trees far deeper than the node reader lets through, built in C++: the walks along access
// paths are loops, the branching ones stop at the bound and answer the cautious way.
TEST(OptionalChainOperands, DeepTreesAreNoInformation) {
  constexpr std::size_t kLevels = 20000;
  // Builds nodes with a kind and a name but no source text, so the checks on them below go by
  // kind, result or count and not through text_of.
  auto identifier = [](const char* name) {
    LintNode n;
    n.kind = "Identifier";
    n.fields["name"] = name;
    return n;
  };
  // The two trees are built alike, so that finding them unequal shows the bound at work and not a
  // real difference.
  LintNode deep = testing::deep_member_chain(kLevels);
  LintNode other = testing::deep_member_chain(kLevels);
  EXPECT_TRUE(get_base(deep).is("Identifier"));
  EXPECT_FALSE(nodes_structurally_equal(deep, other));
  // At the bound these two answer true, the opposite of the equality above, because assuming a
  // side effect or an optional chain is the cautious side for them. Unrelated for compare_nodes
  // fits this: expressions with side effects are not matched in the comparison table either.
  EXPECT_TRUE(has_side_effects(deep));
  EXPECT_TRUE(contains_optional_chain(deep));
  EXPECT_EQ(compare_nodes(deep, other), NodeComparison::Unrelated);
  // A plain name is no prefix of a path this deep, although the loop in get_base does reach its
  // end; here too, no match is the cautious answer.
  EXPECT_FALSE(is_node_prefix_of(identifier("a"), deep));
  EXPECT_EQ(parse_operand(deep, "&&").operand_kind, OperandKind::Truthy);

  // A left-nested chain a && a.p && a.p && ... of that depth: collected without recursion, and
  // the rule answers.
  LintNode chain = identifier("a");
  // Each round makes the tree so far the left side of a new && with a.p on its right. The tree is
  // moved and not copied, since a copy per round would walk an ever deeper tree; chain is assigned
  // again at the end of the round, before it is next used.
  for (std::size_t i = 0; i < kLevels; ++i) {
    LintNode logical;
    logical.kind = "LogicalExpression";
    logical.fields["operator"] = "&&";
    LintNode right;
    right.kind = "MemberExpression";
    right.children.emplace_back("object", identifier("a"));
    right.children.emplace_back("property", identifier("p"));
    logical.children.emplace_back("left", std::move(chain));
    logical.children.emplace_back("right", std::move(right));
    chain = std::move(logical);
  }
  std::vector<const LintNode*> operands;
  collect_operands(chain, "&&", operands);
  // Each of the 20000 levels adds one right side and the innermost left side is the starting a,
  // which makes 20001 operands.
  EXPECT_EQ(operands.size(), kLevels + 1);
  const NativeLintRule* rule = registry::default_type_aware_registry().find("prefer-optional-chain");
  ASSERT_NE(rule, nullptr);
  RuleContext ctx(*rule);
  rule->check(ctx, chain);
  // The whole chain gives one diagnostic, not one for each of its nested && nodes.
  EXPECT_EQ(ctx.diagnostics().size(), 1u);

  // Left to the end of the scope, these trees would be destroyed through their children, one call
  // inside another for each level. The operands collected above point into chain and must not be
  // used after this.
  testing::drop_deep_tree(std::move(deep));
  testing::drop_deep_tree(std::move(other));
  testing::drop_deep_tree(std::move(chain));
}

}  // namespace
}  // namespace fenro::lint::prefer_optional_chain
