// The watch loop over a real project folder with real inotify: files
// edited, added, renamed and deleted reach the graph one by one; ignored
// files never do; failed removals are retried; the structure cache is only
// rewritten when it changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "backend/graph_generation.h"
#include "index/change_walk.h"
#include "index/source_collection.h"
#include "index/watch_fixture.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"

namespace {

namespace fs = std::filesystem;
using watch_testing::eventually;
using watch_testing::graph_names;
using watch_testing::WatchedProject;
using namespace std::chrono_literals;

TEST(WatchLoop, EditAddRenameAndDeleteReachTheGraphOneByOne) {
  WatchedProject project;
  project.write("src/a.py", "def alpha():\n    return 1\n");
  project.write("lib/util.js", "function helper() { return 2; }\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/a.py") && project.has_file("./lib/util.js"); }));
  EXPECT_EQ(graph_names(project.backend(), "./src/a.py").count("alpha"), 1u);

  // Edit: the new function replaces the old one.
  std::uint64_t generation = backend::graph_generation();
  project.write("src/a.py", "def beta():\n    return 2\n");
  ASSERT_TRUE(eventually([&] { return graph_names(project.backend(), "./src/a.py").count("beta") == 1; }));
  EXPECT_EQ(graph_names(project.backend(), "./src/a.py").count("alpha"), 0u);
  EXPECT_GT(backend::graph_generation(), generation);

  // Add a file in a folder created after the start.
  project.write("src/new/b.py", "def gamma():\n    pass\n");
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/new/b.py"); }));

  // Rename: the old path's nodes go, the new path's arrive.
  fs::rename(project.root() / "src/new/b.py", project.root() / "src/new/c.py");
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/new/c.py") && !project.has_file("./src/new/b.py"); }));

  // Delete.
  fs::remove(project.root() / "lib/util.js");
  ASSERT_TRUE(eventually([&] { return !project.has_file("./lib/util.js"); }));

  // A folder moved out of the project takes its files with it.
  fs::rename(project.root() / "src/new", project.root().parent_path() / "moved_out");
  ASSERT_TRUE(eventually([&] { return !project.has_file("./src/new/c.py"); }));

  project.stop();
  auto cached = project.cached_files();
  EXPECT_TRUE(cached.contains("./src/a.py"));
  EXPECT_FALSE(cached.contains("./src/new/b.py"));
  EXPECT_FALSE(cached.contains("./src/new/c.py"));
  EXPECT_FALSE(cached.contains("./lib/util.js"));
}

bool calls_target(const backend::Backend& backend) {
  auto callers = backend.callers_of("target");
  return callers && std::find(callers->begin(), callers->end(), "caller") != callers->end();
}

