// Fixed head and tail around the generated wrapper lines. Namespaces come in
// byte order of their names, rows of one namespace in table order.
#include "mcp/code_mode/agent_texts.h"

#include <string_view>

#include <fmt/format.h>

#include "mcp/code_mode/read_only_tools.h"
#include "mcp/code_mode/wrapper_table.h"

namespace mcp {
namespace {

// Builds the two texts that tell an agent which wrappers a script may call: a prose description
// and a TypeScript declaration. Both walk the same namespaces and take their rows from
// offered_wrappers_of, so they offer the same set of methods. Each puts the generated lines
// between a fixed head and tail, whose line breaks and braces must fit what the loops write.
constexpr std::string_view kDescriptionHead =
    "Code Mode — run a sandboxed JavaScript snippet that chains multiple Corvane tools server-side. "
    "ONE cvn_run call replaces N individual tool calls: intermediate results never enter your "
    "context, so multi-step workflows use 5-10× fewer tokens than the equivalent sequence. PREFER "
    "cvn_run whenever you'd make 3+ sequential tool calls.\n"
    "\n"
    "## How it works\n"
    "Write JS. Call `cvn.<namespace>.<method>(args)` — returns are synchronous (no await). Use "
    "`return` to yield the final value (any JSON-serializable type). Sandboxed: no fs, no fetch, no "
    "process. 256MB / 30s limits.\n"
    "\n"
    "## Return values\n"
    "Tools that return structured data (e.g. code_overview, code_callers, code_schema) return parsed "
    "JSON objects/arrays — field access works: `cvn.code.overview().nodes`. Tools that return prose "
    "output (e.g. code_grep, code_summary, code_get, code_test_for, code_dead) return a formatted "
    "string — use the result as text, do not attempt field access.\n"
    "\n"
    "## Example\n"
    "```js\n"
    "// Collect caller counts for the three most-called functions\n"
    "const hot = cvn.code.hotspots({ type: 'called', limit: 3 });\n"
    "return hot;\n"
    "```\n"
    "\n"
    "## Available wrappers\n";

// Opens with a line break, which together with the one ending the last namespace line leaves a
// blank line after the list.
constexpr std::string_view kDescriptionTail =
    "\n"
    "Also: `cvn.search('grep')` — find read methods by keyword; `cvn.call(name, args)` — escape "
    "hatch for any registered READ tool by full name. Code-mode is READ-ONLY: tools that edit files, "
    "run shell, or write memory/graph/config are separate native tools that prompt the user — they "
    "cannot be called here.\n"
    "\n"
    "## Common patterns\n"
    "- Impact before change: `cvn.code.impact({name, depth: 3})`\n"
    "- Semantic → graph: `cvn.code.semantic_search({query}).flatMap(h => cvn.code.callers({name: "
    "h.name}))`\n"
    "- Route trace: `cvn.code.route_trace({route, method})`\n"
    "\n"
    "Full typed API (optional): MCP resource `corvane://types/api.d.ts`.";

// Ends inside the open `cvn` object; the generated namespaces become its members and
// kDeclarationsTail closes it. Changing one end without the other breaks the declaration's syntax.
constexpr std::string_view kDeclarationsHead =
    "// Corvane Code Mode — type definitions for cvn_run.\n"
    "// Generated from the live tool registry.\n"
    "//\n"
    "// Usage inside cvn_run({ code }):\n"
    "//   const dead = cvn.code.dead({ scope: 'src/' });\n"
    "//   return dead.filter(d => d.score > 0.5);\n"
    "//\n"
    "// All tool calls are synchronous from JS (no await). The server\n"
    "// runs the underlying async tool and blocks briefly.\n"
    "\n"
    "type Json = string | number | boolean | null | Json[] | { [k: string]: Json };\n"
    "\n"
    "declare const cvn: {\n";

// Declares `call` as a member of the same object, beside the namespaces, before closing it.
constexpr std::string_view kDeclarationsTail =
    "\n"
    "  /** Call any registered tool by its MCP name. */\n"
    "  call(name: string, args?: Record<string, Json>): Json;\n"
    "};\n";

// Rows the agent-facing texts offer: every wrapper but those of tools that
// run project-defined commands.
std::vector<CodeModeWrapper> offered_wrappers_of(std::string_view ns) {
  std::vector<CodeModeWrapper> rows;
  for (const auto& row : code_mode_wrappers_of(ns)) {
    // Filtering here rather than in the two builders keeps a wrapper from appearing in one text
    // and not in the other.
    if (!tool_policy::runs_project_commands(row.tool)) rows.push_back(row);
  }
  return rows;
}

}  // namespace

// Writes one line for each namespace, its method names joined by commas: methods a and b of
// namespace x give "**cvn.x** — a, b". A namespace whose rows are all filtered out still gets its
// heading, with nothing after the dash.
std::string build_cvn_run_description() {
  std::string out(kDescriptionHead);
  for (const auto ns : code_mode_namespaces()) {
    out += fmt::format("**cvn.{}** — ", ns);
    bool first = true;
    for (const auto& row : offered_wrappers_of(ns)) {
      // The separator goes before every name but the first, so no comma is left at the end of the
      // line.
      if (!first) out += ", ";
      out += row.method;
      first = false;
    }
    out += "\n";
  }
  out += kDescriptionTail;
  return out;
}

// Writes each namespace as a nested object and each row as a method taking optional arguments and
// returning Json, under a doc comment naming the tool it reaches.
std::string build_code_mode_declarations() {
  std::string out(kDeclarationsHead);
  for (const auto ns : code_mode_namespaces()) {
    // The doubled brace is fmt's escape for a single one: namespace x gives "  x: {", closed after
    // its rows.
    out += fmt::format("  {}: {{\n", ns);
    for (const auto& row : offered_wrappers_of(ns)) {
      out += fmt::format("    /** Dispatches to MCP tool `{}`. */\n", row.tool);
      out += fmt::format("    {}(args?: Record<string, Json>): Json;\n", row.method);
    }
    out += "  };\n";
  }
  out += kDeclarationsTail;
  return out;
}

}  // namespace mcp
