// The project-wide passes after a full index; see project_passes.h.
#include "index/project_passes.h"

#include <mutex>

#include "index/interproc_refresh.h"

namespace indexing {

namespace {

// Runs two passes over the stored graph: a pattern pass kept in a mutex-guarded slot, where an
// empty slot counts as success, and the taint refresh, called directly.
std::mutex pattern_pass_mutex;
PatternPass installed_pattern_pass;  // guarded by pattern_pass_mutex

}  // namespace

void install_pattern_pass(PatternPass pass) {
  std::lock_guard lock(pattern_pass_mutex);
  installed_pattern_pass = std::move(pass);
}

base::Status recompute_patterns(const backend::Backend& backend, const std::filesystem::path& root) {
  PatternPass pass;
  {
    // The lock covers only the copy, so a long pass does not hold up an install, nor deadlock if
    // it installs one itself.
    std::lock_guard lock(pattern_pass_mutex);
    pass = installed_pattern_pass;
  }
  if (!pass) return {};
  return pass(backend, root);
}

base::Status interproc_taint(const backend::Backend& backend, const std::filesystem::path& root,
                             taint::KnownSummaries known) {
  auto refreshed = refresh_interproc_taint(backend, root, std::move(known), {}, UnreadableStoredFile::PassOver);
  if (!refreshed) return std::unexpected(refreshed.error());
  return {};
}

}  // namespace indexing
