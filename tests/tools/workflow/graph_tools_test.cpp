// The query, closure and compatibility tools: through the built `cvn mcp`
// on an indexed fixture whose file names hold a double quote, and in
// process for a runaway recursion that must stop with the request.
#include <chrono>
#include <future>
#include <thread>
#include <vector>
#include <map>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "mcp/server_state.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"
#include "tools/workflow/query_tool.h"
#include "tools/workflow/served_workflow.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The handler is called directly, without a server, so the test can set the request's deadline and
// look at the backend's lock afterwards.
TEST(CodeQuery, RunawayRecursionStopsWithWhatIsLeftOfTheRequest) {
  mcp::McpServerState state;
  // An empty store is enough: the script makes up its own rows and reads no stored relation.
  auto store = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(store) << store.error().one_line();
  state.backend = std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  // The deadline is set before the clock below is started, so a script that ends within the
  // request must also measure less than 1500ms.
  mcp::RequestContext context(mcp::RequestContext::Clock::now() + 1500ms);
  const auto started = std::chrono::steady_clock::now();
  // The rule adds x + 1 for each x it has, with no upper bound, so it never runs out of new rows
  // and has to be stopped from outside.
  auto result = handlers_conductor::code_query(
      state, {{"query", "r[x] := x = 0\nr[y] := r[x], y = x + 1\n?[y] := r[y]"}}, context);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(result) << result->substr(0, 200);
  EXPECT_TRUE(result.error().starts_with("query error: Datalog error: ")) << result.error();
  EXPECT_LT(took, 1500ms) << "the script ran past what was left of the request";
  // The lower bound shows that the script really ran until it was stopped; one refused at once,
  // for a syntax error say, would also fail but far sooner.
  EXPECT_GT(took, 500ms);
  // The read lock is free again for a writer.
  EXPECT_TRUE(state.backend_lock.try_lock());
  // Has to be given back before `state` goes out of scope, since destroying a mutex that is still
  // locked is undefined behaviour.
  state.backend_lock.unlock();
}

// Scripts past half the request pool's workers are refused before they
// start: runaway ones would otherwise take every worker, and no other tool
// would be answered until they ended. (Here the scripts wait for the
// backend's lock, which the test holds, rather than run away.)
TEST(CodeQuery, ScriptsPastTheirShareOfTheWorkersAreRefusedAtOnce) {
  mcp::McpServerState state;
  auto store = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(store) << store.error().one_line();
  state.backend = std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  // The number is asked for, not assumed, so the test holds for any size of the share as long as
  // it is at least one.
  const std::size_t slots = handlers_conductor::code_query_slots();
  ASSERT_GE(slots, 1u);
  // Declared outside the block that takes the lock, and after `state`. A future from `std::async`
  // waits for its task when destroyed, so if an assertion leaves the block early the lock must be
  // released first, or the scripts could not go on. `state` must outlive them, since they hold a
  // reference to it.
  std::vector<std::future<mcp::ToolResult>> held;
  {
    // While the test has the lock exclusively, a script that was let in cannot get to the backend,
    // so it stays counted as running for as long as the test needs.
    std::unique_lock writer(state.backend_lock);
    for (std::size_t i = 0; i < slots; ++i)
      held.push_back(std::async(std::launch::async, [&state] {
        // 60 seconds is longer than the 30 the test waits below, so no script is ended by its own
        // deadline while the others are still starting.
        mcp::RequestContext context(mcp::RequestContext::Clock::now() + 60s);
        return handlers_conductor::code_query(state, {{"query", "?[x] := x = 1"}}, context);
      }));
    // The threads start in their own time, so the count is polled until the share is full. The
    // time limit keeps a script that never starts from hanging the test, and the assertion after
    // the loop tells the two endings apart.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (handlers_conductor::code_queries_running() < slots && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(5ms);
    ASSERT_EQ(handlers_conductor::code_queries_running(), slots);
    mcp::RequestContext context(mcp::RequestContext::Clock::now() + 60s);
    // This call is made by the thread that holds the lock, so it can return promptly only if the
    // refusal comes before the lock is asked for.
    auto refused = handlers_conductor::code_query(state, {{"query", "?[x] := x = 2"}}, context);
    ASSERT_FALSE(refused) << *refused;
    EXPECT_EQ(refused.error(), fmt::format("query error: {} code_query scripts are running already, as many as may "
                                           "run at once beside the other tools; this one was not started. Ask again "
                                           "once one has ended (each ends by the request's time limit).",
                                           slots));
  }
  // The lock was released at the end of the block, so the scripts that waited now run. They must
  // give real answers: waiting for the lock is not a failure.
  for (auto& answer : held) {
    const mcp::ToolResult result = answer.get();
    EXPECT_TRUE(result) << result.error();
  }
  // Every place has been given back once the answers are in, so the next script is let in again.
  EXPECT_EQ(handlers_conductor::code_queries_running(), 0u);
  mcp::RequestContext context(mcp::RequestContext::Clock::now() + 60s);
  auto after = handlers_conductor::code_query(state, {{"query", "?[x] := x = 3"}}, context);
  EXPECT_TRUE(after) << after.error();
}

