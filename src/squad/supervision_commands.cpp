// The supervision subcommands: who answers the agents (`mode`), the master
// supervisor process (`master start|stop|status`), the human's answers
// (`inbox`, `answer`, `approve`, `deny`), the overlap check (`conflicts`)
// and the hook relay agents call (`_hook`).
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <mutex>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "base/output.h"
#include "base/text.h"
#include "conductor/escalation_file.h"
#include "conductor/master_risk.h"
#include "conductor/master_supervisor.h"
#include "conductor/squad_routines.h"
#include "squad/agent_launch.h"
#include "squad/housekeeping.h"
#include "squad/conflict_scan.h"
#include "squad/master_events.h"
#include "squad/master_process.h"
#include "squad/multiplexer.h"
#include "squad/subcommands.h"
#include "squad/supervision_mode.h"
#include "workspace/daemon_files.h"
#include "workspace/process_signals.h"

namespace squad {
namespace {

constexpr unsigned kDefaultPollSeconds = 5;

std::string default_mode_word(const std::filesystem::path& root) {
  return default_is_master(root) ? "master" : "manual";
}

unsigned poll_seconds() {
  const char* value = std::getenv("CVN_MASTER_POLL_SECS");
  if (value == nullptr) return kDefaultPollSeconds;
  std::string_view text = value;
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos || text.size() > 9) {
    return kDefaultPollSeconds;
  }
  return static_cast<unsigned>(std::stoul(std::string(text)));
}

bool has_conflict_escalation(const std::filesystem::path& root, std::string_view agent) {
  for (const auto& escalation : load_escalations(root)) {
    if (escalation.agent == agent && escalation.kind == "conflict") return true;
  }
  return false;
}

// The poll loop and the event listener both read panes and type answers;
// two passes at once over one agent would answer its prompt twice (a
// second "1" typed into whatever comes next), so passes take turns.
std::mutex& pass_mutex() {
  static std::mutex mutex;
  return mutex;
}

// One supervisor pass for the agent a hook event names, unless the agent is
// paused by a conflict (the human decides that one).
void supervise_event(const std::filesystem::path& root, const std::string& session, const HookEvent& event,
                     master::AnsweredPrompts* answered) {
  std::lock_guard lock(pass_mutex());
  Swarm swarm = load_swarm(root);
  for (const auto& agent : swarm.agents) {
    if (agent.window != event.agent) continue;
    if (has_conflict_escalation(root, agent.window)) return;
    master::SupervisorOptions options;
    options.master_mode = default_is_master(root);
    options.threshold = master::confidence_threshold();
    options.answered = answered;
    master::supervise_agent(root, session, agent, options);
    return;
  }
}

SubcommandResult master_stop(const std::string& session) {
  auto pid_file = master_pid_path(session);
  auto pid = master_pid(pid_file);
  if (!pid) {
    // A file naming no live supervisor of ours is stale: nothing to signal.
    std::error_code ec;
    std::filesystem::remove(pid_file, ec);
    base::print("No master supervisor running for '{}'.\n", session);
    return 0;
  }
  ::kill(*pid, SIGTERM);
  std::error_code ec;
  std::filesystem::remove(pid_file, ec);
  base::print("Master supervisor stopped (pid {}).\n", *pid);
  return 0;
}

SubcommandResult master_status(const SquadContext& context, const std::string& session) {
  auto escalations = load_escalations(context.root);
  base::print("Master supervisor: {}\n", pid_alive(master_pid_path(session)) ? "running" : "stopped");
  base::print("Squad mode: {}\n", default_mode_word(context.root));
  base::print("Pending escalations: {}\n", escalations.size());
  for (const auto& escalation : escalations) {
    base::print("  [{}] {} \u2014 {}\n", escalation.agent, escalation.kind, escalation.question);
  }
  if (!escalations.empty()) base::print("Answer with: cvn squad answer <agent> \"<text>\"\n");
  return 0;
}

SubcommandResult master_start(const SquadContext& context, const Swarm& swarm) {
  const std::string& session = swarm.session;
  auto already = [&] {
    base::print("Master supervisor already running for '{}'.\n", session);
    return 0;
  };
  if (pid_alive(master_pid_path(session))) return already();
  // Held for the supervisor's whole life: a second start of the same squad
  // finds it taken even before the first has written its pid file.
  auto attempt = workspace::daemon::try_lock(master_lock_path(session));
  if (std::holds_alternative<workspace::daemon::LockHeldElsewhere>(attempt)) return already();
  if (auto* error = std::get_if<base::Error>(&attempt)) {
    return base::fail(error->context("cannot take the master supervisor's lock"));
  }
  auto held = std::move(std::get<workspace::daemon::HeldLock>(attempt));

  if (swarm.agents.empty()) return base::fail("no agents \u2014 start a squad first: cvn squad new \"<feature>\"");
  if (auto gate = require_multiplexer(); !gate) return base::fail(gate.error());

  workspace::write_own_pid_file(master_pid_path(session));
  for (const auto& agent : swarm.agents) {
    if (!agent.worktree.empty()) (void)install_agent_hooks(agent.worktree, session, agent.window);
  }
  // One memory for the poll loop and the event listener, for the
  // supervisor's whole life.
  static master::AnsweredPrompts answered;
  start_master_event_socket(session, [root = context.root, session](const HookEvent& event) {
    supervise_event(root, session, event, &answered);
  });
  unsigned poll = poll_seconds();
  auto pass = [&] {
    // The roster is read afresh each pass: members added meanwhile are
    // supervised too.
    std::lock_guard lock(pass_mutex());
    master_pass(context.root, session, load_swarm(context.root).agents, &answered);
  };
  // The first pass comes before the line that says we watch: whoever waits
  // for that line knows the panes as they were have been looked at.
  pass();
  base::print("Master supervisor watching {} agent(s) in '{}' (mode: {}). Ctrl-C to stop.\n", swarm.agents.size(),
              session, default_mode_word(context.root));
  while (true) {
    if (poll > 0) std::this_thread::sleep_for(std::chrono::seconds(poll));
    pass();
  }
}

SubcommandResult answer_with(const SquadContext& context, std::string_view target, std::string_view answer,
                             std::string_view log_format, std::string_view done_format) {
  Swarm swarm = load_swarm(context.root);
  auto window = master::answer_agent(context.root, swarm.session, swarm.agents, target, answer);
  if (!window) return base::fail(window.error());
  master::log(context.root, fmt::format(fmt::runtime(log_format), *window, answer));
  base::print("{}", fmt::format(fmt::runtime(done_format), *window));
  return 0;
}

// A session name from the command line goes into a file name: only the
// characters session names are made of.
bool usable_session(std::string_view session) {
  return !session.empty() && session.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") ==
                                 std::string_view::npos;
}

}  // namespace

