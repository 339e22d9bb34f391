// The agent loop on a fake clock with scripted sessions: back-off, the
// marker checks, the refusal line and the console sender slot.
#include <gtest/gtest.h>

#include <deque>

#include "remote/agent_loop.h"

namespace {

using std::chrono::seconds;

const remote::EnrollmentMarker kMarker{"t", "ann@box", "https://localhost:1", false};

struct Script {
  std::deque<bool> session_results;           // what each session reports
  int marker_checks_left = 1000;              // marker present for this many loads
  std::vector<seconds> sleeps;
  int sessions = 0;
  bool slot_filled_in_session = true;
};

void run(Script& script, const std::shared_ptr<mcp::McpServerState>& state) {
  agent::LoopSettings settings;
  settings.sleep = [&](seconds d) { script.sleeps.push_back(d); };
  settings.load_marker = [&]() -> std::optional<remote::EnrollmentMarker> {
    if (script.marker_checks_left-- <= 0) return std::nullopt;
    return kMarker;
  };
  agent::run_agent_loop(
      state,
      [&](const remote::EnrollmentMarker& marker, const std::shared_ptr<mcp::McpServerState>& s,
          const std::shared_ptr<agent::OutboundQueue>&) {
        EXPECT_EQ(marker, kMarker);
        std::lock_guard lock(s->event_sender_mutex);
        script.slot_filled_in_session = script.slot_filled_in_session && s->event_sender.has_value();
        ++script.sessions;
        if (script.session_results.empty()) return false;
        bool result = script.session_results.front();
        script.session_results.pop_front();
        return result;
      },
      settings);
}

TEST(AgentLoop, BacksOffByDoublingUpToSixtySecondsAndEndsOnRefusal) {
  Script script;
  script.session_results = std::deque<bool>(9, true);  // then a refusal
  auto state = std::make_shared<mcp::McpServerState>();
  testing::internal::CaptureStderr();
  run(script, state);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(script.sessions, 10);
  EXPECT_EQ(script.sleeps, (std::vector<seconds>{seconds(1), seconds(2), seconds(4), seconds(8), seconds(16),
                                                 seconds(32), seconds(60), seconds(60), seconds(60)}));
  EXPECT_EQ(err,
            "[corvane] remote-console enrollment was rejected (4401). Re-run `cvn remote enable` to re-enroll. "
            "Agent loop exiting.\n");
  EXPECT_TRUE(script.slot_filled_in_session);
  EXPECT_FALSE(state->event_sender.has_value());
}

TEST(AgentLoop, NoMarkerEndsAtOnceAndARemovedMarkerEndsAfterTheSleep) {
  auto state = std::make_shared<mcp::McpServerState>();
  Script absent;
  absent.marker_checks_left = 0;
  run(absent, state);
  EXPECT_EQ(absent.sessions, 0);

  // Present at start and for two sessions; gone at the check after the
  // second back-off.
  Script removed;
  removed.marker_checks_left = 3;
  removed.session_results = {true, true};
  run(removed, state);
  EXPECT_EQ(removed.sessions, 2);
  EXPECT_EQ(removed.sleeps, (std::vector<seconds>{seconds(1), seconds(2)}));
  EXPECT_FALSE(state->event_sender.has_value());
}

TEST(OutboundQueue, SendersOutlivingTheSessionAreDropped) {
  auto state = std::make_shared<mcp::McpServerState>();
  auto queue = std::make_shared<agent::OutboundQueue>();
  agent::set_console_sender(*state, queue);
  mcp::EventSender sender = *state->event_sender;
  sender({{"type", "agent_event"}});
  auto first = queue->pop(std::chrono::milliseconds(0));
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["type"], "agent_event");
  agent::clear_console_sender(*state);
  queue->close();
  sender({{"type", "late"}});
  EXPECT_FALSE(queue->pop(std::chrono::milliseconds(0)));
  EXPECT_FALSE(state->event_sender.has_value());
}

}  // namespace
