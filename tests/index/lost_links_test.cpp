// Links across files a graph lost come back from what the store holds.
//
// The road that lost them: a watcher rewrites every file (a branch checked
// out and back, which leaves their contents as the last index saw them)
// and its process ends before its idle work links them, killed by a second
// server started on the same folder. Each rewrite drops the file's links;
// the next run finds no change, so nothing was ever offered to the
// resolver again. Now the calls and the due sources are in the store, and
// the next run links them. Also: a graph whose links were deleted outright
// gets them back, and a graph an older build wrote (no calls recorded) is
// indexed again whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "index/graph_rows.h"
#include "index/index_project_fixture.h"
#include "index/project_passes.h"
#include "index/index_state.h"
#include "backend/graph_location.h"
#include "index/structure_cache.h"
#include "index/watch/file_index_pass.h"
#include "index/watch/idle_work.h"
#include "backend/graph_generation.h"
#include "store/datalog_store.h"
#include "support/eventually.h"

#include <thread>

namespace {

using testing_support::GraphRows;

class LostLinks : public testing_support::IndexProjectTest {
 protected:
  void SetUp() override {
    spdlog::set_level(spdlog::level::warn);
    write("pkg/shapes.py", "class Shape:\n    def area(self):\n        return 0\n\n\ndef scale(s):\n    return s\n");
    write("pkg/square.py",
          "from shapes import Shape, scale\n\n\nclass Square(Shape):\n    def area(self):\n"
          "        return scale(super().area())\n");
    write("app/main.py", "from pkg.square import Square\n\n\ndef run():\n    return scale(Square())\n");
    write("web/util.js", "function greet(n) {\n  return n;\n}\nclass Base {}\nmodule.exports = { greet, Base };\n");
    write("web/app.js",
          "const { greet, Base } = require('./util');\nclass App extends Base {}\nfunction main() {\n"
          "  return greet('a');\n}\n");
    auto first = index();
    ASSERT_TRUE(first.written.has_value()) << first.written.error().message();
    indexed_ = testing_support::rows_of(open());
    ASSERT_GE(links(indexed_), 5u) << "the fixture links calls and bases across files";
  }

  // The edges that cross files: calls whose ends lie in two files, bases
  // tied to a real type.
  static std::size_t links(const GraphRows& rows) {
    std::map<std::string, std::string> file_of;
    for (const auto& node : rows.nodes) file_of[std::get<0>(node)] = std::get<3>(node);
    std::size_t count = 0;
    for (const auto& [source, target, relation, line] : rows.edges) {
      if (!file_of.contains(source) || !file_of.contains(target)) continue;
      if ((relation == "CALLS" && file_of[source] != file_of[target]) || relation == "EXTENDS") ++count;
    }
    return count;
  }

  // Runs `work` in a child process that then dies by SIGKILL, as a server
  // killed by another does.
  template <typename Work>
  void in_killed_process(Work work) const {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      work();
      ::kill(::getpid(), SIGKILL);
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
  }

  // A stale link across files (run, of app/main.py, calling web/util.js's
  // greet, which it never does) with every link due again: what a server
  // leaves whose relinking of that caller came after its state was
  // recorded, or never came. `recorded`: the state records the graph's
  // counts with the link, as that server's snapshot did.
  void leave_a_stale_link_due(bool recorded) {
    backend::Backend graph = open();
    auto* store = graph.embedded_store();
    ASSERT_NE(store, nullptr);
    auto put = store->execute(
        "{?[source, target, relation, target_name, call_line] := *code_node{id: source, name: 'run'}, "
        "*code_node{id: target, name: 'greet'}, relation = 'CALLS', target_name = 'greet', call_line = 5 "
        ":put code_edge {source, target, relation => target_name, call_line}}");
    ASSERT_TRUE(put) << put.error().message();
    ASSERT_TRUE(store->mark_all_links_due());
    if (!recorded) return;
    auto counts = graph.counts();
    ASSERT_TRUE(counts.has_value());
    const indexing::IndexState state = indexing::load_index_state(state_file(), root());
    ASSERT_FALSE(state.last_index_at.empty());
    indexing::save_index_state_with_hashes(state_file(), root(), state.file_hashes,
                                           static_cast<std::uint64_t>(counts->nodes),
                                           static_cast<std::uint64_t>(counts->edges));
  }
  std::filesystem::path state_file() const {
    return indexing::index_state_file_path(backend::graph_db_path(root()), root());
  }