SubcommandResult master_command(const SquadContext& context, const cli::squad::Master& command) {
  Swarm swarm = load_swarm(context.root);
  std::string action(base::trim_white_space(command.action));
  if (action == "stop") return master_stop(swarm.session);
  if (action == "start" || action.empty()) return master_start(context, swarm);
  if (action == "status") return master_status(context, swarm.session);
  return base::fail("unknown master action '{}' \u2014 use start | stop | status", action);
}

SubcommandResult inbox_command(const SquadContext& context, const cli::squad::Inbox&) {
  auto escalations = load_escalations(context.root);
  if (escalations.empty()) {
    base::print("No open escalations.\n");
    return 0;
  }
  base::print("Open escalations ({}):\n", escalations.size());
  for (const auto& escalation : escalations) {
    base::print("  [{}] {} \u2014 {}\n", escalation.agent, escalation.kind, escalation.question);
    if (escalation.suggested) {
      base::print("        master suggests: {}  (confidence {:.2f})\n", *escalation.suggested,
                  escalation.confidence.value_or(0));
    }
  }
  base::print("\nReply:  cvn squad answer <agent> \"...\"   \u00b7   approve/deny <agent>\n");
  return 0;
}

SubcommandResult answer_command(const SquadContext& context, const cli::squad::Answer& command) {
  return answer_with(context, command.agent, joined_words(command.message), "human-answer [{}] {}", "Answered '{}'.\n");
}

SubcommandResult approve_command(const SquadContext& context, const cli::squad::Approve& command) {
  Swarm swarm = load_swarm(context.root);
  auto window = master::approve_agent(context.root, swarm.session, swarm.agents, command.agent);
  if (!window) return base::fail(window.error());
  master::log(context.root, fmt::format("human-approve [{}]", *window));
  base::print("Approved '{}'.\n", *window);
  return 0;
}

SubcommandResult deny_command(const SquadContext& context, const cli::squad::Deny& command) {
  Swarm swarm = load_swarm(context.root);
  auto window = master::deny_agent(context.root, swarm.session, swarm.agents, command.agent);
  if (!window) return base::fail(window.error());
  master::log(context.root, fmt::format("human-deny [{}]", *window));
  base::print("Denied '{}'.\n", *window);
  return 0;
}

SubcommandResult mode_command(const SquadContext& context, const cli::squad::Mode& command) {
  auto mode = parse_mode_word(command.mode);
  if (!mode) return base::fail("mode must be 'master' or 'manual', got '{}'", command.mode);
  if (!command.agent) {
    if (auto set = set_default_mode(context.root, *mode); !set) return base::fail(set.error());
    base::print("Squad mode \u2192 {}\n", mode_word(*mode));
    return 0;
  }
  Swarm swarm = load_swarm(context.root);
  auto targets = resolve_targets(swarm.agents, *command.agent);
  if (!targets) return base::fail(targets.error());
  if (targets->empty()) return base::fail("no agent matched '{}'", *command.agent);
  if (auto set = set_agent_mode(context.root, targets->front(), *mode); !set) return base::fail(set.error());
  base::print("Agent '{}' mode \u2192 {}\n", targets->front(), mode_word(*mode));
  return 0;
}

SubcommandResult conflicts_command(const SquadContext& context, const cli::squad::Conflicts&) {
  Swarm swarm = load_swarm(context.root);
  if (swarm.agents.empty()) {
    base::print("No squad in this repo. Start one: cvn squad new \"<feature>\"\n");
    return 0;
  }
  auto conflicts = scan_conflicts(context.root, swarm.agents);
  if (conflicts.empty()) {
    base::print("No conflicts \u2014 agents are working on disjoint files.\n");
    return 0;
  }
  base::print("{} conflict(s) detected:\n", conflicts.size());
  for (const auto& conflict : conflicts) {
    base::print("  {} \u2a2f {} \u2014 {}\n", conflict.a, conflict.b, fmt::join(conflict.files, ", "));
  }
  base::print("\nInvolved agents are paused. Resolve, then reassign or: cvn squad answer <agent> \"...\"\n");
  return 0;
}

SubcommandResult hook_command(const SquadContext&, const cli::squad::Hook& command) {
  // The agent's hook hands its event on standard input; only the name and
  // kind travel on.
  char buffer[8192];
  while (true) {
    ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0 || (got < 0 && errno == EINTR)) continue;
    break;
  }
  if (usable_session(command.session)) {
    relay_hook_event(command.session, HookEvent{command.agent, command.kind, std::nullopt});
  }
  return 0;
}

}  // namespace squad
