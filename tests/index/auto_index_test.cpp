// The index run end to end on a real project and a real embedded graph:
// what a first run stores, that an unchanged project costs nothing, how
// edits, additions and deletions reach the graph, and that an edit made
// while a file is being indexed is picked up by the next run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "backend/graph_generation.h"
#include "base/atomic_file.h"
#include "index/build_configuration_file.h"
#include "index/forwarding_graph_store.h"
#include "index/index_project_fixture.h"
#include "index/index_state.h"
#include "index/quiet_index.h"
#include "index/structure_cache.h"
#include "parse/build_configuration.h"
#include "parse/file_graph.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing_support::ForwardingGraphStore;
using testing_support::IndexProjectTest;

std::string fn(std::string_view path, std::string_view name) {
  return graph::node_id(path, parser::NodeKind::Function, name);
}

// Whether a write holds the graph of `path` (writes may carry several files).
bool touches(const backend::FileGraph& write, std::string_view path) {
  for (const auto& node : write.nodes)
    if (node.file_path == path) return true;
  return false;
}

const std::set<std::string> kFixtureFiles = {"./cmd/tool.go", "./distance.py", "./src/main.py", "./src/util.py",
                                             "./web/app.js"};

class AutoIndexTest : public IndexProjectTest {
 protected:
  nlohmann::json state() const {
    auto text = base::read_file(state_file());
    EXPECT_TRUE(text.has_value());
    return nlohmann::json::parse(text.value_or("{}"));
  }
};