  GraphRows indexed_;
};

// The next start relinks what is due first and so removes the stale link:
// the graph then holds one edge fewer than the state records, which is the
// graph a clean index gives, not a loss. Taken for one, it made the start
// relink every call across files (7 minutes on the Linux tree).
TEST_F(LostLinks, ALinkTheStartsOwnRelinkingRemovesIsNoLossToRepair) {
  ASSERT_NO_FATAL_FAILURE(leave_a_stale_link_due(/*recorded=*/true));
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_NE(run.err.find("No changes detected"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 removed"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("linking every call and base across files again"), std::string::npos) << run.err;
  EXPECT_EQ(testing_support::differences(testing_support::rows_of(open()), indexed_), "") << run.err;
  // The state now records the graph: the next start has nothing due and
  // finds no loss either.
  auto again = index();
  ASSERT_TRUE(again.written.has_value());
  EXPECT_EQ(again.err.find("linking every call"), std::string::npos) << again.err;
}

// A watcher's relinking after its state was recorded removes the link: the
// state's counts follow, so that the next start finds the graph as
// recorded. A file written since (its job done: nothing is in flight) is
// taken in with them, so the next start does not index it again.
TEST_F(LostLinks, TheStateRecordsTheCountsOfARelinkingAfterIt) {
  for (const bool file_written_since : {false, true}) {
    SCOPED_TRACE(file_written_since ? "a file written since the state" : "no file written since");
    ASSERT_NO_FATAL_FAILURE(leave_a_stale_link_due(/*recorded=*/true));
    if (file_written_since) {
      // As a finished job leaves it: marked, then written whole.
      indexing::mark_written_since_state(state_file(), "./web/app.js");
      indexing::mark_written_whole(state_file(), "./web/app.js",
                                   indexing::index_file_hash(root() / "web/app.js").value_or(""));
    }
    const std::uint64_t recorded = indexing::load_index_state(state_file(), root()).edge_count;
    backend::Backend graph = open();
    watcher::EventRouter events(1);
    watcher::StopSignal stop;
    std::thread idle([&] {
      watcher::resolve_after_edits(
          watcher::IdleInputs{.events = events,
                              .root = root(),
                              .backend = graph,
                              .timing = {.check_period = std::chrono::milliseconds(20), .quiet_checks = 1}},
          stop, backend::graph_generation() + 1);
    });
    std::uint64_t held = 0;
    auto relinked = [&] {
      auto counts = graph.counts();
      held = counts ? static_cast<std::uint64_t>(counts->edges) : 0;
      return held < recorded;
    };
    EXPECT_TRUE(testing_support::eventually(
        [&] { return relinked() && indexing::load_index_state(state_file(), root()).edge_count == held; },
        std::chrono::seconds(60)));
    stop.request_stop();
    idle.join();
    EXPECT_EQ(indexing::load_index_state(state_file(), root()).edge_count, held);
    EXPECT_TRUE(indexing::written_since_state(state_file()).empty());
    const auto digests = indexing::load_index_state(state_file(), root()).file_hashes;
    ASSERT_TRUE(digests.contains("./web/app.js"));
    EXPECT_EQ(digests.at("./web/app.js"), indexing::index_file_hash(root() / "web/app.js").value_or(""));
  }
}

TEST_F(LostLinks, FilesRewrittenByAProcessKilledBeforeItLinkedThemAreLinkedByTheNextRun) {
  in_killed_process([&] {
    auto graph = backend::Backend::connect("datalog", root(), config());
    if (!graph) return;
    indexing::StructureCache cache(root(), {});
    (void)cache.load_or_scan_structure();
    parser::ParserCache parsers;
    // The watcher's own pass for every file, as after a checkout and back.
    for (const char* key : {"./pkg/shapes.py", "./pkg/square.py", "./app/main.py", "./web/util.js", "./web/app.js"})
      (void)watcher::index_file(key, parsers, *graph, cache, std::nullopt);
  });
  EXPECT_LT(links(testing_support::rows_of(open())), links(indexed_)) << "the rewrites dropped the links";

  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_NE(run.err.find("No changes detected"), std::string::npos) << run.err;
  // The links the rewrites left due are all that is missing: made from
  // them, with no relinking of the whole graph.
  EXPECT_EQ(run.err.find("linking every call and base across files again"), std::string::npos) << run.err;
  EXPECT_EQ(testing_support::differences(testing_support::rows_of(open()), indexed_), "") << run.err;
}

TEST_F(LostLinks, ARunOverAGraphWhoseLinksWereDeletedRestoresThem) {
  {
    backend::Backend graph = open();
    auto* store = graph.embedded_store();
    ASSERT_NE(store, nullptr);
    auto deleted = store->execute(
        "{?[source, target, relation] := *code_edge{source, target, relation}, relation = 'CALLS', "
        "*code_node{id: source, file_path: a}, *code_node{id: target, file_path: b}, a != b\n"
        "?[source, target, relation] := *code_edge{source, target, relation}, relation = 'EXTENDS', "
        "*code_node{id: target} :rm code_edge {source, target, relation}}");
    ASSERT_TRUE(deleted) << deleted.error().message();
    ASSERT_EQ(links(testing_support::rows_of(graph)), 0u);
  }
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_NE(run.err.find("linking every call and base across files again"), std::string::npos) << run.err;
  EXPECT_EQ(testing_support::differences(testing_support::rows_of(open()), indexed_), "") << run.err;
  // Made good once: the next run has nothing to repair.
  auto again = index();
  ASSERT_TRUE(again.written.has_value());
  EXPECT_EQ(again.err.find("linking every call"), std::string::npos) << again.err;
}

TEST_F(LostLinks, ALinkLostAfterAFullIndexWhosePassesAddedEdgesIsStillFound) {
  // A project-wide pass after the linking adds edges of its own; the count
  // a run records must include them, or a later loss no larger than they
  // are is taken for none.
  indexing::install_pattern_pass([](const backend::Backend& graph, const std::filesystem::path&) -> base::Status {
    auto* store = graph.embedded_store();
    if (store == nullptr) return {};
    auto put = store->execute(
        "{?[source, target, relation, target_name, call_line] <- [['p1', 'x', 'INSTANCE_OF', 'x', 0], "
        "['p2', 'x', 'INSTANCE_OF', 'x', 0], ['p3', 'x', 'INSTANCE_OF', 'x', 0]] "
        ":put code_edge {source, target, relation => target_name, call_line}}");
    if (!put) return std::unexpected(put.error());
    return {};
  });
  write("web/extra.js", "function more() {\n  return 1;\n}\nmodule.exports = { more };\n");
  write("web/uses.js", "const { more } = require('./extra');\nfunction go() {\n  return more();\n}\n");
  // Into an empty graph: the run that bulk-loads and builds the indexes last.
  const std::filesystem::path store_file = backend::graph_db_path(root());
  std::filesystem::remove(indexing::index_state_file_path(store_file, root()));
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store_file.string() + suffix);
  auto full = index();
  indexing::install_pattern_pass(nullptr);
  ASSERT_TRUE(full.written.has_value()) << full.written.error().message();
  const GraphRows whole = testing_support::rows_of(open());
  {
    backend::Backend graph = open();
    auto deleted = graph.embedded_store()->execute(
        "{?[source, target, relation] := *code_edge{source, target, relation}, relation = 'CALLS', "
        "*code_node{id: source, name: 'go'} :rm code_edge {source, target, relation}}");
    ASSERT_TRUE(deleted) << deleted.error().message();
  }
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_NE(run.err.find("linking every call and base across files again"), std::string::npos) << run.err;
  EXPECT_EQ(testing_support::differences(testing_support::rows_of(open()), whole), "") << run.err;
}

TEST_F(LostLinks, AGraphAnOlderBuildWroteIsIndexedAgainWhole) {
  {
    // What such a graph holds: no recorded calls, no mark that they are.
    backend::Backend graph = open();
    auto* store = graph.embedded_store();
    ASSERT_NE(store, nullptr);
    for (const char* script :
         {"{?[source, callee, super_base, evidence] := *code_call_site{source, callee, super_base, evidence} "
          ":rm code_call_site {source, callee, super_base, evidence}}",
          "{?[key] <- [['links_recorded']] :rm cg_meta {key}}",
          "{?[source, target, relation] := *code_edge{source, target, relation}, relation = 'CALLS', "
          "*code_node{id: source, file_path: a}, *code_node{id: target, file_path: b}, a != b :rm code_edge "
          "{source, target, relation}}"})
      ASSERT_TRUE(store->execute(script)) << script;
  }
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_NE(run.err.find("Graph written by an older version"), std::string::npos) << run.err;
  EXPECT_EQ(testing_support::differences(testing_support::rows_of(open()), indexed_), "") << run.err;
  auto again = index();
  EXPECT_NE(again.err.find("No changes detected"), std::string::npos) << again.err;
}

}  // namespace
