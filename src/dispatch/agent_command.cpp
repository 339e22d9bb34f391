/*
 * Sends a parsed `cvn agent` subcommand to the function that carries it out and hands that
 * function's status back unchanged. Starting the orchestrator and deliberating are done here; the
 * other subcommands go to functions declared elsewhere. A deliberation runs in an engine local to
 * the call, and its session id is what ties starting, submitting opinions and reading the result
 * together. Its output is written stage by stage, so a failure late on leaves the earlier text
 * already shown.
 */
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
#include "base/state_files.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "base/uuid.h"
#include "dispatch/agent_runner.h"
#include "dispatch/agent_tasks.h"
#include "records/codec.h"

namespace main {
namespace {

namespace cmd = cli::agent;

// "80" for 0.8: a fraction as a whole percentage.
std::string percent(float fraction) { return fmt::format("{:.0f}", fraction * 100.0f); }

// A log folder named on the command line is taken as given; only the default one inside the
// project goes through make_owned_folder. Both callbacks hold the listener by reference, so it has
// to be a local that outlives run_start_sequence.
base::Status start(const cmd::Start& command) {
  spdlog::info("Starting agent orchestrator...");
  spdlog::info("Project path: {}", base::debug_quoted(command.path.string()));
  agent::OrchestratorConfig config;
  if (command.wal_dir) {
    config.wal_dir = *command.wal_dir;
  } else {
    // The project's own folder comes with a clone: made, and walked, like
    // every folder cvn keeps in a project (a link there is refused, so the
    // log is never appended to a file it leads to).
    auto made = base::make_owned_folder(command.path, kOrchestratorFolderName, kOrchestratorLogFolder);
    if (!made) return base::fail(made.error());
    config.wal_dir = *made;
  }
  auto built = agent::Orchestrator::create(config);
  if (!built) return base::fail(built.error().display());
  agent::InterruptListener listener;
  agent::run_start_sequence(**built, [&] { return listener.install(); }, [&] { return listener.wait(); });
  return {};
}

// A cheap jitter for the simulation, not a random generator: the
// nanoseconds within the current second, modulo 1000, over 1000.
float jitter() {
  // The remainder keeps the last three digits of the nanoseconds: 123456789 gives 789 and so
  // 0.789. The result is at least 0 and below 1. On a clock that ticks in whole microseconds it is
  // always 0.
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1'000'000'000;
  return static_cast<float>(nanos % 1000) / 1000.0f;
}

// Joins the roles as "[A, B]"; no roles give "[]".
std::string role_list(const std::vector<agent::ExpertRole>& roles) {
  std::string text = "[";
  for (size_t i = 0; i < roles.size(); ++i) text += (i ? ", " : "") + agent::debug_text(roles[i]);
  return text + "]";
}

// Runs in two parts: what was detected and selected is shown first, then a session is opened in
// the engine. Without `simulate` it stops once the session exists and lists who is still to
// answer; with it, made-up opinions are submitted until the engine reports an end or the experts
// run out.
base::Status deliberate(const cmd::Deliberate& command) {
  base::write_stdout(fmt::format(
      "Starting deliberation session...\n\nTask: {}\nConfidence threshold: {}%\nAgreement threshold: {}%\nMax rounds: {}\n\n",
      command.task, percent(command.confidence), percent(command.agreement), command.max_rounds));
  // The task text serves as both name and description.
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
  // Thresholds stay fractions here, 0.8 for what was printed above as 80%.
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
    // With a jitter of 0.789 this is 0.85 + 0.118, about 0.968. The sum runs from 0.85 to just
    // under 1, and the clamp holds it in range should the constants change.
    opinion.confidence = std::clamp(0.85f + 0.15f * jitter(), 0.0f, 1.0f);
    auto outcome = engine.submit_opinion(*session_id, std::move(opinion));
    if (!outcome) return base::fail(outcome.error().text());
    base::print("  Confidence: {}%\n  Status: {}\n", fmt::format("{:.0f}", 85.0f + 15.0f * jitter()),
                agent::debug_name(*outcome));
    // Stays null for any other state, and the loop goes on to the next expert. When the experts
    // run out first, no ending line is printed.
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
  // A session that ended without a result prints no synthesis, and the command still succeeds, as
  // it does after a deadlock or a timeout. Only an error from the engine makes it fail.
  if (session && session->result) {
    const auto& result = *session->result;
    std::string text = fmt::format("\n--- Synthesis ---\nUnderstanding: {}\nApproaches: {}\n", result.understanding,
                                   result.approaches.size());
    // Approaches are written out, numbered from 1, while concerns are given below only as a count.
    for (size_t i = 0; i < result.approaches.size(); ++i) text += fmt::format("  {}. {}\n", i + 1, result.approaches[i]);
    text += fmt::format("Concerns: {}\nConfidence: {}%\nExperts consulted: {}\nRounds: {}\n", result.concerns.size(),
                        percent(result.confidence), result.expert_count, result.rounds);
    base::write_stdout(text);
  }
  return {};
}

}  // namespace

base::Status run_agent_command(const cli::AgentCommand& command) {
  // The lambda is instantiated once for each alternative of the variant, and `if constexpr` keeps
  // just the matching call. The decay is needed because `sub` is a const reference, which would
  // equal none of the plain types. A new subcommand needs a branch of its own here, or its
  // instance would have no return statement. The spelled-out return type gives every instance the
  // same one, as std::visit requires.
  return std::visit(
      [](const auto& sub) -> base::Status {
        using S = std::decay_t<decltype(sub)>;
        if constexpr (std::is_same_v<S, cmd::Start>) return start(sub);
        if constexpr (std::is_same_v<S, cmd::Submit>) return submit_task(sub);
        if constexpr (std::is_same_v<S, cmd::Status>) return show_task_status(sub);
        if constexpr (std::is_same_v<S, cmd::Worker>) return run_task_worker(sub);
        if constexpr (std::is_same_v<S, cmd::List>) return list_tasks(sub);
        if constexpr (std::is_same_v<S, cmd::Health>) return check_task_health(sub);
        if constexpr (std::is_same_v<S, cmd::Run>) return run_agent_preset(sub);
        if constexpr (std::is_same_v<S, cmd::Prompt>) return run_agent_prompt(sub);
        if constexpr (std::is_same_v<S, cmd::Deliberate>) return deliberate(sub);
      },
      command);
}

}  // namespace main
