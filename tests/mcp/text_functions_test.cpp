// BM25 ranking against hand-computed scores, the JavaScript/TypeScript path
// test, and the byte-budget cut at character boundaries.
#include "mcp/text_functions.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

namespace {

// Feeds plain strings through scores_of, which wraps each one in a Note so that bm25_rank gets
// candidates with a text accessor, and compares the scores with expected_term, a separate
// restatement of the formula. A candidate's expected score is the sum of one expected_term for
// each query token it holds. The path and truncation tests stand alone and are tables of inputs
// and results.
struct Note {
  std::string text;
};

std::vector<float> scores_of(std::string_view query, const std::vector<std::string>& texts) {
  std::vector<Note> notes;
  for (const auto& t : texts) notes.push_back({t});
  auto ranked = mcp::bm25_rank(query, notes, [](const Note& n) -> std::string_view { return n.text; });
  std::vector<float> scores;
  // Position i of the result must still be text i, as the callers read scores by the index of the
  // text they passed in.
  for (size_t i = 0; i < ranked.size(); ++i) {
    EXPECT_EQ(ranked[i].second.text, texts[i]) << "candidates keep their order";
    scores.push_back(ranked[i].first);
  }
  return scores;
}

// tf counts the token in the text, n is the number of texts, n_q those holding the token; lengths
// are in tokens. With the BM25 constants k1 = 1.5 and b = 0.75, 2.5 is k1 + 1 and 0.25 is 1 - b.
// Adding 1 inside the logarithm keeps idf positive for a token found everywhere: n = n_q = 3 gives
// log(0.5 / 3.5 + 1), about 0.13.
float expected_term(float tf, float n, float n_q, float length, float avgdl) {
  float idf = std::log((n - n_q + 0.5f) / (n_q + 0.5f) + 1.0f);
  return idf * tf * 2.5f / (tf + 1.5f * (0.25f + 0.75f * length / avgdl));
}

TEST(Bm25, TokensAreLowerCasedWordsOfThreeBytesOrMore) {
  EXPECT_EQ(mcp::bm25_tokens("Parse the JSON-file, ok? Überprüfung a1b2 x_y"),
            (std::vector<std::string>{"parse", "the", "json", "file", "überprüfung", "a1b2"}));
  // "é" is two bytes, so "é1" is a three-byte token.
  EXPECT_EQ(mcp::bm25_tokens("é1 ab"), (std::vector<std::string>{"é1"}));
}

TEST(Bm25, ScoresMatchTheFormula) {
  const std::vector<std::string> texts = {"parse json parse", "write json file output", ""};
  auto scores = scores_of("parse json", texts);
  // L = 3, 4, 0; avgdl = 7/3; N = 3; n(parse) = 1, n(json) = 2.
  const float avgdl = 7.0f / 3.0f;
  const float first = expected_term(2, 3, 1, 3, avgdl) + expected_term(1, 3, 2, 3, avgdl);
  const float second = expected_term(1, 3, 2, 4, avgdl);
  EXPECT_NEAR(scores[0], first, 1e-5);
  EXPECT_NEAR(scores[1], second, 1e-5);
  EXPECT_EQ(scores[2], 0.0f) << "an empty candidate scores 0";
  EXPECT_GT(scores[0], scores[1]);
}

TEST(Bm25, RepeatedQueryTokenCountsTwice) {
  const std::vector<std::string> texts = {"cache layer", "other words here"};
  auto once = scores_of("cache", texts);
  auto twice = scores_of("cache cache", texts);
  EXPECT_GT(once[0], 0.0f);
  EXPECT_NEAR(twice[0], 2 * once[0], 1e-6);
}

TEST(Bm25, QueryWithoutTokensScoresZero) {
  // "is", "it" and "ok" are two bytes each, so the query yields no token and even the identical
  // text scores 0.
  auto scores = scores_of("is it ok", {"is it ok", "anything"});
  EXPECT_EQ(scores, (std::vector<float>{0.0f, 0.0f}));
}

TEST(JsTsPath, SuffixesIgnoreCase) {
  struct Case {
    const char* path;
    bool expected;
  } cases[] = {{"SRC/App.TSX", true}, {"a.ts", true},    {"b.mjs", true},  {"c.cjs", true}, {"d.jsx", true},
               {"main.rs", false},    {"ts", false},     {"", false},      {"x.json", false}, {"a.d.ts", true}};
  for (const auto& c : cases) EXPECT_EQ(mcp::is_js_ts_path(c.path), c.expected) << c.path;
}

TEST(TruncateAtCharBoundary, NeverSplitsACharacter) {
  // "é" fills the second and third bytes: a budget of 2 ends inside it and drops it, 3 just holds
  // it, and 6 is the whole text.
  EXPECT_EQ(util::truncate_at_char_boundary("héllo", 2), "h");
  EXPECT_EQ(util::truncate_at_char_boundary("héllo", 3), "hé");
  EXPECT_EQ(util::truncate_at_char_boundary("héllo", 6), "héllo");
  EXPECT_EQ(util::truncate_at_char_boundary("héllo", 100), "héllo");
  EXPECT_EQ(util::truncate_at_char_boundary("abc", 0), "");
  EXPECT_EQ(util::truncate_at_char_boundary("\xF0\x9F\x93\x8B!", 3), "") << "first character longer than the budget";
}

}  // namespace
