#include "dispatch/forget_command.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/canonical_path.h"
#include "base/output.h"
#include "cli/error_report.h"
#include "workspace/project_registry.h"

namespace dispatch {

namespace {

// A key that finds nothing removed nothing: the command failed.
base::Status report_not_found(std::string_view key) {
  base::eprint("Project '{}' not found.\n", key);
  base::write_stderr("Run 'cvn list' to see known projects.\n");
  return std::unexpected(cli::already_reported());
}

// Removes every entry of the found entry's project (its canonical path, so
// duplicates go too); when none of the stored paths equals that canonical
// form, the found entry itself goes, so a match always removes something.
// Returns the removed entry's name, or nothing when the key found nothing.
std::optional<std::string> remove_match(workspace::ProjectRegistry& registry, std::string_view key) {
  auto index = registry.find_index(key);
  if (!index) return std::nullopt;
  const workspace::ProjectEntry found = registry.projects[*index];
  const auto canonical = base::canonical_or_same(found.path);
  auto& projects = registry.projects;
  auto removed = std::remove_if(projects.begin(), projects.end(), [&](const workspace::ProjectEntry& entry) {
    return workspace::same_path(entry.path, canonical);
  });
  if (removed != projects.end())
    projects.erase(removed, projects.end());
  else
    projects.erase(projects.begin() + static_cast<std::ptrdiff_t>(*index));
  return found.name;
}

}  // namespace

base::Status run_forget(std::string_view key) {
  // A first look without the lock: a key that finds nothing changes
  // nothing, and no folder or lock file is made for it.
  auto peek = workspace::ProjectRegistry::load();
  if (peek) {
    if (auto match = peek->match(key); !match.ambiguity.empty()) {
      base::eprint("{}\n", match.ambiguity);
      return std::unexpected(cli::already_reported());
    }
  }
  if (!peek || !peek->find_index(key)) {
    return report_not_found(key);
  }

  std::optional<std::string> removed_name;
  auto updated = workspace::update_registry([&](workspace::ProjectRegistry& registry) {
    removed_name = remove_match(registry, key);
    return base::Result<workspace::RegistryUpdate>(workspace::RegistryUpdate{.save = removed_name.has_value()});
  });
  if (!updated) return updated;
  if (!removed_name) {
    // Another process removed it between the look and the lock.
    return report_not_found(key);
  }
  base::print("Removed '{}' from project list.\n", *removed_name);
  base::write_stdout("  (Remote graph data was NOT deleted)\n");
  return {};
}

}  // namespace dispatch
