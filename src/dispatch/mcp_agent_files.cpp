// See mcp_agent_files.h.
#include "dispatch/mcp_agent_files.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include "base/atomic_file.h"
#include "base/canonical_path.h"
#include "base/output.h"
#include "base/project_cache.h"
#include "integration/project_hooks.h"
#include "workspace/agent_instructions.h"

namespace dispatch {

namespace fs = std::filesystem;

namespace {

// Holds the root of a launch that found no `.cvn` folder.
constexpr const char* kNewWorkspaceVariable = "CVN_LAUNCH_NEW_WORKSPACE";

bool exists_any(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// True unless a launch for this root saw it without `.cvn`.
bool had_workspace_at_launch(const fs::path& root) {
  const char* noted = std::getenv(kNewWorkspaceVariable);
  if (noted != nullptr && base::canonical_or_same(noted) == root) return false;
  return exists_any(root / ".cvn");
}

}  // namespace

void note_workspace_at_launch(const fs::path& project) {
  const fs::path root = base::canonical_or_same(project);
  const char* noted = std::getenv(kNewWorkspaceVariable);
  if (noted != nullptr && base::canonical_or_same(noted) == root) return;
  if (exists_any(root / ".cvn"))
    ::unsetenv(kNewWorkspaceVariable);
  else
    ::setenv(kNewWorkspaceVariable, root.c_str(), 1);
}

void prepare_agent_client_files(const fs::path& root) {
  // A tree that cannot be written (a read-only mount) is served as it is:
  // none of the project's client files can be made there.
  const bool writable = !base::folder_is_read_only(root);
  const fs::path claude_md = root / "CLAUDE.md";
  if (writable && !exists_any(claude_md)) {
    if (auto written = base::write_file_atomically(claude_md, workspace::CLAUDE_MD_TEMPLATE,
                                                   {.create_parents = false, .links_within = root});
        !written)
      base::eprint("Warning: could not write CLAUDE.md: {}\n", written.error().one_line());
    else
      base::eprint("Created CLAUDE.md with code graph instructions (was missing)\n");
  }

  if (writable) hooks::repair_deleted_exe_paths(root);
  if (auto tidied = hooks::remove_global_hooks(); !tidied)
    base::eprint("Warning: could not tidy global settings: {}\n", tidied.error().one_line());

  const bool had_workspace = had_workspace_at_launch(root);
  // Consumed: what this server starts (agents, tools) must not inherit it.
  ::unsetenv(kNewWorkspaceVariable);
  if (writable && !exists_any(root / ".claude" / "settings.json") && had_workspace)
    if (auto installed = hooks::install_project_hooks(root); !installed)
      base::eprint("Warning: could not install project hooks: {}\n", installed.error().one_line());
}

}  // namespace dispatch
