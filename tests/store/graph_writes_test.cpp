// Writing the code graph into a real store file: a small multi-file graph,
// replacing one file with a diff, deleting one, sweeping orphans, the
// pending lists and the memory-note writes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <tuple>

#include <fmt/format.h>

#include "datalog/database.h"
#include "failing_engine.h"
#include "graph_fixture.h"
#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"
#include "support/temp_dir.h"

namespace datalog_store {
namespace {

using parser::EdgeRelation;
using store_testing::edge;
using store_testing::node;

// Every stored node row in full, sorted by id.
std::vector<std::vector<std::string>> node_rows(DatalogStore& store) {
  auto result = store.run_script(
      "?[id, name, node_type, file_path, start_line, end_line, start_col, end_col, signature, return_type, "
      "framework_role] := *code_node{id, name, node_type, file_path, start_line, end_line, start_col, end_col, "
      "signature, return_type, framework_role}",
      datalog::Mode::ReadOnly);
  EXPECT_TRUE(result);
  std::vector<std::vector<std::string>> rows;
  for (const auto& row : result->rows) {
    std::vector<std::string> cells;
    for (const auto& cell : row) cells.push_back(cell.is_string() ? cell.as_string() : cell.to_text());
    rows.push_back(cells);
  }
  return rows;
}

std::vector<std::string> edge_keys(DatalogStore& store) {
  std::vector<std::string> keys;
  auto edges = store.all_edges();
  EXPECT_TRUE(edges);
  for (const EdgeEntry& e : *edges) keys.push_back(e.source + ">" + e.target + ":" + e.relation);
  std::sort(keys.begin(), keys.end());
  return keys;
}

class GraphWrites : public testing::Test {
 protected:
  void SetUp() override {
    auto opened = DatalogStore::open_migrating(dir.path() / "graph.datalog");
    ASSERT_TRUE(opened) << opened.error().message();
    store.emplace(std::move(*opened));
  }

  // A file's graph as the index parses it.
  static graph::FileGraph graph_of(const std::string& path, const std::string& text) {
    auto parsed = parser::parse_source_file(path, text);
    EXPECT_TRUE(parsed) << path;
    return graph::build_file_graph(*parsed);
  }

  // The files whose calls one write of `path` marks due for linking, with
  // nothing due before it.
  std::set<std::string> calls_due_after_writing(const std::string& path, const std::string& text) {
    return calls_due_after([&] { EXPECT_TRUE(store->replace_file_graph(graph_of(path, text))); });
  }

  // The files whose calls `change` marks due for linking, with nothing due
  // before it.
  std::set<std::string> calls_due_after(const std::function<void()>& change) {
    EXPECT_TRUE(store->execute("?[source, link] := *code_link_due{source, link} :rm code_link_due {source, link}"));
    change();
    auto rows = store->run_script("?[file_path] := *code_link_due{source, link: 'calls'}, "
                                  "*code_node{id: source, file_path}",
                                  datalog::Mode::ReadOnly);
    EXPECT_TRUE(rows);
    std::set<std::string> files;
    if (rows)
      for (const datalog::Row& row : rows->rows) files.insert(row[0].as_string());
    return files;
  }

  // a.py: main calls helper (same file) and util (in b.py, placeholder);
  // b.py: util; c.py: caller of a.py's helper.
  void write_three_files() {
    ASSERT_TRUE(store->replace_file_graph(file_a()));
    ASSERT_TRUE(store->replace_file_graph(
        {"./b.py",
         {node("b_file", "b.py", "FILE", "./b.py"), node("b_util", "util", "FUNCTION", "./b.py", 0, 2)},
         {edge("b_file", "b_util", EdgeRelation::Contains)}}));
    ASSERT_TRUE(store->replace_file_graph(
        {"./c.py",
         {node("c_file", "c.py", "FILE", "./c.py"), node("c_run", "run", "FUNCTION", "./c.py", 0, 3)},
         {edge("c_file", "c_run", EdgeRelation::Contains), edge("c_run", "a_helper", EdgeRelation::Calls, 2)}}));
  }

  static graph::FileGraph file_a() {
    return {"./a.py",
            {node("a_file", "a.py", "FILE", "./a.py"), node("a_main", "main", "FUNCTION", "./a.py", 0, 4),
             node("a_helper", "helper", "FUNCTION", "./a.py", 6, 8)},
            {edge("a_file", "a_main", EdgeRelation::Contains), edge("a_file", "a_helper", EdgeRelation::Contains),
             edge("a_main", "a_helper", EdgeRelation::Calls, 2),
             edge("a_main", "call_util", EdgeRelation::Calls, 3, "mod.util")}};
  }

  testing_support::TempDir dir;
  std::optional<DatalogStore> store;
};

TEST_F(GraphWrites, MultiFileGraphIsStoredWithoutPlaceholderCalls) {
  write_three_files();
  EXPECT_EQ(*store->counts(), (GraphCounts{7, 6}));
  EXPECT_EQ(*store->file_paths(), (std::vector<std::string>{"./a.py", "./b.py", "./c.py"}));
  // A node of no file (a project-wide taint sink) makes no file path.
  ASSERT_TRUE(store->put_nodes({node("sink:sql", "sql", "taint_sink", "")}));
  EXPECT_EQ(*store->file_paths(), (std::vector<std::string>{"./a.py", "./b.py", "./c.py"}));
  EXPECT_EQ(*store->file_of_node("a_main"), std::optional<std::string>("./a.py"));
  EXPECT_EQ(*store->file_of_node("nowhere"), std::nullopt);
  // Read from the index on paths: only that very id under that very file.
  for (const auto& [file, id, holds] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"./a.py", "a_main", true}, {"./b.py", "a_main", false}, {"./a.py", "a_mai", false},
           {"./a.py", "nowhere", false}, {"./nowhere.py", "a_main", false}})
    EXPECT_EQ(*store->file_holds_node(file, id), holds) << file << " " << id;
  EXPECT_EQ(edge_keys(*store),
            (std::vector<std::string>{"a_file>a_helper:CONTAINS", "a_file>a_main:CONTAINS", "a_main>a_helper:CALLS",
                                      "b_file>b_util:CONTAINS", "c_file>c_run:CONTAINS", "c_run>a_helper:CALLS"}));
  EXPECT_EQ(store->pending_calls(), (std::vector<PendingCall>{{"a_main", "util", 3}}));
  // A super call the file could not bind never waits for a match by name.
  ASSERT_TRUE(store->put_edges({edge("a_main", "call_super_next", EdgeRelation::Calls, 4, "super.next")}));
  EXPECT_EQ(store->pending_calls(), (std::vector<PendingCall>{{"a_main", "util", 3}}));

  // The call from c.py into a.py crosses files; the one inside a.py does not.
  auto provenance = store->run_script(
      "?[source, tier, confidence, extractor] := *code_edge{source, target, relation, tier, confidence, extractor}, "
      "relation = 'CALLS'",
      datalog::Mode::ReadOnly);
  ASSERT_TRUE(provenance);
  ASSERT_EQ(provenance->rows.size(), 2u);
  EXPECT_EQ(provenance->rows[0], (datalog::Row{"a_main", "certain", 1.0, "ast"}));
  EXPECT_EQ(provenance->rows[1], (datalog::Row{"c_run", "may", 0.6, "cross-file-resolver"}));
}

// Several files added in one write: an edge's files come from the nodes of
// the same write or from those stored before, and a failure at the edges
// leaves none of the write's nodes behind.
TEST_F(GraphWrites, AddingAGraphWritesAllOfItOrNothing) {
  ASSERT_TRUE(store->put_graph({"./b.py", {node("b_util", "util", "FUNCTION", "./b.py", 0, 2)}, {}}));
  graph::FileGraph batch = file_a();
  batch.nodes.push_back(node("c_run", "run", "FUNCTION", "./c.py", 0, 3));
  batch.edges.push_back(edge("c_run", "a_helper", EdgeRelation::Calls, 2));
  batch.edges.push_back(edge("a_main", "b_util", EdgeRelation::Calls, 4));
  ASSERT_TRUE(store->put_graph(batch));
  EXPECT_EQ(*store->counts(), (GraphCounts{5, 5}));
  auto provenance = store->run_script(
      "?[source, target, tier, extractor] := *code_edge{source, target, relation, tier, extractor}, "
      "relation = 'CALLS'",
      datalog::Mode::ReadOnly);
  ASSERT_TRUE(provenance);
  EXPECT_EQ(provenance->rows, (std::vector<datalog::Row>{{"a_main", "a_helper", "certain", "ast"},
                                                         {"a_main", "b_util", "may", "cross-file-resolver"},
                                                         {"c_run", "a_helper", "may", "cross-file-resolver"}}));

  ASSERT_TRUE(store->execute("::remove code_edge"));
  EXPECT_FALSE(store->put_graph({"./d.py",
                                 {node("d_file", "d.py", "FILE", "./d.py"), node("d_f", "f", "FUNCTION", "./d.py")},
                                 {edge("d_file", "d_f", EdgeRelation::Contains)}}));
  auto nodes = store->run_script("?[count(id)] := *code_node{id}", datalog::Mode::ReadOnly);
  ASSERT_TRUE(nodes);
  EXPECT_EQ(nodes->rows, (std::vector<datalog::Row>{{std::int64_t{5}}}));
}

// A real engine seen only through the script interface: imports of
// borrowed cells take the interface's own way, copied into rows.
class RowsOnlyEngine final : public ScriptEngine {
 public:
  RowsOnlyEngine() : inner_(database_engine(std::move(*datalog::Database::open("mem")))) {}
  base::Result<datalog::QueryResult> run_script(std::string_view script, const datalog::Params& params,
                                                datalog::Mode mode) override {
    return inner_->run_script(script, params, mode);
  }
  base::Status import_rows(const std::string& relation, const std::vector<std::string>& headers,
                           const std::vector<datalog::Row>& rows) override {
    return inner_->import_rows(relation, headers, rows);
  }
  base::Status backup(const std::string& path) override { return inner_->backup(path); }

 private:
  std::shared_ptr<ScriptEngine> inner_;
};

std::vector<datalog::Row> full_edge_rows(DatalogStore& store) {
  auto result = store.run_script(
      "?[source, target, relation, target_name, call_line, tier, confidence, extractor, later_lines] := "
      "*code_edge{source, target, relation, target_name, call_line, tier, confidence, extractor, later_lines}",
      datalog::Mode::ReadOnly);
  EXPECT_TRUE(result);
  return result ? result->rows : std::vector<datalog::Row>{};
}