TEST_F(AutoIndexTest, FirstRunIndexesEverySourceFileAndLinksCallsAcrossFiles) {
  write_fixture();
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_EQ(*run.written, 5u);
  EXPECT_THAT(run.err, HasSubstr("Auto-indexing project (5 files)...\n"));
  EXPECT_THAT(run.err, HasSubstr("Indexing: 2 parsers + 1 writer ("));
  EXPECT_THAT(run.err, HasSubstr("Progress: 5/5 files processed\n"));
  EXPECT_THAT(run.err, HasSubstr("Indexing complete: 5 files indexed\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("Change detection")));

  auto graph = open();
  // Ignored folders, hidden folders, dependency and build folders never
  // reach the graph; "distance.py" is not taken for the "dist" folder.
  EXPECT_EQ(graph_files(graph), kFixtureFiles);
  EXPECT_TRUE(has_edge(graph, fn("./src/main.py", "run"), fn("./src/util.py", "helper"), "CALLS"));
  EXPECT_TRUE(has_edge(graph, fn("./web/app.js", "main"), fn("./web/app.js", "greet"), "CALLS"));
  EXPECT_TRUE(has_edge(graph, graph::node_id("./src/util.py", parser::NodeKind::File, "./src/util.py"),
                       fn("./src/util.py", "helper"), "CONTAINS"));
  auto counts = graph.counts();
  ASSERT_TRUE(counts.has_value());

  // The state lists every file in the stored form, with the graph's counts.
  nlohmann::json saved = state();
  std::set<std::string> keys;
  for (const auto& [key, value] : saved["file_hashes"].items()) keys.insert(key);
  EXPECT_EQ(keys, kFixtureFiles);
  EXPECT_EQ(saved["node_count"], counts->nodes);
  EXPECT_EQ(saved["edge_count"], counts->edges);
  EXPECT_EQ(saved["schema_version"], 6);
  EXPECT_TRUE(std::filesystem::exists(root() / ".cvn" / "structure.json"));
}

TEST_F(AutoIndexTest, SecondRunWithoutChangesWritesNothing) {
  write_fixture();
  ASSERT_TRUE(index().written.has_value());
  const std::string before = base::read_file(state_file()).value_or("");

  auto run = index();
  ASSERT_TRUE(run.written.has_value());
  EXPECT_EQ(*run.written, 0u);
  EXPECT_THAT(run.err, HasSubstr("Change detection: Changes: 0 added, 0 modified, 0 deleted (5 unchanged) \u2014 "
                                 "0.0% of project (last index: just now)\n"));
  EXPECT_THAT(run.err, HasSubstr("No changes detected \u2014 skipping reindex (5 files already current)\n"));
  EXPECT_THAT(run.err, Not(HasSubstr("Indexing:")));
  EXPECT_EQ(base::read_file(state_file()).value_or(""), before);
}

// The project's .cvn folder removed (`git clean -x`) while the graph in the
// cache stayed: the run finds no change, and the structure file it leaves
// says so, or the watcher's first look would index every file again after
// the run has said it is done, the graph short of their links meanwhile.
TEST_F(AutoIndexTest, ARunWithoutChangesAfterTheStructureFileWentMarksEveryFileCurrent) {
  write_fixture();
  ASSERT_TRUE(index().written.has_value());
  std::filesystem::remove_all(root() / ".cvn");

  auto run = index();
  ASSERT_TRUE(run.written.has_value());
  EXPECT_EQ(*run.written, 0u);
  EXPECT_THAT(run.err, HasSubstr("No changes detected"));
  indexing::StructureCache watcher_view(root(), {});
  ASSERT_TRUE(watcher_view.load_or_scan_structure());
  for (const std::string& file : kFixtureFiles) EXPECT_FALSE(watcher_view.needs_reindex(file)) << file;
  // A file edited since is still seen as changed.
  write("src/util.py", "def other():\n    return 2\n");
  EXPECT_TRUE(watcher_view.needs_reindex("./src/util.py"));
}

// A structure file saved while the ignore rules left every file out lists
// none of them, which its own entries cannot show as stale: the first run
// once the rules let them in marks each current all the same, or the
// watcher's first look would index the whole tree a second time.
TEST_F(AutoIndexTest, AFirstRunOverAStructureFileThatListedNoneOfItsFilesMarksThemCurrent) {
  write_fixture();
  write(".gitignore", "/*\n");
  auto ignored = index();
  ASSERT_TRUE(ignored.written.has_value());
  ASSERT_EQ(*ignored.written, 0u);
  {
    indexing::StructureCache saved(root(), {});
    ASSERT_TRUE(saved.load_or_scan_structure());
    ASSERT_EQ(saved.file_count(), 0u);
  }
  remove(".gitignore");

  auto run = index();
  ASSERT_TRUE(run.written.has_value());
  EXPECT_GE(*run.written, kFixtureFiles.size());
  indexing::StructureCache watcher_view(root(), {});
  ASSERT_TRUE(watcher_view.load_or_scan_structure());
  for (const std::string& file : kFixtureFiles) EXPECT_FALSE(watcher_view.needs_reindex(file)) << file;
}

TEST_F(AutoIndexTest, IncrementalRunAppliesEditsAdditionsAndDeletions) {
  write_fixture();
  for (int i = 0; i < 8; ++i) write("pkg/p" + std::to_string(i) + ".py", "def p" + std::to_string(i) + "():\n    return 0\n");
  ASSERT_TRUE(index().written.has_value());

  write("src/util.py", "def helper(x):\n    return x + 1\n\n\ndef helper_two():\n    return 2\n");
  write("src/new.py", "from util import helper_two\n\n\ndef fresh():\n    return helper_two()\n");
  remove("distance.py");

  const std::uint64_t nodes_before = backend::node_generation();
  auto run = index();
  ASSERT_TRUE(run.written.has_value()) << run.written.error().message();
  EXPECT_EQ(*run.written, 2u);
  // The run names what it wrote, for copies kept in memory to read back
  // those files alone ("" would be the nodes of no file, a pass's own).
  auto named = backend::files_written_since(nodes_before);
  ASSERT_TRUE(named);
  named->erase("");
  EXPECT_EQ(*named, (std::set<std::string>{"./distance.py", "./src/new.py", "./src/util.py"}));
  EXPECT_THAT(run.err, HasSubstr("Changes: 1 added, 1 modified, 1 deleted (11 unchanged)"));
  EXPECT_THAT(run.err, HasSubstr("Incremental reindex: 3 changed files only\n"));
  EXPECT_THAT(run.err, HasSubstr("Incremental reindex complete: 2 files reindexed\n"));

  auto graph = open();
  auto files = graph_files(graph);
  EXPECT_FALSE(files.contains("./distance.py"));
  EXPECT_TRUE(files.contains("./src/new.py"));
  EXPECT_TRUE(has_edge(graph, fn("./src/new.py", "fresh"), fn("./src/util.py", "helper_two"), "CALLS"));
  // The unchanged caller keeps its link into the re-written file.
  EXPECT_TRUE(has_edge(graph, fn("./src/main.py", "run"), fn("./src/util.py", "helper"), "CALLS"));

  nlohmann::json saved = state();
  EXPECT_FALSE(saved["file_hashes"].contains("./distance.py"));
  EXPECT_TRUE(saved["file_hashes"].contains("./src/new.py"));
  EXPECT_EQ(base::read_file(root() / ".cvn" / "bio_dirty.txt").value_or(""),
            "./src/new.py\n./src/util.py\n./distance.py\n");
}

// A server's watcher takes a restart's changes in itself: the run only
// names them, and leaves the graph and the recorded state as they were, so
// that a server stopped before its watcher took them in finds them again.
// A change of a quarter of the files or more is still indexed by the run.
TEST_F(AutoIndexTest, ChangesHandedOverAreNamedAndLeftUnwritten) {
  write_fixture();
  for (int i = 0; i < 8; ++i) write("pkg/p" + std::to_string(i) + ".py", "def p" + std::to_string(i) + "():\n    return 0\n");
  ASSERT_TRUE(index().written.has_value());
  const nlohmann::json before = state();

  write("src/util.py", "def helper_two():\n    return 2\n");
  write("src/new.py", "def fresh():\n    return 3\n");
  remove("distance.py");
  indexing::ChangeSet handed;
  {
    auto graph = open();
    ::testing::internal::CaptureStderr();
    auto written = backend::auto_index(graph, config(), nullptr, &handed);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(*written, 0u);
    EXPECT_THAT(err, HasSubstr("Handing 3 changed files to the watcher\n"));
    EXPECT_THAT(err, Not(HasSubstr("Incremental reindex")));
    EXPECT_EQ(handed.added, std::vector<std::string>{"./src/new.py"});
    EXPECT_EQ(handed.modified, std::vector<std::string>{"./src/util.py"});
    EXPECT_EQ(handed.deleted, std::vector<std::string>{"./distance.py"});
    EXPECT_TRUE(handed.unchanged.empty());
    auto files = graph_files(graph);
    EXPECT_TRUE(files.contains("./distance.py"));
    EXPECT_FALSE(files.contains("./src/new.py"));
  }
  EXPECT_EQ(state()["file_hashes"], before["file_hashes"]);

  // Nothing handed over when nothing changed, nor when the run indexes the
  // changes itself.
  auto unchanged_graph = open();
  write("src/util.py", "def helper(x):\n    return x + 1\n");
  write("distance.py", "def far():\n    return 1\n");
  remove("src/new.py");
  indexing::ChangeSet none;
  ASSERT_TRUE(backend::auto_index(unchanged_graph, config(), nullptr, &none).has_value());
  EXPECT_TRUE(none.added.empty() && none.modified.empty() && none.deleted.empty());
  for (int i = 0; i < 8; ++i) write("pkg/p" + std::to_string(i) + ".py", "def q():\n    return 1\n");
  indexing::ChangeSet many;
  ::testing::internal::CaptureStderr();
  auto written = backend::auto_index(unchanged_graph, config(), nullptr, &many);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, 13u) << err;
  EXPECT_TRUE(many.added.empty() && many.modified.empty() && many.deleted.empty());
}

TEST_F(AutoIndexTest, FullReindexRemovesTheGraphOfVanishedFiles) {
  write_fixture();
  ASSERT_TRUE(index().written.has_value());
  remove("web/app.js");
  remove("cmd/tool.go");

  const std::uint64_t nodes_before = backend::node_generation();
  auto run = index();
  ASSERT_TRUE(run.written.has_value());
  EXPECT_FALSE(backend::files_written_since(nodes_before)) << "a run over every file names none";
  EXPECT_THAT(run.err, HasSubstr("Significant changes detected (66.7%) \u2014 full reindex\n"));
  EXPECT_THAT(run.err, HasSubstr("Reindexing project (3 files)...\n"));
  EXPECT_EQ(graph_files(open()), (std::set<std::string>{"./distance.py", "./src/main.py", "./src/util.py"}));
}

TEST_F(AutoIndexTest, EditDuringIndexingIsPickedUpByTheNextRun) {
  write_fixture();
  auto real = open();
  ForwardingGraphStore* interposer = nullptr;
  backend::Backend graph([&] {
    auto store = std::make_unique<ForwardingGraphStore>(real.store());
    interposer = store.get();
    return store;
  }());
  // The user saves util.py after the worker read it, before the run ends.
  interposer->before_write = [&](const backend::FileGraph& file) -> base::Status {
    if (touches(file, "./src/util.py")) write("src/util.py", "def helper(x, y):\n    return x + y\n");
    return {};
  };
  ASSERT_TRUE(index(graph).written.has_value());

  auto run = index();
  ASSERT_TRUE(run.written.has_value());
  EXPECT_THAT(run.err, HasSubstr("Changes: 0 added, 1 modified, 0 deleted (4 unchanged)"));
  EXPECT_EQ(*run.written, 1u);
}

TEST_F(AutoIndexTest, FileWhoseWriteFailedIsOfferedAgain) {
  write_fixture();
  auto real = open();
  auto store = std::make_unique<ForwardingGraphStore>(real.store());
  store->before_write = [](const backend::FileGraph& file) -> base::Status {
    if (touches(file, "./cmd/tool.go")) return base::fail("disk full");
    return {};
  };
  backend::Backend graph(std::move(store));
  auto first = index(graph);
  ASSERT_TRUE(first.written.has_value());
  EXPECT_EQ(*first.written, 4u);
  EXPECT_FALSE(state()["file_hashes"].contains("./cmd/tool.go"));
  // Written in the same transaction as the failed file or not, every other
  // file's graph is there.
  std::set<std::string> others = kFixtureFiles;
  others.erase("./cmd/tool.go");
  EXPECT_EQ(graph_files(open()), others);

  auto second = index();
  ASSERT_TRUE(second.written.has_value());
  EXPECT_THAT(second.err, HasSubstr("Changes: 1 added, 0 modified, 0 deleted (4 unchanged)"));
  EXPECT_TRUE(graph_files(open()).contains("./cmd/tool.go"));
}

TEST_F(AutoIndexTest, QuietIndexLeavesOutInformationalLines) {
  write_fixture();
  indexing::QUIET_INDEX.store(true);
  auto run = index();
  indexing::QUIET_INDEX.store(false);
  ASSERT_TRUE(run.written.has_value());
  EXPECT_EQ(run.err, "Auto-indexing project (5 files)...\n");
}

TEST_F(AutoIndexTest, EveryFileDeletedEmptiesTheGraph) {
  write("a.py", "def a():\n    return 1\n");
  ASSERT_TRUE(index().written.has_value());
  remove("a.py");
  auto run = index();
  ASSERT_TRUE(run.written.has_value());
  EXPECT_THAT(run.err, HasSubstr("Incremental reindex: 1 changed files only\n"));
  EXPECT_TRUE(graph_files(open()).empty());
  EXPECT_TRUE(state()["file_hashes"].empty());
}

}  // namespace

