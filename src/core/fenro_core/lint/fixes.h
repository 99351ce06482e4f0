#pragma once
// Builders of suggestions and their fixes.
//
// The edits themselves are LintFix::insert (an empty range at an offset), LintFix::remove (an
// empty replacement) and LintFix::replace (types.h); a range whose end lies before its start is
// raised to the start, so no builder makes an inverted range. The fixes of one suggestion are
// applied together, against the text the host sent, so their ranges must not overlap; offsets
// that a rule computes go through saturating_add and saturating_sub (saturate.h).
//
//   ctx.report_with_suggestions("noPromiseSpreadInObject", spread.range,
//       {fixes::suggestion_from_table(kMessages, "addAwait", {LintFix::insert(arg.range.start, "await ")})});
//   fixes::suggestion("useSplice", "Use array.splice(index, 1) instead.", std::move(edits));
//   fixes::wrap(arg.range, "await (", ")")   // {insert "await (" at start, insert ")" at end}
//   fixes::parenthesized_below(operand, *operand.text, fixes::Precedence::Equality)
//                                          // `a || b` -> "(a || b)", `a.b` -> "a.b"
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fenro_core/lint/context.h"
#include "fenro_core/lint/types.h"

namespace fenro::lint::fixes {

// A suggestion with the message id, a message text of the rule's own and the fixes, in order.
LintSuggestion suggestion(std::string_view message_id, std::string_view message, std::vector<LintFix> fixes);

// A suggestion whose message is the text of `message_id` in the rule's table (the id itself
// when the table has none), as reports get theirs.
LintSuggestion suggestion_from_table(std::span<const MessageEntry> messages, std::string_view message_id,
                                     std::vector<LintFix> fixes);

// Two insertions around `range`: `open` at its start, then `close` at its end.
std::vector<LintFix> wrap(TextRange range, std::string open, std::string close);

// How tightly an expression binds, loosest first, as the language ranks its operators. A fix
// that puts an expression's text where another expression stood must wrap it when it binds more
// loosely than that place takes. `??` ranks just below `||`, but the language takes no
// unparenthesised `??` beside `||` or `&&` at all: a place beside one of those handles that itself.
enum class Precedence : std::uint8_t {
  Sequence,        // a, b; and every kind not known here
  Assignment,      // a = b, a += b, (a) => b, yield a
  Conditional,     // a ? b : c
  Coalesce,        // a ?? b
  LogicalOr,       // a || b
  LogicalAnd,      // a && b
  BitwiseOr,       // a | b
  BitwiseXor,      // a ^ b
  BitwiseAnd,      // a & b
  Equality,        // a == b, a != b, a === b, a !== b
  Relational,      // a < b, a in b, a instanceof b, a as T, a satisfies T
  Shift,           // a << b, a >> b, a >>> b
  Additive,        // a + b, a - b
  Multiplicative,  // a * b, a / b, a % b
  Exponent,        // a ** b
  Unary,           // !a, -a, typeof a, void a, await a, ++a, <T>a
  Postfix,         // a++, a--, a!
  Member,          // a.b, a[b], a(), new A(), a`t`, a?.b
  Primary,         // names, literals, this, array, object, function, class and template literals
};

// The precedence of an expression node by its kind and its "operator".
Precedence precedence(const LintNode& expression) noexcept;

// `text` (the source of `expression`), in parentheses when `expression` binds more loosely than
// `place`.
std::string parenthesized_below(const LintNode& expression, std::string_view text, Precedence place);

}  // namespace fenro::lint::fixes
