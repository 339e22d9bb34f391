// See clients.h.
#include "integration/clients.h"

#include <functional>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/json_layout_edit.h"
#include "base/json_text.h"
#include "integration/codex_config.h"
#include "records/json_fault.h"

namespace install {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Cline's extension identifier in VS Code, the folder name its global
// storage uses.
constexpr std::string_view kClineExtension = "saoudrizwan.claude-dev";

// The argument has to be a relative path: joining with an absolute one discards the home folder
// and returns the argument alone.
std::optional<fs::path> under_home(const fs::path& relative) {
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / relative;
}

// Without a home folder the answer is false, so a detection built on this needs no home check of
// its own. One that calls found_on_path does, because PATH can be set when HOME is not.
bool home_folder_exists(const fs::path& relative) {
  auto path = under_home(relative);
  return path && is_folder(*path);
}

bool home_entry_exists(const fs::path& relative) {
  auto path = under_home(relative);
  return path && exists_any(*path);
}

// A client whose entry is written by one of the shared JSON merges.
class JsonClient : public ClientInstaller {
 public:
  // The pointer and the merge are passed separately but must name the same container. install
  // writes where the merge puts the entry, while is_configured, uninstall and the switched-off
  // note look where the pointer leads; "/mcp/corvane" goes with merge_opencode_entry, which writes
  // under "mcp".
  JsonClient(std::string_view name, fs::path relative, std::string pointer, MergeOperation merge,
             std::function<bool()> detect)
      : name_(name), relative_(std::move(relative)), pointer_(std::move(pointer)), merge_(std::move(merge)),
        detect_(std::move(detect)) {}
  std::string_view name() const override { return name_; }
  std::optional<fs::path> config_path() const override { return under_home(relative_); }
  // The home folder is tested first because some detections also search PATH. Without it a client
  // could count as detected although install could only fail with "HOME not set".
  bool detected() const override { return home_dir() && detect_(); }
  // The switch is read back from disk after the write, so the note reflects what the file now
  // holds. The test for Failed also guards the dereference of config_path: with no path,
  // write_json_entry has already failed.
  InstallOutcome install() const override {
    InstallOutcome outcome = write_json_entry(config_path(), merge_);
    // An entry the user switched off stays off; saying so keeps "added" or
    // "already configured" from reading as "cvn is on".
    if (outcome.kind != InstallOutcome::Kind::Failed && entry_switched_off(*config_path(), pointer_))
      outcome.note = "left switched off, as set in the file";
    return outcome;
  }
  std::optional<std::string> json_pointer() const override { return pointer_; }

