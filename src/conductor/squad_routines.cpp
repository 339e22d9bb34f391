#include "conductor/squad_routines.h"

#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/output.h"
#include "base/text.h"
#include "conductor/branch_routines.h"
#include "conductor/squad_files.h"

namespace squad {
namespace {

// tmux answers at once unless its server is wedged; a wedged server must
// not hang the supervisor's loop.
constexpr std::chrono::seconds kTmuxTimeout{20};

std::optional<nlohmann::json> read_roster(const std::filesystem::path& root) {
  return read_conductor_json(root, "swarm.json");
}

std::string string_at(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::filesystem::path conductor_dir(const std::filesystem::path& root) { return root / kConductorFolderName; }

std::string session_name(const std::filesystem::path& root) {
  // The repository is named by the folder the path means: `cvn conductor`
  // runs on "." by default, and its agents must land in the session the
  // squad commands (which hold an absolute root) look for and end.
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(root, ec);
  if (ec) folder = root;
  folder = folder.lexically_normal();
  std::string name = folder.filename().string();
  if (name.empty() || name == "." || name == "..") name = folder.parent_path().filename().string();
  if (name.empty() || name == "." || name == "..") name = "swarm";
  std::string session = "conductor-";
  for (size_t at = 0; at < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[at]);
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    session.push_back(keep ? static_cast<char>(c) : '_');
    at += c < 0x80 ? 1 : std::max<size_t>(1, base::utf8_sequence_length(name, at));
  }
  return session;
}

Swarm load_swarm(const std::filesystem::path& root) {
  Swarm swarm{session_name(root), {}};
  auto path = conductor_path(root, "swarm.json", base::StateAccess::Read);
  if (!path) {
    // A planted link is no roster: say so, and leave it (and what it leads
    // to) alone.
    base::eprint("warning: {}; the squad starts empty\n", path.error().one_line());
    return swarm;
  }
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) return swarm;
  auto text = read_conductor_file(root, "swarm.json");
  nlohmann::json parsed = text ? base::parse_json_or_discarded(*text) : nlohmann::json();
  if (!text || parsed.is_discarded()) {
    // An earlier backup is kept: the rename would put this roster over the
    // one saved the last time, which may be the only list of the agents.
    auto backup = conductor_dir(root) / "swarm.json.bak";
    for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(backup, ec)); ++n)
      backup = conductor_dir(root) / fmt::format("swarm.json.bak.{}", n);
    std::filesystem::rename(*path, backup, ec);
    base::eprint(
        "warning: .conductor/swarm.json was corrupt ({}); backed up to {} and starting empty \u2014 run: cvn "
        "squad new \"<feature>\" ...\n",
        text ? "invalid JSON" : text.error().one_line(), backup.string());
    return swarm;
  }
  if (!parsed.is_object() || !parsed.contains("agents") || !parsed["agents"].is_array()) return swarm;
  for (const auto& entry : parsed["agents"]) {
    if (!entry.is_object()) continue;
    SwarmAgent agent{string_at(entry, "branch"), string_at(entry, "worktree"), string_at(entry, "title"), {}};
    agent.window = conductor::slugify(agent.title);
    agent.launched = !string_at(entry, "tmux").empty();
    swarm.agents.push_back(std::move(agent));
  }
  return swarm;
}

base::Result<std::vector<std::string>> resolve_targets(const std::vector<SwarmAgent>& agents,
                                                      std::string_view selector) {
  std::vector<std::string> names;
  if (base::ascii_lower(base::trim_white_space(selector)) == "all") {
    for (const auto& agent : agents) names.push_back(agent.window);
    return names;
  }
  size_t start = 0;
  while (start <= selector.size()) {
    size_t end = selector.find(',', start);
    if (end == std::string_view::npos) end = selector.size();
    std::string item(base::trim_white_space(selector.substr(start, end - start)));
    start = end + 1;
    if (item.empty()) continue;
    // A position may carry one leading "+" ("+1"), as a shell user types it.
    std::string digits = item.starts_with('+') ? item.substr(1) : item;
    bool numeric = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    if (numeric) {
      item = digits;
      unsigned long long position = 0;
      try {
        position = std::stoull(item);
      } catch (...) {
        position = 0;
      }
      if (position < 1 || position > agents.size()) {
        return base::fail("agent index {} out of range (1..{})", item, agents.size());
      }
      names.push_back(agents[position - 1].window);
      continue;
    }
    bool found = false;
    for (const auto& agent : agents) {
      if (agent.window == item) {
        names.push_back(agent.window);
        found = true;
        break;
      }
    }
    if (!found) return base::fail("no agent matches '{}'", item);
  }
  if (names.empty()) return base::fail("no targets resolved from '{}'", selector);
  return names;
}

base::Result<base::ProcessOutput> tmux_output(const std::vector<std::string>& args) {
  base::ProcessRequest request;
  request.argv = {"tmux"};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.timeout = kTmuxTimeout;
  return base::run_process(request);
}

base::Status tmux(const std::vector<std::string>& args) {
  auto ran = tmux_output(args);
  if (!ran) return base::fail(ran.error());
  if (!ran->success()) return base::fail("tmux {} failed", fmt::join(args, " "));
  return {};
}

base::Status send_text(std::string_view target, std::string_view text) {
  if (auto typed = tmux({"send-keys", "-l", "-t", std::string(target), "--", std::string(text)}); !typed) {
    return typed;
  }
  return tmux({"send-keys", "-t", std::string(target), "Enter"});
}

std::string strip_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x1b') {
      out.push_back(text[i]);
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && !((text[j] >= 'a' && text[j] <= 'z') || (text[j] >= 'A' && text[j] <= 'Z'))) ++j;
    i = j;  // the letter itself is dropped too (or the text ends)
  }
  return out;
}

std::optional<AgentMode> agent_mode(const std::filesystem::path& root, std::string_view window) {
  auto roster = read_roster(root);
  if (!roster || !roster->is_object() || !roster->contains("agents") || !(*roster)["agents"].is_array())
    return std::nullopt;
  for (const auto& entry : (*roster)["agents"]) {
    if (!entry.is_object()) continue;
    std::string name = string_at(entry, "window");
    if (name.empty()) name = conductor::slugify(string_at(entry, "title"));
    if (name != window) continue;
    auto it = entry.find("mode");
    if (it == entry.end() || !it->is_string()) return std::nullopt;
    // Only the word "master" hands the agent to the supervisor; any other
    // text is the human's, so a mistyped word never answers prompts unasked.
    std::string mode = base::ascii_lower(base::trim_white_space(it->get<std::string>()));
    return mode == "master" ? AgentMode::Master : AgentMode::Manual;
  }
  return std::nullopt;
}

base::Result<workspace::FileLock> lock_conductor_dir(const std::filesystem::path& root) {
  return workspace::FileLock::acquire_owned_folder(root, kConductorFolderName);
}

}  // namespace squad
