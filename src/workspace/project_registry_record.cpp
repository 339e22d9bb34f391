/*
 * Converts project entries and the registry to and from text through the records codec, checking
 * paths before writing.
 */
#include "workspace/project_registry_record.h"

#include "records/path_text.h"

namespace workspace {

base::Result<std::string> ProjectEntry::to_json_pretty() const {
  if (auto ok = records::check_path_is_utf8(path); !ok) return std::unexpected(ok.error());
  return records::to_pretty(*this);
}

base::Result<ProjectRegistry> ProjectRegistry::from_json_str(std::string_view text) {
  return records::from_text<ProjectRegistry>(text);
}

base::Result<std::string> ProjectRegistry::to_json_pretty() const {
  // The first bad path fails the whole registry, so no partial list comes back; an empty registry
  // passes.
  for (const auto& entry : projects)
    if (auto ok = records::check_path_is_utf8(entry.path); !ok) return std::unexpected(ok.error());
  return records::to_pretty(*this);
}

}  // namespace workspace