namespace {

TEST_F(AutoIndexTest, AnalysisPassesAddTheirNodesToTheFileGraph) {
  write("src/db.py",
        "import os\n\n\ndef load(cur):\n    url = os.getenv(\"API_URL\")\n"
        "    cur.execute(\"SELECT id FROM users\")\n    return url\n");
  // A second file touching the same table shares its node.
  write("src/report.py", "def count(cur):\n    cur.execute(\"SELECT count(*) FROM users\")\n");
  auto run = index();
  ASSERT_TRUE(run.written.has_value());
  EXPECT_EQ(*run.written, 2u);
  auto nodes = open().all_nodes();
  ASSERT_TRUE(nodes.has_value());
  std::set<std::string> ids;
  for (const auto& node : *nodes) ids.insert(node.id);
  EXPECT_TRUE(ids.contains("env:API_URL"));
  EXPECT_TRUE(ids.contains("table:users"));
}

}  // namespace

namespace {

TEST_F(AutoIndexTest, InheritanceAcrossFilesIsLinkedByTheRun) {
  write("a.py", "class Base:\n    pass\n");
  write("b.py", "from a import Base\n\n\nclass Child(Base):\n    pass\n");
  auto run = index();
  ASSERT_TRUE(run.written.has_value());
  EXPECT_THAT(run.err, HasSubstr("Cross-file inheritance resolution: 1 edges created\n"));
  EXPECT_TRUE(has_edge(open(), graph::node_id("./b.py", parser::NodeKind::Class, "Child"),
                       graph::node_id("./a.py", parser::NodeKind::Class, "Base"), "EXTENDS"));
}

}  // namespace