// Files written together borrow their texts on the way into the store; the
// stored graph must be the one the row way stores for the files merged into
// one graph: a later node of an id wins, edges get the files of the same
// write's nodes or of stored ones, texts are cleaned, and placeholder calls
// only reach the pending list. Rows prepared ahead of the write (on the
// index pool's parser threads) must store the same graph and pending links.
TEST_F(GraphWrites, FilesWrittenTogetherStoreWhatTheRowWayStores) {
  graph::FileGraph b{"./b.py", {node("b_util", "ut\til", "FUNCTION", "./b.py", 0, 2)}, {}};
  graph::FileGraph a = file_a();
  a.nodes[1].signature = "def main(\n)";
  a.edges.push_back(edge("a_main", "b_util", EdgeRelation::Calls, 4, "u\rtil"));
  a.edges.push_back(edge("a_main", "stored_x", EdgeRelation::Calls, 5));
  a.edges.push_back(edge("a_main", "gone_y", EdgeRelation::Calls, 6));
  a.edges.push_back(edge("a_main", "class_Base", EdgeRelation::Extends, 0, "B\u00c4se"));
  graph::FileGraph c{"./c.py",
                     {node("c_run", "run", "FUNCTION", "./c.py", 0, 3),
                      node("a_helper", "helper", "FUNCTION", "./c.py", 1, 1)},
                     {edge("c_run", "a_helper", EdgeRelation::Calls, 2), edge("c_run", "", EdgeRelation::Contains),
                      edge("c_run", "call_x.y::run", EdgeRelation::Calls, 7),
                      edge("c_run", "interface_Runner", EdgeRelation::Implements),
                      edge("c_run", "stored_x", EdgeRelation::References)}};
  DatalogStore rows_way = DatalogStore::with_engine(std::make_shared<RowsOnlyEngine>());
  rows_way.ensure_schema(true);
  auto prepared_way = DatalogStore::open_migrating(dir.path() / "prepared.datalog");
  ASSERT_TRUE(prepared_way) << prepared_way.error().message();
  for (DatalogStore* target : {&*store, &rows_way, &*prepared_way})
    ASSERT_TRUE(target->put_nodes({node("stored_x", "x", "FUNCTION", "./x.py")}));

  const graph::FileGraph* together[] = {&b, &a, &c};
  ASSERT_TRUE(store->put_graphs(together));
  graph::FileGraph merged;
  for (const graph::FileGraph* file : together) {
    merged.nodes.insert(merged.nodes.end(), file->nodes.begin(), file->nodes.end());
    merged.edges.insert(merged.edges.end(), file->edges.begin(), file->edges.end());
  }
  ASSERT_TRUE(rows_way.put_graph(merged));
  std::vector<std::unique_ptr<PreparedGraph>> rows;
  std::vector<PreparedFile> prepared;
  for (const graph::FileGraph* file : together) {
    rows.push_back(prepare_graph_import(*file));
    prepared.push_back({file, rows.back().get()});
  }
  ASSERT_TRUE(prepared_way->put_prepared_graphs(prepared));

  EXPECT_EQ(node_rows(*store), node_rows(rows_way));
  EXPECT_EQ(full_edge_rows(*store), full_edge_rows(rows_way));
  EXPECT_EQ(store->pending_calls(), rows_way.pending_calls());
  EXPECT_EQ(node_rows(*prepared_way), node_rows(rows_way));
  EXPECT_EQ(full_edge_rows(*prepared_way), full_edge_rows(rows_way));
  EXPECT_EQ(prepared_way->pending_calls(), rows_way.pending_calls());
  EXPECT_EQ(prepared_way->pending_inheritance(), rows_way.pending_inheritance());
  EXPECT_EQ(prepared_way->pending_inheritance(),
            (std::vector<PendingInheritance>{{"a_main", "b\u00e4se", "EXTENDS"}, {"c_run", "Runner", "IMPLEMENTS"}}));
  EXPECT_EQ(prepared_way->pending_calls(),
            (std::vector<PendingCall>{{"a_main", "util", 3}, {"c_run", "run", 7}}));
  EXPECT_EQ(node_rows(*store)[1][3], "./c.py");  // a_helper: the later file's node
  EXPECT_EQ(node_rows(*store)[2][8], "def main( )");
  const auto edges = full_edge_rows(*store);
  const auto to_b = std::find_if(edges.begin(), edges.end(), [](const datalog::Row& row) { return row[1] == "b_util"; });
  ASSERT_NE(to_b, edges.end());
  EXPECT_EQ((*to_b)[3], "u til");
  EXPECT_EQ((*to_b)[5], "may");
  // a_helper belongs to c.py by the later node, so a.py's call to it crosses.
  const auto to_helper = std::find_if(edges.begin(), edges.end(), [](const datalog::Row& row) {
    return row[0] == "a_main" && row[1] == "a_helper";
  });
  ASSERT_NE(to_helper, edges.end());
  EXPECT_EQ((*to_helper)[5], "may");
}

// Prepared rows go in as one write too: a failure at the edges leaves none
// of the write's nodes behind.
TEST_F(GraphWrites, APreparedWriteIsAllOrNothing) {
  ASSERT_TRUE(store->execute("::remove code_edge"));
  graph::FileGraph a = file_a();
  auto rows = prepare_graph_import(a);
  const PreparedFile files[] = {{&a, rows.get()}};
  EXPECT_FALSE(store->put_prepared_graphs(files));
  EXPECT_EQ(node_rows(*store).size(), 0u);
}

TEST_F(GraphWrites, ReplacingAFileKeepsExactlyItsNewNodesAndEdges) {
  write_three_files();
  // helper is renamed to assist (new id); main moves down a line.
  graph::FileGraph changed = {
      "./a.py",
      {node("a_file", "a.py", "FILE", "./a.py"), node("a_main", "main", "FUNCTION", "./a.py", 1, 5),
       node("a_assist", "assist", "FUNCTION", "./a.py", 6, 8)},
      {edge("a_file", "a_main", EdgeRelation::Contains), edge("a_file", "a_assist", EdgeRelation::Contains),
       edge("a_main", "a_assist", EdgeRelation::Calls, 3)}};
  ASSERT_TRUE(store->replace_file_graph(changed));
  auto nodes = *store->all_nodes();
  std::vector<std::string> a_nodes;
  for (const NodeEntry& n : nodes)
    if (n.file_path == "./a.py") a_nodes.push_back(n.id + "@" + std::to_string(n.start_line));
  std::sort(a_nodes.begin(), a_nodes.end());
  EXPECT_EQ(a_nodes, (std::vector<std::string>{"a_assist@6", "a_file@0", "a_main@1"}));
  // The edge from c.py to the vanished helper goes with it (it would point
  // at nothing), and c.py's caller is due to be linked again.
  EXPECT_EQ(edge_keys(*store),
            (std::vector<std::string>{"a_file>a_assist:CONTAINS", "a_file>a_main:CONTAINS", "a_main>a_assist:CALLS",
                                      "b_file>b_util:CONTAINS", "c_file>c_run:CONTAINS"}));
  auto due = store->run_script("?[source] := *code_link_due{source, link: 'calls'}", datalog::Mode::ReadOnly);
  ASSERT_TRUE(due);
  EXPECT_EQ(due->rows, (std::vector<datalog::Row>{{"a_main"}, {"c_run"}}));
}

// The project-wide taint sink (a node of no file) stays while any taint
// edge reaches it and goes with the last one, as a clean index would hold it.
TEST_F(GraphWrites, AProjectWideSinkGoesWithTheLastTaintEdgeIntoIt) {
  auto tainting = [](const std::string& file, const std::string& id, bool taints) {
    graph::FileGraph graph{file, {node(id + "_file", file, "FILE", file), node(id, "run", "FUNCTION", file, 0, 2)},
                           {edge(id + "_file", id, EdgeRelation::Contains)}};
    if (taints) graph.edges.push_back(edge(id, "sink:sql", EdgeRelation::Taints, 1, "cursor.execute"));
    return graph;
  };
  ASSERT_TRUE(store->put_nodes({node("sink:sql", "sql", "taint_sink", "")}));
  ASSERT_TRUE(store->replace_file_graph(tainting("./a.py", "a_run", true)));
  ASSERT_TRUE(store->replace_file_graph(tainting("./b.py", "b_run", true)));
  auto sink_held = [&] {
    auto rows = store->run_script("?[id] := *code_node{id}, id = 'sink:sql'", datalog::Mode::ReadOnly);
    return rows && !rows->rows.empty();
  };
  ASSERT_TRUE(store->replace_file_graph(tainting("./a.py", "a_run", false)));
  EXPECT_TRUE(sink_held()) << "b.py still reaches it";
  ASSERT_TRUE(store->delete_file("./b.py"));
  EXPECT_FALSE(sink_held()) << "nothing reaches it any more";
}

// A sink kind's node, which every file with a lead of that kind shows:
// the file that held it losing its lead (or going) leaves it, and the
// other files' TAINTS edges into it, standing, and it shows the copy of
// the first file by path that still has one, whichever file was written
// last, as a clean index shows it.
TEST_F(GraphWrites, ASinkNodeSharedByFilesOutlivesTheFileThatShowedIt) {
  auto leading = [](const std::string& file, const std::string& id, std::uint64_t lead_line) {
    graph::FileGraph graph{file, {node(id + "_file", file, "FILE", file), node(id, "run", "FUNCTION", file, 0, 9)},
                           {edge(id + "_file", id, EdgeRelation::Contains)}};
    if (lead_line > 0) {
      graph.nodes.push_back(node("sink:sql", "sql", "taint_sink", file, lead_line, lead_line));
      graph.edges.push_back(edge(id, "sink:sql", EdgeRelation::Taints, lead_line, "cursor.execute"));
    }
    return graph;
  };
  auto sink = [&] {
    auto rows = store->run_script("?[file, line] := *code_node{id: 'sink:sql', file_path: file, start_line: line}",
                                  datalog::Mode::ReadOnly);
    EXPECT_TRUE(rows);
    return rows && !rows->rows.empty() ? rows->rows[0][0].as_string() + ":" + rows->rows[0][1].to_text()
                                       : std::string("none");
  };
  auto taints = [&] {
    std::vector<std::string> found;
    for (const std::string& key : edge_keys(*store))
      if (key.find("TAINTS") != std::string::npos) found.push_back(key);
    return found;
  };
  // The files the node moved to without being written, as reported.
  std::vector<std::set<std::string>> reported;
  store->on_shared_nodes_moved([&](const std::set<std::string>& files) { reported.push_back(files); });
  ASSERT_TRUE(store->replace_file_graph(leading("./b.py", "b_run", 3)));
  ASSERT_TRUE(store->replace_file_graph(leading("./c.py", "c_run", 5)));
  ASSERT_TRUE(store->replace_file_graph(leading("./a.py", "a_run", 7)));
  EXPECT_EQ(sink(), "./a.py:7") << "the first file by path, though written last";
  const auto all_three = taints();
  ASSERT_EQ(all_three.size(), 3u);
  EXPECT_TRUE(reported.empty()) << "the node moved only to the files written";

  ASSERT_TRUE(store->replace_file_graph(leading("./a.py", "a_run", 0)));
  EXPECT_EQ(sink(), "./b.py:3");
  EXPECT_EQ(taints().size(), 2u) << "b's and c's edges stay";
  EXPECT_EQ(reported, (std::vector<std::set<std::string>>{{"./b.py"}}));
  // Inside a transaction of the caller's, the move is reported once the
  // caller, having committed, asks.
  reported.clear();
  {
    auto group = store->begin_transaction();
    ASSERT_TRUE(group);
    ASSERT_TRUE(store->delete_file("./b.py"));
    EXPECT_TRUE(reported.empty()) << "not committed yet";
    ASSERT_TRUE(group->commit());
  }
  store->report_shared_nodes_moved();
  EXPECT_EQ(sink(), "./c.py:5");
  EXPECT_EQ(taints().size(), 1u);
  EXPECT_EQ(reported, (std::vector<std::set<std::string>>{{"./c.py"}}));
  reported.clear();
  ASSERT_TRUE(store->replace_file_graph(leading("./c.py", "c_run", 0)));
  EXPECT_EQ(sink(), "none") << "no file has a lead of it any more";
  EXPECT_TRUE(reported.empty()) << "a node no file holds goes with the file written";
}

