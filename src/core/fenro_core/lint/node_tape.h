#pragma once
// A syntax node as the JavaScript host's value was walked once, flat: what `runNativeLintRule`
// reads instead of converting the value property by property.
//
// The walk visits the value as the conversion of JavaScript values into JSON values does (own
// enumerable string keys in their order, properties whose value is undefined left out, array
// elements by index) and writes one op per value: a string (its length in UTF-16 code units),
// a number (its value next in `nums`), an object (its number of entries, each a key and a
// value), an array (its length in the next op, then the elements), null, true or false. A key
// is a string, or one op for a key of kTapeKeys (the keys of the node's own form). The strings
// themselves follow one another in `text`, as the UTF-8 the conversion makes of each (a lone
// surrogate becomes U+FFFD).
//
//   NodeTape tape{ops, nums, text, ascii};
//   LintNode node;
//   if (read_plain_lint_node(tape, node)) ...                            // the common case
//   else if (std::optional<Json> v = tape_value(tape)) read_lint_node(std::move(*v));  // its error
//
// Numbers become JSON numbers by the conversion's rule: whole numbers 0..4294967295 unsigned,
// -2147483648..-1 signed, every other number a float.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "fenro_core/lint/types.h"
#include "fenro_core/rpc.h"

namespace fenro::lint {

// Keys that the walk writes as their position in this list instead of their text.
inline constexpr std::string_view kTapeKeys[] = {"kind",     "range",      "text",      "typeTexts",     "propertyNames",
                                                 "fields",   "children",   "childLists", "start",        "end"};

struct NodeTape {
  enum Op : std::uint32_t { String = 0, Number = 1, Object = 2, Array = 3, Null = 4, True = 5, False = 6, Key = 7 };
  // The low bits of an op say what comes; the bits above them its length or entry count.
  static constexpr unsigned kShift = 3;
  static constexpr std::uint32_t kOpMask = (1u << kShift) - 1;

  std::span<const std::uint32_t> ops;
  std::span<const double> nums;
  std::string_view text;
  // Every string is ASCII, so its length in bytes is its length in code units.
  bool ascii = false;
};

// Reads the node the tape stands for into `out` (a new node), when it reads as one the direct
// way: every part of the node's form where the node reader expects it. False for anything else
// (a value of the wrong kind, a missing key, too deep a tree, keys that the conversion would
// merge), which tape_value and read_lint_node then answer, with the reader's error; `out` is
// then left half read.
bool read_plain_lint_node(const NodeTape& tape, LintNode& out);

// The JSON value that the conversion makes of the walked value. None when the tape does not
// stand for one value: it is cut short or overlong, or a string's length splits a character
// (two strings whose lone surrogates paired up in `text`).
std::optional<Json> tape_value(const NodeTape& tape);

}  // namespace fenro::lint
