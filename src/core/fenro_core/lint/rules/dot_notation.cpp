#include "fenro_core/lint/rules/dot_notation.h"

#include <algorithm>

#include "fenro_core/lint/facts.h"
#include "fenro_core/lint/fixes.h"
#include "fenro_core/lint/helpers.h"
#include "fenro_core/lint/source_text.h"

namespace fenro::lint {

namespace dot_notation {

namespace {

// Sorted, for the binary search.
constexpr std::string_view kReservedWords[] = {
    "abstract",  "boolean",    "break",     "byte",      "case",         "catch",     "char",      "class",
    "const",     "continue",   "debugger",  "default",   "delete",       "do",        "double",    "else",
    "enum",      "export",     "extends",   "false",     "final",        "finally",   "float",     "for",
    "function",  "goto",       "if",        "implements", "import",      "in",        "instanceof", "int",
    "interface", "long",       "native",    "new",       "null",         "package",   "private",   "protected",
    "public",    "return",     "short",     "static",    "super",        "switch",    "synchronized", "this",
    "throw",     "throws",     "transient", "true",      "try",          "typeof",    "var",       "void",
    "volatile",  "while",      "with",
};
static_assert(std::size(kReservedWords) == 59);
static_assert(std::is_sorted(std::begin(kReservedWords), std::end(kReservedWords)));

bool is_ascii_letter(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// A decimal integer literal without a dot, exponent or prefix (`1`, `1_000`): a dot after it
// would be read as its decimal point, so the dot form needs a blank before the dot.
bool is_plain_integer_literal(const LintNode& object) {
  if (!object.is("Literal")) return false;
  std::optional<std::string_view> raw = object.field_str("raw");
  if (!raw || raw->empty() || raw->front() == '_' || raw->back() == '_') return false;
  return std::all_of(raw->begin(), raw->end(), [](char c) { return is_ascii_digit(c) || c == '_'; });
}

struct Key {
  std::string text;
  std::string display;  // as the suggestion's message shows it
};

// The key of a bracket access, when it is a literal the dot form could take.
std::optional<Key> literal_key(const LintNode& property) {
  if (property.is("Literal")) {
    const Json* value = property.field("value");
    if (value && value->is_string()) {
      std::string text = value->get<std::string>();
      return Key{text, "\"" + text + "\""};
    }
    if (value && value->is_boolean()) {
      std::string text = value->get<bool>() ? "true" : "false";
      return Key{text, text};
    }
    if ((!value || value->is_null()) && property.field_str("raw") == "null") return Key{"null", "null"};
    return std::nullopt;
  }
  if (property.is("TemplateLiteral")) {
    if (!property.child_list("expressions").empty()) return std::nullopt;
    std::span<const LintNode> quasis = property.child_list("quasis");
    if (quasis.size() != 1) return std::nullopt;
    const Json* value = quasis.front().field("value");
    if (!value || !value->is_object()) return std::nullopt;
    for (std::string_view member : {std::string_view("cooked"), std::string_view("raw")}) {
      auto it = value->find(member);
      if (it != value->end() && it->is_string()) {
        std::string text = it->get<std::string>();
        return Key{text, "`" + text + "`"};
      }
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// A message of the table with its placeholders filled, as the report that carries it has it.
std::string message_text(std::string_view id, std::span<const MessageData> data) {
  return context::fill_placeholders(context::resolve_message(DotNotationRule::kMessages, id), data);
}

// Where the access's own token ("[" of a bracket access, "." of a dot access) starts, and
// whether that offset is the token itself (so that an optional access keeps its "?." in front).
struct FixStart {
  std::uint32_t offset = 0;
  bool at_token = false;
};

// The host's offset fact; else the token found after the object in the access's own source
// text, past the parentheses that close around the object and the "?." of an optional access;
// else the object's end when nothing can stand between it and the token but blanks and comments,
// which is when the object starts the access: an object in parentheses (`(a)["b"]`, `(a).class`,
// where the object's range is `a`) is followed by its ")", and without the text there is no
// telling where the token is, so there is no fix. A text that does not show the access as the
// fields describe it (no token, a "?." on an access that is not optional or none on one that is)
// gives no fix either.
std::optional<FixStart> token_start(const LintNode& node, const LintNode& object, std::uint32_t property_start,
                                    std::string_view fact, char token) {
  if (std::optional<std::uint32_t> at = facts::offset_fact(node, fact)) return FixStart{*at, true};
  if (std::optional<std::string_view> between = source_text::slice(node, object.range.end, property_start)) {
    std::size_t i = source_text::skip_run(*between, 0, ')').end;
    const bool question_dot = between->substr(i, 2) == "?.";
    if (question_dot != (node.field_bool("optional") == true)) return std::nullopt;
    if (question_dot) i = source_text::skip_trivia(*between, i + 2);
    if (i < between->size() && (*between)[i] == token) return FixStart{object.range.end + static_cast<std::uint32_t>(i), true};
    return std::nullopt;
  }
  if (object.range.start != node.range.start) return std::nullopt;
  return FixStart{object.range.end, false};
}

std::string format_message(std::string_view before, std::string_view key, std::string_view after) {
  std::string out;
  out.reserve(before.size() + key.size() + after.size());
  out.append(before).append(key).append(after);
  return out;
}

void check_bracket_access(RuleContext& ctx, const LintNode& node, const RuleOptions& options) {
  const bool allow_private = options.flag("allowPrivateClassPropertyAccess", false);
  const bool allow_protected = options.flag("allowProtectedClassPropertyAccess", false);
  const bool allow_index_signature =
      options.flag("allowIndexSignaturePropertyAccess", false) || facts::is_true(node, "__noPropertyAccessFromIndexSignature");
  if (allow_private || allow_protected || allow_index_signature) {
    std::optional<std::string_view> modifier = node.field_str("__propertyDeclarationModifier");
    if (modifier == "private" && allow_private) return;
    if (modifier == "protected" && allow_protected) return;
    if (allow_index_signature && facts::is_true(node, "__propertyIsIndexSignature")) return;
  }
  const LintNode* property = node.child("property");
  if (!property) return;
  std::optional<Key> key = literal_key(*property);
  if (!key || !is_ascii_identifier(key->text)) return;
  if (options.flag("allowKeywords", true) == false && is_reserved_word(key->text)) return;
  if (facts::is_true(node, "__propertyMatchesAllowPattern")) return;

  const MessageData data[] = {{"key", key->display}};
  const LintNode* object = node.child("object");
  if (!object) {
    ctx.report_with_suggestions("useDot", property->range, {}, data);
    return;
  }
  std::vector<LintSuggestion> suggestions;
  if (std::optional<FixStart> start = token_start(node, *object, property->range.start, "__leftBracketStart", '[')) {
    std::string replacement;
    if (node.field_bool("optional") == true) {
      // From the "[" the "?." stays in front; from the object's end it is replaced too, so it is
      // written again.
      replacement = start->at_token ? key->text : "?." + key->text;
    } else {
      replacement = (is_plain_integer_literal(*object) ? " ." : ".") + key->text;
    }
    suggestions.push_back(fixes::suggestion("useDot", message_text("useDot", data),
                                            {LintFix::replace(start->offset, node.range.end, std::move(replacement))}));
  }
  ctx.report_with_suggestions("useDot", property->range, std::move(suggestions), data);
}

void check_keyword_access(RuleContext& ctx, const LintNode& node, const RuleOptions& options) {
  if (options.flag("allowKeywords", true) != false) return;
  const LintNode* property = node.child("property");
  if (!property || !property->is("Identifier")) return;
  std::optional<std::string> name = property->field_stringish("name");
  if (!name || !is_reserved_word(*name)) return;
  const MessageData data[] = {{"key", *name}};
  std::vector<LintSuggestion> suggestions;
  if (auto edits = bracket_fix(node, property->range.start, property->range.end, *name)) {
    suggestions.push_back(fixes::suggestion("useBrackets", message_text("useBrackets", data), std::move(*edits)));
  }
  ctx.report_with_suggestions("useBrackets", property->range, std::move(suggestions), data);
}

}  // namespace

bool is_reserved_word(std::string_view word) noexcept {
  return std::binary_search(std::begin(kReservedWords), std::end(kReservedWords), word);
}

bool is_ascii_identifier(std::string_view text) noexcept {
  if (text.empty()) return false;
  auto head = [](char c) { return is_ascii_letter(c) || c == '$' || c == '_'; };
  if (!head(text.front())) return false;
  return std::all_of(text.begin() + 1, text.end(), [&](char c) { return head(c) || is_ascii_digit(c); });
}

std::optional<std::vector<LintFix>> bracket_fix(const LintNode& member, std::uint32_t property_start,
                                                std::uint32_t property_end, std::string_view name) {
  const LintNode* object = member.child("object");
  if (!object) return std::nullopt;
  std::string bracketed = format_message("[\"", name, "\"]");
  std::vector<LintFix> out;
  if (member.field_bool("optional") == true) {
    out.push_back(LintFix::replace(property_start, property_end, std::move(bracketed)));
    return out;
  }
  if (object->is("Identifier") && object->field_stringish("name") == "let") return std::nullopt;
  // The deletion starts at the dot, so that the ")" of a parenthesised object stays:
  // `(a).class` becomes `(a)["class"]`.
  std::optional<FixStart> dot = token_start(member, *object, property_start, "__dotStart", '.');
  // A dot after the property's start contradicts the property's range: the deletion would fall
  // inside the replaced name.
  if (!dot || dot->offset > property_start) return std::nullopt;
  out.push_back(LintFix::remove(dot->offset, property_start));
  out.push_back(LintFix::replace(property_start, property_end, std::move(bracketed)));
  return out;
}

}  // namespace dot_notation

void DotNotationRule::check(RuleContext& ctx, const LintNode& node) const {
  if (!node.is("MemberExpression") || node.fields.empty()) return;
  const RuleOptions options(node);
  if (node.field_bool("computed") == true) {
    dot_notation::check_bracket_access(ctx, node, options);
  } else {
    dot_notation::check_keyword_access(ctx, node, options);
  }
}

}  // namespace fenro::lint