// A project folder removed while it is watched (with the cache folder of
// its graph's files) is not made again: no structure cache in a new .cvn,
// no index state or summaries in a new cache folder. The loop says once
// that the folder is gone, and stops cleanly.
TEST(WatchLoop, AProjectFolderRemovedWhileWatchedIsNotMadeAgain) {
  WatchedProject project;
  project.write("a.py", "def f():\n    return g()\n\ndef g():\n    return 1\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return project.has_file("./a.py"); }));
  const fs::path cache = project.root().parent_path() / "cache";
  ASSERT_TRUE(eventually([&] { return fs::exists(cache); }));  // the idle task's index state
  // The loop may be writing a file there as the folders go (its structure
  // cache's temp sibling, renamed into place): a removal that meets such a
  // file half-way is tried again until both folders are gone.
  ASSERT_TRUE(eventually([&] {
    std::error_code ignored;
    fs::remove_all(project.root(), ignored);
    fs::remove_all(cache, ignored);
    return !fs::exists(project.root()) && !fs::exists(cache);
  }));
  EXPECT_TRUE(eventually([&] { return project.loop().root_gone(); }, 30s));
  project.stop();
  EXPECT_FALSE(fs::exists(project.root()));
  EXPECT_FALSE(fs::exists(cache));
}

// Standard error sent to a file for the life of the object, so a test can
// wait for a line the loop writes.
class StderrToFile {
 public:
  explicit StderrToFile(fs::path file) : file_(std::move(file)) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~StderrToFile() {
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
  }
  std::string text() const {
    std::fflush(stderr);
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  fs::path file_;
  int saved_ = -1;
};

// A store whose file was removed while it was open (the cache cleared
// under a running server) gets no index state: the folder the state would
// go in is not made again for a graph that is no longer there.
TEST(WatchLoop, AStoreWhoseFileWasRemovedGetsNoIndexState) {
  WatchedProject project;
  project.write("a.py", "def f():\n    return 1\n");
  const fs::path cache = project.root().parent_path() / "cache";
  ASSERT_FALSE(fs::exists(cache));
  ASSERT_TRUE(fs::remove(project.root().parent_path() / "graph.datalog"));
  const StderrToFile log(project.root().parent_path() / "stderr.txt");
  project.start();
  ASSERT_TRUE(eventually([&] { return log.text().find("Index state") != std::string::npos; }, 60s));
  project.stop();
  EXPECT_FALSE(fs::exists(cache));
}

TEST(WatchLoop, CallsAcrossFilesAreLinkedAgainAfterAnEdit) {
  WatchedProject project;
  project.write("src/lib.py", "def target():\n    return 1\n");
  project.write("src/app.py", "def caller():\n    return target()\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return calls_target(project.backend()); }));

  // Rewriting the calling file replaces its edges; once the queue is quiet
  // again the call is linked again.
  project.write("src/app.py", "def caller():\n    x = 2\n    return target()\n");
  ASSERT_TRUE(eventually([&] { return graph_names(project.backend(), "./src/app.py").contains("caller") &&
                                      project.loop().cache().indexed_hash(project.root() / "src/app.py"); }));
  EXPECT_TRUE(eventually([&] { return calls_target(project.backend()); }));
}

bool calls_from(const backend::Backend& backend, const std::string& callee, const std::string& caller) {
  auto callers = backend.callers_of(callee);
  return callers && std::find(callers->begin(), callers->end(), caller) != callers->end();
}

// With the idle relinking held off for good, whatever links an edited
// file's calls into other files is the file's own job.
TEST(WatchLoop, AnEditedFilesCallsIntoOtherFilesAreLinkedWithItsJob) {
  WatchedProject project;
  project.write("src/lib.py", "def target():\n    return 1\n\n\ndef other():\n    return 2\n");
  project.write("src/app.py", "def caller():\n    return 0\n");
  project.start(20, watcher::IdleTiming{.check_period = std::chrono::hours(1)});
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/lib.py") && project.has_file("./src/app.py"); }));

  // A new caller, and a new call of an existing one.
  project.write("src/app.py", "def caller():\n    return target()\n\n\ndef fresh(x):\n    return other() + x\n");
  EXPECT_TRUE(eventually([&] { return calls_from(project.backend(), "target", "caller"); }));
  EXPECT_TRUE(eventually([&] { return calls_from(project.backend(), "other", "fresh"); }));

  // A call taken out goes with the edit too; the one kept stays.
  project.write("src/app.py", "def caller():\n    return target()\n\n\ndef fresh(x):\n    return x\n");
  EXPECT_TRUE(eventually([&] { return !calls_from(project.backend(), "other", "fresh"); }));
  EXPECT_TRUE(eventually([&] { return calls_from(project.backend(), "target", "caller"); }));
}

TEST(WatchLoop, FilesInIgnoredPlacesAreNeverIndexed) {
  WatchedProject project;
  project.write(".gitignore", "generated/\n*.gen.py\n");
  project.write("pkg/.gitignore", "local_*.py\n");
  project.write("generated/at_start.py", "def a():\n    pass\n");
  project.write("src/keep.py", "def keep():\n    pass\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/keep.py"); }));

  // Written while watching: below an ignored folder (the parent decides),
  // matched by a name pattern, by a nested .gitignore, in a dependency
  // folder and in a hidden folder. One ordinary file marks the end.
  project.write("generated/deep/later.py", "def b():\n    pass\n");
  project.write("src/x.gen.py", "def c():\n    pass\n");
  project.write("pkg/local_settings.py", "def d():\n    pass\n");
  project.write("node_modules/dep/index.js", "function e() {}\n");
  project.write(".hidden/h.py", "def f():\n    pass\n");
  project.write("pkg/shown.py", "def g():\n    pass\n");
  ASSERT_TRUE(eventually([&] { return project.has_file("./pkg/shown.py"); }));
  project.stop();

  EXPECT_EQ(watch_testing::graph_files(project.backend()),
            (std::set<std::string>{"./src/keep.py", "./pkg/shown.py"}));
}

