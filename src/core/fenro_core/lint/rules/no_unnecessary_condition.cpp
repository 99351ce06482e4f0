#include "fenro_core/lint/rules/no_unnecessary_condition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/number.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"

namespace fenro::lint {

namespace no_unnecessary_condition {
namespace {

// "never" stands here so that a type made only of it reaches a decision; check_node then reports
// it under its own id instead of as falsy.
constexpr std::array<std::string_view, 9> kFalsyWords = {"0",    "-0",        "0n",    "NaN",  "null",
                                                         "void", "undefined", "false", "never"};
// One of these words leaves a whole union open: `true | string` is truthy and either, so the
// members do not agree.
constexpr std::array<std::string_view, 7> kEitherWords = {"any",    "string",  "number", "bigint",
                                                          "symbol", "boolean", "unknown"};

template <std::size_t N>
bool one_of(std::string_view text, const std::array<std::string_view, N>& words) noexcept {
  return std::find(words.begin(), words.end(), text) != words.end();
}

bool is_quote(char c) noexcept { return c == '"' || c == '\'' || c == '`'; }

// At least two characters, the same quote first and last.
bool is_quoted(std::string_view text) noexcept {
  // The size test comes first because front() and back() may not be called on an empty text, and
  // it keeps a lone quote character from matching itself.
  return text.size() >= 2 && is_quote(text.front()) && text.back() == text.front();
}

bool is_ascii_capital(char c) noexcept { return c >= 'A' && c <= 'Z'; }

bool is_word_char(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// At most two bytes, so it never overlaps the capitalised names of three or more that
// is_known_object_like_atom takes for objects.
bool looks_like_type_parameter(std::string_view part) noexcept {
  return !part.empty() && part.size() <= 2 && is_ascii_capital(part.front()) &&
         std::all_of(part.begin(), part.end(), is_word_char);
}

bool is_nullish_part(std::string_view part) noexcept { return part == "null" || part == "undefined" || part == "void"; }

// Appends the parts of one text to `out`, as type_parts lists them.
void append_type_parts(std::string_view text, std::vector<std::string_view>& out) {
  // Both separators cut alike, so `A & B | C` comes out flat as A, B, C. Which separator stood
  // between two parts is lost, so judge_text cuts the text again where that matters.
  split::for_each_ref(text, '|', '&', [&](std::string_view piece) {
    while (piece.starts_with("readonly ")) piece = split::trim(piece.substr(9));
    if (!piece.empty()) out.push_back(piece);
    return true;
  });
}

// is_conditional_always_necessary and is_never_type over parts already cut, so that one check
// cuts its texts once.
bool parts_always_necessary(std::span<const std::string_view> parts) noexcept {
  // One such part silences the node, whichever text it came from. Without this a bare `T` would be
  // reported as never nullish, since it is no nullish word although null may stand for it.
  return std::any_of(parts.begin(), parts.end(), [](std::string_view p) {
    return p == "any" || p == "unknown" || p.starts_with("keyof ") || looks_like_type_parameter(p);
  });
}

bool parts_all_never(std::span<const std::string_view> parts) noexcept {
  // all_of holds for an empty range, so the emptiness test keeps a type without parts from
  // counting as never.
  return !parts.empty() && std::all_of(parts.begin(), parts.end(), [](std::string_view p) { return p == "never"; });
}

// One member of a type judged: its truthiness, and whether it is an object type, which an
// intersection with a primitive leaves aside (`string & { __brand: string }` is a string).
struct Judged {
  // The defaults, undecided and no object, are the answer wherever a part cannot be judged, such
  // as past the depth limit.
  Truthiness truthiness = Truthiness::Either;
  bool object = false;
};

// The rows of the truthiness table for one part taken as it stands; the two rows of object
// types say so.
Judged judge_atom(std::string_view part) noexcept {
  // The first row that matches wins, so the order of the rows counts. `NaN` must be caught here:
  // it is also a capitalised name of three bytes, which the object row at the end would call
  // truthy.
  if (one_of(part, kFalsyWords)) return {Truthiness::Falsy, false};
  // Two equal quotes with nothing between them must be taken before the is_quoted row, which would
  // call them truthy.
  if (part.size() == 2 && is_quote(part[0]) && part[1] == part[0]) return {Truthiness::Falsy, false};
  if (part == "true") return {Truthiness::Truthy, false};
  if (part == "object") return {Truthiness::Truthy, true};
  if (one_of(part, kEitherWords)) return {Truthiness::Either, false};
  if (is_quoted(part)) return {Truthiness::Truthy, false};
  // Catches zeros in spellings the word list lacks: `0.0` parses to 0 and is falsy, `0.5` is
  // truthy.
  if (std::optional<double> value = number::parse_decimal_f64(part)) {
    return {*value == 0 || std::isnan(*value) ? Truthiness::Falsy : Truthiness::Truthy, false};
  }
  // `0n` has already left through kFalsyWords, so a bigint literal that gets here counts as
  // non-zero.
  if (type_text::is_bigint_literal(part)) return {Truthiness::Truthy, false};
  if (is_known_object_like_atom(part)) return {Truthiness::Truthy, true};
  return {Truthiness::Either, false};
}

// `!x`, `a && x` and `a || x` come down to x; each `!` toggles the negation, `&&` and `||`
// reset it. Null when a child is missing.
const LintNode* examined_condition(const LintNode& node, bool& negated) noexcept {
  // `!!x` toggles twice and gives x with `negated` false; `a && !b` gives b with `negated` true.
  const LintNode* n = &node;
  negated = false;
  while (n) {
    std::optional<std::string_view> op = n->field_str("operator");
    if (n->is("UnaryExpression") && op == "!") {
      n = n->child("argument");
      negated = !negated;
    } else if (n->is("LogicalExpression") && (op == "&&" || op == "||")) {
      // The left side is not lost: the rule also listens to LogicalExpression and checks it there.
      n = n->child("right");
      negated = false;
    } else {
      return n;
    }
  }
  return nullptr;
}

// Falsy when every judgement is falsy, truthy when every one is truthy, else either.
struct Agreement {
  // Both flags below start out true, so without `any` an empty set of judgements would come out as
  // falsy.
  bool any = false;
  bool all_falsy = true;
  bool all_truthy = true;

  void add(Truthiness t) noexcept {
    any = true;
    all_falsy = all_falsy && t == Truthiness::Falsy;
    all_truthy = all_truthy && t == Truthiness::Truthy;
  }
  Truthiness result() const noexcept {
    if (!any) return Truthiness::Either;
    return all_falsy ? Truthiness::Falsy : all_truthy ? Truthiness::Truthy : Truthiness::Either;
  }
};

// Declared ahead because judge_part and judge_text call each other; `depth` counts the parentheses
// entered so far.
Judged judge_text(std::string_view text, std::size_t depth);

// A part in parentheses stands for the type they hold; any other part is judged by its text.
Judged judge_part(std::string_view part, std::size_t depth) {
  if (split::is_wrapped_by(part, '(', ')')) {
    // Past the limit the part stays undecided, which bounds the recursion and at worst leaves a
    // condition unreported.
    if (depth >= walk::kMaxDepth) return {};
    return judge_text(split::strip_wrapping_parens(part), depth + 1);
  }
  return judge_atom(part);
}

// The members of one intersection: by its members that are not object types when there are
// any, otherwise an object.
Judged judge_intersection(std::string_view member, std::size_t depth) {
  // Collects only the members that are not objects: in `"a" & Foo` the literal alone decides, so
  // the result is truthy and not an object.
  Agreement primitives;
  bool any = false;
  // Cuts at `&` only, since judge_text has already cut at `|`. A union inside parentheses arrives
  // here as one piece and is opened by judge_part.
  split::for_each_ref(member, '&', split::kNoSeparator, [&](std::string_view piece) {
    while (piece.starts_with("readonly ")) piece = split::trim(piece.substr(9));
    if (piece.empty()) return true;
    any = true;
    Judged j = judge_part(piece, depth);
    if (!j.object) primitives.add(j.truthiness);
    return true;
  });
  // `any` tells that some piece was seen, primitives.any that one of them was no object. No piece
  // at all is undecided; pieces that are all objects make a truthy object.
  if (!any) return {};
  if (!primitives.any) return {Truthiness::Truthy, true};
  return {primitives.result(), false};
}

// A union of intersections: decided when its members agree.
Judged judge_text(std::string_view text, std::size_t depth) {
  // `"a" | 1 | Foo` is truthy throughout and so decided; `"a" | 0` mixes truthy and falsy and
  // gives Either.
  Agreement members;
  bool all_objects = true;
  split::for_each_ref(text, '|', split::kNoSeparator, [&](std::string_view member) {
    Judged j = judge_intersection(member, depth);
    members.add(j.truthiness);
    all_objects = all_objects && j.object;
    return true;
  });
  // The object flag matters when this union stood in parentheses inside an intersection: in `(Foo
  // | Bar) & string` the first member is left aside and `string` decides, while one primitive in
  // the union would make it count.
  return {members.result(), members.any && all_objects};
}

// Reports the expression that examined_condition digs out, at that expression's range and not at
// the range of the whole condition.
void check_node(RuleContext& ctx, const LintNode* node) {
  if (!node) return;
  bool negated = false;
  const LintNode* examined = examined_condition(*node, negated);
  if (!examined || examined->type_texts.empty()) return;
  // The parts of all texts, cut once; the first text whose members all agree decides.
  std::vector<std::string_view> parts;
  std::optional<Truthiness> decision;
  for (const std::string& text : examined->type_texts) {
    const std::size_t from = parts.size();
    append_type_parts(text, parts);
    // Parts are still collected after a decision, because the always-necessary and never tests
    // below must see those of every text. A text that added none has nothing to judge.
    if (decision || parts.size() == from) continue;
    const Truthiness t = judge_text(text, 0).truthiness;
    if (t != Truthiness::Either) decision = t;
  }
  // An `any`, `unknown`, `keyof` or short type parameter in one text overrules a decision drawn
  // from another.
  if (parts_always_necessary(parts) || !decision) return;
  std::string_view id;
  // Must come before the falsy test, because "never" is judged falsy too; a `!` in front makes no
  // difference to it.
  if (parts_all_never(parts)) {
    id = "never";
  } else {
    // The inequality flips the outcome under a negation. For `!x` with x of type `null`: falsy is
    // true, negated is true, true != true is false, so "alwaysTruthy" is reported.
    const bool falsy = (*decision == Truthiness::Falsy) != negated;
    id = falsy ? "alwaysFalsy" : "alwaysTruthy";
  }
  ctx.report_with_suggestions(id, examined->range, {});
}

// Returns early for the constants the option lets through; every other test is checked like that
// of an `if`. A `for (;;)` has no test and is left alone.
void check_loop(RuleContext& ctx, const LintNode& loop) {
  const LintNode* test = loop.child("test");
  if (!test) return;
  switch (loop_condition_mode(loop)) {
    case LoopConditionMode::Always: {
      if (test->is("Literal") && test->field_bool("value") == true) return;
      // The literal `true` was let through by its value; here a test such as a variable passes
      // when its type is exactly `true`. `true | 1` has two parts and goes on to check_node.
      std::vector<std::string_view> parts = type_parts(test->type_texts);
      if (parts.size() == 1 && parts[0] == "true") return;
      break;
    }
    case LoopConditionMode::OnlyAllowedLiterals: {
      // Goes by the literal itself and not by its type: `while (1)` and `while (false)` pass,
      // while `while (2)` or a variable of type `true` is still checked.
      if (test->is("Literal")) {
        const Json* value = test->field("value");
        if (value && value->is_boolean()) return;
        if (value && value->is_number()) {
          double d = value->get<double>();
          if (d == 0 || d == 1) return;
        }
      }
      break;
    }
    case LoopConditionMode::Never: break;
  }
  check_node(ctx, test);
}

void check_node_for_nullish(RuleContext& ctx, const LintNode* node) {
  if (!node || node->type_texts.empty()) return;
  const std::vector<std::string_view> parts = type_parts(node->type_texts);
  if (parts_always_necessary(parts)) return;
  // Must precede the nullish tests: "never" is no nullish word, so it would otherwise be reported
  // as never nullish.
  if (parts_all_never(parts)) {
    ctx.report_with_suggestions("never", node->range, {});
    return;
  }
  // Texts that yield no parts (blank ones) say nothing about the value: not "never nullish".
  if (parts.empty()) return;
  if (std::all_of(parts.begin(), parts.end(), is_nullish_part)) {
    ctx.report_with_suggestions("alwaysNullish", node->range, {});
    return;
  }
  if (std::none_of(parts.begin(), parts.end(), is_nullish_part)) {
    ctx.report_with_suggestions("neverNullish", node->range, {});
  }
}

void check_comparison(RuleContext& ctx, const LintNode& node) {
  const LintNode* left = node.child("left");
  const LintNode* right = node.child("right");
  if (!left || !right || left->type_texts.empty() || right->type_texts.empty()) return;
  // Each side must be one single value: `1 === 2` is reported, but a left side of type `1 | 2` has
  // two parts and is not.
  if (is_static_value(left->type_texts) && is_static_value(right->type_texts)) {
    ctx.report_with_suggestions("comparisonBetweenLiteralTypes", node.range, {});
  }
}

void check_switch(RuleContext& ctx, const LintNode& node) {
  const LintNode* discriminant = node.child("discriminant");
  // Unless the discriminant is itself a single value, no case can be a comparison of two literals,
  // so the cases are not looked at.
  if (!discriminant || discriminant->type_texts.empty() || !is_static_value(discriminant->type_texts)) return;
  for (const LintNode& c : node.child_list("cases")) {
    const LintNode* test = c.child("test");
    // A `default` clause has no test and is skipped here, like a case whose type is not a single
    // value.
    if (!test || test->type_texts.empty() || !is_static_value(test->type_texts)) continue;
    ctx.report_with_suggestions("comparisonBetweenLiteralTypes", test->range, {});
  }
}

// Written in two pieces: the three characters in one piece read as a trigraph to the compiler.
constexpr std::string_view kNullishAssignment = "?" "?=";

constexpr std::array<std::string_view, 8> kComparisonOperators = {"===", "!==", "==", "!=", "<", ">", "<=", ">="};

}  // namespace

// The views point into the characters of `texts`, so the result must not outlive them. `readonly
// string[] | null` gives `string[]` and `null`.
std::vector<std::string_view> type_parts(TextList texts) {
  std::vector<std::string_view> out;
  for (std::string_view text : texts) append_type_parts(text, out);
  return out;
}

Truthiness truthiness_of(std::string_view part) noexcept { return judge_part(part, 0).truthiness; }

bool is_known_object_like_atom(std::string_view text) noexcept {
  std::string_view t = split::trim(text);
  if (t.empty()) return false;
  // Parentheses around the whole text hold a type of their own, not an object.
  if (split::is_wrapped_by(t, '(', ')')) return false;
  // A `(` that gets here closes before the end of the text, as in `(a: string) => void` or `(A |
  // B)[]`, so it belongs to a function or an array type.
  if (t.front() == '(' || t.front() == '[' || t.front() == '{') return true;
  if (t.size() >= 2 && t.ends_with("[]")) return true;
  if (t.starts_with("Array<") || t.starts_with("ReadonlyArray<")) return true;
  // Finds function types that open with something else, such as `new () => Foo` or `<T>(x: T) =>
  // T`.
  if (t.find("=>") != std::string_view::npos) return true;
  // Only the first character is tested for a capital, so `Map<string, number>` and `Foo.Bar` pass
  // as well.
  return t.size() >= 3 && is_ascii_capital(t.front()) && t != "Function";
}

bool is_conditional_always_necessary(TextList texts) { return parts_always_necessary(type_parts(texts)); }

bool is_never_type(TextList texts) { return parts_all_never(type_parts(texts)); }

bool is_static_value(TextList texts) {
  std::vector<std::string_view> parts = type_parts(texts);
  // Counts parts without comparing them or opening parentheses, so neither `true | true` nor
  // `("a")` is a static value.
  if (parts.size() != 1) return false;
  std::string_view p = parts[0];
  return p == "true" || p == "false" || p == "null" || p == "undefined" || is_quoted(p) ||
         number::parse_decimal_f64(p).has_value() || type_text::is_bigint_literal(p);
}

LoopConditionMode loop_condition_mode(const LintNode& loop) noexcept {
  const Json* value = RuleOptions(loop).get("allowConstantLoopConditions");
  if (!value) return LoopConditionMode::Never;
  if (value->is_boolean()) return value->get<bool>() ? LoopConditionMode::Always : LoopConditionMode::Never;
  if (value->is_string()) {
    const std::string& mode = value->get_ref<const std::string&>();
    if (mode == "always") return LoopConditionMode::Always;
    if (mode == "only-allowed-literals") return LoopConditionMode::OnlyAllowedLiterals;
  }
  // An unknown string or a value of another type falls back to the mode that lets no constant
  // through.
  return LoopConditionMode::Never;
}

}  // namespace no_unnecessary_condition

void NoUnnecessaryConditionRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_unnecessary_condition;
  if (node.is("IfStatement") || node.is("ConditionalExpression")) {
    check_node(ctx, node.child("test"));
  } else if (node.is("WhileStatement") || node.is("DoWhileStatement") || node.is("ForStatement")) {
    check_loop(ctx, node);
  } else if (node.is("LogicalExpression")) {
    std::optional<std::string_view> op = node.field_str("operator");
    // Only the left side is checked, as it picks the branch. The right side is merely the result,
    // and examined_condition reaches it when the whole expression is itself a condition.
    if (op == "&&" || op == "||") {
      check_node(ctx, node.child("left"));
    } else if (op == "??") {
      check_node_for_nullish(ctx, node.child("left"));
    }
  } else if (node.is("AssignmentExpression")) {
    std::optional<std::string_view> op = node.field_str("operator");
    if (op == "&&=" || op == "||=") {
      check_node(ctx, node.child("left"));
    } else if (op == kNullishAssignment) {
      check_node_for_nullish(ctx, node.child("left"));
    }
  } else if (node.is("BinaryExpression")) {
    std::optional<std::string_view> op = node.field_str("operator");
    // `op` is tested before it is read, since a node may lack the field; arithmetic operators,
    // `in` and `instanceof` fall through unreported.
    if (op && std::find(kComparisonOperators.begin(), kComparisonOperators.end(), *op) != kComparisonOperators.end()) {
      check_comparison(ctx, node);
    }
  } else if (node.is("SwitchStatement")) {
    check_switch(ctx, node);
  }
}

}  // namespace fenro::lint
