// The instruction block is fixed text: its size, its recognition line and
// the lines that other parts of the program and the agents rely on.
#include "workspace/agent_instructions.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using workspace::CLAUDE_MD_TEMPLATE;

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(AgentInstructions, HasItsExactSizeAndShape) {
  EXPECT_EQ(CLAUDE_MD_TEMPLATE.size(), 11803u);
  EXPECT_EQ(std::count(CLAUDE_MD_TEMPLATE.begin(), CLAUDE_MD_TEMPLATE.end(), '\n'), 234);
  EXPECT_TRUE(CLAUDE_MD_TEMPLATE.ends_with("`devops`, `critic`\n"));
  EXPECT_TRUE(CLAUDE_MD_TEMPLATE.starts_with(std::string(workspace::kInstructionBlockFirstLine) + "\n\n"));
  EXPECT_EQ(CLAUDE_MD_TEMPLATE.find("\r"), std::string_view::npos);
}

TEST(AgentInstructions, RecognitionLineOccursOnceAndTheOlderHeadingNever) {
  const std::string first = std::string(workspace::kInstructionBlockFirstLine) + "\n";
  EXPECT_EQ(first, "# Corvane \xE2\x80\x94 Code Graph MCP\n");
  EXPECT_EQ(CLAUDE_MD_TEMPLATE.find(first), 0u);
  EXPECT_EQ(CLAUDE_MD_TEMPLATE.find(first, 1), std::string_view::npos);
  EXPECT_EQ(CLAUDE_MD_TEMPLATE.find(workspace::kOlderInstructionBlockHeading), std::string_view::npos);
}

TEST(AgentInstructions, SectionsComeInOrderSeparatedByRules) {
  const std::vector<std::string> headings = {
      "## Session start (automatic \xE2\x80\x94 do not ask the user)",
      "## Intent \xE2\x86\x92 workflow",
      "## Tool substitutions \xE2\x80\x94 enforced by hooks",
      "## Pick the cheapest tool first",
      "## Session-large checkpoint",
      "## Memory rules",
      "## Full tool reference",
      "## Corvelle \xE2\x80\x94 portable, shareable features (`cvn qv`, opt-in via `CV_CORVELLE`)",
      "## Deliberation (multi-domain or security-sensitive tasks)"};
  const auto lines = lines_of(CLAUDE_MD_TEMPLATE);
  size_t from = 0;
  for (const auto& heading : headings) {
    auto it = std::find(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(), heading);
    ASSERT_NE(it, lines.end()) << heading;
    const size_t at = static_cast<size_t>(it - lines.begin());
    ASSERT_GE(at, 4u);
    EXPECT_EQ(lines[at - 3], "") << heading;
    EXPECT_EQ(lines[at - 2], "---") << heading;
    EXPECT_EQ(lines[at - 1], "") << heading;
    from = at;
  }
}

TEST(AgentInstructions, HoldsTheQuotedLinesExactly) {
  const auto lines = lines_of(CLAUDE_MD_TEMPLATE);
  for (const std::string line : {
           "This project has a Corvane MCP server. Use these tools instead of built-in file/search tools \xE2\x80\x94",
           "they read a pre-built call graph and return structured results at a fraction of the token cost.",
           "3. If user mentions `/clear` or context feels empty: `code_checkpoint(action=\"restore\")`",
           "4. First time in this project: `code_summary()` then `code_hotspots(type=\"called\")`",
           "**Reshape an API across all callers** (args change, not just name)",
           "`code_rules(scope=\"frontend|backend|testing|all\")` \xE2\x80\x94 call this before any frontend or backend "
           "work",
           "| Instead of | Use |",
           "| shell one-off | `code_exec(cmd=\"...\", timeout=60)` |",
           "| Session checkpoint | `code_checkpoint(action=\"save\\|restore\\|status\")` |",
           "| Doc table of contents | `doc_toc(doc_id)` |",
           "Enable with `CV_CORVELLE=1`.",
           "deliberation_result(session_id)",
       }) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
}

}  // namespace