namespace {

std::set<std::string> relations(const backend::Backend& graph) {
  std::set<std::string> found;
  if (auto edges = graph.all_edges())
    for (const auto& edge : *edges) found.insert(edge.relation);
  return found;
}

TEST_F(AutoIndexTest, FlowAndTaintPassesFollowTheirSwitchesPerRun) {
  const std::string source =
      "import os\n\n\ndef handler(request):\n    cmd = request.args.get(\"c\")\n    if cmd:\n"
      "        os.system(cmd)\n    return cmd\n";
  write("app.py", source);
  {
    testing_support::ScopedVariable taint("CV_TAINT", " Off ");
    testing_support::ScopedVariable cfg("CV_CFG", "no");
    ASSERT_TRUE(index().written.has_value());
    auto found = relations(open());
    EXPECT_FALSE(found.contains("TAINTS"));
    EXPECT_FALSE(found.contains("TRUE_BRANCH"));
    EXPECT_TRUE(found.contains("DEF_USE"));
  }
  // Switched on again (unset), the next run of the file writes them.
  write("app.py", source + "\n\ndef other():\n    return 1\n");
  ASSERT_TRUE(index().written.has_value());
  auto found = relations(open());
  EXPECT_TRUE(found.contains("TAINTS"));
  EXPECT_TRUE(found.contains("TRUE_BRANCH"));
  EXPECT_TRUE(found.contains("DEF_USE"));
}

}  // namespace