 private:
  // Only a view is kept, so the name must outlive the installer. all_installers passes string
  // literals, which do.
  std::string_view name_;
  fs::path relative_;
  std::string pointer_;
  MergeOperation merge_;
  std::function<bool()> detect_;
};

// Apart from detection this installer only reads: install and uninstall return fixed outcomes
// without opening the file, while the inherited is_configured really looks the entry up.
class ClaudeCodeInstaller final : public ClientInstaller {
 public:
  std::string_view name() const override { return "Claude Code"; }
  std::optional<fs::path> config_path() const override { return under_home(".claude.json"); }
  bool detected() const override {
    return home_entry_exists(".claude.json") || home_folder_exists(".claude") || (home_dir() && found_on_path("claude"));
  }
  // The project's entry is `cvn init`'s `.mcp.json`; the user's own file
  // is the client's and stays untouched.
  InstallOutcome install() const override { return InstallOutcome::already_configured(); }
  // Used by the inherited is_configured. It reaches the user scope only; an entry kept under
  // "projects" for one folder is not seen through it.
  std::optional<std::string> json_pointer() const override { return "/mcpServers/corvane"; }
  // `claude mcp remove` edits this file; cvn does not.
  RemoveOutcome uninstall() const override { return RemoveOutcome::not_present(); }
  // A caller has to ask this before trusting uninstall, whose NotPresent is returned here whatever
  // the file holds.
  bool removed_through_file() const override { return false; }
};

class ClineInstaller final : public ClientInstaller {
 public:
  std::string_view name() const override { return "Cline"; }
  // Still names a path when no editor folder exists, falling back to the first candidate, so a
  // result here does not mean that install has a target. The list is empty only without a home
  // folder.
  std::optional<fs::path> config_path() const override {
    if (auto first = first_cline_settings()) return first;
    auto candidates = cline_settings_candidates();
    if (candidates.empty()) return std::nullopt;
    return candidates.front();
  }
  bool detected() const override { return first_cline_settings().has_value(); }
  InstallOutcome install() const override {
    // Tested before the search, which also comes back empty without a home folder and would then
    // blame a missing VS Code.
    if (!home_dir()) return InstallOutcome::failed("HOME not set");
    auto target = first_cline_settings();
    // Stopping here keeps write_json_entry from creating the whole folder chain for an editor that
    // is not there.
    if (!target) return InstallOutcome::failed("no VS Code user dir found");
    return write_json_entry(target, merge_standard_entry);
  }
  std::optional<std::string> json_pointer() const override { return "/mcpServers/corvane"; }
  // Every VS Code flavour's file: the one registration picked may since
  // have stopped being the first.
  RemoveOutcome uninstall() const override {
    // Without this check the candidate list would be empty and the loop would end in NotPresent,
    // hiding the real reason.
    if (!home_dir()) return RemoveOutcome::failed("HOME not set");
    RemoveOutcome result = RemoveOutcome::not_present();
    for (const auto& candidate : cline_settings_candidates()) {
      RemoveOutcome one = remove_json_entry(candidate, "/mcpServers/corvane");
      // A failure ends the loop at once, though an earlier candidate may already have been edited.
      // Running it again is harmless for those: they answer NotPresent the second time.
      if (one.kind == RemoveOutcome::Kind::Failed) return one;
      // One removal is enough for the total to be Removed, and a later NotPresent does not undo
      // it. With the entry in VSCodium's file alone, the three answers NotPresent, NotPresent,
      // Removed give Removed.
      if (one.kind == RemoveOutcome::Kind::Removed) result = one;
    }
    return result;
  }
};

class ZedInstaller final : public ClientInstaller {
 public:
  std::string_view name() const override { return "Zed"; }
  std::optional<fs::path> config_path() const override { return under_home(".config/zed/settings.json"); }
  bool detected() const override { return home_folder_exists(".config/zed") || (home_dir() && found_on_path("zed")); }
  std::optional<std::string> json_pointer() const override { return "/context_servers/corvane"; }

  // Follows the same steps as write_json_entry but handles a failed parse itself, to tell a
  // commented file from a broken one. Both failures return before the write, so the file stays as
  // it was.
  InstallOutcome install() const override {
    auto path = config_path();
    if (!path) return InstallOutcome::failed("HOME not set");
    const bool existed = exists_any(*path);
    json document = json::object();
    std::string original;
    if (!existed) {
      std::error_code ec;
      base::make_folders(path->parent_path(), base::kPrivateFolderMode, ec);
      if (ec) return InstallOutcome::failed("mkdir: " + ec.message());
    } else {
      auto text = read_text(*path);
      if (!text) return InstallOutcome::failed("read: " + text.error());
      try {
        document = base::parse_json_or_throw(*text);
      } catch (const json::exception& fault) {
        // Zed's own settings allow comments and trailing commas, which a
        // rewrite from parsed JSON would drop. A file that is broken
        // otherwise (cut short, say) holds no comment to blame.
        if (!json::parse(*text, nullptr, false, true).is_discarded())
          return InstallOutcome::failed("settings.json contains comments — edit manually");
        // Reached when the text fails even with comments ignored. An object with a // remark after
        // a member parses the second time and gets the message above; {"a":1,} fails both times
        // and ends here, since that option does not cover trailing commas.
        return InstallOutcome::failed(
            fmt::format("settings.json is not strict JSON ({}) — edit manually", records::json_fault(*text, fault)));
      }
      original = std::move(*text);
    }
    // zed_entry nests its "command" object, and the merge goes into it key by key, so a variable
    // the user set in "env" under "command" is kept. A "command" held as plain text is replaced by
    // our object.
    auto changed = merge_entry(document, "context_servers", zed_entry());
    if (!changed)
      return InstallOutcome::failed(fmt::format("{} in {}; left unchanged", changed.error(), path->string()));
    if (!*changed) return InstallOutcome::already_configured();
    std::string text;
    try {
      text = existed ? base::json_text_keeping_layout(original, document) : pretty_json(document);
    } catch (const json::exception& e) {
      return InstallOutcome::failed(std::string("serialize: ") + e.what());
    }
    if (auto written = write_client_file(*path, text); !written)
      return InstallOutcome::failed("write: " + written.error().one_line());
    return existed ? InstallOutcome::added() : InstallOutcome::created();
  }