TEST(CodeQuery, AResultPastTheOutputCapKeepsWholeRowsAndSaysHowManyAreLeftOut) {
  mcp::McpServerState state;
  auto store = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(store) << store.error().one_line();
  state.backend = std::make_shared<backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  // A small cap stands against a result of thousands of rows, so the rows cannot all fit.
  state.max_output_chars = 4000;
  mcp::RequestContext context(mcp::RequestContext::Clock::now() + 60s);
  // The bound y < 5000 ends the recursion with the values 0 to 4999, which makes 5000 rows. The
  // label gives every row a second column, so a row cut in half could be told from a whole one.
  const std::string rows_up_to = "r[x] := x = 0\nr[y] := r[x], y = x + 1, y < 5000\n?[x, label] := r[x], label = 'row'";
  auto result = handlers_conductor::code_query(state, {{"query", rows_up_to}}, context);
  ASSERT_TRUE(result) << result.error();
  // Cut by the cap, the text would be no JSON at all; bounded, it parses.
  EXPECT_LE(result->size(), state.max_output_chars);
  const json answer = json::parse(*result);
  const std::size_t shown = answer["rows"].size();
  // How many rows fit depends on how they are written out, so the test sets loose bounds and
  // compares the other figures with the number actually shown.
  EXPECT_GT(shown, 20u);
  EXPECT_LT(shown, 5000u);
  EXPECT_EQ(answer["rows_total"], 5000);
  EXPECT_EQ(answer["rows_shown"], shown);
  EXPECT_EQ(answer["rows"][0].size(), 2u);
  EXPECT_NE(answer["note"].get<std::string>().find(fmt::format("{} of 5000 rows shown", shown)), std::string::npos);
  // Offsets count from 0: if n rows are shown they are rows 0 to n - 1, so asking again with
  // `:offset n` goes on without a gap or a repeat.
  EXPECT_NE(answer["note"].get<std::string>().find(fmt::format(":offset {}", shown)), std::string::npos);

  // Within the cap the answer is the plain result set, as before.
  auto small = handlers_conductor::code_query(state, {{"query", "?[x] := x = 1"}}, context);
  ASSERT_TRUE(small) << small.error();
  // Comparing the whole object also proves that the total, the shown count and the note are absent
  // when nothing was left out.
  EXPECT_EQ(json::parse(*small), json::parse(R"({"headers": ["x"], "next": null, "rows": [[1]]})"));
}

