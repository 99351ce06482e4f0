#include "fenro_core/lint/fixes.h"

#include <utility>

namespace fenro::lint::fixes {

LintSuggestion suggestion(std::string_view message_id, std::string_view message, std::vector<LintFix> fixes) {
  return LintSuggestion{std::string(message_id), std::string(message), std::move(fixes)};
}

LintSuggestion suggestion_from_table(std::span<const MessageEntry> messages, std::string_view message_id,
                                     std::vector<LintFix> fixes) {
  return suggestion(message_id, context::resolve_message(messages, message_id), std::move(fixes));
}

std::vector<LintFix> wrap(TextRange range, std::string open, std::string close) {
  std::vector<LintFix> out;
  out.reserve(2);
  out.push_back(LintFix::insert(range.start, std::move(open)));
  out.push_back(LintFix::insert(range.end < range.start ? range.start : range.end, std::move(close)));
  return out;
}

}  // namespace fenro::lint::fixes
