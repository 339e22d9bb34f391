// base::every_index: the slices over threads must together ask every index
// once it matters, whichever slice the one failing index lies in.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "base/parallel_for.h"

namespace {

// Runs every_index over counts and slice sizes chosen around slice borders, with at most one index
// answering false, and counts in the predicate how often each index was asked.
TEST(EveryIndex, FindsTheOneFailingIndexInAnySliceAndAsksEveryIndexWhenNoneFails) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  struct Case {
    const char* label;
    std::size_t count;
    std::size_t per_slice;
    std::size_t failing;
  };
  // With 100'003 indexes in slices of 1'000 the last slice holds just three, 100'000 to 100'002;
  // 56'999 and 57'000 sit on either side of one border.
  const std::vector<Case> cases = {
      {"nothing to ask", 0, 4, kNone},
      {"one slice, all hold", 5, 8, kNone},
      {"many slices, all hold", 100'003, 1'000, kNone},
      {"the first index", 100'003, 1'000, 0},
      {"the last index of a short last slice", 100'003, 1'000, 100'002},
      {"the last index of a middle slice", 100'003, 1'000, 56'999},
      {"the first index of a middle slice", 100'003, 1'000, 57'000},
      {"past a stretch within a long slice", 1'000'000, 400'000, 777'777},
      {"a slice of zero taken as one", 10, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Atomic because slices on different threads call the predicate at the same time.
    std::vector<std::atomic<int>> asked(c.count);
    const bool all = base::every_index(c.count, c.per_slice, [&](std::size_t at) {
      asked[at].fetch_add(1);
      return at != c.failing;
    });
    EXPECT_EQ(all, c.failing == kNone);
    // After a failure the other indexes may stay unasked, so just the failing one is checked.
    if (c.failing != kNone) {
      EXPECT_EQ(asked[c.failing].load(), 1);
      continue;
    }
    for (std::size_t at = 0; at < c.count; ++at) ASSERT_EQ(asked[at].load(), 1) << at;
  }
}

}  // namespace
