// A server whose copies of the graph are not built yet (a restart without
// the kept copy file) answers callers, callees and symbol lookups of one
// name from the store's nodes and edges of that name. Every such answer
// must be the one the whole copies give: each case is asked once of a
// state holding no copy (the store answers, which leaves the state without
// one) and once more after the copies are built.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <thread>

#include "base/freed_memory.h"
#include "datalog/scans_pause.h"
#include "mcp/graph_snapshot.h"
#include "mcp/graph_tables.h"
#include "mcp/kept_copies.h"
#include "mcp/partial_graph_follower.h"
#include "tools/navigation/call_sites.h"
#include "tools/navigation/callees.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/file_listing.h"
#include "tools/navigation/hotspots.h"
#include "tools/navigation/symbol_search.h"
#include "tools/navigation/symbol_source.h"
#include "backend/graph_generation.h"
#include "store/datalog_store.h"
#include "tools/navigation/nav_fixture.h"
#include "mcp/state_with_store.h"

namespace {

// Names defined in several files and languages, methods defined out of
// their class (stored under the qualified name), a parameter bearing a
// function's name, recursion, a type as a callee, a name that only a
// longer name contains, and calls from a class body and a file's top level.
const nav_testing::ProjectFiles& files() {
  static const nav_testing::ProjectFiles project = {
      {"src/worker.h",
       "class Worker {\n"
       " public:\n"
       "  void run();\n"
       "  int step(int n);\n"
       "};\n"},
      {"src/worker.cpp",
       "#include \"worker.h\"\n"
       "void Worker::run() {\n"
       "  step(1);\n"
       "  helper();\n"
       "}\n"
       "int Worker::step(int n) {\n"
       "  return n > 0 ? step(n - 1) : 0;\n"
       "}\n"},
      {"src/main.cpp",
       "#include \"worker.h\"\n"
       "void helper() {}\n"
       "void run(int helper) {\n"
       "  Worker w;\n"
       "  w.run();\n"
       "}\n"
       "int main() {\n"
       "  run(2);\n"
       "  helper();\n"
       "  return 0;\n"
       "}\n"},
      {"tools/jobs.py",
       "class Job:\n"
       "    def run(self):\n"
       "        return helper()\n"
       "\n"
       "def helper():\n"
       "    return Job()\n"
       "\n"
       "def schedule():\n"
       "    Job().run()\n"
       "    helper()\n"},
      // Calls outside any function: a class body's and the top level's.
      {"tools/run.py",
       "from jobs import helper\n"
       "\n"
       "\n"
       "class Runner:\n"
       "    made = helper()\n"
       "\n"
       "\n"
       "helper()\n"},
      {"src/pool.cpp",
       "namespace util {\n"
       "class Pool {\n"
       "  void drain();\n"
       "};\n"
       "}\n"
       "void util::Pool::drain() {\n"
       "  helper();\n"
       "}\n"},
      {"web/app.ts",
       "export function helper(x: number) {\n"
       "  return x;\n"
       "}\n"
       "function start() {\n"
       "  helper(1);\n"
       "  run_all();\n"
       "}\n"
       "function run_all() {\n"
       "  start();\n"
       "}\n"},
  };
  return project;
}

class StoreAnswers : public nav_testing::NavFixture {
 public:
  explicit StoreAnswers(bool on_disk = false) : NavFixture(files(), on_disk) {
    auto linked = backend().embedded_store()->resolve_calls();
    EXPECT_TRUE(linked) << linked.error().one_line();
    backend::bump_graph_generation();
  }
};

struct Case {
  const char* tool;
  nlohmann::json arguments;
  // Whether the store is expected to answer (the copies must otherwise).
  bool from_store;
};

mcp::ToolResult call_tool(mcp::McpServerState& state, const Case& c) {
  const std::string tool = c.tool;
  if (tool == "code_callers") return handlers_core::handle_code_callers(state, c.arguments);
  if (tool == "code_callees") return handlers_core::handle_code_callees(state, c.arguments);
  if (tool == "code_get") return handlers_core::handle_code_get(state, c.arguments);
  return handlers_core::handle_code_signature(state, c.arguments);
}

// Each case's answer (by tool and arguments) from the whole copies, which
// are then dropped: the state holds no copy afterwards. A case that fails
// is left out.
std::map<std::string, std::string> answers_of_the_whole_copies(mcp::McpServerState& served,
                                                               std::span<const Case> cases) {
  std::map<std::string, std::string> whole;
  EXPECT_FALSE(mcp::load_graph_snapshot(served));
  for (const Case& c : cases) {
    const mcp::ToolResult answer = call_tool(served, c);
    EXPECT_TRUE(answer.has_value()) << c.arguments.dump();
    if (answer) whole[std::string(c.tool) + c.arguments.dump()] = *answer;
  }
  std::unique_lock reset(served.graph_snapshot_lock);
  served.graph_snapshot.reset();
  return whole;
}

// Drops the index on qualified names from the project's store file, as a
// store an older version made lacks it.
void drop_qualified_name_index(const std::filesystem::path& store) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "DROP INDEX \"q:code_node:name\"", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// Each case asked of a store with the index on qualified names (in memory),
// of one without it (on disk, the index dropped), and of one keeping the
// callers of every called target in a copy beside the edges (on disk, as
// a bulk load's end lists the targets of many callers): the store answers
// through the index, through a pass over every name, or through the copy,
// the same answers.
enum class StoreKind { in_memory, older, callers_listed };

class StoreAnswersOfStores : public testing::TestWithParam<StoreKind> {};

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTheQualifiedNameIndexOrWithListedCallers, StoreAnswersOfStores,
                         testing::Values(StoreKind::in_memory, StoreKind::older, StoreKind::callers_listed));

TEST_P(StoreAnswersOfStores, EqualTheAnswersOfTheWholeCopies) {
  const StoreKind kind = GetParam();
  StoreAnswers project(kind != StoreKind::in_memory);
  if (kind == StoreKind::older) {
    auto store = project.backend().embedded_store()->database_file();
    ASSERT_TRUE(store);
    drop_qualified_name_index(*store);
  }
  if (kind == StoreKind::callers_listed) {
    ASSERT_TRUE(project.backend().embedded_store()->list_targets_of_many_callers(1));
    auto helpers = project.backend().nodes_named_or_with_ids({"helper"}, {});
    ASSERT_TRUE(helpers && !helpers->empty());
    std::vector<std::string> ids;
    for (const backend::NodeRow& row : *helpers) ids.push_back(row.id);
    auto listed = project.backend().listed_callers(ids);
    ASSERT_TRUE(listed && listed->has_value());
    EXPECT_FALSE((*listed)->edges.empty());
    EXPECT_LT((*listed)->unlisted.size(), ids.size());
  }
  const Case cases[] = {
      {"code_callers", {{"name", "helper"}}, true},
      {"code_callers", {{"name", "helper"}, {"file", "tools/jobs.py"}}, true},
      {"code_callers", {{"name", "helper"}, {"file", "nowhere"}}, true},  // a hint naming no file is left out
      {"code_callers", {{"name", "start"}}, true},
      {"code_callers", {{"name", "Worker::step"}}, true},   // recursion
      {"code_callers", {{"name", "step"}}, true},           // only its qualified name is stored
      {"code_callers", {{"name", "Job"}}, true},            // a type called as a constructor
      {"code_callers", {{"name", "schedule"}}, true},       // no caller at all
      {"code_callers", {{"name", "absent"}}, true},         // no node either
      {"code_callees", {{"name", "run"}}, true},
      {"code_callees", {{"name", "main"}}, true},
      {"code_callees", {{"name", "Worker::run"}}, true},
      {"code_callees", {{"name", "schedule"}, {"include_external", true}}, true},
      {"code_callees", {{"name", "helper"}}, true},         // one of three definitions calls
      {"code_callees", {{"name", "step"}}, false},          // only its qualified name is stored
      {"code_get", {{"name", "helper"}}, true},              // the definition, not the parameter
      {"code_get", {{"name", "run"}}, true},                 // `run` and `Worker::run`: the earlier id
      {"code_get", {{"name", "step"}}, true},                // through the qualified name alone
      {"code_get", {{"name", "Worker::step"}, {"section", "signature"}}, true},
      {"code_get", {{"name", "run_al"}}, false},             // contained in a longer name only
      {"code_get", {{"name", "absent"}}, false},
      {"code_signature", {{"name", "run"}}, true},
      {"code_signature", {{"name", "step"}}, true},
      {"code_get", {{"name", "drain"}}, true},               // a namespace and a class qualify it
      {"code_get", {{"name", "Pool::drain"}}, true},
      {"code_get", {{"name", "util::Pool::drain"}}, true},
      {"code_get", {{"name", "ool::drain"}}, false},         // no name ends with "::ool::drain"
      {"code_signature", {{"name", "Pool::drain"}}, true},
      {"code_callers", {{"name", "helper"}, {"file", "src/main.cpp"}}, true},
  };
  mcp::McpServerState& served = project.state();
  for (const Case& c : cases) {
    const std::string label = std::string(c.tool) + " " + c.arguments.dump();
    {
      std::unique_lock reset(served.graph_snapshot_lock);
      served.graph_snapshot.reset();
    }
    ASSERT_TRUE(mcp::call_graph_is_cold(served));
    const mcp::ToolResult cold = call_tool(served, c);
    {
      std::shared_lock read(served.graph_snapshot_lock);
      EXPECT_EQ(!served.graph_snapshot.has_value(), c.from_store) << label;
    }
    ASSERT_FALSE(mcp::load_graph_snapshot(served));
    ASSERT_FALSE(mcp::call_graph_is_cold(served));
    const mcp::ToolResult warm = call_tool(served, c);
    ASSERT_EQ(cold.has_value(), warm.has_value()) << label;
    EXPECT_EQ(cold.has_value() ? *cold : cold.error(), warm.has_value() ? *warm : warm.error()) << label;
  }
}

