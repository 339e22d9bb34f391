// The cross-file taint pass over the real embedded store: a rerun replaces
// the pass's own edges and leaves every other edge alone, including a call
// edge that happens to bear the pass's target name.
#include "index/project_passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "backend/embedded_graph_store.h"
#include "backend/graph_generation.h"
#include "base/atomic_file.h"
#include "index/interproc_refresh.h"
#include "index/kept_summaries.h"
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

namespace {

namespace fs = std::filesystem;

// The refresh across processes: the summaries one process made are taken
// by the next from the file beside the store, so a start over an unchanged
// tree parses nothing and an edit made while nothing ran costs the parse of
// that file alone, with the edges a refresh that parsed everything gives. A
// process is its store's path here: the refresh keeps its memory per store,
// so a copy of the store's folder starts as a new process would.
// One "process": a store opened from its own folder, and what its refresh
// parsed and left.
struct Outcome {
  std::size_t parsed = 0;
  std::size_t read = 0;
  bool stood = false;
  std::set<std::string> taints;
};

class KeptSummaries : public ::testing::Test {
 protected:
  void SetUp() override {
    project = dir.path() / "project";
    dir.write("project/a.py", "def h(request):\n    save(request)\n");
    dir.write("project/b.py", "def save(q):\n    cursor.execute(q)\n");
    dir.write("project/c.py", "def unrelated(x):\n    return x\n");
    fs::create_directories(dir.path() / "s0");
    auto store = datalog_store::DatalogStore::open_migrating(dir.path() / "s0" / "graph.datalog");
    ASSERT_TRUE(store.has_value());
    ASSERT_TRUE(store->put_nodes(
        {function_node("h", "./a.py"), function_node("save", "./b.py"), function_node("unrelated", "./c.py")}));
  }

