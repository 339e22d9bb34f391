// The deliberation engine with a test clock: opening sessions, the round
// judgement (consensus, a revised opinion judged again, disagreement,
// deadlock, time-out), one expert unable to fill a round alone, pending
// experts, refusals with their exact texts, and forgetting old sessions.
#include "agent/deliberation_engine.h"

#include <gtest/gtest.h>

namespace {

using agent::ConsensusState;
using agent::DeliberationState;
using Kind = agent::ExpertRole::Kind;
// These three roles make up the panel that the text "security" selects, listed in panel order. The
// tests compare whole lists from `pending_experts` with them, so the order matters as much as the
// roles.
const agent::ExpertRole kSecurity = agent::ExpertRole::of(Kind::Security);
const agent::ExpertRole kCritic = agent::ExpertRole::of(Kind::Critic);
const agent::ExpertRole kSynthesizer = agent::ExpertRole::of(Kind::Synthesizer);

// GoogleTest builds a new fixture for each test, so a test may change `engine.selection`,
// `engine.max_rounds` or the clock without touching the others.
class EngineTest : public ::testing::Test {
 protected:
  // The clock stands before the engine because members are built in the order they are declared
  // and the engine is constructed from the clock.
  agent::ManualClock clock{50'000'000};
  agent::DeliberationEngine engine{clock};

  // A session on a security task: the panel Security, Critic, Synthesizer.
  std::string open(std::string text = "security") {
    // The text serves as both name and description, and its words decide which domains, and so
    // which experts, are found. The type is then set by hand because `start_session` refuses a
    // task that is not a Deliberation.
    auto task = agent::AgentTask::create(text, text, clock);
    task.task_type = agent::TaskType::of(agent::TaskType::Kind::Deliberation);
    auto id = engine.start_session(task);
    EXPECT_TRUE(id) << (id ? "" : id.error().text());
    // A refusal gives an empty id after the failed expectation is recorded. Passing that id on to
    // `session` would dereference a missing session.
    return id.value_or("");
  }
  // The helper adds no concerns, questions or agreement flags, so the confidence decides the round
  // unless a test puts some in.
  agent::ExpertOpinion opinion(agent::ExpertRole role, float confidence) {
    auto made = agent::ExpertOpinion::create(role, clock.now_ms()).with_understanding(agent::debug_text(role));
    made.confidence = confidence;
    return made;
  }
  // A refused opinion counts as a test failure here, so tests that expect a refusal call
  // `engine.submit_opinion` directly.
  ConsensusState submit(const std::string& id, agent::ExpertOpinion o) {
    auto outcome = engine.submit_opinion(id, std::move(o));
    EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text());
    return outcome.value_or(ConsensusState::InProgress);
  }
  // Every panel expert once, in panel order; the last outcome.
  ConsensusState round(const std::string& id, float confidence, const std::function<void(agent::ExpertOpinion&)>& edit = {}) {
    ConsensusState last = ConsensusState::InProgress;
    // The loop walks the expert list of the live session while `submit` changes that same session,
    // so it depends on `submit_opinion` leaving `experts` in place.
    for (const auto& expert : engine.find_session(id)->experts) {
      auto o = opinion(expert.role, confidence);
      // The edit runs on each opinion before it is sent, and picks its expert by looking at the
      // role. An empty `std::function` tests false and is skipped, since calling it would throw.
      if (edit) edit(o);
      last = submit(id, std::move(o));
    }
    return last;
  }
  // The id must belong to a stored session, as the pointer is dereferenced unchecked. The
  // reference shows the live session, so later submissions are visible through it.
  const agent::DeliberationSession& session(const std::string& id) { return *engine.find_session(id); }
};

TEST_F(EngineTest, OnlyDeliberationTasksOpenSessions) {
  auto task = agent::AgentTask::create("security", "", clock);
  task.task_type = agent::TaskType::of(agent::TaskType::Kind::Implement);
  auto refused = engine.start_session(task);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Task must have type Deliberation");
  EXPECT_EQ(engine.session_count(), 0u);
}

