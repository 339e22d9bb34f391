// The deliberation tools; see deliberation_tools.h.
#include "tools/workflow/deliberation_tools.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "agent/deliberation_records.h"
#include "agent/shared_deliberation_engine.h"
#include "agent/task.h"
#include "base/text.h"
#include "mcp/notifications.h"
#include "tools/workflow/workflow_arguments.h"

namespace handlers_deliberation {

namespace {

using handlers_workflow::string_arg;
using Kind = agent::ExpertRole::Kind;
using Shared = agent::SharedDeliberationEngine;

// The answer when an earlier holder of the engine lock failed while holding it. The session data
// may then be half changed, so `poisoned()` has to be asked after every `lock()` and before the
// engine is touched.
constexpr const char* kPoisoned = "poisoned lock: another task failed inside";
// A state built without the serving step that fills the slot.
constexpr const char* kNoEngine = "the deliberation engine is not running in this server";

// Wall-clock milliseconds, used to stamp an opinion. The system clock can be set back or forward,
// so the value suits a date but not the measuring of a duration.
std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

std::string percent(double value) { return fmt::format("{:.0f}", value * 100.0); }

// Keeps the order of the roles, which matters to `deliberation_opinion`: it names the first of the
// pending ones as the next to ask.
std::vector<std::string> role_names(const std::vector<agent::ExpertRole>& roles) {
  std::vector<std::string> names;
  for (const auto& role : roles) names.emplace_back(agent::short_name(role));
  return names;
}

// One turn-taking mutex per session file: the copy is taken and written
// inside the turn, so saves land in the order their copies were made.
std::mutex& save_turn(const std::filesystem::path& root, const std::string& id) {
  // `table_mutex` guards only the lookup and is released on return; the caller then locks the
  // mutex it was given. Waiting for one session's save therefore does not hold up the lookup for
  // another.
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  std::lock_guard lock(table_mutex);
  // The line break between root and id keeps the two parts apart, so different pairs do not run
  // together into one key.
  auto& slot = table[root.string() + "\n" + id];
  if (!slot) slot = std::make_unique<std::mutex>();
  // The reference outlives the table lock. That holds because entries are never erased and each
  // mutex sits in its own allocation; removing an entry while a save waits on it would leave that
  // save with a dangling mutex.
  return *slot;
}

// Locks in a fixed order: first the session's turn, then the engine. A caller must not hold the
// engine lock here, since this function takes it itself; the handlers close their locked scope
// before they call. The engine lock covers only the copying, so a slow disk does not hold up other
// sessions.
void save_session(const mcp::McpServerState& state, Shared& shared, const std::string& id) {
  std::lock_guard turn(save_turn(state.root, id));
  std::optional<agent::DeliberationSession> copy;
  {
    auto guard = shared.lock();
    // Nothing is written from an engine in doubt, and the file keeps its last good state.
    if (guard.poisoned()) return;
    copy = guard->session_snapshot(id);
  }
  if (copy) (void)agent::save_session(state.root, *copy);  // a failed save only costs the restart
}

// Reads the session's file into the engine when the engine does not hold
// it; a copy in memory is always newer than the file.
void load_session(const mcp::McpServerState& state, Shared& shared, const std::string& id) {
  {
    // The first look spares the file read in the usual case, where the session is already in
    // memory. The lock is dropped at the end of this block so that the disk is read without it.
    auto guard = shared.lock();
    if (guard.poisoned() || guard->find_session(id)) return;
  }
  auto stored = agent::load_session(state.root, id);
  // A file that is absent or cannot be read is not reported here. The caller looks the session up
  // afterwards and gives its own error when it is not there.
  if (!stored) return;
  auto guard = shared.lock();
  // The lookup is repeated because another call may have loaded the same session, and even added
  // an opinion to it, while the file was being read. Inserting blindly would throw that opinion
  // away.
  if (!guard.poisoned() && !guard->find_session(id)) guard->insert_session(std::move(*stored));
}

// Hands out shared ownership, so the engine stays alive for the whole call. The result is null
// when the slot is empty, which each handler must test before use.
std::shared_ptr<Shared> engine_of(const mcp::McpServerState& state) { return state.deliberation.get<Shared>(); }

}  // namespace

std::optional<agent::ExpertRole> parse_expert_role(std::string_view name) {
  // Keys must be written in lower case, because the name is lowered before the lookup. Nothing
  // else is normalised: "Code_Review" is found, "code-review" with a hyphen is not. The list of
  // valid types in the error of `deliberation_opinion` is separate text and has to be kept in step
  // with this table.
  static const std::map<std::string, Kind, std::less<>> names{
      {"architect", Kind::Architect},       {"software_architect", Kind::Architect},
      {"security", Kind::Security},         {"security_expert", Kind::Security},
      {"db", Kind::Database},               {"database", Kind::Database},
      {"database_expert", Kind::Database},  {"api", Kind::Api},
      {"api_designer", Kind::Api},          {"api_developer", Kind::Api},
      {"performance", Kind::Performance},   {"performance_engineer", Kind::Performance},
      {"tester", Kind::Testing},            {"testing", Kind::Testing},
      {"testing_specialist", Kind::Testing}, {"ops", Kind::DevOps},
      {"devops", Kind::DevOps},             {"devops_engineer", Kind::DevOps},
      {"ui", Kind::UiUx},                   {"ux", Kind::UiUx},
      {"uiux", Kind::UiUx},                 {"ui_ux", Kind::UiUx},
      {"designer", Kind::UiUx},             {"reviewer", Kind::CodeReview},
      {"codereview", Kind::CodeReview},     {"code_review", Kind::CodeReview},
      {"doc", Kind::Documentation},         {"docs", Kind::Documentation},
      {"documentation", Kind::Documentation}, {"critic", Kind::Critic},
      {"synthesis", Kind::Synthesizer},     {"synthesizer", Kind::Synthesizer},
  };
  auto it = names.find(base::ascii_lower(name));
  if (it == names.end()) return std::nullopt;
  return agent::ExpertRole::of(it->second);
}

// Runs in three steps: create the session under the engine lock, save it, then take a snapshot to
// build the answer from. The session id in the reply is what the other three tools need to find
// the session again.
mcp::ToolResult deliberation_start(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto task_text = string_arg(arguments, "task");
  if (!task_text) return std::unexpected("Missing 'task' parameter");
  // Without a description the task text serves as both.
  const std::string description = string_arg(arguments, "description").value_or(*task_text);
  auto shared = engine_of(state);
  if (!shared) return std::unexpected(kNoEngine);

  agent::AgentTask task = agent::AgentTask::create(*task_text, description);
  // Set before `start_session`, which is handed the task as it stands at that point.
  task.task_type = agent::TaskType::of(agent::TaskType::Kind::Deliberation);
  std::string id;
  {
    // This scope must end before `save_session`, which takes the same lock.
    auto guard = shared->lock();
    if (guard.poisoned()) return std::unexpected(kPoisoned);
    auto started = guard->start_session(task);
    if (!started) return std::unexpected("Failed to start deliberation: " + started.error().text());
    id = *started;
  }
  save_session(state, *shared, id);
  std::optional<agent::DeliberationSession> session;
  {
    auto guard = shared->lock();
    if (guard.poisoned()) return std::unexpected(kPoisoned);
    // A copy and not a pointer into the engine, so the reply and the notification are composed
    // without holding the lock.
    session = guard->session_snapshot(id);
  }
  // The lock was released in between, so the session is looked for again and its absence is
  // handled.
  if (!session) return std::unexpected("Session not found after creation");

  std::vector<std::string> roles;
  std::vector<std::string> experts;
  // One pass fills two lists: bare names for the notification, and names with their score for the
  // reply.
  for (const auto& expert : session->experts) {
    roles.emplace_back(agent::short_name(expert.role));
    experts.push_back(fmt::format("{} ({}%)", agent::short_name(expert.role), percent(expert.score)));
  }
  std::vector<std::string> domains;
  for (const auto& domain : session->domains)
    domains.push_back(fmt::format("{} ({}%)", domain.name, percent(domain.confidence)));
  mcp::notify_info(
      fmt::format("▶ Deliberation started — {} experts to consult: {}", roles.size(), fmt::join(roles, ", ")));
  return fmt::format(
      "Deliberation session started.\n\nSession ID: {}\n\nDetected domains:\n  {}\n\nRequired experts (submit "
      "opinions in this order):\n  {}\n\nNext step: Call deliberation_opinion for each expert listed above.\nYou "
      "should role-play as each expert, considering the task from their perspective.",
      id, fmt::join(domains, "\n  "), fmt::join(experts, "\n  "));
}

// Checks every argument before the engine is touched, so a malformed call changes nothing. Then it
// loads the session if needed, submits under the lock, and saves and answers from values copied
// out of it.
mcp::ToolResult deliberation_opinion(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto session_id = string_arg(arguments, "session_id");
  if (!session_id) return std::unexpected("Missing 'session_id' parameter");
  const auto expert = string_arg(arguments, "expert");
  if (!expert) return std::unexpected("Missing 'expert' parameter");
  const auto understanding = string_arg(arguments, "understanding");
  if (!understanding) return std::unexpected("Missing 'understanding' parameter");
  const auto approach = string_arg(arguments, "approach");
  if (!approach) return std::unexpected("Missing 'approach' parameter");
  const double confidence = handlers_workflow::number_arg(arguments, "confidence").value_or(0.8);
  std::vector<std::string> concerns;
  if (const auto* array = handlers_workflow::array_arg(arguments, "concerns"))
    concerns = handlers_workflow::string_elements(*array);
  const auto role = parse_expert_role(*expert);
  if (!role)
    return std::unexpected(fmt::format(
        "Unknown expert type: {}. Valid types: architect, security, database, api, performance, testing, devops, "
        "uiux, code_review, documentation, critic, synthesizer",
        *expert));
  auto shared = engine_of(state);
  if (!shared) return std::unexpected(kNoEngine);

  agent::ExpertOpinion opinion =
      agent::ExpertOpinion::create(*role, now_ms()).with_understanding(*understanding).with_approach(*approach);
  // NaN is replaced first because `std::clamp` would let it through, its comparisons all being
  // false. Everything else is forced into 0 to 1: 1.7 counts as 1.0 and -0.2 as 0.0.
  opinion.confidence = static_cast<float>(std::clamp(std::isnan(confidence) ? 0.0 : confidence, 0.0, 1.0));
  opinion.concerns = std::move(concerns);

  // Must come before the lock below, since loading takes the engine lock itself.
  load_session(state, *shared, *session_id);
  agent::ConsensusState outcome;
  std::vector<agent::ExpertRole> pending;
  std::size_t expert_count = 0;
  {
    auto guard = shared->lock();
    if (guard.poisoned()) return std::unexpected(kPoisoned);
    auto submitted = guard->submit_opinion(*session_id, std::move(opinion));
    if (!submitted) return std::unexpected(submitted.error().text());
    outcome = *submitted;
    // Read under the same lock as the submission, so the outcome, the pending experts and the
    // expert count describe one moment even if another opinion arrives at the same time.
    pending = guard->pending_experts(*session_id);
    if (const auto* session = guard->find_session(*session_id)) expert_count = session->experts.size();
  }
  // With 5 experts and 2 pending this gives 3. The comparison keeps the unsigned subtraction from
  // wrapping round to a huge number when the count is the smaller one, for example 0 because the
  // session was not found.
  const std::size_t done = expert_count > pending.size() ? expert_count - pending.size() : 0;
  mcp::notify_progress(fmt::format("Deliberation [{}]", *expert), done, expert_count,
                       fmt::format("confidence {}%", percent(confidence)));
  if (pending.empty()) mcp::notify_info("▶ All experts submitted — call deliberation_result to synthesize");
  // Saved only after the submission succeeded and the lock was released, so the file holds the new
  // opinion before the agent is told it was accepted.
  save_session(state, *shared, *session_id);

  using C = agent::ConsensusState;
  // Consensus is answered first and without the list of pending experts: the next step is the
  // result, whoever has not spoken.
  if (outcome == C::Reached)
    return std::string(
        "Opinion submitted.\n\nStatus: ✓ CONSENSUS REACHED\n\nAll experts have agreed. Call deliberation_result to get "
        "the synthesized output.");
  // The three states that need a word of their own are picked out; whatever is left reads as
  // "in_progress".
  const char* word = outcome == C::Disagreement ? "disagreement"
                     : outcome == C::Deadlock   ? "deadlock"
                     : outcome == C::Timeout    ? "timeout"
                                                : "in_progress";
  const auto names = role_names(pending);
  // The check also protects `names.front()`, which must not be called on an empty list.
  if (!names.empty())
    return fmt::format("Opinion submitted.\n\nStatus: {}\nPending experts: {}\n\nNext: Submit opinion for '{}'", word,
                       fmt::join(names, ", "), names.front());
  return fmt::format(
      "Opinion submitted.\n\nStatus: {}\n\nAll experts have submitted. Check deliberation_status or "
      "deliberation_result.",
      word);
}

mcp::ToolResult deliberation_status(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto session_id = string_arg(arguments, "session_id");
  if (!session_id) return std::unexpected("Missing 'session_id' parameter");
  auto shared = engine_of(state);
  if (!shared) return std::unexpected(kNoEngine);
  load_session(state, *shared, *session_id);
  // Held until the function returns, because `session` points into the engine and the text is
  // built straight from it. Without the lock, an opinion submitted meanwhile could change the
  // session during the formatting.
  auto guard = shared->lock();
  if (guard.poisoned()) return std::unexpected(kPoisoned);
  const auto* session = guard->find_session(*session_id);
  if (!session) return std::unexpected("Session not found");
  const auto pending = role_names(guard->pending_experts(*session_id));
  const std::size_t experts = session->experts.size();
  // The number submitted is derived from the experts not pending: 4 experts with 1 pending print
  // as "3/4", and the comparison avoids an unsigned wrap.
  std::string text = fmt::format(
      "Session: {}\nState: {}\nRound: {}/{}\nExperts: {}/{} submitted\nConfidence: {}%\n", session->id,
      agent::debug_name(session->state), session->consensus.current_round, session->consensus.max_rounds,
      experts > pending.size() ? experts - pending.size() : 0, experts, percent(session->consensus.overall_confidence));
  if (!pending.empty()) text += fmt::format("\nPending experts:\n  {}", fmt::join(pending, "\n  "));
  if (session->result)
    text += fmt::format("\n\nSynthesis available:\n  {} approaches, {} concerns", session->result->approaches.size(),
                        session->result->concerns.size());
  return text;
}

namespace {

// Why a session has no result yet. With every expert of the round in, the
// round is waiting only for a confidence high enough (the engine judges it
// again when an expert revises its opinion): asking for the missing
// opinions would send the agent looking for experts who have all spoken.
std::string why_no_result(const agent::DeliberationSession& session, bool nobody_pending) {
  // Takes the session by reference, so it has to be called while the engine lock is held. A
  // recorded error goes first, since it explains the missing result better than any count of
  // opinions.
  const auto& tracker = session.consensus;
  if (session.error) return fmt::format("No result available: {}.", *session.error);
  // The order of the tests matters: `back()` on an empty list of rounds is undefined, so `empty()`
  // is asked before it. The last entry is the current round, and a round without opinions cannot
  // be described as complete.
  if (!nobody_pending || tracker.opinions.empty() || tracker.opinions.back().empty())
    return "No result available yet. Ensure all experts have submitted opinions.";
  return fmt::format(
      "No result available yet: all {} experts have submitted in round {}, but their mean confidence ({}%) is under "
      "the {}% a consensus needs. Revise an opinion with deliberation_opinion: an expert's new opinion replaces its "
      "earlier one in this round, and the round is judged again.",
      session.experts.size(), tracker.current_round, percent(tracker.overall_confidence),
      percent(tracker.confidence_threshold));
}

}  // namespace

// Reads the synthesis the engine has stored with the session and does not compute one itself. When
// there is none, the reason is returned as an error, so the agent learns which step to take next.
mcp::ToolResult deliberation_result(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const auto session_id = string_arg(arguments, "session_id");
  if (!session_id) return std::unexpected("Missing 'session_id' parameter");
  auto shared = engine_of(state);
  if (!shared) return std::unexpected(kNoEngine);
  mcp::notify_info("▶ Synthesizing deliberation — computing consensus...");
  load_session(state, *shared, *session_id);
  std::optional<agent::SynthesizedUnderstanding> result;
  std::string missing;
  {
    auto guard = shared->lock();
    if (guard.poisoned()) return std::unexpected(kPoisoned);
    const auto* session = guard->find_session(*session_id);
    if (!session) return std::unexpected("Session not found");
    // Copied out, so that the long text below is put together after the lock is released.
    result = session->result;
    // The explanation is built here because `session` is only valid under the lock.
    if (!result) missing = why_no_result(*session, guard->pending_experts(*session_id).empty());
  }
  if (!result) return std::unexpected(missing);
  const float c = result->confidence;
  // The limits are tested on the exact value while the percentage is rounded, so 0.796 is called
  // "partial agreement" and yet shown as 80%. The verdict appears in the notification only; the
  // reply carries the number.
  const char* verdict = c >= 0.8f ? "consensus" : c >= 0.6f ? "partial agreement" : "low confidence";
  mcp::notify_info(fmt::format("▶ Deliberation complete — consensus: {} ({}%)", verdict, percent(c)));
  std::string text = fmt::format(
      "=== DELIBERATION RESULT ===\n\nConfidence: {}%\nExperts consulted: {}\nRounds: {}\n\n--- Understanding "
      "---\n{}\n\n--- Approaches ---\n",
      percent(c), result->expert_count, result->rounds, result->understanding);
  for (std::size_t i = 0; i < result->approaches.size(); ++i)
    text += fmt::format("{}. {}\n", i + 1, result->approaches[i]);
  // Concerns and open questions get a heading only if there are entries, so an absent section
  // means there were none.
  if (!result->concerns.empty()) {
    text += "\n--- Concerns ---\n";
    for (const auto& concern : result->concerns) text += fmt::format("• {}\n", concern);
  }
  if (!result->unresolved_questions.empty()) {
    text += "\n--- Unresolved Questions ---\n";
    for (const auto& question : result->unresolved_questions) text += fmt::format("? {}\n", question);
  }
  return text;
}

}  // namespace handlers_deliberation
