// The cross-file taint pass over the real embedded store: a rerun replaces
// the pass's own edges and leaves every other edge alone, including a call
// edge that happens to bear the pass's target name.
#include "index/project_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "backend/embedded_graph_store.h"
#include "backend/graph_generation.h"
#include "index/interproc_refresh.h"
#include "parse/file_graph.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"

namespace {

using parser::EdgeRelation;

// The node of function `name` in `file`, under the id the parser gives it.
parser::CodeNode function_node(std::string name, std::string file) {
  parser::CodeNode node;
  node.id = graph::node_id(file, parser::NodeKind::Function, name);
  node.name = std::move(name);
  node.node_type = "FUNCTION";
  node.file_path = std::move(file);
  return node;
}

parser::CodeEdge edge(std::string source, std::string target, EdgeRelation relation, std::string target_name) {
  parser::CodeEdge e;
  e.source = std::move(source);
  e.target = std::move(target);
  e.relation = relation;
  e.target_name = std::move(target_name);
  return e;
}

// A project folder and an empty in-memory store behind a Backend, as the
// passes find a graph; `request_to_sql` writes the two files the taint
// tests share: a.py's h hands its request to b.py's save, which runs it.
class InterprocTaint : public ::testing::Test {
 protected:
  static std::unique_ptr<backend::EmbeddedGraphStore> opened() {
    auto store = datalog_store::DatalogStore::open_in_memory();
    if (!store) std::abort();  // an in-memory store always opens
    return std::make_unique<backend::EmbeddedGraphStore>(std::move(*store));
  }
  void request_to_sql() {
    dir.write("a.py", "def h(request):\n    save(request)\n");
    dir.write("b.py", "def save(q):\n    cursor.execute(q)\n");
  }

  testing_support::TempDir dir;
  backend::Backend backend{opened()};
  datalog_store::DatalogStore& store = *backend.embedded_store();
};


std::vector<std::string> edge_rows(datalog_store::DatalogStore& store) {
  auto rows = store.run_script(
      "?[source, target, relation, target_name] := *code_edge{source, target, relation, target_name}",
      datalog::Mode::ReadOnly);
  EXPECT_TRUE(rows);
  std::vector<std::string> out;
  for (const datalog::Row& row : rows->rows)
    out.push_back(row[0].as_string() + " -> " + row[1].as_string() + " " + row[2].as_string() + " " +
                  row[3].as_string());
  return out;
}

TEST_F(InterprocTaint, ARerunReplacesOnlyThePassesOwnEdges) {
  request_to_sql();
  const parser::CodeNode h = function_node("h", "./a.py");
  const parser::CodeNode save = function_node("save", "./b.py");
  const parser::CodeNode marker_named = function_node("interproc", "./c.py");
  ASSERT_TRUE(store.put_nodes({h, save, marker_named}));
  ASSERT_TRUE(store.put_edges({
      // An earlier run's edge whose path is gone.
      edge(save.id, "sink:eval", EdgeRelation::Taints, "interproc"),
      // A call to a function named like the pass's marker, and another
      // pass's taint edge: neither is the pass's to remove.
      edge(h.id, marker_named.id, EdgeRelation::Calls, "interproc"),
      edge(save.id, "sink:sql", EdgeRelation::Taints, "cursor.execute"),
  }));

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(indexing::interproc_taint(backend, dir.path()));
    std::vector<std::string> expected = {
        h.id + " -> " + marker_named.id + " CALLS interproc",
        h.id + " -> sink:sql TAINTS interproc",
        save.id + " -> sink:sql TAINTS cursor.execute",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(edge_rows(store), expected);
  }
}

// A sink the pass reached in an earlier run and reaches no more: its node
// goes with its edges, as a clean index would never have made it; a sink
// node some edge still reaches stays.
TEST_F(InterprocTaint, ASinkNoRunReachesAnyMoreLeavesNoNode) {
  dir.write("a.py", "def h(request):\n    return request\n");
  const parser::CodeNode h = function_node("h", "./a.py");
  parser::CodeNode sql, eval;
  sql.id = "sink:sql";
  sql.name = "sql";
  sql.node_type = "taint_sink";
  eval = sql;
  eval.id = "sink:eval";
  eval.name = "eval";
  ASSERT_TRUE(store.put_nodes({h, sql, eval}));
  ASSERT_TRUE(store.put_edges({edge(h.id, "sink:sql", EdgeRelation::Taints, "interproc"),
                               edge(h.id, "sink:eval", EdgeRelation::Taints, "eval")}));
  ASSERT_TRUE(indexing::interproc_taint(backend, dir.path()));
  auto rows = store.run_script("?[id] := *code_node{id}, starts_with(id, 'sink:')", datalog::Mode::ReadOnly);
  ASSERT_TRUE(rows);
  std::vector<std::string> ids;
  for (const datalog::Row& row : rows->rows) ids.push_back(row[0].as_string());
  EXPECT_EQ(ids, std::vector<std::string>{"sink:eval"});
}

// The refresh's node writes name their files in the journal, so that a
// kept copy reads back those files alone: the pass's sink node ("", the
// nodes of no file) taking the place of the copy a written file had put on
// it (that file's).
TEST_F(InterprocTaint, ARefreshNamesTheFilesOfTheNodesItWrites) {
  request_to_sql();
  const parser::CodeNode h = function_node("h", "./a.py");
  const parser::CodeNode save = function_node("save", "./b.py");
  ASSERT_TRUE(store.put_nodes({h, save}));
  auto refreshed = [&] {
    const std::uint64_t before = backend::graph_generation();
    EXPECT_TRUE(indexing::refresh_interproc_taint(backend, dir.path()));
    return backend::written_since_generation(before);
  };
  auto first = refreshed();
  ASSERT_TRUE(first) << "the first refresh's sink node is named";
  EXPECT_EQ(first->files, std::set<std::string>{""});

  // b.py written again shows its own copy of the sink node.
  parser::CodeNode copy;
  copy.id = "sink:sql";
  copy.name = "sql";
  copy.node_type = "taint_sink";
  copy.file_path = "./b.py";
  ASSERT_TRUE(store.put_nodes({copy}));
  backend::bump_graph_generation_for_file("./b.py");
  auto second = refreshed();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->files, (std::set<std::string>{"", "./b.py"}));
  auto file = store.file_of_node("sink:sql");
  ASSERT_TRUE(file && *file);
  EXPECT_EQ(**file, "") << "the pass's own node again";
}

}  // namespace

