// A text whose copies share one block: what it reads, how it compares with
// the strings it stands in for, and its holders' count across threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "base/shared_text.h"

namespace {

using base::SharedText;

TEST(SharedText, CopiesShareOneBlockAndOutliveTheFirst) {
  std::string id = "drivers/net/ethernet/intel/e1000/e1000_main.c::e1000_probe";
  std::vector<SharedText> calls;
  {
    SharedText first(id);
    for (int i = 0; i < 5; ++i) calls.push_back(first);
    EXPECT_NE(static_cast<const void*>(first.data()), static_cast<const void*>(id.data()));
  }
  id.assign(id.size(), 'x');  // the text was copied, not viewed
  for (const SharedText& call : calls) {
    EXPECT_TRUE(call.shares_with(calls.front()));
    EXPECT_EQ(call.view(), "drivers/net/ethernet/intel/e1000/e1000_main.c::e1000_probe");
    EXPECT_EQ(call.data()[call.size()], '\0');
  }
  // Moved from: empty, the block with the one moved to.
  SharedText moved = std::move(calls.back());
  EXPECT_TRUE(calls.back().empty());
  EXPECT_TRUE(moved.shares_with(calls.front()));
  // Assigned over: lets go of its block, holds the other's.
  SharedText other("kernel/fork.c::copy_process");
  moved = other;
  EXPECT_TRUE(moved.shares_with(other));
  moved = moved;  // NOLINT: self-assignment keeps the text
  EXPECT_EQ(moved, "kernel/fork.c::copy_process");
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(other, "kernel/fork.c::copy_process");
}

TEST(SharedText, EmptyHoldsNoBlockAndEqualsEveryEmpty) {
  const SharedText none;
  const SharedText made_empty{std::string_view()};
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  EXPECT_EQ(none.view(), "");
  EXPECT_EQ(none, made_empty);
  EXPECT_TRUE(none.shares_with(made_empty));
  EXPECT_EQ(none, std::string());
  EXPECT_EQ(fmt::format("[{}]", none), "[]");
}

// It stands where a std::string was: compared with a std::string, a view or
// a literal on either side, and ordered as the texts are (by bytes,
// whether or not two share a block), inside tuples as the records sort.
TEST(SharedText, ComparesAndOrdersAsItsText) {
  struct Case {
    std::string a, b;
  };
  const std::vector<Case> cases = {
      {"a", "b"}, {"abc", "abd"}, {"ab", "abc"}, {"", "a"}, {"same", "same"}, {"Z", "a"}, {"a\xff", "a\x01"},
      {std::string("nul\0a", 5), std::string("nul\0b", 5)}};
  for (const Case& one : cases) {
    const SharedText a(one.a), b(one.b);
    SCOPED_TRACE(one.a + " / " + one.b);
    EXPECT_EQ(a == b, one.a == one.b);
    EXPECT_EQ(a < b, one.a < one.b);
    EXPECT_EQ(a > b, one.a > one.b);
    EXPECT_EQ(a == one.b, one.a == one.b);
    EXPECT_EQ(one.b == a, one.a == one.b);
    EXPECT_EQ(a != std::string_view(one.b), one.a != one.b);
    EXPECT_EQ(a < one.b, one.a < one.b);
    EXPECT_EQ(one.b < a, one.b < one.a);
    EXPECT_EQ(std::tie(a, b) < std::tie(b, a), std::tie(one.a, one.b) < std::tie(one.b, one.a));
  }
  EXPECT_TRUE(SharedText("x") == "x");
  EXPECT_TRUE("x" != SharedText("y"));
  // Sorted with std::string's order; a view finds it among strings.
  std::vector<SharedText> texts = {"mm/slab.c", "fs/read_write.c", "kernel/fork.c", "fs/open.c"};
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> as_strings;
  for (const SharedText& text : texts) as_strings.push_back(text.str());
  EXPECT_TRUE(std::is_sorted(as_strings.begin(), as_strings.end()));
  std::map<std::string, int, std::less<>> by_id = {{"fs/open.c", 1}};
  EXPECT_EQ(by_id.find(SharedText("fs/open.c").view())->second, 1);
}

// Copies made and dropped on many threads at once: the block lives as long
// as any holder and is freed once (a count lost between threads frees it
// under the copies kept, or twice, which the reads below and the
// allocator's own checks at the second free show).
TEST(SharedText, HoldersCountedAcrossThreads) {
  const SharedText shared("lib/string.c::strscpy");
  std::vector<std::thread> threads;
  std::vector<std::vector<SharedText>> kept(8);
  for (std::size_t t = 0; t < kept.size(); ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        SharedText copy = shared;
        if (i % 7 == 0) kept[t].push_back(std::move(copy));
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (const auto& some : kept)
    for (const SharedText& copy : some) ASSERT_EQ(copy.view(), "lib/string.c::strscpy");
  kept.clear();
  EXPECT_EQ(shared.view(), "lib/string.c::strscpy");
}

}  // namespace
