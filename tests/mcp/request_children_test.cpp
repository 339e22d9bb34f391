// Children of requests stopped from outside: the server's last step at
// shutdown kills every child a request is still waiting for, whatever its
// own limit, so none outlives the server.
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "mcp/request_context.h"
#include "support/eventually.h"

namespace {

using namespace std::chrono_literals;

TEST(RequestChildren, StopAllKillsTheChildrenStillRunning) {
  std::atomic<int> pid{0};
  std::atomic<bool> done{false};
  base::Result<base::ProcessOutput> outcome = base::fail("not run");
  std::thread request([&] {
    const auto context = mcp::RequestContext::unlimited();
    base::ProcessRequest child;
    child.argv = {"sleep", "30"};
    child.timeout = 250s;
    child.on_started = [&](int started) { pid = started; };
    outcome = context.run_child(child);
    done = true;
  });
  ASSERT_TRUE(testing_support::eventually([&] { return pid.load() != 0; }, 10s));
  const auto stopped_at = std::chrono::steady_clock::now();
  mcp::RequestContext::stop_all_children();
  EXPECT_TRUE(testing_support::eventually([&] { return done.load(); }, 10s));
  request.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped_at, 5s);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->term_signal, SIGKILL);
  EXPECT_EQ(outcome->exit_code, -1);
  // Nothing is left to stop afterwards; a second call is harmless.
  mcp::RequestContext::stop_all_children();
}

}  // namespace
