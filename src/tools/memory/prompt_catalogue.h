// The fixed catalogue of the prompt tools: nine prompt components (Markdown
// templates about one symbol, with {{slot}} places filled from the graph)
// and four pipeline presets chaining them. Built fresh on each call; the
// order of the lists is the order of every listing and error text.
#pragma once

#include <string>
#include <vector>

#include "tools/memory/prompt_pipeline_records.h"

namespace handlers_prompt {

struct PromptComponent {
  std::string name;
  std::string description;
  std::string template_text;
  std::vector<std::string> inputs;
};

struct PipelinePreset {
  std::string name;
  std::string description;
  std::vector<memory_tools::PipelineStep> steps;
};

std::vector<PromptComponent> builtin_components();
std::vector<PipelinePreset> builtin_presets();

}  // namespace handlers_prompt
