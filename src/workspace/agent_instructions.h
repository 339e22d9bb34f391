// The instruction block written into a project's CLAUDE.md: the fixed
// Markdown text that steers a coding agent to the cvn tools and tells it
// how to chain them. Every project gets the same text; its first line is
// how a CLAUDE.md that already carries the block is recognised, so that
// line never changes.
#pragma once

#include <string_view>

namespace workspace {

// 234 lines, each ending in a line feed.
extern const std::string_view CLAUDE_MD_TEMPLATE;

inline constexpr std::string_view kInstructionBlockFirstLine = "# Corvane \u2014 Code Graph MCP";
// The heading of an older block, recognised too but never written.
inline constexpr std::string_view kOlderInstructionBlockHeading = "# \u26a0\ufe0f CRITICAL: CODE GRAPH TOOLS ARE MANDATORY";

}  // namespace workspace
