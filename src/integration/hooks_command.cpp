// See hooks_command.h.
#include "integration/hooks_command.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "base/home_folder.h"
#include "base/output.h"
#include "base/text.h"
#include "integration/project_hooks.h"
#include "workspace/agent_settings.h"

namespace hooks {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Any argument of this process, the program name included, exactly
// "hooks": the self-update's call has none and stays silent.
bool invoked_directly() {
  // The kernel separates arguments with NUL bytes, so "cvn", "hooks", "--off" are tested from
  // offsets 0, 4 and 10. If the file cannot be opened the string stays empty and the answer is
  // false, which means the silent mode.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\0', at);
    // A last argument without a closing NUL runs to the end of the text.
    if (end == std::string::npos) end = all.size();
    if (std::string_view(all).substr(at, end - at) == "hooks") return true;
    at = end + 1;
  }
  return false;
}

// A missing key or a parent of the wrong type makes the lookup throw, which counts as not active.
// The command is searched for the text rather than compared whole, so a full program path in front
// or options behind still match.
bool status_line_active(const json& global) {
  try {
    const json& command = global.at(json::json_pointer("/statusLine/command"));
    if (!command.is_string()) return false;
    const auto& text = command.get_ref<const std::string&>();
    return text.find("cvn daemon line") != std::string::npos || text.find("cvn status") != std::string::npos;
  } catch (const json::exception&) {
    return false;
  }
}

}  // namespace

// A read failure is printed as a state rather than returned, so callers carry on with the rest of
// their output.
void print_project_hook_status(const fs::path& root) {
  const fs::path path = root / ".claude" / "settings.json";
  std::error_code ec;
  (void)fs::status(path, ec);
  // An error while looking, such as a folder that may not be entered, is shown the same way as a
  // missing file.
  if (ec || !fs::exists(path, ec)) {
    base::write_stdout("  Project hooks (.claude/settings.json)   not installed\n    Run `cvn init` to enable.\n");
    return;
  }
  auto document = intent::read_settings_json(path, root);
  if (!document) {
    base::write_stdout("  Project hooks (.claude/settings.json)   unreadable\n");
    return;
  }
  // Marked hooks anywhere in the document select this text; the four lines are fixed and not
  // derived from the entries found.
  if (has_marked_hooks(*document)) {
    base::write_stdout(
        "  Project hooks (.claude/settings.json)   active\n"
        "    SessionStart  recall nudge\n"
        "    Stop          save gate\n"
        "    Edit/Write    recall gate\n"
        "    Bash          commit nudge\n");
    return;
  }
  base::write_stdout("  Project hooks (.claude/settings.json)   inactive\n    Run `cvn init` to enable.\n");
}

