// The token counter against counts made by the reference tokenizer, and the
// rank-table loader on malformed data.
#include "mcp/token_count.h"

#include <string>

#include <gtest/gtest.h>

#include "fixture_data.h"

namespace {

TEST(TokenCount, MatchesTheReferenceCounts) {
  auto cases = mcp_fixtures::load("token_counts.json");
  ASSERT_GT(cases.size(), 40u);
  for (const auto& item : cases) {
    const auto text = item.at("text").get<std::string>();
    EXPECT_EQ(mcp::count_tokens(text), item.at("tokens").get<std::uint64_t>()) << "text: " << text;
  }
}

TEST(TokenCount, EmptyTextIsZeroAndSpecialTokensCountOnce) {
  EXPECT_EQ(mcp::count_tokens(""), 0u);
  EXPECT_EQ(mcp::count_tokens("<|endoftext|>"), 1u);
  EXPECT_EQ(mcp::count_tokens("<|endofprompt|>"), 1u);
}

TEST(TokenCount, InvalidUtf8IsCountedAsReplacementCharacters) {
  EXPECT_EQ(mcp::count_tokens("a\xff" "b"), mcp::count_tokens("a\xEF\xBF\xBD" "b"));
}

TEST(TokenCount, VeryLongPiecesAreMergedWhole) {
  // A letter run is one pre-tokeniser piece however long it is.
  std::string long_run(200'000, 'a');
  auto count = mcp::count_tokens(long_run);
  EXPECT_GT(count, 1000u);
  EXPECT_LT(count, 200'000u);
  // The same run in two halves split by a digit counts as the halves do.
  std::string half(100'000, 'a');
  EXPECT_EQ(mcp::count_tokens(half + "1" + half), 2 * mcp::count_tokens(half) + 1);
}

TEST(BpeRanks, RejectsMalformedData) {
  for (const char* json : {"", "[]", R"({"pat_str":"x"})", R"({"pat_str":"x","bpe_ranks":"! 0 @@@"})",
                           R"({"pat_str":"x","bpe_ranks":"! x YQ=="})", R"({"pat_str":"x","bpe_ranks":""})"}) {
    EXPECT_FALSE(mcp::BpeRanks::from_tiktoken_json(json)) << json;
  }
}

TEST(BpeRanks, LoadsTheEmbeddedTable) {
  auto ranks = mcp::BpeRanks::from_tiktoken_json(mcp::embedded_cl100k_json());
  ASSERT_TRUE(ranks);
  EXPECT_EQ(ranks->size(), 100256u);
  EXPECT_EQ(ranks->rank("!"), 0u);
  EXPECT_EQ(ranks->special_tokens().size(), 5u);
}

TEST(BpeEncoder, BuildFailsOnABadPattern) {
  auto ranks = mcp::BpeRanks::from_tiktoken_json(R"({"pat_str":"(","bpe_ranks":"! 0 YQ=="})");
  ASSERT_TRUE(ranks);
  EXPECT_FALSE(mcp::BpeEncoder::build(std::move(*ranks)));
}

}  // namespace