namespace {

// Enough files that the digests are shared out over several threads: every
// file still lands in its own list, in the files' order, with its own digest.
TEST(DetectChanges, ManyFilesAreSortedIntoTheirListsInOrder) {
  testing_support::TempDir dir;
  std::vector<indexing::PoolFile> files;
  indexing::IndexState state;
  std::vector<std::string> added, modified, unchanged;
  for (int i = 0; i < 500; ++i) {
    const std::string key = fmt::format("./f{:03}.py", i);
    const auto path = dir.path() / key.substr(2);
    base::write_file_atomically(path, fmt::format("x = {}\n", i)).value();
    files.push_back({.disk_path = path, .key = key});
    const std::string digest = indexing::index_file_hash(path).value();
    switch (i % 3) {
      case 0: added.push_back(key); break;
      case 1: state.file_hashes[key] = std::string(64, '0'), modified.push_back(key); break;
      default: state.file_hashes[key] = digest, unchanged.push_back(key); break;
    }
  }
  files.push_back({.disk_path = dir.path() / "missing.py", .key = "./missing.py"});
  state.file_hashes["./gone.py"] = std::string(64, 'a');

  auto detected = indexing::detect_changes(files, state);
  EXPECT_EQ(detected.changes.added, added);
  EXPECT_EQ(detected.changes.modified, modified);
  EXPECT_EQ(detected.changes.unchanged, unchanged);
  EXPECT_EQ(detected.changes.deleted, std::vector<std::string>{"./gone.py"});
  EXPECT_EQ(detected.changes.total, 501u);
  ASSERT_EQ(detected.digests.size(), 500u);
  EXPECT_EQ(detected.digests.at("./f007.py"), indexing::index_file_hash(dir.path() / "f007.py").value());
  EXPECT_FALSE(detected.digests.contains("./missing.py"));
}

}  // namespace

