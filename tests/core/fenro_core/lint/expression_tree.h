/*
 * Turns a line of JavaScript source into a LintNode tree by recursive descent, with functions
 * beside it that search such a tree and build or drop very deep ones. The constructor splits the
 * source into tokens; `parse` then walks them from `assignment`, the loosest level, down to
 * `primary`, with the cursor `pos_` as shared state. Parentheses travel upwards beside the node in
 * a `Parsed`, so an outer node can cover them. A syntax error is recorded as a gtest failure and
 * moves the cursor to the end, so the methods still running return normally.
 */
#pragma once
// Lint nodes from JavaScript expression source, for tests: `expression_tree("foo?.bar && x")`
// gives the tree a host would send (kinds, ranges into the source, "text" on every node, the
// plain attributes "name", "value", "raw", "operator", "computed", "optional", "prefix"), so a
// table of cases can be written as source instead of JSON.
//
// The subset: names, this, super, numbers, strings (no escapes), null, true, false, undefined;
// member access `.x`, `?.x`, `[e]`, `?.[e]`; calls `f(a)`, `f?.(a)`, `new X(a)`; postfix `!`
// (non-null), `++`, `--`; prefix `!`, `-`, `+`, `~`, `typeof`, `void`, `<T>e`; the binary,
// logical and assignment operators; `e as T`; `c ? a : b`; `{}`, `{k: v}`, `[]`; parentheses.
// An optional chain is wrapped in a "ChainExpression" as the host does. Source outside the
// subset fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/types.h"

namespace fenro::lint::testing {

// Good for one parse, since `pos_` is not rewound. The tokens are views into the caller's source,
// which has to outlive the parser; the returned tree holds its own copies of the text.
class ExpressionParser {
 public:
  // `tokens_` does not change after this, so the parse methods may hold references into it while
  // `pos_` moves on.
  explicit ExpressionParser(std::string_view source) : src_(source) { tokenize(); }

  LintNode parse() {
    Parsed p = assignment();
    // Leftover tokens are an error, like the `b` in `a b`. After an earlier failure `pos_` is
    // already at the end and nothing more is reported here.
    if (pos_ != tokens_.size()) fail("unexpected " + std::string(tokens_[pos_].text));
    // A member of a local is not moved implicitly on return; without `std::move` the tree would be
    // copied.
    return std::move(p.node);
  }

 private:
  struct Token {
    std::string_view text;
    std::uint32_t start;
    std::uint32_t end;
    bool is_string = false;
  };
  // A parsed expression with the extent of its parentheses, which its node's range leaves out.
  struct Parsed {
    // In `(a)+b` the left operand's node covers 1 to 2 while its extent is 0 to 3, which is how
    // the sum comes to start at 0.
    LintNode node;
    std::uint32_t start;
    std::uint32_t end;
  };

  // Does not throw, so callers carry on after it. With `pos_` at the end, `at` and `accept` are
  // false from then on, which ends the loops over operators, suffixes and list items.
  void fail(const std::string& why) {
    ADD_FAILURE() << "expression_tree(\"" << src_ << "\"): " << why;
    pos_ = tokens_.size();
  }

