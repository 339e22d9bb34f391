// Searches given an empty query or pattern, over the built `cvn mcp`: one
// that would match every line is refused, and one whose empty query lists
// by design (every symbol, every note) stays a short page that says why.
#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

// Starts the built server on a generated file of twenty functions, waits until they can be
// searched, saves 21 notes and then runs a table of searches. Counting a mark in the answer shows
// how many entries were listed, so both the wording and the size of each page are checked.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // Each step jumps past the match, so overlaps are not counted. The part must not be empty: an
  // empty one would match in place and the loop would never end.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(EmptySearches, AreRefusedOrBoundedAndSaySo) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "p";
  std::string many;
  for (int i = 0; i < 20; ++i) many += fmt::format("def step_{:02}(x):\n    return x\n\n\n", i);
  dir.write("p/src/many.py", many);
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  mcp_testing::McpChild child(root, env);
  mcp_testing::open_session(child);
  // Indexing must have reached the last function first, or the counts below would depend on
  // timing.
  ASSERT_NE(mcp_testing::call_until_found(child, 2, "code_search", R"({"query": "step_19"})", "step_19 (function)")
                .find("step_19 (function)"),
            std::string::npos);
  // Id 2 went to the search above; each later request takes the next one.
  int id = 3;
  // One note more than the 20 that a search without a term lists, which gives the "1 more" below.
  for (int i = 0; i < 21; ++i)
    ASSERT_TRUE(mcp_testing::call_text(child, id++, "code_knowledge",
                                       fmt::format(R"({{"action": "save", "subject": "note_{:02}", "note": "n"}})", i))
                    .starts_with("Saved knowledge"));

  const std::string every_symbol = "more: an empty query matches every symbol, so at most 15 are listed";
  const std::string every_line =
      "error: Empty 'pattern': it matches every line of every file; give the text or regular expression to search for";
  struct Case {
    std::string tool;
    std::string arguments;
    std::string holds;         // a part of the answer
    std::size_t entries = 0;   // lines or sections listed, when counted
    std::string entry_mark;
  };
  // With an empty query a limit can shrink the page to 3 but not raise it above 15, even at 500.
  // The query step_ matches 20 functions, so 15 are listed and 5 remain. A subject lifts the cap
  // on notes, and all 21 appear.
  const std::vector<Case> cases = {
      {"code_search", R"({"query": ""})", every_symbol, 15, " (function) "},
      {"code_search", R"({"query": "", "limit": 500})", every_symbol, 15, " (function) "},
      {"code_search", R"({"query": "", "limit": 3})", every_symbol, 3, " (function) "},
      {"code_search", R"({"query": "step_"})", "... 5 more (use limit param to see more)", 15, " (function) "},
      {"code_grep", R"({"pattern": ""})", every_line},
      {"code_grep", R"({"pattern": "", "ranked": false})", every_line},
      {"code_smart_grep", R"({"pattern": "", "question": "what?"})", every_line},
      {"code_knowledge", R"({"action": "search"})",
       "... 1 more: a search without a term matches every note, so at most 20 are listed", 20, "## note_"},
      {"code_knowledge", R"({"action": "search", "subject": "note_"})", "Found 21 entries matching 'note_'", 21,
       "## note_"},
  };
  for (const Case& c : cases) {
    const std::string text = mcp_testing::call_text(child, id++, c.tool, c.arguments);
    EXPECT_NE(text.find(c.holds), std::string::npos) << c.tool << " " << c.arguments << ":\n" << text;
    if (!c.entry_mark.empty()) EXPECT_EQ(count_of(text, c.entry_mark), c.entries) << c.tool << " " << c.arguments;
    // A refusal must be the whole answer, with no matches beside it.
    if (c.holds == every_line) EXPECT_EQ(text, every_line) << c.tool << " " << c.arguments;
  }
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

}  // namespace
