// The MCP server's deliberation engine: the start-up step that both serving
// modes run puts one engine, already sweeping every 300 s, into the server
// state; with a short interval the sweep forgets a finished session an hour
// old and keeps an open one.
#include "dispatch/deliberation_serving.h"

#include <gtest/gtest.h>

#include "dispatch/mcp_serving.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

agent::DeliberationSession session_in(agent::DeliberationState state, std::string id) {
  agent::DeliberationSession session;
  session.id = std::move(id);
  session.state = state;
  session.updated_at = 1000;  // long ago
  return session;
}

TEST(DeliberationServing, PreparedServerHoldsASweepingEngine) {
  testing_support::TempDir dir;
  const fs::path before = fs::current_path();
  // The same preparation serves `cvn mcp` and the daemon (start_daemon_server).
  auto prepared = mcp::prepare_server({.project_root = dir.path(), .no_watch = true}, dispatch::mcp_server_plugins());
  fs::current_path(before);
  ASSERT_TRUE(prepared) << prepared.error().one_line();
  auto engine = dispatch::deliberation_engine(*prepared->state);
  ASSERT_TRUE(engine);
  EXPECT_TRUE(engine->sweeping());
  EXPECT_EQ(engine->sweep_settings().interval, 300s);
  EXPECT_EQ(engine->sweep_settings().max_age_ms, 3'600'000u);
  EXPECT_EQ(engine->lock()->session_count(), 0u);
}

TEST(DeliberationServing, SweepForgetsOldFinishedSessions) {
  testing_support::TempDir dir;
  mcp::McpServerState state;
  dispatch::add_deliberation_engine(state, {.interval = 10ms});
  auto engine = dispatch::deliberation_engine(state);
  ASSERT_TRUE(engine);
  {
    auto guard = engine->lock();
    guard->insert_session(session_in(agent::DeliberationState::Ready, "done"));
    guard->insert_session(session_in(agent::DeliberationState::Deliberating, "open"));
  }
  ASSERT_TRUE(testing_support::eventually([&] { return engine->sweep_passes() > 0; }));
  auto guard = engine->lock();
  EXPECT_FALSE(guard->find_session("done"));
  EXPECT_TRUE(guard->find_session("open"));
}

}  // namespace