// During the start-up index of an empty graph the store has no index on
// names: callers and callees answer through the followed node list (the
// name's nodes from it, the rest by key), never building a call graph on
// the call's path, and ask the follower for one; once it is in place they
// answer from it. Each way the answer is the one the whole copies give.
TEST(StoreAnswers, TheStartUpIndexOfAnEmptyGraphAnswersThroughTheFollowedList) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  const Case cases[] = {
      {"code_callers", {{"name", "helper"}}, true},
      {"code_callers", {{"name", "helper"}, {"file", "tools/jobs.py"}}, true},
      {"code_callers", {{"name", "helper"}, {"file", "nowhere"}}, true},
      {"code_callers", {{"name", "Worker::step"}}, true},
      {"code_callers", {{"name", "step"}}, true},  // only its qualified name is stored
      {"code_callers", {{"name", "Job"}}, true},
      {"code_callers", {{"name", "schedule"}}, true},
      {"code_callers", {{"name", "absent"}}, true},
      {"code_callees", {{"name", "run"}}, true},
      {"code_callees", {{"name", "Worker::run"}}, true},
      {"code_callees", {{"name", "schedule"}, {"include_external", true}}, true},
      {"code_callees", {{"name", "step"}}, true},
      {"code_callees", {{"name", "drain"}}, true},  // under a namespace and a class
  };
  const std::map<std::string, std::string> whole = answers_of_the_whole_copies(served, cases);
  ASSERT_EQ(whole.size(), std::size(cases));
  served.startup.close(std::make_shared<indexing::IndexProgress>());
  served.following_partial_graph = true;
  for (const Case& c : cases) {
    const std::string label = std::string(c.tool) + c.arguments.dump();
    const mcp::ToolResult answer = call_tool(served, c);
    ASSERT_TRUE(answer.has_value()) << label;
    EXPECT_EQ(*answer, whole.at(label)) << label;
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot && served.graph_snapshot->nodes) << label;
    EXPECT_FALSE(served.graph_snapshot->has_call_graph) << label;
  }
  EXPECT_TRUE(served.followed_calls_wanted.load());
  ASSERT_EQ(mcp::followed_call_graph_due(served), mcp::FollowedCallGraph::missing);
  ASSERT_TRUE(mcp::refresh_followed_call_graph(served));
  EXPECT_EQ(mcp::followed_call_graph_due(served), mcp::FollowedCallGraph::not_due);
  for (const Case& c : cases) {
    const std::string label = std::string(c.tool) + c.arguments.dump();
    EXPECT_FALSE(handlers_core::sites_from_store(served, mcp::CallDirection::callers, "helper", "").has_value());
    const mcp::ToolResult answer = call_tool(served, c);
    ASSERT_TRUE(answer.has_value()) << label;
    EXPECT_EQ(*answer, whole.at(label)) << label;
  }
  served.startup.open();
}

// The run's linking holds the most memory it ever does: a call that comes
// then with no list read yet answers by name through the store (indexed
// on names from the linking's start) and reads no list, the answers those
// of the whole copies wherever the name's nodes hold them; a lookup that
// needs names merely containing the text, and a search beyond the exact
// name, say that they answer once the index is done, with no error.
TEST(StoreAnswers, ACallDuringTheLinkingWithNoListReadAnswersByNameAndReadsNone) {
  StoreAnswers project(/*on_disk=*/true);
  mcp::McpServerState& served = project.state();
  const Case cases[] = {
      {"code_callers", {{"name", "helper"}}, true},
      {"code_callers", {{"name", "helper"}, {"file", "tools/jobs.py"}}, true},
      {"code_callers", {{"name", "helper"}, {"file", "nowhere"}}, true},
      {"code_callers", {{"name", "step"}}, true},  // only its qualified name is stored
      {"code_callers", {{"name", "schedule"}}, true},
      {"code_callers", {{"name", "absent"}}, true},
      {"code_callees", {{"name", "run"}}, true},
      {"code_callees", {{"name", "Worker::run"}}, true},
      {"code_callees", {{"name", "drain"}}, true},
      {"code_get", {{"name", "helper"}}, true},
      {"code_get", {{"name", "step"}}, true},
      {"code_signature", {{"name", "Pool::drain"}}, true},
  };
  const std::map<std::string, std::string> whole = answers_of_the_whole_copies(served, cases);
  ASSERT_EQ(whole.size(), std::size(cases));
  auto progress = std::make_shared<indexing::IndexProgress>();
  progress->set_phase(indexing::IndexProgress::Phase::Linking);
  served.startup.close(progress);
  served.following_partial_graph = true;
  ASSERT_TRUE(mcp::defers_whole_node_read(served));
  auto holds_no_list = [&] {
    std::shared_lock read(served.graph_snapshot_lock);
    return !served.graph_snapshot.has_value();
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.tool) + c.arguments.dump();
    const mcp::ToolResult answer = call_tool(served, c);
    ASSERT_TRUE(answer.has_value()) << label << ": " << answer.error();
    EXPECT_EQ(*answer, whole.at(label)) << label;
    EXPECT_TRUE(holds_no_list()) << label;
  }
  const mcp::ToolResult contained = handlers_core::handle_code_get(served, {{"name", "run_al"}});
  ASSERT_TRUE(contained.has_value()) << contained.error();
  EXPECT_NE(contained->find("No symbol is named 'run_al' in the part of the graph written so far"), std::string::npos)
      << *contained;
  const mcp::ToolResult search = handlers_core::handle_code_search(served, {{"query", "helper"}});
  ASSERT_TRUE(search.has_value()) << search.error();
  EXPECT_NE(search->find("Every symbol is searched once the start-up index is done"), std::string::npos) << *search;
  EXPECT_NE(search->find("Symbols named exactly 'helper' meanwhile:\n  helper (function) ./src/main.cpp:2\n"),
            std::string::npos)
      << *search;
  EXPECT_TRUE(holds_no_list());
  EXPECT_TRUE(mcp::load_snapshot_nodes(served).has_value());  // any other path fails rather than read
  EXPECT_TRUE(holds_no_list());

  // Once the index is done the list is read as usual.
  served.startup.open();
  EXPECT_FALSE(mcp::defers_whole_node_read(served));
  const mcp::ToolResult found = handlers_core::handle_code_search(served, {{"query", "helper"}});
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_NE(found->find("Found "), std::string::npos) << *found;
}

}  // namespace

namespace {

// While the read ahead still builds the copies, a listing answers at once
// that the graph is loading, with no error, and a search gives the symbols
// named exactly as asked; once the build has ended both answer whole.
TEST(StoreAnswers, ListingsAndSearchSayTheGraphIsLoadingWhileTheCopiesAreBuilt) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  served.copies_build.begin();
  const mcp::ToolResult hotspots = handlers_core::handle_code_hotspots(served, nlohmann::json::object());
  ASSERT_TRUE(hotspots.has_value()) << hotspots.error();
  EXPECT_NE(hotspots->find("The graph is still loading"), std::string::npos) << *hotspots;
  EXPECT_NE(hotspots->find("code_hotspots"), std::string::npos) << *hotspots;
  const mcp::ToolResult search = handlers_core::handle_code_search(served, {{"query", "helper"}});
  ASSERT_TRUE(search.has_value()) << search.error();
  EXPECT_NE(search->find("The symbol index is still loading"), std::string::npos) << *search;
  // The three functions named helper, not the parameter of `run`.
  EXPECT_NE(search->find("Symbols named exactly 'helper' meanwhile:\n  helper (function) ./src/main.cpp:2\n"
                         "  helper (function) ./tools/jobs.py:5\n  helper (function) ./web/app.ts:1\n"),
            std::string::npos)
      << *search;
  EXPECT_NE(handlers_core::handle_code_search(served, {{"query", "absent"}})->find("No symbol is named exactly"),
            std::string::npos);
  // Names beginning with the query come from the store's index on names
  // too; exact names are not listed twice.
  const mcp::ToolResult begun = handlers_core::handle_code_search(served, {{"query", "run"}});
  ASSERT_TRUE(begun.has_value()) << begun.error();
  EXPECT_NE(begun->find("The symbol index is still loading"), std::string::npos) << *begun;
  EXPECT_NE(begun->find("Symbols whose names begin with 'run' meanwhile:\n  run_all (function) ./web/app.ts:"),
            std::string::npos)
      << *begun;
  EXPECT_EQ(begun->find("begin with 'run' meanwhile:\n  run (", 0), std::string::npos) << *begun;
  const mcp::ToolResult only_begun = handlers_core::handle_code_search(served, {{"query", "run_"}});
  ASSERT_TRUE(only_begun.has_value()) << only_begun.error();
  EXPECT_NE(only_begun->find("No symbol is named exactly 'run_'.\nSymbols whose names begin with 'run_' meanwhile:\n"
                             "  run_all (function)"),
            std::string::npos)
      << *only_begun;

  served.copies_build.end();
  const mcp::ToolResult built = handlers_core::handle_code_hotspots(served, nlohmann::json::object());
  ASSERT_TRUE(built.has_value()) << built.error();
  EXPECT_EQ(built->find("still loading"), std::string::npos) << *built;
  const mcp::ToolResult found = handlers_core::handle_code_search(served, {{"query", "helper"}});
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_NE(found->find("Found "), std::string::npos) << *found;
}


// A search waiting on the read ahead needs the node list alone: it answers
// whole once the list is in place while the rest of the build goes on,
// however long the wait it is allowed (here longer than any test runs).
TEST(StoreAnswers, ASearchWaitingOnTheBuildAnswersOnceTheNodeListIsInPlace) {
  using namespace std::chrono_literals;
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  served.copies_build.call_wait = std::chrono::hours(1);
  served.copies_build.begin();
  auto search = std::async(std::launch::async,
                           [&] { return handlers_core::handle_code_search(served, {{"query", "helper"}}); });
  for (int look = 0; look < 2000 && served.copies_build.waiting() == 0; ++look) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(served.copies_build.waiting(), 1u) << "the search waits while no list is held";
  {
    const mcp::BuildsCopies as_the_read_ahead;
    EXPECT_FALSE(mcp::load_snapshot_nodes(served, false).has_value());
  }
  const bool answered = search.wait_for(60s) == std::future_status::ready;
  served.copies_build.end();  // lets a search that missed the list go
  ASSERT_TRUE(answered) << "the search waited past the node list";
  const mcp::ToolResult found = search.get();
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_NE(found->find("Found "), std::string::npos) << *found;
}

}  // namespace

namespace {

// A slice read while a first call waited is the call's answer only while
// the graph is where it was read: a file written meanwhile (a small
// project's start-up index) makes the call read the store again.
TEST(StoreAnswers, ASliceReadAheadAnswersOnlyTheGraphItWasReadFrom) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  const nlohmann::json helper = {{"name", "helper"}};
  handlers_core::read_ahead(served, "code_callers", helper);
  handlers_core::read_ahead(served, "code_get", helper);  // no slice for a lookup

  nav_testing::index_files(project.backend(), project.root(), {{"src/extra.cpp", "#include \"worker.h\"\nvoid extra() {\n  helper();\n}\n"}});
  ASSERT_TRUE(project.backend().embedded_store()->resolve_calls());
  backend::bump_graph_generation();
  const mcp::ToolResult after_write = handlers_core::handle_code_callers(served, helper);
  ASSERT_TRUE(after_write.has_value()) << after_write.error();
  EXPECT_NE(after_write->find("- extra ("), std::string::npos) << *after_write;

