/*
 * Finds agents whose worktrees changed the same files and raises this with the squad.
 * find_conflicts only computes the pairs; scan_conflicts adds the chat notice, the escalations and
 * the log line for each pair. The escalation file is the memory between scans: an agent with a
 * conflict entry there is not escalated again until that entry is gone. master_pass runs the scan
 * first and then supervises the agents with live windows, so new escalations are written before
 * the supervisor looks.
 */
#include "squad/conflict_scan.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "conductor/branch_routines.h"
#include "conductor/escalation_file.h"
#include "conductor/git_helpers.h"
#include "conductor/master_risk.h"
#include "conductor/master_supervisor.h"
#include "squad/chat_log.h"
#include "squad/supervision_mode.h"
#include "squad/worktree_state.h"

namespace squad {
namespace {

bool has_conflict_escalation(const std::vector<Escalation>& escalations, std::string_view agent) {
  return std::any_of(escalations.begin(), escalations.end(),
                     [&](const Escalation& e) { return e.agent == agent && e.kind == "conflict"; });
}

}  // namespace

std::string conflict_text(const FileConflict& conflict) {
  return fmt::format("conflict: agents '{}' and '{}' are both editing {}", conflict.a, conflict.b,
                     fmt::join(conflict.files, ", "));
}

std::vector<FileConflict> find_conflicts(const std::filesystem::path& root, const std::vector<SwarmAgent>& agents) {
  std::string base = conductor::default_branch(root);
  std::vector<std::vector<std::string>> changed;
  for (const auto& agent : agents) {
    std::error_code ec;
    bool present = !agent.worktree.empty() && std::filesystem::is_directory(agent.worktree, ec);
    // An agent without a worktree folder still gets an empty list, because the loops below use one
    // index for both agents and changed.
    changed.push_back(present ? changed_paths(agent.worktree, base, "HEAD") : std::vector<std::string>{});
  }

  std::vector<FileConflict> conflicts;
  for (size_t i = 0; i < agents.size(); ++i) {
    for (size_t j = i + 1; j < agents.size(); ++j) {
      std::vector<std::string> shared;
      // set_intersection needs both inputs sorted, so this relies on changed_paths returning its
      // paths in order.
      std::set_intersection(changed[i].begin(), changed[i].end(), changed[j].begin(), changed[j].end(),
                            std::back_inserter(shared));
      if (!shared.empty()) conflicts.push_back({agents[i].window, agents[j].window, std::move(shared)});
    }
  }
  return conflicts;
}

std::vector<FileConflict> scan_conflicts(const std::filesystem::path& root, const std::vector<SwarmAgent>& agents) {
  std::vector<FileConflict> conflicts = find_conflicts(root, agents);
  if (conflicts.empty()) return conflicts;

  // Read once before the loop, so entries written during this scan do not hide later pairs. If A
  // overlaps with B and with C, both pairs are announced, and A ends up with the text of the
  // second.
  std::vector<Escalation> before = load_escalations(root);
  for (const auto& conflict : conflicts) {
    std::string text = conflict_text(conflict);
    bool a_escalated = has_conflict_escalation(before, conflict.a);
    bool b_escalated = has_conflict_escalation(before, conflict.b);
    // The chat hears of a pair only when neither agent was escalated before. If just one was, the
    // other still gets its escalation below, without a notice.
    if (!a_escalated && !b_escalated) {
      (void)append_chat_message(root, ChatMessage::create("system", "all", "conflict", text));
    }
    for (const auto& [agent, escalated] : {std::pair{conflict.a, a_escalated}, std::pair{conflict.b, b_escalated}}) {
      if (escalated) continue;
      auto lock = lock_conductor_dir(root);
      if (!lock) continue;
      // Loaded again under the lock, since the earlier list may be out of date and saving it would
      // undo changes made since.
      auto escalations = load_escalations(root);
      // Drops the agent's entries of every kind, so the conflict becomes its only escalation.
      std::erase_if(escalations, [&](const Escalation& e) { return e.agent == agent; });
      escalations.push_back(Escalation::create(agent, "conflict", text));
      (void)save_escalations(root, escalations);
    }
    master::log(root,
                fmt::format("conflict {} x {} \u2014 {}", conflict.a, conflict.b, fmt::join(conflict.files, ",")));
  }
  return conflicts;
}

void master_pass(const std::filesystem::path& root, std::string_view session, const std::vector<SwarmAgent>& agents,
                 master::AnsweredPrompts* answered) {
  // When tmux cannot list the session's windows this stays empty: the conflict scan still runs,
  // but no agent is supervised.
  std::set<std::string> live;
  if (auto windows = tmux_output({"list-windows", "-t", std::string(session), "-F", "#{window_name}"});
      windows && windows->success()) {
    for (const auto& line : conductor::split_git_lines(windows->stdout_text)) live.insert(line);
  }
  master::SupervisorOptions options;
  options.threshold = master::confidence_threshold();
  options.master_mode = default_is_master(root);
  options.answered = answered;
  (void)scan_conflicts(root, agents);
  for (const auto& agent : agents) {
    if (live.contains(agent.window)) master::supervise_agent(root, session, agent, options);
  }
}

}  // namespace squad
