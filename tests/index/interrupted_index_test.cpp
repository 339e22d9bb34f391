// An index run killed part-way (SIGKILL, as when the machine or the user
// ends it) leaves a store that opens and a record of the files it stored,
// and the next run completes from there; at no point does the
// store hold an edge whose source node it does not hold.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "backend/graph_location.h"
#include "datalog/load_record.h"
#include "base/atomic_file.h"
#include "index/graph_rows.h"
#include "index/index_pool.h"
#include "index/index_project_fixture.h"
#include "index/index_state.h"
#include "index/project_passes.h"
#include "index/watch/watch_loop.h"
#include "store/datalog_store.h"
#include "support/eventually.h"

namespace {

using testing_support::IndexProjectTest;

class InterruptedIndexTest : public IndexProjectTest {
 protected:
  // `count` modules in a ring, each importing and calling the next one's
  // function: every file has a cross-file call for the linking to make.
  void write_module_ring(int count) const {
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i), next = std::to_string((i + 1) % count);
      write("m" + n + ".py", "from m" + next + " import g" + next + "\n\n\ndef f" + n + "(a):\n    return g" + next +
                                 "(a)\n\n\ndef g" + n + "(a):\n    return a\n");
    }
  }

  // How many files the index run's saved progress holds so far.
  std::size_t files_recorded() const {
    auto text = base::read_file(indexing::index_progress_file_path(state_file()));
    if (!text) return 0;
    auto state = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    return state.is_object() && state["file_hashes"].is_object() ? state["file_hashes"].size() : 0;
  }

  // An index run in a child process that kills itself when the passes
  // after the linking begin; `set_up` runs first in the child. The child's
  // wait status.
  int run_killed_at_the_passes(const std::function<void()>& set_up) const {
    pid_t child = fork();
    if (child == 0) {
      set_up();
      indexing::install_pattern_pass([](const backend::Backend&, const std::filesystem::path&) -> base::Status {
        ::kill(::getpid(), SIGKILL);
        return {};
      });
      auto graph = backend::Backend::connect("datalog", root(), config());
      if (graph) (void)backend::auto_index(*graph, config());
      _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
  }
};

TEST_F(InterruptedIndexTest, KilledRunLeavesAStoreThatOpensAndANextRunCompletes) {
  constexpr int kFiles = 600;
  for (int i = 0; i < kFiles; ++i) {
    std::string n = std::to_string(i);
    write("m" + n + ".py", "def f" + n + "(a):\n    return g" + n + "(a)\n\n\ndef g" + n + "(a):\n    return a\n");
  }
  pid_t child = start_index_run();
  ASSERT_GE(child, 0);
  // Kill once the run has begun writing (its structure cache is saved
  // before the first graph write), or after a second at the latest.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!std::filesystem::exists(root() / ".cvn" / "structure.json") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const bool state_before = std::filesystem::exists(state_file());
  RecordProperty("killed_mid_run", WIFSIGNALED(status) && !state_before ? "yes" : "no");

  auto graph = backend::Backend::connect("datalog", root(), config());
  ASSERT_TRUE(graph.has_value()) << graph.error().message();
  ASSERT_TRUE(graph->counts().has_value());

  auto run = index(*graph);
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  auto state = nlohmann::json::parse(base::read_file(state_file()).value_or("{}"));
  EXPECT_EQ(state["file_hashes"].size(), static_cast<std::size_t>(kFiles));
  EXPECT_EQ(graph_files(*graph).size(), static_cast<std::size_t>(kFiles));
  // Wherever the kill fell (before anything was recorded too), the graph
  // is a clean index's.
  EXPECT_EQ(testing_support::differences(testing_support::rows_of(*graph),
                                         testing_support::clean_index_of(root(), temp_.path() / "clean")),
            "");
}

