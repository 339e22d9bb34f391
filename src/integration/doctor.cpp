// See doctor.h.
#include "integration/doctor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "backend/graph_location.h"
#include "base/state_files.h"
#include "base/atomic_file.h"
#include "base/home_folder.h"
#include "base/output.h"
#include "base/program_version.h"
#include "base/text.h"
#include "index/index_state.h"
#include "index/left_out_summary.h"
#include "index/structure_cache.h"
#include "integration/clients.h"
#include "integration/project_hooks.h"
#include "workspace/check_cache_record.h"
#include "workspace/daemon_files.h"
#include "workspace/daemon_settings.h"
#include "workspace/process_signals.h"
#include "workspace/project_config_record.h"
#include "records/json_file.h"

#ifndef CVN_INSTALL_ADDRESS
#define CVN_INSTALL_ADDRESS ""
#endif

namespace doctor {

namespace fs = std::filesystem;

namespace {

// Where the program's install script is published; a build setting, empty
// unless the build names one, so the fix never pipes an address nobody
// chose into a shell.
constexpr const char* kInstallAddress = CVN_INSTALL_ADDRESS;

bool can_stat(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

bool holds_corvane(const nlohmann::json& root) {
  if (!root.is_object()) return false;
  const auto servers = root.find("mcpServers");
  return servers != root.end() && servers->is_object() && servers->contains("corvane");
}

// The doctor's stricter reading of a version: every "."-piece after the
// leading "v"s must be a decimal number, else there is no version at all
// (so "1.0.0-beta" is never announced).
std::optional<std::vector<std::uint64_t>> version_numbers(std::string_view text) {
  while (text.starts_with('v')) text.remove_prefix(1);
  std::vector<std::uint64_t> numbers;
  while (true) {
    const auto dot = text.find('.');
    const std::string_view piece = text.substr(0, dot);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    numbers.push_back(value);
    if (dot == std::string_view::npos) return numbers;
    text.remove_prefix(dot + 1);
  }
}

std::optional<DoctorCheck> update_check_line() {
  const auto cache_file = integration::check_cache_path();
  if (!cache_file) return std::nullopt;
  const auto cache = records::read_json_file(*cache_file);
  if (!cache || !cache->is_object()) return std::nullopt;
  const auto seen = cache->find("latest_seen");
  if (seen == cache->end() || !seen->is_string()) return std::nullopt;
  const std::string stored = seen->get<std::string>();
  const auto stored_numbers = version_numbers(stored);
  const auto running_numbers = version_numbers(base::kProgramVersion);
  if (!stored_numbers || !running_numbers || !(*stored_numbers > *running_numbers)) return std::nullopt;
  return DoctorCheck{"update", CheckStatus::Warn,
                     fmt::format("v{} available (you have v{})", stored, base::kProgramVersion), "cvn update"};
}

DoctorCheck runtime_line() {
  if (auto node = find_on_path("node"))
    return {"runtime", CheckStatus::Pass, fmt::format("node on PATH ({})", node->string()), std::nullopt};
  std::string fix = "install Node 18+";
  if (*kInstallAddress != '\0') fix += fmt::format(", or use: curl -fsSL {}/install.sh | bash", kInstallAddress);
  return {"runtime", CheckStatus::Warn, "node not on PATH -- the npm shim (npx @corvane/cli) cannot run",
          std::move(fix)};
}

// `cvn register` writes no entry for Claude Code (the project's .mcp.json
// serves it), so its missing entry is mended by `cvn init` here, or by the
// client's own registration for every project.
constexpr const char* kClaudeCodeFix = "cvn init (this project's .mcp.json), or cvn install --global";

// Why the program a client entry starts cannot be started, if it cannot: an
// entry left naming the binary of a removed install is as broken as no
// entry, though the entry is there. A bare name is looked up on PATH (the
// binary check already speaks for `cvn`); a relative path depends on the
// client's working folder and is not judged.
std::optional<std::string> unstartable(const std::string& program) {
  if (program.find('/') == std::string::npos) {
    if (program == "cvn" || find_on_path(program)) return std::nullopt;
    return "which is not on PATH";
  }
  const fs::path path(program);
  if (!path.is_absolute()) return std::nullopt;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return "which does not exist";
  if (!S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0) return "which is not an executable file";
  return std::nullopt;
}

void client_lines(const fs::path& project, std::vector<DoctorCheck>& checks) {
  bool any_detected = false;
  bool any_configured = false;
  bool only_claude_code = true;
  for (const auto& installer : install::all_installers()) {
    const std::string name(installer->name());
    if (!installer->detected()) {
      checks.push_back({"client", CheckStatus::Skip, name + ": not detected", std::nullopt});
      continue;
    }
    any_detected = true;
    only_claude_code = only_claude_code && name == "Claude Code";
    const std::optional<std::string> by_hand = installer->entry_to_add_by_hand();
    const std::string register_fix = name == "Claude Code" ? kClaudeCodeFix : by_hand.value_or("cvn register");
    const auto config = installer->config_path();
    std::string shown = config ? config->string() : "<unknown path>";
    std::optional<fs::path> entry_file = config;
    install::ConfigState state = installer->is_configured();
    // Claude Code also reads the project's .mcp.json: an entry found in one
    // of its scopes is present, and the line names the file that holds it.
    if (state.kind != install::ConfigState::Kind::Present && name == "Claude Code") {
      if (const auto scopes = claude_code_scopes(project); !scopes.empty()) {
        state = install::ConfigState::present();
        if (scopes.front() == "project") {
          entry_file = project / ".mcp.json";
          shown = entry_file->string();
        }
      } else if (const auto pointer = installer->json_pointer()) {
        // A project .mcp.json that does not read is the broken wiring
        // itself: Claude Code skips it, and `cvn init` leaves it as it is.
        const fs::path shared = project / ".mcp.json";
        if (auto project_state = install::check_json_pointer(shared, *pointer);
            project_state.kind == install::ConfigState::Kind::Unreadable) {
          state = project_state;
          shown = shared.string();
        }
      }
    }
    switch (state.kind) {
      case install::ConfigState::Kind::Present: {
        any_configured = true;
        const auto pointer = installer->json_pointer();
        const auto program = entry_file && pointer ? install::entry_program(*entry_file, *pointer) : std::nullopt;
        if (const auto trouble = program ? unstartable(*program) : std::nullopt) {
          checks.push_back({"client", CheckStatus::Fail,
                            fmt::format("{}: corvane entry runs {}, {} ({})", name, *program, *trouble, shown),
                            fmt::format("point its command at an installed cvn, or remove the entry and run: {}",
                                        register_fix)});
          break;
        }
        checks.push_back({"client", CheckStatus::Pass, fmt::format("{}: corvane entry present ({})", name, shown),
                          std::nullopt});
        break;
      }
      case install::ConfigState::Kind::Absent:
        checks.push_back(
            {"client", CheckStatus::Warn, fmt::format("{}: no corvane entry in {}", name, shown), register_fix});
        break;
      case install::ConfigState::Kind::NoFile:
        checks.push_back({"client", CheckStatus::Warn,
                          fmt::format("{}: config file not created yet ({})", name, shown), register_fix});
        break;
      case install::ConfigState::Kind::Unreadable:
        checks.push_back({"client", CheckStatus::Fail,
                          fmt::format("{}: config unreadable ({}): {}", name, shown, state.message),
                          fmt::format("repair the syntax in {} then rerun: {}", shown, register_fix)});
        break;
    }
  }
  if (any_detected && !any_configured)
    checks.push_back({"client", CheckStatus::Fail, "no detected client has a corvane MCP entry",
                      only_claude_code ? kClaudeCodeFix : "cvn register (writes the entry into every detected client)"});
}

// The files the index left out, named: a gap in the graph is a finding,
// though nothing is broken. None when the index left nothing out.
std::optional<DoctorCheck> left_out_line(const fs::path& project) {
  indexing::StructureCache cache(project, {});
  cache.read_left_out_records();
  const indexing::SkippedFiles files = cache.left_out_files();
  if (files.empty()) return std::nullopt;
  return DoctorCheck{"left out", CheckStatus::Warn, indexing::left_out_summary(files),
                     "save such files as UTF-8, or raise the limit the line names, and they are indexed on their "
                     "next change"};
}

DoctorCheck index_line(const fs::path& project) {
  const fs::path graph = backend::graph_db_path(project);
  if (!can_stat(graph))
    return {"index", CheckStatus::Warn, fmt::format("no graph for this project yet ({})", graph.string()),
            "connect an MCP client (indexes automatically) or run: cvn watch"};
  // Where the indexing run writes its state: beside the graph.
  const indexing::IndexState state =
      indexing::load_index_state(indexing::index_state_file_path(graph, project), project);
  if (!state.last_index_at.empty() || state.node_count != 0)
    return {"index", CheckStatus::Pass,
            fmt::format("graph present ({} nodes, {} edges at last index)", state.node_count, state.edge_count),
            std::nullopt};
  return {"index", CheckStatus::Warn,
          "graph file exists but no completed index recorded -- first index may still be running",
          "wait for indexing to finish, or run: cvn watch"};
}

std::optional<std::uint32_t> parse_pid_text(std::string_view text) {
  text = base::trim(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

DoctorCheck session_line(const fs::path& project) {
  const fs::path pidfile = base::state_folder(project) / "cvn.pid";
  if (!can_stat(pidfile)) return {"session", CheckStatus::Pass, "no session pidfile (ok)", std::nullopt};
  if (const auto live = workspace::read_live_pid(project); live.alive)
    return {"session", CheckStatus::Pass, fmt::format("live MCP session (pid {})", live.pid), std::nullopt};
  const std::string text = base::read_state_file(project, "cvn.pid").value_or("");
  // The number may have been given to another program since: it is alive,
  // but no server of this project.
  if (const auto pid = parse_pid_text(text))
    return {"session", CheckStatus::Fail,
            fmt::format("stale pidfile {} (pid {} is {})", pidfile.string(), *pid,
                        workspace::process_exists(static_cast<pid_t>(*pid)) ? "another program now" : "dead"),
            "rm " + pidfile.string()};
  return {"session", CheckStatus::Fail, "unreadable pidfile " + pidfile.string(), "rm " + pidfile.string()};
}

// The string values the project's .mcp.json gives the corvane server in
// its `env`; none without such an entry.
workspace::AnswerSettings client_settings(const fs::path& project) {
  workspace::AnswerSettings settings;
  const auto shared = records::read_json_file(project / ".mcp.json");
  if (!shared || !holds_corvane(*shared)) return settings;
  const nlohmann::json& entry = (*shared)["mcpServers"]["corvane"];
  if (!entry.is_object() || !entry.contains("env") || !entry["env"].is_object()) return settings;
  for (const auto& [name, value] : entry["env"].items())
    if (value.is_string()) settings.emplace(name, value.get<std::string>());
  return settings;
}

DoctorCheck daemon_line(const fs::path& project) {
  const fs::path socket = workspace::daemon::socket_path(project);
  if (!can_stat(socket)) return {"daemon", CheckStatus::Pass, "no daemon socket (ok)", std::nullopt};
  if (workspace::daemon::socket_alive(socket)) {
    // A daemon keeps the settings it started with: a client whose entry
    // gives others is served with the daemon's, which it should know.
    if (const auto record = workspace::read_daemon_settings(project)) {
      const auto differing = workspace::differing_given_settings(*record, client_settings(project));
      if (!differing.empty())
        return {"daemon", CheckStatus::Warn,
                fmt::format("daemon alive ({}) but started with other settings than .mcp.json gives ({} differ) -- "
                            "its clients get the daemon's",
                            socket.string(), workspace::joined_names(differing)),
                fmt::format("end the agent sessions of this project and run: cvn daemon stop -p {} (the next "
                            "client starts it with its own settings)",
                            project.string())};
    }
    return {"daemon", CheckStatus::Pass, fmt::format("daemon alive ({})", socket.string()), std::nullopt};
  }
  return {"daemon", CheckStatus::Warn,
          fmt::format("stale daemon socket {} -- clients hang trying to connect", socket.string()),
          "rm " + socket.string()};
}

// A project configuration that does not read stops the MCP server at every
// start, so the client sees it crash again and again: named here, with the
// reader's own words. Said only when there is one and it fails.
std::optional<DoctorCheck> config_line(const fs::path& project) {
  const fs::path file = project / ".cvn.json";
  if (!can_stat(file)) return std::nullopt;
  auto config = workspace::ProjectConfig::load_existing(project);
  if (config) return std::nullopt;
  return DoctorCheck{"config", CheckStatus::Fail,
                     fmt::format("{} does not read, so the MCP server cannot start: {}", file.string(),
                                 config.error().one_line()),
                     fmt::format("repair the syntax in {} (or move it aside and run: cvn init)", file.string())};
}

// The program a hook command of ours starts: the first word, or the text
// between the single quotes the hooks write it in.
std::string hook_program(std::string_view command) {
  command = base::trim_white_space(command);
  if (!command.starts_with('\'')) return std::string(command.substr(0, command.find_first_of(" \t")));
  std::string program;
  for (std::size_t at = 1; at < command.size(); ++at) {
    if (command[at] != '\'') {
      program += command[at];
    } else if (command.substr(at, 4) == "'\\''") {
      program += '\'';
      at += 3;
    } else {
      break;
    }
  }
  return program;
}

// The project hooks cvn installed run the cvn that installed them, by its
// path: once that binary is moved or removed, every tool call of the agent
// fails its hook. None when every hook's program can start.
std::optional<DoctorCheck> hooks_line(const fs::path& project) {
  const fs::path settings = project / ".claude" / "settings.json";
  const auto document = records::read_json_file(settings);
  if (!document || !document->is_object() || !document->contains("hooks") || !(*document)["hooks"].is_object())
    return std::nullopt;
  std::vector<std::string> broken;
  for (const auto& [event, entries] : (*document)["hooks"].items()) {
    if (!entries.is_array()) continue;
    for (const auto& entry : entries) {
      if (!entry.is_object() || !entry.contains("hooks") || !entry["hooks"].is_array()) continue;
      for (const auto& hook : entry["hooks"]) {
        if (!hook.is_object() || !hook.contains("command") || !hook["command"].is_string()) continue;
        const std::string& command = hook["command"].get_ref<const std::string&>();
        if (command.find(hooks::kHooksMarker) == std::string::npos) continue;
        const std::string program = hook_program(command);
        if (program.empty() || std::ranges::find(broken, program) != broken.end()) continue;
        if (unstartable(program)) broken.push_back(program);
      }
    }
  }
  if (broken.empty()) return std::nullopt;
  return DoctorCheck{"hooks", CheckStatus::Fail,
                     fmt::format("project hooks in {} run {}, {}", settings.string(),
                                 base::escape_controls(broken.front()), *unstartable(broken.front())),
                     "cvn hooks (installs them again for the cvn you run it with), or cvn hooks --off"};
}

std::optional<DoctorCheck> scopes_line(const fs::path& project) {
  const auto scopes = claude_code_scopes(project);
  if (scopes.empty()) return std::nullopt;
  if (scopes.size() == 1)
    return DoctorCheck{"scopes", CheckStatus::Pass, fmt::format("corvane in one Claude Code scope ({})", scopes[0]),
                       std::nullopt};
  return DoctorCheck{"scopes", CheckStatus::Warn,
                     fmt::format("corvane registered in {} Claude Code scopes: {} -- duplicates can make tools "
                                 "uncallable",
                                 scopes.size(), fmt::join(scopes, ", ")),
                     "keep one scope, e.g. `claude mcp remove corvane -s user` or drop the entry from .mcp.json"};
}

const char* label(CheckStatus status) {
  switch (status) {
    case CheckStatus::Pass: return "PASS";
    case CheckStatus::Warn: return "WARN";
    case CheckStatus::Fail: return "FAIL";
    case CheckStatus::Skip: return "SKIP";
  }
  return "SKIP";
}

}  // namespace

std::optional<fs::path> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || !base::is_valid_utf8(path)) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view piece = rest.substr(0, colon);
    if (!piece.empty()) {
      const fs::path candidate = fs::path(std::string(piece)) / name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::vector<std::string> claude_code_scopes(const fs::path& project) {
  std::vector<std::string> scopes;
  const auto home = base::home_folder();
  if (!home) return scopes;
  const auto user = records::read_json_file(*home / ".claude.json");
  const auto shared = records::read_json_file(project / ".mcp.json");
  if (user && holds_corvane(*user)) scopes.push_back("user");
  if (user && user->is_object()) {
    const auto projects = user->find("projects");
    // The key is the project path as text. A path that is not UTF-8 has no
    // exact text: with its bad bytes replaced it could name another
    // project's entry, so it matches none.
    const std::string key = project.string();
    if (base::is_valid_utf8(key) && projects != user->end() && projects->is_object()) {
      const auto entry = projects->find(key);
      if (entry != projects->end() && holds_corvane(*entry)) scopes.push_back("local");
    }
  }
  if (shared && holds_corvane(*shared)) scopes.push_back("project");
  return scopes;
}

std::vector<DoctorCheck> run_checks(const fs::path& project) {
  std::vector<DoctorCheck> checks;
  if (auto cvn = find_on_path("cvn"))
    checks.push_back({"binary", CheckStatus::Pass,
                      fmt::format("cvn on PATH ({}) v{}", cvn->string(), base::kProgramVersion), std::nullopt});
  else
    checks.push_back({"binary", CheckStatus::Fail, "cvn not found on PATH (client configs invoke bare `cvn`)",
                      "npx @corvane/cli@latest install --global, or add the cvn install dir to PATH"});
  if (auto update = update_check_line()) checks.push_back(std::move(*update));
  checks.push_back(runtime_line());
  client_lines(project, checks);
  // The project checks of a folder that is not there would read as a
  // project never indexed, with a fix that cannot work.
  std::error_code ec;
  if (!fs::is_directory(project, ec)) {
    checks.push_back({"project", CheckStatus::Fail,
                      fmt::format("{} is not a folder (it does not exist or is a file)", project.string()),
                      "pass an existing project folder with -p"});
    return checks;
  }
  if (auto config = config_line(project)) checks.push_back(std::move(*config));
  checks.push_back(index_line(project));
  if (auto left_out = left_out_line(project)) checks.push_back(std::move(*left_out));
  checks.push_back(session_line(project));
  checks.push_back(daemon_line(project));
  if (auto hooks = hooks_line(project)) checks.push_back(std::move(*hooks));
  if (auto scopes = scopes_line(project)) checks.push_back(std::move(*scopes));
  return checks;
}

std::string format_report(const fs::path& project, const std::vector<DoctorCheck>& checks) {
  std::string report = fmt::format("cvn doctor v{} -- project {}\n\n", base::kProgramVersion, project.string());
  std::size_t width = 0;
  for (const auto& check : checks) width = std::max(width, std::string_view(check.name).size());
  std::size_t counts[4] = {0, 0, 0, 0};
  for (const auto& check : checks) {
    ++counts[static_cast<int>(check.status)];
    report += fmt::format("{} {:<{}}  {}", label(check.status), check.name, width, check.detail);
    if (check.fix) report += " -- fix: " + *check.fix;
    report += '\n';
  }
  report += fmt::format("\nsummary: {} pass, {} warn, {} fail, {} skip\n", counts[0], counts[1], counts[2], counts[3]);
  return report;
}

bool run_doctor(const fs::path& folder) {
  std::error_code ec;
  fs::path project = fs::canonical(folder, ec);
  if (ec) project = folder;
  const auto checks = run_checks(project);
  base::write_stdout(format_report(project, checks));
  return std::any_of(checks.begin(), checks.end(),
                     [](const DoctorCheck& check) { return check.status == CheckStatus::Fail; });
}

}  // namespace doctor
