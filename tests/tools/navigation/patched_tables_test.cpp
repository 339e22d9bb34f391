// The listing tables brought up to date after edits by a patch (the
// written files' and relinked callers' edges read back, every other edge
// renumbered) hold exactly what tables built whole over the same store
// hold: a project in Python and C goes through seeded random sequences of
// edits, new files, renames and deletions, each followed by the automatic
// index run; after every step the patched tables and the listing tools'
// answers over them equal those of a server that builds its tables from
// scratch. Sequences it once found failing are kept as fixed cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "backend/graph_generation.h"
#include "index/auto_index.h"
#include "mcp/graph_snapshot.h"
#include "mcp/graph_tables.h"
#include "mcp/request_context.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/register_tools.h"

namespace {

using nlohmann::json;

const std::vector<std::string> kFunctions = {"alpha", "bravo", "charlie", "delta", "echo"};
const std::vector<std::string> kPythonFiles = {"py/a.py", "py/b.py", "py/sub/c.py", "py/d.py"};
const std::vector<std::string> kCFiles = {"c/x.c", "c/y.c", "c/lib/z.c", "c/w.c"};

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : random_(seed) {}
  std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }
  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }

  std::string source(const std::string& path) { return path.ends_with(".py") ? python() : c(); }

 private:
  std::vector<std::string> some(std::size_t most) {
    std::set<std::string> chosen;
    for (std::size_t i = pick(most + 1); i > 0; --i) chosen.insert(kFunctions[pick(kFunctions.size())]);
    return {chosen.begin(), chosen.end()};
  }
  std::string python() {
    std::ostringstream out;
    for (const std::string& name : some(2)) out << "from a import " << name << "\n";
    if (chance(30)) out << "# a comment that moves every line\n";
    out << "\n";
    for (const std::string& name : some(3)) {
      out << "def " << name << "(x):\n";
      for (const std::string& callee : some(3)) out << "    " << callee << "(x)\n";
      out << "    return x\n\n";
    }
    // A call no definition answers stays a placeholder.
    if (chance(30)) out << "def tail():\n    missing_" << pick(3) << "()\n";
    // Bases across files are linked apart from the calls.
    if (chance(25)) out << "class Shape" << pick(2) << "(Shape" << pick(2) << "):\n    def area(self):\n        return alpha(1)\n";
    return out.str();
  }
  std::string c() {
    std::ostringstream out;
    if (chance(30)) out << "/* a comment that moves every line */\n";
    for (const std::string& name : some(3)) {
      out << "int " << name << "(int x) {\n";
      for (const std::string& callee : some(3)) out << "  " << callee << "(x);\n";
      out << "  return x;\n}\n";
    }
    if (chance(30)) out << "void tail(void) { missing_" << pick(3) << "(); }\n";
    return out.str();
  }
  std::mt19937 random_;
};

// Every row of the tables, by index: nodes, endpoints, relations, edges.
std::string tables_text(const mcp::GraphTables& tables) {
  std::string text = fmt::format("counts {} {}\n", tables.counts().nodes, tables.counts().edges);
  for (std::size_t node = 0; node < tables.nodes().size(); ++node)
    text += fmt::format("node {} {}\n", node, tables.nodes().id(node));
  for (std::uint32_t end = 0; end < tables.endpoint_count(); ++end) text += fmt::format("end {} {}\n", end, tables.endpoint(end).id);
  for (const std::string& relation : tables.relations()) text += "relation " + relation + "\n";
  for (const mcp::GraphTables::Edge& edge : tables.edges())
    text += fmt::format("edge {} {} {}\n", edge.source, edge.target, edge.relation);
  return text;
}