TEST_F(GraphWrites, ReplacingComparesEveryStoredColumn) {
  graph::FileGraph file = file_a();
  ASSERT_TRUE(store->replace_file_graph(file));
  // Only the name, return type, framework role and a column change.
  file.nodes[1].name = "main2";
  file.nodes[1].return_type = "int";
  file.nodes[2].framework_role = "Service";
  file.nodes[2].end_col = 7;
  ASSERT_TRUE(store->replace_file_graph(file));
  auto rows = node_rows(*store);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1], (std::vector<std::string>{"a_helper", "helper", "FUNCTION", "./a.py", "6", "8", "0", "7", "", "",
                                               "Service"}));
  EXPECT_EQ(rows[2], (std::vector<std::string>{"a_main", "main2", "FUNCTION", "./a.py", "0", "4", "0", "0", "", "int",
                                               ""}));
}

TEST_F(GraphWrites, ReplacingAnUnchangedFileRewritesItsEdgesOnly) {
  write_three_files();
  ASSERT_TRUE(store->put_edges({edge("a_main", "b_util", EdgeRelation::Calls, 3)}));  // as the resolver would
  ASSERT_TRUE(store->replace_file_graph(file_a()));
  EXPECT_EQ(*store->counts(), (GraphCounts{7, 6}));  // the resolved call is gone until the resolver runs
  // Recorded once however often the file was written.
  EXPECT_EQ(store->pending_calls(), (std::vector<PendingCall>{{"a_main", "util", 3}}));
}

TEST_F(GraphWrites, ReplacingAFileWritesOverTheNodesAndEdgesItBringsAgain) {
  write_three_files();
  ASSERT_TRUE(store->put_edges({edge("a_main", "b_util", EdgeRelation::Calls, 3)}));  // as the resolver would
  // main's call of helper moves to line 5; the file no longer contains
  // helper by a CONTAINS edge of its own, and brings a new call.
  graph::FileGraph changed = file_a();
  changed.nodes[1].start_line = 2;  // main moves down, its signature changes
  changed.nodes[1].end_line = 6;
  changed.nodes[1].signature = "def main(argv):";
  changed.edges = {edge("a_file", "a_main", EdgeRelation::Contains), edge("a_main", "a_helper", EdgeRelation::Calls, 5),
                   edge("a_helper", "a_main", EdgeRelation::Calls, 7)};
  ASSERT_TRUE(store->replace_file_graph(changed));
  auto calls = store->run_script("?[source, target, call_line] := *code_edge{source, target, relation: 'CALLS', call_line}",
                                 datalog::Mode::ReadOnly);
  ASSERT_TRUE(calls) << calls.error().message();
  EXPECT_EQ(calls->rows, (std::vector<datalog::Row>{{"a_helper", "a_main", std::int64_t{7}},
                                                   {"a_main", "a_helper", std::int64_t{5}},
                                                   {"c_run", "a_helper", std::int64_t{2}}}));
  // Looked up by target (through its index), the edges written over in
  // place and the one from another file are all found, the gone ones not.
  auto into_helper = store->run_script("?[source, relation] := *code_edge{source, target: 'a_helper', relation}",
                                       datalog::Mode::ReadOnly);
  ASSERT_TRUE(into_helper);
  EXPECT_EQ(into_helper->rows,
            (std::vector<datalog::Row>{{"a_main", "CALLS"}, {"c_run", "CALLS"}}));
  auto into_util = store->run_script("?[source] := *code_edge{source, target: 'b_util', relation: 'CALLS'}",
                                     datalog::Mode::ReadOnly);
  ASSERT_TRUE(into_util);
  EXPECT_TRUE(into_util->rows.empty());
  // The moved node, written without its name and file, is found by both.
  for (const char* script : {"?[id, start_line, end_line, signature] := *code_node{id, name: 'main', start_line, "
                             "end_line, signature}",
                             "?[id, start_line, end_line, signature] := *code_node{id, file_path: './a.py', start_line, "
                             "end_line, signature}, id = 'a_main'"}) {
    auto main = store->run_script(script, datalog::Mode::ReadOnly);
    ASSERT_TRUE(main) << main.error().message();
    EXPECT_EQ(main->rows, (std::vector<datalog::Row>{{"a_main", std::int64_t{2}, std::int64_t{6}, "def main(argv):"}}))
        << script;
  }
}

// A file written again leaves out the edges stored as it brings them; what
// it leaves must be what writing the new graph into a store that never held
// the old one leaves, whichever of its edges changed.
TEST_F(GraphWrites, ReplacingAFileStoresWhatAFreshWriteStores) {
  auto b_file = [] {
    return graph::FileGraph{"./b.py",
                            {node("b_file", "b.py", "FILE", "./b.py"), node("b_util", "util", "FUNCTION", "./b.py", 0, 2)},
                            {edge("b_file", "b_util", EdgeRelation::Contains)}};
  };
  graph::FileGraph before = file_a();
  // A call into another file's node (its provenance is that of a call
  // across files), and keys given twice (the last one counts).
  before.edges.push_back(edge("a_main", "b_util", EdgeRelation::Calls, 3));
  before.edges.push_back(edge("a_helper", "a_main", EdgeRelation::Calls, 7));
  before.edges.push_back(edge("a_main", "a_main", EdgeRelation::Calls, 1));
  before.edges.back().later_lines = {4};
  graph::FileGraph after = before;
  after.nodes[1].start_line = 1;  // a line put above main: its calls move, its CONTAINS edge does not
  after.nodes[1].end_line = 5;
  after.edges[2].call_line = 3;                                        // a_main -> a_helper moved
  after.edges.push_back(edge("a_helper", "a_main", EdgeRelation::Calls, 9));  // last of its key, changed
  after.edges.insert(after.edges.begin(), edge("a_main", "a_main", EdgeRelation::Calls, 2));  // first of its key
  after.edges.push_back(edge("b_util", "a_helper", EdgeRelation::Calls, 1));  // from a node of no file here

  ASSERT_TRUE(store->replace_file_graph(b_file()));
  ASSERT_TRUE(store->replace_file_graph(before));
  ASSERT_TRUE(store->replace_file_graph(after));

  testing_support::TempDir other;
  auto fresh = DatalogStore::open_migrating(other.path() / "graph.datalog");
  ASSERT_TRUE(fresh) << fresh.error().message();
  ASSERT_TRUE(fresh->replace_file_graph(b_file()));
  ASSERT_TRUE(fresh->replace_file_graph(after));

  EXPECT_EQ(full_edge_rows(*store), full_edge_rows(*fresh));
  EXPECT_EQ(node_rows(*store), node_rows(*fresh));
  EXPECT_EQ(store->pending_calls(), fresh->pending_calls());
  // (The cases did reach the store: the moved call and the last of a key.)
  std::vector<std::pair<std::string, std::int64_t>> calls;
  for (const datalog::Row& row : full_edge_rows(*store))
    if (row[2].as_string() == "CALLS" && row[1].as_string() != "b_util")
      calls.emplace_back(row[0].as_string() + ">" + row[1].as_string(), row[4].as_int());
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"a_helper>a_main", 9}, {"a_main>a_helper", 3}, {"a_main>a_main", 1}}));
}

// A C file's graph as the passes give it: its functions with their
// control-flow blocks and def-use variables. `shift` lines put above it;
// without `g` a function and its call go; with `h` a new function comes and
// f gains a block.
graph::FileGraph c_file(std::uint64_t shift, bool g, bool h, bool twice = false) {
  const std::string path = "./m.c";
  graph::FileGraph file{path, {node("m_file", "m.c", "FILE", path)}, {}};
  auto function = [&](const std::string& name, std::uint64_t start, const std::vector<std::string>& labels,
                      const std::string& variable) {
    const std::string id = "m_function_" + name;
    file.nodes.push_back(node(id, name, "FUNCTION", path, start + shift, start + shift + 4));
    file.edges.push_back(edge("m_file", id, EdgeRelation::Contains));
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const std::string block = fmt::format("cfgblk:{}:{}", id, i);
      file.nodes.push_back(node(block, labels[i], "block", path, start + shift + i + 1, start + shift + i + 1));
      if (i > 0) file.edges.push_back(edge(fmt::format("cfgblk:{}:{}", id, i - 1), block, EdgeRelation::FlowsTo));
    }
    const std::string defined = fmt::format("dfvar:{}:{}", id, variable);
    file.nodes.push_back(node(defined, variable, "variable", path, start + shift + 1, start + shift + 1));
    file.edges.push_back(edge(id, defined, EdgeRelation::DefUse, start + shift + 1, variable));
  };
  function("f", 0, h ? std::vector<std::string>{"if", "return", "call"} : std::vector<std::string>{"if", "return"}, "x");
  if (g) {
    function("g", 6, {"return"}, "y");
    file.edges.push_back(edge("m_function_f", "m_function_g", EdgeRelation::Calls, shift + 2));
  }
  if (h) function("h", 12, {"call"}, "z");
  // A name defined twice (under #if and #else): each id carries its line.
  if (twice)
    for (std::uint64_t start : {18, 24}) {
      const std::string id = fmt::format("m_function_t_{}", start + shift);
      file.nodes.push_back(node(id, "t", "FUNCTION", path, start + shift, start + shift + 4));
      file.edges.push_back(edge("m_file", id, EdgeRelation::Contains));
    }
  return file;
}

// The file's symbols in one commit, then its blocks and variables in a
// second, as the watcher writes them.
base::Status write_in_two(DatalogStore& store, const graph::FileGraph& file) {
  if (auto first = store.replace_file_rows(file, DatalogStore::FileRows::AllButFlow); !first) return first;
  return store.replace_file_rows(file, DatalogStore::FileRows::FlowOnly);
}

