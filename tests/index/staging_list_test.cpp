// The staging list between the index pool's receiving thread and its
// writer: its bounds by items and by weight, the heavy item that still goes
// into an empty list, and every item put before the end reaching the taker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "index/staging_list.h"

namespace {

using indexing::StagingList;

// Puts the items on a thread of its own and tells how many went in.
struct Putter {
  Putter(StagingList<int>& list, std::vector<std::pair<int, std::size_t>> items)
      : thread([this, &list, items] {
          for (auto [item, weight] : items) {
            list.put(item, weight);
            ++put;
          }
        }) {}
  ~Putter() { thread.join(); }
  // Waits a little for the putter to get as far as it can.
  int settled() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return put.load();
  }
  std::atomic<int> put{0};
  std::thread thread;
};

TEST(StagingList, PutWaitsForRoomByItemsAndByWeight) {
  struct Case {
    std::size_t max_items, max_weight;
    std::vector<std::pair<int, std::size_t>> items;
    int fit;  // how many go in before the taker takes any
  };
  const Case cases[] = {
      {2, 1000, {{1, 1}, {2, 1}, {3, 1}}, 2},        // by items
      {10, 100, {{1, 60}, {2, 30}, {3, 20}}, 2},     // by weight
      {10, 100, {{1, 500}, {2, 1}}, 1},              // a heavy item into an empty list
  };
  for (const Case& c : cases) {
    StagingList<int> list(c.max_items, c.max_weight);
    Putter putter(list, c.items);
    EXPECT_EQ(putter.settled(), c.fit) << c.max_items << " items, " << c.max_weight << " weight";
    std::vector<int> taken;
    while (taken.size() < c.items.size()) ASSERT_TRUE(list.take(taken, 1));
    std::vector<int> expected;
    for (auto [item, weight] : c.items) expected.push_back(item);
    EXPECT_EQ(taken, expected);
  }
}

TEST(StagingList, EveryItemPutBeforeTheEndIsTakenInOrder) {
  StagingList<int> list(100, 1000);
  for (int i = 0; i < 70; ++i) list.put(i, 1);
  list.end();
  std::vector<int> taken;
  ASSERT_TRUE(list.take(taken, 64));
  EXPECT_EQ(taken.size(), 64u);
  ASSERT_TRUE(list.take(taken, 64));
  EXPECT_FALSE(list.take(taken, 64));
  ASSERT_EQ(taken.size(), 70u);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(taken[static_cast<std::size_t>(i)], i);
}

TEST(StagingList, ATakerWaitsForTheFirstItemOrTheEnd) {
  StagingList<int> list(4, 10);
  std::vector<int> taken;
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    list.put(7, 1);
    list.end();
  });
  EXPECT_TRUE(list.take(taken, 64));
  EXPECT_EQ(taken, std::vector<int>{7});
  EXPECT_FALSE(list.take(taken, 64));
  late.join();
}

}  // namespace