// The nodes a list shows, each with its file, in id order.
std::string node_list_text(const mcp::SnapshotNodes& list) {
  std::vector<std::string> lines;
  for (std::size_t node = 0; node < list.size(); ++node)
    if (list.is_visible(node)) lines.push_back(fmt::format("{} {}", list.node(node).id, list.node(node).file_path));
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The same of every node the store holds, as a fresh server reads them.
std::string stored_nodes_text(const backend::Backend& graph) {
  auto rows = graph.all_nodes();
  if (!rows) return "error: " + rows.error().one_line();
  std::vector<std::string> lines;
  for (const backend::NodeRow& row : *rows) lines.push_back(fmt::format("{} {}", row.id, row.file_path));
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

const std::vector<std::pair<std::string, json>>& listing_calls() {
  static const std::vector<std::pair<std::string, json>> calls = {
      {"code_overview", json::object()},
      {"code_summary", json::object()},
      {"code_map", {{"depth", 10}}},
      {"code_files", {{"fast", false}}},
      {"code_hotspots", {{"type", "called"}}},
      {"code_hotspots", {{"type", "large"}}},
      {"code_related", {{"name", "alpha"}}},
  };
  return calls;
}

std::vector<std::string> listing_answers(mcp::McpServerState& server) {
  mcp::ToolTable table;
  handlers_core::register_navigation_tools(table);
  std::vector<std::string> out;
  for (const auto& [tool, arguments] : listing_calls()) {
    auto context = mcp::RequestContext::unlimited();
    auto answer = mcp::dispatch_tool(table, server, tool, arguments, context);
    out.push_back(tool + " " + arguments.dump() + "\n" + (answer ? *answer : "error: " + answer.error()));
  }
  return out;
}

// One change of the project: a file written anew, added, renamed or
// deleted.
struct Change {
  enum Kind { kWrite, kRename, kDelete } kind = kWrite;
  std::string path;
  std::string to;  // a rename's new path
  std::string content;
};

std::string describe(const std::vector<Change>& changes) {
  std::string text;
  for (const Change& change : changes)
    text += change.kind == Change::kWrite    ? "write " + change.path + "\n" + change.content
            : change.kind == Change::kRename ? "rename " + change.path + " " + change.to + "\n"
                                             : "delete " + change.path + "\n";
  return text;
}

// Files no step changes, calling the names the changed files define: a step
// then changes too few of the project's files for the automatic run to index
// them all again, and their calls are relinked across files.
nav_testing::ProjectFiles quiet_files() {
  nav_testing::ProjectFiles files;
  for (std::size_t i = 0; i < 12; ++i) {
    const std::string& callee = kFunctions[i % kFunctions.size()];
    if (i % 2 == 0)
      files[fmt::format("py/quiet/q{}.py", i)] = fmt::format("def quiet{}(x):\n    return {}(x)\n", i, callee);
    else
      files[fmt::format("c/quiet/q{}.c", i)] = fmt::format("int quiet{}(int x) {{ return {}(x); }}\n", i, callee);
  }
  return files;
}

nav_testing::ProjectFiles with_quiet_files(nav_testing::ProjectFiles files) {
  files.merge(quiet_files());
  return files;
}

class PatchedTables : public ::testing::Test {
 protected:
  static nav_testing::ProjectFiles first_files(Generator& generator) {
    nav_testing::ProjectFiles files = quiet_files();
    for (const auto* paths : {&kPythonFiles, &kCFiles})
      for (std::size_t i = 0; i + 1 < paths->size(); ++i) files[(*paths)[i]] = generator.source((*paths)[i]);
    return files;
  }

  void apply(nav_testing::NavFixture& fixture, const Change& change) {
    const std::filesystem::path root = fixture.root();
    switch (change.kind) {
      case Change::kWrite:
        fixture.write(change.path, change.content);
        break;
      case Change::kRename:
        std::filesystem::create_directories((root / change.to).parent_path());
        std::filesystem::rename(root / change.path, root / change.to);
        break;
      case Change::kDelete:
        std::filesystem::remove(root / change.path);
        break;
    }
  }

  void index(nav_testing::NavFixture& fixture) {
    ::testing::internal::CaptureStderr();
    auto indexed = backend::auto_index(fixture.backend(), backend::WatchConfig{.root = fixture.root()});
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(indexed) << indexed.error().one_line();
  }

  // Eight random steps from a random project for each seed, checked as
  // check_steps does; the number of steps patched. Stops at the first
  // seed that fails.
  std::uint64_t random_runs(std::initializer_list<std::uint32_t> seeds, bool whole_reads) {
    std::uint64_t patched = 0;
    for (std::uint32_t seed : seeds) {
      Generator generator(seed);
      const nav_testing::ProjectFiles files = first_files(generator);
      std::set<std::string> present;
      for (const auto& [path, content] : files) present.insert(path);
      std::vector<std::vector<Change>> steps;
      for (int step = 0; step < 8; ++step) steps.push_back(random_step(generator, present));
      nav_testing::NavFixture fixture(files, /*on_disk=*/true);
      SCOPED_TRACE(fmt::format("seed {}", seed));
      patched += check_steps(fixture, steps, whole_reads);
      if (HasFailure()) break;
    }
    return patched;
  }

  // After each step's changes and index run, the patched tables and the
  // answers over them against a server that builds them whole. Returns how
  // many of the steps were patched.
  // With `whole_reads`, each step's tables are let go of and the node list
  // read whole again first, as an edit burst's rebase does: the tables are
  // then patched from what they keep without their list.
  std::uint64_t check_steps(nav_testing::NavFixture& fixture, const std::vector<std::vector<Change>>& steps,
                            bool whole_reads = false) {
    mcp::McpServerState& served = fixture.state();
    const mcp::TableNeeds needs{.edges = true, .counts = true};
    index(fixture);
    EXPECT_TRUE(mcp::load_graph_tables(served, needs).has_value());
    std::string done;
    for (const std::vector<Change>& step : steps) {
      for (const Change& change : step) apply(fixture, change);
      index(fixture);
      done += describe(step) + "--\n";
      const std::uint64_t patches_before = served.graph_tables_patches.load();
      if (whole_reads) {
        mcp::let_go_of_stale_tables(served, nullptr, /*keep_current=*/false, "");
        {
          std::lock_guard kept(served.graph_tables_mutex);
          EXPECT_TRUE(served.graph_tables_without_list.tables) << "after\n" << done;
        }
        std::unique_lock write(served.graph_snapshot_lock);
        served.graph_snapshot.reset();
      }
      auto patched = mcp::load_graph_tables(served, needs);
      if (!patched) {
        ADD_FAILURE() << "no tables after\n" << done << patched.error();
        return 0;
      }
      // Built whole from every stored edge over the same node list.
      auto whole = mcp::GraphTables::build_in_pieces(
          (*patched)->shared_nodes(),
          [&](const backend::GraphStore::EdgePieces& begin_piece) {
            return served.backend->scan_edges_in_pieces(2, begin_piece);
          },
          *served.backend->counts());
      if (!whole) {
        ADD_FAILURE() << whole.error().one_line();
        return 0;
      }
      EXPECT_EQ(tables_text(**patched), tables_text(**whole)) << "after\n" << done;
      // The list both were built over holds what the store holds.
      EXPECT_EQ(node_list_text((*patched)->nodes()), stored_nodes_text(*served.backend)) << "after\n" << done;
      const std::vector<std::string> answers = listing_answers(served);
      if (served.graph_tables_patches.load() > patches_before) {
        {
          std::lock_guard kept(served.graph_tables_mutex);
          served.graph_tables = {};
        }
        EXPECT_EQ(answers, listing_answers(served)) << "after\n" << done;
      }
      if (::testing::Test::HasFailure()) break;
    }
    return served.graph_tables_patches.load();
  }

  // A random step: one to three files written, added, renamed or deleted.
  static std::vector<Change> random_step(Generator& generator, std::set<std::string>& present) {
    std::vector<Change> step;
    for (std::size_t count = 1 + generator.pick(3); count > 0; --count) {
      std::vector<std::string> all(kPythonFiles);
      all.insert(all.end(), kCFiles.begin(), kCFiles.end());
      const std::string path = all[generator.pick(all.size())];
      if (!present.contains(path)) {
        step.push_back({Change::kWrite, path, "", generator.source(path)});
        present.insert(path);
        continue;
      }
      const std::size_t roll = generator.pick(10);
      if (roll < 6) {
        step.push_back({Change::kWrite, path, "", generator.source(path)});
      } else if (roll < 8) {
        const std::string to = path.substr(0, path.rfind('.')) + "_moved" + path.substr(path.rfind('.'));
        if (present.contains(to)) continue;
        step.push_back({Change::kRename, path, to, ""});
        present.erase(path);
        present.insert(to);
      } else {
        step.push_back({Change::kDelete, path, "", ""});
        present.erase(path);
      }
    }
    return step;
  }
};

TEST_F(PatchedTables, RandomEditsLeaveTheTablesOfAWholeBuild) {
  const std::uint64_t patched = random_runs({1u, 2u, 3u, 4u}, /*whole_reads=*/false);
  if (HasFailure()) return;
  // Most steps are patched; a step the journal cannot name is built whole.
  EXPECT_GT(patched, 16u);
}

// The same past a whole read of the node list before each step: the old
// tables keep their edges and their nodes' hashed ids alone, and are
// patched over the list read in its place.
TEST_F(PatchedTables, RandomEditsPastWholeReadsOfTheListLeaveTheTablesOfAWholeBuild) {
  const std::uint64_t patched = random_runs({5u, 6u, 7u, 8u}, /*whole_reads=*/true);
  if (HasFailure()) return;
  EXPECT_GT(patched, 16u);
}

// A whole read of the node list lets go of the tables over the list it
// replaces; kept without that list, they are patched over the list read
// and put in place at once, what the tools derived from them made again.
TEST_F(PatchedTables, TablesLetGoOfAtAWholeReadArePatchedOverTheListRead) {
  nav_testing::NavFixture fixture(with_quiet_files({{"py/a.py", "def alpha(x):\n    return bravo(x)\n"},
                                                    {"py/b.py", "def bravo(x):\n    return x\n"},
                                                    {"c/x.c", "int charlie(int x) { return delta(x); }\n"}}),
                                  /*on_disk=*/true);
  mcp::McpServerState& served = fixture.state();
  const mcp::TableNeeds needs{.edges = true, .counts = true};
  index(fixture);
  ASSERT_TRUE(mcp::load_graph_tables(served, needs).has_value());
  (void)listing_answers(served);
  fixture.write("py/b.py", "def bravo(x):\n    return charlie(x)\n\ndef echo(y):\n    return alpha(y)\n");
  index(fixture);
  {
    std::unique_lock write(served.graph_snapshot_lock);
    ASSERT_TRUE(served.graph_snapshot.has_value());
    served.graph_snapshot->calls = nullptr;
    served.graph_snapshot->has_call_graph = false;
  }
  const std::uint64_t generation = backend::graph_generation();
  auto list = mcp::read_whole_list_in_place(served, "", backend::node_generation(), generation);
  ASSERT_TRUE(list) << list.error().one_line();
  {
    std::lock_guard kept(served.graph_tables_mutex);
    EXPECT_FALSE(served.graph_tables.tables);
    ASSERT_TRUE(served.graph_tables_without_list.tables);
  }
  const std::uint64_t patches_before = served.graph_tables_patches.load();
  ASSERT_TRUE(mcp::patch_tables_past_whole_read(served, *list, generation));
  EXPECT_EQ(served.graph_tables_patches.load(), patches_before + 1);
  std::shared_ptr<const mcp::GraphTables> placed;
  {
    std::lock_guard kept(served.graph_tables_mutex);
    placed = served.graph_tables.tables;
    EXPECT_EQ(served.graph_tables.generation, generation);
    EXPECT_FALSE(served.graph_tables_without_list.tables);
  }
  ASSERT_TRUE(placed);
  EXPECT_EQ(&placed->nodes(), list->get());
  auto whole = mcp::GraphTables::build_in_pieces(
      placed->shared_nodes(),
      [&](const backend::GraphStore::EdgePieces& begin_piece) {
        return served.backend->scan_edges_in_pieces(2, begin_piece);
      },
      *served.backend->counts());
  ASSERT_TRUE(whole) << whole.error().one_line();
  EXPECT_EQ(tables_text(*placed), tables_text(**whole));
  const std::vector<std::string> answers = listing_answers(served);
  {
    std::lock_guard kept(served.graph_tables_mutex);
    served.graph_tables = {};
  }
  EXPECT_EQ(answers, listing_answers(served));
}

// A single edit of one function's body, as an agent makes all day.
TEST_F(PatchedTables, ASingleEditIsPatchedIntoTheTables) {
  nav_testing::NavFixture fixture(with_quiet_files({{"py/a.py", "def alpha(x):\n    return bravo(x)\n"},
                                                    {"py/b.py", "def bravo(x):\n    return x\n"},
                                                    {"c/x.c", "int charlie(int x) { return delta(x); }\n"},
                                                    {"c/y.c", "int delta(int x) { return x; }\n"}}),
                                  /*on_disk=*/true);
  const std::vector<std::vector<Change>> steps = {
      {{Change::kWrite, "py/b.py", "", "def bravo(x):\n    return alpha(x)\n\ndef echo(y):\n    return y\n"}},
      {{Change::kWrite, "c/y.c", "", "/* moved */\nint delta(int x) { return charlie(x); }\n"}},
      {{Change::kDelete, "py/a.py", "", ""}},
  };
  EXPECT_EQ(check_steps(fixture, steps), steps.size());
}

// Two files import the same name, and the store keeps one row for the
// import, shown with the first of them by path. Once that file drops the
// import (rewritten, deleted or renamed away), the row moves to the other
// file, which was not written: the patched list must take it in there.
TEST_F(PatchedTables, AnImportTwoFilesShareMovesToTheFileThatStillHoldsIt) {
  const nav_testing::ProjectFiles files = with_quiet_files(
      {{"py/a.py", "def echo(x):\n    return x\n"},
       {"py/b.py", "from a import echo\n\ndef bravo(x):\n    return echo(x)\n"},
       {"py/c.py", "from a import echo\n\ndef charlie(x):\n    return echo(x)\n"},
       {"py/d.py", "from a import echo\n\ndef delta(x):\n    return echo(x)\n"}});
  const std::vector<std::vector<Change>> steps = {
      {{Change::kWrite, "py/b.py", "", "def bravo(x):\n    return x\n"}},
      {{Change::kRename, "py/c.py", "py/z.py", ""}},
      {{Change::kWrite, "py/b.py", "", "from a import echo\n\ndef bravo(x):\n    return echo(x)\n"}},
      {{Change::kDelete, "py/b.py", "", ""}},
  };
  {
    nav_testing::NavFixture fixture(files, /*on_disk=*/true);
    check_steps(fixture, steps);
  }
  SCOPED_TRACE("past whole reads of the list");
  nav_testing::NavFixture fixture(files, /*on_disk=*/true);
  check_steps(fixture, steps, /*whole_reads=*/true);
}

}  // namespace