// The edges that start at no stored node or end at none (placeholders
// aside), one line each.
std::string dangling(DatalogStore& store) {
  std::set<std::string> ids;
  for (const auto& row : node_rows(store)) ids.insert(row[0]);
  std::string out;
  for (const std::string& key : edge_keys(store)) {
    const std::string source = key.substr(0, key.find('>'));
    const std::string target = key.substr(key.find('>') + 1, key.rfind(':') - key.find('>') - 1);
    if (!ids.contains(source) || (!ids.contains(target) && !target.starts_with("call_"))) out += key + "\n";
  }
  return out;
}

// The file's symbols written in one commit and its blocks and variables in
// a second must leave what one write leaves: lines moved, a function gone
// with its blocks and variables, a new one, and back.
TEST_F(GraphWrites, ASymbolsFirstWriteStoresWhatOneWriteStores) {
  struct Case {
    const char* what;
    graph::FileGraph before, after;
  };
  // Symbols whose ids sort between the blocks' and the variables' prefixes
  // and after both (an include's node), which the write finds by the
  // ranges of ids around those prefixes.
  auto with_outer_ids = [](graph::FileGraph file, std::uint64_t shift) {
    file.nodes.push_back(node("d_m_macro_LIMIT", "LIMIT", "MACRO", "./m.c", 20 + shift, 20 + shift));
    file.nodes.push_back(node("import_m_stdio", "stdio.h", "IMPORT", "./m.c", 1 + shift, 1 + shift));
    file.edges.push_back(edge("m_file", "import_m_stdio", EdgeRelation::Imports));
    return file;
  };
  const Case cases[] = {
      {"a line above every row", c_file(0, true, false), c_file(1, true, false)},
      {"g goes, h comes", c_file(0, true, false), c_file(1, false, true)},
      {"g comes back, h goes", c_file(1, false, true), c_file(0, true, false)},
      {"ids beyond the flow prefixes move", with_outer_ids(c_file(0, true, false), 0),
       with_outer_ids(c_file(1, true, false), 1)},
      {"ids beyond the flow prefixes go", with_outer_ids(c_file(0, true, false), 0), c_file(1, false, true)},
  };
  for (const Case& c : cases) {
    testing_support::TempDir here, there;
    auto twice = DatalogStore::open_migrating(here.path() / "graph.datalog");
    auto once = DatalogStore::open_migrating(there.path() / "graph.datalog");
    ASSERT_TRUE(twice && once);
    ASSERT_TRUE(twice->replace_file_graph(c.before));
    ASSERT_TRUE(write_in_two(*twice, c.after)) << c.what;
    ASSERT_TRUE(once->replace_file_graph(c.after));
    EXPECT_EQ(node_rows(*twice), node_rows(*once)) << c.what;
    EXPECT_EQ(full_edge_rows(*twice), full_edge_rows(*once)) << c.what;
    EXPECT_EQ(twice->pending_calls(), once->pending_calls()) << c.what;
    EXPECT_EQ(*twice->counts(), *once->counts()) << c.what;
  }
}

// An edit's first commit reads neither the rows of its file's includes
// (nodes shown project-wide) nor those of the nodes it keeps: whether its
// rest is left due (then done by the next write of the same graph) or goes
// on in the same write, the file ends as one write leaves it.
TEST_F(GraphWrites, AnEditWithIncludesEndsAsOneWriteWhetherItsRestWaitsOrNot) {
  auto with_include = [](graph::FileGraph file, std::uint64_t shift) {
    file.nodes.push_back(node("import_m_stdio", "stdio.h", "IMPORT", "./m.c", 1 + shift, 1 + shift));
    file.edges.push_back(edge("m_file", "import_m_stdio", EdgeRelation::Imports));
    return file;
  };
  const graph::FileGraph before = with_include(c_file(0, true, false), 0);
  const graph::FileGraph edit = with_include(c_file(1, false, true), 1);
  for (bool rest_waits : {true, false}) {
    const char* what = rest_waits ? "the rest left due" : "the rest in the same write";
    testing_support::TempDir here, there;
    auto due = DatalogStore::open_migrating(here.path() / "graph.datalog");
    auto once = DatalogStore::open_migrating(there.path() / "graph.datalog");
    ASSERT_TRUE(due && once);
    ASSERT_TRUE(due->replace_file_graph(before));
    auto written = rest_waits ? due->replace_file_symbols(edit, [] { return true; }) : due->replace_file_symbols(edit, {});
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(*written, !rest_waits) << what;
    std::set<std::string> ids;
    for (const auto& row : node_rows(*due)) ids.insert(row[0]);
    EXPECT_TRUE(ids.contains("m_function_h") && ids.contains("import_m_stdio")) << what;
    EXPECT_EQ(dangling(*due), "") << what;
    if (rest_waits) ASSERT_TRUE(due->replace_file_rows(edit, DatalogStore::FileRows::AllButFlow)) << what;
    ASSERT_TRUE(due->replace_file_rows(edit, DatalogStore::FileRows::FlowOnly)) << what;
    ASSERT_TRUE(once->replace_file_graph(edit));
    EXPECT_EQ(node_rows(*due), node_rows(*once)) << what;
    EXPECT_EQ(full_edge_rows(*due), full_edge_rows(*once)) << what;
    EXPECT_EQ(due->pending_calls(), once->pending_calls()) << what;
    EXPECT_EQ(*due->counts(), *once->counts()) << what;
  }
}

// Readers see the state between the two commits; when the second fails it
// stays until the write is tried again. Then the new symbols are there,
// the old blocks beside them, and no edge points from or at nothing.
TEST_F(GraphWrites, BetweenItsTwoCommitsAFileShowsItsNewSymbolsAndNoEdgeAtNothing) {
  auto engine = std::make_shared<store_testing::FailingEngine>();
  DatalogStore failing = store_testing::store_over(engine);
  ASSERT_TRUE(failing.replace_file_graph(c_file(0, true, false)));
  // (The first commit reads the file's ids alone, the second its rows.)
  int flow_reads = 0;
  engine->fail_script = [&](std::string_view script) {
    return store_testing::contains(script, "file_path = $file") && store_testing::contains(script, "framework_role]") &&
           ++flow_reads == 1;
  };
  EXPECT_FALSE(write_in_two(failing, c_file(1, false, true)));
  EXPECT_EQ(flow_reads, 1);
  std::set<std::string> ids;
  for (const auto& row : node_rows(failing)) ids.insert(row[0]);
  EXPECT_TRUE(ids.contains("m_function_h"));
  EXPECT_FALSE(ids.contains("m_function_g"));
  EXPECT_TRUE(ids.contains("cfgblk:m_function_g:0"));  // left to the second commit
  EXPECT_EQ(dangling(failing), "");

  engine->fail_script = nullptr;
  ASSERT_TRUE(write_in_two(failing, c_file(1, false, true)));
  ASSERT_TRUE(store->replace_file_graph(c_file(1, false, true)));
  EXPECT_EQ(node_rows(failing), node_rows(*store));
  EXPECT_EQ(full_edge_rows(failing), full_edge_rows(*store));
  EXPECT_EQ(dangling(failing), "");
}

// A flow-row write told to give way, before it begins or after any of its
// steps (some of which have written by then), leaves the store as it was;
// asked again without that, it writes what one write gives.
TEST_F(GraphWrites, AFlowRowWriteThatGivesWayLeavesNothingOfItself) {
  ASSERT_TRUE(store->replace_file_graph(c_file(0, true, false)));
  const graph::FileGraph after = c_file(1, false, true);
  ASSERT_TRUE(store->replace_file_rows(after, DatalogStore::FileRows::AllButFlow));
  const auto nodes_between = node_rows(*store);
  const auto edges_between = full_edge_rows(*store);
  bool gave_way_at_the_last_step = false;
  for (int asked_until_yes = 1;; ++asked_until_yes) {
    int asked = 0;
    auto written = store->replace_file_rows_unless(after, DatalogStore::FileRows::FlowOnly,
                                                   [&] { return ++asked >= asked_until_yes; });
    ASSERT_TRUE(written) << written.error().message();
    if (*written) break;  // asked fewer times than that: it ran to its end
    EXPECT_EQ(node_rows(*store), nodes_between) << "gave way at question " << asked_until_yes;
    EXPECT_EQ(full_edge_rows(*store), edges_between) << "gave way at question " << asked_until_yes;
    gave_way_at_the_last_step = asked_until_yes > 10;
  }
  EXPECT_TRUE(gave_way_at_the_last_step) << "the write asks between every step";
  testing_support::TempDir there;
  auto once = DatalogStore::open_migrating(there.path() / "graph.datalog");
  ASSERT_TRUE(once && once->replace_file_graph(after));
  EXPECT_EQ(node_rows(*store), node_rows(*once));
  EXPECT_EQ(full_edge_rows(*store), full_edge_rows(*once));
  EXPECT_EQ(dangling(*store), "");
}

// A C file large enough that its flow rows take several slices: `functions`
// functions of `blocks` blocks each, `shift` lines put above; functions
// whose index `gone` says go with their blocks, and with `extra` one more
// block at the end of each function that stays.
graph::FileGraph large_c_file(std::size_t functions, std::size_t blocks, std::uint64_t shift,
                              const std::function<bool(std::size_t)>& gone, bool extra) {
  const std::string path = "./big.c";
  graph::FileGraph file{path, {node("big_file", "big.c", "FILE", path)}, {}};
  for (std::size_t f = 0; f < functions; ++f) {
    if (gone(f)) continue;
    const std::string id = fmt::format("big_function_f{}", f);
    const std::uint64_t start = f * (blocks + 4) + shift;
    file.nodes.push_back(node(id, fmt::format("f{}", f), "FUNCTION", path, start, start + blocks + 2));
    file.edges.push_back(edge("big_file", id, EdgeRelation::Contains));
    const std::size_t count = blocks + (extra ? 1 : 0);
    for (std::size_t b = 0; b < count; ++b) {
      const std::string block = fmt::format("cfgblk:{}:{}", id, b);
      file.nodes.push_back(node(block, "stmt", "block", path, start + b + 1, start + b + 1));
      if (b > 0) file.edges.push_back(edge(fmt::format("cfgblk:{}:{}", id, b - 1), block, EdgeRelation::FlowsTo));
    }
    const std::string variable = fmt::format("dfvar:{}:x", id);
    file.nodes.push_back(node(variable, "x", "variable", path, start + 1, start + 1));
    file.edges.push_back(edge(id, variable, EdgeRelation::DefUse, start + 1, "x"));
  }
  return file;
}

