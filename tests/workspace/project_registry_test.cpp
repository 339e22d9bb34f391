// The registry file on disk: loading, upserting (canonical paths, the 50
// most recent, counts kept), finding, a damaged file kept aside, and two
// processes registering at once.
#include "workspace/project_registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <gmock/gmock.h>
#include <cstdio>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using records::DateTime;
using testing_support::TempDir;
using workspace::ProjectEntry;
using workspace::ProjectRegistry;

// Times differ only by s, so a larger s is a more recent entry: at_second(100) ranks above
// at_second(49) without the tests reading the clock.
DateTime at_second(int s) { return DateTime(std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000 + s)), 0); }

// Entries made here share one graph, port and time, so a lookup among them can only turn on name,
// path and place in the list.
ProjectEntry entry(std::string name, std::string path, std::optional<std::uint64_t> nodes = std::nullopt) {
  return ProjectEntry{std::move(name), std::move(path), "g", 6381, at_second(0), nodes, std::nullopt};
}

TEST(ProjectRegistry, MissingFileIsAnEmptyRegistryAndCreatesNothing) {
  TempDir dir;
  const fs::path file = dir.path() / "cfg" / "projects.json";
  auto registry = ProjectRegistry::load(file);
  ASSERT_TRUE(registry);
  EXPECT_TRUE(registry->projects.empty());
  // Loading must not make the parent directory either; only a save may.
  EXPECT_FALSE(fs::exists(dir.path() / "cfg"));
}

TEST(ProjectRegistry, FilesThatDoNotReadAreErrors) {
  struct Case {
    std::string text, error;
  };
  // Each text is well-formed JSON that lacks something required: the first the whole list, the
  // second one field of an entry. That entry has no counts either, yet the error names the time.
  for (const Case& c : {Case{"{}", "missing field `projects`"},
                        Case{R"({"projects": [{"name": "a", "path": "/a", "graph_name": "g", "redis_port": 1}]})",
                             "missing field `last_accessed`"}}) {
    TempDir dir;
    auto file = dir.write("projects.json", c.text);
    auto registry = ProjectRegistry::load(file);
    ASSERT_FALSE(registry) << c.text;
    EXPECT_THAT(registry.error().one_line(), testing::HasSubstr(c.error));
    EXPECT_THAT(registry.error().message(), testing::HasSubstr("projects.json")) << "the file is named";
  }
  TempDir dir;
  // The same entry with its time added loads, so the counts are optional.
  auto file = dir.write("projects.json", R"({"projects": [{"name": "a", "path": "/a", "graph_name": "g",
      "redis_port": 1, "last_accessed": "2025-03-04T05:06:07+02:00"}]})");
  auto registry = ProjectRegistry::load(file);
  ASSERT_TRUE(registry) << registry.error().one_line();
  EXPECT_EQ(registry->projects[0].nodes, std::nullopt);
  // The offset is folded into UTC when written out: 05:06:07 at +02:00 is 03:06:07Z.
  EXPECT_EQ(registry->projects[0].last_accessed.to_rfc3339(), "2025-03-04T03:06:07Z");
}

TEST(ProjectRegistry, DefaultPathFollowsHome) {
  const char* old = std::getenv("HOME");
  // Copied before setenv runs, since the text getenv points to may change or go once the variable
  // is replaced.
  const std::string saved = old ? old : "";
  ::setenv("HOME", "/some/home", 1);
  EXPECT_EQ(ProjectRegistry::default_path(), fs::path("/some/home/.config/cvn/projects.json"));
  // The pointer is only tested for null here, which tells a HOME that was unset from one that was
  // set but empty.
  if (old) ::setenv("HOME", saved.c_str(), 1);
  else ::unsetenv("HOME");
}

TEST(ProjectRegistry, UpsertThroughALinkAndDirectlyLeavesOneEntry) {
  TempDir dir;
  const fs::path file = dir.path() / "projects.json";
  fs::create_directory(dir.path() / "real");
  // Two spellings of one directory: the link, and the real path with a trailing slash. Both have
  // to come down to the same stored path, or the second upsert would add an entry instead of
  // refreshing the first.
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  ProjectRegistry registry;
  ASSERT_TRUE(registry.upsert("first", dir.path() / "link", "g", 6381, 120, 300, file));
  // Taken by value, because the second upsert changes this very entry.
  const DateTime first_time = registry.projects[0].last_accessed;
  ASSERT_TRUE(registry.upsert("second", dir.path() / "real/", "g2", 6390, std::nullopt, std::nullopt, file));
  ASSERT_EQ(registry.projects.size(), 1u);
  const ProjectEntry& e = registry.projects[0];
  EXPECT_EQ(e.name, "second");
  EXPECT_EQ(e.path, dir.path() / "real");
  EXPECT_EQ(e.graph_name, "g2");
  EXPECT_EQ(e.redis_port, 6390);
  // Not strictly greater: both upserts may fall on the same clock reading.
  EXPECT_GE(e.last_accessed, first_time);
  EXPECT_EQ(e.nodes, 120u) << "counts not given keep the stored ones";
  EXPECT_EQ(e.edges, 300u);
  // An upsert given a file also saves, so what is on disk equals what is in memory.
  EXPECT_EQ(*ProjectRegistry::load(file), registry);
}

