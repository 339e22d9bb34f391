// Freed memory handed back to the system, at once or off the asker's path.
#include <gtest/gtest.h>

#include <malloc.h>

#include <chrono>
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

bool served_since(std::uint64_t before) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (base::freed_memory_give_backs() > before) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(FreedMemory, AGiveBackNowRunsOnTheCallersThread) {
  free_small_blocks();
  const std::uint64_t before = base::freed_memory_give_backs();
  base::give_back_freed_memory();
  EXPECT_EQ(base::freed_memory_give_backs(), before + 1);
  EXPECT_EQ(base::latest_give_back_thread(), std::this_thread::get_id());
}

// A large block freed no longer moves the size from which blocks are
// mapped on their own: a block of a few MiB after it is still mapped (and
// so unmapped when freed), not carved from an arena where it would stay.
TEST(FreedMemory, TheSettledAllocatorMapsBlocksOfAMebibyteAndMoreAfterALargeOneIsFreed) {
  base::settle_allocator();
  { auto large = std::make_unique<char[]>(30u << 20); large[0] = 1; }
  const std::size_t mapped_before = ::mallinfo2().hblkhd;
  auto block = std::make_unique<char[]>(2u << 20);
  block[0] = 1;
  EXPECT_GE(::mallinfo2().hblkhd, mapped_before + (2u << 20));
}

TEST(FreedMemory, AsksAreServedOffTheAskersThreadAndAgainAfterEachServing) {
  // Twice: the serving thread goes back to waiting after each walk, and a
  // burst of asks (as patches come every few seconds) is served too.
  for (int round = 0; round < 2; ++round) {
    free_small_blocks();
    const std::uint64_t before = base::freed_memory_give_backs();
    for (int ask = 0; ask < 100; ++ask) base::give_back_freed_memory_soon();
    ASSERT_TRUE(served_since(before)) << "round " << round << ": no give-back within a minute of the asks";
    EXPECT_NE(base::latest_give_back_thread(), std::this_thread::get_id()) << "round " << round;
  }
}

}  // namespace
