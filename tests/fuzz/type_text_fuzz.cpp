// The type-text functions over arbitrary texts: top-level splitting, classification, the
// like-tests and the unsafe-flow test. They never fail; the pieces of a split are trimmed,
// non-empty, in order and inside the text; stripping and generic splitting stay inside it; the
// any-flow parser and comparison answer as their plain reading does.
//
// Input: a selector byte, then NUL-separated texts: the first is split and classified, the
// following ones up to an empty text are source texts, the rest target texts.
#include <string>
#include <vector>

#include "fenro_core/utils/split.h"
#include "fenro_core/utils/type_text.h"
#include "fenro_core/utils/unsafe_flow.h"
#include "../core/fenro_core/utils/unsafe_flow_reference.h"
#include "fuzz_target.h"

namespace {

using fenro::fuzz::check;

// Compares addresses, not characters, so an equal text stored elsewhere is not inside. An empty
// part passes wherever it points, as it covers no bytes.
bool inside(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

// The pieces must be views into `text` itself, because position and order are judged by their
// pointers.
void check_pieces(const fenro::split::PieceList& pieces, std::string_view text) {
  const char* after = text.data();
  for (std::string_view p : pieces) {
    check(!p.empty(), "pieces are not empty");
    check(inside(p, text), "pieces are inside the text");
    // `after` is the end of the previous piece, so overlap fails as well as wrong order. In "a|b"
    // the pieces start at 0 and 2, and `after` goes from 0 to 1 to 3.
    check(p.data() >= after, "pieces are in order, apart");
    check(fenro::split::trim(p) == p, "pieces are trimmed");
    after = p.data() + p.size();
  }
}

// The last two take two and four bytes in UTF-8, so a separator may be longer than one byte.
constexpr char32_t kSeparators[] = {'|', '&', ',', ':', ';', '.', 0xE9, 0x1F600};

}  // namespace

FENRO_FUZZ_TARGET(type_text) {
  using namespace fenro;
  fuzz::Input in(data, size);
  std::uint8_t selector = in.byte();
  std::string_view text = in.text();
  std::vector<std::string> sources, targets;
  for (bool into_targets = false; !in.empty();) {
    std::string_view t = in.text();
    // Only the first empty text switches lists; later ones are kept as targets. The texts a,
    // empty, b, empty, c give sources {a} and targets {b, empty, c}.
    if (t.empty() && !into_targets) {
      into_targets = true;
      continue;
    }
    (into_targets ? targets : sources).emplace_back(t);
  }

  check_pieces(split::split_refs(text, '|', '&'), text);
  check_pieces(split::split_refs(text, '|'), text);
  check_pieces(split::split_refs(text, kSeparators[selector % std::size(kSeparators)]), text);
  // The next three bits of the selector choose here, independently of the split above: selector 10
  // takes ',' there (10 % 8 = 2) and '&' here (10 >> 3 = 1).
  std::vector<std::string> top = type_text::split_top_level_type_text(text, kSeparators[(selector >> 3) % std::size(kSeparators)]);
  // These parts are owned strings, so they are looked up by content; their order is not checked.
  for (const std::string& p : top) check(text.find(p) != std::string_view::npos, "top-level parts come from the text");

  std::string_view stripped = split::strip_wrapping_parens(text);
  check(inside(stripped, text), "stripped text is inside the text");
  // All wrapping layers must go in one call: taking one at a time would turn "((a))" into "(a)",
  // then "a", and fail here.
  check(split::strip_wrapping_parens(stripped) == stripped, "stripping is idempotent");
  std::string_view trimmed = split::trim(text);
  // split_generic is given only trimmed, non-empty text, and its parts are checked against that
  // trimmed view.
  if (!trimmed.empty()) {
    if (auto generic = split::split_generic(trimmed)) {
      check(inside(generic->first, trimmed) && inside(generic->second, trimmed), "generic parts are inside the text");
      check(!generic->first.empty(), "a generic has a name");
    }
  }
  (void)split::is_wrapped_by(text, '(', ')');
  (void)split::is_wrapped_by(text, '<', '>');

  TypeTextKind kind = type_text::classify_type_text(text);
  check(!type_text::kind_name(kind).empty(), "a kind has a name");
  // The copy has the same characters at another address, so an answer that depended on bytes
  // beyond the view could differ.
  check(type_text::classify_type_text(std::string(text)) == kind, "classification depends on the text only");
  (void)type_text::classify_atomic_type_text(text);
  (void)type_text::is_number_literal(text);
  (void)type_text::is_bigint_literal(text);
  (void)type_text::is_promise_like_type_text(text);
  (void)type_text::contains_top_level_kind(text, kind);

  // `texts` ends with the first text, so it is never empty even without sources; `targets` may be.
  std::vector<std::string> texts = sources;
  texts.emplace_back(text);
  (void)type_text::is_array_like_type_texts(texts);
  (void)type_text::is_string_array_like_type_texts(texts);
  (void)type_text::is_kind_like_type_texts(texts, kind);
  (void)type_text::is_error_like_type_texts(texts, targets);
  (void)type_text::is_promise_like_type_texts(texts, targets);

  SimpleType parsed = unsafe_flow::parse_type_text(text);
  check(reference::parse(text) == parsed, "parsing reads the text as the plain reading does");
  (void)unsafe_flow::contains_any_like(parsed);
  (void)unsafe_flow::is_permissive_target(parsed);
  bool unsafe = unsafe_flow::has_unsafe_any_flow(texts, targets);
  // The reference gets the same texts in the same order, and the two answers must agree whether
  // the flow is unsafe or not.
  check(reference::has_unsafe_any_flow({texts.begin(), texts.end()}, {targets.begin(), targets.end()}) == unsafe,
        "the flow test answers as the plain comparison does");
  // Without targets the empty text is parsed instead, so the single-pair comparison runs for every
  // input.
  SimpleType target = unsafe_flow::parse_type_text(targets.empty() ? "" : targets[0]);
  check(unsafe_flow::is_unsafe_flow(parsed, target) == reference::is_unsafe_flow(parsed, target),
        "the flow of one pair is the plain comparison's");
  return 0;
}
