// The graph document cache: one build per state of a graph however many
// requests ask at once, a new build once the state moved, and nothing kept
// for a graph that keeps no stamp.
#include "reports/server/shared_answer_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using server::SharedAnswerCache;

TEST(SharedAnswerCache, ConcurrentRequestsShareOneBuildPerStamp) {
  SharedAnswerCache cache;
  std::atomic<int> builds{0};
  auto slow_build = [&](std::string text) {
    return [&builds, text]() -> base::Result<std::string> {
      ++builds;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return text;
    };
  };
  std::vector<std::shared_ptr<const server::SharedAnswer>> answers(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < answers.size(); ++i)
    threads.emplace_back([&, i] { answers[i] = *cache.get("", std::string("s1"), slow_build("one")); });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(builds, 1);
  for (const auto& answer : answers) {
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body(), answers[0]->body());  // the same bytes, not copies
    EXPECT_EQ(*answer->body(), "one");
  }
  // Kept while the stamp holds; rebuilt, with another tag, when it moves.
  EXPECT_EQ((*cache.get("", std::string("s1"), slow_build("unused")))->body(), answers[0]->body());
  auto moved = *cache.get("", std::string("s2"), slow_build("two"));
  EXPECT_EQ(*moved->body(), "two");
  EXPECT_NE(moved->etag(), answers[0]->etag());
  EXPECT_EQ(builds, 2);
  // Another graph has a slot of its own.
  EXPECT_EQ(*(*cache.get("other", std::string("s2"), slow_build("three")))->body(), "three");
  EXPECT_EQ(builds, 3);
}

TEST(SharedAnswerCache, WithoutAStampNothingIsKeptAndFailuresAreShared) {
  SharedAnswerCache cache;
  int builds = 0;
  auto build = [&]() -> base::Result<std::string> {
    ++builds;
    return std::string("same");
  };
  auto first = *cache.get("", std::nullopt, build);
  auto second = *cache.get("", std::nullopt, build);
  EXPECT_EQ(builds, 2);
  // Equal documents get equal tags, so the page can tell nothing changed.
  EXPECT_EQ(first->etag(), second->etag());

  auto failing = cache.get("", std::string("s"), [] { return base::Result<std::string>(base::fail("store busy")); });
  ASSERT_FALSE(failing);
  EXPECT_EQ(failing.error().message(), "store busy");
  // A failure is not kept: the next request builds again.
  EXPECT_EQ(*(*cache.get("", std::string("s"), build))->body(), "same");

  auto large = *cache.get("big", std::string("s"), [] { return base::Result<std::string>(std::string(5000, 'a')); });
  auto packed = large->gzipped();
  ASSERT_TRUE(packed);
  EXPECT_LT(packed->size(), 200u);
  EXPECT_EQ(large->gzipped(), packed);  // compressed once
}

}  // namespace