// The watcher follows every folder the index run enters, `deps/` and
// `_build/` among them (a C project's vendored libraries live in deps/):
// edits and deletes there reach the graph as anywhere else, and a folder
// the index never enters (CMake's build/) stays out.
TEST(WatchLoop, FoldersTheIndexEntersAreWatchedToo) {
  WatchedProject project;
  project.write("build/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Debug\n");
  project.write("deps/lua/lapi.c", "int lua_api(void) { return 1; }\n");
  project.write("_build/gen.py", "def generated():\n    pass\n");
  project.write("src/keep.py", "def keep():\n    pass\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/keep.py"); }));

  project.write("deps/lua/lapi.c", "int lua_api_edited(void) { return 2; }\n");
  ASSERT_TRUE(eventually([&] { return graph_names(project.backend(), "./deps/lua/lapi.c").contains("lua_api_edited"); }));
  fs::remove(project.root() / "_build/gen.py");
  ASSERT_TRUE(eventually([&] { return !project.has_file("./_build/gen.py"); }));
  fs::remove_all(project.root() / "deps");
  ASSERT_TRUE(eventually([&] { return !project.has_file("./deps/lua/lapi.c"); }));
  project.write("build/out.py", "def built():\n    pass\n");
  project.write("src/shown.py", "def shown():\n    pass\n");
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/shown.py"); }));
  project.stop();
  EXPECT_EQ(watch_testing::graph_files(project.backend()), (std::set<std::string>{"./src/keep.py", "./src/shown.py"}));
}

// Folders named "target" and "build" are told apart by what they show, and
// the index run, the start-up scan and the watcher tell them alike: Cargo's
// target/ beside the Cargo.toml and a CMake build/ stay out, Linux-like
// source folders of the same names stay in, before the start and after.
TEST(WatchLoop, BuildOutputAndSourceOfTheSameNamesAreToldAlikeByEveryWalk) {
  WatchedProject project;
  project.write("Cargo.toml", "[package]\nname = \"p\"\n");
  project.write("src/main.rs", "fn main() {}\n");
  project.write("target/debug/build/p-1/out/gen.rs", "fn generated() {}\n");
  project.write("drivers/target/core.c", "int target_core(void) { return 0; }\n");
  project.write("tools/build/fixdep.c", "int fixdep(void) { return 0; }\n");
  project.write("cmake/build/CMakeFiles/3.25/CompilerIdC/CMakeCCompilerId.c", "int id(void) { return 0; }\n");
  const std::set<std::string> sources = {"./src/main.rs", "./drivers/target/core.c", "./tools/build/fixdep.c"};

  auto collected = indexing::collect_source_files(project.root(), {});
  ASSERT_TRUE(collected.has_value()) << collected.error().message();
  std::set<std::string> collected_keys;
  for (const auto& file : *collected) collected_keys.insert(file.key);
  EXPECT_EQ(collected_keys, sources);
  indexing::StructureCache cache(project.root(), {});
  ASSERT_TRUE(cache.load_or_scan_structure());
  std::set<std::string> scanned_keys;
  for (const auto& file : indexing::find_changed_files(cache, {.patterns = cache.ignore_patterns()}).changed)
    scanned_keys.insert(file.key);
  EXPECT_EQ(scanned_keys, sources);

  project.start();
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()) == sources; }));
  // Added while watching: into each folder, into a new crate's fresh
  // target/, and into a CMake folder made inside output after the start.
  project.write("target/debug/later.rs", "fn later() {}\n");
  project.write("crate/Cargo.toml", "[package]\nname = \"c\"\n");
  project.write("crate/target/release/made.rs", "fn made() {}\n");
  project.write("cmake/build/CMakeFiles/new.dir/x.c", "int x(void) { return 0; }\n");
  project.write("drivers/target/later.c", "int target_later(void) { return 0; }\n");
  project.write("tools/build/later.c", "int build_later(void) { return 0; }\n");
  ASSERT_TRUE(eventually([&] { return project.has_file("./tools/build/later.c") && project.has_file("./drivers/target/later.c"); }));
  project.write("src/last.rs", "fn last() {}\n");
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/last.rs"); }));
  project.stop();

  std::set<std::string> expected = sources;
  expected.insert({"./drivers/target/later.c", "./tools/build/later.c", "./src/last.rs"});
  EXPECT_EQ(watch_testing::graph_files(project.backend()), expected);
  collected = indexing::collect_source_files(project.root(), {});
  ASSERT_TRUE(collected.has_value());
  collected_keys.clear();
  for (const auto& file : *collected) collected_keys.insert(file.key);
  EXPECT_EQ(collected_keys, expected);
}

