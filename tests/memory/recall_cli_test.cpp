// The texts of `cvn recall`: table title rule, previews, token overlap and
// the import summary.
#include "memory/recall_cli.h"

#include <gtest/gtest.h>

#include "base/text.h"

namespace {

TEST(RecallTexts, TitleRulePreviewAndSummary) {
  std::vector<local_memory::LocalMemoryEntry> one = {
      {"mem_1", "a\nb", {}, "2025-01-31T12:34:56.789+00:00", "", {}, "", "", ""}};
  std::string rule;
  // The rule character takes three bytes in UTF-8, so it is appended 80 times rather than made by
  // a fill constructor. The title has 100 characters, which shows the rule stopping at 80.
  for (int i = 0; i < 80; ++i) rule += "─";
  EXPECT_EQ(recall_cli::table_text(one, std::string(100, 't')),
            std::string(100, 't') + "\n" + rule + "\n2025-01-31 12:34  mem_1  -  a b\n");
  EXPECT_EQ(recall_cli::table_text({}, "x"), "(no engrams)\n");
  EXPECT_EQ(base::one_line_preview("ééé", 2), "éé…");
  EXPECT_EQ(base::one_line_preview("abc", 3), "abc");
  EXPECT_EQ(recall_cli::import_summary(true, 2, 0, "a", "b"), "would import 2 engram(s) from 'a' → 'b'\n");
  EXPECT_EQ(recall_cli::import_summary(false, 0, 3, "a", "b"),
            "imported 0 engram(s) from 'a' → 'b' (3 already imported, skipped)\n");
}

TEST(RecallTexts, TokenOverlap) {
  // Two-letter query words drop out: of "db migration plan" two words count, so this text scores
  // 2/2 and the next one 1/2 although it contains DB. With no word left the score is 0, not a
  // division by zero.
  EXPECT_FLOAT_EQ(recall_cli::token_overlap("Migration plan approved", "db migration plan"), 1.0F);
  EXPECT_FLOAT_EQ(recall_cli::token_overlap("Run the DB migration first", "db migration plan"), 0.5F);
  EXPECT_FLOAT_EQ(recall_cli::token_overlap("anything", "is it ok"), 0.0F);
  EXPECT_FLOAT_EQ(recall_cli::token_overlap("ÜBERSICHT", "übersicht plan"), 0.5F);
}

}  // namespace