  // After a failure here the tokens found so far are passed over, so `parse` meets the end at once
  // and adds an "unexpected end" failure of its own.
  void tokenize() {
    // The first entry that matches wins, so a longer operator has to stand before its own
    // prefixes: with `=` ahead of `===`, `a===b` would give three `=` tokens. The nullish
    // assignment operator is written as two adjacent literals because in one piece it spells the
    // trigraph for `#`.
    static constexpr std::string_view kPunctuators[] = {
        "?" "?=", "&&=", "||=", "===", "!==", "?.", "??", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=", "-=",
        "(",   ")",   "[",   "]",   "{",   "}",  ".",  ",",  "!",  "~",  "+",  "-",  "*",  "/",  "%",  "<",
        ">",   "=",   "?",   ":",   ";"};
    std::size_t i = 0;
    while (i < src_.size()) {
      char c = src_[i];
      if (c == ' ' || c == '\n' || c == '\t') {
        ++i;
        continue;
      }
      std::size_t start = i;
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
        while (i < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[i])) || src_[i] == '_' || src_[i] == '$')) ++i;
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        while (i < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[i])) || src_[i] == '.')) ++i;
      } else if (c == '"' || c == '\'') {
        // The string ends at the next quote of the same kind, so the other kind may occur inside
        // it.
        std::size_t close = src_.find(c, i + 1);
        if (close == std::string_view::npos) return fail("unclosed string");
        i = close + 1;
        tokens_.push_back({src_.substr(start, i - start), static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i), true});
        continue;
      } else {
        std::string_view rest = src_.substr(i);
        std::string_view match;
        for (std::string_view p : kPunctuators) {
          if (rest.starts_with(p)) {
            match = p;
            break;
          }
        }
        if (match.empty()) return fail(std::string("unknown character ") + c);
        // `a?.5:b` is a conditional, not an optional chain.
        if (match == "?." && rest.size() > 2 && std::isdigit(static_cast<unsigned char>(rest[2]))) match = "?";
        i += match.size();
      }
      tokens_.push_back({src_.substr(start, i - start), static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i)});
    }
  }

  bool at(std::string_view text) const { return pos_ < tokens_.size() && !tokens_[pos_].is_string && tokens_[pos_].text == text; }
  bool accept(std::string_view text) {
    if (!at(text)) return false;
    ++pos_;
    return true;
  }
  // On a mismatch `fail` has put `pos_` at the end, so the result is `none`, with zero offsets,
  // and not a reference past the vector.
  const Token& expect(std::string_view text) {
    if (!at(text)) fail("expected " + std::string(text));
    static const Token none{};
    return pos_ < tokens_.size() ? tokens_[pos_++] : none;
  }
  // Needs at least one consumed token. Callers use it right after a closing bracket or an operator
  // to get the end of the node they build.
  const Token& previous() const { return tokens_[pos_ - 1]; }

  LintNode make(std::string_view kind, std::uint32_t start, std::uint32_t end) const {
    LintNode n;
    n.kind = std::string(kind);
    n.range = {start, end};
    // After a failed `expect` the end can lie before the start, as for the minus in `b+-(a`, with
    // start 2 and end 0. The unsigned difference then wraps to a huge count, which `substr` cuts
    // at the end of the source.
    n.text = std::string(src_.substr(start, end - start));
    return n;
  }
  // Sorts after each insertion, so children stand in order of their names however the caller adds
  // them: a ConditionalExpression holds alternate, consequent, test. `find_by_text` follows that
  // order, not the source.
  static void put(LintNode& parent, std::string_view key, LintNode child) {
    parent.children.emplace_back(std::string(key), std::move(child));
    std::sort(parent.children.begin(), parent.children.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  Parsed whole(LintNode n) {
    // Both ends are read before `n` is moved from.
    std::uint32_t s = n.range.start;
    std::uint32_t e = n.range.end;
    return {std::move(n), s, e};
  }

  // The right side goes through the same method, so assignment groups to the right: `a = b = c`
  // becomes `a = (b = c)`. Whether the left side can be assigned to is not checked.
  Parsed assignment() {
    Parsed left = conditional();
    for (std::string_view op : {"=", "+=", "-=", "||=", "&&=", "?" "?="}) {
      if (accept(op)) {
        Parsed right = assignment();
        LintNode n = make("AssignmentExpression", left.start, right.end);
        n.fields["operator"] = std::string(op);
        put(n, "left", std::move(left.node));
        put(n, "right", std::move(right.node));
        return whole(std::move(n));
      }
    }
    return left;
  }

  // Both branches restart at `assignment`, so `a ? b : c ? d : e` nests the second conditional in
  // the alternate.
  Parsed conditional() {
    Parsed test = binary(0);
    if (!accept("?")) return test;
    Parsed consequent = assignment();
    expect(":");
    Parsed alternate = assignment();
    LintNode n = make("ConditionalExpression", test.start, alternate.end);
    put(n, "test", std::move(test.node));
    put(n, "consequent", std::move(consequent.node));
    put(n, "alternate", std::move(alternate.node));
    return whole(std::move(n));
  }

  // Only the order of the levels matters, a higher one binding tighter; -1 marks a token that is
  // no binary operator. `as` shares the level of the comparisons, so `a + b as T` casts the sum.
  static int precedence(std::string_view op) {
    if (op == "?" "?" || op == "||") return 1;
    if (op == "&&") return 2;
    if (op == "==" || op == "!=" || op == "===" || op == "!==") return 6;
    if (op == "<" || op == ">" || op == "<=" || op == ">=" || op == "instanceof" || op == "in" || op == "as") return 7;
    if (op == "+" || op == "-") return 9;
    if (op == "*" || op == "/" || op == "%") return 10;
    return -1;
  }

  // Takes operators of at least `min_precedence` and leaves looser ones to the caller. In `a + b *
  // c` the `+` (9) reads its right side with a minimum of 10, which still takes `*`; in `a - b -
  // c` that minimum turns the second `-` away, so it groups as `(a - b) - c`.
  Parsed binary(int min_precedence) {
    Parsed left = unary();
    while (pos_ < tokens_.size() && !tokens_[pos_].is_string) {
      std::string_view op = tokens_[pos_].text;
      int p = precedence(op);
      if (p < 0 || p < min_precedence) break;
      ++pos_;
      // The right side is a type of one token, not an expression, so it cannot go through the
      // recursive call below. Even `any` becomes a TSTypeReference around an Identifier, not a
      // keyword node.
      if (op == "as") {
        const Token& type = tokens_[pos_ < tokens_.size() ? pos_++ : pos_ - 1];
        LintNode n = make("TSAsExpression", left.start, type.end);
        LintNode annotation = make("TSTypeReference", type.start, type.end);
        LintNode name = make("Identifier", type.start, type.end);
        name.fields["name"] = std::string(type.text);
        put(annotation, "typeName", std::move(name));
        put(n, "expression", std::move(left.node));
        put(n, "typeAnnotation", std::move(annotation));
        left = whole(std::move(n));
        continue;
      }
      Parsed right = binary(p + 1);
      const bool logical = op == "&&" || op == "||" || op == "?" "?";
      LintNode n = make(logical ? "LogicalExpression" : "BinaryExpression", left.start, right.end);
      n.fields["operator"] = std::string(op);
      put(n, "left", std::move(left.node));
      put(n, "right", std::move(right.node));
      left = whole(std::move(n));
    }
    return left;
  }

  // Prefix operators recurse, so `!!a` nests, and the operand includes its suffixes: `-a.b`
  // negates `a.b`. `-1` is a UnaryExpression around the Literal 1.
  Parsed unary() {
    if (pos_ >= tokens_.size()) {
      fail("unexpected end");
      return whole(make("Identifier", 0, 0));
    }
    const Token& t = tokens_[pos_];
    for (std::string_view op : {"!", "-", "+", "~", "typeof", "void"}) {
      if (accept(op)) {
        Parsed argument = unary();
        LintNode n = make("UnaryExpression", t.start, argument.end);
        n.fields["operator"] = std::string(op);
        n.fields["prefix"] = true;
        put(n, "argument", std::move(argument.node));
        return whole(std::move(n));
      }
    }
    // In operand position `<` opens a type assertion; after an operand `binary` takes it as a
    // comparison. It covers one unary operand, so `<T>a + b` asserts only `a`.
    if (accept("<")) {
      const Token& type = tokens_[pos_ < tokens_.size() ? pos_++ : pos_ - 1];
      expect(">");
      Parsed expression = unary();
      LintNode n = make("TSTypeAssertion", t.start, expression.end);
      LintNode annotation = make("TSTypeReference", type.start, type.end);
      LintNode name = make("Identifier", type.start, type.end);
      name.fields["name"] = std::string(type.text);
      put(annotation, "typeName", std::move(name));
      put(n, "expression", std::move(expression.node));
      put(n, "typeAnnotation", std::move(annotation));
      return whole(std::move(n));
    }
    return postfix();
  }

  // The opening parenthesis has to be consumed already; the closing one is taken here, so that
  // `previous().end` is then the end of the call.
  std::vector<LintNode> arguments() {
    std::vector<LintNode> out;
    if (!accept(")")) {
      do {
        out.push_back(assignment().node);
      } while (accept(","));
      expect(")");
    }
    return out;
  }

  // Wraps the operand in one suffix after the other, so `a.b(c)` becomes a call whose callee is
  // the member. Each new node starts at the operand's extent: `(a).b` covers 0 to 5.
  Parsed postfix() {
    Parsed p = primary();
    const std::uint32_t start = p.start;
    // One wrapper serves the whole chain: `a?.b.c` gives a ChainExpression around two members, of
    // which only the inner is `optional`. Parentheses end a chain: in `(a?.b).c` the inner call of
    // this method wraps its part, and the flag stays false for the outer one.
    bool optional_chain = false;
    for (;;) {
      const bool optional = accept("?.");
      optional_chain |= optional;
      if (accept("(")) {
        std::vector<LintNode> args = arguments();
        LintNode n = make("CallExpression", start, previous().end);
        n.fields["optional"] = optional;
        put(n, "callee", std::move(p.node));
        n.child_lists.emplace_back("arguments", std::move(args));
        p = {std::move(n), start, previous().end};
      } else if (accept("[")) {
        Parsed property = assignment();
        expect("]");
        LintNode n = make("MemberExpression", start, previous().end);
        n.fields["computed"] = true;
        n.fields["optional"] = optional;
        put(n, "object", std::move(p.node));
        put(n, "property", std::move(property.node));
        p = {std::move(n), start, previous().end};
      } else if (optional || accept(".")) {
        // After `?.` the name follows directly, with no dot to take. Reserved words are not
        // refused, so `a.new` works.
        const Token& name = tokens_[pos_ < tokens_.size() ? pos_++ : pos_ - 1];
        LintNode property = make("Identifier", name.start, name.end);
        property.fields["name"] = std::string(name.text);
        LintNode n = make("MemberExpression", start, name.end);
        n.fields["computed"] = false;
        n.fields["optional"] = optional;
        put(n, "object", std::move(p.node));
        put(n, "property", std::move(property));
        p = {std::move(n), start, name.end};
      } else if (at("!")) {
        // After an operand `!` can only be the non-null assertion (`!=` and `!==` are tokens
        // of their own).
        ++pos_;
        LintNode n = make("TSNonNullExpression", start, previous().end);
        put(n, "expression", std::move(p.node));
        p = {std::move(n), start, previous().end};
      } else if (at("++") || at("--")) {
        std::string op(tokens_[pos_++].text);
        LintNode n = make("UpdateExpression", start, previous().end);
        n.fields["operator"] = op;
        n.fields["prefix"] = false;
        put(n, "argument", std::move(p.node));
        p = {std::move(n), start, previous().end};
      } else {
        break;
      }
    }
    if (optional_chain) {
      // Has to read the range before the node is moved into the wrapper.
      LintNode n = make("ChainExpression", p.node.range.start, p.node.range.end);
      put(n, "expression", std::move(p.node));
      p.node = std::move(n);
    }
    return p;
  }

  // Reads one operand without suffixes. The reserved words come before the general identifier
  // case, which would otherwise take them; `undefined` has no case and ends as an Identifier.
  Parsed primary() {
    if (pos_ >= tokens_.size()) {
      fail("unexpected end");
      return whole(make("Identifier", 0, 0));
    }
    const Token t = tokens_[pos_++];
    if (t.is_string) {
      LintNode n = make("Literal", t.start, t.end);
      n.fields["value"] = std::string(t.text.substr(1, t.text.size() - 2));
      n.fields["raw"] = std::string(t.text);
      return whole(std::move(n));
    }
    if (t.text == "(") {
      Parsed inner = assignment();
      const Token& close = expect(")");
      // The parentheses go into the extent only; the node keeps its own range and text.
      return {std::move(inner.node), t.start, close.end};
    }
    if (t.text == "{") {
      std::vector<LintNode> properties;
      if (!accept("}")) {
        do {
          const Token& key = tokens_[pos_ < tokens_.size() ? pos_++ : pos_ - 1];
          expect(":");
          Parsed value = assignment();
          LintNode property = make("Property", key.start, value.end);
          LintNode k = make("Identifier", key.start, key.end);
          k.fields["name"] = std::string(key.text);
          put(property, "key", std::move(k));
          put(property, "value", std::move(value.node));
          properties.push_back(std::move(property));
        } while (accept(","));
        expect("}");
      }
      LintNode n = make("ObjectExpression", t.start, previous().end);
      n.child_lists.emplace_back("properties", std::move(properties));
      return whole(std::move(n));
    }
    if (t.text == "[") {
      expect("]");
      LintNode n = make("ArrayExpression", t.start, previous().end);
      n.child_lists.emplace_back("elements", std::vector<LintNode>{});
      return whole(std::move(n));
    }
    if (t.text == "new") {
      // `postfix` would swallow the `(a)` of `new X(a)` as a call. With `primary` the callee is
      // one operand, so `new a.B()` fails at the dot.
      Parsed callee = primary();
      expect("(");
      std::vector<LintNode> args = arguments();
      LintNode n = make("NewExpression", t.start, previous().end);
      put(n, "callee", std::move(callee.node));
      n.child_lists.emplace_back("arguments", std::move(args));
      return whole(std::move(n));
    }
    if (t.text == "this") return whole(make("ThisExpression", t.start, t.end));
    if (t.text == "super") return whole(make("Super", t.start, t.end));
    if (t.text == "null" || t.text == "true" || t.text == "false") {
      LintNode n = make("Literal", t.start, t.end);
      // Both branches are wrapped in Json because the conditional operator needs a common type for
      // null and a boolean.
      n.fields["value"] = t.text == "null" ? Json(nullptr) : Json(t.text == "true");
      n.fields["raw"] = std::string(t.text);
      return whole(std::move(n));
    }
    if (std::isdigit(static_cast<unsigned char>(t.text[0]))) {
      LintNode n = make("Literal", t.start, t.end);
      // A double even for whole numbers; `raw` keeps the spelling.
      n.fields["value"] = std::stod(std::string(t.text));
      n.fields["raw"] = std::string(t.text);
      return whole(std::move(n));
    }
    if (std::isalpha(static_cast<unsigned char>(t.text[0])) || t.text[0] == '_' || t.text[0] == '$') {
      LintNode n = make("Identifier", t.start, t.end);
      n.fields["name"] = std::string(t.text);
      return whole(std::move(n));
    }
    fail("unexpected " + std::string(t.text));
    // A placeholder, so that callers have a node to build on after the failure.
    return whole(make("Identifier", t.start, t.end));
  }

  std::string_view src_;
  std::vector<Token> tokens_;
  // Index of the next token; equal to the size of `tokens_` at the end of input and after a
  // failure.
  std::size_t pos_ = 0;
};

inline LintNode expression_tree(std::string_view source) { return ExpressionParser(source).parse(); }

// The first node, in preorder, whose source text is `text`; null when there is none.
inline LintNode* find_by_text(LintNode& root, std::string_view text) {
  // A wrapper comes before what it wraps, so the text `a?.b` finds the ChainExpression, not the
  // member in it. The pointers lead into `root` and hold while the tree is unchanged.
  std::vector<LintNode*> stack{&root};
  while (!stack.empty()) {
    LintNode* n = stack.back();
    stack.pop_back();
    if (n->text == text) return n;
    // Pushed in reverse, and lists before single children, because the stack hands out its last
    // entry first: in `f(a)` the callee is visited before the argument.
    for (auto l = n->child_lists.rbegin(); l != n->child_lists.rend(); ++l) {
      for (auto e = l->second.rbegin(); e != l->second.rend(); ++e) stack.push_back(&*e);
    }
    for (auto c = n->children.rbegin(); c != n->children.rend(); ++c) stack.push_back(&c->second);
  }
  return nullptr;
}

// `a.p.p...p` with `levels` members, built without recursion: deeper than the node reader admits
// when `levels` passes kMaxNodeDepth. Drop it with drop_deep_tree.
inline LintNode deep_member_chain(std::size_t levels) {
  auto identifier = [](const char* name) {
    LintNode n;
    n.kind = "Identifier";
    n.fields["name"] = name;
    return n;
  };
  LintNode at = identifier("a");
  // Grows from the inside out: each round makes the chain so far the `object` of a new member, so
  // `a` ends up deepest, and 0 levels give just `a`. Range and text are not set.
  for (std::size_t i = 0; i < levels; ++i) {
    LintNode m;
    m.kind = "MemberExpression";
    m.children.emplace_back("object", std::move(at));
    m.children.emplace_back("property", identifier("p"));
    at = std::move(m);
  }
  return at;
}

// Drops a tree of any depth without recursing (a LintNode's own destructor recurses).
inline void drop_deep_tree(LintNode&& root) {
  std::vector<LintNode> stack;
  stack.push_back(std::move(root));
  while (!stack.empty()) {
    LintNode n = std::move(stack.back());
    stack.pop_back();
    // With its children moved to the stack, `n` has only emptied nodes left, so its destructor at
    // the end of the round does not descend into the tree.
    for (auto& c : n.children) stack.push_back(std::move(c.second));
    for (auto& l : n.child_lists) {
      for (LintNode& e : l.second) stack.push_back(std::move(e));
    }
  }
}

}  // namespace fenro::lint::testing