// A source folder that a tool's mark turns into output while watched (a
// crate made around an old target/, CMake configured into a build/ of
// scripts) leaves the graph, as a clean index would leave it out.
TEST(WatchLoop, ASourceFolderThatAToolTurnsIntoOutputLeavesTheGraph) {
  WatchedProject project;
  project.write("target/lib.rs", "fn lib() {}\n");
  project.write("build/ci.py", "def ci():\n    pass\n");
  project.write("src/keep.py", "def keep():\n    pass\n");
  project.start();
  ASSERT_TRUE(eventually([&] {
    return watch_testing::graph_files(project.backend()) ==
           std::set<std::string>{"./target/lib.rs", "./build/ci.py", "./src/keep.py"};
  }));
  project.write("Cargo.toml", "[package]\nname = \"p\"\n");
  project.write("build/CMakeCache.txt", "CMAKE_BUILD_TYPE:STRING=Debug\n");
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()) == std::set<std::string>{"./src/keep.py"}; }));
  project.stop();
  auto collected = indexing::collect_source_files(project.root(), {});
  ASSERT_TRUE(collected.has_value());
  ASSERT_EQ(collected->size(), 1u);
  EXPECT_EQ(collected->front().key, "./src/keep.py");
}

// Folders named "venv" and "coverage" are source unless they hold an
// environment or a report: Python's own venv package and coverage.py's
// package stay in for every walk, an environment and an Istanbul report stay
// out, and a pyvenv.cfg or lcov.info written later takes its folder out.
TEST(WatchLoop, EnvironmentsAndReportsStayOutWhileSourceOfTheirNamesStaysIn) {
  WatchedProject project;
  project.write("lib/venv/__init__.py", "def create():\n    pass\n");
  project.write("pkgs/coverage/__init__.py", "def report():\n    pass\n");
  project.write("venv/pyvenv.cfg", "home = /usr/bin\n");
  project.write("venv/lib/python3.11/site-packages/dep/__init__.py", "def dep():\n    pass\n");
  project.write("coverage/lcov.info", "TN:\n");
  project.write("coverage/lcov-report/prettify.js", "function prettyPrint() {}\n");
  const std::set<std::string> sources = {"./lib/venv/__init__.py", "./pkgs/coverage/__init__.py"};

  for (const indexing::IgnorePatterns& patterns : {indexing::IgnorePatterns{}, indexing::IgnorePatterns{"venv", "coverage"}}) {
    auto collected = indexing::collect_source_files(project.root(), patterns);
    ASSERT_TRUE(collected.has_value()) << collected.error().message();
    std::set<std::string> collected_keys;
    for (const auto& file : *collected) collected_keys.insert(file.key);
    EXPECT_EQ(collected_keys, sources);
  }
  indexing::StructureCache cache(project.root(), {"venv", "coverage"});
  ASSERT_TRUE(cache.load_or_scan_structure());
  std::set<std::string> scanned_keys;
  for (const auto& file : indexing::find_changed_files(cache, {.patterns = cache.ignore_patterns()}).changed)
    scanned_keys.insert(file.key);
  EXPECT_EQ(scanned_keys, sources);

  project.start();
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()) == sources; }));
  project.write("venv/lib/python3.11/site-packages/dep/later.py", "def later():\n    pass\n");
  project.write("env/venv/tool.py", "def tool():\n    pass\n");
  project.write("web/coverage/summary.js", "function summary() {}\n");
  ASSERT_TRUE(eventually([&] { return project.has_file("./env/venv/tool.py") && project.has_file("./web/coverage/summary.js"); }));
  project.write("env/venv/pyvenv.cfg", "home = /usr/bin\n");
  project.write("web/coverage/coverage-final.json", "{}\n");
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()) == sources; }));
  project.stop();
  auto collected = indexing::collect_source_files(project.root(), {});
  ASSERT_TRUE(collected.has_value());
  std::set<std::string> collected_keys;
  for (const auto& file : *collected) collected_keys.insert(file.key);
  EXPECT_EQ(collected_keys, sources);
}