namespace {

TEST_F(AutoIndexTest, AFileWhoseWorkerFailsIsOfferedAgainOnTheNextRun) {
  write_fixture();
  indexing::set_worker_fault_for_testing([](const indexing::PoolFile& file) {
    if (file.key == "./src/util.py") throw std::runtime_error("worker fault");
  });
  auto first = index();
  indexing::set_worker_fault_for_testing({});
  ASSERT_TRUE(first.written.has_value()) << first.written.error().message();
  EXPECT_EQ(*first.written, 4u);
  EXPECT_FALSE(state()["file_hashes"].contains("./src/util.py"));
  EXPECT_FALSE(graph_files(open()).contains("./src/util.py"));

  auto second = index();
  ASSERT_TRUE(second.written.has_value()) << second.written.error().message();
  EXPECT_EQ(*second.written, 1u);
  EXPECT_TRUE(state()["file_hashes"].contains("./src/util.py"));
  EXPECT_EQ(graph_files(open()), kFixtureFiles);
}

}  // namespace

namespace {

// An in-tree kernel build's configuration, where the build leaves an
// arch's generic fallback out.
constexpr std::string_view kAutoconf =
    "/* Automatically generated file; DO NOT EDIT. */\n#define CONFIG_GENERIC_IOMAP 1\n#define CONFIG_64BIT 1\n";

bool has_node(const backend::Backend& graph, const std::string& id) {
  auto nodes = graph.all_nodes();
  return nodes && std::any_of(nodes->begin(), nodes->end(), [&](const auto& node) { return node.id == id; });
}

}  // namespace

// A configured C tree is read as its build compiles it: the fallback that
// `#ifndef CONFIG_GENERIC_IOMAP` guards is none of its code, and no call
// goes there. Configured after its first index, or no longer, the tree is
// read again whole; with the same configuration nothing is.
TEST_F(AutoIndexTest, AConfiguredCTreeIsReadAsItsBuildAndAgainWholeWhenItsConfigurationChanges) {
  indexing::forget_build_configurations();
  write("include/asm-generic/io.h",
        "#ifndef CONFIG_GENERIC_IOMAP\nstatic inline unsigned ioread32(void *p) { return 0; }\n#endif\n");
  write("drivers/gpio/mmio.c", "#include <asm-generic/io.h>\nunsigned mmio_read(void *p) { return ioread32(p); }\n");
  const std::string fallback = fn("./include/asm-generic/io.h", "ioread32");
  const std::string caller = fn("./drivers/gpio/mmio.c", "mmio_read");
  auto plain = index();
  ASSERT_TRUE(plain.written.has_value()) << plain.written.error().message();
  EXPECT_TRUE(has_edge(open(), caller, fallback, "CALLS"));
  const std::filesystem::path recorded = state_file().parent_path() / "index_state.configuration";
  EXPECT_FALSE(std::filesystem::exists(recorded));

  write("include/generated/autoconf.h", std::string(kAutoconf));
  indexing::forget_build_configurations();
  auto configured = index();
  ASSERT_TRUE(configured.written.has_value()) << configured.written.error().message();
  EXPECT_THAT(configured.err, HasSubstr("Build configuration changed: indexing every file again\n"));
  {
    auto graph = open();
    EXPECT_FALSE(has_node(graph, fallback));
    EXPECT_FALSE(has_edge(graph, caller, fallback, "CALLS"));
    EXPECT_TRUE(has_node(graph, caller));
  }
  EXPECT_EQ(base::read_file(recorded).value_or(""), parser::read_autoconf(kAutoconf)->digest + "\n");
  EXPECT_EQ(indexing::recorded_build_configuration(state_file()), parser::read_autoconf(kAutoconf)->digest);

  indexing::forget_build_configurations();
  auto again = index();
  ASSERT_TRUE(again.written.has_value());
  EXPECT_EQ(*again.written, 0u);
  EXPECT_THAT(again.err, Not(HasSubstr("Build configuration changed")));

  remove("include/generated/autoconf.h");
  indexing::forget_build_configurations();
  auto unconfigured = index();
  ASSERT_TRUE(unconfigured.written.has_value());
  EXPECT_THAT(unconfigured.err, HasSubstr("Build configuration changed: indexing every file again\n"));
  EXPECT_TRUE(has_edge(open(), caller, fallback, "CALLS"));
  EXPECT_FALSE(std::filesystem::exists(recorded));
}

