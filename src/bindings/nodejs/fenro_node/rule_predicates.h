#pragma once
// The unsafe-any-flow test of the module, under its two JavaScript names.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fenro_core/record.h"
#include "fenro_node/napi.h"

namespace fenro_node::rule_predicates {

// The argument of "isUnsafeReturn" and "isUnsafeAssignment": the type texts of the value that
// flows and of the place it flows to. Read only, as an object or as [sources, targets].
struct UnsafeTypeFlowInput {
  std::vector<std::string> source_type_texts;
  std::vector<std::string> target_type_texts;

  static constexpr std::string_view kName = "UnsafeTypeFlowInput";
  static constexpr auto kFields = std::make_tuple(
      fenro::record::required("sourceTypeTexts", &UnsafeTypeFlowInput::source_type_texts),
      fenro::record::defaulted("targetTypeTexts", &UnsafeTypeFlowInput::target_type_texts));
};

// "isUnsafeReturn"(input) and "isUnsafeAssignment"(input): two function objects, one answer.
Napi::Value is_unsafe_return(const Napi::CallbackInfo& info);
Napi::Value is_unsafe_assignment(const Napi::CallbackInfo& info);

}  // namespace fenro_node::rule_predicates
