// Building and re-reading the dashboard's state; see squad_app.h.
#include "squad_ui/squad_app.h"

#include <algorithm>
#include <thread>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "squad/chat_log.h"
#include "squad_ui/git_run.h"
#include "squad_ui/squad_ops.h"

namespace squad_tui {
namespace {

// Summaries of every agent's log: the unchanged ones cost one stat, the
// changed ones are read on up to four threads at once.
std::map<std::string, AgentStats> read_all_stats(RunLogCache& cache, const std::filesystem::path& root,
                                                 const std::vector<squad::SwarmAgent>& agents) {
  std::vector<AgentStats> results(agents.size());
  const size_t workers = std::min<size_t>(4, agents.size());
  if (workers <= 1) {
    for (size_t i = 0; i < agents.size(); ++i) results[i] = cache.stats(run_log_path(root, agents[i].window));
  } else {
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w) {
      threads.emplace_back([&, w] {
        for (size_t i = w; i < agents.size(); i += workers)
          results[i] = cache.stats(run_log_path(root, agents[i].window));
      });
    }
    for (auto& thread : threads) thread.join();
  }
  std::map<std::string, AgentStats> stats;
  // A later agent with the same window replaces the earlier entry.
  for (size_t i = 0; i < agents.size(); ++i) stats[agents[i].window] = std::move(results[i]);
  return stats;
}

std::string diff_view_text(const std::string& worktree) {
  auto stat = git_run(worktree, {"--no-pager", "diff", "--stat", "HEAD"});
  auto diff = git_run(worktree, {"--no-pager", "diff", "HEAD"});
  std::string kept;
  size_t start = 0, lines = 0;
  const std::string& text = diff.out;
  while (start < text.size() && lines < 400) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (lines) kept += '\n';
    kept.append(text, start, end - start);
    ++lines;
    start = end + 1;
  }
  if (base::trim_white_space(stat.out).empty() && base::trim_white_space(kept).empty())
    return "no uncommitted changes";
  return stat.out + "\n" + kept;
}

}  // namespace

bool line_matches(std::string_view search, const StyledLine& line) {
  if (search.empty()) return false;
  return base::to_lower_unicode(line_text(line)).find(base::to_lower_unicode(search)) != std::string::npos;
}

SquadApp SquadApp::create(const std::filesystem::path& root) {
  SquadApp app;
  app.root = root;
  app.update_available = squad_ops().cached_newer_version();
  for (const auto& message : squad::read_chat(root)) app.chat_seen_ts = std::max(app.chat_seen_ts, message.ts);
  return app;
}

void SquadApp::refresh() {
  auto& ops = squad_ops();
  if (auto swarm = ops.load_swarm(root)) {
    session = swarm->session;
    agents = swarm->agents;
  }
  if (!agents.empty() && focus >= agents.size()) focus = agents.size() - 1;
  auto windows = ops.session_windows ? ops.session_windows(session) : SessionWindows{};
  open_windows = std::move(windows.open);
  session_live = windows.live;
  escalations = ops.open_escalations(root);
  master_mode = ops.default_is_master(root);
  branch = current_branch(root).value_or("");
  run_mode = ops.read_run_mode(root);
  if (run_mode.empty()) run_mode = "autonomous";
  stats = read_all_stats(*logs, root, agents);
  load_focused();
}

void SquadApp::load_focused() {
  if (!has_focus()) {
    loaded_agent.reset();
    transcript.clear();
    diff_text.clear();
    focused_status.clear();
    failure_line.clear();
    ++view_version;
    return;
  }
  const auto& agent = agents[focus];
  std::string status = squad_ops().read_agent_status(root, agent.window);
  // Only a run that ended badly wrote its reason into the log; a refused
  // one (budget, rate limit) did not run at all.
  std::string failure = status.starts_with("failed:exit") ? last_plain_line(run_log_path(root, agent.window)) : "";
  // The kept panel lines show a failure in place of an empty transcript:
  // they are drawn afresh when it comes, goes or changes.
  if (failure != failure_line || (status != focused_status && (status.starts_with("failed") ||
                                                               focused_status.starts_with("failed"))))
    ++view_version;
  focused_status = std::move(status);
  failure_line = std::move(failure);
  auto replace = [&](auto& field, auto fresh) {
    if (field == fresh) return;
    field = std::move(fresh);
    ++view_version;
  };
  switch (view) {
    case ViewMode::Transcript: replace(transcript, logs->transcript(run_log_path(root, agent.window))); break;
    case ViewMode::Diff: replace(diff_text, diff_view_text(agent.worktree)); break;
    case ViewMode::Tree: replace(tree_lines, logs->tree(run_log_path(root, agent.window))); break;
    case ViewMode::Group: replace(group_lines, group_board(root)); break;
  }
  loaded_agent = agent.window;
}

AgentState SquadApp::agent_state(const squad::SwarmAgent& agent) const {
  for (const auto& escalation : escalations)
    if (escalation.agent == agent.window) return AgentState::NeedsYou;
  std::string status = squad_ops().read_agent_status(root, agent.window);
  if (status.starts_with("running")) return AgentState::Running;
  if (status.starts_with("done")) return AgentState::Done;
  if (status.starts_with("failed")) return AgentState::Failed;
  // An agent whose program died took its window with it: shown as idle,
  // it looked ready for work while nothing of it ran.
  if (open_windows && std::find(open_windows->begin(), open_windows->end(), agent.window) == open_windows->end())
    return AgentState::Gone;
  // A member started in the squad's tmux session ended with it: "stopped",
  // as `squad ls` says, not ready for work. One never started there (a
  // headless squad's) is idle.
  if (agent.launched && !session_live) return AgentState::Stopped;
  return AgentState::Idle;
}

void SquadApp::poll_chat_toast() {
  auto messages = squad::read_chat(root);
  if (messages.empty()) {
    if (chat_seen_ts < 0) chat_seen_ts = 0;
    return;
  }
  std::int64_t newest = messages.front().ts;
  for (const auto& message : messages) newest = std::max(newest, message.ts);
  if (chat_seen_ts >= newest) return;
  const squad::ChatMessage* kept = nullptr;
  for (const auto& message : messages)
    if (message.ts > chat_seen_ts && message.from != "human") kept = &message;
  if (kept) {
    std::string label = kept->from == "system" ? std::string("squad") : "@" + kept->from;
    toast = "new · " + label + ": " + first_characters(kept->text, 48);
    // The bell tells a user looking elsewhere that the squad spoke.
    [[maybe_unused]] auto written = ::write(STDOUT_FILENO, "\a", 1);
  }
  chat_seen_ts = newest;
}

void SquadApp::drain_notices() {
  for (auto& text : notices.drain()) toast = std::move(text);
}

}  // namespace squad_tui