TEST_F(EngineTest, NewSessionDeliberatesInRoundOne) {
  // The texts cover one domain, none, and several at once. "hello" gives the smallest panel: the
  // architect fallback, the critic and the synthesizer, which makes 3.
  for (std::string text : {"security", "hello", "design the database schema api with tests"}) {
    const auto& s = session(open(text));
    EXPECT_GE(s.experts.size(), 3u) << text;
    EXPECT_LE(s.experts.size(), 5u) << text;
    EXPECT_EQ(s.state, DeliberationState::Deliberating);
    EXPECT_EQ(s.consensus.current_round, 1u);
    // Opinions are kept in one list per round, with round n at index n - 1. Opening the session
    // already adds the empty list for round 1.
    ASSERT_EQ(s.consensus.opinions.size(), 1u);
    EXPECT_TRUE(s.consensus.opinions[0].empty());
    EXPECT_EQ(s.id.size(), 36u);
  }
  // A text matching no domain keeps the architect fallback.
  const auto& fallback = session(open("hello"));
  EXPECT_EQ(fallback.experts[0].role, agent::ExpertRole::of(Kind::Architect));
}

TEST_F(EngineTest, NoExpertsIsRefusedAndNothingStored) {
  // `top_n(0)` keeps no domain expert, and with the critic switched off the synthesizer is not
  // added either, so the panel is empty.
  engine.selection.strategy = agent::SelectionStrategy::top_n(0);
  engine.selection.include_critic = false;
  auto task = agent::AgentTask::create("security", "", clock);
  task.task_type = agent::TaskType::of(agent::TaskType::Kind::Deliberation);
  auto refused = engine.start_session(task);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "No experts available for this task");
  EXPECT_EQ(engine.session_count(), 0u);
}

TEST_F(EngineTest, ConfidentPanelReachesConsensusInRoundOne) {
  std::string id = open();
  // High confidence alone decides nothing early: the round is judged once all three panel members
  // have spoken, so the first two submissions stay InProgress.
  EXPECT_EQ(submit(id, opinion(kSecurity, 0.9f)), ConsensusState::InProgress);
  EXPECT_EQ(submit(id, opinion(kCritic, 0.9f)), ConsensusState::InProgress);
  EXPECT_EQ(submit(id, opinion(kSynthesizer, 0.9f)), ConsensusState::Reached);
  const auto& s = session(id);
  EXPECT_EQ(s.state, DeliberationState::Ready);
  EXPECT_FLOAT_EQ(s.consensus.overall_confidence, 0.9f);
  ASSERT_TRUE(s.result);
  EXPECT_EQ(s.result->rounds, 1u);
  EXPECT_EQ(s.result->expert_count, 3u);
  // A Ready session takes no more opinions, not even a revision from a panel member, and the
  // refusal names the state.
  auto late = engine.submit_opinion(id, opinion(kSecurity, 0.9f));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().text(), "Invalid state for operation: Ready");
}

TEST_F(EngineTest, UnsureRoundStaysOpenAndIsJudgedAgainWithRevisions) {
  std::string id = open();
  // A mean of 0.5 with no concern, question or rejected point is neither consensus nor
  // disagreement, so the session waits in round 1 for revisions.
  EXPECT_EQ(round(id, 0.5f), ConsensusState::InProgress);
  EXPECT_EQ(session(id).consensus.current_round, 1u);
  EXPECT_EQ(session(id).state, DeliberationState::Deliberating);
  // Each revision replaces that expert's opinion and the full round is
  // judged again: (0.9 + 0.5 + 0.5) / 3, then (0.9 + 0.9 + 0.5) / 3, then 0.9.
  EXPECT_EQ(submit(id, opinion(kSecurity, 0.9f)), ConsensusState::InProgress);
  EXPECT_NEAR(session(id).consensus.overall_confidence, 1.9f / 3, 1e-6);
  // The mean is now 2.3 / 3, about 0.77, which is still too low for consensus.
  EXPECT_EQ(submit(id, opinion(kCritic, 0.9f)), ConsensusState::InProgress);
  EXPECT_EQ(submit(id, opinion(kSynthesizer, 0.9f)), ConsensusState::Reached);
  // Six opinions were sent but three are stored, because a revision takes the place of the same
  // expert's earlier opinion in that round.
  EXPECT_EQ(session(id).consensus.opinions[0].size(), 3u);
  EXPECT_EQ(session(id).result->rounds, 1u);
}