TEST(CodeQuery, MutationOperatorsInListOrder) {
  EXPECT_EQ(handlers_conductor::mutation_operator("?[x] := x = 1"), std::nullopt);
  // Case is ignored, and the operator is reported in its lower-case form.
  EXPECT_EQ(handlers_conductor::mutation_operator(":PUT code_node {id}"), ":put");
  // `::remove` stands first in the script, yet `:put` is reported: the answer is the first hit in
  // the list of operators, not the first in the text.
  EXPECT_EQ(handlers_conductor::mutation_operator("::remove x\n:put y"), ":put");
  // The search looks at plain text, so an operator inside a quoted value counts too. `:ensure_not`
  // contains `:ensure`, which is the one reported.
  EXPECT_EQ(handlers_conductor::mutation_operator("?[x] := x = ':ensure_not'"), ":ensure");
  EXPECT_EQ(handlers_conductor::mutation_operator("::remove code_node"), "::remove");
}

// Starts a server on a small two-file Python project for each test and stops it afterwards.
class GraphTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both files hold a double quote in their names; the walk's scripts
    // carry the ids and paths through quoted literals.
    dir_.write("p/app\"main.py", "from lib\"util import helper, clean\n\ndef load(path):\n    return helper(path)\n\n"
               "def both(path):\n    return helper(path) + clean(path)\n");
    // Together the files make a small call graph: `load` calls `helper`, which calls `clean`, and
    // `both` calls the two directly. Seen from `load`, `helper` is at depth 1 and `clean` at depth
    // 2.
    dir_.write("p/lib\"util.py",
               "def helper(path):\n    return clean(path)\n\ndef clean(path):\n    return path.strip()\n");
    // The files have to be written before the start, so that the project is complete when it is
    // indexed.
    served_ = std::make_unique<workflow_testing::ServedProject>(dir_);
    served_->start();
  }
  void TearDown() override { served_->stop(); }

  testing_support::TempDir dir_;
  // Declared after `dir_` and so destroyed before it: the project's directory outlasts what serves
  // it.
  std::unique_ptr<workflow_testing::ServedProject> served_;
};

TEST_F(GraphTools, QueryRefusalsAndAnswers) {
  // Blank space around the script is dropped, and the answer is checked to the letter, indentation
  // included.
  EXPECT_EQ(served_->call("code_query", {{"query", "  \n?[x] := x = 1\n  "}}),
            "{\n  \"headers\": [\n    \"x\"\n  ],\n  \"next\": null,\n  \"rows\": [\n    [\n      1\n    ]\n  ]\n}");
  EXPECT_EQ(served_->call("code_query", {{"query", ":PUT code_node {id: 'x'}"}}),
            "ERROR: code_query is read-only \u2014 the mutation operation ':put' is not allowed.");
  // A wrong type is answered without the "ERROR: " that begins the other refusals here.
  EXPECT_EQ(served_->call("code_query", {{"query", 5}}), "Invalid 'query' argument: expected a string, got integer `5`");
  EXPECT_EQ(served_->call("code_query", {{"query", "   "}}), "ERROR: Missing query (a read-only Datalog script query)");
  EXPECT_TRUE(served_->call("code_query", {{"query", "?[x] := "}}).starts_with("ERROR: query error: Datalog error: "));
  // Values keep their JSON types on the way out: a number with a fraction, a string and a boolean.
  EXPECT_EQ(json::parse(served_->call("code_query", {{"query", "?[a, b, c] := a = 1.5, b = 'x', c = true"}}))["rows"],
            json::parse(R"([[1.5, "x", true]])"));
  // No match is an answer, not an error, and the headers are still given.
  EXPECT_EQ(json::parse(served_->call("code_query", {{"query", "?[x] := *code_node{name: x}, x = 'none'"}})),
            json::parse(R"({"headers": ["x"], "next": null, "rows": []})"));
  // The stored path is relative to the project and starts with "./". Its double quote must come
  // back as a single plain character once the JSON is parsed.
  const json rows = json::parse(
      served_->call("code_query", {{"query", "?[name, file] := *code_node{name, file_path: file}, name = 'helper'"}}));
  EXPECT_EQ(rows["rows"], json::parse(R"([["helper", "./lib\"util.py"]])")) << rows.dump();
}