TEST(WatchLoop, AFailedRemovalKeepsItsCacheEntryAndIsRetried) {
  WatchedProject project;
  project.write("src/gone.py", "def gone():\n    pass\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/gone.py"); }));

  project.store().fail_deletes = true;
  fs::remove(project.root() / "src/gone.py");
  // While the store refuses, the file stays listed in the cache (so the
  // removal is not forgotten) and in the graph.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(project.has_file("./src/gone.py"));
  EXPECT_TRUE(project.loop().cache().snapshot().files.contains("./src/gone.py"));

  project.store().fail_deletes = false;
  ASSERT_TRUE(eventually([&] { return !project.has_file("./src/gone.py"); }));
  EXPECT_TRUE(eventually([&] { return !project.loop().cache().snapshot().files.contains("./src/gone.py"); }));
}

TEST(WatchLoop, FilesDeletedWhileNothingWatchedAreRemovedAtTheNextStart) {
  WatchedProject project;
  project.write("src/a.py", "def a():\n    pass\n");
  project.write("src/b.py", "def b():\n    pass\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/a.py") && project.has_file("./src/b.py"); }));
  project.stop();

  fs::remove(project.root() / "src/b.py");
  project.start();
  ASSERT_TRUE(eventually([&] { return !project.has_file("./src/b.py"); }));
  EXPECT_TRUE(project.has_file("./src/a.py"));
}

// The next start's first pass looks at every file the index takes in:
// files edited and added in deps/ and _build/, and a webpack.prod.js,
// while nothing watched reach the graph, as a clean index would have them.
TEST(WatchLoop, FilesChangedWhileNothingWatchedWhereverIndexedAreTakenInAtTheNextStart) {
  WatchedProject project;
  project.write("deps/lua/lapi.c", "int lua_api(void) { return 1; }\n");
  project.write("_build/gen.py", "def generated():\n    pass\n");
  project.write("config/webpack.prod.js", "function prod() { return 1; }\n");
  project.start();
  ASSERT_TRUE(eventually([&] {
    return project.has_file("./deps/lua/lapi.c") && project.has_file("./_build/gen.py") &&
           project.has_file("./config/webpack.prod.js");
  }));
  project.stop();

  // Sizes change too, so the edits show whatever the clock's resolution.
  project.write("deps/lua/lapi.c", "int lua_api_edited(void) { return 2; }\n");
  project.write("_build/gen.py", "def generated_again():\n    pass\n");
  project.write("deps/lua/lauxlib.c", "int lua_aux(void) { return 3; }\n");
  project.write("config/webpack.prod.js", "function prod_edited() { return 2; }\n");
  project.start();
  EXPECT_TRUE(eventually([&] { return graph_names(project.backend(), "./deps/lua/lapi.c").contains("lua_api_edited"); }));
  EXPECT_TRUE(eventually([&] { return graph_names(project.backend(), "./_build/gen.py").contains("generated_again"); }));
  EXPECT_TRUE(eventually([&] { return project.has_file("./deps/lua/lauxlib.c"); }));
  EXPECT_TRUE(eventually([&] { return graph_names(project.backend(), "./config/webpack.prod.js").contains("prod_edited"); }));
}

