// Scripts run through the real engine, preamble and tool-table host: host
// calls chained into one JSON value, the refusals of the read-only policy,
// each limit tripped with the engine usable afterwards, and the way errors
// are classified.
#include "mcp/code_mode/script_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/code_mode/preamble.h"
#include "mcp/code_mode/tool_table_host.h"

namespace {

using nlohmann::json;
using sandbox::SandboxError;

// Fake tools that record what they were called with.
struct FakeTools {
  std::vector<std::pair<std::string, json>> calls;

  // The tool functions keep a pointer to this object, so it has to outlive every use of the host.
  // The table itself is moved into the host.
  std::shared_ptr<mcp::ToolTableHost> host() {
    mcp::HostFunctionTable table;
    table["code_search"] = [this](const json& args) -> base::Result<json> {
      calls.emplace_back("code_search", args);
      // The hit's name is made from the query, parse giving parse_impl, so a test can see whether
      // one call's result really reached the next.
      return json{{"hits", json::array({json{{"name", args.value("query", "") + "_impl"}}})}};
    };
    table["code_callers"] = [this](const json& args) -> base::Result<json> {
      calls.emplace_back("code_callers", args);
      return json::array({"main", args.value("name", "")});
    };
    table["code_grep"] = [](const json&) -> base::Result<json> {
      return mcp::shape_tool_output("src/a.cpp:3: int x;");
    };
    table["code_dead"] = [](const json&) -> base::Result<json> { return base::fail("graph not indexed"); };
    // Listed as a host function, but never reachable: the policy refuses it first.
    table["code_build"] = [](const json&) -> base::Result<json> { return json("built"); };
    return std::make_shared<mcp::ToolTableHost>(std::move(table));
  }
};

// Makes fresh tools for each run and drops their call record with them; a test that checks the
// calls has to keep its own FakeTools and call run_script itself.
sandbox::ScriptResult run(const std::string& code, sandbox::SandboxLimits limits = sandbox::kScriptToolLimits) {
  FakeTools tools;
  return sandbox::run_script(code, mcp::build_code_mode_preamble(), tools.host(), limits);
}

std::string error_of(const sandbox::ScriptResult& result) {
  // A success becomes text no error is expected to have, so a comparison with an expected error
  // fails and shows the result instead of reading an error that is not there.
  return result ? "<succeeded: " + *result + ">" : result.error().display();
}

// The engine still runs a trivial script: nothing of the last run lingers.
void expect_engine_usable() {
  const auto next = run("return 40 + 2;");
  ASSERT_TRUE(next.has_value()) << error_of(next);
  EXPECT_EQ(*next, "42");
}

// Follows one value through two calls: the query parse yields parse_impl, which goes to
// code_callers and comes back as the second of two callers, hence the count of 2. The first call
// uses a wrapper, the second the full tool name.
TEST(CodeModeRunner, ChainsTwoHostCallsAndReturnsJson) {
  FakeTools tools;
  const auto result = sandbox::run_script(
      "const found = cvn.code.search({ query: 'parse' });\n"
      "const callers = cvn.call('code_callers', { name: found.hits[0].name });\n"
      "return { first: found.hits[0].name, callers, count: callers.length };",
      mcp::build_code_mode_preamble(), tools.host(), sandbox::kScriptToolLimits);
  ASSERT_TRUE(result.has_value()) << error_of(result);
  // Compared as parsed JSON, so key order does not matter.
  EXPECT_EQ(json::parse(*result),
            json::parse(R"({"first":"parse_impl","callers":["main","parse_impl"],"count":2})"));
  ASSERT_EQ(tools.calls.size(), 2u);
  EXPECT_EQ(tools.calls[0].second, json::parse(R"({"query":"parse"})"));
  EXPECT_EQ(tools.calls[1].first, "code_callers");
  EXPECT_EQ(tools.calls[1].second, json::parse(R"({"name":"parse_impl"})"));
}

// A script that returns nothing, or undefined, gives null. The raw __cvn_call returns JSON text,
// which the wrappers parse, hence its type string. The last script ends in a line comment, which
// would swallow any closing code put on the same line.
TEST(CodeModeRunner, ReturnValuesBecomeJsonText) {
  struct Case {
    const char* code;
    const char* json;
  };
  const Case cases[] = {
      {"return 1", "1"},
      {"const x = 1;", "null"},
      {"return undefined", "null"},
      {"return 'a'", "\"a\""},
      {"return cvn.code.grep({ pattern: 'x' })", "\"src/a.cpp:3: int x;\""},
      {"return cvn.code.callers()[0]", "\"main\""},
      {"return typeof __cvn_call('code_callers', '{}')", "\"string\""},
      {"return 5 // the answer, with a trailing line comment", "5"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.code);
    ASSERT_TRUE(result.has_value()) << c.code << ": " << error_of(result);
    EXPECT_EQ(*result, c.json) << c.code;
  }
}

// Text holding a JSON array or object is parsed so that scripts can reach its fields; other text
// stays one string.
TEST(CodeModeRunner, ToolOutputTextIsShapedForTheScript) {
  EXPECT_EQ(mcp::shape_tool_output("[1,2]"), json::array({1, 2}));
  EXPECT_EQ(mcp::shape_tool_output("{\"a\":null}"), json::parse(R"({"a":null})"));
  EXPECT_EQ(mcp::shape_tool_output("3 callers found"), json("3 callers found"));
  // A bare JSON string literal stays text, quotes included.
  EXPECT_EQ(mcp::shape_tool_output("\"quoted\""), json("\"quoted\""));
}

TEST(CodeModeRunner, RefusesToolsOutsideTheReadOnlyTable) {
  // State-changing tools, project-command tools and the script tool itself.
  EXPECT_EQ(error_of(run("return cvn.code.exec({})")),
            "JS error: tool code_exec failed: " + mcp::not_available_in_code_mode("code_exec"));
  // The full name through cvn.call meets the same refusal as the wrapper.
  EXPECT_EQ(error_of(run("return cvn.call('code_exec', {})")),
            "JS error: tool code_exec failed: " + mcp::not_available_in_code_mode("code_exec"));
  // Of these three only code_build is in the fake table, yet all get the same words: the policy is
  // asked before the table.
  for (const char* tool : {"build", "test", "lint"}) {
    const std::string name = std::string("code_") + tool;
    EXPECT_EQ(error_of(run(std::string("return cvn.code.") + tool + "()")),
              "JS error: tool " + name + " failed: " + mcp::not_available_in_code_mode(name));
  }
  // Inside the script the message has no JS error prefix; that belongs to the error a run ends
  // with. cvn_run has its own wording, apart from the read-only one.
  const auto nested = run("try { cvn.call('cvn_run', { code: '1' }); } catch (e) { return e.message; }");
  ASSERT_TRUE(nested.has_value()) << error_of(nested);
  EXPECT_EQ(json::parse(*nested), "tool cvn_run failed: cvn_run cannot be called from inside cvn_run");
  // Read-only by policy but not provided by the host.
  EXPECT_EQ(error_of(run("return cvn.code.overview()")), "JS error: tool code_overview failed: Unknown tool: code_overview");
  EXPECT_EQ(mcp::not_available_in_code_mode("x"),
            "x is not available inside cvn_run (code-mode is read-only). Tools that change state — edit "
            "files, run shell, write memory/graph/config — are native tools that prompt the user for "
            "approval; call x directly instead. (If x is genuinely read-only it must be added to "
            "tool_policy::READ_ONLY_TOOLS.)");
}

TEST(CodeModeRunner, ToolFailuresReachTheScriptAsExceptions) {
  EXPECT_EQ(error_of(run("return cvn.code.dead()")), "JS error: tool code_dead failed: graph not indexed");
  // A failure the script catches does not end the run; the script's own return value counts.
  const auto caught = run("try { cvn.code.dead(); } catch (e) { } return 'recovered';");
  ASSERT_TRUE(caught.has_value()) << error_of(caught);
  EXPECT_EQ(*caught, "\"recovered\"");
  // A script that rethrows in its own words is reported with the tool's failure.
  EXPECT_EQ(error_of(run("try { cvn.code.dead(); } catch (e) { } throw new Error('tool gave up');")),
            "JS error: tool code_dead failed: graph not indexed");
  // Only the raw call can bring this about, since the wrappers build their arguments with
  // JSON.stringify. rfind with position 0 tests the start alone, leaving the parser's details
  // free.
  EXPECT_EQ(error_of(run("return __cvn_call('code_dead', '{not json')"))
                .rfind("JS error: tool code_dead failed: invalid args JSON: [json.exception.parse_error.101]", 0),
            0u);
  EXPECT_NE(error_of(run("return __cvn_call(1, '{}')")).find("Error converting from js 'number' into type 'String'"),
            std::string::npos);
}

TEST(CodeModeRunner, NamespacesGuardUnknownMethods) {
  const auto unknown = run("try { cvn.code.nosuch(); } catch (e) { return e.message; }");
  ASSERT_TRUE(unknown.has_value()) << error_of(unknown);
  // The names are sorted and cover each wrapper of the namespace, even those the policy refuses,
  // such as build and exec.
  EXPECT_EQ(json::parse(*unknown),
            "Unknown method cvn.code.nosuch — available: agenda, annotate, build, callees, callers, "
            "changelog, checkpoint, config, context, dead, deadgame, diff_context, embed_index, env, "
            "error_context, exec, files, get, grep, hotspots, impact, imports, knowledge, lint, map, "
            "memory, overview, patterns, projects, query, quick, related, rename_symbol, route, "
            "route_trace, rules, schema, search, semantic_search, signature, similar, structure, "
            "summary, switch_project, test, test_for, toc, trace, type, type_usages");
  // JavaScript itself probes these two names, then when resolving a promise and toJSON in
  // JSON.stringify, so the guard must answer undefined where it would throw for other unknown
  // names.
  EXPECT_EQ(*run("return [cvn.code.then === undefined, cvn.doc.toJSON === undefined]"), "[true,true]");
  EXPECT_EQ(*run("return cvn.search('GREP')"), R"(["cvn.code.grep","cvn.smart.grep"])");
  // Without a keyword the search lists its 48 read-only methods. build and lint find nothing
  // there, although their wrappers exist.
  EXPECT_EQ(*run("return [cvn.search().length, cvn.search('build').length, cvn.search('lint').length]"),
            "[48,0,0]");
}

// Two ways to run out: one string that doubles each time, and a great many small objects. Both
// must be told as the memory limit, not as a JS error.
TEST(CodeModeRunner, RunawayAllocationHitsTheMemoryLimit) {
  EXPECT_EQ(error_of(run("let s = 'x'; while (true) s = s + s; return s.length;")), "memory limit exceeded");
  expect_engine_usable();
  EXPECT_EQ(error_of(run("const a = []; for (;;) a.push({ n: a.length }); return 1;")), "memory limit exceeded");
  expect_engine_usable();
}

TEST(CodeModeRunner, EndlessLoopIsInterruptedAtTheTimeLimit) {
  sandbox::SandboxLimits quick = sandbox::kScriptToolLimits;
  quick.time_limit = std::chrono::milliseconds(200);
  EXPECT_EQ(error_of(run("for (;;) {}", quick)), "timeout after 200ms");
  expect_engine_usable();
  // The interruption cannot be caught by the script.
  EXPECT_EQ(error_of(run("try { while (true) {} } catch (e) { return 'caught'; }", quick)), "timeout after 200ms");
  // With no time at all, even the preamble is cut short, and said so.
  quick.time_limit = std::chrono::nanoseconds(0);
  EXPECT_EQ(error_of(run("let i = 0; while (i >= 0) i++;", quick)), "timeout after 0ns");
  expect_engine_usable();
  EXPECT_EQ(SandboxError::timeout(std::chrono::seconds(30)).display(), "timeout after 30s");
  // The unit follows the size: 1500 ms is written 1.5s, while 200 ms keeps its own unit.
  EXPECT_EQ(sandbox::format_duration(std::chrono::milliseconds(1500)), "1.5s");
}

TEST(CodeModeRunner, DeepRecursionIsAJsErrorNotAMemoryError) {
  // The addition after the call keeps it from being a tail call, so each level needs stack.
  const std::string error = error_of(run("function down(n) { return down(n + 1) + 1; } return down(0);"));
  EXPECT_EQ(error.rfind("JS error: ", 0), 0u) << error;
  EXPECT_NE(error.find("stack overflow"), std::string::npos) << error;
  expect_engine_usable();
}

TEST(CodeModeRunner, ThrownExceptionsAndNonJsonValuesAreJsErrors) {
  const std::string thrown = error_of(run("throw new RangeError('bad range');"));
  EXPECT_EQ(thrown.rfind("JS error: RangeError: bad range", 0), 0u) << thrown;
  expect_engine_usable();
  // JSON.stringify gives undefined for a function, so there is no text to hand back; returning
  // undefined itself, by contrast, gives null.
  EXPECT_EQ(error_of(run("return () => 1")), "JS error: Error converting from js 'undefined' into type 'String'");
  EXPECT_EQ(error_of(run("return console.log(1)")).rfind("JS error: ReferenceError: 'console' is not defined", 0), 0u);
  EXPECT_NE(error_of(run("return (")).find("SyntaxError"), std::string::npos);
  // The engine may throw null when it runs out of memory; a script's own
  // null is still only a JS error.
  EXPECT_EQ(error_of(run("throw null;")), "JS error: null");
  FakeTools tools;
  // The preamble fails before the script starts, and the added word preamble keeps its error apart
  // from the script's.
  EXPECT_EQ(sandbox::run_script("return 1", "throw new Error('broken')", tools.host(), sandbox::kScriptToolLimits)
                .error()
                .display()
                .rfind("JS error: preamble: Error: broken", 0),
            0u);
}

TEST(CodeModeRunner, NothingSurvivesARun) {
  // Writes to the global object, which a second run would see if the two shared it.
  ASSERT_TRUE(run("globalThis.leak = 1; return 1;").has_value());
  EXPECT_EQ(*run("return typeof leak"), "\"undefined\"");
}

}  // namespace
