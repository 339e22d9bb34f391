// The open-addressed text set against a std::map of the same texts.
#include "mcp/text_index.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include <fmt/format.h>

namespace mcp {
namespace {

TEST(TextIndex, NumbersTextsInArrivalOrderThroughGrowthAndFindsOnlyThose) {
  std::deque<std::string> texts;
  TextIndex index(2, [&](std::uint32_t entry) -> std::string_view { return texts[entry]; });
  std::map<std::string, std::uint32_t> expected;
  // Far more than the index was sized for, with repeats, texts that share
  // long prefixes, one empty text and one with a zero byte.
  for (int i = 0; i < 5000; ++i) {
    std::string text = fmt::format("./drivers/net/ethernet/intel/e1000/e1000_main.c::fn_{}", i % 1700);
    if (i == 10) text.clear();
    if (i == 11) text = std::string("a\0b", 3);
    auto [entry, added] = index.insert(text);
    if (added) texts.push_back(text);
    auto [known, fresh] = expected.try_emplace(text, static_cast<std::uint32_t>(expected.size()));
    EXPECT_EQ(added, fresh) << text;
    EXPECT_EQ(entry, known->second) << text;
  }
  EXPECT_EQ(index.size(), expected.size());
  for (const auto& [text, entry] : expected) EXPECT_EQ(index.find(text), entry) << text;
  EXPECT_FALSE(index.find("./drivers/net/ethernet/intel/e1000/e1000_main.c::fn_1700"));
  EXPECT_FALSE(index.find(std::string("a\0c", 3)));
}

}  // namespace
}  // namespace mcp