// Flow rows written in slices leave what one write leaves, commit more than
// once for a large file, and between the slices (no transaction open: the
// writer is free for an edit) no edge leads from or at nothing. Slices
// ended by their time rather than their rows (a disk so slow that no
// batch ends in time: one row a slice) leave the same.
TEST_F(GraphWrites, FlowRowsWrittenInSlicesStoreWhatOneWriteStores) {
  auto none = [](std::size_t) { return false; };
  constexpr auto kUntimed = std::chrono::steady_clock::duration::max();
  struct Case {
    const char* what;
    graph::FileGraph before, after;
    std::chrono::steady_clock::duration longest_slice = std::chrono::steady_clock::duration::max();
  };
  const Case cases[] = {
      {"a line above every row", large_c_file(12, 60, 0, none, false), large_c_file(12, 60, 1, none, false)},
      {"every third function goes, the others gain a block", large_c_file(12, 60, 0, none, false),
       large_c_file(12, 60, 2, [](std::size_t f) { return f % 3 == 0; }, true)},
      {"the functions come back", large_c_file(12, 60, 2, [](std::size_t f) { return f % 3 == 0; }, true),
       large_c_file(12, 60, 0, none, false)},
      {"a small file in one slice", c_file(0, true, false), c_file(1, false, true)},
      {"one row a slice", large_c_file(3, 20, 0, none, false),
       large_c_file(3, 20, 2, [](std::size_t f) { return f == 1; }, true), std::chrono::steady_clock::duration::zero()},
  };
  for (const Case& c : cases) {
    testing_support::TempDir here, there;
    auto sliced = DatalogStore::open_migrating(here.path() / "graph.datalog");
    auto once = DatalogStore::open_migrating(there.path() / "graph.datalog");
    ASSERT_TRUE(sliced && once);
    ASSERT_TRUE(sliced->replace_file_graph(c.before));
    ASSERT_TRUE(sliced->replace_file_rows(c.after, DatalogStore::FileRows::AllButFlow));
    int breaks = 0;
    std::string dangling_between;
    auto written = sliced->replace_flow_rows_in_slices(
        c.after, {},
        [&] {
          ++breaks;
          // (On this thread: it would join a transaction still open.)
          dangling_between += dangling(*sliced);
          // The writer is free: another write goes through between slices.
          EXPECT_TRUE(
              sliced->replace_file_graph({"./other.c", {node("other_file", "other.c", "FILE", "./other.c")}, {}}));
        },
        c.longest_slice);
    ASSERT_TRUE(written) << c.what << ": " << written.error().message();
    EXPECT_TRUE(*written) << c.what;
    EXPECT_EQ(dangling_between, "") << c.what;
    // (Every block and variable moves, or comes: each is a row put.)
    // (Timed out at once: a commit after each batch, of one row but the
    // first of each kind.)
    if (c.longest_slice != kUntimed) EXPECT_GE(breaks, 20) << c.what;
    else if (c.after.nodes.size() > DatalogStore::kFlowRowsPerSlice) EXPECT_GE(breaks, 1) << c.what;
    else EXPECT_EQ(breaks, 0) << c.what;
    ASSERT_TRUE(once->replace_file_graph(c.after));
    if (breaks > 0)
      ASSERT_TRUE(once->replace_file_graph({"./other.c", {node("other_file", "other.c", "FILE", "./other.c")}, {}}));
    EXPECT_EQ(node_rows(*sliced), node_rows(*once)) << c.what;
    EXPECT_EQ(full_edge_rows(*sliced), full_edge_rows(*once)) << c.what;
    EXPECT_EQ(sliced->pending_calls(), once->pending_calls()) << c.what;
    EXPECT_EQ(*sliced->counts(), *once->counts()) << c.what;
  }
}

// A sliced write stopped part-way (a newer write of the file came) keeps
// the slices before, rolls back the one under way and says so; whatever
// writes the file's flow rows next (the same rows again, a newer edit's)
// leaves what one write of that graph leaves.
TEST_F(GraphWrites, AFlowRowWriteStoppedBetweenSlicesIsFinishedByTheFilesNextWrite) {
  auto none = [](std::size_t) { return false; };
  const graph::FileGraph before = large_c_file(12, 60, 0, none, false);
  const graph::FileGraph after = large_c_file(12, 60, 3, [](std::size_t f) { return f % 4 == 1; }, true);
  const graph::FileGraph newer = large_c_file(12, 60, 5, [](std::size_t f) { return f % 5 == 2; }, false);
  for (int stop_at : {1, 2, 3}) {
    for (const graph::FileGraph* next : {&after, &newer}) {
      testing_support::TempDir here, there;
      auto sliced = DatalogStore::open_migrating(here.path() / "graph.datalog");
      auto once = DatalogStore::open_migrating(there.path() / "graph.datalog");
      ASSERT_TRUE(sliced && once);
      ASSERT_TRUE(sliced->replace_file_graph(before));
      ASSERT_TRUE(sliced->replace_file_rows(after, DatalogStore::FileRows::AllButFlow));
      int breaks = 0;
      auto written = sliced->replace_flow_rows_in_slices(after, [&] { return breaks >= stop_at; }, [&] { ++breaks; },
                                                         std::chrono::steady_clock::duration::max());
      ASSERT_TRUE(written) << written.error().message();
      EXPECT_FALSE(*written) << "stopped after slice " << stop_at;
      EXPECT_EQ(breaks, stop_at);
      EXPECT_EQ(dangling(*sliced), "") << "stopped after slice " << stop_at;
      ASSERT_TRUE(write_in_two(*sliced, *next));
      ASSERT_TRUE(once->replace_file_graph(*next));
      EXPECT_EQ(node_rows(*sliced), node_rows(*once)) << "stopped after slice " << stop_at;
      EXPECT_EQ(full_edge_rows(*sliced), full_edge_rows(*once)) << "stopped after slice " << stop_at;
      EXPECT_EQ(*sliced->counts(), *once->counts()) << "stopped after slice " << stop_at;
    }
  }
}

// An edit's symbols write whose rest waits: the new function is committed
// beside the file's old rows (the function it lost, the old lines, the
// nodes of a name defined twice under their old lines' ids: those back
// under new ids bring nothing and wait with the rest), no edge from or at
// nothing. Whatever then writes the file (the same graph again, the file's
// next edit, its removal) leaves what one write of that graph leaves. An
// edit that brings only such nodes goes whole. Told to wait only once the
// rest has begun, at any of its steps, the rest is rolled back to that
// same state.
TEST_F(GraphWrites, AnEditsRestLeftDueIsDoneByTheFilesNextWriteWhateverItIs) {
  // Another file's call into the function the edit loses.
  const graph::FileGraph caller{"./n.c",
                                {node("n_file", "n.c", "FILE", "./n.c"), node("n_run", "run", "FUNCTION", "./n.c", 0, 3)},
                                {edge("n_file", "n_run", EdgeRelation::Contains),
                                 edge("n_run", "m_function_g", EdgeRelation::Calls, 2)}};
  struct Case {
    const char* what;
    // The next write's c_file (shift, g, h); none: the file is removed.
    std::optional<std::array<int, 3>> next;
  };
  const Case cases[] = {
      {"the same graph again", std::array{1, 0, 1}},
      {"the next edit brings g back and drops h", std::array{2, 1, 0}},
      {"the next edit moves every line again", std::array{3, 0, 1}},
      {"the file removed", std::nullopt},
  };
  for (bool twice : {false, true}) {
    const graph::FileGraph before = c_file(0, true, false, twice), edit = c_file(1, false, true, twice);
    for (const Case& c : cases) {
      const std::string what = fmt::format("{}{}", c.what, twice ? ", a name defined twice" : "");
      testing_support::TempDir here, there;
      auto due = DatalogStore::open_migrating(here.path() / "graph.datalog");
      auto once = DatalogStore::open_migrating(there.path() / "graph.datalog");
      ASSERT_TRUE(due && once);
      for (DatalogStore* each : {&*due, &*once}) {
        ASSERT_TRUE(each->replace_file_graph(caller));
        ASSERT_TRUE(each->replace_file_graph(before));
      }
      int asked = 0;
      auto written = due->replace_file_symbols(edit, [&] { return ++asked > 0; });
      ASSERT_TRUE(written) << written.error().message();
      EXPECT_FALSE(*written) << what;
      EXPECT_EQ(asked, 1) << "asked once, as the new nodes commit";
      std::set<std::string> ids;
      for (const auto& row : node_rows(*due)) ids.insert(row[0]);
      EXPECT_TRUE(ids.contains("m_function_h")) << what;
      EXPECT_TRUE(ids.contains("m_function_g")) << "the rest, which removes it, is due";
      EXPECT_EQ(ids.contains("m_function_t_18") && ids.contains("m_function_t_24"), twice) << what;
      EXPECT_FALSE(ids.contains("m_function_t_19") || ids.contains("m_function_t_25")) << what;
      EXPECT_EQ(dangling(*due), "") << what;

      if (c.next) {
        const graph::FileGraph next = c_file((*c.next)[0], (*c.next)[1] != 0, (*c.next)[2] != 0, twice);
        ASSERT_TRUE(write_in_two(*due, next)) << what;
        ASSERT_TRUE(once->replace_file_graph(next));
      } else {
        ASSERT_TRUE(due->delete_file(before.file_path)) << what;
        ASSERT_TRUE(once->delete_file(before.file_path));
      }
      EXPECT_EQ(node_rows(*due), node_rows(*once)) << what;
      EXPECT_EQ(full_edge_rows(*due), full_edge_rows(*once)) << what;
      EXPECT_EQ(due->pending_calls(), once->pending_calls()) << what;
      EXPECT_EQ(*due->counts(), *once->counts()) << what;
    }
  }

  // Only lines moved, the name defined twice back under new ids: nothing
  // to show first, one write.
  {
    testing_support::TempDir here, there;
    auto moved = DatalogStore::open_migrating(here.path() / "graph.datalog");
    auto once = DatalogStore::open_migrating(there.path() / "graph.datalog");
    ASSERT_TRUE(moved && once);
    ASSERT_TRUE(moved->replace_file_graph(c_file(0, true, false, true)));
    int asked = 0;
    auto written = moved->replace_file_symbols(c_file(1, true, false, true), [&] { return ++asked > 0; });
    ASSERT_TRUE(written && *written);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(moved->replace_file_rows(c_file(1, true, false, true), DatalogStore::FileRows::FlowOnly));
    ASSERT_TRUE(once->replace_file_graph(c_file(1, true, false, true)));
    EXPECT_EQ(node_rows(*moved), node_rows(*once));
    EXPECT_EQ(full_edge_rows(*moved), full_edge_rows(*once));
  }

  const graph::FileGraph before = c_file(0, true, false), edit = c_file(1, false, true);
  // Given way between the rest's steps: rolled back to the first commit.
  ASSERT_TRUE(store->replace_file_graph(caller));
  ASSERT_TRUE(store->replace_file_graph(before));
  ASSERT_FALSE(*store->replace_file_symbols(edit, [] { return true; }));
  const auto nodes_between = node_rows(*store);
  const auto edges_between = full_edge_rows(*store);
  ASSERT_TRUE(store->replace_file_graph(before));
  bool gave_way_late = false;
  for (int asked_until_yes = 2;; ++asked_until_yes) {
    int asked = 0;
    auto written = store->replace_file_symbols(edit, [&] { return ++asked >= asked_until_yes; });
    ASSERT_TRUE(written) << written.error().message();
    if (*written) break;
    EXPECT_EQ(node_rows(*store), nodes_between) << "gave way at question " << asked_until_yes;
    EXPECT_EQ(full_edge_rows(*store), edges_between) << "gave way at question " << asked_until_yes;
    gave_way_late = asked_until_yes > 8;
    ASSERT_TRUE(store->replace_file_graph(before));
  }
  EXPECT_TRUE(gave_way_late) << "the rest asks between its steps";
}

