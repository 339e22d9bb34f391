// The texts that tell agents about code mode, compared whole: the `cvn_run`
// description and the declarations offer every wrapper except those of the
// tools that run project commands (build, test, lint). Also the tables they
// come from and the preamble built over them.
#include "mcp/code_mode/agent_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mcp/code_mode/preamble.h"
#include "mcp/code_mode/read_only_tools.h"
#include "mcp/code_mode/wrapper_table.h"

namespace {

// Ends without a line feed.
const std::string kExpectedDescription = R"TXT(Code Mode — run a sandboxed JavaScript snippet that chains multiple Corvane tools server-side. ONE cvn_run call replaces N individual tool calls: intermediate results never enter your context, so multi-step workflows use 5-10× fewer tokens than the equivalent sequence. PREFER cvn_run whenever you'd make 3+ sequential tool calls.

## How it works
Write JS. Call `cvn.<namespace>.<method>(args)` — returns are synchronous (no await). Use `return` to yield the final value (any JSON-serializable type). Sandboxed: no fs, no fetch, no process. 256MB / 30s limits.

## Return values
Tools that return structured data (e.g. code_overview, code_callers, code_schema) return parsed JSON objects/arrays — field access works: `cvn.code.overview().nodes`. Tools that return prose output (e.g. code_grep, code_summary, code_get, code_test_for, code_dead) return a formatted string — use the result as text, do not attempt field access.

## Example
```js
// Collect caller counts for the three most-called functions
const hot = cvn.code.hotspots({ type: 'called', limit: 3 });
return hot;
```

## Available wrappers
**cvn.code** — overview, structure, signature, get, context, search, callers, callees, error_context, grep, files, projects, switch_project, quick, related, map, hotspots, summary, toc, diff_context, trace, imports, type, dead, test_for, changelog, annotate, embed_index, semantic_search, similar, schema, route, env, rename_symbol, impact, route_trace, type_usages, exec, knowledge, patterns, rules, memory, config, deadgame, agenda, checkpoint, query
**cvn.conductor** — ci, suggest, plan
**cvn.deliberation** — start, opinion, status, result
**cvn.doc** — index, list, toc, get, query
**cvn.session** — remember
**cvn.smart** — read, grep, diff, context
**cvn.squad** — status, conflicts

Also: `cvn.search('grep')` — find read methods by keyword; `cvn.call(name, args)` — escape hatch for any registered READ tool by full name. Code-mode is READ-ONLY: tools that edit files, run shell, or write memory/graph/config are separate native tools that prompt the user — they cannot be called here.

## Common patterns
- Impact before change: `cvn.code.impact({name, depth: 3})`
- Semantic → graph: `cvn.code.semantic_search({query}).flatMap(h => cvn.code.callers({name: h.name}))`
- Route trace: `cvn.code.route_trace({route, method})`

Full typed API (optional): MCP resource `corvane://types/api.d.ts`.)TXT";

const std::string kExpectedDeclarations = R"TXT(// Corvane Code Mode — type definitions for cvn_run.
// Generated from the live tool registry.
//
// Usage inside cvn_run({ code }):
//   const dead = cvn.code.dead({ scope: 'src/' });
//   return dead.filter(d => d.score > 0.5);
//
// All tool calls are synchronous from JS (no await). The server
// runs the underlying async tool and blocks briefly.

type Json = string | number | boolean | null | Json[] | { [k: string]: Json };

