// The watcher's live graph after heavy churn: files rewritten, removed,
// renamed and brought back faster than the idle work links them. Once the
// queue is quiet the graph is the one a clean index of the same files
// gives, and no call points at a node that no longer exists (the live graph
// once held thousands until a restart).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "index/graph_rows.h"
#include "index/index_project_fixture.h"
#include "index/watch_fixture.h"

namespace {

using watch_testing::eventually;
using watch_testing::WatchedProject;

// Versions of a file that define and call the same few names, so that each
// rewrite moves a definition some other file calls.
std::string python_version(int round) {
  const char* names[] = {"alpha", "bravo", "charlie"};
  const std::string own = names[round % 3];
  const std::string other = names[(round + 1) % 3];
  return "class Item" + std::to_string(round % 2) + "(Base):\n    def save(self):\n        return " + other +
         "(1)\n\n\ndef " + own + "(x):\n    return " + other + "(x)\n";
}

std::string script_version(int round) {
  const char* names[] = {"alpha", "bravo", "charlie"};
  return "function " + std::string(names[(round + 2) % 3]) + "(x) {\n  return " + names[round % 3] +
         "(x);\n}\nclass Base {\n  save() {\n    return 1;\n  }\n}\nmodule.exports = {};\n";
}

// How the watched graph differs from a clean index of the files as they
// are, once it stops differing or a minute has gone; empty when equal.
std::string differences_once_settled(WatchedProject& project) {
  const testing_support::GraphRows want =
      testing_support::clean_index_of(project.root(), project.root().parent_path() / "clean");
  std::string differing;
  (void)eventually(
      [&] {
        differing = testing_support::differences(testing_support::rows_of(project.backend()), want);
        return differing.empty();
      },
      std::chrono::seconds(60), std::chrono::milliseconds(100));
  return differing;
}

TEST(WatchChurn, TheGraphAfterChurnIsACleanIndexWithNoCallToAMissingNode) {
  spdlog::set_level(spdlog::level::warn);
  WatchedProject project;
  project.write("py/base.py", "class Base:\n    def save(self):\n        return 0\n");
  for (int file = 0; file < 4; ++file) project.write("py/m" + std::to_string(file) + ".py", python_version(file));
  project.write("js/a.js", script_version(0));
  project.write("js/b.js", script_version(1));
  project.start();
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()).size() == 7; }));

  for (int round = 0; round < 30; ++round) {
    const std::string file = "py/m" + std::to_string(round % 4) + ".py";
    switch (round % 5) {
      case 0:
      case 1:
        project.write(file, python_version(round));
        break;
      case 2:
        std::filesystem::remove(project.root() / file);
        break;
      case 3:
        std::filesystem::rename(project.root() / "js/a.js", project.root() / "js/c.js");
        project.write("js/b.js", script_version(round));
        break;
      default:
        std::filesystem::rename(project.root() / "js/c.js", project.root() / "js/a.js");
        project.write(file, python_version(round + 1));
    }
  }

  // The files are as they stay now: wait until the graph matches them.
  EXPECT_EQ(differences_once_settled(project), "");
  EXPECT_EQ(testing_support::dangling_edges(testing_support::rows_of(project.backend())), "");
}

// A file replaced by a symbolic link, and new links to a file of the
// project and to one outside it: an index of the whole tree follows no
// link, and neither does the watched graph.
TEST(WatchChurn, LinksThatReplaceOrJoinFilesAreLeftOutAsACleanIndexLeavesThem) {
  spdlog::set_level(spdlog::level::warn);
  WatchedProject project;
  project.write("a.py", "def alpha(x):\n    return x\n");
  project.write("b.py", "from a import alpha\n\n\ndef bravo(x):\n    return alpha(x)\n");
  project.write("c.py", "def charlie(x):\n    return x\n");
  const std::filesystem::path outside = project.root().parent_path() / "outside.py";
  std::ofstream(outside) << "def delta(x):\n    return x\n";
  project.start();
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()).size() == 3; }));

  std::filesystem::remove(project.root() / "b.py");
  std::filesystem::create_symlink("a.py", project.root() / "b.py");
  std::filesystem::create_symlink("c.py", project.root() / "d.py");
  std::filesystem::create_symlink(outside, project.root() / "e.py");
  project.write("f.py", "from c import charlie\n\n\ndef foxtrot(x):\n    return charlie(x)\n");

  EXPECT_EQ(differences_once_settled(project), "");
  const auto files = watch_testing::graph_files(project.backend());
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), (std::set<std::string>{"./a.py", "./c.py", "./f.py"}));
}