namespace {

std::size_t interproc_edge_count(datalog_store::DatalogStore& store) {
  std::size_t count = 0;
  for (const std::string& row : edge_rows(store)) count += row.ends_with(" TAINTS interproc");
  return count;
}

// A refresh parses what changed since the last one: the files a node write
// named (as the watcher's file jobs name theirs), every file whose bytes
// changed when a write named none, and nothing when nothing was written;
// the edges follow each time. A stored file it cannot read and knows
// nothing of leaves the edges as they are.
TEST_F(InterprocTaint, ARefreshParsesOnlyWhatChangedAndStopsShortOfAFileItCannotSee) {
  request_to_sql();
  ASSERT_TRUE(store.put_nodes({function_node("h", "./a.py"), function_node("save", "./b.py")}));

  auto refresh = [&] {
    auto counts = indexing::refresh_interproc_taint(backend, dir.path());
    EXPECT_TRUE(counts.has_value());
    return counts ? counts->files_summarised : 0;
  };
  EXPECT_EQ(refresh(), 2u);
  EXPECT_EQ(interproc_edge_count(store), 1u);
  EXPECT_EQ(refresh(), 0u);

  dir.write("b.py", "def save(q):\n    return q\n");
  backend::bump_graph_generation_for_file("./b.py");
  EXPECT_EQ(refresh(), 1u);
  EXPECT_EQ(interproc_edge_count(store), 0u);

  // A write that names no file: every file is read, the changed one parsed.
  dir.write("b.py", "def save(q):\n    eval(q)\n");
  backend::bump_graph_generation();
  EXPECT_EQ(refresh(), 1u);
  EXPECT_EQ(edge_rows(store), std::vector<std::string>{function_node("h", "./a.py").id +
                                                       " -> sink:eval TAINTS interproc"});

  ASSERT_TRUE(store.put_nodes({function_node("gone", "./c.py")}));
  backend::bump_graph_generation_for_file("./c.py");
  dir.write("b.py", "def save(q):\n    return q\n");
  backend::bump_graph_generation_for_file("./b.py");
  EXPECT_EQ(refresh(), 0u);
  EXPECT_EQ(interproc_edge_count(store), 1u) << "edges kept while ./c.py cannot be read";
}

}  // namespace
