#include "dispatch/agent_command.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "agent/deliberation_engine.h"
#include "agent/domain_analyzer.h"
#include "agent/expert_selection.h"
#include "agent/interrupt_listener.h"
#include "agent/orchestrator.h"
#include "agent/run_loop.h"
#include "agent/task.h"
#include "base/output.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "base/uuid.h"
#include "dispatch/agent_runner.h"
#include "records/codec.h"

namespace main {
namespace {

namespace cmd = cli::agent;

// "80" for 0.8: a fraction as a whole percentage.
std::string percent(float fraction) { return fmt::format("{:.0f}", fraction * 100.0f); }

base::Status start(const cmd::Start& command) {
  spdlog::info("Starting agent orchestrator...");
  spdlog::info("Project path: {}", base::debug_quoted(command.path.string()));
  agent::OrchestratorConfig config;
  config.wal_dir = command.wal_dir ? *command.wal_dir : command.path / ".dedi-divur/wal";
  auto built = agent::Orchestrator::create(config);
  if (!built) return base::fail(built.error().display());
  agent::InterruptListener listener;
  agent::run_start_sequence(**built, [&] { return listener.install(); }, [&] { return listener.wait(); });
  return {};
}

agent::TaskPriority priority_from_word(std::string_view word) {
  std::string lower = base::to_lower_unicode(word);
  if (lower == "low") return agent::TaskPriority::Low;
  if (lower == "high") return agent::TaskPriority::High;
  if (lower == "critical") return agent::TaskPriority::Critical;
  return agent::TaskPriority::Normal;
}

base::Status submit(const cmd::Submit& command) {
  auto task = agent::AgentTask::create(command.name, command.description.value_or(command.name));
  task.task_type = agent::task_type_from_word(command.task_type);
  task.priority = priority_from_word(command.priority);
  if (command.depends_on) {
    std::string_view rest = *command.depends_on;
    for (;;) {
      auto comma = rest.find(',');
      std::string_view piece = base::trim_white_space(rest.substr(0, comma));
      if (!piece.empty()) task.depends_on.push_back({std::string(piece)});
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  if (command.input) {
    if (auto parsed = records::parse_dynamic(*command.input))
      task.input = std::move(*parsed);
    else
      base::eprint("Warning: Invalid input JSON: {}\n", parsed.error().message());
  }
  std::string text = fmt::format("Task created:\n  ID: {}\n  Name: {}\n  Type: {}\n  Priority: {}\n  State: {}\n", task.id,
                                 task.name, agent::debug_text(task.task_type), agent::debug_name(task.priority),
                                 agent::debug_name(task.state()));
  if (!task.depends_on.empty()) text += fmt::format("  Dependencies: {}\n", task.depends_on.size());
  text += "\n[Task would be submitted to running orchestrator]\n";
  base::write_stdout(text);
  return {};
}

base::Status status(const cmd::Status& command) {
  if (command.task_id) {
    std::string text = fmt::format("Task Status: {}\n  [Would query orchestrator for task details]\n", *command.task_id);
    if (command.history) text += "\nState History:\n  [Would show FSM transition history]\n";
    base::write_stdout(text);
    return {};
  }
  base::write_stdout(fmt::format("All Tasks:\n{:>4}  {:<36}  {:<12}  {:<10}  {:<10}\n{}\n  [Would list all tasks from orchestrator]\n",
                                 "#", "ID", "STATE", "PRIORITY", "TYPE", std::string(80, '-')));
  return {};
}

base::Status list(const cmd::List& command) {
  std::string text = "Task List\n";
  if (command.state) text += "  Filter: state=" + *command.state + "\n";
  if (command.agent) text += "  Filter: agent=" + *command.agent + "\n";
  text += fmt::format("\n{:>4}  {:<36}  {:<12}  {:<10}  {:<15}\n{}\n  [Would list tasks from orchestrator]\n", "#", "ID",
                      "STATE", "PRIORITY", "NAME", std::string(85, '-'));
  base::write_stdout(text);
  return {};
}

base::Status worker(const cmd::Worker& command) {
  std::string id = command.id ? *command.id : "worker-" + base::new_uuid_v4().substr(0, 8);
  spdlog::info("Starting worker: {}", id);
  spdlog::info("Concurrency: {}", command.concurrency);
  if (command.types) spdlog::info("Task types: {}", *command.types);
  base::write_stdout(fmt::format(
      "Worker {} started.\n  Concurrency: {}\n  Types: {}\n\nWaiting for tasks...\n  [Worker would connect to "
      "orchestrator and claim tasks]\n",
      id, command.concurrency, command.types.value_or("all")));
  return {};
}

base::Status health(const cmd::Health& command) {
  base::write_stdout(fmt::format(
      "Running health checks...\n\n1. Invariant Check\n   [Would check for orphaned tasks, circular deps, etc.]\n\n"
      "2. Cascade Detection\n   [Would check for failure cascades]\n\n3. Livelock Detection\n   [Would check for "
      "tasks stuck in retry loops]\n\n4. Zombie Detection\n   [Would check for tasks with no progress]\n\n{}\n",
      command.fix ? "Auto-fix mode: [Would attempt to fix detected issues]" : "Run with --fix to auto-repair issues."));
  return {};
}

// A cheap jitter for the simulation, not a random generator: the
// nanoseconds within the current second, modulo 1000, over 1000.
float jitter() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1'000'000'000;
  return static_cast<float>(nanos % 1000) / 1000.0f;
}

std::string role_list(const std::vector<agent::ExpertRole>& roles) {
  std::string text = "[";
  for (size_t i = 0; i < roles.size(); ++i) text += (i ? ", " : "") + agent::debug_text(roles[i]);
  return text + "]";
}

base::Status deliberate(const cmd::Deliberate& command) {
  base::write_stdout(fmt::format(
      "Starting deliberation session...\n\nTask: {}\nConfidence threshold: {}%\nAgreement threshold: {}%\nMax rounds: {}\n\n",
      command.task, percent(command.confidence), percent(command.agreement), command.max_rounds));
  auto task = agent::AgentTask::create(command.task, command.task);
  task.task_type = agent::TaskType::of(agent::TaskType::Kind::Deliberation);

  // Shown for the user; the engine analyses and selects again itself.
  agent::DomainAnalyzer analyzer;
  auto domains = analyzer.analyze(task);
  std::string shown = "Detected domains:\n";
  for (const auto& domain : domains) {
    shown += fmt::format("  - {} ({}% confidence)\n    Keywords: {}\n", domain.name, percent(domain.confidence),
                         fmt::join(domain.keywords, ", "));
  }
  shown += "\nSelected experts:\n";
  for (const auto& expert : agent::ExpertSelectionConfig::defaults().select_experts(domains))
    shown += fmt::format("  - {} ({}% relevance)\n", agent::display_name(expert.role), percent(expert.score));
  base::write_stdout(shown + "\n");

  agent::DeliberationEngine engine;
  engine.confidence_threshold = command.confidence;
  engine.agreement_threshold = command.agreement;
  engine.max_rounds = command.max_rounds;
  auto session_id = engine.start_session(task);
  if (!session_id) return base::fail(session_id.error().text());
  base::print("Session ID: {}\n", *session_id);

  if (!command.simulate) {
    base::print("\nDeliberation session created.\nPending experts: {}\n\nIn production, LLM agents would now submit "
                "opinions.\n",
                role_list(engine.pending_experts(*session_id)));
    return {};
  }
  base::write_stdout("\n--- Simulation Mode ---\n\n");
  for (const agent::ExpertRole& role : engine.pending_experts(*session_id)) {
    base::print("Expert {} analyzing...\n", agent::debug_text(role));
    const std::string name(agent::display_name(role));
    auto opinion = agent::ExpertOpinion::create(role, agent::system_clock().now_ms())
                       .with_understanding("Task '" + command.task + "' requires " + name + " expertise")
                       .with_approach("Recommended approach from " + name + " perspective")
                       .with_agreement("previous", true);
    opinion.confidence = std::clamp(0.85f + 0.15f * jitter(), 0.0f, 1.0f);
    auto outcome = engine.submit_opinion(*session_id, std::move(opinion));
    if (!outcome) return base::fail(outcome.error().text());
    base::print("  Confidence: {}%\n  Status: {}\n", fmt::format("{:.0f}", 85.0f + 15.0f * jitter()),
                agent::debug_name(*outcome));
    const char* ending = nullptr;
    if (*outcome == agent::ConsensusState::Reached) ending = "✓ Consensus reached!";
    if (*outcome == agent::ConsensusState::Deadlock) ending = "✗ Deadlock - experts cannot agree";
    if (*outcome == agent::ConsensusState::Timeout) ending = "✗ Timeout - too many rounds";
    if (ending) {
      base::print("\n{}\n\n", ending);
      break;
    }
  }
  const agent::DeliberationSession* session = engine.find_session(*session_id);
  if (session && session->result) {
    const auto& result = *session->result;
    std::string text = fmt::format("\n--- Synthesis ---\nUnderstanding: {}\nApproaches: {}\n", result.understanding,
                                   result.approaches.size());
    for (size_t i = 0; i < result.approaches.size(); ++i) text += fmt::format("  {}. {}\n", i + 1, result.approaches[i]);
    text += fmt::format("Concerns: {}\nConfidence: {}%\nExperts consulted: {}\nRounds: {}\n", result.concerns.size(),
                        percent(result.confidence), result.expert_count, result.rounds);
    base::write_stdout(text);
  }
  return {};
}

}  // namespace

base::Status run_agent_command(const cli::AgentCommand& command) {
  return std::visit(
      [](const auto& sub) -> base::Status {
        using S = std::decay_t<decltype(sub)>;
        if constexpr (std::is_same_v<S, cmd::Start>) return start(sub);
        if constexpr (std::is_same_v<S, cmd::Submit>) return submit(sub);
        if constexpr (std::is_same_v<S, cmd::Status>) return status(sub);
        if constexpr (std::is_same_v<S, cmd::Worker>) return worker(sub);
        if constexpr (std::is_same_v<S, cmd::List>) return list(sub);
        if constexpr (std::is_same_v<S, cmd::Health>) return health(sub);
        if constexpr (std::is_same_v<S, cmd::Run>) return run_agent_preset(sub);
        if constexpr (std::is_same_v<S, cmd::Prompt>) return run_agent_prompt(sub);
        if constexpr (std::is_same_v<S, cmd::Deliberate>) return deliberate(sub);
      },
      command);
}

}  // namespace main
