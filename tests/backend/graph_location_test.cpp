// Where a project's embedded graph lives, the move of a legacy graph out of
// the project, and seeding a worktree's graph from its base project's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "backend/backend.h"
#include "backend/graph_location.h"
#include "fixture_graph.h"
#include "scoped_env.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"

namespace backend_testing {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class GraphLocation : public testing::Test {
 protected:
  testing_support::TempDir dir;
  fs::path cache = dir.path() / "cache";
  ScopedEnv cache_env{"CVN_CACHE_ROOT", cache.string()};
};

TEST_F(GraphLocation, FolderIsNamedFromTheFolderNameAndThePathHash) {
  // A root that cannot be canonicalised (these need not exist) is named and
  // hashed as given; a hash of fifteen digits still gives eight characters.
  EXPECT_EQ(backend::project_path_hash("/home/user/p0"), 0x41fdb8a99d9cf58u);
  for (auto [root, folder] : std::vector<std::pair<std::string, std::string>>{
           {"/home/user/project", "project-b794bb0e"}, {"/", "unnamed-bd60acb6"}, {"/home/user/p0", "p0-41fdb8a9"}}) {
    EXPECT_EQ(backend::graph_db_path(root), cache / "projects" / folder / "graph.datalog") << root;
  }
  // Doubled separators and "." components hash like the plain path; the
  // component boundaries count.
  EXPECT_EQ(backend::project_path_hash("/home//user/./p0/"), backend::project_path_hash("/home/user/p0"));
  EXPECT_NE(backend::project_path_hash("/home/user/p0"), backend::project_path_hash("/home/userp/0"));
}

TEST_F(GraphLocation, NamesKeepOneUnderscorePerOtherCharacter) {
  for (auto [folder, prefix] : std::vector<std::pair<std::string, std::string>>{
           {"My App", "My_App-"}, {"\xc3\xa9t\xc3\xa9", "_t_-"}, {"a.b_c-d", "a_b_c-d-"}}) {
    fs::create_directories(dir.path() / folder);
    fs::path db = backend::graph_db_path(dir.path() / folder);
    std::string name = db.parent_path().filename().string();
    EXPECT_TRUE(name.starts_with(prefix)) << name;
    EXPECT_EQ(name.size(), prefix.size() + 8) << name;
    EXPECT_TRUE(fs::is_directory(db.parent_path()));
    EXPECT_FALSE(fs::exists(db));  // the database file itself is the store's to create
  }
}

TEST_F(GraphLocation, SymbolicLinksNameTheSameFolder) {
  fs::create_directories(dir.path() / "real");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  EXPECT_EQ(backend::graph_db_path(dir.path() / "link"), backend::graph_db_path(dir.path() / "real"));
  EXPECT_EQ(backend::graph_db_path(dir.path() / "real" / ".." / "real"), backend::graph_db_path(dir.path() / "real"));
}

TEST_F(GraphLocation, CacheRootFollowsTheEnvironment) {
  {
    ScopedEnv empty("CVN_CACHE_ROOT", "");
    EXPECT_EQ(backend::cache_root(), fs::path("projects"));
  }
  ScopedEnv unset("CVN_CACHE_ROOT", std::nullopt);
  ScopedEnv home("HOME", (dir.path() / "home").string());
  {
    ScopedEnv xdg("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(backend::cache_root(), dir.path() / "home" / ".cache" / "cvn" / "projects");
  }
  {
    ScopedEnv xdg("XDG_CACHE_HOME", (dir.path() / "xdg").string());
    EXPECT_EQ(backend::cache_root(), dir.path() / "xdg" / "cvn" / "projects");
  }
  {
    ScopedEnv invalid("CVN_CACHE_ROOT", "\xff");  // not Unicode: counts as unset
    ScopedEnv xdg("XDG_CACHE_HOME", std::nullopt);
    EXPECT_EQ(backend::cache_root(), dir.path() / "home" / ".cache" / "cvn" / "projects");
  }
}

// Without any home folder (no HOME, no XDG_CACHE_HOME, no account entry),
// the cache is a folder of the user's own, never one shared by all users.
TEST_F(GraphLocation, WithoutAHomeTheCacheIsPerUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to become a user without an account entry";
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t child = ::fork();
  if (child == 0) {
    for (const char* name : {"CVN_CACHE_ROOT", "HOME", "XDG_CACHE_HOME"}) ::unsetenv(name);
    if (::setuid(54321) != 0) ::_exit(2);
    const std::string root = backend::cache_root().string();
    (void)!::write(report[1], root.data(), root.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string root;
  char buffer[256];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) root.append(buffer, static_cast<size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(root, "/tmp/cvn-cache-54321/projects");
}

TEST_F(GraphLocation, LegacyGraphMovesOnceWithItsIndexState) {
  fs::path project = dir.path() / "project";
  dir.write("project/.cvn/graph.datalog", "legacy graph");
  dir.write("project/.cvn/index_state.json", "{}");
  dir.write("project/.cvn/structure.json", "[]");
  // Rows committed to the log but not yet to the main file go along.
  dir.write("project/.cvn/graph.datalog-wal", "legacy log");

  fs::path db = backend::graph_db_path(project);
  EXPECT_EQ(read_text(db), "legacy graph");
  EXPECT_EQ(read_text(db.string() + "-wal"), "legacy log");
  EXPECT_FALSE(fs::exists(project / ".cvn" / "graph.datalog-wal"));
  EXPECT_EQ(read_text(db.parent_path() / "index_state.json"), "{}");
  EXPECT_FALSE(fs::exists(project / ".cvn" / "graph.datalog"));
  EXPECT_FALSE(fs::exists(project / ".cvn" / "index_state.json"));
  EXPECT_TRUE(fs::exists(project / ".cvn" / "structure.json"));  // only the two files move

  dir.write("project/.cvn/graph.datalog", "later legacy graph");
  EXPECT_EQ(backend::graph_db_path(project), db);
  EXPECT_EQ(read_text(db), "legacy graph");
  EXPECT_EQ(read_text(project / ".cvn" / "graph.datalog"), "later legacy graph");
}

TEST_F(GraphLocation, LegacyMoveThatCannotCreateTheFolderWarnsAndLeavesTheGraph) {
  fs::path project = dir.path() / "project";
  dir.write("project/.cvn/graph.datalog", "legacy graph");
  dir.write("blocker", "a file where the cache root should be");
  ScopedEnv blocked("CVN_CACHE_ROOT", (dir.path() / "blocker").string());
  testing::internal::CaptureStderr();
  fs::path db = backend::graph_db_path(project);
  std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(warning.starts_with("warning: could not create cache dir " + db.parent_path().string() + ": "))
      << warning;
  EXPECT_EQ(read_text(project / ".cvn" / "graph.datalog"), "legacy graph");
}

// The base store stays open in this process (as the base project's daemon
// would keep it) while the worktree is seeded from it.
TEST_F(GraphLocation, SeedingCopiesAnOpenBaseStoreAndItsIndexState) {
  fs::path base_root = dir.path() / "base";
  fs::path worktree = dir.path() / "worktree";
  fs::create_directories(base_root);
  fs::create_directories(worktree);
  auto base_backend = backend::Backend::connect("datalog", base_root, {});
  ASSERT_TRUE(base_backend);
  write_fixture(*base_backend);
  std::ofstream(backend::graph_db_path(base_root).parent_path() / "index_state.json") << "{\"node_count\": 7}";

  auto seeded = backend::seed_worktree_graph(base_root, worktree);
  ASSERT_TRUE(seeded) << seeded.error().one_line();
  EXPECT_TRUE(*seeded);
  fs::path target = backend::graph_db_path(worktree);
  EXPECT_EQ(read_text(target.parent_path() / "index_state.json"), "{\"node_count\": 7}");

  // The base keeps changing; the seeded copy is independent of it.
  ASSERT_TRUE(base_backend->delete_file(app_file));
  auto copy = backend::Backend::open("datalog", worktree, {});
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->counts().value(), expected_counts);

  auto again = backend::seed_worktree_graph(base_root, worktree);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
}

TEST_F(GraphLocation, SeedingHasNothingToDoWithoutABaseGraphOrWithATargetGraph) {
  fs::path base_root = dir.path() / "base";
  fs::path worktree = dir.path() / "worktree";
  fs::create_directories(base_root);
  fs::create_directories(worktree);
  auto nothing = backend::seed_worktree_graph(base_root, worktree);
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(*nothing);
  EXPECT_FALSE(fs::exists(backend::graph_db_path(worktree)));

  // A worktree with its own graph is left alone; the base (here not even
  // a database) is not opened.
  std::ofstream(backend::graph_db_path(base_root)) << "not a database";
  std::ofstream(backend::graph_db_path(worktree)) << "worktree graph";
  auto kept = backend::seed_worktree_graph(base_root, worktree);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(*kept);
  EXPECT_EQ(read_text(backend::graph_db_path(worktree)), "worktree graph");
}

TEST_F(GraphLocation, FailedBackupLeavesNoGraphBehind) {
  fs::path base_root = dir.path() / "base";
  fs::path worktree = dir.path() / "worktree";
  fs::create_directories(base_root);
  fs::create_directories(worktree);
  ASSERT_TRUE(backend::Backend::connect("datalog", base_root, {}));
  fs::path target = backend::graph_db_path(worktree);
  // A folder where the snapshot would be written makes the backup fail.
  dir.write(fs::relative(target, dir.path()).string() + ".seed-" + std::to_string(::getpid()) + "/x", "x");

  auto seeded = backend::seed_worktree_graph(base_root, worktree);
  ASSERT_FALSE(seeded);
  EXPECT_TRUE(seeded.error().message().starts_with("Datalog backup_db to " + target.string() + " failed: "))
      << seeded.error().message();
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace backend_testing