  // Read at the graph as it stands: taken, once.
  handlers_core::read_ahead(served, "code_callers", helper);
  const std::uint64_t now = backend::graph_generation();
  EXPECT_FALSE(served.slices_read_ahead.take("", "helper", mcp::CallDirection::callees, now));
  EXPECT_FALSE(served.slices_read_ahead.take("other project", "helper", mcp::CallDirection::callers, now));
  handlers_core::read_ahead(served, "code_callers", helper);
  auto held = served.slices_read_ahead.take("", "helper", mcp::CallDirection::callers, now);
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->calls);
  EXPECT_FALSE(served.slices_read_ahead.take("", "helper", mcp::CallDirection::callers, now));
  const mcp::ToolResult read_ahead = [&] {
    handlers_core::read_ahead(served, "code_callers", helper);
    return handlers_core::handle_code_callers(served, helper);
  }();
  EXPECT_EQ(read_ahead, after_write);
  EXPECT_FALSE(served.slices_read_ahead.take("", "helper", mcp::CallDirection::callers, now));
}

}  // namespace

namespace {

// Thousands of callers, whose edges and nodes a store on disk reads in
// pieces side by side: the answer is the one the whole copies give.
TEST(StoreAnswers, AHeavilyCalledNameIsAnsweredAsTheCopiesAnswer) {
  nav_testing::ProjectFiles project_files = {{"lib/base.py", "def helper():\n    return 1\n"}};
  for (int file = 0; file < 3; ++file) {
    std::string text = "from lib.base import helper\n\n";
    for (int caller = 0; caller < 1500; ++caller) text += fmt::format("def c{}_{}():\n    return helper()\n\n", file, caller);
    project_files[fmt::format("app/calls{}.py", file)] = text;
  }
  nav_testing::NavFixture project(project_files, /*on_disk=*/true);
  ASSERT_TRUE(project.backend().embedded_store()->resolve_calls());
  backend::bump_graph_generation();
  mcp::McpServerState& served = project.state();
  // The whole list is compared: no size limit cuts it.
  served.max_output_chars = std::numeric_limits<std::uint64_t>::max();
  const nlohmann::json helper = {{"name", "helper"}};
  ASSERT_TRUE(mcp::call_graph_is_cold(served));
  const mcp::ToolResult cold = handlers_core::handle_code_callers(served, helper);
  ASSERT_TRUE(cold.has_value()) << cold.error();
  EXPECT_TRUE(mcp::call_graph_is_cold(served));  // the store answered
  EXPECT_NE(cold->find("- c2_1499 ("), std::string::npos);
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  EXPECT_EQ(cold, handlers_core::handle_code_callers(served, helper));
}

}  // namespace

namespace {

// A restarted server's first call answers from its own reads while the
// read ahead builds the copies from every node and edge: the build's scans
// wait for the call (here held as long as it runs), which finds in its way
// nothing the paused build holds, and its answer is the one the copies give
// once the build has gone on. A call that needs the copies holds it not.
TEST(StoreAnswers, ACallDuringTheCopiesBuildAnswersFromItsOwnReadsWhileTheBuildWaits) {
  using namespace std::chrono_literals;
  nav_testing::ProjectFiles project_files = {{"lib/base.py", "def helper():\n    return 1\n\ndef lone():\n    return 2\n"}};
  for (int file = 0; file < 3; ++file) {
    std::string text = "from lib.base import helper, lone\n\n";
    for (int caller = 0; caller < 800; ++caller) text += fmt::format("def c{}_{}():\n    return helper()\n\n", file, caller);
    text += fmt::format("def only_{}():\n    return lone()\n", file);
    project_files[fmt::format("app/calls{}.py", file)] = text;
  }
  nav_testing::NavFixture project(project_files, /*on_disk=*/true);
  ASSERT_TRUE(project.backend().embedded_store()->resolve_calls());
  backend::bump_graph_generation();
  mcp::McpServerState& served = project.state();
  served.max_output_chars = std::numeric_limits<std::uint64_t>::max();
  served.copies_build.call_hold = std::chrono::hours(1);
  served.copies_build.pause_budget = std::chrono::hours(1);

  auto call = std::make_unique<mcp::CallAnswered>(served.copies_build);
  served.copies_build.begin();
  std::thread build([&] {
    const mcp::CopiesBuildEnd building(served.copies_build);
    const datalog::ScanPause give_way = [&] { served.copies_build.give_way(); };
    const datalog::ScansPause pausing(&give_way);
    (void)mcp::warm_graph_copies(served);
  });
  for (int look = 0; look < 3000 && served.copies_build.paused_for() == 0s; ++look) std::this_thread::sleep_for(5ms);
  EXPECT_GT(served.copies_build.paused_for(), 0s) << "the build's scan waits for the call";

  const nlohmann::json cases[] = {{{"name", "helper"}}, {{"name", "lone"}}, {{"name", "only_1"}}};
  std::vector<mcp::ToolResult> cold;
  for (const nlohmann::json& arguments : cases) {
    ASSERT_TRUE(mcp::call_graph_is_cold(served));
    cold.push_back(handlers_core::handle_code_callers(served, arguments));
    ASSERT_TRUE(cold.back().has_value()) << cold.back().error();
  }
  EXPECT_NE(cold[0]->find("- c2_799 ("), std::string::npos) << *cold[0];
  call.reset();
  // A call the store cannot answer (a hinted definition with no caller,
  // which module-level code may still call) needs the copies: it holds the
  // build no longer, and waits for it to end.
  const mcp::ToolResult needs_copies =
      handlers_core::handle_code_callers(served, {{"name", "c0_1"}, {"file", "app/calls0.py"}});
  EXPECT_TRUE(needs_copies.has_value());
  build.join();
  ASSERT_FALSE(mcp::call_graph_is_cold(served)) << "the build went on once the call had ended";
  for (std::size_t at = 0; at < cold.size(); ++at)
    EXPECT_EQ(cold[at], handlers_core::handle_code_callers(served, cases[at])) << cases[at].dump();
}

}  // namespace

namespace {

// After a write the journal cannot name (or while the call graph is being
// built whole, which holds the build's lock for tens of seconds on a large
// tree), the callers and callees of a name answer from the store's slice
// of it and never wait for that build; the call asks for the build instead,
// which the server makes beside the calls. Their answers are those of the
// whole copies. The build under way is stood for by its lock and mark held
// here; a call that waited for them would never answer.
TEST(StoreAnswers, CallsNeverWaitForACallGraphBuiltWholeAfterAWriteNoPatchCanTakeIn) {
  using namespace std::chrono_literals;
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  const Case cases[] = {
      {"code_callers", {{"name", "helper"}}, true},
      {"code_callers", {{"name", "start"}}, true},
      {"code_callees", {{"name", "run"}}, true},
  };
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  std::vector<mcp::ToolResult> whole;
  for (const Case& c : cases) whole.push_back(call_tool(served, c));
  (void)served.whole_copies_wanted.wait_until(mcp::WakeSignal::Clock::now());  // lowered

  auto answers_beside_the_build = [&](const char* label) {
    std::unique_lock building(served.call_graph_build_mutex);
    for (std::size_t at = 0; at < std::size(cases); ++at) {
      ASSERT_TRUE(mcp::call_graph_is_cold(served)) << label;
      auto answer = std::async(std::launch::async, [&] { return call_tool(served, cases[at]); });
      ASSERT_EQ(answer.wait_for(60s), std::future_status::ready) << label << ": the call waited for the build";
      EXPECT_EQ(answer.get(), whole[at]) << label << " " << cases[at].arguments.dump();
    }
  };

  // A link no caller was named for: the kept graph cannot be patched.
  backend::bump_edge_generation();
  answers_beside_the_build("after a write the journal cannot name");
  EXPECT_TRUE(served.whole_copies_wanted.raised());
  ASSERT_FALSE(mcp::load_graph_snapshot(served));  // as the server's background thread builds it
  EXPECT_FALSE(mcp::call_graph_is_cold(served));

  // A named link is patched in on the call's path; but not while a build
  // reading every edge holds the lock.
  backend::bump_edge_generation_for_callers({});
  EXPECT_FALSE(mcp::call_graph_is_cold(served));
  served.building_whole_call_graph.store(true);
  answers_beside_the_build("during a whole build");
  served.building_whole_call_graph.store(false);
  EXPECT_FALSE(mcp::call_graph_is_cold(served));
  for (std::size_t at = 0; at < std::size(cases); ++at) EXPECT_EQ(call_tool(served, cases[at]), whole[at]);
}

// While a burst is taken in, each write moves the generation and a patch
// reads the call edges of every file written and caller relinked since
// the graph it starts from: seconds on a large tree, at every call, one
// call queued behind another's. A call neither waits for a patch under
// way nor makes one that large on its own path: it answers from the
// store's slice of its name, as the whole copies would, and the server
// patches beside the calls.
TEST(StoreAnswers, CallsNeitherWaitForAPatchUnderWayNorMakeALargeOne) {
  using namespace std::chrono_literals;
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  const Case cases[] = {
      {"code_callers", {{"name", "helper"}}, true},
      {"code_callees", {{"name", "run"}}, true},
  };
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  std::vector<mcp::ToolResult> whole;
  for (const Case& c : cases) whole.push_back(call_tool(served, c));
  auto answers_from_the_store = [&](const char* label) {
    for (std::size_t at = 0; at < std::size(cases); ++at) {
      ASSERT_TRUE(mcp::call_graph_is_cold(served)) << label;
      EXPECT_EQ(call_tool(served, cases[at]), whole[at]) << label << " " << cases[at].arguments.dump();
    }
  };

  backend::bump_edge_generation_for_callers({});
  ASSERT_FALSE(mcp::call_graph_is_cold(served)) << "a small patch is made on the call's path";
  served.call_graph_build_under_way.store(true);
  answers_from_the_store("while another patch is under way");
  served.call_graph_build_under_way.store(false);

  (void)served.whole_copies_wanted.wait_until(mcp::WakeSignal::Clock::now());  // lowered
  std::set<std::string> relinked;
  for (std::size_t i = 0; i <= mcp::kMostCallersPatchedOnACall; ++i) relinked.insert(fmt::format("caller_{}", i));
  backend::bump_edge_generation_for_callers(relinked);
  answers_from_the_store("past the patch a call makes");
  EXPECT_TRUE(served.whole_copies_wanted.raised());
  ASSERT_FALSE(mcp::load_graph_snapshot(served));  // as the server's background thread patches it
  EXPECT_FALSE(mcp::call_graph_is_cold(served));
  for (std::size_t at = 0; at < std::size(cases); ++at) EXPECT_EQ(call_tool(served, cases[at]), whole[at]);
}

}  // namespace