// Ignore rules changed while the watcher runs: a `.gitignore` that gains a
// folder and a name, and the project's ignore file, leave those files out of
// the graph at once, as a clean index of the tree would; when the rules are
// taken back the files come in again, and an edit inside a folder that was
// left out is seen (the folder is watched from then on).
TEST(WatchChurn, AnIgnoreFileChangedWhileWatchingLeavesTheGraphACleanIndex) {
  spdlog::set_level(spdlog::level::warn);
  WatchedProject project;
  project.write("app/a.py", "from lib.b import bravo\n\n\ndef alpha(x):\n    return bravo(x)\n");
  project.write("lib/b.py", "def bravo(x):\n    return x\n");
  project.write("gen/c.py", "def charlie(x):\n    return x\n");
  project.write("tools/d.py", "def delta(x):\n    return x\n");
  project.write(".gitignore", "*.log\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()).size() == 4; }));

  project.write(".gitignore", "*.log\ngen/\n");
  project.write("lib/.gitignore", "b.py\n");
  project.write(".cvnignore", "tools\n");
  EXPECT_EQ(differences_once_settled(project), "");
  EXPECT_EQ(watch_testing::graph_files(project.backend()), (std::set<std::string>{"./app/a.py"}));

  std::filesystem::remove(project.root() / "lib/.gitignore");
  project.write(".gitignore", "*.log\n");
  project.write(".cvnignore", "\n");
  EXPECT_EQ(differences_once_settled(project), "");
  EXPECT_EQ(watch_testing::graph_files(project.backend()).size(), 4u);
  project.write("gen/c.py", "def charlie(x):\n    return x\n\n\ndef echo(y):\n    return y\n");
  EXPECT_TRUE(eventually([&] {
    auto nodes = project.backend().all_nodes();
    return nodes && std::any_of(nodes->begin(), nodes->end(), [](const auto& n) { return n.name == "echo"; });
  }));
  EXPECT_EQ(differences_once_settled(project), "");
}

// With the cross-file taint pass on, the watcher's idle work keeps its
// edges too: a caller whose callee in another file gains, loses and
// regains a sink, a second callee of the same name coming and going, and
// the caller's own file rewritten (its edges go with its old graph), all
// faster than the idle work runs.
TEST(WatchChurn, CrossFileTaintAfterChurnEqualsACleanIndex) {
  spdlog::set_level(spdlog::level::warn);
  testing_support::ScopedVariable taint("CV_TAINT_INTERPROC", "1");
  WatchedProject project;
  const std::string sql = "def save(q):\n    cursor.execute(q)\n";
  project.write("app/views.py", "def handle(request):\n    save(request)\n");
  project.write("app/db.py", sql);
  project.start();
  auto interproc_edges = [&] {
    std::size_t found = 0;
    for (const auto& [source, target, relation, line] : testing_support::rows_of(project.backend()).edges)
      found += relation == "TAINTS" && line == 0;
    return found;
  };
  ASSERT_TRUE(eventually([&] { return interproc_edges() == 1; }, std::chrono::seconds(60)));

  for (int round = 0; round < 12; ++round) {
    switch (round % 4) {
      case 0: project.write("app/db.py", "def save(q):\n    return q\n"); break;
      case 1: project.write("app/shell.py", "import os\n\ndef save(cmd):\n    os.system(cmd)\n"); break;
      case 2: project.write("app/db.py", sql); break;
      default:
        std::filesystem::remove(project.root() / "app/shell.py");
        project.write("app/views.py", "# moved\ndef handle(request):\n    save(request)\n");
    }
    if (round == 6) {
      EXPECT_EQ(differences_once_settled(project), "") << "round " << round;
      EXPECT_EQ(interproc_edges(), 2u);
    }
  }
  EXPECT_EQ(differences_once_settled(project), "");
  EXPECT_EQ(interproc_edges(), 1u);
}

}  // namespace

// A C file edited over and over, as a developer edits one: each edit's
// parse starts from the tree its last one left, and after every few edits
// the graph is the one a clean index gives, whether or not the edit made or
// mended a syntax error and wherever in the file it fell.
TEST(WatchChurn, ACFileEditedOverAndOverLeavesTheGraphACleanIndexAfterEachEdit) {
  spdlog::set_level(spdlog::level::warn);
  const std::string base =
      "#include \"dev.h\"\n"
      "static int count(struct dev *d)\n{\n\tint n = 0;\n\tfor (; d; d = d->next)\n\t\tn++;\n\treturn n;\n}\n"
      "DEFINE_LOCK(lock) = { 1 2 };\n"
      "int first(struct dev *d)\n{\n\treturn d ? d->id : count(d);\n}\n";
  const std::size_t body = base.find("\tint n = 0;");
  const auto probe = [](int round) {
    return "int probe_" + std::to_string(round) + "(void) { return first(0); }\n";
  };
  // Each version defines the round's probe, so that its edit is seen.
  const std::vector<std::function<std::string(int)>> versions = {
      [&](int round) { return probe(round) + base; },
      [&](int round) { return base.substr(0, body) + "\tint extra = first(d);\n" + base.substr(body) + probe(round); },
      [&](int round) { return base.substr(0, body) + "}\n" + base.substr(body) + probe(round); },
      [&](int round) { return probe(round) + base.substr(0, base.find("DEFINE_LOCK")) + base.substr(base.find("int first")); },
      [&](int round) { return base + "static int last(void) { return count(0); }\n" + probe(round); },
  };
  WatchedProject project;
  project.write("c/dev.h", "struct dev { int id; struct dev *next; };\nint first(struct dev *d);\n");
  project.write("c/dev.c", base);
  project.write("c/use.c", "#include \"dev.h\"\nint use(void) { return first(0); }\n");
  project.start();
  ASSERT_TRUE(eventually([&] { return watch_testing::graph_files(project.backend()).size() == 3; }));
  for (int round = 0; round < 12; ++round) {
    project.write("c/dev.c", versions[round % versions.size()](round));
    const std::string name = "probe_" + std::to_string(round);
    ASSERT_TRUE(eventually([&] { return watch_testing::graph_names(project.backend(), "./c/dev.c").contains(name); }))
        << name;
    if (round % 4 == 3) EXPECT_EQ(differences_once_settled(project), "") << "after round " << round;
  }
  EXPECT_EQ(differences_once_settled(project), "");
}
