// See slash_commands.h.
#include "integration/slash_commands.h"

#include <sys/stat.h>

#include <system_error>

#include "base/atomic_file.h"
#include "base/confine_path.h"
#include "base/folders.h"

namespace slash_commands {

namespace fs = std::filesystem;

std::vector<AssetOutcome> write_slash_commands(const fs::path& project, bool force) {
  const fs::path base = project / ".claude";
  std::vector<AssetOutcome> outcomes;
  for (const ShippedFile& file : shipped_files()) {
    AssetOutcome outcome{AssetOutcome::Kind::Failed, std::string(file.path), {}};
    if (file.path.find("..") != std::string_view::npos || file.path.starts_with("/")) {
      outcome.error = "invalid asset path";
      outcomes.push_back(std::move(outcome));
      continue;
    }
    const fs::path target = base / file.path;
    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    if (existed && !force) {
      outcome.kind = AssetOutcome::Kind::AlreadyPresent;
      outcomes.push_back(std::move(outcome));
      continue;
    }
    // A folder on the way that links out of the project (a cloned `.claude
    // -> ~/elsewhere`) is refused before a folder is made where it leads.
    if (auto confined = base::confine_to_root(project, target.parent_path()); !confined) {
      outcome.error = "refusing " + target.parent_path().string() + ": " + confined.error().message();
      outcomes.push_back(std::move(outcome));
      continue;
    }
    std::error_code ec;
    base::make_folders(target.parent_path(), base::kPrivateFolderMode, ec);
    if (ec) {
      outcome.error = ec.message();
      outcomes.push_back(std::move(outcome));
      continue;
    }
    // A cloned repository may link these files anywhere: a link is written
    // through only when it stays inside the project.
    if (auto written = base::write_file_atomically(target, file.contents, {.create_parents = false, .links_within = project});
        !written) {
      outcome.error = written.error().one_line();
      outcomes.push_back(std::move(outcome));
      continue;
    }
    outcome.kind = existed ? AssetOutcome::Kind::Refreshed : AssetOutcome::Kind::Created;
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

}  // namespace slash_commands
