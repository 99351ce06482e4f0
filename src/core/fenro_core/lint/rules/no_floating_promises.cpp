/*
 * Reports expression statements that leave a promise unhandled, and offers edits that put `await`
 * or `void` before it. check first lets through the exempt calls, then unhandled_at searches the
 * expression: it recurses through sequences, branches and `finally`, while unhandled_call judges
 * the handlers given to `then` and `catch`. The Finding that comes back holds the range to report
 * and two flags that pick the message. The edits apply to the whole statement expression, even
 * where the finding covers only a part. Types are known as texts split at `|`, with some syntax
 * checks beside them.
 */
#include "fenro_core/lint/rules/no_floating_promises.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/walk.h"
#include "fenro_core/utils/split.h"

namespace fenro::lint {

namespace no_floating_promises {

namespace {

bool contains(const std::vector<std::string>& list, std::string_view text) noexcept {
  return std::find(list.begin(), list.end(), text) != list.end();
}

bool is_function_expression(const LintNode& node) noexcept {
  return node.is("FunctionExpression") || node.is("ArrowFunctionExpression");
}

// Letters and digits of any script count; outside ASCII a scalar value counts unless it is
// white space, a Latin-1 sign or punctuation, or in the blocks of punctuation, symbols and
// arrows.
bool is_name_scalar(char32_t c) noexcept {
  // The dot is let in so that a qualified name such as `ns.Task` stays whole.
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '$' ||
                       c == '.' || c == '_';
  if (split::is_white_space(c)) return false;
  // Among the signs of this block only the ordinal signs, the superscript digits, the micro sign
  // and the fractions count.
  if (c < 0xC0) return c == 0xAA || c == 0xB2 || c == 0xB3 || c == 0xB5 || c == 0xB9 || c == 0xBA || (c >= 0xBC && c <= 0xBE);
  // The multiplication and division signs stand in the middle of the Latin-1 letters.
  if (c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFE30 && c <= 0xFE4F) return false;
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  if (c == 0xFFFD) return false;
  return true;
}

// The element type text of an array-like part, or none when the part is not an array.
std::optional<std::string_view> array_element(std::string_view part) noexcept {
  // `Promise<void>[]` gives `Promise<void>`; parentheses around the element go too.
  if (part.ends_with("[]")) {
    std::string_view e = part.substr(0, part.size() - 2);
    while (e.starts_with('(')) e.remove_prefix(1);
    while (e.ends_with(')')) e.remove_suffix(1);
    return e;
  }
  for (std::string_view prefix : {std::string_view("Array<"), std::string_view("ReadonlyArray<"),
                                  std::string_view("readonly ")}) {
    if (!part.starts_with(prefix)) continue;
    // From `Array<Promise<void>>` the prefix leaves `Promise<void>>`, and dropping one `>` gives
    // `Promise<void>`.
    std::string_view e = part.substr(prefix.size());
    if (e.ends_with('>')) e.remove_suffix(1);
    while (e.ends_with("[]")) e.remove_suffix(2);
    return e;
  }
  // A tuple gives its whole inside as one text: `[Promise<void>, number]` gives `Promise<void>,
  // number`.
  if (part.size() >= 2 && part.starts_with('[') && part.ends_with(']')) return part.substr(1, part.size() - 2);
  return std::nullopt;
}

// The first part of the node's type texts that is an array of promises not on the safe list.
bool is_promise_array(const LintNode& node, const Options& options) {
  for (const std::string& text : node.type_texts) {
    // The callback answers true to go on and false for a hit, so the negated result tells whether
    // some part was hit. The other type-text loops of this code follow the same pattern.
    bool found = !split::for_each_ref(text, '|', split::kNoSeparator, [&](std::string_view part) {
      auto element = array_element(part);
      if (!element || !any_union_part(*element)) return true;
      auto name = name_of_type_part(part);
      return name && contains(options.allow_for_known_safe_promises, *name);
    });
    if (found) return true;
  }
  return false;
}

bool is_promise(const LintNode& node, const Options& options) {
  for (const std::string& text : node.type_texts) {
    // One promise part is enough, so `Promise<void> | undefined` counts as a promise.
    if (any_union_part(text)) return true;
  }
  // An async IIFE, Promise.resolve(...) and new Promise(...).
  if (const LintNode* callee = node.child("callee"); callee && node.is("CallExpression")) {
    const LintNode& c = helpers::strip_chain_expression(*callee);
    if (is_function_expression(c) && c.field_bool("async") == true) return true;
  }
  if (helpers::is_obviously_promise_like(node)) return true;
  // Having a `then` property counts only when the option asks for thenables.
  return options.check_thenables && contains(node.property_names, "then");
}

// Declared ahead because first_branch and unhandled_call recurse into it while it calls them.
std::optional<Finding> unhandled_at(const LintNode& node, const Options& options, std::size_t depth);

// Gives the finding of the branch itself, so the report covers that branch. When both float, only
// the one tried first is reported, which for a conditional is the alternate.
std::optional<Finding> first_branch(const LintNode& node, std::string_view first, std::string_view second,
                                    const Options& options, std::size_t depth) {
  if (const LintNode* a = node.child(first)) {
    if (auto f = unhandled_at(*a, options, depth + 1)) return f;
  }
  if (const LintNode* b = node.child(second)) return unhandled_at(*b, options, depth + 1);
  return std::nullopt;
}

// `plain` means unhandled with no special message. It is the answer for a callee that is not a
// member access, for a property name that can't be told, and for methods other than the three
// below.
std::optional<Finding> unhandled_call(const LintNode& call, const Options& options, std::size_t depth) {
  const Finding plain{call.range};
  const LintNode* raw_callee = call.child("callee");
  if (!raw_callee) return plain;
  const LintNode& callee = helpers::strip_chain_expression(*raw_callee);
  if (!callee.is("MemberExpression")) return plain;
  std::optional<std::string> property = helpers::member_property_name(callee);
  if (!property) return plain;
  auto args = helpers::child_list(call);
  if (*property == "then") {
    // `p.then(f)` has no rejection handler. With a spread at or before the second argument, it
    // can't be told which value lands in that position.
    if (args.size() < 2 || has_spread_through(args, 1)) return plain;
    if (is_valid_rejection_handler(args[1])) return std::nullopt;
    // The last flag says a handler was given but can't be called, which selects the message about
    // a useless rejection handler.
    return Finding{call.range, false, true};
  }
  if (*property == "catch") {
    if (args.empty() || has_spread_through(args, 0)) return plain;
    if (is_valid_rejection_handler(args[0])) return std::nullopt;
    return Finding{call.range, false, true};
  }
  if (*property == "finally") {
    const LintNode* object = helpers::member_object(callee);
    if (!object) return std::nullopt;
    // `finally` handles no rejection, so the object it is called on decides:
    // `p.catch(h).finally(g)` is fine if `p.catch(h)` is. An unhandled object passes its flags on,
    // but the range becomes the whole call.
    auto inner = unhandled_at(*object, options, depth + 1);
    if (!inner) return std::nullopt;
    return Finding{call.range, inner->promise_array, inner->non_function_handler};
  }
  return plain;
}

std::optional<Finding> unhandled_at(const LintNode& node, const Options& options, std::size_t depth) {
  // What lies deeper than any analysis follows tells nothing.
  if (depth > walk::kMaxDepth) return std::nullopt;
  const LintNode* n = &helpers::strip_chain_expression(node);
  // `void x` is looked through only when `void` does not mark a promise as ignored.
  while (!options.ignore_void && n->is("UnaryExpression") && n->field_str("operator") == "void") {
    const LintNode* argument = n->child("argument");
    if (!argument) return std::nullopt;
    n = &helpers::strip_chain_expression(*argument);
  }
  if (n->is("SequenceExpression")) {
    // The first operand with a finding wins, so a sequence gives at most one.
    for (const LintNode& e : n->child_list("expressions")) {
      if (auto f = unhandled_at(e, options, depth + 1)) return f;
    }
    return std::nullopt;
  }
  // An assignment keeps the promise in its target, where later code can handle it.
  if (n->is("AssignmentExpression")) return std::nullopt;

  // Must come before the await test: awaiting an array does not wait for the promises in it, so an
  // await whose own type is still an array of promises is reported.
  if (is_promise_array(*n, options)) return Finding{n->range, true, false};
  if (n->is("AwaitExpression")) return std::nullopt;
  if (type_matches_names(n->type_texts, options.allow_for_known_safe_promises)) return std::nullopt;
  // From here on the expression counts as a promise itself; the cases below only ask whether
  // something handles it.
  if (!is_promise(*n, options)) return std::nullopt;

  if (n->is("ConditionalExpression")) return first_branch(*n, "alternate", "consequent", options, depth);
  if (n->is("LogicalExpression")) return first_branch(*n, "left", "right", options, depth);
  if (n->is("CallExpression")) return unhandled_call(*n, options, depth);
  // Other promise expressions, such as a bare name or `new Promise(...)`, have no place for a
  // handler and are unhandled as they stand.
  return Finding{n->range};
}

}  // namespace

// Of the flags only ignoreVoid is on by default, so `void p` is accepted unless the user turns it
// off.
Options Options::read(const LintNode& statement) {
  RuleOptions o(statement);
  Options out;
  out.ignore_void = o.flag("ignoreVoid", true);
  out.ignore_iife = o.flag("ignoreIIFE", false);
  out.check_thenables = o.flag("checkThenables", false);
  out.allow_for_known_safe_calls = o.allow_list("allowForKnownSafeCalls");
  out.allow_for_known_safe_promises = o.allow_list("allowForKnownSafePromises");
  return out;
}

std::optional<Finding> is_unhandled_promise(const LintNode& node, const Options& options) {
  return unhandled_at(node, options, 0);
}

bool is_valid_rejection_handler(const LintNode& argument) {
  const LintNode& a = helpers::strip_chain_expression(argument);
  if (helpers::kind_names_function(a.kind)) return true;
  // Without type information the handler gets the benefit of the doubt.
  if (a.type_texts.empty()) return true;
  for (const std::string& text : a.type_texts) {
    // One callable part is enough: `(() => void) | undefined` is accepted, `undefined` alone is
    // not.
    bool callable = !split::for_each_ref(text, '|', split::kNoSeparator, [](std::string_view part) {
      return !(part.find("=>") != std::string_view::npos || part.starts_with("new ") || part == "Function");
    });
    if (callable) return true;
  }
  return false;
}

// The index is included, and a list shorter than that is searched to its end. In `p.then(...hs,
// h)` the spread makes the real position of `h` unknown, so it counts for index 1.
bool has_spread_through(std::span<const LintNode> arguments, std::size_t index) noexcept {
  for (std::size_t i = 0; i <= index && i < arguments.size(); ++i) {
    if (arguments[i].is("SpreadElement")) return true;
  }
  return false;
}

bool any_union_part(std::string_view text) noexcept {
  return !split::for_each_ref(text, '|', split::kNoSeparator, [](std::string_view part) {
    // The name must end there or go on with `<`, so a type called `PromiseQueue` is not taken for
    // a promise.
    bool atom = part == "Promise" || part == "PromiseLike" || part.starts_with("Promise<") ||
                part.starts_with("PromiseLike<");
    return !atom;
  });
}

// `ns.Task<T>` gives `ns.Task`; `() => void` gives none, because `(` can't stand in a name. The
// result is a view into `text` and lives no longer than it.
std::optional<std::string_view> name_of_type_part(std::string_view text) noexcept {
  std::string_view name = split::trim(text);
  name = name.substr(0, name.find('<'));
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < name.size();) {
    auto b = static_cast<unsigned char>(name[i]);
    char32_t c = b;
    std::size_t len = 1;
    // ASCII bytes stand for themselves; for longer sequences the decoder also sets `len`, so the
    // loop steps over whole characters.
    if (b >= 0x80) c = split::detail::decode_utf8(name, i, len);
    if (!is_name_scalar(c)) return std::nullopt;
    i += len;
  }
  return name;
}

// One matching part in one text is enough: with `Safe` listed, `Safe<T> | undefined` matches. An
// empty name list matches nothing.
bool type_matches_names(TextList type_texts, TextList names) noexcept {
  if (names.empty()) return false;
  for (std::string_view text : type_texts) {
    bool matched = !split::for_each_ref(text, '|', split::kNoSeparator, [&](std::string_view part) {
      auto name = name_of_type_part(part);
      if (!name) return true;
      for (std::string_view n : names) {
        if (n == *name) return false;
      }
      return true;
    });
    if (matched) return true;
  }
  return false;
}

// Expressions that bind more loosely than a prefix operator: `void` or `await` written before
// one would apply to its first operand only (`void yield x` does not even parse).
constexpr std::array<std::string_view, 7> kLooserThanPrefixKinds = {
    "YieldExpression",         "AssignmentExpression", "ConditionalExpression", "ArrowFunctionExpression",
    "SequenceExpression",      "BinaryExpression",     "LogicalExpression"};

// `keyword` and a blank before the node, with parentheses around it where it binds more loosely.
std::vector<LintFix> prefix_fixes(const LintNode& node, std::string_view keyword) {
  const bool loose = std::find(kLooserThanPrefixKinds.begin(), kLooserThanPrefixKinds.end(), node.kind) !=
                     kLooserThanPrefixKinds.end();
  // `a ? p : q` becomes `await (a ? p : q)`; without the parentheses only `a` would be awaited. A
  // call such as `f()` needs just the insertion below.
  if (loose) return fixes::wrap(node.range, std::string(keyword) + " (", ")");
  return {LintFix::insert(node.range.start, std::string(keyword) + " ")};
}

LintSuggestion await_suggestion(const LintNode& node) {
  const std::uint32_t start = node.range.start;
  // The keyword `void`, but no further than the node reaches when the host's range is shorter.
  std::vector<LintFix> edits =
      node.is("UnaryExpression") && node.field_str("operator") == "void"
          ? std::vector<LintFix>{LintFix::replace(start, std::min(saturating_add(start, 4), node.range.end), "await")}
          : prefix_fixes(node, "await");
  return fixes::suggestion_from_table(NoFloatingPromisesRule::kMessages, "floatingFixAwait", std::move(edits));
}

LintSuggestion void_suggestion(const LintNode& node) {
  return fixes::suggestion_from_table(NoFloatingPromisesRule::kMessages, "floatingFixVoid", prefix_fixes(node, "void"));
}

}  // namespace no_floating_promises

