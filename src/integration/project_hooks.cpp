// See project_hooks.h.
#include "integration/project_hooks.h"

#include <system_error>

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/home_folder.h"
#include "base/json_text.h"
#include "base/shell_word.h"
#include "integration/settings_entries.h"
#include "workspace/agent_settings.h"
#include "workspace/current_exe_path.h"

namespace hooks {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kEvents[] = {"SessionStart", "Stop", "PreToolUse", "PostToolUse", "UserPromptSubmit",
                                   "PreCompact"};

}  // namespace

std::string quote_for_shell(std::string_view text) { return base::shell_quoted(text); }

std::string quoted_exe_path() { return quote_for_shell(current_exe_path()); }

std::string with_python3_check(std::string_view command) {
  const size_t start = command.find_first_not_of(" \t\r\n\f\v");
  if (start != std::string_view::npos && command.substr(start).starts_with("python3"))
    return "command -v python3 >/dev/null 2>&1 || exit 0; " + std::string(command);
  return std::string(command);
}

std::vector<HookSpec> project_hook_set(std::string_view quoted_exe) {
  auto command = [&](std::string_view name) { return fmt::format("{} hook {} {}", quoted_exe, name, kHooksMarker); };
  return {
      {"SessionStart", std::nullopt, command("recall-nudge")},
      {"Stop", std::nullopt, command("save-gate")},
      {"PreToolUse", "Edit|Write|Bash", command("recall-gate")},
      {"PostToolUse", "Bash", command("save-nudge")},
      {"PreToolUse", "Grep", command("block")},
      {"PreToolUse", "Glob", command("block")},
      {"PreToolUse", "Read", command("block")},
      {"PreToolUse", "Edit", command("block")},
      {"PreToolUse", "Write", command("block")},
      {"PreToolUse", "Bash", command("block")},
  };
}

base::Status add_hook_entries(json& settings, const std::vector<HookSpec>& hooks_to_add) {
  if (!settings.is_object()) return base::fail("settings must be an object");
  auto found = settings.find("hooks");
  if (found != settings.end() && !found->is_object()) return base::fail("hooks must be an object");
  // Built on a copy: a list refused half-way leaves the document as it was.
  json edited = settings;
  if (json& section = edited["hooks"]; section.is_null()) section = json::object();
  for (const HookSpec& hook : hooks_to_add) {
    auto entries = hook_event_entries(edited, hook.event);
    if (!entries) return std::unexpected(entries.error());
    (*entries)->push_back(command_entry(with_python3_check(hook.command), hook.matcher ? &*hook.matcher : nullptr));
  }
  settings = std::move(edited);
  return {};
}

void remove_marked_hooks(json& settings, const HookContainers* created) {
  if (!settings.is_object()) return;
  auto section = settings.find("hooks");
  if (section == settings.end() || !section->is_object()) return;
  auto made_by_us = [&](std::string_view event) {
    return std::ranges::find(created->events, event) != created->events.end();
  };
  bool emptied_one = false;
  for (const char* event : kEvents) {
    auto entries = section->find(event);
    if (entries == section->end()) continue;
    // Without a record, an event list that held only our entries is taken
    // for ours. The record tells a list the user left empty, which we
    // then filled, from one we made.
    if (remove_marked_entries(*entries, {kHooksMarker}) && entries->empty() && (!created || made_by_us(event))) {
      section->erase(entries);
      emptied_one = true;
    }
  }
  const bool object_ours = created ? created->hooks_object : emptied_one;
  if (object_ours && section->empty()) settings.erase(section);
}

bool has_marked_hooks(const json& settings) {
  if (!settings.is_object()) return false;
  auto section = settings.find("hooks");
  if (section == settings.end() || !section->is_object()) return false;
  for (const char* event : kEvents) {
    auto entries = section->find(event);
    if (entries == section->end() || !entries->is_array()) continue;
    for (const auto& entry : *entries)
      if (is_marked_entry(entry, kHooksMarker)) return true;
  }
  return false;
}