namespace {

// A file graph of two functions, one calling the other, written as the
// watcher writes it: the generation moves, naming the file.
void write_caller_and_callee(backend::Backend& backend, const std::string& file, const std::string& caller,
                             const std::string& callee) {
  mcp_testing::write_caller_and_callee(backend, file, caller, callee);
  backend::bump_graph_generation_for_file(file);
}

// Enough such files under `folder` for the kept copies to be laid out anew
// rather than patched further.
void write_rebased_burst(backend::Backend& backend, std::string_view folder = "gen") {
  for (std::size_t file = 0; file < mcp::kRebasedPatchedFiles; ++file)
    write_caller_and_callee(backend, fmt::format("{}/f{}.py", folder, file), fmt::format("caller_{}", file),
                            fmt::format("callee_{}", file));
}

// Waits for `work` to end. True when every copy in `replaced` was let go
// of while the snapshot's lock was still held exclusively: by the read that
// replaces them, not by a list made beside them first and put in place.
template <typename Result>
bool let_go_of_before_the_read(std::future<Result>& work, const std::vector<std::weak_ptr<const void>>& replaced,
                               mcp::McpServerState& served) {
  while (work.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    if (std::any_of(replaced.begin(), replaced.end(), [](const auto& held) { return !held.expired(); })) continue;
    std::shared_lock read(served.graph_snapshot_lock, std::try_to_lock);
    return !read.owns_lock();
  }
  return false;
}

// The kept list is laid out anew (no patch over it), with its call graph,
// and every call asked before answers as it did.
void expect_laid_out_anew_answering_as_before(mcp::McpServerState& served, const std::vector<Case>& asked,
                                               const std::vector<mcp::ToolResult>& before) {
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot && served.graph_snapshot->has_call_graph);
    EXPECT_FALSE(served.graph_snapshot->nodes->is_patched());
  }
  for (std::size_t at = 0; at < asked.size(); ++at)
    EXPECT_EQ(call_tool(served, asked[at]), before[at]) << asked[at].arguments.dump();
}

// After a write the journal cannot name, the kept node list would be read
// whole again (tens of seconds on a large tree): a lookup of one name
// answers from the store's nodes of it instead, the one the whole list
// gives, and asks for that read beside the calls.
TEST(StoreAnswers, ALookupNeverReadsTheNodeListWholeAfterAWriteNoPatchCanTakeIn) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  const Case cases[] = {{"code_get", {{"name", "helper"}}, true}, {"code_get", {{"name", "Pool::drain"}}, true}};
  ASSERT_FALSE(mcp::load_snapshot_nodes(served));
  std::vector<mcp::ToolResult> whole;
  for (const Case& c : cases) whole.push_back(call_tool(served, c));
  (void)served.whole_copies_wanted.wait_until(mcp::WakeSignal::Clock::now());  // lowered

  backend::bump_graph_generation();
  ASSERT_TRUE(mcp::node_list_needs_whole_read(served));
  EXPECT_TRUE(served.whole_copies_wanted.raised());
  const std::uint64_t listed_at = served.graph_snapshot->node_generation;
  for (std::size_t at = 0; at < std::size(cases); ++at) EXPECT_EQ(call_tool(served, cases[at]), whole[at]);
  EXPECT_EQ(served.graph_snapshot->node_generation, listed_at) << "a call read the list whole";
  ASSERT_FALSE(mcp::load_snapshot_nodes(served));  // as the server's background thread reads it
  EXPECT_FALSE(mcp::node_list_needs_whole_read(served));
}

// While the read ahead builds the copies (the hand-over of a fresh index,
// a restart), files written meanwhile that no patch can take in leave the
// list behind the store: a call that needs every node says the graph is
// loading instead of reading a second whole list beside the build's, and a
// lookup by name still answers from the store. Once the build has ended the
// calls read as before.
TEST(StoreAnswers, NoCallReadsTheNodeListWholeWhileTheCopiesAreBuilt) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  served.copies_build.call_wait = std::chrono::milliseconds(0);
  const Case lookup{"code_get", {{"name", "helper"}}, true};
  ASSERT_FALSE(mcp::load_snapshot_nodes(served));
  const mcp::ToolResult whole_lookup = call_tool(served, lookup);
  const mcp::ToolResult whole_search = handlers_core::handle_code_search(served, {{"query", "elpe"}});
  ASSERT_TRUE(whole_search.has_value()) << whole_search.error();

  served.copies_build.begin();
  backend::bump_graph_generation();
  const std::uint64_t listed_at = served.graph_snapshot->node_generation;
  EXPECT_EQ(call_tool(served, lookup), whole_lookup);
  // A name only a longer name contains, a search, a member through its
  // owner that the store does not bear whole, and the callers of a name.
  for (const auto& [what, answer] : std::vector<std::pair<const char*, mcp::ToolResult>>{
           {"a lookup of a contained name", call_tool(served, {"code_get", {{"name", "elpe"}}, false})},
           {"a search", handlers_core::handle_code_search(served, {{"query", "elpe"}})},
           {"a member through its owner", call_tool(served, {"code_get", {{"name", "Job.run"}}, false})},
           {"the direct read", mcp::ToolResult(std::unexpected(mcp::load_snapshot_nodes(served).value_or("read")))},
       }) {
    SCOPED_TRACE(what);
    const std::string text = answer ? *answer : answer.error();
    EXPECT_NE(text.find("still loading"), std::string::npos) << text;
  }
  // A search is an answer meanwhile: the symbols the store names as asked.
  const mcp::ToolResult named = handlers_core::handle_code_search(served, {{"query", "helper"}});
  ASSERT_TRUE(named.has_value()) << named.error();
  EXPECT_TRUE(named->starts_with("The symbol index is still loading (")) << *named;
  EXPECT_NE(named->find("Symbols named exactly 'helper' meanwhile:\n  helper (function) ./src/main.cpp:2\n"),
            std::string::npos)
      << *named;
  EXPECT_EQ(served.graph_snapshot->node_generation, listed_at) << "a call read the list whole";
  // The build's own reads go on.
  {
    const mcp::BuildsCopies as_the_read_ahead;
    ASSERT_FALSE(mcp::load_snapshot_nodes(served));
  }
  EXPECT_NE(served.graph_snapshot->node_generation, listed_at);

  served.copies_build.end();
  backend::bump_graph_generation();
  const mcp::ToolResult searched = handlers_core::handle_code_search(served, {{"query", "elpe"}});
  EXPECT_EQ(searched, whole_search);
}

// A long session's edits patch the kept copies file by file; from half the
// files a patch carries on, the server lays them out anew beside the calls,
// so that no later edit makes a call read them whole. The callers after
// that equal those of the copies patched before it, and the next edit is
// patched in from the new copies.
TEST(StoreAnswers, CopiesPatchedWithManyFilesAreLaidOutAnewBesideTheCalls) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  write_rebased_burst(project.backend());
  (void)served.whole_copies_wanted.wait_until(mcp::WakeSignal::Clock::now());
  EXPECT_FALSE(mcp::rebase_patched_copies(served)) << "nothing is laid out before the files are patched in";
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  EXPECT_TRUE(served.whole_copies_wanted.raised());
  const Case cases[] = {{"code_callers", {{"name", "helper"}}, true},
                        {"code_callees", {{"name", "caller_7"}}, true},
                        {"code_get", {{"name", "caller_7"}}, true}};
  std::vector<mcp::ToolResult> patched;
  for (const Case& c : cases) patched.push_back(call_tool(served, c));

  ASSERT_TRUE(mcp::rebase_patched_copies(served));
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot && served.graph_snapshot->nodes);
    EXPECT_FALSE(served.graph_snapshot->nodes->is_patched());
  }
  EXPECT_FALSE(mcp::call_graph_is_cold(served));
  for (std::size_t at = 0; at < std::size(cases); ++at) EXPECT_EQ(call_tool(served, cases[at]), patched[at]);
  ASSERT_TRUE(patched[1].has_value());
  EXPECT_NE(patched[1]->find("callee_7"), std::string::npos) << *patched[1];
  write_caller_and_callee(project.backend(), "gen/later.py", "caller_later", "callee_later");
  EXPECT_FALSE(mcp::node_list_needs_whole_read(served));
  EXPECT_FALSE(mcp::call_graph_is_cold(served));
  const mcp::ToolResult later = call_tool(served, {"code_callees", {{"name", "caller_later"}}, true});
  ASSERT_TRUE(later.has_value());
  EXPECT_NE(later->find("callee_later"), std::string::npos) << *later;
  std::shared_lock read(served.graph_snapshot_lock);
  EXPECT_EQ(served.graph_snapshot->nodes->patched_files().size(), 1u);
}

// The rebase of copies patched with many files, during an edit burst: the
// call graph over the patched list goes first, then the patched list, its
// base and the tables over its view, before the new list and its edges are
// read, not held beside the new copies until they are in place. The
// callers answer from the store meanwhile, as they did from the patched
// copies, and from the new copies after.
TEST(StoreAnswers, ARebaseLetsGoOfThePatchedCopiesBeforeItReadsTheEdges) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  write_rebased_burst(project.backend());
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  ASSERT_TRUE(handlers_core::handle_code_hotspots(served, {}).has_value());
  const std::vector<Case> asked = {{"code_callers", {{"name", "helper"}}, true},
                                   {"code_callees", {{"name", "caller_7"}}, true},
                                   {"code_get", {{"name", "caller_7"}}, true}};
  std::vector<mcp::ToolResult> before;
  for (const Case& c : asked) before.push_back(call_tool(served, c));
  std::vector<std::weak_ptr<const void>> replaced;
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot->nodes->is_patched() && served.graph_snapshot->has_call_graph);
    replaced = {served.graph_snapshot->nodes, served.graph_snapshot->nodes->patch_base(),
                served.graph_snapshot->calls};
  }

  ::setenv("CVN_SLOW_CALL_GRAPH_MS", "3000", 1);
  auto rebase = std::async(std::launch::async, [&] { return mcp::rebase_patched_copies(served); });
  bool gone_while_building = false, tables_held = true;
  std::vector<mcp::ToolResult> during;
  while (rebase.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    if (std::any_of(replaced.begin(), replaced.end(), [](const auto& held) { return !held.expired(); })) continue;
    {
      std::shared_lock read(served.graph_snapshot_lock);
      if (!served.graph_snapshot || served.graph_snapshot->has_call_graph) break;
      gone_while_building = !served.graph_snapshot->nodes->is_patched();
      // Tables patched over the new list may answer meanwhile; none other.
      std::lock_guard kept(served.graph_tables_mutex);
      tables_held = served.graph_tables.tables &&
                    served.graph_tables.tables->shared_nodes() != served.graph_snapshot->nodes;
    }
    for (const Case& c : asked) during.push_back(call_tool(served, c));
    break;
  }
  EXPECT_TRUE(rebase.get());
  ::unsetenv("CVN_SLOW_CALL_GRAPH_MS");
  ASSERT_TRUE(gone_while_building) << "the patched copies stayed held beside the rebase";
  EXPECT_FALSE(tables_held) << "tables over the patched list outlived it";
  EXPECT_EQ(during, before);
  EXPECT_FALSE(mcp::call_graph_is_cold(served));
  for (std::size_t at = 0; at < asked.size(); ++at)
    EXPECT_EQ(call_tool(served, asked[at]), before[at]) << asked[at].arguments.dump();
}