base::Status run_hooks_command(bool off, bool status) {
  // Decides only what is printed, namely the note and the install summary. The files are changed
  // in the same way whether it is true or false.
  const bool direct = invoked_directly();
  auto global_path = global_settings_path();
  if (!global_path) return std::unexpected(global_path.error());
  auto global = intent::read_settings_json(*global_path, base::home_folder());
  if (!global) return std::unexpected(global.error());

  std::error_code ec;
  fs::path project = fs::current_path(ec);
  // With an empty path the joined names below become relative, such as ".cvn.json"; calls that
  // need a root folder get "." in its place.
  if (ec) project.clear();
  // A failed lookup also counts as no config, and the install step is then skipped.
  const bool no_project_config = !fs::exists(project / ".cvn.json", ec);

  // Must come before the removal below, which edits the loaded document and would hide the stale
  // hooks this reports. Nothing is written in this branch.
  if (status) {
    base::write_stdout("\n");
    if (has_marked_hooks(*global))
      base::write_stdout(
          "  Global hook (~/.claude/settings.json)   stale (will be removed)\n"
          "    Corvane no longer uses global hooks — run `cvn hooks` to clean up.\n");
    else
      base::write_stdout(
          "  Global hook (~/.claude/settings.json)   none (init-gated)\n"
          "    Enforcement is per-project — run `cvn init` inside a repo to enable it.\n");
    base::write_stdout("\n");
    if (status_line_active(*global))
      base::write_stdout(
          "  statusLine (~/.claude/settings.json)    active\n"
          "    cvn daemon line  — renders \"cvn ok vX.Y.Z\" / \"cvn stale 14m\" / \"cvn down\"\n");
    else
      base::write_stdout(
          "  statusLine (~/.claude/settings.json)    not configured\n"
          "    Add to settings.json to surface daemon health in the prompt:\n"
          "      \"statusLine\": { \"type\": \"command\", \"command\": \"cvn daemon line\" }\n");
    base::write_stdout("\n");
    print_project_hook_status(project);
    base::write_stdout("\n");
    return {};
  }

  // Only a note: the cleanup of the global file still follows, with or without a project config.
  if (direct && no_project_config)
    base::write_stderr(
        "  Note: no .cvn.json found here — run `cvn init` first to enable per-project hooks.\n"
        "        Nothing to install globally (Corvane is fully init-gated).\n"
        "\n");
  // The removal works in place, so this copy is the only way to tell afterwards whether the file
  // held any hooks.
  const json global_before = *global;
  remove_marked_hooks(*global);
  const auto home = base::home_folder();

  if (off) {
    // Removing writes only what held hooks: a missing or clean file is
    // left as it is (an uninstall in an empty home creates nothing).
    const bool global_had_hooks = *global != global_before;
    if (global_had_hooks)
      if (auto written = intent::write_settings_json(*global_path, *global, home); !written) return written;
    std::string report = global_had_hooks ? "\n  ✓  Global hook   removed (~/.claude/settings.json)\n"
                                          : "\n  ✓  Global hook   none to remove (~/.claude/settings.json)\n";
    const fs::path project_settings = project / ".claude" / "settings.json";
    // Does not depend on .cvn.json, so hooks can still be taken out of a project whose config is
    // gone.
    if (fs::exists(project_settings, ec)) {
      auto document = intent::read_settings_json(project_settings, project.empty() ? fs::path(".") : project);
      if (!document) return std::unexpected(document.error());
      const json project_before = *document;
      // What the install made goes; every list the user had stays.
      const fs::path root = project.empty() ? fs::path(".") : project;
      // Loaded before the record is dropped below, because the removal needs it to tell lists made
      // by the install from the user's own.
      const std::optional<HookContainers> created = created_containers(root);
      remove_marked_hooks(*document, created ? &*created : nullptr);
      if (*document != project_before) {
        if (auto written =
                intent::write_settings_json(project_settings, *document, project.empty() ? fs::path(".") : project);
            !written)
          return written;
        report += "  ✓  Project hooks  removed (.claude/settings.json)\n";
      }
      // Comes after the settings write: if that fails, the record survives and a second run still
      // knows which containers to take out. It also runs when the document did not change, so a
      // leftover record goes too.
      if (auto forgotten = forget_created_containers(root); !forgotten) return forgotten;
    }
    // Printed in one piece at the end, so an error in the project part shows no success lines.
    base::write_stdout(report + "\n");
    return {};
  }

  // As for --off: only a file that held our entries is written.
  if (*global != global_before)
    if (auto written = intent::write_settings_json(*global_path, *global, home); !written) return written;
  // The config file is the switch for project hooks: without it this run only cleans the global
  // file.
  if (!no_project_config)
    if (auto installed = install_project_hooks(project.empty() ? fs::path(".") : project); !installed) return installed;
  if (direct) {
    base::write_stdout("\n  ✓  Global file   clean (~/.claude/settings.json — no Corvane hooks)\n");
    if (!no_project_config) base::write_stdout("  ✓  Project hooks installed (.claude/settings.json)\n");
    base::write_stdout("\n");
    // Reads the settings again from disk, so the state shown is what was really stored, not what
    // the install meant to write.
    print_project_hook_status(project);
    base::write_stdout(
        "\n"
        "  cvn hooks --off     disable\n"
        "  cvn hooks --status  check state\n"
        "  cvn init            enable per-project hooks\n"
        "\n");
  }
  return {};
}

}  // namespace hooks
