/*
 * Runs panels of experts through rounds of opinions until a round is accepted or the session
 * fails. Starting a session picks the panel and opens the first round; each submitted opinion is
 * stored in the latest round, and the one that completes the round triggers the judgement. That
 * judgement either finishes the session, opens another round or leaves this one open for revised
 * opinions. Sessions live in one map keyed by id, and the time of their last change decides when
 * finished ones may be dropped.
 */
#include "agent/deliberation_engine.h"

#include <algorithm>
#include <array>

#include "base/uuid.h"

namespace agent {
namespace {

bool panel_has(const DeliberationSession& session, const ExpertRole& role) {
  return std::any_of(session.experts.begin(), session.experts.end(),
                     [&](const ScoredExpert& e) { return e.role == role; });
}

// Every panel expert has an opinion in the round.
bool round_full(const DeliberationSession& session, const std::vector<ExpertOpinion>& round) {
  // `all_of` is true for an empty range, so without this check a session with no panel would count
  // as having a full round.
  if (session.experts.empty()) return false;
  return std::all_of(session.experts.begin(), session.experts.end(), [&](const ScoredExpert& e) {
    return std::any_of(round.begin(), round.end(), [&](const ExpertOpinion& o) { return o.expert == e.role; });
  });
}

// These states shield a session from `cleanup_expired`, however old it is.
bool is_active(DeliberationState state) {
  return state == DeliberationState::Deliberating || state == DeliberationState::CheckingConsensus ||
         state == DeliberationState::AwaitingClarification;
}

}  // namespace

std::string_view debug_name(ConsensusState state) {
  // Indexed by the enum's numeric value, so the order must match the declaration of
  // `ConsensusState`, and a new enumerator needs a name here or the lookup reads past the array.
  static constexpr std::array<std::string_view, 5> names{"InProgress", "Reached", "Disagreement", "Deadlock", "Timeout"};
  return names[static_cast<size_t>(state)];
}

std::string_view debug_name(DeliberationState state) {
  for (const auto& [value, name] : records::EnumSchema<DeliberationState>::variants)
    if (value == state) return name;
  return "Created";
}

// Only InvalidState reads `state` and only ExpertNotInSession reads `expert`; the other kinds can
// leave both unset.
std::string DeliberationEngineError::text() const {
  switch (kind) {
    case Kind::TaskNotDeliberation: return "Task must have type Deliberation";
    case Kind::NoExperts: return "No experts available for this task";
    case Kind::SessionNotFound:
      return "Deliberation session not found \u2014 it may have expired, or the MCP process restarted between calls. "
             "Call deliberation_start to begin a new session.";
    case Kind::InvalidState: return "Invalid state for operation: " + std::string(debug_name(state));
    case Kind::ExpertNotInSession: return "Expert " + debug_text(expert) + " not part of session";
    case Kind::NoOpinions: return "No opinions submitted";
    case Kind::NotReady: return "Deliberation not ready for execution";
    case Kind::NoResult: return "No result available";
  }
  return "Deliberation error";
}

// Only the clock's address is kept, so the clock must outlive the engine.
DeliberationEngine::DeliberationEngine(const Clock& clock) : clock_(&clock) {}

// State changes go through here so that `updated_at` moves with them; `cleanup_expired` measures
// age from that stamp.
void DeliberationEngine::set_state(DeliberationSession& session, DeliberationState state) const {
  session.state = state;
  session.updated_at = clock_->now_ms();
}

// The session is built locally and stored only once it has a panel and an open round, so a failed
// start leaves nothing behind and lookups never see the two selection states.
EngineResult<std::string> DeliberationEngine::start_session(const AgentTask& task) {
  using Error = DeliberationEngineError;
  if (!task.task_type.is_deliberation()) return std::unexpected(Error{Error::Kind::TaskNotDeliberation});
  DeliberationSession session;
  session.id = base::new_uuid_v4();
  session.task_id = task.id;
  session.created_at = session.updated_at = clock_->now_ms();
  session.consensus.confidence_threshold = confidence_threshold;
  session.consensus.agreement_threshold = agreement_threshold;
  session.consensus.max_rounds = max_rounds;
  set_state(session, DeliberationState::AnalyzingDomains);
  session.domains = analyzer_.analyze(task);
  set_state(session, DeliberationState::SelectingExperts);
  session.experts = selection.select_experts(session.domains);
  if (session.experts.empty()) return std::unexpected(Error{Error::Kind::NoExperts});
  set_state(session, DeliberationState::Deliberating);
  session.consensus.start_next_round();
  // Copied first because the session is moved into the map, and the id is still needed for the
  // return.
  std::string id = session.id;
  sessions_.insert_or_assign(id, std::move(session));
  return id;
}

// Even a failed session gets a synthesized result, so the opinions gathered so far are not lost.
// The Failed state makes `submit_opinion` refuse further opinions and lets cleanup remove the
// session.
ConsensusState DeliberationEngine::end_session(DeliberationSession& session, ConsensusState outcome) const {
  session.result = session.consensus.synthesize();
  set_state(session, DeliberationState::Failed);
  session.error = "Deliberation ended with " + std::string(debug_name(outcome));
  return outcome;
}

// Needs a non-empty latest round, since the mean confidence divides by its size; `submit_opinion`
// calls it only after the round is full. Each path sets a new state, which decides whether more
// opinions are accepted.
ConsensusState DeliberationEngine::judge_round(DeliberationSession& session) const {
  ConsensusTracker& tracker = session.consensus;
  const auto& round = tracker.opinions.back();
  float sum = 0.0f;
  bool questions = false;
  size_t concerns = 0;
  for (const auto& opinion : round) {
    sum += opinion.confidence;
    questions = questions || !opinion.questions.empty();
    concerns += opinion.concerns.size();
  }
  tracker.overall_confidence = sum / static_cast<float>(round.size());
  // With no recorded agreements nobody has objected, so agreement counts as complete rather than
  // dividing 0 by 0.
  float agreement = 1.0f;
  if (!tracker.agreement_map.empty()) {
    size_t agreed = std::count_if(tracker.agreement_map.begin(), tracker.agreement_map.end(),
                                  [](const auto& entry) { return entry.second; });
    agreement = static_cast<float>(agreed) / static_cast<float>(tracker.agreement_map.size());
  }
  const float confidence = tracker.overall_confidence;
  // Low agreement is tolerated in the first round. With 1 of 4 entries agreeing, agreement is
  // 0.25: round 1 is not a deadlock, round 2 is.
  const bool deadlocked = agreement < 0.3f && tracker.current_round >= 2;
  auto open_next_round = [&] {
    tracker.start_next_round();
    set_state(session, DeliberationState::Deliberating);
    return ConsensusState::Disagreement;
  };
  if (confidence >= tracker.confidence_threshold && agreement >= tracker.agreement_threshold) {
    // An open question holds back acceptance even when both thresholds are met, but concerns do
    // not: they are weighed only further down, after a threshold has been missed.
    if (!questions) {
      session.result = tracker.synthesize();
      set_state(session, DeliberationState::Ready);
      return ConsensusState::Reached;
    }
    if (deadlocked) return end_session(session, ConsensusState::Deadlock);
    return open_next_round();
  }
  if (deadlocked) return end_session(session, ConsensusState::Deadlock);
  if (questions || concerns > 0 || agreement < tracker.agreement_threshold) return open_next_round();
  // Confident enough agreement is missing only in confidence: the round
  // stays open and is judged again when an expert revises its opinion.
  set_state(session, DeliberationState::Deliberating);
  return ConsensusState::InProgress;
}

// Returns InProgress until the last panel expert has spoken, then the verdict on the round. An
// expert who submits again in the same round replaces the earlier opinion, so nobody counts twice
// in the mean.
EngineResult<ConsensusState> DeliberationEngine::submit_opinion(std::string_view session_id, ExpertOpinion opinion) {
  using Error = DeliberationEngineError;
  auto found = sessions_.find(std::string(session_id));
  if (found == sessions_.end()) return std::unexpected(Error{Error::Kind::SessionNotFound});
  DeliberationSession& session = found->second;
  if (session.state != DeliberationState::Deliberating)
    return std::unexpected(Error{.kind = Error::Kind::InvalidState, .state = session.state});
  if (!panel_has(session, opinion.expert))
    return std::unexpected(Error{.kind = Error::Kind::ExpertNotInSession, .expert = opinion.expert});

  ConsensusTracker& tracker = session.consensus;
  if (!tracker.opinions.empty()) {
    const std::string role = debug_text(opinion.expert);
    // Recorded before `opinion` is moved from below. Entries are keyed by role and key, so a
    // revised answer overwrites the old one, while keys the revision leaves out keep their earlier
    // answer.
    for (const auto& [key, agrees] : opinion.agreements) tracker.agreement_map[{role, key}] = agrees;
    auto& round = tracker.opinions.back();
    auto earlier = std::find_if(round.begin(), round.end(),
                                [&](const ExpertOpinion& o) { return o.expert == opinion.expert; });
    if (earlier != round.end())
      *earlier = std::move(opinion);
    else
      round.push_back(std::move(opinion));
  }
  session.updated_at = clock_->now_ms();

  if (tracker.opinions.empty() || !round_full(session, tracker.opinions.back())) return ConsensusState::InProgress;
  // Submissions are accepted only in Deliberating, so every path from here must replace this state
  // or the session would be stuck.
  set_state(session, DeliberationState::CheckingConsensus);
  // Checked only when a round is full. With `max_rounds` at 3, a full round 3 is still judged,
  // while a full round 4 ends in Timeout whatever its opinions say.
  if (tracker.current_round > tracker.max_rounds) return end_session(session, ConsensusState::Timeout);
  if (tracker.opinions.back().empty()) {
    set_state(session, DeliberationState::Deliberating);
    return ConsensusState::InProgress;
  }
  return judge_round(session);
}

// The pointer refers to the entry inside the map and dangles once cleanup erases the session;
// `session_snapshot` gives a copy that outlasts it.
const DeliberationSession* DeliberationEngine::find_session(std::string_view session_id) const {
  auto found = sessions_.find(std::string(session_id));
  return found == sessions_.end() ? nullptr : &found->second;
}

std::optional<DeliberationSession> DeliberationEngine::session_snapshot(std::string_view session_id) const {
  const DeliberationSession* session = find_session(session_id);
  if (!session) return std::nullopt;
  return *session;
}

// Lists, in panel order, the roles without an opinion in the latest round. An empty list can mean
// a full round or an unknown session id, so callers who care must check the session separately.
std::vector<ExpertRole> DeliberationEngine::pending_experts(std::string_view session_id) const {
  const DeliberationSession* session = find_session(session_id);
  std::vector<ExpertRole> pending;
  if (!session) return pending;
  const auto& opinions = session->consensus.opinions;
  for (const auto& expert : session->experts) {
    bool spoke = !opinions.empty() && std::any_of(opinions.back().begin(), opinions.back().end(),
                                                  [&](const ExpertOpinion& o) { return o.expert == expert.role; });
    if (!spoke) pending.push_back(expert.role);
  }
  return pending;
}

void DeliberationEngine::cleanup_expired(std::uint64_t max_age_ms) {
  const std::uint64_t now = clock_->now_ms();
  std::erase_if(sessions_, [&](const auto& entry) {
    const DeliberationSession& session = entry.second;
    // A session exactly `max_age_ms` old is removed: updated at 5000 with a limit of 1000, it goes
    // at 6000. If the clock stepped back its age is 0, so it stays unless the limit is 0 too.
    return !is_active(session.state) && elapsed_ms(now, session.updated_at) >= max_age_ms;
  });
}

// Stores the session as given, without the checks or time stamps of `start_session`, and replaces
// any session with the same id.
void DeliberationEngine::insert_session(DeliberationSession session) {
  std::string id = session.id;
  sessions_.insert_or_assign(std::move(id), std::move(session));
}

}  // namespace agent