// Tables behind the graph (a link written after them) go before the
// rebase lays the list out, rather than move to the layout beside it: their
// next reader builds them again anyway, with the same answers.
TEST(StoreAnswers, ARebaseLetsGoOfTablesBehindTheGraphBeforeTheLayout) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  write_rebased_burst(project.backend());
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  const mcp::ToolResult hotspots = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hotspots.has_value()) << hotspots.error();
  backend::bump_edge_generation_for_callers({});

  ::setenv("CVN_SLOW_CALL_GRAPH_MS", "2000", 1);
  auto rebase = std::async(std::launch::async, [&] { return mcp::rebase_patched_copies(served); });
  bool laid_out = false, tables_held = true;
  while (rebase.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    std::shared_lock read(served.graph_snapshot_lock);
    if (!served.graph_snapshot || served.graph_snapshot->nodes->is_patched()) continue;
    laid_out = true;
    // Tables patched over the list read in place may answer; none other.
    std::lock_guard kept(served.graph_tables_mutex);
    tables_held = served.graph_tables.tables &&
                  served.graph_tables.tables->shared_nodes() != served.graph_snapshot->nodes;
    break;
  }
  EXPECT_TRUE(rebase.get());
  ::unsetenv("CVN_SLOW_CALL_GRAPH_MS");
  ASSERT_TRUE(laid_out);
  EXPECT_FALSE(tables_held) << "tables behind the graph moved to the layout";
  EXPECT_EQ(handlers_core::handle_code_hotspots(served, {}), hotspots);
}

// The rebase reads the list anew only once the patched list, its base and
// the tables over its view are gone: laid out from the patched list
// instead, the new list stood beside them (1.3 GB more on the Linux tree,
// the server's peak after an edit burst). Every answer is as before.
TEST(StoreAnswers, ARebaseReadsTheListAnewOnlyOnceThePatchedCopiesAreGone) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  write_rebased_burst(project.backend());
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  const mcp::ToolResult hotspots = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hotspots.has_value()) << hotspots.error();
  const std::vector<Case> asked = {{"code_callers", {{"name", "helper"}}, true},
                                   {"code_callees", {{"name", "caller_7"}}, true},
                                   {"code_get", {{"name", "caller_7"}}, true},
                                   {"code_search", {{"query", "callee_1"}}, true}};
  std::vector<mcp::ToolResult> before;
  for (const Case& c : asked) before.push_back(call_tool(served, c));
  std::vector<std::weak_ptr<const void>> replaced;
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot->nodes->is_patched());
    replaced = {served.graph_snapshot->nodes, served.graph_snapshot->nodes->patch_base()};
  }
  {
    std::lock_guard kept(served.graph_tables_mutex);
    ASSERT_TRUE(served.graph_tables.tables);
    replaced.push_back(served.graph_tables.tables);
  }

  ::setenv("CVN_SLOW_NODE_LIST_MS", "3000", 1);
  auto rebase = std::async(std::launch::async, [&] { return mcp::rebase_patched_copies(served); });
  const bool gone_before_the_read = let_go_of_before_the_read(rebase, replaced, served);
  EXPECT_TRUE(rebase.get());
  ::unsetenv("CVN_SLOW_NODE_LIST_MS");
  EXPECT_TRUE(gone_before_the_read) << "the new list was made beside the patched copies";
  expect_laid_out_anew_answering_as_before(served, asked, before);
  EXPECT_EQ(handlers_core::handle_code_hotspots(served, {}), hotspots);
}

// The listing tables read a patched list through its view in dump order:
// no flat copy of it stands beside the snapshot's list and its base. Once
// the server reads the list anew, the tables over the patched one go with
// it, and their next reader builds them over the new list with the same
// answers; tables over an older list are let go of.
TEST(StoreAnswers, TheTablesReadAPatchedListWithoutACopyAndGoWithIt) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  auto write_files = [&](std::string_view folder) { write_rebased_burst(project.backend(), folder); };
  write_files("gen");
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  const mcp::ToolResult hotspots = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hotspots.has_value()) << hotspots.error();
  const mcp::ToolResult listing = handlers_core::handle_code_files(served, {{"path", "gen"}, {"fast", false}});
  std::weak_ptr<const mcp::SnapshotNodes> patched;
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot->nodes->is_patched());
    EXPECT_FALSE(served.graph_snapshot->nodes->flattened_if_held()) << "the tables laid out a copy of the list";
    patched = served.graph_snapshot->nodes;
  }

  // Tables, if any, read the list read in place of the patched one (patched
  // over it from what the old ones kept without their list).
  auto tables_on_snapshot_list = [&] {
    std::shared_lock read(served.graph_snapshot_lock);
    std::lock_guard kept(served.graph_tables_mutex);
    return !served.graph_tables.tables || served.graph_tables.tables->shared_nodes() == served.graph_snapshot->nodes;
  };
  ASSERT_TRUE(mcp::rebase_patched_copies(served));
  EXPECT_TRUE(tables_on_snapshot_list()) << "the tables kept the patched list";
  EXPECT_TRUE(patched.expired()) << "the patched list is still held";
  EXPECT_EQ(handlers_core::handle_code_hotspots(served, {}), hotspots);
  EXPECT_EQ(handlers_core::handle_code_files(served, {{"path", "gen"}, {"fast", false}}), listing);
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_tables.tables);
    EXPECT_EQ(served.graph_tables.tables->shared_nodes(), served.graph_snapshot->nodes)
        << "the tables hold a list of their own";
  }

  // Written again, the tables over the list before go with the rebuild.
  write_files("more");
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  {
    std::shared_lock read(served.graph_snapshot_lock);
    patched = served.graph_snapshot->nodes;
  }
  ASSERT_TRUE(mcp::rebase_patched_copies(served));
  EXPECT_TRUE(tables_on_snapshot_list());
  EXPECT_TRUE(patched.expired()) << "the patched list is still held";
}

// A call graph built whole (a write the journal cannot name) lets go of
// the one it replaces and of stale tables before it reads the edges, so
// that neither stays held beside the new list and graph; the callers
// answer from the store meanwhile, and as before once it is in place.
TEST(StoreAnswers, AWholeCallGraphBuildLetsGoOfTheOldCopiesFirst) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  const Case callers{"code_callers", {{"name", "helper"}}, true};
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  ASSERT_TRUE(handlers_core::handle_code_hotspots(served, {}).has_value());
  const mcp::ToolResult before = call_tool(served, callers);
  ASSERT_TRUE(served.graph_tables.tables);

  backend::bump_graph_generation();
  ::setenv("CVN_SLOW_CALL_GRAPH_MS", "3000", 1);
  auto build = std::async(std::launch::async, [&] { return mcp::load_graph_snapshot(served); });
  bool seen_building = false, calls_held = true, tables_held = true;
  mcp::ToolResult during = std::unexpected(std::string("not asked"));
  while (build.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    if (!served.building_whole_call_graph.load()) continue;
    {
      std::shared_lock read(served.graph_snapshot_lock, std::try_to_lock);
      if (!read.owns_lock() || !served.graph_snapshot || served.graph_snapshot->has_call_graph) continue;
      calls_held = served.graph_snapshot->calls != nullptr || served.graph_snapshot->patchable.has_value();
    }
    {
      std::lock_guard kept(served.graph_tables_mutex);
      tables_held = served.graph_tables.tables != nullptr;
    }
    seen_building = true;
    during = call_tool(served, callers);
    break;
  }
  EXPECT_FALSE(build.get());
  ::unsetenv("CVN_SLOW_CALL_GRAPH_MS");
  ASSERT_TRUE(seen_building) << "the old call graph stayed in place through the build";
  EXPECT_FALSE(calls_held);
  EXPECT_FALSE(tables_held);
  EXPECT_EQ(during, before);
  EXPECT_FALSE(mcp::call_graph_is_cold(served));
  EXPECT_EQ(call_tool(served, callers), before);
}

// A call graph built whole that is asked for while the listing tables'
// rebuild reads every edge waits for that read to end before it lets go of
// the old copies and reads its own: the two reads' rows were never to be
// held at once (on a large tree, 1.8 GB more during an edit burst). Both
// end with the answers as before.
TEST(StoreAnswers, AWholeCallGraphBuildWaitsForTheTablesEdgeReadUnderWay) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  const Case callers{"code_callers", {{"name", "helper"}}, true};
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  const mcp::ToolResult hotspots = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hotspots.has_value()) << hotspots.error();
  const mcp::ToolResult before = call_tool(served, callers);

  backend::bump_graph_generation();
  ::setenv("CVN_SLOW_TABLES_MS", "1500", 1);
  auto tables = std::async(std::launch::async, [&] { mcp::refresh_graph_tables(served, {.edges = true, .counts = true}); });
  // The rebuild holds the edge read (the slow step stands inside it).
  for (;;) {
    std::unique_lock probe(served.listing_tables_edge_read, std::try_to_lock);
    if (!probe.owns_lock()) break;
    probe.unlock();
    ASSERT_NE(tables.wait_for(std::chrono::milliseconds(1)), std::future_status::ready) << "the rebuild never read";
  }
  auto build = std::async(std::launch::async, [&] { return mcp::load_graph_snapshot(served); });
  // On this small graph the build itself takes milliseconds, the edge
  // read 1.5 s: a build that did not wait ends first.
  bool build_ended_first = false, build_marked = false;
  while (tables.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    build_marked = build_marked || served.building_whole_call_graph.load();
    if (build.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
      build_ended_first = true;
      break;
    }
  }
  tables.get();
  ::unsetenv("CVN_SLOW_TABLES_MS");
  EXPECT_FALSE(build.get());
  EXPECT_FALSE(build_ended_first) << "the whole build read beside the tables' edge read";
  EXPECT_TRUE(build_marked) << "the callers did not answer from the store while the build waited";
  EXPECT_EQ(handlers_core::handle_code_hotspots(served, {}), hotspots);
  EXPECT_EQ(call_tool(served, callers), before);
}

