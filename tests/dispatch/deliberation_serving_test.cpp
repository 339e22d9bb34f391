// The MCP server's deliberation engine: the start-up step that both serving
// modes run puts one engine, already sweeping every 300 s, into the server
// state; with a short interval the sweep forgets a finished session an hour
// old and keeps an open one.
#include "dispatch/deliberation_serving.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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

// Prepares a server as `cvn mcp` does and says what differs from a
// sweeping engine with the served settings (empty when all holds).
std::string prepared_server_engine_faults() {
  testing_support::TempDir dir;
  const fs::path before = fs::current_path();
  // The same preparation serves `cvn mcp` and the daemon (start_daemon_server).
  auto prepared = mcp::prepare_server({.project_root = dir.path(), .no_watch = true}, dispatch::mcp_server_plugins());
  fs::current_path(before);
  if (!prepared) return prepared.error().one_line();
  auto engine = dispatch::deliberation_engine(*prepared->state);
  if (!engine) return "no engine in the state";
  std::string faults;
  if (!engine->sweeping()) faults += "not sweeping; ";
  if (engine->sweep_settings().interval != 300s) faults += "interval is not 300 s; ";
  if (engine->sweep_settings().max_age_ms != 3'600'000u) faults += "max age is not an hour; ";
  if (engine->lock()->session_count() != 0u) faults += "sessions at start; ";
  // The start-up work writes the structure cache into the project folder:
  // it ends before the folder is removed, or it goes on writing into the
  // folder being removed and leaves a temporary file of its own behind.
  if (!prepared->state->startup.wait_until(std::chrono::steady_clock::now() + 60s))
    faults += "start-up work still running after 60 s; ";
  return faults;
}

// A prepared server has start-up threads running that only a served
// process's end (_Exit) cuts off: the preparation runs in a child process
// that ends that way, never in one whose static objects are torn down
// under those threads.
TEST(DeliberationServing, PreparedServerHoldsASweepingEngine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string faults = prepared_server_engine_faults();
        if (!faults.empty()) std::fprintf(stderr, "FAULTS: %s\n", faults.c_str());
        std::fflush(stderr);
        std::_Exit(faults.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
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