// An edit's new function has the pages its rows enter read ahead on
// connections of their own, and so have the file's stored nodes and their
// edges (by source alone), and, as its job begins, the file's ids by path
// with each id's rows looked up once they are read: every lookup fits the
// store's real tables and indexes (a lookup that fails reads nothing, and
// the write waits for its cold pages as before), nothing of it shows in
// the graph, and a store closed while lookups may still be queued loses
// nothing it committed.
TEST_F(GraphWrites, AnEditsNewRowsReadAheadChangeNothingAndFitTheStore) {
  const graph::FileGraph before = c_file(0, true, false);
  const graph::FileGraph edits[] = {c_file(1, false, true), c_file(2, true, false), c_file(3, true, true)};
  testing_support::TempDir here, there;
  const auto path = here.path() / "graph.datalog";
  std::optional<DatalogStore> ahead(*DatalogStore::open_migrating(path));
  auto once = DatalogStore::open_migrating(there.path() / "graph.datalog");
  ASSERT_TRUE(once);
  ASSERT_TRUE(ahead->replace_file_graph(before));
  for (const graph::FileGraph& edit : edits) {
    ahead->read_ahead_file_rows(edit.file_path, "m");
    auto written = ahead->replace_file_symbols(edit, [] { return false; });
    ASSERT_TRUE(written) << written.error().message();
    ASSERT_TRUE(*written);
    ASSERT_TRUE(ahead->replace_file_rows(edit, DatalogStore::FileRows::FlowOnly));
  }
  const auto counts = ahead->read_ahead_counts();
  EXPECT_GT(counts.run, 0u) << "each edit brings a new function";
  EXPECT_EQ(counts.failed, 0u) << "a lookup the store's tables do not fit";
  // The ids read by path bring their own lookups: the edges' leaf at the
  // stem, the leaves either side of the path's entries and of the stem's
  // rows, the frequent targets' copy at the stem, the three ranges of ids
  // apart from blocks and variables and a leaf's worth into each of the
  // two gaps between them from either side, then each of the four
  // symbols' ids in the node and the edge table.
  // And a walk down the index on paths for the leaves beside the file's
  // (none in a store this small) once the index's upper pages are kept,
  // which a thread of their own does after the first edit asks.
  ahead->read_ahead_file_rows("./m.c", "m");
  const std::size_t by_key = counts.run + 6 + 3 + 2 * 2 + 4 * 2;
  const std::size_t ran = ahead->read_ahead_counts().run;
  EXPECT_TRUE(ran == by_key || ran == by_key + 1) << ran << " lookups, " << by_key << " by key";
  EXPECT_EQ(ahead->read_ahead_counts().failed, 0u);
  // The parsed graph's ids, blocks and variables apart, before any is
  // known stored: each in the node table, the index on paths and the
  // frequent targets' copy; a file of many symbols at a bounded number of
  // ids spread over them.
  graph::FileGraph many{"./many.c", {node("many_file", "many.c", "FILE", "./many.c")}, {}};
  for (int at = 0; at < 100; ++at)
    many.nodes.push_back(node(fmt::format("many_function_{:03}", at), fmt::format("f{}", at), "FUNCTION", "./many.c"));
  ASSERT_TRUE(ahead->replace_file_graph(many));
  struct Parsed {
    const graph::FileGraph* file;
    std::size_t ids;
  };
  for (const Parsed& parsed : {Parsed{&edits[2], 4}, Parsed{&many, 32}}) {
    const std::size_t run = ahead->read_ahead_counts().run;
    ahead->read_ahead_parsed_rows(*parsed.file);
    EXPECT_EQ(ahead->read_ahead_counts().run, run + parsed.ids * 3) << parsed.file->file_path;
    EXPECT_EQ(ahead->read_ahead_counts().failed, 0u) << parsed.file->file_path;
  }
  ASSERT_TRUE(ahead->delete_file("./many.c"));
  ASSERT_TRUE(once->replace_file_graph(edits[2]));
  EXPECT_EQ(node_rows(*ahead), node_rows(*once));
  EXPECT_EQ(full_edge_rows(*ahead), full_edge_rows(*once));
  EXPECT_EQ(ahead->pending_calls(), once->pending_calls());

  // Closed right after a write, its lookups maybe still queued.
  auto last = ahead->replace_file_symbols(c_file(4, false, true), [] { return false; });
  ASSERT_TRUE(last && *last);
  ahead.reset();
  ahead.emplace(*DatalogStore::open_migrating(path));
  ASSERT_TRUE(ahead->replace_file_rows(c_file(4, false, true), DatalogStore::FileRows::FlowOnly));
  ASSERT_TRUE(once->replace_file_graph(c_file(4, false, true)));
  EXPECT_EQ(node_rows(*ahead), node_rows(*once));
  EXPECT_EQ(full_edge_rows(*ahead), full_edge_rows(*once));
}

TEST_F(GraphWrites, DeletingAFileRemovesItsNodesAndOrphanedEdges) {
  write_three_files();
  ASSERT_TRUE(store->delete_file("./c.py"));
  EXPECT_EQ(*store->file_paths(), (std::vector<std::string>{"./a.py", "./b.py"}));
  EXPECT_EQ(*store->counts(), (GraphCounts{5, 4}));
  EXPECT_TRUE(store->delete_file("./nowhere.py"));  // nothing to remove is no error
}

// The counts come from the tables and whether there are nodes from one
// step into them: both must agree with what the Datalog side holds, on the
// file store and on the in-memory engine (which answers through scripts).
TEST_F(GraphWrites, CountsAndWhetherNodesAreStoredFollowTheWrites) {
  auto in_memory = DatalogStore::open_in_memory();
  ASSERT_TRUE(in_memory) << in_memory.error().message();
  for (DatalogStore* each : {&*store, &*in_memory}) {
    EXPECT_EQ(*each->counts(), (GraphCounts{0, 0}));
    EXPECT_FALSE(*each->has_nodes());
    ASSERT_TRUE(each->replace_file_graph(file_a()));
    EXPECT_TRUE(*each->has_nodes());
    auto nodes = each->run_script("?[count(id)] := *code_node{id}", datalog::Mode::ReadOnly);
    auto edges = each->run_script("?[count(source)] := *code_edge{source, target, relation}", datalog::Mode::ReadOnly);
    ASSERT_TRUE(nodes && edges);
    EXPECT_EQ(*each->counts(), (GraphCounts{nodes->rows[0][0].as_int(), edges->rows[0][0].as_int()}));
    EXPECT_EQ(each->counts()->nodes, 3);
    ASSERT_TRUE(each->delete_file("./a.py"));
    EXPECT_FALSE(*each->has_nodes());
    EXPECT_EQ(each->counts()->nodes, 0);
  }
}

TEST_F(GraphWrites, SweepRemovesEdgesWhoseSourceIsGone) {
  write_three_files();
  ASSERT_TRUE(store->put_edges({edge("ghost", "a_main", EdgeRelation::Calls, 1)}));
  EXPECT_EQ(store->counts()->edges, 7);
  ASSERT_TRUE(store->sweep_orphan_edges());
  EXPECT_EQ(store->counts()->edges, 6);
}

TEST_F(GraphWrites, FilePathWithQuotesAndBackslashesMatchesExactly) {
  std::string path = "./we\"ird\\dir/a.py";
  graph::FileGraph file = {path, {node("w1", "f", "FUNCTION", path)}, {}};
  ASSERT_TRUE(store->replace_file_graph(file));
  file.nodes[0].start_line = 3;
  ASSERT_TRUE(store->replace_file_graph(file));
  EXPECT_EQ(store->all_nodes()->front().start_line, 3);
  ASSERT_TRUE(store->delete_file(path));
  EXPECT_EQ(store->counts()->nodes, 0);
}

// A file's rows are found by its path as stored: a file whose path begins
// with the same text, or differs only where the stored text was cleaned,
// keeps every node and edge through the other's rewrite and removal.
TEST_F(GraphWrites, ReplacingAFileLeavesAFileWhosePathSharesItsBeginningAlone) {
  struct Case {
    std::string path, neighbour;
  };
  const std::vector<Case> cases = {{"./a/b.c", "./a/b.cc"},
                                   {"./a/b.cc", "./a/b.c"},
                                   {"./we\"ird\\dir/a.py", "./we\"ird\\dir/a.pyi"},
                                   {"./t\tab.py", "./t ab.py2"}};
  for (std::size_t at = 0; at < cases.size(); ++at) {
    const Case& c = cases[at];
    SCOPED_TRACE(c.path);
    auto opened = DatalogStore::open_migrating(dir.path() / ("case" + std::to_string(at) + ".datalog"));
    ASSERT_TRUE(opened) << opened.error().message();
    DatalogStore& each = *opened;
    const graph::FileGraph neighbour = {
        c.neighbour,
        {node("n_file", "n", "FILE", c.neighbour), node("n_f", "f", "FUNCTION", c.neighbour, 1, 2)},
        {edge("n_file", "n_f", EdgeRelation::Contains), edge("n_f", "p_f", EdgeRelation::Calls, 2)}};
    graph::FileGraph file = {c.path,
                             {node("p_file", "p", "FILE", c.path), node("p_f", "f", "FUNCTION", c.path, 0, 1),
                              node("p_g", "g", "FUNCTION", c.path, 3, 4)},
                             {edge("p_file", "p_f", EdgeRelation::Contains), edge("p_file", "p_g", EdgeRelation::Contains),
                              edge("p_g", "p_f", EdgeRelation::Calls, 4)}};
    ASSERT_TRUE(each.replace_file_graph(file));
    ASSERT_TRUE(each.replace_file_graph(neighbour));
    // g goes, f moves down a line.
    file.nodes.pop_back();
    file.edges = {edge("p_file", "p_f", EdgeRelation::Contains)};
    file.nodes[1].start_line = 1;
    ASSERT_TRUE(each.replace_file_graph(file));
    auto nodes = each.all_nodes();
    ASSERT_TRUE(nodes) << nodes.error().message();
    std::vector<std::string> ids;
    for (const NodeEntry& n : *nodes) ids.push_back(n.id + "@" + std::to_string(n.start_line));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"n_f@1", "n_file@0", "p_f@1", "p_file@0"}));
    EXPECT_EQ(edge_keys(each),
              (std::vector<std::string>{"n_f>p_f:CALLS", "n_file>n_f:CONTAINS", "p_file>p_f:CONTAINS"}));
    ASSERT_TRUE(each.delete_file(c.path));
    ids.clear();
    nodes = each.all_nodes();
    ASSERT_TRUE(nodes) << nodes.error().message();
    for (const NodeEntry& n : *nodes) ids.push_back(n.id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"n_f", "n_file"}));
    EXPECT_EQ(edge_keys(each), (std::vector<std::string>{"n_file>n_f:CONTAINS"}));
  }
}