// Two rebuilds of the listing tables asked for at once (the tables'
// thread and the read ahead each ask) run one after the other, from the
// look at the kept tables to the placing of the new ones: the second reads
// no edges while the first holds its new tables beside the old ones (three
// sets of edges at once on a large tree), and finds the tables it would
// build already in place.
TEST(StoreAnswers, ASecondTablesRebuildWaitsForTheFirstToPlaceItsTables) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  const mcp::ToolResult hotspots = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hotspots.has_value()) << hotspots.error();

  backend::bump_graph_generation();
  ::setenv("CVN_SLOW_TABLES_MS", "1500", 1);
  auto first = std::async(std::launch::async, [&] { mcp::refresh_graph_tables(served, {.edges = true, .counts = true}); });
  for (;;) {
    std::unique_lock probe(served.listing_tables_edge_read, std::try_to_lock);
    if (!probe.owns_lock()) break;
    probe.unlock();
    ASSERT_NE(first.wait_for(std::chrono::milliseconds(1)), std::future_status::ready) << "the rebuild never read";
  }
  auto second = std::async(std::launch::async, [&] { mcp::refresh_graph_tables(served, {.edges = true, .counts = true}); });
  first.get();
  std::shared_ptr<const mcp::GraphTables> placed;
  {
    std::lock_guard kept(served.graph_tables_mutex);
    placed = served.graph_tables.tables;
  }
  second.get();
  ::unsetenv("CVN_SLOW_TABLES_MS");
  ASSERT_TRUE(placed);
  {
    std::lock_guard kept(served.graph_tables_mutex);
    EXPECT_EQ(served.graph_tables.tables, placed) << "the second rebuild read the edges again";
  }
  EXPECT_EQ(handlers_core::handle_code_hotspots(served, {}), hotspots);
}

// The listing tables' rebuild over a list past patching (a write the
// journal cannot name) reads the list whole with no hold of its own on the
// tables it replaces, and so none on the old list they read: the old list
// is gone while the new one is read, not held beside it.
TEST(StoreAnswers, ATablesRebuildReadingTheListWholeHoldsNoOldTables) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  const mcp::ToolResult hotspots = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hotspots.has_value()) << hotspots.error();
  std::weak_ptr<const mcp::SnapshotNodes> old_list;
  {
    std::shared_lock read(served.graph_snapshot_lock);
    old_list = served.graph_snapshot->nodes;
  }
  ASSERT_TRUE(served.graph_tables.tables);

  backend::bump_graph_generation();
  ::setenv("CVN_SLOW_NODE_LIST_MS", "1500", 1);
  auto tables = std::async(std::launch::async, [&] { mcp::refresh_graph_tables(served, {.edges = true, .counts = true}); });
  // The whole read holds the snapshot's lock (the slow step stands inside it).
  bool read_seen = false, old_gone_during_read = false;
  while (tables.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    std::shared_lock read(served.graph_snapshot_lock, std::try_to_lock);
    if (read.owns_lock()) continue;
    read_seen = true;
    old_gone_during_read = old_gone_during_read || old_list.expired();
  }
  tables.get();
  ::unsetenv("CVN_SLOW_NODE_LIST_MS");
  ASSERT_TRUE(read_seen) << "the rebuild never read the list";
  EXPECT_TRUE(old_gone_during_read) << "the old list was held beside the whole read";
  EXPECT_EQ(handlers_core::handle_code_hotspots(served, {}), hotspots);
}

// A call graph built whole reads a patched list again; asked while the
// listing tables' rebuild over that list is still under way past its edge
// read (it derives again what the tools derived from the tables it
// replaces: seconds on a large graph), the build waits for the rebuild to
// place its tables and then lets go of them: the old list and its base are
// gone while the new one is read, not held beside it by the rebuild's new
// tables, and the answers are as before.
TEST(StoreAnswers, AWholeReadLetsGoOfTheOldListWhileATablesRebuildIsUnderWay) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  write_caller_and_callee(project.backend(), "gen/f.py", "caller_f", "callee_f");
  ASSERT_FALSE(mcp::load_snapshot_nodes(served));
  const mcp::ToolResult hotspots = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hotspots.has_value()) << hotspots.error();
  const mcp::ToolResult listing = handlers_core::handle_code_files(served, {{"path", "gen"}, {"fast", false}});
  std::vector<std::weak_ptr<const void>> replaced;
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot->nodes->is_patched());
    replaced = {served.graph_snapshot->nodes, served.graph_snapshot->nodes->patch_base()};
  }
  // A value the tools derive, which the rebuild derives again over its new
  // tables: the rebuild stands there until the test lets it go on.
  std::atomic<bool> armed{false};
  std::promise<void> deriving;
  std::promise<void> go_on;
  const std::shared_future<void> gone_on = go_on.get_future().share();
  {
    std::lock_guard kept(served.graph_tables_mutex);
    ASSERT_TRUE(served.graph_tables.tables);
    (void)served.graph_tables.tables->derived<int>("slow derived value", [&](const mcp::GraphTables&) {
      if (armed.exchange(false)) {
        deriving.set_value();
        gone_on.wait();
      }
      return 1;
    });
  }

  backend::bump_edge_generation();  // the next call graph is built whole
  armed.store(true);
  auto rebuild = std::async(std::launch::async, [&] { mcp::refresh_graph_tables(served, {.edges = true, .counts = true}); });
  ASSERT_EQ(deriving.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the rebuild never derived the tools' values again";
  ::setenv("CVN_SLOW_NODE_LIST_MS", "1500", 1);
  auto build = std::async(std::launch::async, [&] { return mcp::load_graph_snapshot(served); });
  // The rebuild goes on once the build has begun its read of the list (had
  // it not waited) or has had a second to begin it.
  while (!served.building_whole_call_graph.load() && build.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
  for (const auto waited_from = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - waited_from < std::chrono::seconds(1);) {
    std::shared_lock read(served.graph_snapshot_lock, std::try_to_lock);
    if (!read.owns_lock()) break;
    read.unlock();
    std::this_thread::yield();
  }
  go_on.set_value();
  const bool gone_while_reading = let_go_of_before_the_read(build, replaced, served);
  EXPECT_FALSE(build.get());
  rebuild.get();
  ::unsetenv("CVN_SLOW_NODE_LIST_MS");
  EXPECT_TRUE(gone_while_reading) << "the rebuild's tables held the list replaced beside the whole read";
  expect_laid_out_anew_answering_as_before(served, {}, {});
  EXPECT_EQ(handlers_core::handle_code_hotspots(served, {}), hotspots);
  EXPECT_EQ(handlers_core::handle_code_files(served, {{"path", "gen"}, {"fast", false}}), listing);
}

// A node list past patching is not read whole while the listing tables'
// rebuild reads every edge over the list it replaces: that read holds the
// old list until it ends, and the new list would stand beside it. The
// whole read waits, the symbol tools answering from the old list
// meanwhile, and both end with the answers as before.
TEST(StoreAnswers, AWholeListReadWaitsForTheTablesEdgeReadUnderWay) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  const Case callers{"code_callers", {{"name", "helper"}}, true};
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  const mcp::ToolResult hotspots = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hotspots.has_value()) << hotspots.error();
  const mcp::ToolResult before = call_tool(served, callers);
  std::shared_ptr<const mcp::SnapshotNodes> old_list;
  {
    std::shared_lock read(served.graph_snapshot_lock);
    old_list = served.graph_snapshot->nodes;
  }

  // The rebuild takes its list first, then a write no patch can take in
  // lands while it reads the edges over that list.
  backend::bump_edge_generation();
  ::setenv("CVN_SLOW_TABLES_MS", "1500", 1);
  auto tables = std::async(std::launch::async, [&] { mcp::refresh_graph_tables(served, {.edges = true, .counts = true}); });
  for (;;) {
    std::unique_lock probe(served.listing_tables_edge_read, std::try_to_lock);
    if (!probe.owns_lock()) break;
    probe.unlock();
    ASSERT_NE(tables.wait_for(std::chrono::milliseconds(1)), std::future_status::ready) << "the rebuild never read";
  }
  backend::bump_graph_generation();
  auto whole_read = std::async(std::launch::async, [&] { return mcp::load_snapshot_nodes(served); });
  bool replaced_during_edge_read = false;
  while (tables.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    std::shared_lock read(served.graph_snapshot_lock, std::try_to_lock);
    // (Held for a moment by the read's look before it waits.)
    if (!read.owns_lock()) continue;
    const bool replaced = !served.graph_snapshot || served.graph_snapshot->nodes != old_list;
    read.unlock();
    // The rebuild goes on past its edge read (it derives what the tools
    // keep from the tables it replaces), and the whole read may go on
    // then: only a list replaced while the edge read is still held, seen
    // held after the replacement was, is one read beside it.
    if (!replaced) continue;
    std::unique_lock still_reading(served.listing_tables_edge_read, std::try_to_lock);
    if (!still_reading.owns_lock()) replaced_during_edge_read = true;
  }
  tables.get();
  ::unsetenv("CVN_SLOW_TABLES_MS");
  EXPECT_FALSE(whole_read.get());
  EXPECT_FALSE(replaced_during_edge_read) << "the list was read whole beside the tables' edge read";
  {
    std::shared_lock read(served.graph_snapshot_lock);
    EXPECT_NE(served.graph_snapshot->nodes, old_list) << "the list was never read again";
  }
  old_list.reset();
  EXPECT_EQ(handlers_core::handle_code_hotspots(served, {}), hotspots);
  EXPECT_EQ(call_tool(served, callers), before);
}