  // A settings file with comments is one `install` refuses to rewrite.
  std::optional<std::string> entry_to_add_by_hand() const override {
    auto path = config_path();
    // A missing file needs no advice, because install can create it.
    if (!path || !exists_any(*path)) return std::nullopt;
    auto text = read_text(*path);
    // A file that parses strictly is left to install. The entry offered below comes from the same
    // zed_entry that install merges, so the manual and the automatic way give the same fields.
    if (!text || !base::parse_json_or_discarded(*text).is_discarded()) return std::nullopt;
    return fmt::format("add \"corvane\": {} to \"context_servers\" in {} by hand (cvn register leaves a file with "
                       "comments as it is)",
                       zed_entry().dump(), path->string());
  }

  // A settings file with comments cannot be rewritten without losing them;
  // the user is told what to take out.
  RemoveOutcome uninstall() const override {
    auto path = config_path();
    if (!path) return RemoveOutcome::failed("HOME not set");
    if (exists_any(*path)) {
      auto text = read_text(*path);
      // A read error is deliberately not handled here: it falls through to remove_json_entry,
      // which reads again and reports the reason.
      if (text && base::parse_json_or_discarded(*text).is_discarded()) {
        // On this branch the text is not strict JSON, so is_configured answers from its text
        // search. Without the check, a commented file that never mentioned the entry would be
        // reported as a failed removal.
        if (is_configured() != ConfigState::present()) return RemoveOutcome::not_present();
        return RemoveOutcome::failed(fmt::format(
            "{} holds comments; take \"corvane\" out of \"context_servers\" by hand (left unchanged)",
            path->string()));
      }
    }
    return remove_json_entry(path, "/context_servers/corvane");
  }

  // Unreadable from the shared check covers three cases: the file cannot be read, it is not strict
  // JSON, or it is JSON of the wrong shape. Only the second is decided again by the text search;
  // the other two keep their state and message.
  ConfigState is_configured() const override {
    auto path = config_path();
    if (!path) return ConfigState::no_file();
    ConfigState state = check_json_pointer(*path, "/context_servers/corvane");
    if (state.kind != ConfigState::Kind::Unreadable) return state;
    // A settings file with comments is still recognised by its text.
    auto text = read_text(*path);
    if (!text || !base::parse_json_or_discarded(*text).is_discarded()) return state;  // JSON of the wrong shape
    // The search is for the bare word anywhere in the text, so Present means here that the file
    // mentions it, not that an entry was parsed.
    return text->find("corvane") != std::string::npos ? ConfigState::present() : ConfigState::absent();
  }
};

// The file is TOML, so none of the shared JSON steps apply. The class supplies the path and the
// answer for a missing home folder, and leaves editing and checking to the codex functions.
class CodexInstaller final : public ClientInstaller {
 public:
  std::string_view name() const override { return "Codex CLI"; }
  std::optional<fs::path> config_path() const override { return under_home(".codex/config.toml"); }
  bool detected() const override { return home_folder_exists(".codex") || (home_dir() && found_on_path("codex")); }
  InstallOutcome install() const override {
    auto path = config_path();
    if (!path) return InstallOutcome::failed("HOME not set");
    return codex::install_codex_entry(*path);
  }
  RemoveOutcome uninstall() const override {
    auto path = config_path();
    if (!path) return RemoveOutcome::failed("HOME not set");
    return codex::remove_codex_entry(*path);
  }
  // With no pointer the inherited uninstall would answer NotPresent and the inherited
  // is_configured NoFile for any file, which is why both are overridden here.
  std::optional<std::string> json_pointer() const override { return std::nullopt; }
  ConfigState is_configured() const override {
    auto path = config_path();
    if (!path) return ConfigState::no_file();
    return codex::codex_entry_state(*path);
  }
};

}  // namespace

