#pragma once
// Helpers of the wire-record tests: read a record from a JSON value or from JSON text and give
// back either the written value or the error's display text.
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "fenro_core/record.h"
#include "fenro_core/rpc.h"

namespace fenro::wire_testing {

inline Json J(std::string_view text) { return Json::parse(text); }

// The outcome of a read as one text: "ok" or the error's display text.
template <class T>
std::string status_text(const Result<T>& r) {
  return r.ok() ? std::string("ok") : r.error().to_string();
}

template <class T>
std::string value_outcome(std::string_view text) {
  return status_text(record::from_value<T>(J(text)));
}
template <class T>
std::string text_outcome(std::string_view text) {
  return status_text(record::from_text<T>(text));
}

// Reads from a JSON value and writes the record back as compact JSON text.
template <class T>
std::string value_round_trip(std::string_view text) {
  auto r = record::from_value<T>(J(text));
  if (!r.ok()) return "error: " + r.error().to_string();
  return record::to_value(r.value()).dump();
}
template <class T>
std::string text_round_trip(std::string_view text) {
  auto r = record::from_text<T>(text);
  if (!r.ok()) return "error: " + r.error().to_string();
  return record::to_value(r.value()).dump();
}

// A reply captured from the real API server, as the text it sent.
inline std::string reply_fixture(std::string_view name) {
  std::ifstream in(std::string(FENRO_SOURCE_DIR) + "/tests/fixtures/api_replies/" + std::string(name) + ".json");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace fenro::wire_testing
