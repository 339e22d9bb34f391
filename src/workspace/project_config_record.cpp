/*
 * Converts the configuration record to and from JSON text through the shared records codec.
 */
#include "workspace/project_config_record.h"

namespace workspace {

base::Result<ProjectConfig> ProjectConfig::from_json_str(std::string_view text) {
  return records::from_text<ProjectConfig>(text);
}

std::string ProjectConfig::to_json_pretty() const { return records::to_pretty(*this); }

}  // namespace workspace