TEST_F(GraphTools, ClosureAndCompatibilityWithAQuoteInThePaths) {
  // The symbol is given with blanks around it and reported without them.
  const std::string report = served_->call("code_closure", {{"symbol", " load "}});
  EXPECT_TRUE(report.starts_with("Dependency closure of `load` [python] \u2014 ")) << report;
  EXPECT_NE(report.find("  d1 helper                       FUNCTION   python      ./lib\"util.py\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("  d2 clean                        FUNCTION   python      ./lib\"util.py\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("Reuse gate: all deps are python \u2014 language matches, portable as code.\n"), std::string::npos);

  // A depth of 0 is raised to 1, so what comes back are direct dependencies; `clean`, two steps
  // from `load`, would fail the check below.
  const std::string shallow = served_->call("code_closure", {{"symbol", "load"}, {"depth", 0}, {"as_json", true}});
  const json record = json::parse(shallow);
  ASSERT_TRUE(record["nodes"].is_array()) << shallow;
  for (const json& node : record["nodes"]) EXPECT_EQ(node["depth"], 1) << shallow;

  // The cap stops new nodes, not the walk: both edges are still recorded.
  const json capped = json::parse(served_->call("code_closure", {{"symbol", "both"}, {"max_nodes", 1}, {"depth", -3}, {"as_json", true}}));
  // A negative depth is raised as well, so the walk still takes one step from `both`. That step
  // meets `helper` and `clean`, and the cap of 1 keeps just one of them as a node.
  EXPECT_EQ(capped["nodes"].size(), 1u) << capped.dump();
  EXPECT_EQ(capped["truncated"], true);
  EXPECT_GE(capped["edges"].size(), 2u) << capped.dump();
  EXPECT_TRUE(served_->call("code_closure", {{"symbol", "both"}, {"max_nodes", 1}})
                  .starts_with("Dependency closure of `both` [python] \u2014 1 dep(s), truncated (node cap hit)\n"));
  // `clean` calls nothing but a method of its argument, which is no symbol of the project. The
  // root itself is not counted among its dependencies.
  EXPECT_EQ(served_->call("code_closure", {{"symbol", "clean"}}),
            "Dependency closure of `clean` [python] \u2014 0 dep(s)\n  (no run-needs dependencies \u2014 self-contained)\n");
  // As JSON, an unknown symbol gives a complete record with `found` false, so a caller can parse
  // the answer either way; the text form says it in a sentence.
  EXPECT_EQ(json::parse(served_->call("code_closure", {{"symbol", "nothing_here"}, {"as_json", true}})),
            json::parse(R"({"root": "nothing_here", "language": "unknown", "found": false, "nodes": [], "edges": [],
                           "truncated": false})"));
  EXPECT_EQ(served_->call("code_closure", {{"symbol", "nothing_here"}}),
            "No symbol named `nothing_here` in this project's graph.");
  EXPECT_EQ(served_->call("code_closure", {{"symbol", "  "}}),
            "ERROR: Missing symbol \u2014 the root to compute the dependency closure for");

  // The record read back as text and as an object gives one report.
  const std::string full = served_->call("code_closure", {{"symbol", "load"}, {"as_json", true}});
  const std::string from_text = served_->call("code_compat_check", {{"closure", full}});
  EXPECT_EQ(served_->call("code_compat_check", {{"closure", json::parse(full)}}), from_text);
  // The record is checked against the project it came from, so the language must match, `helper`
  // must be found and nothing may be left to port.
  EXPECT_TRUE(from_text.starts_with("Compatibility of `load` [python] against target\n"
                                    "Language gate: MATCH \u2014 target speaks [python]\n"))
      << from_text;
  EXPECT_NE(from_text.find("  \u2713 helper                       FUNCTION   \u2192 target FUNCTION\n"), std::string::npos)
      << from_text;
  EXPECT_NE(from_text.find("\nMissing deps (must port): (none)\n"), std::string::npos);

  // A record naming a symbol this project lacks, with a quote in its name.
  const json foreign = {{"root", "port\"me"},
                        {"language", "rust"},
                        {"found", true},
                        {"nodes", json::array({{{"id", "x"}, {"name", "odd\"name"}, {"kind", "FUNCTION"},
                                                {"file", "./src/a\".rs"}, {"language", "rust"}, {"depth", 1}}})},
                        {"edges", json::array()},
                        {"truncated", false}};
  // The verdict must come from both sides: the name is looked up and not found, with its quote
  // intact in the listing, and the record's language is compared with those the project has.
  const std::string verdict = served_->call("code_compat_check", {{"closure", foreign}});
  EXPECT_NE(verdict.find("  \u2717 odd\"name                     FUNCTION   rust\n"), std::string::npos) << verdict;
  EXPECT_NE(verdict.find("Verdict: Not portable: target project has no rust code (languages: python).\n"),
            std::string::npos)
      << verdict;
  // Of the several fields this object lacks, the first in the record's order is the one named.
  EXPECT_EQ(served_->call("code_compat_check", {{"closure", {{"language", "go"}}}}),
            "ERROR: closure is not a valid DependencyClosure object: missing field `root`");
  EXPECT_EQ(served_->call("code_compat_check", json::object()),
            "ERROR: Missing closure \u2014 the JSON output of code_closure (as_json=true)");
}

// C++ projects name their headers ".h" too: a header the parser reads as
// C++ is C++ code, not a dependency in another language; a plain C header
// stays C. A target of C++ headers alone speaks C++.
TEST(GraphToolsHeaders, AHeaderIsTheLanguageItIsParsedIn) {
  testing_support::TempDir dir;
  // The namespace, the class and the `const` method are what mark this header as C++; its ".h"
  // name says nothing either way.
  dir.write("p/src/cache.h", "#pragma once\nnamespace app {\nclass Cache {\n public:\n  int size() const { return 0; }\n};\n"
                             "inline int twice(int v) { return v * 2; }\n}  // namespace app\n");
  // Nothing in this header goes beyond C, and its function is defined in a .c file.
  dir.write("p/src/crc.h", "#ifndef CRC_H\n#define CRC_H\nunsigned crc(const char *s);\n#endif\n");
  dir.write("p/src/crc.c", "#include \"crc.h\"\nunsigned crc(const char *s) { return s[0]; }\n");
  // `run` calls one function from each header, so a single closure holds a dependency of each
  // language.
  dir.write("p/src/main.cpp",
            "#include \"cache.h\"\n#include \"crc.h\"\nint run() { return app::twice(1) + crc(\"x\"); }\n");
  workflow_testing::ServedProject served(dir);
  served.start();
  const json closure = json::parse(served.call("code_closure", {{"symbol", "run"}, {"as_json", true}}));
  ASSERT_EQ(closure["language"], "cpp") << closure.dump();
  // Keyed by name, so if a name has several nodes the last one counts. `crc` is both declared in a
  // header and defined in a .c file, and C is right for either.
  std::map<std::string, std::string> languages;
  for (const json& node : closure["nodes"]) languages[node["name"]] = node["language"];
  // A name missing from the closure gives an empty string here, so this also fails when the
  // dependency was not found at all.
  EXPECT_EQ(languages["twice"], "cpp") << closure.dump();
  EXPECT_EQ(languages["crc"], "c") << closure.dump();
  served.stop();

  testing_support::TempDir headers_only;
  // With no .cpp file in the project, the template in this header is the sole evidence that the
  // target speaks C++.
  headers_only.write("p/include/vec.h", "#pragma once\nnamespace geo {\ntemplate <typename T>\nstruct Vec {\n  T x;\n};\n}\n");
  workflow_testing::ServedProject target(headers_only);
  target.start();
  // The record has no nodes, so nothing has to be looked up and the language gate alone is tested.
  const json record = {{"root", "run"},     {"language", "cpp"}, {"found", true}, {"nodes", json::array()},
                       {"edges", json::array()}, {"truncated", false}};
  const std::string report = target.call("code_compat_check", {{"closure", record}});
  EXPECT_NE(report.find("Language gate: MATCH"), std::string::npos) << report;
  target.stop();
}

}  // namespace