declare const cvn: {
  code: {
    /** Dispatches to MCP tool `code_overview`. */
    overview(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_structure`. */
    structure(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_signature`. */
    signature(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_get`. */
    get(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_context`. */
    context(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_search`. */
    search(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_callers`. */
    callers(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_callees`. */
    callees(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_error_context`. */
    error_context(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_grep`. */
    grep(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_files`. */
    files(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_projects`. */
    projects(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_switch_project`. */
    switch_project(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_quick`. */
    quick(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_related`. */
    related(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_map`. */
    map(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_hotspots`. */
    hotspots(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_summary`. */
    summary(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_toc`. */
    toc(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_diff_context`. */
    diff_context(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_trace`. */
    trace(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_imports`. */
    imports(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_type`. */
    type(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_dead`. */
    dead(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_test_for`. */
    test_for(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_changelog`. */
    changelog(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_annotate`. */
    annotate(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_embed_index`. */
    embed_index(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_semantic_search`. */
    semantic_search(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_similar`. */
    similar(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_schema`. */
    schema(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_route`. */
    route(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_env`. */
    env(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_rename_symbol`. */
    rename_symbol(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_impact`. */
    impact(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_route_trace`. */
    route_trace(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_type_usages`. */
    type_usages(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_exec`. */
    exec(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_knowledge`. */
    knowledge(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_patterns`. */
    patterns(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_rules`. */
    rules(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_memory`. */
    memory(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_config`. */
    config(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_deadgame`. */
    deadgame(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_agenda`. */
    agenda(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_checkpoint`. */
    checkpoint(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_query`. */
    query(args?: Record<string, Json>): Json;
  };
  conductor: {
    /** Dispatches to MCP tool `conductor_ci`. */
    ci(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `conductor_suggest`. */
    suggest(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `conductor_plan`. */
    plan(args?: Record<string, Json>): Json;
  };
  deliberation: {
    /** Dispatches to MCP tool `deliberation_start`. */
    start(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `deliberation_opinion`. */
    opinion(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `deliberation_status`. */
    status(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `deliberation_result`. */
    result(args?: Record<string, Json>): Json;
  };
  doc: {
    /** Dispatches to MCP tool `doc_index`. */
    index(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `doc_list`. */
    list(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `doc_toc`. */
    toc(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `doc_get`. */
    get(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `doc_query`. */
    query(args?: Record<string, Json>): Json;
  };
  session: {
    /** Dispatches to MCP tool `remember`. */
    remember(args?: Record<string, Json>): Json;
  };
  smart: {
    /** Dispatches to MCP tool `code_smart_read`. */
    read(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_smart_grep`. */
    grep(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_smart_diff`. */
    diff(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `code_smart_context`. */
    context(args?: Record<string, Json>): Json;
  };
  squad: {
    /** Dispatches to MCP tool `squad_status`. */
    status(args?: Record<string, Json>): Json;
    /** Dispatches to MCP tool `squad_conflicts`. */
    conflicts(args?: Record<string, Json>): Json;
  };

  /** Call any registered tool by its MCP name. */
  call(name: string, args?: Record<string, Json>): Json;
};
)TXT";

// Changing the wording, a wrapper's name or the order of the rows shows up here, so
// kExpectedDescription has to be edited along with the code that builds the text.
TEST(CodeModeTexts, DescriptionIsTheFixedTextWithoutProjectCommandTools) {
  const std::string description = mcp::build_cvn_run_description();
  EXPECT_EQ(description, kExpectedDescription);
  // Counts bytes, not characters: the dash, the arrow and the multiplication sign take more than
  // one each in UTF-8. The number also guards the expected text itself, since an edit made to both
  // texts alike would pass the comparison above.
  EXPECT_EQ(description.size(), 2438u);
  // Searches for the bare word, so a later sentence that merely uses it would fail too. There is
  // no such check for test, because test_for and code_test_for rightly contain it.
  EXPECT_EQ(description.find("build"), std::string::npos);
  EXPECT_EQ(description.find("lint"), std::string::npos);
}

// Since the whole text is compared, the order of namespaces and methods counts, and a wrapper
// declared twice would fail as surely as one left out.
TEST(CodeModeTexts, DeclarationsCoverEveryOfferedWrapperOnce) {
  const std::string declarations = mcp::build_code_mode_declarations();
  EXPECT_EQ(declarations, kExpectedDeclarations);
  // The backquote after code_test is the one that closes a tool name in the comments of the
  // declarations. Without it the search would hit code_test_for, which is rightly declared.
  for (const char* absent : {"code_build", "code_test`", "code_lint"}) {
    EXPECT_EQ(declarations.find(absent), std::string::npos) << absent;
  }
}

TEST(CodeModeTexts, ReadOnlyTableHoldsNoProjectCommandTool) {
  // A set drops repeats, so comparing its size with the table's finds a name entered twice. It
  // holds views of the names, not copies.
  const std::set<std::string_view> names(tool_policy::READ_ONLY_TOOLS.begin(), tool_policy::READ_ONLY_TOOLS.end());
  EXPECT_EQ(names.size(), tool_policy::READ_ONLY_TOOLS.size()) << "a name stands twice";
  // No name may stand in both tables. The checks go through the lookup functions, so they cover
  // the tables' content and the functions that answer for them.
  for (const auto tool : tool_policy::PROJECT_COMMAND_TOOLS) {
    EXPECT_FALSE(tool_policy::is_read_only(tool)) << tool;
    EXPECT_TRUE(tool_policy::runs_project_commands(tool)) << tool;
  }
  EXPECT_TRUE(tool_policy::is_read_only("code_quick"));
  // Lookup is by exact name; one capital letter is enough for a no.
  EXPECT_FALSE(tool_policy::is_read_only("Code_quick"));
  // The script tool is not read-only itself, in line with the refusal to call it from inside a
  // script.
  EXPECT_FALSE(tool_policy::is_read_only("cvn_run"));
  // code_exec is refused here although its wrapper is offered in both texts: being offered and
  // being allowed are decided separately.
  EXPECT_FALSE(tool_policy::is_read_only("code_exec"));
}

// Every row gets a wrapper, even one whose tool is refused, so a script calling it hears the
// policy's reason and not that the method is unknown. The search list is narrower and holds the
// read-only rows.
TEST(CodeModeTexts, PreambleWrapsEveryRowAndSearchesOnlyReadOnlyOnes) {
  const std::string preamble = mcp::build_code_mode_preamble();
  std::size_t wrappers = 0;
  std::size_t searchable = 0;
  for (const auto& row : mcp::code_mode_wrappers()) {
    // The line as generated, to the space: a row with method grep and tool code_grep gives grep:
    // (args) => __call('code_grep', args), indented by four. The tool name in it keeps rows of
    // different namespaces apart, as smart.grep goes to code_smart_grep.
    const std::string wrapper = "    " + std::string(row.method) + ": (args) => __call('" + std::string(row.tool) + "', args),\n";
    if (preamble.find(wrapper) != std::string::npos) ++wrappers;
    // Search entries are full paths in quotes, such as 'cvn.code.grep'. The quotes stop a shorter
    // name from matching inside a longer one: cvn.code.type is not found in cvn.code.type_usages.
    const std::string entry = "    'cvn." + std::string(row.ns) + "." + std::string(row.method) + "',\n";
    if (preamble.find(entry) != std::string::npos) ++searchable;
  }
  // The 66 wrappers of the two texts plus build, test and lint. A row added to the table raises
  // the number.
  EXPECT_EQ(wrappers, 69u);
  // The other 21 rows have wrappers but cannot be found by keyword. code_mode_runner_test.cpp
  // expects the same 48 from cvn.search(), so a change to the read-only set can touch both files.
  EXPECT_EQ(searchable, 48u);
  EXPECT_EQ(preamble.rfind("const __call = (t, a) => JSON.parse(__cvn_call(t, JSON.stringify(a ?? {})));\n", 0), 0u);
  // Pins the seam between two namespaces: query ends code, and conductor starts next. The guard is
  // handed the namespace's name, which the message for an unknown method shows, as in
  // cvn.code.nosuch.
  EXPECT_NE(preamble.find("    checkpoint: (args) => __call('code_checkpoint', args),\n"
                          "    query: (args) => __call('code_query', args),\n  }),\n  conductor: __guard('conductor', {\n"),
            std::string::npos);
  // The search function closes the preamble. It lower-cases each path and matches by substring, so
  // grep finds both cvn.code.grep and cvn.smart.grep.
  EXPECT_TRUE(preamble.ends_with("  return all.filter((p) => p.toLowerCase().includes(query));\n};\n"));
}

}  // namespace
