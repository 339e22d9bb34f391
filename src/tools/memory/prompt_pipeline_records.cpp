/*
 * Reads a parsed pipeline spec into its record through the generic record codec.
 */
#include "tools/memory/prompt_pipeline_records.h"

namespace memory_tools {

base::Result<PipelineSpec> PipelineSpec::from_value(const nlohmann::json& spec) {
  return records::from_value<PipelineSpec>(spec);
}

}  // namespace memory_tools
