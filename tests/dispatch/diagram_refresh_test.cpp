// The watch command's diagram refresh with short timers: a failed render is
// retried at the next check, a rendered HEAD is not rendered again, and a
// project without git is rendered once.
#include "dispatch/diagram_refresh.h"

#include <gtest/gtest.h>

#include <atomic>

#include "support/temp_dir.h"

namespace dispatch {
namespace {

using namespace std::chrono_literals;

// The callbacks hold references to head, renders and fail, so each assignment below changes what
// the next check() sees. No thread is started here.
TEST(DiagramRefresh, RetriesAfterAFailureAndRemembersOnlyRenderedHeads) {
  std::optional<std::string> head = "abc1234";
  int renders = 0;
  bool fail = true;
  DiagramRefresh refresh("/nowhere", {.head = [&](const auto&) { return head; },
                                      .render = [&](const auto&) -> base::Status {
                                        ++renders;
                                        if (fail) return base::fail("not indexed");
                                        return {};
                                      }});
  // False covers both a failed render and a skipped one. The counter tells them apart: it reaches
  // 1 here, so the render was tried.
  EXPECT_FALSE(refresh.check());
  EXPECT_EQ(renders, 1);
  fail = false;
  EXPECT_TRUE(refresh.check());  // same HEAD, but the last run failed
  // HEAD is still abc1234 and its render succeeded, so this check skips the render and the counter
  // stays at 2.
  EXPECT_FALSE(refresh.check());
  EXPECT_EQ(renders, 2);
  head = "def5678";
  EXPECT_TRUE(refresh.check());
  EXPECT_EQ(renders, 3);
}

TEST(DiagramRefresh, WithoutGitRendersOnceUntilAnIdAppears) {
  std::optional<std::string> head;
  int renders = 0;
  DiagramRefresh refresh("/nowhere", {.head = [&](const auto&) { return head; },
                                      .render = [&](const auto&) -> base::Status {
                                        ++renders;
                                        return {};
                                      }});
  EXPECT_TRUE(refresh.check());
  // A missing id must be remembered as rendered too, or a project without git would be rendered
  // again at each check.
  EXPECT_FALSE(refresh.check());
  head = "abc";
  EXPECT_TRUE(refresh.check());
  EXPECT_EQ(renders, 2);
}

TEST(DiagramRefresh, TheThreadWaitsFirstThenChecksEveryPeriodAndStopsPromptly) {
  std::atomic<int> renders = 0;
  // Both counters are atomic because the callbacks run on the refresh thread while the test reads
  // renders.
  std::atomic<int> heads = 0;
  DiagramRefresh refresh("/nowhere", {.first_wait = 50ms,
                                      .period = 20ms,
                                      .head = [&](const auto&) -> std::optional<std::string> {
                                        // Each call gives a new id (h0, h1, ...), so a remembered
                                        // HEAD cannot be what holds a render back.
                                        return "h" + std::to_string(heads++);
                                      },
                                      .render = [&](const auto&) -> base::Status {
                                        ++renders;
                                        return base::fail("fails every time");
                                      }});
  refresh.start();
  // 20 ms lies inside the 50 ms first wait, so no render may have happened yet.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(renders.load(), 0);
  // Three renders are due after about 50 + 20 + 20 ms. The loop allows 200 steps of 10 ms, about 2
  // s, for a loaded machine.
  for (int i = 0; i < 200 && renders.load() < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(renders.load(), 3);
  const auto before = std::chrono::steady_clock::now();
  refresh.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
}

}  // namespace
}  // namespace dispatch