namespace {

// The containers `hooks` would add to `settings` that are not there yet.
HookContainers containers_to_make(const json& settings, const std::vector<HookSpec>& hooks) {
  HookContainers made;
  const auto section = settings.find("hooks");
  made.hooks_object = section == settings.end() || section->is_null();
  for (const HookSpec& hook : hooks) {
    const bool there = !made.hooks_object && section->contains(hook.event) && (*section)[hook.event].is_array();
    if (!there && std::ranges::find(made.events, hook.event) == made.events.end()) made.events.push_back(hook.event);
  }
  return made;
}

}  // namespace

base::Status install_project_hooks(const fs::path& root) {
  const fs::path path = root / ".claude" / "settings.json";
  auto document = intent::read_settings_json(path, root);
  if (!document) return std::unexpected(document.error());
  // The previous set goes as --off would take it, so what the user had
  // before the first install is still told apart from what cvn made.
  const std::optional<HookContainers> recorded = created_containers(root);
  remove_marked_hooks(*document, recorded ? &*recorded : nullptr);
  const std::vector<HookSpec> hooks = project_hook_set(quoted_exe_path());
  const HookContainers made = document->is_object() ? containers_to_make(*document, hooks) : HookContainers{};
  if (auto added = add_hook_entries(*document, hooks); !added) return added;
  if (auto written = intent::write_settings_json(path, *document, root); !written) return written;
  if (auto remembered = remember_created_containers(root, made); !remembered)
    spdlog::warn("Not recording what the hooks added to {}: {}; `cvn hooks --off` will take out every list they "
                 "leave empty",
                 path.string(), remembered.error().one_line());
  return {};
}

base::Result<fs::path> global_settings_path() {
  auto home = base::home_folder();
  if (!home) return base::fail("cannot determine home directory");
  return *home / ".claude" / "settings.json";
}

base::Status remove_global_hooks() {
  auto path = global_settings_path();
  if (!path) return std::unexpected(path.error());
  auto document = intent::read_settings_json(*path, base::home_folder());
  if (!document) return std::unexpected(document.error());
  // The user's own file, which the client rewrites too: it is written only
  // when an entry of ours came out of it, never created or reformatted for
  // nothing (every server start calls this).
  if (!has_marked_hooks(*document)) return {};
  remove_marked_hooks(*document);
  return intent::write_settings_json(*path, *document, base::home_folder());
}

bool global_hooks_present() {
  auto path = global_settings_path();
  if (!path) return false;
  auto text = base::read_file(*path);
  return text && text->find(kHooksMarker) != std::string::npos;
}

void repair_deleted_exe_paths(const std::optional<fs::path>& root) {
  constexpr std::string_view kDeleted = " (deleted)";
  std::vector<std::pair<fs::path, std::optional<fs::path>>> files;  // file, folder its links may lead into
  if (auto home = base::home_folder()) {
    files.emplace_back(*home / ".claude" / "settings.local.json", *home);
    files.emplace_back(*home / ".claude" / "settings.json", *home);
  }
  if (root) {
    files.emplace_back(*root / ".claude" / "settings.local.json", *root);
    files.emplace_back(*root / ".claude" / "settings.json", *root);
  }
  for (const auto& [file, within] : files) {
    auto text = base::read_file(file);
    if (!text || text->find(kDeleted) == std::string::npos) continue;
    std::string repaired;
    repaired.reserve(text->size());
    for (size_t at = 0;;) {
      const size_t hit = text->find(kDeleted, at);
      repaired.append(*text, at, hit == std::string::npos ? std::string::npos : hit - at);
      if (hit == std::string::npos) break;
      at = hit + kDeleted.size();
    }
    if (!base::accept_json(repaired)) continue;
    (void)base::write_file_atomically(file, repaired, {.create_parents = false, .links_within = within});
  }
}

}  // namespace hooks
