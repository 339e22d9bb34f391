// `DeliberationEngine`: structured deliberations among expert roles, one
// session per orchestrator task of type Deliberation. Opening a session
// detects the task's domains and chooses a panel; opinions are taken one at
// a time; a round is judged once every panel expert has spoken in it
// (an expert speaking again in the same round replaces its earlier opinion
// there, so one voice can never fill a round); further rounds open while
// the experts disagree or still have questions; a session ends with a
// synthesized understanding on consensus (Ready), deadlock or time-out
// (Failed).
//
// No lock of its own: `start_session`, `submit_opinion`, `insert_session`
// and `cleanup_expired` need exclusive access, the rest shared access. The
// MCP server keeps its engine in a `SharedDeliberationEngine`.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "agent/clock.h"
#include "agent/deliberation_records.h"
#include "agent/domain_analyzer.h"
#include "agent/expert_role.h"
#include "agent/expert_selection.h"
#include "agent/task.h"

namespace agent {

// The outcome of one accepted opinion.
enum class ConsensusState { InProgress, Reached, Disagreement, Deadlock, Timeout };
std::string_view debug_name(ConsensusState state);  // "Reached"
std::string_view debug_name(DeliberationState state);

struct DeliberationEngineError {
  enum class Kind {
    TaskNotDeliberation,
    NoExperts,
    SessionNotFound,
    InvalidState,
    ExpertNotInSession,
    NoOpinions,
    NotReady,
    NoResult,
  };
  Kind kind = Kind::SessionNotFound;
  DeliberationState state = DeliberationState::Created;  // InvalidState
  ExpertRole expert;                                     // ExpertNotInSession

  // The text shown to users and agents, "Task must have type Deliberation".
  std::string text() const;
};

template <typename T>
using EngineResult = std::expected<T, DeliberationEngineError>;

class DeliberationEngine {
 public:
  explicit DeliberationEngine(const Clock& clock = system_clock());

  // Copied into every session opened afterwards.
  float confidence_threshold = 0.8f;
  float agreement_threshold = 0.75f;
  std::uint32_t max_rounds = 3;
  ExpertSelectionConfig selection = ExpertSelectionConfig::defaults();

  // The new session's id; the session is stored Deliberating in round 1.
  EngineResult<std::string> start_session(const AgentTask& task);

  EngineResult<ConsensusState> submit_opinion(std::string_view session_id, ExpertOpinion opinion);

  const DeliberationSession* find_session(std::string_view session_id) const;
  std::optional<DeliberationSession> session_snapshot(std::string_view session_id) const;

  // Panel roles with no opinion in the current round, in panel order; the
  // whole panel without rounds; empty for an unknown id.
  std::vector<ExpertRole> pending_experts(std::string_view session_id) const;

  // Removes every session not Deliberating, CheckingConsensus or
  // AwaitingClarification whose last change is at least `max_age_ms` old.
  // A change stamped after the clock's reading counts as 0 ms old.
  void cleanup_expired(std::uint64_t max_age_ms);

  // A session read back from storage, stored under its id (replacing one).
  void insert_session(DeliberationSession session);

  size_t session_count() const { return sessions_.size(); }
  const DomainAnalyzer& analyzer() const { return analyzer_; }
  const Clock& clock() const { return *clock_; }

 private:
  void set_state(DeliberationSession& session, DeliberationState state) const;
  ConsensusState end_session(DeliberationSession& session, ConsensusState outcome) const;
  ConsensusState judge_round(DeliberationSession& session) const;

  const Clock* clock_;
  DomainAnalyzer analyzer_;
  std::unordered_map<std::string, DeliberationSession> sessions_;
};

}  // namespace agent