// What the start-up found changed is taken in first, each file told as it
// goes in, also those that end as no graph at all: the server's answers
// stop calling them re-indexed only then, and none is left waiting.
TEST(WatchLoop, FilesHandedOverAtTheStartAreTakenInAndToldOneByOne) {
  WatchedProject project;
  project.write("src/a.py", "def a():\n    pass\n");
  project.write("src/b.py", "def b():\n    pass\n");
  project.write("src/c.py", "def c():\n    pass\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/b.py") && project.has_file("./src/c.py"); }));
  project.stop();

  project.write("src/a.py", "def a2():\n    pass\n");
  fs::remove(project.root() / "src/b.py");
  project.write("src/c.py", std::string("def c():\n    return '\xff'\n"));
  project.write("src/d.py", "def d():\n    pass\n");
  project.changes_at_start = std::make_shared<watcher::ChangesAtStart>();
  project.changes_at_start->hand_over({"./src/a.py", "./src/c.py", "./src/d.py"}, {"./src/b.py"});
  project.start();
  ASSERT_TRUE(project.changes_at_start->wait_until_taken_in(std::chrono::steady_clock::now() + 30s));
  EXPECT_EQ(graph_names(project.backend(), "./src/a.py").count("a2"), 1u);
  EXPECT_EQ(graph_names(project.backend(), "./src/a.py").count("a"), 0u);
  EXPECT_FALSE(project.has_file("./src/b.py"));
  EXPECT_FALSE(project.has_file("./src/c.py"));
  EXPECT_TRUE(project.has_file("./src/d.py"));
}

TEST(WatchLoop, AFileStoredUnderAnOlderPathFormIsReplacedNotDuplicated) {
  WatchedProject project;
  fs::path file = project.write("src/a.py", "def a():\n    pass\n");
  // A graph written by an older program, keyed by the root-joined path.
  auto parsed = parser::parse_source_file(file, "def a():\n    pass\n");
  ASSERT_TRUE(parsed.has_value());
  graph::FileGraph old = graph::build_file_graph(*parsed);
  ASSERT_EQ(old.file_path, file.string());
  ASSERT_TRUE(project.backend().put_graph(old).has_value());

  project.start();
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/a.py"); }));
  EXPECT_EQ(watch_testing::graph_files(project.backend()), std::set<std::string>{"./src/a.py"});
}

struct FileIdentity {
  ino_t inode = 0;
  std::int64_t modified_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identity_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

TEST(WatchLoop, TheStructureCacheIsRewrittenOnlyWhenItChanged) {
  WatchedProject project;
  project.write("src/a.py", "def a():\n    pass\n");
  project.start(/*flush_interval_ms=*/10);
  fs::path cache_file = project.root() / ".cvn/structure.json";
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/a.py") && !project.loop().cache().is_dirty(); }));

  // Many flush periods without a change: the file is left alone.
  FileIdentity before = identity_of(cache_file);
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(identity_of(cache_file), before);

  // A change is written through a new file (temporary sibling, renamed).
  project.write("src/b.py", "def b():\n    pass\n");
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/b.py") && !project.loop().cache().is_dirty(); }));
  // (An inode alone may be handed out again once the old file is gone.)
  EXPECT_NE(identity_of(cache_file), before);
  EXPECT_TRUE(project.cached_files().contains("./src/b.py"));
  for (const auto& entry : fs::directory_iterator(cache_file.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos) << entry.path();
}

// The save after every 50 jobs is the flush task's to make (a large
// tree's save held back the next edits of the worker that made it): with
// a flush period far longer than the test, the cache is still rewritten
// once the workers have done 50 jobs.
TEST(WatchLoop, TheCacheIsSavedAfterFiftyJobsWhateverTheFlushPeriod) {
  WatchedProject project;
  project.write("src/a.py", "def a():\n    pass\n");
  project.start(/*flush_interval_ms=*/3'600'000);
  fs::path cache_file = project.root() / ".cvn/structure.json";
  ASSERT_TRUE(eventually([&] { return project.has_file("./src/a.py") && fs::exists(cache_file); }));
  const FileIdentity before = identity_of(cache_file);
  for (int i = 0; i < 50; ++i) project.write(fmt::format("src/m{}.py", i), fmt::format("def m{}():\n    pass\n", i));
  EXPECT_TRUE(eventually([&] { return identity_of(cache_file) != before; }));
}

}  // namespace
