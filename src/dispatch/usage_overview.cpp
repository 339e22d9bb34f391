/*
 * Builds the short usage text and, separately, a project status text that depends on one search in
 * the folder's `.mcp.json`. Nothing is cached, so each status call reads the file again.
 */
#include "dispatch/usage_overview.h"

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/output.h"
#include "base/text.h"

#ifndef CVN_DOCS_URL
// A build may define its own address; it has to be something fmt can format, such as a string
// literal.
#define CVN_DOCS_URL "https://corvane.dev/docs"
#endif

namespace main {

std::string usage_text() {
  std::string text =
      "Corvane — code graph + MCP server for AI coding assistants\n"
      "\n"
      "Usage: cvn <COMMAND> [OPTIONS]\n"
      "\n"
      "COMMON COMMANDS\n"
      "  init        Set up Corvane in a project (config + CLAUDE.md)\n"
      "  install     Install the MCP server into Claude Code\n"
      "  dashboard   Open the project dashboard in your browser\n"
      "  conductor   Detect semantic conflicts across branches/worktrees\n"
      "  recall      Browse and search your saved memory\n"
      "  update      Update cvn to the latest release\n"
      "\n"
      "  cvn <command> --help   details for a command\n"
      "  cvn --help             every command, including advanced ones\n";
  // Pads "  Docs" from 6 to 25 columns, so the address lines up with the descriptions of the two
  // `--help` lines above.
  text += fmt::format("{:<25}{}\n", "  Docs", CVN_DOCS_URL);
  return text;
}

void print_usage() { base::write_stdout(usage_text()); }

bool mcp_json_has_server(const std::filesystem::path& dir) {
  auto content = base::read_file(dir / ".mcp.json");
  // A missing or unreadable file counts as not set up, not as an error.
  if (!content || !base::is_valid_utf8(*content)) return false;
  // The quotes are part of the search, so `"corvane-dev"` does not match.
  return content->find("\"corvane\"") != std::string::npos;
}

std::string project_status_text(const std::filesystem::path& dir) {
  if (mcp_json_has_server(dir)) return "Project: Corvane-enabled here — code graph + tools are on.\n";
  return "Project: not set up here. Run `cvn init` to turn on the code graph\n"
         "         + MCP tools for your AI client (this folder only).\n";
}

}  // namespace main
