// Work past its bound: kept for the same call, and capped.
#include "mcp/bounded_answer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Two reads held past their bound take every place: a third call of
// another name runs nothing and says so; each held call asked again gets
// its own read's answer once it ends, and the place is free again.
TEST(BoundedAnswer, WorkPastItsBoundIsCappedAndAnswersTheSameCallAskedAgain) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0};
  auto held = [&](std::string text) {
    return [&, text] {
      ++runs;
      released.wait();
      return mcp::MethodResult(nlohmann::json(text));
    };
  };
  const auto soon = [] { return Clock::now() + std::chrono::milliseconds(50); };
  for (const char* key : {"capped a", "capped b"}) {
    const mcp::BoundedAnswer late = mcp::answer_by(key, held(key), soon());
    EXPECT_FALSE(late.answer) << key;
    EXPECT_TRUE(late.goes_on) << key;
  }
  EXPECT_EQ(mcp::works_past_their_bound(), 2);
  const mcp::BoundedAnswer refused = mcp::answer_by("capped c", held("capped c"), soon());
  EXPECT_FALSE(refused.answer);
  EXPECT_FALSE(refused.goes_on);
  // Asked again while its read still runs: that read is waited for, not
  // another started.
  EXPECT_FALSE(mcp::answer_by("capped a", held("again"), soon()).answer);
  EXPECT_EQ(runs.load(), 2);

  release.set_value();
  for (const char* key : {"capped a", "capped b"}) {
    const mcp::BoundedAnswer kept = mcp::answer_by(key, held("not run"), Clock::now() + std::chrono::seconds(60));
    ASSERT_TRUE(kept.answer) << key;
    ASSERT_TRUE(kept.answer->has_value()) << key;
    EXPECT_EQ(**kept.answer, nlohmann::json(key));
  }
  EXPECT_EQ(runs.load(), 2);
  EXPECT_EQ(mcp::works_past_their_bound(), 0);
  const mcp::BoundedAnswer fresh = mcp::answer_by("capped a", held("read again"), Clock::now() + std::chrono::seconds(60));
  ASSERT_TRUE(fresh.answer);
  EXPECT_EQ(**fresh.answer, nlohmann::json("read again"));
}

}  // namespace