// A kill at any point of the first index leaves no edge whose source node
// is not stored: each file's nodes and edges land together, and no edge of
// a file starts at an id the file holds no node of. Files that define one
// class name twice (whose methods and bases belong to each definition) are
// the ones that once left such edges behind.
TEST_F(InterruptedIndexTest, AKillDuringTheFirstIndexLeavesNoEdgeWithoutItsNodes) {
  constexpr int kFiles = 800;
  for (int i = 0; i < kFiles; ++i) {
    std::string n = std::to_string(i);
    write("m" + n + ".py", "class Twice" + n + "(Base):\n    def run(self):\n        return f(1)\n\n\nclass Twice" +
                               n + "(Other):\n    def stop(self):\n        return g(2)\n\n\ndef f" + n +
                               "(a):\n    return a\n");
  }
  // Killed as soon as the load's first files are stored, and a little later:
  // between the writer's commits and the end of the run.
  for (int after_ms : {0, 30}) {
    SCOPED_TRACE(after_ms);
    testing_support::ScopedVariable cache("CVN_CACHE_ROOT", (temp_.path() / ("cache" + std::to_string(after_ms))).string());
    std::filesystem::remove_all(root() / ".cvn");
    auto store = datalog_store::DatalogStore::open_migrating(backend::graph_db_path(root()));
    ASSERT_TRUE(store) << store.error().message();
    pid_t child = start_index_run();
    ASSERT_GE(child, 0);
    auto stored = [&] {
      auto rows = store->run_script("?[id] := *code_node{id}\n:limit 1", datalog::Mode::ReadOnly);
      return rows && !rows->rows.empty();
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stored() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    auto orphans = store->run_script(
        "?[source, relation] := *code_edge{source, relation}, not *code_node{id: source}", datalog::Mode::ReadOnly);
    ASSERT_TRUE(orphans) << orphans.error().message();
    EXPECT_TRUE(orphans->rows.empty()) << orphans->rows.size() << " edges without their source node, the first from "
                                       << orphans->rows.front()[0].to_text();
  }
}

// The same without a kill: a file that defines one class name twice,
// written again by an incremental run (which sweeps nothing after it),
// leaves every method and base on a node of its own.
TEST_F(InterruptedIndexTest, AFileDefiningAClassTwiceIsWrittenWithNoEdgeWithoutItsNodes) {
  write("twice.py", "class Twice(Base):\n    def run(self):\n        return 1\n\n\nclass Twice(Other):\n"
                    "    def stop(self):\n        return 2\n");
  for (int i = 0; i < 8; ++i) write("m" + std::to_string(i) + ".py", "def f" + std::to_string(i) + "():\n    return 0\n");
  ASSERT_TRUE(index().written.has_value());
  write("twice.py", "class Twice(Base):\n    def run(self):\n        return 3\n\n\nclass Twice(Other):\n"
                    "    def stop(self):\n        return 4\n\n    def more(self):\n        return 5\n");
  auto run = index();
  ASSERT_TRUE(run.written.has_value());
  ASSERT_NE(run.err.find("Incremental reindex"), std::string::npos) << run.err;
  auto graph = open();
  auto* store = graph.embedded_store();
  ASSERT_NE(store, nullptr);
  auto orphans = store->run_script(
      "?[source, target, relation] := *code_edge{source, target, relation}, not *code_node{id: source}",
      datalog::Mode::ReadOnly);
  ASSERT_TRUE(orphans) << orphans.error().message();
  EXPECT_TRUE(orphans->rows.empty()) << orphans->rows.size() << " edges without their source node, the first from "
                                     << orphans->rows.front()[0].to_text();
  // Each definition holds its own methods and its own base.
  auto owned = store->run_script(
      "?[owner, relation, target] := *code_edge{source: owner, target, relation}, "
      "(relation = 'HAS_METHOD' or relation = 'EXTENDS'), starts_with(owner, '__twice_py_')",
      datalog::Mode::ReadOnly);
  ASSERT_TRUE(owned);
  std::set<std::string> links;
  for (const auto& row : owned->rows)
    links.insert(row[0].as_string() + " " + row[1].as_string() + " " + row[2].as_string());
  EXPECT_EQ(links, (std::set<std::string>{"__twice_py_class_twice__l0 EXTENDS class_base",
                                          "__twice_py_class_twice__l0 HAS_METHOD __twice_py_method_run",
                                          "__twice_py_class_twice__l5 EXTENDS class_other",
                                          "__twice_py_class_twice__l5 HAS_METHOD __twice_py_method_more",
                                          "__twice_py_class_twice__l5 HAS_METHOD __twice_py_method_stop"}));
}

// A first index stopped part-way keeps what it stored: the next run writes
// only the files the stopped one had not recorded, links every call (those
// of the files written before the stop too) and leaves the graph of a
// clean index, with a complete state.
TEST_F(InterruptedIndexTest, AFirstIndexStoppedPartWayGoesOnWhereItStopped) {
  spdlog::set_level(spdlog::level::warn);
  constexpr int kFiles = 400;
  write_module_ring(kFiles);
  pid_t child = start_index_run("./m7.py");
  ASSERT_GE(child, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (files_recorded() < kFiles / 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const std::size_t done = files_recorded();
  ASSERT_GE(done, static_cast<std::size_t>(kFiles / 4)) << "the stopped run recorded what it had stored";
  ASSERT_LT(done, static_cast<std::size_t>(kFiles));
  EXPECT_FALSE(std::filesystem::exists(state_file())) << "no complete index yet";

  {
    auto graph = backend::Backend::connect("datalog", root(), config());
    ASSERT_TRUE(graph.has_value()) << graph.error().message();
    auto run = index(*graph);
    ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
    EXPECT_EQ(*run.written, kFiles - done) << run.err;
    EXPECT_NE(run.err.find("Resuming an index that was stopped part-way"), std::string::npos) << run.err;
    auto state = nlohmann::json::parse(base::read_file(state_file()).value_or("{}"));
    EXPECT_FALSE(std::filesystem::exists(indexing::index_progress_file_path(state_file()))) << "the complete state takes its place";
    EXPECT_EQ(state["file_hashes"].size(), static_cast<std::size_t>(kFiles));
    testing_support::GraphRows got = testing_support::rows_of(*graph);
    testing_support::GraphRows want = testing_support::clean_index_of(root(), temp_.path() / "clean");
    EXPECT_EQ(testing_support::differences(got, want), "");
    // Every call crosses files.
    std::size_t calls = 0;
    for (const auto& edge : got.edges) calls += std::get<2>(edge) == "CALLS";
    EXPECT_EQ(calls, static_cast<std::size_t>(kFiles));
  }
  // And the run after it finds nothing to do.
  auto again = index();
  ASSERT_TRUE(again.written.has_value());
  EXPECT_EQ(*again.written, 0u) << again.err;
}

// A kill during the passes that end a first index (after every file and
// link is written) must not leave the graph taken as whole: the next start
// goes on from the progress record and runs them.
TEST_F(InterruptedIndexTest, AKillDuringThePassesAfterLinkingLeavesThemToTheNextStart) {
  spdlog::set_level(spdlog::level::warn);
  for (int i = 0; i < 20; ++i) {
    const std::string n = std::to_string(i);
    write("m" + n + ".py", "def f" + n + "(a):\n    return a\n");
  }
  // With a progress record of every file, and with none (a run too short
  // to have saved one).
  for (const bool checkpoints : {true, false}) {
    SCOPED_TRACE(checkpoints ? "with a progress record" : "with no record");
    std::filesystem::remove_all(backend::graph_db_path(root()).parent_path());
    const int status = run_killed_at_the_passes([checkpoints] {
      if (checkpoints) indexing::set_checkpoint_interval_for_testing(std::chrono::milliseconds(0));
    });
    ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << "the pass was reached";
    EXPECT_FALSE(std::filesystem::exists(state_file())) << "no complete index before the passes ran";
    EXPECT_EQ(std::filesystem::exists(indexing::index_progress_file_path(state_file())), checkpoints);

    int passes = 0;
    indexing::install_pattern_pass([&](const backend::Backend&, const std::filesystem::path&) -> base::Status {
      ++passes;
      return {};
    });
    auto run = index();
    indexing::install_pattern_pass(nullptr);
    ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
    EXPECT_EQ(passes, 1) << run.err;
    EXPECT_TRUE(std::filesystem::exists(state_file())) << run.err;
    EXPECT_FALSE(std::filesystem::exists(indexing::index_progress_file_path(state_file())));
    EXPECT_EQ(testing_support::differences(testing_support::rows_of(open()),
                                           testing_support::clean_index_of(root(), temp_.path() / "clean")),
              "");
  }
}

// The files a first index stores after its last timed record are recorded
// when the writes end, before the linking and passes (minutes on a large
// tree): a stop then leaves no file to write again.
TEST_F(InterruptedIndexTest, AStopAfterTheWritesLeavesEveryStoredFileRecorded) {
  spdlog::set_level(spdlog::level::warn);
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const std::string n = std::to_string(i), next = std::to_string((i + 1) % kFiles);
    write("m" + n + ".py", "from m" + next + " import g" + next + "\n\n\ndef g" + n + "(a):\n    return g" + next +
                               "(a)\n");
  }
  // Records every tenth of a second while the writes take several
  // tenths, so that files are stored after the last timed record.
  const int status = run_killed_at_the_passes([] {
    indexing::set_checkpoint_interval_for_testing(std::chrono::milliseconds(100));
    indexing::set_worker_fault_for_testing(
        [](const indexing::PoolFile&) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
  });
  ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << "the pass was reached";
  auto progress = nlohmann::json::parse(
      base::read_file(indexing::index_progress_file_path(state_file())).value_or("{}"), nullptr, false);
  ASSERT_TRUE(progress.is_object());
  EXPECT_EQ(progress["file_hashes"].size(), static_cast<std::size_t>(kFiles));

  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_EQ(*run.written, 0u) << run.err;
  EXPECT_EQ(testing_support::differences(testing_support::rows_of(open()),
                                         testing_support::clean_index_of(root(), temp_.path() / "clean")),
            "");
}

}  // namespace

namespace {

// What a store holds beside its rows: its indexes and triggers with their
// definitions, the engine's own tables, a load it still records and the
// row counts it keeps.
std::set<std::string> store_structures(const std::filesystem::path& store) {
  sqlite3* db = nullptr;
  std::set<std::string> found;
  if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {"unreadable"};
  }
  for (const char* sql :
       {"SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_schema WHERE type IN ('index', 'trigger') "
        "OR (type = 'table' AND name LIKE '\\_dl\\_%' ESCAPE '\\')",
        "SELECT 'recorded ' || relation FROM _dl_bulk_load",
        "SELECT 'count ' || relation || ' ' || counted FROM _dl_row_count"}) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(stmt) == SQLITE_ROW)
      found.insert(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return found;
}

}  // namespace

// A first index killed part-way through its load, its store opened by the
// watcher while the killed process still held it (one with a large graph
// takes a moment to go): once the process is gone the load is finished,
// and the watcher takes the rest in with every index, count and counter a
// clean index leaves; the graph is then a clean index's.
TEST_F(InterruptedIndexTest, AWatcherOpeningALoadKilledPartWayFinishesItAndTakesTheRestIn) {
  spdlog::set_level(spdlog::level::warn);
  constexpr int kFiles = 300;
  write_module_ring(kFiles);
  std::set<std::string> clean_structures;
  const testing_support::GraphRows want =
      testing_support::clean_index_of(root(), temp_.path() / "clean", [&](const std::filesystem::path& copy) {
        clean_structures = store_structures(backend::graph_db_path(copy));
      });
  ASSERT_FALSE(clean_structures.empty());

  pid_t child = start_index_run("./m7.py");
  ASSERT_GE(child, 0);
  ASSERT_TRUE(testing_support::eventually([&] { return files_recorded() >= kFiles / 4; }, std::chrono::seconds(60),
                                          std::chrono::milliseconds(5)));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  const std::filesystem::path store = backend::graph_db_path(root());
  ASSERT_TRUE(store_structures(store).contains("recorded code_edge")) << "the load was cut";

  // The killed process's lock, as it holds it until it is gone.
  auto killed = datalog::LoadLock::try_take(store.string());
  ASSERT_TRUE(killed.held());
  auto graph = std::make_shared<const backend::Backend>(open());
  EXPECT_TRUE(store_structures(store).contains("recorded code_edge")) << "not finished under the killed process";
  killed.release();

  auto loop = watcher::WatchLoop::start(watcher::WatchInputs{
      .config = config(), .backend = graph, .idle_timing = {.check_period = std::chrono::milliseconds(20)}});
  ASSERT_TRUE(loop) << loop.error().message();
  EXPECT_TRUE(testing_support::eventually(
      [&] { return testing_support::differences(testing_support::rows_of(*graph), want).empty(); },
      std::chrono::seconds(60), std::chrono::milliseconds(100)))
      << testing_support::differences(testing_support::rows_of(*graph), want);
  EXPECT_TRUE((*loop)->stop());
  EXPECT_EQ(store_structures(store), clean_structures);
}