TEST_F(EngineTest, AConcernOpensTheNextRound) {
  std::string id = open();
  // Unsure experts and one concern: another round, where without the
  // concern the round would stay open.
  auto outcome = round(id, 0.5f, [](agent::ExpertOpinion& o) {
    // One critic with a concern is enough; the other two opinions stay plain.
    if (o.expert.kind == Kind::Critic) o.concerns = {"risky"};
  });
  EXPECT_EQ(outcome, ConsensusState::Disagreement);
  EXPECT_EQ(session(id).consensus.current_round, 2u);
  EXPECT_EQ(engine.pending_experts(id).size(), 3u);  // nobody has spoken in round 2
}

TEST_F(EngineTest, OpenQuestionsKeepConsensusFromBeingDeclared) {
  std::string id = open();
  auto outcome = round(id, 0.95f, [](agent::ExpertOpinion& o) {
    // A confidence of 0.95 would reach consensus by itself, so the single open question is what
    // sends the panel into round 2.
    if (o.expert.kind == Kind::Security) o.questions = {"which tokens?"};
  });
  EXPECT_EQ(outcome, ConsensusState::Disagreement);
  EXPECT_EQ(session(id).consensus.current_round, 2u);
}

TEST_F(EngineTest, LowAgreementDisagreesThenDeadlocks) {
  std::string id = open();
  auto flags = [](agent::ExpertOpinion& o) {
    // Over the panel, "a" is agreed and "b", "c" and "d" are not, which gives 1 of 4, or 0.25.
    // Confidence is high at 0.9, so low agreement is what decides.
    if (o.expert.kind == Kind::Security) o.agreements = {{"a", true}, {"b", false}};
    if (o.expert.kind == Kind::Critic) o.agreements = {{"c", false}};
    if (o.expert.kind == Kind::Synthesizer) o.agreements = {{"d", false}};
  };
  EXPECT_EQ(round(id, 0.9f, flags), ConsensusState::Disagreement);  // 1 of 4 in round 1
  // The same flags in round 2 end the session instead of opening a third round.
  EXPECT_EQ(round(id, 0.9f, flags), ConsensusState::Deadlock);
  const auto& s = session(id);
  EXPECT_EQ(s.state, DeliberationState::Failed);
  EXPECT_EQ(s.error, "Deliberation ended with Deadlock");
  // A failed session still carries a synthesis, so `result` being set does not mean that consensus
  // was reached.
  EXPECT_TRUE(s.result);
}

TEST_F(EngineTest, TimeOutWhenTheRoundAfterTheLastFills) {
  engine.max_rounds = 3;
  std::string id = open();
  auto concern = [](agent::ExpertOpinion& o) { o.concerns = {"more"}; };
  // Each of the 3 allowed rounds ends in Disagreement and opens the next, so the current round
  // reaches 4. The time-out comes only when round 4 fills; it counts rounds, and the clock never
  // moves in this test.
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(round(id, 0.5f, concern), ConsensusState::Disagreement) << r;
  EXPECT_EQ(session(id).consensus.current_round, 4u);
  EXPECT_EQ(round(id, 0.5f, concern), ConsensusState::Timeout);
  EXPECT_EQ(session(id).state, DeliberationState::Failed);
  EXPECT_EQ(session(id).error, "Deliberation ended with Timeout");
  EXPECT_TRUE(session(id).result);
}