// A call graph built whole (or a rebase) reads the list again in place of
// the snapshot's; a patch of the listing tables goes beside that build, and
// one begun after the build's start holds the patched list and its base
// under the tables' edge read. The read waits for that patch to end rather
// than put its list beside the ones the patch holds (up to 1.6 GB more on
// the Linux tree during an edit burst), and then lets go of both.
TEST(StoreAnswers, AListReadInPlaceWaitsForATablesPatchBesideTheBuild) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  ASSERT_TRUE(handlers_core::handle_code_hotspots(served, {}).has_value());
  ASSERT_TRUE(served.graph_tables.tables && served.graph_tables.tables->has_edges());
  write_caller_and_callee(project.backend(), "gen/f.py", "caller_f", "callee_f");
  ASSERT_FALSE(mcp::load_snapshot_nodes(served));
  std::weak_ptr<const mcp::SnapshotNodes> patched, base;
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot->nodes->is_patched());
    patched = served.graph_snapshot->nodes;
    base = served.graph_snapshot->nodes->patch_base();
  }

  // As beside a whole build under way: the tables are patched, not read whole.
  served.building_whole_call_graph.store(true);
  ::setenv("CVN_SLOW_TABLES_MS", "1500", 1);
  auto tables = std::async(std::launch::async, [&] { mcp::refresh_graph_tables(served); });
  for (;;) {
    std::unique_lock probe(served.listing_tables_edge_read, std::try_to_lock);
    if (!probe.owns_lock()) break;
    probe.unlock();
    ASSERT_NE(tables.wait_for(std::chrono::milliseconds(1)), std::future_status::ready) << "the tables never patched";
  }
  auto whole_read = std::async(std::launch::async, [&] {
    return mcp::read_whole_list_in_place(served, "", backend::node_generation(), backend::graph_generation());
  });
  bool replaced_during_patch = false;
  while (tables.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    std::shared_lock read(served.graph_snapshot_lock, std::try_to_lock);
    if (!read.owns_lock()) continue;
    const bool replaced = !served.graph_snapshot || served.graph_snapshot->nodes != patched.lock();
    read.unlock();
    if (!replaced) continue;
    std::unique_lock still_patching(served.listing_tables_edge_read, std::try_to_lock);
    if (!still_patching.owns_lock()) replaced_during_patch = true;
  }
  tables.get();
  ::unsetenv("CVN_SLOW_TABLES_MS");
  served.building_whole_call_graph.store(false);
  const auto read = whole_read.get();
  ASSERT_TRUE(read.has_value()) << read.error().one_line();
  EXPECT_FALSE(replaced_during_patch) << "the list was read whole beside the tables' patch holding the old one";
  EXPECT_FALSE((*read)->is_patched());
  EXPECT_TRUE(patched.expired() && base.expired()) << "the list replaced stayed beside the one read";
  bool holds_written_file = false;
  for (std::size_t file = 0; file < (*read)->file_count(); ++file)
    holds_written_file = holds_written_file || (*read)->file_path(file).ends_with("gen/f.py");
  EXPECT_TRUE(holds_written_file) << "the list read misses the file written";
  EXPECT_TRUE(handlers_core::handle_code_hotspots(served, {}).has_value());
}

// A call graph built whole after an edge write the journal cannot name
// puts the whole list it reads the edges over in place of the snapshot's
// list before it reads them, a patched list (here one with no call graph
// to patch from) or one read whole alike. The list replaced (and a patched
// list's base) is not held beside the new list and the graph being built,
// nor are the tables over it. The answers are as before.
TEST(StoreAnswers, AWholeCallGraphBuildPutsItsListInPlaceOfTheSnapshotsFirst) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  const Case callers{"code_callers", {{"name", "helper"}}, true};
  ASSERT_FALSE(mcp::load_snapshot_nodes(served));
  write_caller_and_callee(project.backend(), "gen/f.py", "caller_f", "callee_f");
  ASSERT_FALSE(mcp::load_snapshot_nodes(served));
  const mcp::ToolResult hotspots = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hotspots.has_value()) << hotspots.error();
  std::vector<std::weak_ptr<const mcp::SnapshotNodes>> replaced;
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot->nodes->is_patched());
    ASSERT_FALSE(served.graph_snapshot->has_call_graph);
    replaced = {served.graph_snapshot->nodes, served.graph_snapshot->nodes->patch_base()};
  }
  // Whether, while the build reads the edges, the lists replaced are gone
  // and the snapshot holds the new one; and the tables over it then.
  // A file written while the edges are read: its rows are patched over the
  // new list, not over the lists it replaced.
  bool patched_over_new_list = false;
  auto write_during_build = [&] {
    std::shared_ptr<const mcp::SnapshotNodes> in_place;
    {
      std::shared_lock read(served.graph_snapshot_lock);
      in_place = served.graph_snapshot->nodes;
    }
    write_caller_and_callee(project.backend(), "gen/g.py", "caller_g", "callee_g");
    EXPECT_FALSE(mcp::load_snapshot_nodes(served, false));
    std::shared_lock read(served.graph_snapshot_lock);
    patched_over_new_list = served.graph_snapshot->nodes->patch_base() == in_place;
  };
  auto build_whole = [&](bool& tables_on_other_list) {
    ::setenv("CVN_SLOW_CALL_GRAPH_MS", "3000", 1);
    auto build = std::async(std::launch::async, [&] { return mcp::load_graph_snapshot(served); });
    bool replaced_while_building = false;
    while (build.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      if (!served.building_whole_call_graph.load()) continue;
      if (std::any_of(replaced.begin(), replaced.end(), [](const auto& list) { return !list.expired(); })) continue;
      std::shared_lock read(served.graph_snapshot_lock, std::try_to_lock);
      if (!read.owns_lock() || !served.graph_snapshot || served.graph_snapshot->has_call_graph) continue;
      replaced_while_building = !served.graph_snapshot->nodes->is_patched();
      std::lock_guard kept(served.graph_tables_mutex);
      tables_on_other_list =
          served.graph_tables.tables && served.graph_tables.tables->shared_nodes() != served.graph_snapshot->nodes;
      break;
    }
    if (replaced_while_building && replaced.size() == 2) {
      write_during_build();
      EXPECT_TRUE(replaced[1].expired()) << "the base came back";
    }
    EXPECT_FALSE(build.get());
    ::unsetenv("CVN_SLOW_CALL_GRAPH_MS");
    return replaced_while_building;
  };
  // Tables patched over the new list may answer during the build; none
  // over the lists it replaced.
  bool tables_on_other_list = true;
  backend::bump_edge_generation();
  EXPECT_TRUE(build_whole(tables_on_other_list)) << "the patched list stayed held through the build";
  EXPECT_FALSE(tables_on_other_list) << "tables over the patched list stayed";
  EXPECT_TRUE(patched_over_new_list);
  const mcp::ToolResult answer = call_tool(served, callers);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_NE(answer->find("helper"), std::string::npos) << *answer;

  {
    std::shared_lock read(served.graph_snapshot_lock);
    replaced = {served.graph_snapshot->nodes};
  }
  backend::bump_edge_generation();
  bool tables_on_read = true;
  EXPECT_TRUE(build_whole(tables_on_read)) << "the list read before stayed held through the build";
  // (a write the journal cannot name: no tables are patched past it)
  EXPECT_FALSE(tables_on_read) << "tables over the list read before stayed";
  const mcp::ToolResult hotspots_after = handlers_core::handle_code_hotspots(served, {});
  ASSERT_TRUE(hotspots_after.has_value()) << hotspots_after.error();
  EXPECT_EQ(call_tool(served, callers), answer);
}

// A call graph built whole after a write the journal cannot name reads
// the node list again with the edges: the list it replaces (patched, with
// its base) and the tables over it go before that read, not once it is in
// place (laid out from the patched list, the new list stood beside both).
// Over a patched list with no call graph to patch from, and every write
// since named, the graph is built over the list's base and patched, the
// list kept in place and free to read throughout: the lookups answer
// meanwhile. Either way the answers are as before.
TEST(StoreAnswers, AWholeCallGraphBuildLetsGoOfTheListItReadsAgainFirst) {
  for (const bool after_a_link_no_caller_was_named_for : {true, false}) {
    SCOPED_TRACE(after_a_link_no_caller_was_named_for ? "an unnamed link" : "no call graph to patch from");
    StoreAnswers project;
    mcp::McpServerState& served = project.state();
    const std::vector<Case> asked = {{"code_callers", {{"name", "helper"}}, true},
                                     {"code_callers", {{"name", "callee_f"}}, true},
                                     {"code_get", {{"name", "caller_f"}}, true}};
    ASSERT_FALSE(mcp::load_graph_snapshot(served));
    write_caller_and_callee(project.backend(), "gen/f.py", "caller_f", "callee_f");
    ASSERT_FALSE(mcp::load_snapshot_nodes(served));
    ASSERT_TRUE(handlers_core::handle_code_hotspots(served, {}).has_value());
    std::vector<mcp::ToolResult> before;
    for (const Case& c : asked) before.push_back(call_tool(served, c));
    if (!after_a_link_no_caller_was_named_for) {
      // As after a whole read past patching, patched since: no call graph
      // to patch from.
      std::unique_lock write(served.graph_snapshot_lock);
      served.graph_snapshot->calls = nullptr;
      served.graph_snapshot->has_call_graph = false;
      served.graph_snapshot->patchable.reset();
    }
    std::vector<std::weak_ptr<const void>> replaced;
    {
      std::shared_lock read(served.graph_snapshot_lock);
      ASSERT_TRUE(served.graph_snapshot->nodes->is_patched());
      ASSERT_EQ(served.graph_snapshot->has_call_graph, after_a_link_no_caller_was_named_for);
      replaced = {served.graph_snapshot->nodes, served.graph_snapshot->nodes->patch_base()};
    }
    {
      std::lock_guard kept(served.graph_tables_mutex);
      ASSERT_TRUE(served.graph_tables.tables);
      replaced.push_back(served.graph_tables.tables);
    }

    if (!after_a_link_no_caller_was_named_for) {
      const std::shared_ptr<const mcp::SnapshotNodes> patched = std::static_pointer_cast<const mcp::SnapshotNodes>(
          replaced[0].lock());
      ::setenv("CVN_SLOW_CALL_GRAPH_MS", "2000", 1);
      auto build = std::async(std::launch::async, [&] { return mcp::load_graph_snapshot(served); });
      while (!served.building_whole_call_graph.load() &&
             build.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      }
      bool list_free_while_building = false;
      if (served.building_whole_call_graph.load()) {
        std::shared_lock read(served.graph_snapshot_lock, std::try_to_lock);
        list_free_while_building = read.owns_lock() && served.graph_snapshot->nodes == patched;
      }
      const mcp::ToolResult during = call_tool(served, asked[2]);
      EXPECT_FALSE(build.get());
      ::unsetenv("CVN_SLOW_CALL_GRAPH_MS");
      EXPECT_TRUE(list_free_while_building) << "the build held the snapshot's lock or replaced its list";
      EXPECT_EQ(during, before[2]);
      {
        std::shared_lock read(served.graph_snapshot_lock);
        ASSERT_TRUE(served.graph_snapshot->has_call_graph);
        EXPECT_EQ(served.graph_snapshot->nodes, patched);
      }
      for (std::size_t at = 0; at < asked.size(); ++at)
        EXPECT_EQ(call_tool(served, asked[at]), before[at]) << asked[at].arguments.dump();
      continue;
    }
    backend::bump_edge_generation();
    ::setenv("CVN_SLOW_NODE_LIST_MS", "3000", 1);
    auto build = std::async(std::launch::async, [&] { return mcp::load_graph_snapshot(served); });
    const bool gone_while_reading = let_go_of_before_the_read(build, replaced, served);
    EXPECT_FALSE(build.get());
    ::unsetenv("CVN_SLOW_NODE_LIST_MS");
    EXPECT_TRUE(gone_while_reading) << "the list replaced stayed beside the whole read";
    expect_laid_out_anew_answering_as_before(served, asked, before);
    EXPECT_TRUE(handlers_core::handle_code_hotspots(served, {}).has_value());
  }
}

