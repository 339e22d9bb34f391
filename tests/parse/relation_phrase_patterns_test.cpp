// The relation phrase table: thirteen rows in order, and the phrasings,
// letter cases and qualified words each row must take.
#include <gtest/gtest.h>

#include <string>

#include "parse/relation_phrase_patterns.h"

namespace {

// The next test picks rows by position, so the order fixed here is what keeps its indices
// meaningful; a row inserted midway shifts each later one.
TEST(RelationPhrasePatterns, ThirteenRowsInTableOrder) {
  const auto& rows = mcp::relation_phrase_patterns();
  std::vector<std::string> labels;
  for (const auto& row : rows) {
    labels.push_back(row.label);
    // Group 1 is read as the subject and group 2 as the object below, so an extra capturing group
    // in a row's regex would break that numbering.
    EXPECT_EQ(row.regex.capture_count(), 2u) << row.label;
  }
  // Comparing whole vectors catches a missing, extra or swapped row in one check.
  EXPECT_EQ(labels, (std::vector<std::string>{"validates", "reads", "writes", "calls", "used_by", "uses",
                                              "depends_on", "returns", "stores", "handles", "implements",
                                              "contains", "imports"}));
}

TEST(RelationPhrasePatterns, RowsTakeTheWordsAroundTheirPhrase) {
  struct Case {
    // Zero-based and used unchecked as an index, so it must stay below the table's size: 0 is
    // "validates", 12 is "imports".
    std::size_t row;
    const char* text;
    const char* subject;
    const char* object;
  };
  // Articles stay out of the object: "lookup returns an Option" must give "Option", not "an".
  const Case cases[] = {
      {0, "AuthService validates the token", "AuthService", "token"},
      {1, "OrderRepo reads from orders", "OrderRepo", "orders"},
      {1, "Cache reads config", "Cache", "config"},
      {2, "loader writes to cache_dir", "loader", "cache_dir"},
      {3, "Auth::login calls db.query", "Auth::login", "db.query"},
      {3, "main invokes the runner", "main", "runner"},
      {4, "X is used by Y", "X", "Y"},
      {5, "Parser uses HashMap", "Parser", "HashMap"},
      {6, "Parser Depends On Lexer", "Parser", "Lexer"},
      {7, "lookup returns an Option", "lookup", "Option"},
      {8, "Session saves to the disk", "Session", "disk"},
      {9, "Router handles requests", "Router", "requests"},
      {10, "Worker implements Runnable", "Worker", "Runnable"},
      {10, "Admin extends User", "Admin", "User"},
      {11, "Bundle contains a manifest", "Bundle", "manifest"},
      {12, "main imports from std::fs", "main", "std::fs"},
  };
  const auto& rows = mcp::relation_phrase_patterns();
  for (const Case& c : cases) {
    auto match = rows[c.row].regex.find(c.text);
    // Fatal, because the lines after it dereference the match; cases after a failing one do not
    // run.
    ASSERT_TRUE(match) << c.text;
    EXPECT_EQ(match->group(1), c.subject) << c.text;
    EXPECT_EQ(match->group(2), c.object) << c.text;
  }
  // Row 4 takes this same sentence above, so the two rows must stay apart on it.
  EXPECT_FALSE(rows[5].regex.is_match("X is used by Y"));  // "used" is not "uses"
}

}  // namespace
