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

}  // namespace fenro::lint::fixes