TEST(ProjectRegistry, PathThatDoesNotExistIsStoredUnchanged) {
  ProjectRegistry registry;
  // With no directory to resolve, the path keeps its \"..\" and is not shortened to /no/such/x.
  // Comparing fs::path values does not normalize them, so the check below would notice.
  registry.apply_upsert("x", "/no/such/dir/../x", "g", 1, std::nullopt, std::nullopt, at_second(1));
  EXPECT_EQ(registry.projects[0].path, fs::path("/no/such/dir/../x"));
}

TEST(ProjectRegistry, KeepsTheFiftyMostRecent) {
  ProjectRegistry registry;
  // p0 gets second 0 and p49 second 49, which fills the registry exactly to its limit. The newest
  // entry stands first.
  for (int i = 0; i < 50; ++i)
    registry.apply_upsert("p" + std::to_string(i), "/p/" + std::to_string(i), "g", 1, std::nullopt, std::nullopt,
                          at_second(i));
  ASSERT_EQ(registry.projects.size(), 50u);
  EXPECT_EQ(registry.projects.front().name, "p49");
  // Same path as p0, so the entry is renamed and moved to the front rather than added. That leaves
  // p1, at second 1, as the oldest.
  registry.apply_upsert("p0 again", "/p/0", "g", 1, std::nullopt, std::nullopt, at_second(100));
  EXPECT_EQ(registry.projects.size(), 50u) << "a refresh drops nothing";
  EXPECT_EQ(registry.projects.front().name, "p0 again");
  // A 51st path pushes out the entry at the back, p1, and p2 becomes the last.
  registry.apply_upsert("new", "/p/new", "g", 1, std::nullopt, std::nullopt, at_second(101));
  ASSERT_EQ(registry.projects.size(), 50u);
  EXPECT_EQ(registry.projects.front().name, "new");
  EXPECT_EQ(registry.projects.back().name, "p2") << "p1, the least recent, went";
}

TEST(ProjectRegistry, FindTriesNameThenPathThenFragmentThenNumber) {
  // The order matters, as list numbers count from 1 in it. The second project is named \"2\" and
  // the third has a 2 in its path, so the key \"2\" shows that a name wins over a fragment.
  ProjectRegistry registry{{entry("alpha", "/home/u/alpha"), entry("2", "/home/u/two"),
                            entry("beta", "/home/u/beta-2"), entry("gamma", "/srv/g/")}};
  struct Case {
    std::string query;
    std::optional<size_t> index;
  };
  // \"u/al\" occurs only in alpha's path. \"4\" and \"+4\" occur in no name or path, so they count
  // as the fourth entry, index 3. \"0\" and \"5\" lie outside the list of four, \"+\" has no
  // digits, and the long number is too large to be a position; none of these may wrap round or
  // clamp to an entry.
  for (const Case& c : {Case{"alpha", 0}, Case{"2", 1}, Case{"/home/u/beta-2///", 2}, Case{"/srv/g", 3},
                        Case{"u/al", 0}, Case{"beta", 2}, Case{"4", 3}, Case{"+4", 3}, Case{"0", std::nullopt},
                        Case{"+0", std::nullopt}, Case{"5", std::nullopt}, Case{"+", std::nullopt},
                        Case{"-1", std::nullopt}, Case{"99999999999999999999999", std::nullopt},
                        Case{"nothing", std::nullopt}}) {
    EXPECT_EQ(registry.find_index(c.query), c.index) << c.query;
  }
  // A digit that a path holds is found by fragment before it counts as a number.
  ProjectRegistry numbered{{entry("a", "/x/a"), entry("b", "/x/b"), entry("c", "/x/c3")}};
  EXPECT_EQ(numbered.find_index("3"), 2u);
  // No path holds a 2, so the key falls through to the list number and gives the second entry.
  EXPECT_EQ(numbered.find_index("2"), 1u);
  EXPECT_EQ(numbered.find("1")->name, "a");
  // A fragment of several projects' paths names none, unless it is a list
  // number; entries of one path count once.
  EXPECT_EQ(numbered.find_index("/"), std::nullopt);
  EXPECT_EQ(numbered.find_index("/x/"), std::nullopt);
  // find_index can only say that nothing was chosen; match also carries the text that says why,
  // naming the projects concerned.
  EXPECT_THAT(numbered.match("/x").ambiguity, testing::HasSubstr("part of the paths of 3 projects: 'a' (/x/a), "));
  ProjectRegistry digits{{entry("a", "/v1/a"), entry("b", "/v1/b"), entry("c", "/c/"), entry("c old", "/c")}};
  // \"1\" is part of both /v1/a and /v1/b, so as a fragment it decides nothing, but as a list
  // number it means the first entry.
  EXPECT_EQ(digits.find_index("1"), 0u);
  EXPECT_EQ(digits.find_index("c"), 2u);
  // Once the number has settled the choice, no ambiguity text may be left over for a caller to
  // report.
  EXPECT_TRUE(digits.match("1").ambiguity.empty());
  // An empty key names nothing, even when only one project could be meant.
  ProjectRegistry single{{entry("only", "/x/only")}};
  EXPECT_EQ(single.find_index(""), std::nullopt);
  EXPECT_TRUE(single.match("").ambiguity.empty());
}

