/*
 * Checks the search for the server name in .mcp.json and the layout of the usage text.
 */
#include "dispatch/usage_overview.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(McpJsonHasServer, LooksForTheQuotedServerName) {
  struct Case {
    const char* content;  // nullptr: no file
    bool expected;
  };
  // The quoted name is looked for in the raw text, so a comment counts and "corvane-x" does not.
  // Invalid UTF-8 gives false even with the name present.
  for (const Case& c : {Case{nullptr, false}, Case{"{\"mcpServers\":{\"corvane\":{}}}", true},
                        Case{"// \"corvane\" in a comment", true}, Case{"{\"corvane-x\":1}", false},
                        Case{"{\"corvane\":\xff}", false}}) {
    testing_support::TempDir dir;
    if (c.content) dir.write(".mcp.json", c.content);
    EXPECT_EQ(main::mcp_json_has_server(dir.path()), c.expected) << (c.content ? c.content : "(none)");
  }
}

TEST(UsageOverview, DocsLineIsPaddedToTwentyFiveColumns) {
  std::string text = main::usage_text();
  auto docs = text.find("  Docs ");
  ASSERT_NE(docs, std::string::npos);
  // 6 columns of text plus 19 blanks make 25.
  EXPECT_EQ(text.substr(docs, 25), "  Docs" + std::string(19, ' '));
  EXPECT_TRUE(text.starts_with("Corvane — code graph + MCP server for AI coding assistants\n\nUsage: cvn <COMMAND> [OPTIONS]\n"));
}

}  // namespace
