/*
 * Holds the help text of the MCP tools as one raw string literal compiled into the program and
 * hands it out either as a view or on standard output. The printing function goes through the text
 * accessor, so both give the same bytes and the leading line break is dropped in a single place.
 * The view points into static storage, so a caller may keep it without copying and nothing has to
 * be set up first. The literal ends only at a closing parenthesis followed by the delimiter `help`
 * and a quote, which is why quotes, parentheses and line breaks can stand in the text unescaped.
 */
#include "dispatch/tools_help.h"

#include "base/output.h"

namespace main {
namespace {

// Tool lines: two spaces, the name padded to 19 columns, the summary.
constexpr std::string_view kToolsHelp = R"help(
Corvane MCP tools
These tools are available through your AI client via MCP.

CORE:
  code_overview      Project stats and health
  code_structure     Browse file/function tree
  code_files         List all indexed files
  code_toc           Table of contents (files + symbols)
  code_search        Find functions by name
  code_grep          Search code content with pattern
  code_get           Get full function/class code
  code_signature     Get function signature

NAVIGATION:
  code_context       Function + callers + callees
  code_callers       Find who calls a function
  code_callees       Find what a function calls
  code_related       Symbol + callers + callees + siblings
  code_trace         Full call chain (entry → exit)
  code_imports       Who imports this module?

ANALYSIS:
  code_summary       Full project overview
  code_map           ASCII architecture diagram
  code_hotspots      Most called/complex/large code
  code_dead          Find unreachable code (no callers)
  code_diff_context  Git diff + affected callers
  code_changelog     Function-level git history
  code_error_context Code around error line

SCHEMA & ROUTING:
  code_schema        DB schema from ORM (Drizzle/Prisma)
  code_route         HTTP route → handler mapping
  code_env           Environment variable usage
  code_type          Type/interface definitions

SEMANTIC ANALYSIS:
  code_rename_symbol Find all rename locations (dry_run preview)
  code_impact        What breaks if I change this? (severity scores)
  code_worktree_conflicts  Semantic conflicts vs other worktrees/refs
  code_claim_symbol  Advisory soft-lock a symbol you're editing
  code_route_trace   HTTP route → controller → service → DB
  code_type_usages   Find all places a type is used

FEEDBACK LOOP:
  code_build         Build/compile (errors + impact analysis on failures)
  code_test          Run tests (failures mapped to functions)
  code_lint          Lint (warnings mapped to functions)
  code_exec          Run command with timeout

KNOWLEDGE (graph-backed):
  code_knowledge     Persistent notes + Smelt engine. KNOWLEDGE/INSIGHT nodes in the project graph.
                     Actions: save, read, search, list, delete,
                              smelt (prose → graph-linked insights via LLM),
                              smelt_recall, smelt_prune, smelt_stats

  cvn smelt "text"    CLI wrapper for Smelt — extract structured triples from prose.
                     Runs via MemOS (free LLM) or Ollama. Dedup via content hash.
                     Flags: --stats, --prune, --min-confidence <f>, --days <n>

PATTERN DETECTION (break AI default patterns):
  code_patterns      Auto-detect project patterns from actual codebase scanning.
                     Detects: framework, styling, UI lib, state, i18n, testing, ORM,
                     naming convention, directory structure.
                     Options: write=true (save as KNOWLEDGE nodes), claudemd=true (append to CLAUDE.md)
  code_rules         Get project rules filtered by scope. 80-90% fewer tokens than full CLAUDE.md.
                     Scopes: frontend, backend, testing, naming, structure, all

CROSS-SESSION MEMORY (Corvane Cloud — AI's second brain):
  code_memory        Persistent memory — per-project KB auto-creation, 14 actions, auto-recall prompt
  code_config        Read/write CLAUDE.md (global or local) — auto-saves changes to memory
                     Cloud memory works out-of-the-box — no setup, no keys.

SESSION & SMART (Layer 2, LLM-powered digests):
  code_checkpoint    Save/restore session state in ~200 tokens (before /clear)
  code_smart_read    MemOS reads a function and returns a concise digest (80-90% tokens saved)
  code_smart_grep    Search + summarized answer across matches
  code_smart_context Memory-first function understanding
  code_smart_diff    Explain diff impact scoped to a question
                     Requires CV_SMART_READ=true (cloud memory works out-of-the-box)

UTILITIES:
  code_quick         Natural language → auto-routes to best tool
  code_test_for      Find tests for a function
  code_annotate      Add persistent notes to functions

MULTI-PROJECT:
  code_projects      List all known projects
  code_switch_project  Switch to a different project

AUTONOMOUS AGENTS (OpenHands):
  cvn agent run lint-fix          Fix lint warnings autonomously
  cvn agent run dead-code         Remove unreachable code
  cvn agent run doc-gen           Generate documentation from graph
  cvn agent run review            Analyze diff + impact + tests
  cvn agent run knowledge-crawl   Explore codebase → populate knowledge
  cvn agent run test-gaps         Find untested code → write tests
  cvn agent run list              Show all presets
  cvn agent prompt "do X"         Run with custom prompt

Usage: MCP tools are called by Claude through MCP.
       Agent presets require: uv, openhands-sdk, LLM_API_KEY
       Run 'cvn install --global' to enable MCP tools.
)help";

}  // namespace

// The raw literal opens with a line break that is not part of the text.
std::string_view tools_help_text() { return kToolsHelp.substr(1); }

// Adds no line feed of its own: the literal's closing delimiter stands on its own line, so the
// text already ends with one. Going through tools_help_text() rather than the constant matters,
// because the constant would print an empty line first. New tool lines keep the columns by hand:
// `code_get` has 8 characters and takes 11 spaces to fill the 19, while a name longer than the
// column, such as `code_worktree_conflicts` with 23, simply pushes its summary to the right. The
// arrows and dashes take several bytes each in UTF-8, so the size of the view is not a width in
// columns.
void print_tools_help() { base::write_stdout(tools_help_text()); }

}  // namespace main