TEST(ProjectRegistry, SamePathIgnoresRepeatedAndTrailingSeparators) {
  EXPECT_TRUE(workspace::same_path("/a/b", "/a//b/"));
  EXPECT_TRUE(workspace::same_path("/a/b/", "/a/b"));
  // Paths are compared by whole components: /a/b is a textual prefix of /a/bc, yet b and bc
  // differ.
  EXPECT_FALSE(workspace::same_path("/a/b", "/a/bc"));
  EXPECT_FALSE(workspace::same_path("/a/b", "/a"));
  EXPECT_FALSE(workspace::same_path("a/b", "/a/b"));
}

TEST(ProjectRegistry, DamagedFileIsKeptAsideBeforeItIsReplaced) {
  TempDir dir;
  // Cut off inside the first entry, so the text is not valid JSON and no entry can be read from
  // it.
  const std::string damaged = R"({"projects": [{"name": "precious", "path": "/p")";
  const fs::path file = dir.write("cvn/projects.json", damaged);
  ASSERT_TRUE(workspace::register_project("new", dir.path(), "new_code", 6381, std::nullopt, std::nullopt, file));

  auto registry = ProjectRegistry::load(file);
  ASSERT_TRUE(registry) << registry.error().one_line();
  // Registering starts again from an empty registry; nothing is salvaged from the damaged text.
  ASSERT_EQ(registry->projects.size(), 1u);
  EXPECT_EQ(registry->projects[0].name, "new");

  std::vector<fs::path> copies;
  // The rest of the copy's name is left open, so it is found by its prefix.
  for (const auto& item : fs::directory_iterator(dir.path() / "cvn"))
    if (item.path().filename().string().starts_with("projects.json.bad-")) copies.push_back(item.path());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(*base::read_file(copies[0]), damaged);
}

TEST(ProjectRegistry, UpdateThatSavesNothingLeavesADamagedFileAlone) {
  TempDir dir;
  const fs::path file = dir.write("projects.json", "garbage");
  // The callback returns a default update, which asks for no save. The call then succeeds although
  // the file does not parse, and neither rewrites it nor sets a copy aside.
  ASSERT_TRUE(workspace::update_registry([](ProjectRegistry&) { return base::Result<workspace::RegistryUpdate>{}; },
                                         file));
  EXPECT_EQ(*base::read_file(file), "garbage");
  for (const auto& item : fs::directory_iterator(dir.path()))
    EXPECT_FALSE(item.path().filename().string().starts_with("projects.json.bad-"));
}

// Two processes registering projects at the same moment: without the lock
// one's save would overwrite the other's entries.
TEST(ProjectRegistry, TwoProcessesRegisteringAtOnceKeepEveryEntry) {
  TempDir dir;
  const fs::path file = dir.path() / "cfg" / "projects.json";
  // Two times 20 is 40, below the limit of 50, so an entry missing at the end was lost between the
  // processes and not trimmed for age.
  constexpr int kPerProcess = 20;
  std::vector<pid_t> children;
  for (int process = 0; process < 2; ++process) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child reports through its exit status and leaves by _exit, so it never returns into the
    // test runner it was forked from, which would go on to run the remaining tests a second time.
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kPerProcess; ++i) {
        // The process number keeps names and paths distinct, so no registration refreshes
        // another's entry.
        std::string name = "p" + std::to_string(process) + "-" + std::to_string(i);
        if (auto done = workspace::register_project(name, "/projects/" + name, "g", 6381, std::nullopt, std::nullopt,
                                                    file);
            !done) {
          std::fprintf(stderr, "%s: %s\n", name.c_str(), done.error().one_line().c_str());
          ++failures;
        }
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // Both children must have ended before the file is loaded, or the count could be taken halfway.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto registry = ProjectRegistry::load(file);
  ASSERT_TRUE(registry) << registry.error().one_line();
  EXPECT_EQ(registry->projects.size(), 2u * kPerProcess);
}

}  // namespace
