// The project hooks: entries in `<project>/.claude/settings.json` that make
// the agent client call `cvn hook <name>` at fixed points of a session
// (recall at start, save before stopping, the graph tools instead of the
// client's own file tools). Hooks are per project; entries with the marker
// found in the user's `~/.claude/settings.json` are stale and removed.
//
// Synchronous file edits on the calling thread, no lock: the files are the
// client's, written through a temporary sibling.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "integration/hook_containers.h"

namespace hooks {

inline constexpr std::string_view kHooksMarker = "# corvane-hooks";

struct HookSpec {
  std::string event;
  std::optional<std::string> matcher;
  std::string command;
};

// The running executable between single quotes, each ' written as '\''.
std::string quoted_exe_path();
std::string quote_for_shell(std::string_view text);

// A command starting with python3 first checks that python3 exists, so a
// machine without it skips the hook instead of failing the tool call.
std::string with_python3_check(std::string_view command);

// The ten hooks with `quoted_exe` as the program.
std::vector<HookSpec> project_hook_set(std::string_view quoted_exe);

// Appends one entry per hook; fails ("settings must be an
// object", "hooks must be an object", "hooks.Stop must be an array")
// without changing the document.
base::Status add_hook_entries(nlohmann::json& settings, const std::vector<HookSpec>& hooks_to_add);
// Takes our entries out. With `created` (what an install recorded it made,
// hook_containers.h), an event list and the "hooks" object go only when cvn
// made them and this leaves them empty: every list of the user's stays,
// empty or not. Without a record, an event list, and then the "hooks"
// object, that this leaves empty is taken out (one empty already stays).
void remove_marked_hooks(nlohmann::json& settings, const HookContainers* created = nullptr);
bool has_marked_hooks(const nlohmann::json& settings);

// `.claude/settings.json` under `root`: the previous set removed, the ten
// entries appended, and what that made besides them recorded
// (hook_containers.h) for `cvn hooks --off`. A record that cannot be
// written is logged; the hooks are installed all the same.
base::Status install_project_hooks(const std::filesystem::path& root);

// ~/.claude/settings.json; "cannot determine home directory" without one.
base::Result<std::filesystem::path> global_settings_path();
// Takes the marked entries out of the user's file; a file that holds none
// (or no file) is left exactly as it is.
base::Status remove_global_hooks();
// The user's file's text mentions the marker (not parsed).
bool global_hooks_present();

// Settings files whose commands name an executable with the kernel's
// " (deleted)" suffix get the suffix removed as text (their own layout
// kept), when the result still parses: the user's two files, then the
// project's two. Never fails.
void repair_deleted_exe_paths(const std::optional<std::filesystem::path>& root);

}  // namespace hooks