void NoFloatingPromisesRule::check(RuleContext& ctx, const LintNode& node) const {
  using namespace no_floating_promises;
  if (!node.is("ExpressionStatement")) return;
  const Options options = Options::read(node);
  const LintNode* statement_expression = node.child("expression");
  if (!statement_expression) return;
  const LintNode& e = helpers::strip_chain_expression(*statement_expression);

  if (e.is("CallExpression")) {
    if (const LintNode* callee = e.child("callee")) {
      const LintNode& c = helpers::strip_chain_expression(*callee);
      // Exempt before any promise check, whether or not the function is async.
      if (options.ignore_iife && is_function_expression(c)) return;
      if (!options.allow_for_known_safe_calls.empty()) {
        // `api.send()` is matched by its property name `send`. Failing a name match, the names in
        // the callee's type texts are tried against the same list.
        std::optional<std::string> name = helpers::identifier_name(c);
        if (!name) name = helpers::member_property_name(c);
        if (name && contains(options.allow_for_known_safe_calls, *name)) return;
        if (type_matches_names(c.type_texts, options.allow_for_known_safe_calls)) return;
      }
    }
  }

  std::optional<Finding> finding = is_unhandled_promise(e, options);
  if (!finding) return;
  if (finding->promise_array) {
    // An array gets a message but no edit; the option only changes which message.
    ctx.report_with_suggestions(options.ignore_void ? "floatingPromiseArrayVoid" : "floatingPromiseArray",
                                finding->range, {});
    return;
  }
  // Both edits are offered here, `void` first. With the option off only `await` is, since
  // unhandled_at looks through `void` and would report the promise again.
  if (options.ignore_void) {
    ctx.report_with_suggestions(
        finding->non_function_handler ? "floatingUselessRejectionHandlerVoid" : "floatingVoid", finding->range,
        {void_suggestion(e), await_suggestion(e)});
    return;
  }
  ctx.report_with_suggestions(finding->non_function_handler ? "floatingUselessRejectionHandler" : "floating",
                              finding->range, {await_suggestion(e)});
}

}  // namespace fenro::lint