// The program sits one level deeper than in the other entries, under "command" / "path". The
// braces become an object because each inner list is a pair that starts with a text.
json zed_entry() {
  return json{{"command", {{"path", "cvn"}, {"args", json::array({"mcp"})}, {"env", json::object()}}},
              {"settings", json::object()}};
}

// The order is a priority: first_cline_settings takes the first candidate whose user folder
// exists, and config_path falls back to the front one. The Linux and macOS locations are listed on
// either system, without a platform test.
std::vector<fs::path> cline_settings_candidates() {
  auto home = home_dir();
  if (!home) return {};
  const fs::path tail = fs::path("globalStorage") / kClineExtension / "settings" / "cline_mcp_settings.json";
  return {*home / ".config/Code/User" / tail, *home / "Library/Application Support/Code/User" / tail,
          *home / ".config/VSCodium/User" / tail};
}

// Undoes the tail built in cline_settings_candidates, one parent for each part: the file,
// "settings", the extension's folder, "globalStorage", which leaves ".../User". The count of four
// has to change together with that tail.
fs::path vscode_user_folder(const fs::path& candidate) {
  return candidate.parent_path().parent_path().parent_path().parent_path();
}

// Tests the editor's user folder and not the settings file, so a target is found before the file
// exists; write_json_entry then creates the folders in between.
std::optional<fs::path> first_cline_settings() {
  for (const auto& candidate : cline_settings_candidates())
    if (exists_any(vscode_user_folder(candidate))) return candidate;
  return std::nullopt;
}

std::vector<std::unique_ptr<ClientInstaller>> all_installers() {
  std::vector<std::unique_ptr<ClientInstaller>> list;
  list.push_back(std::make_unique<ClaudeCodeInstaller>());
  list.push_back(std::make_unique<JsonClient>("Cursor", ".cursor/mcp.json", "/mcpServers/corvane",
                                              merge_standard_entry, [] { return home_folder_exists(".cursor"); }));
  // The ".codeium" folder alone is enough to detect this client. The "windsurf" folder below it
  // may be missing, as write_json_entry makes the parent folders of a new file.
  list.push_back(std::make_unique<JsonClient>(
      "Windsurf", ".codeium/windsurf/mcp_config.json", "/mcpServers/corvane", merge_standard_entry,
      [] { return home_folder_exists(".codeium/windsurf") || home_folder_exists(".codeium"); }));
  list.push_back(std::make_unique<ClineInstaller>());
  list.push_back(std::make_unique<JsonClient>("OpenCode", ".config/opencode/config.json", "/mcp/corvane",
                                              merge_opencode_entry, [] {
                                                return home_folder_exists(".config/opencode") ||
                                                       found_on_path("opencode") || found_on_path("oc");
                                              }));
  // Continue never reads an "mcpServers" object from its config.json (that
  // file lists servers elsewhere, as an array, and newer releases read
  // config.yaml instead); it does load every Claude-style JSON file in
  // ~/.continue/mcpServers/. A file of our own there is one the client
  // reads, and the user's config.json (often commented) stays untouched.
  list.push_back(std::make_unique<JsonClient>("Continue", ".continue/mcpServers/corvane.json", "/mcpServers/corvane",
                                              merge_continue_entry, [] { return home_folder_exists(".continue"); }));
  // Zed and Codex CLI have classes of their own because JsonClient cannot serve them: one settings
  // file may hold comments, the other is not JSON.
  list.push_back(std::make_unique<ZedInstaller>());
  list.push_back(std::make_unique<CodexInstaller>());
  list.push_back(std::make_unique<JsonClient>(
      "Gemini CLI", ".gemini/settings.json", "/mcpServers/corvane", merge_standard_entry,
      [] { return home_folder_exists(".gemini") || found_on_path("gemini"); }));
  return list;
}

}  // namespace install
