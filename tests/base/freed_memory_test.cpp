// Freed memory handed back to the system.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "base/freed_memory.h"

namespace {

// Many small blocks freed: free space inside the arena, which only a
// give-back returns.
void free_small_blocks() {
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 20000; ++i) blocks.push_back(std::make_unique<char[]>(1024));
}

TEST(FreedMemory, AGiveBackNowRunsOnTheCallersThread) {
  free_small_blocks();
  const std::uint64_t before = base::freed_memory_give_backs();
  base::give_back_freed_memory();
  EXPECT_EQ(base::freed_memory_give_backs(), before + 1);
  EXPECT_EQ(base::latest_give_back_thread(), std::this_thread::get_id());
}

}  // namespace
