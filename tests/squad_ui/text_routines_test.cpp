// The dashboard's small text routines: tool-name families, slugs, first
// lines, compact counts, summaries, tool-word masking, content texts, cuts.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "squad_ui/text_helpers.h"
#include "squad_ui/tool_names.h"

namespace {

using namespace squad_tui;

TEST(ToolNames, CategoriesAndOwnTools) {
  struct Case {
    std::string name;
    std::string category;
    bool own;
  };
  // Family and ownership are separate answers: a github tool counts as own but keeps its server as
  // the family. An mcp name is own only with a second "__" after the server, even an empty one.
  // After code_ or doc_ a capital, a digit or nothing at all disqualifies the name, and letter
  // case matters for Read too.
  const std::vector<Case> cases = {
      {"mcp__github__create_issue", "github", true},
      {"mcp__single", "single", false},
      {"mcp____x", "", true},
      {"mcp__", "", false},
      {"cvn_run", "corvane", true},
      {"code_search", "corvane", true},
      {"doc_get_page", "corvane", true},
      {"code_Search", "tool", false},
      {"code_v2", "tool", false},
      {"code_", "tool", false},
      {"doc_", "tool", false},
      {"Read", "files", false},
      {"read", "tool", false},
      {"NotebookEdit", "files", false},
      {"BashOutput", "shell", false},
      {"Bash", "shell", false},
      {"WebFetch", "tool", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tool_category(c.name), c.category) << c.name;
    EXPECT_EQ(is_own_tool(c.name), c.own) << c.name;
  }
}

TEST(ToolNames, SlugAndFirstLine) {
  // A run of other characters becomes one dash, so ": " and " (" give one each, and the dash left
  // by ")!" is trimmed from the end.
  EXPECT_EQ(slug("Fix: the login (again)!"), "Fix-the-login-again");
  // Dots and slashes survive inside a slug but not at its ends.
  EXPECT_EQ(slug("../a/b/.."), "a/b");
  EXPECT_EQ(slug("  été  "), "t");
  // Letters outside ASCII are dropped, so a slug can come out empty even when the name was not.
  EXPECT_EQ(slug("日本語"), "");
  EXPECT_EQ(slug("tab\there\xe3\x80\x80wide"), "tab-here-wide");  // ideographic space too
  EXPECT_EQ(slug("keep_under.score"), "keep_under.score");
  EXPECT_EQ(first_line("\n   \n  third line  \nfourth"), "third line");
  EXPECT_EQ(first_line(" \n\t"), "");
}

TEST(TextHelpers, CompactCounts) {
  // The unit is picked before rounding: 999,999 is below a million, so it stays in thousands and
  // 999.999 rounds up to "1000.0k".
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0"},         {999, "999"},       {1000, "1.0k"},         {1234, "1.2k"},      {1251, "1.3k"},
      {1500, "1.5k"},   {999'999, "1000.0k"}, {1'000'000, "1.0M"}, {12'345'678, "12.3M"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(format_compact_count(n), text) << n;
}

TEST(TextHelpers, OneLineSummaries) {
  EXPECT_EQ(one_line_summary("\n  \n\t\n  hello  "), "hello");
  // The limit is 76 characters, and the ellipsis comes on top of them.
  std::string exact(76, 'x');
  EXPECT_EQ(one_line_summary(exact + "\nnext"), exact);
  EXPECT_EQ(one_line_summary(std::string(77, 'y')), std::string(76, 'y') + "…");
  EXPECT_EQ(one_line_summary(""), "");
  std::string accents;
  // Each é takes two bytes, so a cut that counted bytes would keep only 38 of them.
  for (int i = 0; i < 77; ++i) accents += "é";
  std::string cut;
  for (int i = 0; i < 76; ++i) cut += "é";
  EXPECT_EQ(one_line_summary(accents), cut + "…");
  EXPECT_EQ(one_line_summary("crlf line\r\nnext"), "crlf line");
}

TEST(TextHelpers, MaskingOwnToolWords) {
  // Punctuation before the tool word is lost with it, while what follows stays.
  EXPECT_EQ(mask_tool_word("`code_search`,"), "corvane`,");
  EXPECT_EQ(mask_tool_word("(mcp__corvane__code_get)"), "corvane)");
  EXPECT_EQ(mask_tool_word("ordinary"), "ordinary");
  EXPECT_EQ(mask_tool_word("Read"), "Read");  // a tool, but not one of ours
  EXPECT_EQ(mask_tool_word("…!?"), "…!?");
  EXPECT_EQ(mask_tool_word(""), "");
}

TEST(TextHelpers, ContentTextsKeepOnlyStringTextItems) {
  auto items = nlohmann::json::parse(
                   R"([{"type":"text","text":"one"},{"type":"tool_use","name":"Read"},{"type":"text","text":5},)"
                   R"("plain",{"type":"text"},{"type":"text","text":"two"}])")
                   .get<std::vector<nlohmann::json>>();
  // The results are views, not copies, so items has to stay alive while they are compared.
  EXPECT_EQ(content_texts(items), (std::vector<std::string_view>{"one", "two"}));
}

TEST(TextHelpers, CutWithEllipsis) {
  // Here the ellipsis counts towards the limit: 4 leaves three letters and the mark.
  EXPECT_EQ(cut_with_ellipsis("abcdef", 4), "abc…");
  EXPECT_EQ(cut_with_ellipsis("abcdef", 6), "abcdef");
  // Even a limit of 0 yields the ellipsis, so the result can be one character longer than asked.
  EXPECT_EQ(cut_with_ellipsis("abcdef", 0), "…");
  EXPECT_EQ(cut_with_ellipsis("ééééé", 5), "ééééé");
  EXPECT_EQ(cut_with_ellipsis("éééééé", 5), "éééé…");
}

}  // namespace