TEST_F(GraphWrites, PendingRecordsOfPlaceholderTargets) {
  ASSERT_TRUE(store->put_edges({
      edge("s1", "call_call_foo.bar", EdgeRelation::Calls, 4),
      edge("s2", "call_a::b", EdgeRelation::Calls, 5, "X::Y"),
      edge("s3", "interface_Runnable", EdgeRelation::Implements, 0, "Runnable"),
      edge("s4", "class_Base", EdgeRelation::Extends),
      edge("s5", "trait_Show", EdgeRelation::Implements),
  }));
  EXPECT_EQ(store->pending_calls(), (std::vector<PendingCall>{{"s1", "bar", 4}, {"s2", "Y", 5}}));
  EXPECT_EQ(store->pending_inheritance(),
            (std::vector<PendingInheritance>{{"s3", "runnable", "IMPLEMENTS"},
                                             {"s4", "Base", "EXTENDS"},
                                             {"s5", "Show", "IMPLEMENTS"}}));
  // The inheritance placeholders are written too; the calls are not.
  EXPECT_EQ(edge_keys(*store), (std::vector<std::string>{"s3>interface_Runnable:IMPLEMENTS", "s4>class_Base:EXTENDS",
                                                         "s5>trait_Show:IMPLEMENTS"}));
  DatalogStore copy = *store;  // copies share the lists
  EXPECT_EQ(copy.pending_calls().size(), 2u);
}

TEST_F(GraphWrites, ControlCharactersInTextsBecomeBlanks) {
  parser::CodeNode n = node("t1", "na\tme", "FUNCTION", "./t.py");
  n.signature = "def f(\n)";
  ASSERT_TRUE(store->put_nodes({n}));
  ASSERT_TRUE(store->put_edges({edge("t1", "t1", EdgeRelation::Calls, 1, "self\rcall")}));
  EXPECT_EQ(node_rows(*store)[0][1], "na me");
  EXPECT_EQ(node_rows(*store)[0][8], "def f( )");
  auto target = store->run_script("?[t] := *code_edge{target_name: t}", datalog::Mode::ReadOnly);
  EXPECT_EQ(target->rows[0][0].as_string(), "self call");
}

TEST_F(GraphWrites, MemoryNodesAndLinks) {
  ASSERT_TRUE(store->put_memory_node("abc", "use \"retry\"\nalways", "proj", "2024-01-02T03:04:05Z"));
  auto rows = node_rows(*store);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"memory:abc", "abc", "MEMORY", "memory:proj", "0", "0", "0", "0",
                                               "use \"retry\" always", "", "2024-01-02T03:04:05Z"}));
  ASSERT_TRUE(store->link_memory("memory:abc", "t1", "ABOUT", "x"));
  ASSERT_TRUE(store->link_memory("abc", "t2", "ABOUT", "y"));
  ASSERT_TRUE(store->link_memory("memory:", "t3", "ABOUT", "z"));
  EXPECT_EQ(edge_keys(*store), (std::vector<std::string>{"memory:>t3:ABOUT", "memory:abc>t1:ABOUT",
                                                         "memory:abc>t2:ABOUT"}));
}

TEST_F(GraphWrites, EmptyBatchesDoNothing) {
  EXPECT_TRUE(store->put_nodes({}));
  EXPECT_TRUE(store->put_edges({}));
  EXPECT_TRUE(store->delete_edges_from({}));
  EXPECT_EQ(*store->counts(), (GraphCounts{0, 0}));
}

// The whole-graph scans the tools' kept copies are built from give the
// dumps' rows in the dumps' order, on the file store and in memory: ids
// that sort differently by bytes than by letters, a path-less node, a
// placeholder target and several relations.
TEST_F(GraphWrites, ScansHandOutTheDumpsRowsInTheirOrder) {
  auto in_memory = DatalogStore::open_in_memory();
  ASSERT_TRUE(in_memory);
  for (DatalogStore* target : {&*store, &*in_memory}) {
    const graph::FileGraph odd{"./d.py",
                               {node("Z_upper", "Zed", "CLASS", "./d.py", 0, 9),
                                node("a_\u00e9t\u00e9", "\u00e9t\u00e9", "FUNCTION", "./d.py", 1, 2),
                                node("sink:command", "command", "taint_sink", "")},
                               {edge("Z_upper", "a_\u00e9t\u00e9", EdgeRelation::Calls, 4),
                                edge("Z_upper", "a_\u00e9t\u00e9", EdgeRelation::Contains),
                                edge("a_\u00e9t\u00e9", "call_missing", EdgeRelation::Calls, 2)}};
    ASSERT_TRUE(target->replace_file_graph(file_a()));
    ASSERT_TRUE(target->replace_file_graph(odd));

    std::vector<NodeEntry> nodes;
    ASSERT_TRUE(target->scan_all_nodes([&](const NodeEntryView& n) {
      nodes.push_back({std::string(n.id), std::string(n.name), std::string(n.node_type), std::string(n.file_path),
                       n.start_line, n.end_line});
    }));
    std::vector<EdgeEntry> edges;
    ASSERT_TRUE(target->scan_all_edges([&](const EdgeEntryView& e) {
      edges.push_back({std::string(e.source), std::string(e.target), std::string(e.relation), e.call_line});
    }));
    std::vector<CallEdge> calls;
    ASSERT_TRUE(target->scan_call_edges([&](const CallEdgeView& e) {
      calls.push_back({std::string(e.source), std::string(e.target), e.call_line});
    }));
    EXPECT_EQ(nodes, *target->all_nodes());
    EXPECT_EQ(edges, *target->all_edges());
    const auto dumped_calls = target->call_edges();
    ASSERT_TRUE(dumped_calls);
    ASSERT_EQ(calls.size(), dumped_calls->size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].source, (*dumped_calls)[i].source);
      EXPECT_EQ(calls[i].target, (*dumped_calls)[i].target);
      EXPECT_EQ(calls[i].call_line, (*dumped_calls)[i].call_line);
    }
    EXPECT_EQ(nodes.size(), 6u);
    EXPECT_GE(calls.size(), 2u);
  }
}

// A target called from many places at the end of a bulk load has its
// call lines read beside it, and its callers' nodes in a copy; what both
// give must stay the tables' own after edits move, rename, add and remove
// its callers and calls.
TEST_F(GraphWrites, ATargetOfManyCallersGivesItsEdgesOwnCallLinesAfterEdits) {
  auto caller_file = [](std::uint64_t shift, std::size_t callers, const std::string& prefix = "f") {
    graph::FileGraph file{"./callers.c", {node("k_file", "callers.c", "FILE", "./callers.c")}, {}};
    for (std::size_t i = 0; i < callers; ++i) {
      const std::string id = "k_f" + std::to_string(i);
      file.nodes.push_back(node(id, prefix + std::to_string(i), "FUNCTION", "./callers.c", shift + 3 * i, shift + 3 * i + 2));
      file.edges.push_back(edge(id, "t_hot", EdgeRelation::Calls, shift + 3 * i + 2));
      if (i % 100 == 0) file.edges.push_back(edge(id, "t_cool", EdgeRelation::Calls, shift + 3 * i + 1));
    }
    return file;
  };
  const graph::FileGraph target{"./t.c",
                                {node("t_file", "t.c", "FILE", "./t.c"), node("t_hot", "hot", "FUNCTION", "./t.c", 0, 2),
                                 node("t_cool", "cool", "FUNCTION", "./t.c", 4, 6)},
                                {}};
  {
    auto scope = store->begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(store->begin_bulk_load());
    ASSERT_TRUE(store->put_graph(target));
    ASSERT_TRUE(store->put_graph(caller_file(0, DatalogStore::kManyCallers)));
    ASSERT_TRUE(scope->commit());
  }
  ASSERT_TRUE(store->end_bulk_load());
  // The index lists the target of many callers, not the other.
  auto database = datalog::Database::open((dir.path() / "graph.datalog").string());
  ASSERT_TRUE(database);
  auto listed = (*database)->rows_of_frequent_values("code_edge", {"t_hot", "t_cool"});
  ASSERT_TRUE(listed && listed->has_value());
  EXPECT_EQ((*listed)->unlisted, (std::vector<std::string>{"t_cool"}));

  auto expect_the_edges_own = [&](const std::string& step) {
    std::vector<CallEdge> expected;
    auto edges = store->all_edges();
    ASSERT_TRUE(edges);
    for (const EdgeEntry& e : *edges)
      if (e.relation == "CALLS" && (e.target == "t_hot" || e.target == "t_cool"))
        expected.push_back({e.source, e.target, e.call_line});
    auto read = store->call_edges_touching({}, {"t_hot", "t_cool"});
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, expected) << step;
    // The copy: the listed target's edges and its callers' nodes as the
    // node table holds them.
    std::erase_if(expected, [](const CallEdge& e) { return e.target != "t_hot"; });
    auto nodes = store->all_nodes();
    ASSERT_TRUE(nodes);
    std::set<std::string> sources;
    for (const CallEdge& e : expected) sources.insert(e.source);
    std::erase_if(*nodes, [&](const NodeEntry& n) { return !sources.contains(n.id); });
    auto copied = store->listed_callers({"t_hot", "t_cool"});
    ASSERT_TRUE(copied) << copied.error().message();
    ASSERT_TRUE(copied->has_value()) << step;
    EXPECT_EQ((*copied)->edges, expected) << step;
    EXPECT_EQ((*copied)->callers, *nodes) << step;
    EXPECT_EQ((*copied)->unlisted, (std::vector<std::string>{"t_cool"})) << step;
  };
  expect_the_edges_own("loaded");
  // Lines added at the top move every call; then fewer callers.
  ASSERT_TRUE(store->replace_file_graph(caller_file(5, DatalogStore::kManyCallers)));
  expect_the_edges_own("moved");
  ASSERT_TRUE(store->replace_file_graph(caller_file(2, DatalogStore::kManyCallers, "g")));
  expect_the_edges_own("renamed");
  ASSERT_TRUE(store->replace_file_graph(caller_file(5, 40)));
  expect_the_edges_own("fewer");
  ASSERT_TRUE(store->delete_file("./callers.c"));
  expect_the_edges_own("deleted");
}

