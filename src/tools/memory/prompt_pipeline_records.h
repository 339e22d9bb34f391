// The chain of prompt components a `code_prompt_pipeline` call runs: its
// steps in order, each naming a component, the input handed to it and an
// optional name under which later steps find its output. Read from the
// call's parsed `spec` object; running the steps is the tool's. The tool's
// schema and its presets call the input `inputs`; both names read.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/codec.h"

namespace memory_tools {

struct PipelineStep {
  std::string component;
  nlohmann::json input;  // any JSON value; null when not given
  std::optional<std::string> save_as;

  friend bool operator==(const PipelineStep&, const PipelineStep&) = default;
};

struct PipelineSpec {
  std::vector<PipelineStep> steps;  // an empty list reads; the tool refuses it

  // From the parsed `spec` argument; errors carry no position.
  static base::Result<PipelineSpec> from_value(const nlohmann::json& spec);

  friend bool operator==(const PipelineSpec&, const PipelineSpec&) = default;
};

}  // namespace memory_tools

template <>
struct records::RecordSchema<memory_tools::PipelineStep> {
  static constexpr std::string_view name = "PipelineStep";
  static auto fields() {
    using R = memory_tools::PipelineStep;
    return std::make_tuple(field("component", &R::component), field("input", &R::input).defaulted().alias("inputs"),
                           field("save_as", &R::save_as).optional());
  }
};

template <>
struct records::RecordSchema<memory_tools::PipelineSpec> {
  static constexpr std::string_view name = "PipelineSpec";
  static auto fields() { return std::make_tuple(field("steps", &memory_tools::PipelineSpec::steps)); }
};