  // Copies the last process's store folder (with its kept summaries unless
  // told otherwise) and refreshes there.
  // `taken_in`: files the new process's start-up index writes again (as it
  // does for a file changed while no process ran) before the refresh.
  Outcome start(bool with_summaries = true, const std::vector<parser::CodeNode>& taken_in = {}) {
    const fs::path from = dir.path() / ("s" + std::to_string(processes));
    const fs::path to = dir.path() / ("s" + std::to_string(++processes));
    fs::copy(from, to, fs::copy_options::recursive);
    if (!with_summaries) fs::remove(indexing::kept_summaries_path(to / "graph.datalog"));
    auto store = datalog_store::DatalogStore::open_migrating(to / "graph.datalog");
    EXPECT_TRUE(store.has_value());
    if (!store) return {};
    if (!taken_in.empty()) EXPECT_TRUE(store->put_nodes(taken_in));
    backend::Backend backend(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
    Outcome run;
    auto counts = indexing::refresh_interproc_taint(backend, project);
    EXPECT_TRUE(counts.has_value()) << (counts ? "" : counts.error().message());
    if (counts) {
      run.parsed = counts->files_summarised;
      run.read = counts->files_read;
      run.stood = counts->edges_stood;
    }
    auto rows = backend.embedded_store()->run_script(
        "?[source, target] := *code_edge{source, target, relation: 'TAINTS', target_name: 'interproc'}",
        datalog::Mode::ReadOnly);
    EXPECT_TRUE(rows.has_value());
    if (rows)
      for (const datalog::Row& row : rows->rows) run.taints.insert(row[0].as_string() + " -> " + row[1].as_string());
    return run;
  }

  testing_support::TempDir dir;
  fs::path project;
  int processes = 0;
};

TEST_F(KeptSummaries, ANewProcessParsesOnlyTheFilesChangedSinceAndMatchesAWholeParse) {
  const std::string reached = function_node("h", "./a.py").id + " -> sink:sql";
  Outcome first = start(/*with_summaries=*/false);
  EXPECT_EQ(first.parsed, 3u);
  EXPECT_EQ(first.taints, std::set<std::string>{reached});

  // The first wrote edges: the next checks every file, finds them right,
  // and from then on a start on the graph as it left it reads no file.
  Outcome unchanged = start();
  EXPECT_EQ(unchanged.parsed, 0u);
  EXPECT_EQ(unchanged.read, 3u);
  EXPECT_FALSE(unchanged.stood);
  EXPECT_EQ(unchanged.taints, first.taints);
  Outcome settled = start();
  EXPECT_EQ(settled.read, 0u);
  EXPECT_TRUE(settled.stood);
  EXPECT_EQ(settled.taints, first.taints);

  // Edited while nothing ran, and taken in by the next start's index: the
  // sink moves from sql to eval.
  dir.write("project/b.py", "def save(q):\n    eval(q)\n");
  Outcome edited = start(/*with_summaries=*/true, {function_node("save", "./b.py")});
  EXPECT_FALSE(edited.stood);
  EXPECT_EQ(edited.parsed, 1u);
  EXPECT_EQ(edited.taints, std::set<std::string>{function_node("h", "./a.py").id + " -> sink:eval"});

  // The same store without the summaries parses everything to the same end.
  Outcome whole = start(/*with_summaries=*/false);
  EXPECT_EQ(whole.parsed, 3u);
  EXPECT_EQ(whole.taints, edited.taints);
  Outcome again = start();
  EXPECT_EQ(again.parsed, 0u);
  EXPECT_EQ(again.taints, edited.taints);
}

// The mark goes with one summaries file and one graph: summaries written
// since (by a process that then died), a mark that does not read whole, or
// a write to the graph, each make the next start check every file.
TEST_F(KeptSummaries, AMarkThatNoLongerFitsIsNotTaken) {
  start(/*with_summaries=*/false);
  start();
  ASSERT_TRUE(start().stood);
  auto store_file = [&] { return dir.path() / ("s" + std::to_string(processes)) / "graph.datalog"; };
  auto mark_file = [&] { return indexing::settled_mark_path(indexing::kept_summaries_path(store_file())); };
  ASSERT_TRUE(fs::exists(mark_file()));
  const std::string mark = *base::read_file(mark_file());

  // Other summaries beside the same mark.
  auto summaries = indexing::load_kept_summaries(indexing::kept_summaries_path(store_file()));
  ASSERT_TRUE(summaries.has_value());
  summaries->erase("./c.py");
  ASSERT_TRUE(indexing::save_kept_summaries(indexing::kept_summaries_path(store_file()), *summaries));
  Outcome other_summaries = start();
  EXPECT_FALSE(other_summaries.stood);
  EXPECT_EQ(other_summaries.parsed, 1u);  // c.py, which they lacked
  ASSERT_TRUE(start().stood);

  for (std::size_t size : {mark.size() / 2, mark.size() - 1}) {
    ASSERT_TRUE(base::write_file_atomically(mark_file(), std::string_view(mark).substr(0, size)));
    Outcome cut = start();
    EXPECT_FALSE(cut.stood) << size;
    EXPECT_EQ(cut.read, 3u) << size;
    ASSERT_TRUE(start().stood);
  }

  // The same nodes written again: the graph's stamp moves.
  Outcome rewritten = start(/*with_summaries=*/true, {function_node("unrelated", "./c.py")});
  EXPECT_FALSE(rewritten.stood);
  EXPECT_EQ(rewritten.read, 3u);
  EXPECT_EQ(rewritten.taints, std::set<std::string>{function_node("h", "./a.py").id + " -> sink:sql"});
}

// A kept file that is not this program's, broken or cut short is not used:
// the next refresh parses as it would with none, and the edges are right.
TEST_F(KeptSummaries, AFileThatDoesNotReadWholeIsNotUsed) {
  Outcome first = start(/*with_summaries=*/false);
  const fs::path file = indexing::kept_summaries_path(dir.path() / ("s" + std::to_string(processes)) / "graph.datalog");
  auto text = base::read_file(file);
  ASSERT_TRUE(text.has_value());
  auto decoded = indexing::decode_summaries(*text);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->size(), 3u);
  EXPECT_EQ(indexing::encode_summaries(*decoded), *text);

  // Every shorter text fails, so does one with bytes after the end.
  for (std::size_t size = 0; size < text->size(); ++size)
    EXPECT_FALSE(indexing::decode_summaries(std::string_view(*text).substr(0, size))) << size;
  EXPECT_FALSE(indexing::decode_summaries(*text + "x"));
  std::string other_version = *text;
  other_version.replace(other_version.find(" 1 "), 3, " 0 ");
  EXPECT_FALSE(indexing::decode_summaries(other_version));
  std::string unknown_kind = *text;
  ASSERT_NE(unknown_kind.find("sql"), std::string::npos);
  unknown_kind.replace(unknown_kind.find("sql"), 3, "sqz");
  EXPECT_FALSE(indexing::decode_summaries(unknown_kind));

  ASSERT_TRUE(base::write_file_atomically(file, std::string_view(*text).substr(0, text->size() / 2)));
  Outcome broken = start();
  EXPECT_EQ(broken.parsed, 3u);
  EXPECT_EQ(broken.taints, first.taints);
}

// The kept file is the program's own: a link in its place is neither
// followed on reading nor written through.
TEST_F(KeptSummaries, ALinkInThePlaceOfTheFileIsRefused) {
  const fs::path target = dir.path() / "elsewhere";
  dir.write("elsewhere", "kept");
  const fs::path file = dir.path() / "link.taint-summaries";
  fs::create_symlink(target, file);
  EXPECT_FALSE(indexing::save_kept_summaries(file, {}));
  EXPECT_FALSE(indexing::load_kept_summaries(file));
  EXPECT_EQ(*base::read_file(target), "kept");
}

}  // namespace
