// Names and paths that fold into one id: which file keeps the plain id
// stem, that both stores keep every entity of such pairs, and that an index
// run and a re-index of a changed file keep both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "backend/embedded_graph_store.h"
#include "index/id_stems.h"
#include "index/index_project_fixture.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"
#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"

namespace {

using indexing::IdStems;
using testing_support::IndexProjectTest;

TEST(IdStems, TheStoredHolderKeepsThePlainStemElseTheFirstPathOfTheRun) {
  const std::vector<std::string> run = {"./net/xt_dscp.c", "./net/xt_DSCP.c", "./sound/ac97_bus.c",
                                        "./sound/ac97/bus.c", "./solo.c"};
  const IdStems fresh(run, {});
  // Byte order: "D" before "d", "/" before "_".
  EXPECT_EQ(fresh.moved_stem("./net/xt_DSCP.c"), std::nullopt);
  EXPECT_EQ(fresh.moved_stem("./net/xt_dscp.c"), graph::separate_id_stem("./net/xt_dscp.c"));
  EXPECT_EQ(fresh.moved_stem("./sound/ac97/bus.c"), std::nullopt);
  EXPECT_EQ(fresh.moved_stem("./sound/ac97_bus.c"), graph::separate_id_stem("./sound/ac97_bus.c"));
  EXPECT_EQ(fresh.moved_stem("./solo.c"), std::nullopt);
  EXPECT_NE(graph::separate_id_stem("./net/xt_dscp.c"), graph::separate_id_stem("./net/xt_DSCP.c"));
  EXPECT_TRUE(graph::separate_id_stem("./net/xt_dscp.c").starts_with(graph::id_stem("./net/xt_dscp.c") + "__p"));

  // The stored graph has the lower-case file under the plain id: it keeps
  // it, whatever the order of the run, and a lone re-index agrees.
  const std::string held = graph::node_id("./net/xt_dscp.c", parser::NodeKind::File, "./net/xt_dscp.c");
  auto holder = [&](std::string_view id) -> std::optional<std::string> {
    if (id == held) return "./net/xt_dscp.c";
    return std::nullopt;
  };
  const IdStems later(run, holder);
  EXPECT_EQ(later.moved_stem("./net/xt_dscp.c"), std::nullopt);
  EXPECT_EQ(later.moved_stem("./net/xt_DSCP.c"), graph::separate_id_stem("./net/xt_DSCP.c"));
  EXPECT_EQ(IdStems({"./net/xt_DSCP.c"}, holder).moved_stem("./net/xt_DSCP.c"),
            graph::separate_id_stem("./net/xt_DSCP.c"));
  EXPECT_EQ(IdStems({"./net/xt_dscp.c"}, holder).moved_stem("./net/xt_dscp.c"), std::nullopt);
}

TEST(IdStems, MovingAGraphMovesItsEntitiesBlocksAndVariablesOnly) {
  const std::string from = graph::id_stem("./a/B.c");
  const std::string to = graph::separate_id_stem("./a/B.c");
  EXPECT_EQ(graph::moved_id(from + "_function_f", from, to), to + "_function_f");
  EXPECT_EQ(graph::moved_id("cfgblk:" + from + "_function_f:3", from, to), "cfgblk:" + to + "_function_f:3");
  EXPECT_EQ(graph::moved_id("dfvar:" + from + "_function_f:x", from, to), "dfvar:" + to + "_function_f:x");
  for (std::string id : {"call_f", "table:users", "import_stdio_h", "sink:sql", "._a_b_c2_function_f"})
    EXPECT_EQ(graph::moved_id(id, from, to), id);
}

// The graphs of the table: one file whose names fold together, and two
// paths that fold together, each path placed as an index run places it.
std::vector<graph::FileGraph> folding_graphs() {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"./typing.py", "def Final(self, parameters):\n    pass\n\ndef final(f):\n    return f\n\n"
                      "class IO:\n    pass\n\nclass io:\n    pass\n"},
      {"./net/xt_DSCP.c", "int dscp_mt(int a) { return a; }\n"},
      {"./net/xt_dscp.c", "int dscp_mt(int b) { return b + 1; }\n"},
  };
  std::vector<std::string> paths;
  for (const auto& [path, source] : files) paths.push_back(path);
  const IdStems stems(paths, {});
  std::vector<graph::FileGraph> graphs;
  for (const auto& [path, source] : files) {
    auto parsed = parser::parse_source_file(path, source);
    EXPECT_TRUE(parsed) << path;
    if (!parsed) continue;
    graphs.push_back(graph::build_file_graph(*parsed));
    stems.place(path, graphs.back());
  }
  return graphs;
}