// A C tree with an options header of its own (a `config.h` listing the
// switches off by default commented out) is read as the build with those
// options: the code of a switch left off is none of the graph, nor are
// calls into it, and the code of one on is; a switch another file sets
// itself stays undecided. An edit of the header reads the tree again.
TEST_F(AutoIndexTest, ACTreesOptionsHeaderDecidesTheBranchesOfItsSwitches) {
  indexing::forget_build_configurations();
  std::string options = "#ifndef LIB_CONFIG_H\n#define LIB_CONFIG_H\n#define LIB_AES_C\n//#define LIB_PLATFORM_MEMORY\n"
                        "//#define LIB_SELF_TEST\n";
  for (int i = 0; i < 20; ++i) options += "//#define LIB_FEATURE_" + std::to_string(i) + "\n";
  options += "#endif\n";
  write("include/lib/config.h", options);
  write("library/platform.c", "#include \"lib/config.h\"\n#if defined(LIB_PLATFORM_MEMORY)\n"
                              "void lib_free(void *p) {}\n#endif\n#if defined(LIB_AES_C)\nint aes_run(void) { return 0; }\n"
                              "#else\nint aes_stub(void) { return 0; }\n#endif\n");
  write("library/user.c", "#include \"lib/config.h\"\nvoid lib_free(void *p);\nint aes_run(void);\n"
                          "void release(void *p) { lib_free(p); aes_run(); }\n");
  write("tests/self.c", "#define LIB_SELF_TEST\n#include \"lib/config.h\"\n#ifdef LIB_SELF_TEST\n"
                        "int self_test(void) { return 1; }\n#endif\n");
  const std::string hook = fn("./library/platform.c", "lib_free");
  auto first = index();
  ASSERT_TRUE(first.written.has_value()) << first.written.error().message();
  {
    auto graph = open();
    EXPECT_FALSE(has_node(graph, hook));
    EXPECT_FALSE(has_edge(graph, fn("./library/user.c", "release"), hook, "CALLS"));
    EXPECT_TRUE(has_edge(graph, fn("./library/user.c", "release"), fn("./library/platform.c", "aes_run"), "CALLS"));
    EXPECT_FALSE(has_node(graph, fn("./library/platform.c", "aes_stub")));
    EXPECT_TRUE(has_node(graph, fn("./tests/self.c", "self_test")));
  }

  std::string memory = options;
  memory.replace(memory.find("//#define LIB_PLATFORM_MEMORY"), 29, "#define LIB_PLATFORM_MEMORY");
  write("include/lib/config.h", memory);
  indexing::forget_build_configurations();
  auto edited = index();
  ASSERT_TRUE(edited.written.has_value()) << edited.written.error().message();
  EXPECT_THAT(edited.err, HasSubstr("Build configuration changed: indexing every file again\n"));
  EXPECT_TRUE(has_edge(open(), fn("./library/user.c", "release"), hook, "CALLS"));
  indexing::forget_build_configurations();
}