TEST_F(EngineTest, OneExpertSpeakingThriceDoesNotFillTheRound) {
  std::string id = open();
  // A round is full when every role has spoken, not when three opinions have arrived.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(submit(id, opinion(kSecurity, 0.95f)), ConsensusState::InProgress);
  const auto& s = session(id);
  EXPECT_EQ(s.state, DeliberationState::Deliberating);
  EXPECT_EQ(s.consensus.opinions[0].size(), 1u);  // the latest opinion only
  EXPECT_EQ(engine.pending_experts(id), (std::vector<agent::ExpertRole>{kCritic, kSynthesizer}));
  // The latest agreement flags count.
  EXPECT_EQ(submit(id, opinion(kSecurity, 0.95f).with_agreement("x", false)), ConsensusState::InProgress);
  // The flag for "x" goes from false to true. Had the false one still counted, it would weigh
  // against the consensus expected two submissions later.
  EXPECT_EQ(submit(id, opinion(kSecurity, 0.95f).with_agreement("x", true)), ConsensusState::InProgress);
  EXPECT_EQ(submit(id, opinion(kCritic, 0.95f)), ConsensusState::InProgress);
  EXPECT_EQ(submit(id, opinion(kSynthesizer, 0.95f)), ConsensusState::Reached);
}

TEST_F(EngineTest, PendingExperts) {
  std::string id = open();
  EXPECT_EQ(engine.pending_experts(id), (std::vector<agent::ExpertRole>{kSecurity, kCritic, kSynthesizer}));
  submit(id, opinion(kCritic, 0.1f));
  EXPECT_EQ(engine.pending_experts(id), (std::vector<agent::ExpertRole>{kSecurity, kSynthesizer}));
  // An unknown session gives an empty list and no error, so an empty list does not prove that the
  // session exists.
  EXPECT_TRUE(engine.pending_experts("no-such-session").empty());
}

TEST_F(EngineTest, RefusalTexts) {
  auto missing = engine.submit_opinion("nope", opinion(kSecurity, 1));
  ASSERT_FALSE(missing);
  // The three escaped bytes are an em dash in UTF-8. The space after them also ends the last
  // escape, which would otherwise run on into any hex digit that followed.
  EXPECT_EQ(missing.error().text(),
            "Deliberation session not found \xE2\x80\x94 it may have expired, or the MCP process restarted between "
            "calls. Call deliberation_start to begin a new session.");
  std::string id = open("database");
  auto stranger = engine.submit_opinion(id, opinion(kSecurity, 1));
  ASSERT_FALSE(stranger);
  EXPECT_EQ(stranger.error().text(), "Expert Security not part of session");
  // A refused opinion must leave the round untouched.
  EXPECT_TRUE(engine.find_session(id)->consensus.opinions[0].empty());
  // The error is built by hand to check how a role that carries a number is printed.
  agent::DeliberationEngineError domain{.kind = agent::DeliberationEngineError::Kind::ExpertNotInSession,
                                        .expert = agent::ExpertRole::domain_expert(3)};
  EXPECT_EQ(domain.text(), "Expert Domain(3) not part of session");
}

TEST_F(EngineTest, CleanupForgetsOnlyOldFinishedSessions) {
  std::string done = open();
  round(done, 0.9f);
  std::string open_one = open();
  // Two hours pass against a limit of one. `done` is then old and finished, `open_one` is as old
  // but unfinished, and `fresh_done` is finished but new, so only the first is dropped.
  clock.advance(2 * 3'600'000);
  std::string fresh_done = open();
  round(fresh_done, 0.9f);
  engine.cleanup_expired(3'600'000);
  EXPECT_FALSE(engine.find_session(done));
  EXPECT_TRUE(engine.find_session(open_one));
  EXPECT_TRUE(engine.find_session(fresh_done));
  // A change stamped after the clock's reading (stepped back) is not old.
  clock.set(1000);
  // The session was stamped at 57,200,000 and the clock now reads 1000. An unsigned difference
  // would wrap round to a huge age and drop it.
  engine.cleanup_expired(3'600'000);
  EXPECT_TRUE(engine.find_session(fresh_done));
}

TEST_F(EngineTest, SnapshotIsAnIndependentCopy) {
  std::string id = open();
  auto copy = engine.session_snapshot(id);
  ASSERT_TRUE(copy);
  submit(id, opinion(kSecurity, 0.3f));
  EXPECT_TRUE(copy->consensus.opinions[0].empty());
  EXPECT_FALSE(engine.session_snapshot("other"));
  // The copy is stored under the id it carries, so renaming it first adds a second session beside
  // the original.
  copy->id = "restored";
  engine.insert_session(*copy);
  EXPECT_TRUE(engine.find_session("restored"));
}

}  // namespace