// Tables built over a patched list while a call graph built whole reads
// the list again (the listing call took the list first, so the build
// cannot let go of them) answer that call, but are not kept: kept, they
// held the replaced list and its base beside the new one.
TEST(StoreAnswers, TablesOverAListReplacedWhileTheyWereBuiltAreNotKept) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  write_caller_and_callee(project.backend(), "gen/f.py", "caller_f", "callee_f");
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  std::weak_ptr<const mcp::SnapshotNodes> patched, base;
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot->nodes->is_patched());
    patched = served.graph_snapshot->nodes;
    base = served.graph_snapshot->nodes->patch_base();
  }
  ASSERT_FALSE(served.graph_tables.tables);
  const mcp::ToolResult listing_before = handlers_core::handle_code_files(served, {{"path", "gen"}, {"fast", false}});
  served.graph_tables = {};

  backend::bump_edge_generation();  // the next call graph is built whole
  ::setenv("CVN_SLOW_TABLES_MS", "2000", 1);
  auto listing = std::async(std::launch::async, [&] {
    return handlers_core::handle_code_files(served, {{"path", "gen"}, {"fast", false}});
  });
  // The listing holds the patched list once its view is taken (the
  // snapshot holds the other reference).
  while (patched.use_count() < 2 && listing.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
  ASSERT_EQ(listing.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the listing ended first";
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  EXPECT_EQ(listing.get(), listing_before);
  ::unsetenv("CVN_SLOW_TABLES_MS");
  EXPECT_TRUE(patched.expired() && base.expired()) << "the tables kept the list replaced beside the new one";
  EXPECT_EQ(handlers_core::handle_code_files(served, {{"path", "gen"}, {"fast", false}}), listing_before);
}

// A node list past patching is read whole again; the list it replaces and
// the tables over it go before that read, not after it (every reader of
// the list waits for the read either way), and the answers are as before.
TEST(StoreAnswers, AWholeReadOfTheNodeListLetsGoOfTheListItReplacesFirst) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  const Case lookup{"code_get", {{"name", "helper"}}, true};
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  ASSERT_TRUE(handlers_core::handle_code_hotspots(served, {}).has_value());
  const mcp::ToolResult before = call_tool(served, lookup);
  const std::weak_ptr<const mcp::SnapshotNodes> old_list = served.graph_snapshot->nodes;
  const std::weak_ptr<const mcp::GraphTables> old_tables = served.graph_tables.tables;

  backend::bump_graph_generation();  // a write no patch takes in
  ::setenv("CVN_SLOW_NODE_LIST_MS", "3000", 1);
  auto read = std::async(std::launch::async, [&] { return mcp::load_snapshot_nodes(served); });
  bool gone_while_reading = false;
  while (read.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    if (old_list.expired() && old_tables.expired()) {
      gone_while_reading = true;
      break;
    }
  }
  EXPECT_FALSE(read.get());
  ::unsetenv("CVN_SLOW_NODE_LIST_MS");
  EXPECT_TRUE(gone_while_reading) << "the old list stayed beside the whole read";
  EXPECT_EQ(call_tool(served, lookup), before);
}

// A patch of the list and one of the call graph each free the patch they
// replace, every few seconds during an edit burst: the freed pages are
// given back after each, off the call's path (the walk of every arena is
// not the call's to wait for), and the answers are the patched copies'.
TEST(StoreAnswers, APatchGivesTheFreedMemoryBackOffTheCallsPath) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  auto served_off_this_thread_since = [](std::uint64_t before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (base::freed_memory_give_backs() > before && base::latest_give_back_thread() != std::this_thread::get_id())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };

  write_caller_and_callee(project.backend(), "gen/f.py", "caller_f", "callee_f");
  const std::uint64_t before_list = base::freed_memory_give_backs();
  ASSERT_FALSE(mcp::load_snapshot_nodes(served));
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot->nodes->is_patched());
  }
  EXPECT_TRUE(served_off_this_thread_since(before_list)) << "no give-back after the list's patch";

  const std::uint64_t before_calls = base::freed_memory_give_backs();
  ASSERT_FALSE(mcp::load_graph_snapshot(served));
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot->has_call_graph && served.graph_snapshot->calls->is_patched());
  }
  EXPECT_TRUE(served_off_this_thread_since(before_calls)) << "no give-back after the call graph's patch";
  const mcp::ToolResult callees = call_tool(served, {"code_callees", {{"name", "caller_f"}}, true});
  ASSERT_TRUE(callees.has_value());
  EXPECT_NE(callees->find("callee_f"), std::string::npos) << *callees;
}

// Whether the state's node list is in place with its lookups by name still
// being made (the read ahead's step after its read of the list).
bool lookups_being_made(mcp::McpServerState& served) {
  std::shared_lock read(served.graph_snapshot_lock, std::try_to_lock);
  return read.owns_lock() && served.graph_snapshot && served.graph_snapshot->nodes &&
         !served.graph_snapshot->nodes->name_lookups_made();
}

// A restarted server's read ahead with no kept copy file, on a thread of
// its own, held `ms` while it makes the list's lookups (before the tables
// and the call graph); returned once it stands there or has ended.
std::future<mcp::WarmedFrom> read_ahead_held_at_lookups(mcp::McpServerState& served, const char* ms) {
  ::setenv("CVN_SLOW_NODE_LOOKUPS_MS", ms, 1);
  served.copies_build.begin();
  auto build = std::async(std::launch::async, [&served] {
    const mcp::BuildsCopies building_here;
    const mcp::CopiesBuildEnd building(served.copies_build);
    return mcp::warm_graph_copies(served);
  });
  while (!lookups_being_made(served) && build.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
  return build;
}

// A restarted server with no kept copy file reads the list from the store
// and then makes its lookup by name (4.4 s on the Linux tree at load 11):
// a lookup of a file written meanwhile answers from the store at once,
// rather than wait for that sort, and from the list once it is done.
TEST(StoreAnswers, ALookupWhileTheReadAheadMakesTheListsLookupsAnswersFromTheStore) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  auto build = read_ahead_held_at_lookups(served, "3000");
  ASSERT_TRUE(lookups_being_made(served)) << "the read ahead made the lookups before the edit";
  project.write("gen/fresh.py", "def fresh_caller():\n    fresh_callee()\n\ndef fresh_callee():\n    pass\n");
  write_caller_and_callee(project.backend(), "gen/fresh.py", "fresh_caller", "fresh_callee");
  const Case lookup{"code_get", {{"name", "fresh_callee"}}, true};
  const auto asked = std::chrono::steady_clock::now();
  const mcp::ToolResult during = call_tool(served, lookup);
  const auto took = std::chrono::steady_clock::now() - asked;
  const bool still_making = lookups_being_made(served);
  build.get();
  ::unsetenv("CVN_SLOW_NODE_LOOKUPS_MS");
  ASSERT_TRUE(during.has_value()) << during.error();
  EXPECT_NE(during->find("gen/fresh.py"), std::string::npos) << *during;
  EXPECT_TRUE(still_making) << "the lookup waited for the read ahead's sort";
  EXPECT_LT(took, std::chrono::milliseconds(2000));
  EXPECT_EQ(call_tool(served, lookup), during);
}

}  // namespace

// An edit taken in while a restarted server's read ahead makes its first
// copies (here while it makes the list's lookups, before any call graph):
// that call graph is built over the list the read ahead read and patched
// over the edit, the list patched for it left in place. Read whole again,
// the list held the snapshot's lock for seconds on the Linux tree (every
// lookup waited); laid out, it stood beside its base (1.2 GB more). The
// answers are those of copies read whole after the edit: the edited file's
// old calls gone, the new file's calls in.
TEST(StoreAnswers, AnEditDuringTheReadAheadIsPatchedIntoItsFirstCallGraph) {
  StoreAnswers project;
  mcp::McpServerState& served = project.state();
  auto build = read_ahead_held_at_lookups(served, "2000");
  const bool edited_before_the_call_graph = lookups_being_made(served);
  // drain no longer calls helper; a new file calls a function of its own.
  write_caller_and_callee(project.backend(), "./src/pool.cpp", "drain", "flush");
  project.write("gen/fresh.py", "def fresh_caller():\n    fresh_callee()\n\ndef fresh_callee():\n    pass\n");
  write_caller_and_callee(project.backend(), "gen/fresh.py", "fresh_caller", "fresh_callee");
  build.get();
  ::unsetenv("CVN_SLOW_NODE_LOOKUPS_MS");
  ASSERT_TRUE(edited_before_the_call_graph) << "the read ahead made the lookups before the edit";
  {
    std::shared_lock read(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot && served.graph_snapshot->has_call_graph);
    ASSERT_TRUE(served.graph_snapshot->nodes->is_patched()) << "the list was read whole again";
    ASSERT_TRUE(served.graph_snapshot->patchable);
    EXPECT_EQ(served.graph_snapshot->patchable->nodes, served.graph_snapshot->nodes->patch_base());
  }
  EXPECT_FALSE(mcp::call_graph_is_cold(served));
  const Case cases[] = {
      {"code_callers", {{"name", "helper"}}, true},
      {"code_callers", {{"name", "flush"}}, true},
      {"code_callees", {{"name", "fresh_caller"}}, true},
      {"code_callees", {{"name", "drain"}}, true},
      {"code_callees", {{"name", "main"}}, true},
      {"code_get", {{"name", "fresh_caller"}}, true},
  };
  std::map<std::string, std::string> patched;
  for (const Case& c : cases) {
    const mcp::ToolResult answer = call_tool(served, c);
    ASSERT_TRUE(answer.has_value()) << c.arguments.dump() << answer.error();
    patched[std::string(c.tool) + c.arguments.dump()] = *answer;
  }
  EXPECT_EQ(patched.at(R"(code_callers{"name":"helper"})").find("drain"), std::string::npos)
      << patched.at(R"(code_callers{"name":"helper"})");
  EXPECT_NE(patched.at(R"(code_callees{"name":"fresh_caller"})").find("fresh_callee"), std::string::npos)
      << patched.at(R"(code_callees{"name":"fresh_caller"})");
  {
    std::unique_lock reset(served.graph_snapshot_lock);
    served.graph_snapshot.reset();
  }
  EXPECT_EQ(patched, answers_of_the_whole_copies(served, cases));
}