// On a configured tree a header's constant of capitals whose body calls
// (x86's `TASK_SIZE`) runs that call where a source reads it, unless the
// source defines a constant of that name itself, also through another
// header's function-like macro of capitals that calls (md's
// `IOPRIO_DEFAULT`); a plain constant beside it, or one of a macro that
// calls nothing (`BIT(3)`), costs no record. Without a configuration such
// a read links nothing.
TEST_F(AutoIndexTest, AConfiguredTreesHeaderConstantsThatCallRunTheirCallsWhereSourcesReadThem) {
  indexing::forget_build_configurations();
  write("include/linux/sched.h",
        "static inline unsigned long task_size_max(void) { return 1; }\n#  define TASK_SIZE \\\n\t(task_size_max())\n"
        "#define PAGE_MASK (~0UL)\n");
  write("include/uapi/linux/ioprio.h", "static inline int ioprio_value(int c, int l) { return c + l; }\n"
                                      "#define IOPRIO_PRIO_VALUE(c, l) ioprio_value(c, l)\n#define BIT(n) (1 << (n))\n");
  write("include/linux/ioprio.h", "#include <uapi/linux/ioprio.h>\n#define IOPRIO_DEFAULT IOPRIO_PRIO_VALUE(0, 0)\n"
                                  "#define IOPRIO_MASK BIT(3)\n");
  write("mm/mmap.c", "#include <linux/sched.h>\n#include <linux/ioprio.h>\n"
                     "unsigned long limit(void) { return TASK_SIZE - PAGE_MASK; }\n"
                     "int prio(void) { return IOPRIO_DEFAULT + IOPRIO_MASK; }\n");
  write("drivers/own.c",
        "#include <linux/sched.h>\n#undef TASK_SIZE\n#define TASK_SIZE 4096\nunsigned long own(void) { return TASK_SIZE; }\n");
  write("include/generated/autoconf.h", std::string(kAutoconf));
  const std::string callee = fn("./include/linux/sched.h", "task_size_max");
  const std::string limit = fn("./mm/mmap.c", "limit");
  auto configured = index();
  ASSERT_TRUE(configured.written.has_value()) << configured.written.error().message();
  auto calls_of = [&](const std::string& caller) {
    std::vector<std::string> targets;
    if (auto edges = open().all_edges())
      for (const auto& edge : *edges)
        if (edge.source == caller && edge.relation == "CALLS") targets.push_back(edge.target);
    return targets;
  };
  EXPECT_THAT(calls_of(limit), ElementsAre(callee));
  EXPECT_THAT(calls_of(fn("./drivers/own.c", "own")), IsEmpty());
  // (Through another header's function-like macro of capitals, one level.)
  EXPECT_THAT(calls_of(fn("./mm/mmap.c", "prio")), ElementsAre(fn("./include/uapi/linux/ioprio.h", "ioprio_value")));
  // (The names are part of the configuration's digest.)
  EXPECT_NE(indexing::recorded_build_configuration(state_file()), parser::read_autoconf(kAutoconf)->digest);

  remove("include/generated/autoconf.h");
  indexing::forget_build_configurations();
  auto unconfigured = index();
  ASSERT_TRUE(unconfigured.written.has_value());
  EXPECT_THAT(calls_of(limit), IsEmpty());
}

// On a configured tree, a header's `static inline` that the build compiles
// by the configuration's word (`#else` of `#ifdef CONFIG_KCSAN`, which the
// configuration leaves unset) is the call's target, not the definition of
// a source that includes the header, which that build cannot compile
// beside it; on a tree without a configuration the source's still wins.
TEST_F(AutoIndexTest, AConfiguredTreesBuiltInlineWinsOverTheSourceItStandsInFor) {
  indexing::forget_build_configurations();
  write("include/linux/kcsan-checks.h",
        "#ifndef _KCSAN_CHECKS_H\n#define _KCSAN_CHECKS_H\n#ifdef CONFIG_KCSAN\nvoid kcsan_next(int n);\n#else\n"
        "static inline void kcsan_next(int n) { }\n#endif\n#endif\n");
  write("kernel/kcsan/core.c", "#include <linux/kcsan-checks.h>\nvoid kcsan_next(int n) { n++; }\n");
  write("kernel/sched/user.c", "#include <linux/kcsan-checks.h>\nvoid reader(void) { kcsan_next(1); }\n");
  const std::string stub = fn("./include/linux/kcsan-checks.h", "kcsan_next");
  const std::string source = fn("./kernel/kcsan/core.c", "kcsan_next");
  const std::string caller = fn("./kernel/sched/user.c", "reader");
  auto plain = index();
  ASSERT_TRUE(plain.written.has_value()) << plain.written.error().message();
  EXPECT_TRUE(has_edge(open(), caller, source, "CALLS"));
  write("include/generated/autoconf.h", std::string(kAutoconf));
  indexing::forget_build_configurations();
  auto configured = index();
  ASSERT_TRUE(configured.written.has_value()) << configured.written.error().message();
  auto graph = open();
  EXPECT_TRUE(has_edge(graph, caller, stub, "CALLS"));
  EXPECT_FALSE(has_edge(graph, caller, source, "CALLS"));
}