// While a load into an empty graph has linked nothing across files, the
// calls into a name's nodes are read by their files: the edges the read by
// target gives (a file whose ids begin with another's included), and none
// once the links across files land, index or not.
TEST_F(GraphWrites, CallsIntoNodesAreReadByTheirFilesUntilALoadLinksAcrossFiles) {
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"./a.c", "static int helper(int x) { return x; }\nint main(void) { return helper(1) + util(2); }\n"},
      {"./a.c_more.c", "static int helper(int x) { return x + 1; }\nint more(void) { return helper(3); }\n"},
      {"./b.c", "int util(int y) { return y; }\nint other(void) { return util(3); }\n"}};
  std::vector<graph::FileGraph> graphs;
  for (const auto& [path, text] : sources) {
    auto parsed = parser::parse_source_file(path, text);
    ASSERT_TRUE(parsed) << path;
    graphs.push_back(graph::build_file_graph(*parsed));
  }
  std::vector<std::unique_ptr<PreparedGraph>> rows;
  std::vector<PreparedFile> prepared;
  for (const graph::FileGraph& file : graphs) {
    rows.push_back(prepare_graph_import(file));
    prepared.push_back({&file, rows.back().get()});
  }
  {
    auto scope = store->begin_transaction();
    ASSERT_TRUE(scope);
    ASSERT_TRUE(store->begin_bulk_load());
    ASSERT_TRUE(store->put_prepared_graphs(prepared));
    ASSERT_TRUE(scope->commit());
  }
  auto nodes = store->all_nodes();
  ASSERT_TRUE(nodes);
  std::vector<std::pair<std::string, std::string>> targets;
  std::vector<std::string> ids;
  for (const NodeEntry& n : *nodes)
    if (n.name == "helper" || n.name == "util") {
      targets.emplace_back(n.id, n.file_path);
      ids.push_back(n.id);
    }
  ASSERT_EQ(targets.size(), 3u);

  auto by_target = store->call_edges_touching({}, ids);
  ASSERT_TRUE(by_target) << by_target.error().message();
  EXPECT_EQ(by_target->size(), 3u);  // main, more and other, each in its own file
  auto by_file = store->calls_into_unlinked_load(targets);
  ASSERT_TRUE(by_file) << by_file.error().message();
  ASSERT_TRUE(by_file->has_value());
  EXPECT_EQ(**by_file, *by_target);
  auto placeholders = store->has_call_placeholders();
  ASSERT_TRUE(placeholders);
  EXPECT_FALSE(*placeholders);

  auto linked = store->resolve_calls();
  ASSERT_TRUE(linked) << linked.error().message();
  EXPECT_GE(*linked, 1u);  // main's call of util
  by_file = store->calls_into_unlinked_load(targets);
  ASSERT_TRUE(by_file) << by_file.error().message();
  EXPECT_FALSE(by_file->has_value());
  ASSERT_TRUE(store->end_bulk_load());
  by_file = store->calls_into_unlinked_load(targets);
  ASSERT_TRUE(by_file) << by_file.error().message();
  EXPECT_FALSE(by_file->has_value());
  by_target = store->call_edges_touching({}, ids);
  ASSERT_TRUE(by_target);
  EXPECT_EQ(by_target->size(), 4u);
}

// A module's write whose imports changed marks the callers in the files
// that import it, up a re-export, whichever form names it; none in a file
// of another family or one importing something else. A tree of C includes
// beside them (which that write no longer reads) changes nothing.
TEST_F(GraphWrites, ChangedImportsMarkExactlyTheImportersDue) {
  const std::vector<std::pair<std::string, std::string>> tree = {
      {"./pkg/__init__.py", "from . import log\n"},
      {"./pkg/log.py", "def write(text):\n    return text\n"},
      {"./a.py", "from pkg import log\n\ndef a_use():\n    log.write('a')\n"},
      {"./b.py", "import pkg.log\n\ndef b_use():\n    pkg.log.write('b')\n"},
      {"./c.py", "from pkg.log import write\n\ndef c_use():\n    write('c')\n"},
      {"./d.py", "from a import log\n\ndef d_use():\n    log.write('d')\n"},
      {"./e.py", "import os\n\ndef e_use():\n    os.getcwd()\n"},
      {"./main.c", "#include \"log.h\"\n#include <stdio.h>\nint main(void) { return write(1); }\n"},
      {"./log.h", "int write(int x);\n"},
      {"./web/util.js", "export function fmt(x) { return x; }\n"},
      {"./web/app.js", "import { fmt } from './util';\nexport function app() { return fmt(1); }\n"},
      {"./web/req.js", "const util = require('./util');\nfunction req() { return util.fmt(2); }\n"},
      {"./web/other.js", "import { x } from './elsewhere';\nfunction other() { return x(); }\n"},
  };
  for (const auto& [path, text] : tree) ASSERT_TRUE(store->replace_file_graph(graph_of(path, text))) << path;
  auto due_after = [&](const std::string& path, const std::string& text) { return calls_due_after_writing(path, text); };
  EXPECT_EQ(due_after("./pkg/log.py", "import sys\n\ndef write(text):\n    return text\n"),
            (std::set<std::string>{"./a.py", "./b.py", "./c.py", "./d.py"}));
  EXPECT_EQ(due_after("./web/util.js", "import { y } from './y';\nexport function fmt(x) { return y(x); }\n"),
            (std::set<std::string>{"./web/app.js", "./web/req.js", "./web/util.js"}));  // util's own new call
}

// A header's write whose includes change, and its coming and going, mark
// the callers in the files that include it, directly or through another
// header, whichever form names it (`<dir/name.h>`, a relative
// `../dir/name.h`, a quoted name with a comment after it), and in the
// sources an includer compiles inside itself (`#include "f_rt.c"`); not the
// includers of a header of the same name in another folder. The same sets
// through the index of include texts as through a read of every include (a
// store made before that index).
TEST_F(GraphWrites, HeaderChangesMarkExactlyItsIncludersDue) {
  const std::string header = "#include <stddef.h>\nint name_a(int x);\n";
  const std::vector<std::pair<std::string, std::string>> tree = {
      {"./include/util/name.h", header},
      {"./lib/name.h", "int name_b(int x);\n"},
      {"./include/util/wrap.h", "#include <util/name.h>\nint wrap(int x);\n"},
      {"./src/a.c", "#include \"../include/util/name.h\"\nint a(void) { return name_a(1); }\n"},
      {"./src/b.c", "#include <util/wrap.h>\nint b(void) { return wrap(2); }\n"},
      {"./lib/c.c", "#include \"name.h\" /* the library's own */\nint c(void) { return name_b(3); }\n"},
      {"./src/d.c", "#include \"other.h\"\nint d(void) { return other(4); }\n"},
      {"./src/e.c", "#define NAME_HEADER <util/name.h>\n#include NAME_HEADER\nint e(void) { return name_a(5); }\n"},
      {"./src/f.c",
       "#include \"../include/util/name.h\"\n#include \"f_rt.c\"\nint f(void) { return name_a(6); }\n"},
      {"./src/f_rt.c", "int f_rt(void) { return name_a(7); }\n"},
      {"./src/g.c", "#include <util/renamed.h>\nint g(void) { return name_a(8); }\n"},
  };
  for (const auto& [path, text] : tree) ASSERT_TRUE(store->replace_file_graph(graph_of(path, text))) << path;
  auto gone = [&](const std::string& path) {
    return calls_due_after([&] { EXPECT_TRUE(store->delete_file(path)); });
  };
  // Edited with other includes and back, renamed, deleted and back; the
  // store ends as it began.
  auto steps = [&] {
    std::vector<std::set<std::string>> sets;
    sets.push_back(calls_due_after_writing("./include/util/name.h", "#include <stdint.h>\nint name_a(int x);\n"));
    sets.push_back(calls_due_after_writing("./include/util/name.h", header));
    sets.push_back(gone("./include/util/name.h"));
    sets.push_back(calls_due_after_writing("./include/util/renamed.h", header));
    sets.push_back(gone("./include/util/renamed.h"));
    sets.push_back(calls_due_after_writing("./include/util/name.h", header));
    sets.push_back(calls_due_after_writing("./lib/name.h", "#include <stdint.h>\nint name_b(int x);\n"));
    sets.push_back(calls_due_after_writing("./lib/name.h", "int name_b(int x);\n"));
    return sets;
  };
  const std::vector<std::set<std::string>> indexed = steps();
  ASSERT_EQ(indexed.size(), 8u);
  const std::set<std::string> includers = {"./src/a.c", "./src/b.c", "./src/f.c", "./src/f_rt.c"};
  for (std::size_t step : {0u, 1u, 2u, 5u}) {
    for (const std::string& includer : includers) EXPECT_TRUE(indexed[step].contains(includer)) << step << includer;
    for (const char* other : {"./src/d.c", "./src/e.c", "./src/g.c"}) EXPECT_FALSE(indexed[step].contains(other)) << step;
  }
  EXPECT_EQ(indexed[3], std::set<std::string>{"./src/g.c"});
  EXPECT_EQ(indexed[4], std::set<std::string>{"./src/g.c"});
  EXPECT_EQ(indexed[6], std::set<std::string>{"./lib/c.c"});
  EXPECT_EQ(indexed[7], std::set<std::string>{"./lib/c.c"});

  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir.path() / "graph.datalog").c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "DROP INDEX \"f:code_node:name\"", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(plain);
  EXPECT_EQ(steps(), indexed);
}

// A class whose fields come, change or go marks every caller whose call is
// routed through a field or a call's result (here `ans.write`), and no
// other: the same set through the index of such calls as through a pass
// over every recorded call (what a store made before that index reads).
TEST_F(GraphWrites, ChangedFieldsMarkExactlyTheFieldUsersDue) {
  const std::vector<std::pair<std::string, std::string>> tree = {
      {"./logger.py", "class Logger:\n    def write(self, text):\n        return text\n\n"
                      "    def copy(self):\n        return Logger()\n"},
      {"./user.py", "from logger import Logger\n\ndef go(log: Logger):\n    ans = log.copy()\n    ans.write('x')\n"},
      {"./plain.py", "from logger import Logger\n\ndef plain():\n    return Logger().write('y')\n"},
      {"./probe.py", "def nothing():\n    return 0\n"},
  };
  for (const auto& [path, text] : tree) ASSERT_TRUE(store->replace_file_graph(graph_of(path, text))) << path;
  auto due_after = [&](const std::string& text) { return calls_due_after_writing("./probe.py", text); };
  const std::string one = "class Probe:\n    def __init__(self):\n        self.a = Logger()\n";
  const std::string two = one + "        self.b = Logger()\n";
  const std::string none = "def nothing():\n    return 0\n";
  auto steps = [&] {
    std::vector<std::set<std::string>> sets;
    for (const std::string* text : {&one, &two, &one, &none}) sets.push_back(due_after(*text));
    return sets;
  };
  const std::vector<std::set<std::string>> indexed = steps();
  ASSERT_EQ(indexed.size(), 4u);
  for (const std::set<std::string>& due : indexed) {
    EXPECT_TRUE(due.contains("./user.py"));
    EXPECT_FALSE(due.contains("./plain.py"));
  }

  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open_v2((dir.path() / "graph.datalog").c_str(), &plain, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "DROP INDEX \"m:code_call_site:evidence\"", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(plain);
  EXPECT_EQ(steps(), indexed);
}

}  // namespace
}  // namespace datalog_store