// (file, name) of every node the graphs hold, and their ids.
std::map<std::pair<std::string, std::string>, std::string> entities_of(const std::vector<graph::FileGraph>& graphs) {
  std::map<std::pair<std::string, std::string>, std::string> out;
  for (const auto& g : graphs)
    for (const auto& n : g.nodes) out[{n.file_path, n.name}] = n.id;
  return out;
}

TEST(FoldedIds, BothStoresKeepEveryEntity) {
  const auto graphs = folding_graphs();
  const auto expected = entities_of(graphs);
  ASSERT_EQ(expected.size(), 9u);  // 3 files, Final, final, IO, io, two dscp_mt
  std::set<std::string> ids;
  for (const auto& [key, id] : expected) EXPECT_TRUE(ids.insert(id).second) << id;

  // The embedded store.
  auto memory = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(memory);
  backend::Backend embedded(std::make_unique<backend::EmbeddedGraphStore>(std::move(*memory)));
  for (const auto& g : graphs) ASSERT_TRUE(embedded.replace_file_graph(g));
  auto nodes = embedded.all_nodes();
  ASSERT_TRUE(nodes);
  std::map<std::pair<std::string, std::string>, std::string> stored;
  for (const auto& n : *nodes) stored[{n.file_path, n.name}] = n.id;
  EXPECT_EQ(stored, expected);

  // The graph service: each node is merged under its own id.
  graph_service_testing::FakeGraphService service;
  auto remote = graph_service_testing::service_backend(service.port());
  for (const auto& g : graphs) ASSERT_TRUE(remote.replace_file_graph(g));
  std::set<std::string> merged;
  for (const std::string& statement : service.statements())
    if (statement.starts_with("MERGE (n:")) {
      auto start = statement.find("{id: '") + 6;
      merged.insert(statement.substr(start, statement.find('\'', start) - start));
    }
  EXPECT_EQ(merged, ids);
}

class FoldedIdsRun : public IndexProjectTest {};

TEST_F(FoldedIdsRun, AnIndexRunAndAReindexOfAChangedFileKeepBoth) {
  write("net/xt_DSCP.c", "int dscp_mt(int a) { return a; }\n");
  write("net/xt_dscp.c", "int dscp_mt(int b) { return b + 1; }\n");
  write("typing.py", "def Final(self, parameters):\n    pass\n\ndef final(f):\n    return f\n");
  auto count_named = [](const backend::Backend& graph, std::string_view name) {
    std::set<std::string> where;
    if (auto nodes = graph.all_nodes())
      for (const auto& n : *nodes)
        if (n.name == name) where.insert(n.file_path + " " + n.id);
    return where.size();
  };
  ASSERT_TRUE(index().written.has_value());
  {
    auto graph = open();
    EXPECT_THAT(graph_files(graph), ::testing::IsSupersetOf({"./net/xt_DSCP.c", "./net/xt_dscp.c", "./typing.py"}));
    EXPECT_EQ(count_named(graph, "dscp_mt"), 2u);
    EXPECT_EQ(count_named(graph, "Final") + count_named(graph, "final"), 2u);
  }
  // Each file changed in turn, and re-indexed alone.
  write("net/xt_dscp.c", "int dscp_mt(int b) { return b + 2; }\n");
  ASSERT_TRUE(index().written.has_value());
  write("net/xt_DSCP.c", "int dscp_mt(int a) { return a * 2; }\n");
  write("typing.py", "def Final(self, parameters):\n    pass\n\ndef final(f):\n    return f  # kept\n");
  ASSERT_TRUE(index().written.has_value());
  auto graph = open();
  EXPECT_THAT(graph_files(graph), ::testing::IsSupersetOf({"./net/xt_DSCP.c", "./net/xt_dscp.c", "./typing.py"}));
  EXPECT_EQ(count_named(graph, "dscp_mt"), 2u);
  EXPECT_EQ(count_named(graph, "Final") + count_named(graph, "final"), 2u);
  // The file that held the plain stem still holds it.
  auto holder = graph.file_of_node(graph::node_id("./net/xt_DSCP.c", parser::NodeKind::File, "./net/xt_DSCP.c"));
  ASSERT_TRUE(holder);
  EXPECT_EQ(*holder, std::optional<std::string>("./net/xt_DSCP.c"));
}

