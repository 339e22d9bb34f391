// The squad tools over the squad's own files; see squad_tools.h.
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/json_text.h"
#include "base/text.h"
#include "conductor/agent_worktree.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"
#include "mcp/enum_argument.h"
#include "squad/chat_log.h"
#include "squad/chat_post.h"
#include "squad/conflict_scan.h"
#include "squad/roster.h"
#include "tools/workflow/squad_tools.h"
#include "tools/workflow/workflow_arguments.h"

namespace handlers_conductor {

namespace {

// The main repository whose `.conductor` holds the squad: the one whose
// roster names this worktree, else git's main worktree, else the root.
std::filesystem::path squad_root(const std::filesystem::path& root) {
  if (auto agent = squad::which_agent(root)) return agent->first;
  if (auto main = squad::main_repo_root(root)) return *main;
  return root;
}

std::string human_line(const std::filesystem::path& main) {
  const std::string fallback = "Human: present — reach them with squad_say(to=\"human\", text=\"…\").\n";
  auto text = squad::read_conductor_file(main, "profile.json");
  if (!text) return fallback;
  auto profile = base::parse_json_or_discarded(*text);
  if (!profile.is_object() || !profile.contains("name") || !profile["name"].is_string()) return fallback;
  const std::string name(base::trim_white_space(profile["name"].get_ref<const std::string&>()));
  if (name.empty()) return fallback;
  return fmt::format("Human: {} — reach them with squad_say(to=\"human\", text=\"…\").\n", name);
}

}  // namespace

mcp::ToolResult squad_say(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto text = handlers_workflow::string_arg(arguments, "text");
  if (!text) return std::unexpected("Missing text");
  const auto to = handlers_workflow::string_arg(arguments, "to");
  const auto thread = handlers_workflow::string_arg(arguments, "thread");
  const auto agent = squad::which_agent(state.root);
  if (!agent) return std::unexpected("not an agent worktree in a squad");
  const auto& [main, window] = *agent;
  const std::string recipient = squad::default_recipient(to, *text);
  const auto message =
      squad::ChatMessage::create(window, recipient, recipient == "all" ? "message" : "mention", *text, thread);
  if (auto ok = squad::append_chat_message(main, message); !ok)
    return std::unexpected(handlers_workflow::error_text(ok.error()));
  std::string posted = fmt::format("posted to the group as {} → {}", window, recipient);
  // A misspelt name (or a stray @word first in the text) is posted like any
  // message, but it reaches no agent: the sender learns it now.
  if (recipient == "all" || recipient == "human" || recipient == "master") return posted;
  std::vector<std::string> members;
  for (const auto& member : squad::load_swarm(main).agents) {
    if (member.window == recipient) return posted;
    members.push_back(member.window);
  }
  const std::string listed = members.empty() ? std::string("none") : fmt::format("{}", fmt::join(members, ", "));
  return posted + fmt::format("\nnote: no member of the squad is called '{}', so no agent gets this as a mention "
                              "(members: {}; or to=\"human\", to=\"all\")",
                              recipient, listed);
}

mcp::ToolResult squad_members(mcp::McpServerState& state, const nlohmann::json&) {
  // An agent's server is rooted at its worktree, which has no `.conductor`
  // of its own: the roster and the profile are the main repository's.
  const std::filesystem::path main = squad_root(state.root);
  const squad::Swarm swarm = squad::load_swarm(main);
  std::string text = human_line(main);
  if (swarm.agents.empty()) return text + "No agent teammates yet.";
  text += fmt::format("Teammates ({}):\n", swarm.agents.size());
  for (const auto& agent : swarm.agents)
    text += fmt::format("- @{0} — {1} · call with squad_say(to=\"{0}\", text=\"…\")\n", agent.window,
                        agent.title.empty() ? "(no task)" : agent.title);
  return text;
}

// The squad command's scan also pauses both agents of each overlap and
// replaces their open escalations (a pending question included); this tool
// is an agent's read-only look, so it only reports and leaves the pausing
// to the human's command.
mcp::ToolResult squad_conflicts(mcp::McpServerState& state, const nlohmann::json&) {
  const std::filesystem::path main = squad_root(state.root);
  const squad::Swarm swarm = squad::load_swarm(main);
  if (swarm.agents.empty()) return std::string("No squad in this repo. Start one: cvn squad new \"<feature>\"");
  const auto conflicts = squad::find_conflicts(main, swarm.agents);
  if (conflicts.empty()) return std::string("No conflicts \u2014 agents are working on disjoint files.");
  std::string text = fmt::format("{} conflict(s) detected:\n", conflicts.size());
  for (const auto& conflict : conflicts)
    text += fmt::format("  {} \u2a2f {} \u2014 {}\n", conflict.a, conflict.b, fmt::join(conflict.files, ", "));
  return text +
         "\nNothing was paused by this check. To pause the agents involved until you resolve it: cvn squad "
         "conflicts";
}

mcp::ToolResult squad_skill(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto task = handlers_workflow::string_arg(arguments, "task");
  if (!task) return std::unexpected("Missing task");
  auto action_argument = mcp::enum_argument(arguments, "action", {"recommend", "add"});
  if (!action_argument) return std::unexpected(action_argument.error());
  const std::string action = handlers_workflow::string_arg(arguments, "action").value_or("recommend");
  // The roster rewrite of "add" is the roster's own, under the `.conductor`
  // lock, so it never drops another writer's member.
  auto answer = squad::recommend_skill(state.root, action, *task);
  if (!answer) return std::unexpected(handlers_workflow::error_text(answer.error()));
  return *answer;
}

}  // namespace handlers_conductor
