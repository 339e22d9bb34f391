// The pool's sizing and progress rules, one worker job on real files (the
// size limit (exactly at it is indexed), invalid UTF-8 and the parsed
// bytes' digests), the writer's bulk load of an empty graph, and its
// rewrite of stored files in groups of one transaction.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "index/content_digest.h"
#include "index/forwarding_graph_store.h"
#include "index/graph_rows.h"
#include "index/index_pool.h"
#include "index/structure_cache.h"
#include "index/index_project_fixture.h"
#include "support/temp_dir.h"

namespace {

TEST(PoolWorkerCount, GrowsWithFilesUpToOneFewerThanTheProcessors) {
  struct Case {
    std::size_t files, cpus, workers;
  };
  const Case cases[] = {{1, 16, 2}, {3000, 8, 7}, {3000, 16, 10}, {899, 64, 2}, {900, 4, 3},
                        {599, 16, 2}, {5000, 1, 2}, {5000, 2, 2},  {5000, 4, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(indexing::pool_worker_count(c.files, c.cpus), c.workers) << c.files << " files, " << c.cpus << " cpus";
}

TEST(ProgressLine, EveryFiftiethJobAndTheLast) {
  std::vector<std::uint64_t> shown;
  for (std::uint64_t done = 1; done <= 120; ++done)
    if (indexing::progress_line_due(done, 120)) shown.push_back(done);
  EXPECT_EQ(shown, (std::vector<std::uint64_t>{50, 100, 120}));
}

TEST(IndexOneFile, SizeLimitEncodingAndDigests) {
  testing_support::TempDir dir;
  const std::string text = "def f():\n    return 1\n";
  auto path = dir.write("a.py", text);
  parser::ParserCache parsers;
  indexing::PoolFile file{.disk_path = path, .key = "./a.py"};

  auto at_limit = indexing::index_one_file(parsers, file, text.size());
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->graph.file_path, "./a.py");
  EXPECT_EQ(at_limit->content_hash, indexing::blake3_hex(text));
  EXPECT_EQ(at_limit->content_digest, indexing::bytes_digest(text));
  EXPECT_EQ(at_limit->signatures.size(), 1u);

  EXPECT_FALSE(indexing::index_one_file(parsers, file, text.size() - 1).has_value());

  auto bad = dir.write("b.py", std::string("x = '\xff'\n"));
  EXPECT_FALSE(indexing::index_one_file(parsers, {.disk_path = bad, .key = "./b.py"}, 1000).has_value());
  EXPECT_FALSE(indexing::index_one_file(parsers, {.disk_path = dir.path() / "gone.py", .key = "./gone.py"}, 1000)
                   .has_value());
}

// The first run into an empty graph writes it without its secondary
// indexes and builds them at the end: they must all be there once the run
// is over, in the file itself, while the run's own handle is still open.
class BulkLoadRun : public testing_support::IndexProjectTest {};

TEST_F(BulkLoadRun, AFreshRunLeavesEveryIndexOfTheGraph) {
  for (int i = 0; i < 40; ++i) {
    std::string n = std::to_string(i);
    write("m" + n + ".py", "def f" + n + "(a):\n    return g" + n + "(a)\n\n\ndef g" + n + "(a):\n    return a\n");
  }
  backend::Backend graph = open();
  auto run = index(graph);
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_EQ(graph_files(graph).size(), 40u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(backend::graph_db_path(root()).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'index' AND name LIKE 'i:code_%' ORDER BY name",
                     -1, &stmt, nullptr);
  std::vector<std::string> indexes;
  while (sqlite3_step(stmt) == SQLITE_ROW) indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_EQ(indexes, (std::vector<std::string>{"i:code_call_site:name", "i:code_edge:target", "i:code_node:file_path",
                                               "i:code_node:name", "i:code_node_share:id"}));
}

// A file the run leaves out for its size is remembered as such, as the
// watcher remembers one: the next check (a server's watcher right after its
// start-up index) does not offer it again.
TEST_F(BulkLoadRun, AFileLeftOutForItsSizeIsNotOfferedAgain) {
  write("small.py", "def f():\n    return 1\n");
  write("big.py", std::string(200, '#'));
  ::setenv("CVN_MAX_FILE_BYTES", "100", 1);
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  indexing::StructureCache next_check(root(), {});
  ASSERT_TRUE(next_check.load_or_scan_structure());
  EXPECT_FALSE(next_check.needs_reindex(root() / "big.py"));
  EXPECT_FALSE(next_check.needs_reindex(root() / "small.py"));
  ::unsetenv("CVN_MAX_FILE_BYTES");
  EXPECT_TRUE(next_check.needs_reindex(root() / "big.py"));  // the limit rose above it
}

// A file the graph holds that grows over the limit, or stops being UTF-8
// text, has no graph in a clean index of the tree: the next run's rewrite
// removes what was stored of it, and the calls into it go with it.
TEST_F(BulkLoadRun, AStoredFileThatGrowsOverTheLimitOrStopsBeingTextLosesItsGraph) {
  write("a.py", "def alpha(x):\n    return x\n");
  write("b.py", "def bravo(x):\n    return x\n");
  write("c.py", "from a import alpha\nfrom b import bravo\n\n\ndef charlie(x):\n    return alpha(bravo(x))\n");
  for (int i = 0; i < 20; ++i) write("m" + std::to_string(i) + ".py", "def m" + std::to_string(i) + "():\n    return 0\n");
  ASSERT_TRUE(index().written.has_value());
  ASSERT_TRUE(graph_files(open()).contains("./a.py"));

  write("a.py", "def alpha(x):\n    return x\n" + std::string(300, '#') + "\n");
  write("b.py", "def bravo(x):\n    return '\xff'\n");
  ::setenv("CVN_MAX_FILE_BYTES", "200", 1);
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_NE(run.err.find("Incremental reindex"), std::string::npos) << run.err;
  const auto files = graph_files(open());
  EXPECT_FALSE(files.contains("./a.py"));
  EXPECT_FALSE(files.contains("./b.py"));
  EXPECT_EQ(testing_support::differences(testing_support::rows_of(open()),
                                         testing_support::clean_index_of(root(), temp_.path() / "clean")),
            "");
  ::unsetenv("CVN_MAX_FILE_BYTES");
}

// Files written over their stored graphs go in groups of one transaction:
// each file's replacement reads what the files before it in the group
// wrote (the include nodes they share, the callers their names bring), so
// the graph must come out as a clean index of the same files, whether the
// run is an incremental one (files changed) or a whole re-index resumed
// over the stored graph (its state gone).
class GroupedRewrite : public testing_support::IndexProjectTest {
 protected:
  // Headers and sources that include them and call each other's functions,
  // and Python modules that import each other: rows shared between files.
  void write_project(const std::string& suffix) const {
    for (int i = 0; i < 12; ++i) {
      const std::string n = std::to_string(i), next = std::to_string((i + 1) % 12);
      write("inc/h" + n + ".h", "#include \"h" + next + ".h\"\nint shared" + n + suffix + "(int x);\n");
      write("src/c" + n + ".c", "#include \"../inc/h" + n + ".h\"\n" + std::string(i % 3 == 0 ? "\n" : "") +
                                    "int shared" + n + suffix + "(int x) { return shared" + next + suffix +
                                    "(x) + 1; }\nstatic int local" + n + "(void) { return shared" + n + suffix +
                                    "(2); }\n");
      write("py/m" + n + ".py", "from py.m" + next + " import f" + next + suffix + "\n" +
                                    std::string(i % 4 == 0 ? "\n" : "") + "\n\ndef f" + n + suffix +
                                    "(a):\n    return f" + next + suffix + "(a)\n");
    }
  }
  std::string clean_differences() const {
    return testing_support::differences(testing_support::rows_of(open()),
                                        testing_support::clean_index_of(root(), temp_.path() / "clean"));
  }
};

TEST_F(GroupedRewrite, IncrementalWholeAndResumedRewritesLeaveTheGraphACleanIndexGives) {
  write_project("");
  ASSERT_TRUE(index().written.has_value());

  // A few files changed: an incremental run.
  write("src/c3.c", "#include \"../inc/h4.h\"\nint shared3(int x) { return shared4(x) * 2; }\n");
  write("py/m2.py", "from py.m5 import f5\n\n\ndef f2(a):\n    return f5(a)\n");
  remove("src/c5.c");
  auto incremental = index();
  ASSERT_TRUE(incremental.written.has_value()) << incremental.written.error().message();
  EXPECT_NE(incremental.err.find("Incremental reindex"), std::string::npos) << incremental.err;
  EXPECT_EQ(clean_differences(), "");

  // Every file changed (names, lines, calls) and one new: the whole tree
  // is indexed again over the stored graph.
  write_project("_v2");
  write("src/extra.c", "#include \"../inc/h5.h\"\nint extra(void) { return shared5_v2(1); }\n");
  auto whole = index();
  ASSERT_TRUE(whole.written.has_value()) << whole.written.error().message();
  EXPECT_NE(whole.err.find("full reindex"), std::string::npos) << whole.err;
  EXPECT_EQ(clean_differences(), "");

  // The state gone: every stored file is written over its graph again,
  // most of them unchanged.
  write("src/c1.c", "#include \"../inc/h2.h\"\nint moved_here(int x) { return shared2_v2(x); }\n");
  std::filesystem::remove(state_file());
  auto resumed = index();
  ASSERT_TRUE(resumed.written.has_value()) << resumed.written.error().message();
  EXPECT_EQ(clean_differences(), "");
}

// A file whose write fails part-way through a group rolls the group back:
// every other file of the group is written again on its own, and only the
// file at fault keeps its old graph, to be offered again by the next run.
TEST_F(GroupedRewrite, AFailedWriteInAGroupLosesOnlyThatFile) {
  write_project("");
  ASSERT_TRUE(index().written.has_value());
  write_project("_v2");

  auto real = open();
  auto store = std::make_unique<testing_support::ForwardingGraphStore>(real.store());
  int failures = 0;
  store->before_write = [&failures](const backend::FileGraph& file) -> base::Status {
    if (file.file_path == "./py/m7.py") {
      ++failures;
      return base::fail("disk full");
    }
    return {};
  };
  backend::Backend graph(std::move(store));
  auto run = index(graph);
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_EQ(*run.written, 35u);
  EXPECT_GE(failures, 1);
  std::set<std::string> names;
  if (auto nodes = open().all_nodes())
    for (const auto& node : *nodes) names.insert(node.name);
  EXPECT_TRUE(names.contains("f6_v2"));
  EXPECT_TRUE(names.contains("f8_v2"));
  EXPECT_TRUE(names.contains("shared0_v2"));
  EXPECT_TRUE(names.contains("f7"));
  EXPECT_FALSE(names.contains("f7_v2"));

  auto next = index();
  ASSERT_TRUE(next.written.has_value()) << next.written.error().message();
  EXPECT_EQ(*next.written, 1u);
  EXPECT_EQ(clean_differences(), "");
}

}  // namespace