// A call through a module's (a Go package's) variable reads the type its
// own file keeps for it: a file whose stem folds into another's bears its
// node under the separate id, and under the plain one lie the other file's
// variables. A clean run and a re-index of the caller agree.
TEST_F(FoldedIdsRun, CallsThroughAVariableOfAFileOfAFoldedStemReadThatFilesVariable) {
  // "/" sorts before "_": log/util.py and x/a/b.go keep the plain stems.
  write("pkg/__init__.py", "");
  write("pkg/log/__init__.py", "");
  write("pkg/log/util.py", "class Plain:\n    def report(self):\n        pass\n\nstatus = Plain()\n");
  write("pkg/log_util.py", "class Folded:\n    def report(self):\n        pass\n\nstatus = Folded()\n");
  const std::string app =
      "from pkg import log_util\nfrom pkg.log import util\n\ndef folded():\n    log_util.status.report()\n\n"
      "def plain():\n    util.status.report()\n";
  write("app.py", app);
  write("x/a_b.go", "package x\n\ntype Folded struct{}\n\nfunc (Folded) Run() {}\n\nvar Default Folded\n");
  write("x/a/b.go", "package a\n\ntype Plain struct{}\n\nfunc (Plain) Run() {}\n\nvar Default Plain\n");
  write("cmd/main.go", "package main\n\nimport (\n\t\"x\"\n\t\"x/a\"\n)\n\nfunc folded() {\n\tx.Default.Run()\n}\n\n"
                       "func plain() {\n\ta.Default.Run()\n}\n");
  // "caller@file -> target@file:line" of every call edge.
  auto calls = [](const backend::Backend& graph) {
    std::set<std::string> rows;
    auto nodes = graph.all_nodes();
    auto edges = graph.all_edges();
    if (!nodes || !edges) return rows;
    std::map<std::string, const backend::NodeRow*> by_id;
    for (const auto& n : *nodes) by_id[n.id] = &n;
    for (const auto& e : *edges) {
      auto source = by_id.find(e.source);
      auto target = by_id.find(e.target);
      if (e.relation != "CALLS" || source == by_id.end() || target == by_id.end()) continue;
      rows.insert(source->second->name + "@" + source->second->file_path + " -> " + target->second->name + "@" +
                  target->second->file_path + ":" + std::to_string(target->second->start_line + 1));
    }
    return rows;
  };
  const std::vector<std::string> expected = {
      "folded@./app.py -> report@./pkg/log_util.py:2", "plain@./app.py -> report@./pkg/log/util.py:2",
      "folded@./cmd/main.go -> Run@./x/a_b.go:5", "plain@./cmd/main.go -> Run@./x/a/b.go:5"};
  const std::vector<std::string> wrong = {"folded@./app.py -> report@./pkg/log/util.py:2",
                                          "folded@./cmd/main.go -> Run@./x/a/b.go:5"};
  ASSERT_TRUE(index().written.has_value());
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "clean run" : "the caller re-indexed");
    auto graph = open();
    const std::set<std::string> rows = calls(graph);
    for (const std::string& row : expected) EXPECT_TRUE(rows.contains(row)) << row << "\n" << ::testing::PrintToString(rows);
    for (const std::string& row : wrong) EXPECT_FALSE(rows.contains(row)) << row;
    if (run == 1) break;
    write("app.py", app + "\n# touched\n");
    write("cmd/main.go", "// touched\npackage main\n\nimport (\n\t\"x\"\n\t\"x/a\"\n)\n\nfunc folded() {\n\tx.Default.Run()\n}\n\n"
                         "func plain() {\n\ta.Default.Run()\n}\n");
    ASSERT_TRUE(index().written.has_value());
  }
}

}  // namespace
