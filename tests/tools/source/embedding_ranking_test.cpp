// Scores and result lines of the embedding tools: single-precision cosine
// over the reference's components, stable ranking, the fixed score field.
#include "tools/source/embedding_ranking.h"

#include <gtest/gtest.h>

namespace {

using handlers_smart::cosine_score;

TEST(EmbeddingRanking, ScoresAndTheirPrintedField) {
  const backend::SymbolMeta meta{.name = "pay", .node_type = "function", .file_path = "./billing.py",
                                 .start_line = 4, .signature = ""};
  struct Case {
    float score;
    const char* line;
  } cases[] = {{0.87654f, " 0.877 │ pay (function) │ ./billing.py:5\n"},
               {1.0f, " 1.000 │ pay (function) │ ./billing.py:5\n"},
               {-0.25f, "-0.250 │ pay (function) │ ./billing.py:5\n"},
               {0.0f, " 0.000 │ pay (function) │ ./billing.py:5\n"}};
  for (const auto& c : cases) EXPECT_EQ(handlers_smart::result_lines(c.score, meta), c.line) << c.score;

  // A signature adds a second line, trimmed; one of blanks leaves the seven.
  backend::SymbolMeta signed_meta = meta;
  signed_meta.signature = "  def pay(amount)\n";
  EXPECT_EQ(handlers_smart::result_lines(1, signed_meta),
            " 1.000 │ pay (function) │ ./billing.py:5\n       def pay(amount)\n");
  signed_meta.signature = "   ";
  EXPECT_EQ(handlers_smart::result_lines(1, signed_meta), " 1.000 │ pay (function) │ ./billing.py:5\n       \n");
  // A block is stored as a row too; a scanning pass's table keeps the
  // one-based line it read.
  backend::SymbolMeta block = meta;
  block.node_type = "block";
  EXPECT_EQ(handlers_smart::result_lines(1, block), " 1.000 │ pay (block) │ ./billing.py:5\n");
  backend::SymbolMeta table = meta;
  table.node_type = "table";
  EXPECT_EQ(handlers_smart::result_lines(1, table), " 1.000 │ pay (table) │ ./billing.py:4\n");
}

TEST(EmbeddingRanking, CosineOverTheReferenceComponents) {
  const std::vector<float> reference{1, 0};
  EXPECT_FLOAT_EQ(*cosine_score(reference, std::vector<float>{1, 0}), 1.0f);
  EXPECT_FLOAT_EQ(*cosine_score(reference, std::vector<float>{0, 0}), 0.0f);
  EXPECT_FLOAT_EQ(*cosine_score(std::vector<float>{0, 0}, std::vector<float>{1, 0}), 0.0f);
  EXPECT_FLOAT_EQ(*cosine_score({}, std::vector<float>{1, 0}), 0.0f);
  // Components past the reference's are ignored; a shorter vector is not scored.
  EXPECT_FLOAT_EQ(*cosine_score(reference, std::vector<float>{3, 0, 100}), 1.0f);
  EXPECT_FALSE(cosine_score(reference, std::vector<float>{1}).has_value());
}

TEST(EmbeddingRanking, HighestFirstTiesInLoadOrderTargetAndShortRowsLeftOut) {
  const std::vector<backend::EmbeddingRow> rows{
      {"a", {0, 1}}, {"b", {1, 0}}, {"c", {0, 2}}, {"d", {1}}, {"e", {1, 1}}};
  const auto ranked = handlers_smart::rank_rows(rows, std::vector<float>{1, 0});
  std::vector<std::size_t> order;
  for (const auto& hit : ranked) order.push_back(hit.row);
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 4, 0, 2}));
  const auto without_b = handlers_smart::rank_rows(rows, std::vector<float>{1, 0}, 1);
  EXPECT_EQ(without_b.front().row, 4u);
}

}  // namespace
