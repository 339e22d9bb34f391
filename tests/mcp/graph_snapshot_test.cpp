// The tools' call-graph snapshot: which edges it keeps, how placeholders
// resolve, when it rebuilds, and the path-mismatch warning.
#include "mcp/graph_snapshot.h"

#include <gtest/gtest.h>

#include <fstream>

#include "backend/embedded_graph_store.h"
#include "backend/graph_generation.h"
#include "mcp/server_state.h"
#include "store/datalog_store.h"
#include "state_with_store.h"
#include "support/temp_dir.h"

namespace {

using backend::CallEdgeRow;
using backend::CallSite;
using backend::NodeRow;

NodeRow node(std::string id, std::string name, std::string label, std::string file = "a.py",
             std::int64_t start = 1) {
  return {std::move(id), std::move(name), std::move(label), std::move(file), start, start + 3};
}

std::vector<std::string> names(const std::optional<std::vector<CallSite>>& sites) {
  std::vector<std::string> out;
  // A missing key gets a text of its own, so a failed comparison tells it apart from a key that
  // has no sites.
  if (!sites) return {"(no such key)"};
  for (const CallSite& s : *sites) out.push_back(s.name + "@" + std::to_string(s.call_line));
  return out;
}

// The sites of one (name, file) key of a snapshot's call graph.
std::optional<std::vector<CallSite>> sites(const mcp::GraphSnapshot& snapshot, mcp::CallDirection direction,
                                           std::string_view name, std::string_view file) {
  // A snapshot holding only the node list has no calls, so it answers as if the key were missing.
  if (!snapshot.calls || !snapshot.nodes) return std::nullopt;
  return snapshot.calls->index(direction).sites_of(*snapshot.nodes, name, file);
}
std::optional<std::vector<CallSite>> callers(const mcp::GraphSnapshot& snapshot, std::string_view name,
                                             std::string_view file) {
  return sites(snapshot, mcp::CallDirection::callers, name, file);
}
std::optional<std::vector<CallSite>> callees(const mcp::GraphSnapshot& snapshot, std::string_view name,
                                             std::string_view file) {
  return sites(snapshot, mcp::CallDirection::callees, name, file);
}
// Takes the optional itself, so it can be asked before any snapshot exists. It tests that the key
// is there, not which sites it holds.
bool has_callers(const std::optional<mcp::GraphSnapshot>& snapshot, std::string_view name, std::string_view file) {
  return snapshot && callers(*snapshot, name, file).has_value();
}

TEST(GraphSnapshot, KeepsCallableAndTypeEdgesAndResolvesUniquePlaceholders) {
  const std::vector<NodeRow> nodes = {
      node("f_main", "main", "FUNCTION"),   node("f_run", "run", "FUNCTION"),
      node("c_app", "App", "CLASS"),        node("v_x", "x", "VARIABLE"),
      node("file", "a.py", "FILE"),         node("m_saveall", "saveAll", "METHOD", "b.py", 9),
      node("m_save1", "save", "METHOD", "b.py"), node("m_save2", "save", "METHOD", "c.py"),
  };
  const std::vector<CallEdgeRow> edges = {
      {"f_main", "f_run", 4},          // plain call
      {"c_app", "f_run", 7},           // from a class: callee of the class only
      {"f_main", "v_x", 5},            // to a variable: dropped
      {"file", "f_run", 1},            // from a file: dropped
      {"f_run", "call_saveall", 2},    // lower-cased unique name
      {"f_run", "call_self_save", 3},  // two candidates named save: unresolved
      {"f_run", "call_", 8},           // nothing after the prefix
  };
  const mcp::GraphSnapshot snapshot = mcp::build_graph_snapshot(nodes, edges, "", 7);
  EXPECT_EQ(snapshot.generation, 7u);
  EXPECT_EQ(names(callers(snapshot, "run", "a.py")), std::vector<std::string>{"main@4"});
  EXPECT_EQ(names(callees(snapshot, "App", "a.py")), std::vector<std::string>{"run@7"});
  EXPECT_EQ(names(callees(snapshot, "main", "a.py")), std::vector<std::string>{"run@4"});
  // "call_saveall" without its prefix is "saveall", which matches "saveAll" once case is ignored.
  // One node bears that name, so the edge lands on it.
  EXPECT_EQ(names(callers(snapshot, "saveAll", "b.py")), std::vector<std::string>{"run@2"});
  // Three edges leave run, but "call_self_save" and the bare "call_" resolve to nothing, leaving
  // the one to saveAll.
  ASSERT_EQ(callees(snapshot, "run", "a.py")->size(), 1u);
  // A site carries the start line of the symbol called, here 9 from b.py, apart from the line of
  // the call, which is 2.
  EXPECT_EQ(callees(snapshot, "run", "a.py")->front().start_line, 9);
  // The key itself is absent, not present with an empty list.
  EXPECT_FALSE(callers(snapshot, "save", "b.py"));
}

TEST(GraphSnapshot, SuffixMatchNeedsOneSymbol) {
  const mcp::NameIndexEntry one{"save", {{"save", "b.py", 1, 0}}};
  const mcp::NameIndexEntry two{"save", {{"save", "b.py", 1, 0}, {"save", "c.py", 1, 0}}};
  EXPECT_TRUE(mcp::matches_name_or_suffix("save", one));
  // "self_save" ends in "save" after an underscore. The next check drops the underscore and must
  // fail, so the suffix has to begin at a word break.
  EXPECT_TRUE(mcp::matches_name_or_suffix("self_save", one));
  EXPECT_FALSE(mcp::matches_name_or_suffix("selfsave", one));
  // With two symbols named save the suffix cannot tell which is meant, so it matches neither.
  EXPECT_FALSE(mcp::matches_name_or_suffix("self_save", two));
}

using mcp_testing::StateWithStore;

TEST(GraphSnapshot, RebuildsOnlyWhenTheGenerationOrProjectMoves) {
  StateWithStore fixture;
  fixture.write("a.py", "main", "run");
  // The load returns an error if there is one, so nullopt means success here and in the tests
  // below.
  ASSERT_EQ(mcp::load_graph_snapshot(*fixture.state), std::nullopt);
  EXPECT_TRUE(has_callers(fixture.state->graph_snapshot, "run", "a.py"));

  fixture.write("b.py", "go", "stop");  // stored, but the generation did not move
  ASSERT_EQ(mcp::load_graph_snapshot(*fixture.state), std::nullopt);
  // The stale answer is the one wanted: stored rows alone do not make the snapshot rebuild, so
  // writers must bump the generation after storing.
  EXPECT_FALSE(has_callers(fixture.state->graph_snapshot, "stop", "b.py"));

  backend::bump_graph_generation();
  ASSERT_EQ(mcp::load_graph_snapshot(*fixture.state), std::nullopt);
  EXPECT_TRUE(has_callers(fixture.state->graph_snapshot, "stop", "b.py"));

  // No generation moves here. The changed project key alone must make the next load rebuild.
  fixture.state->switched_project = "other";
  ASSERT_EQ(mcp::load_graph_snapshot(*fixture.state), std::nullopt);
  EXPECT_EQ(fixture.state->graph_snapshot->key, "other");
}

TEST(GraphSnapshot, TheNodeListAloneServesSymbolLookupsUntilTheCallGraphIsAskedFor) {
  StateWithStore fixture;
  fixture.write("a.py", "main", "run");
  ASSERT_EQ(mcp::load_snapshot_nodes(*fixture.state), std::nullopt);
  // Refers into the state's optional, whose content later loads change, so it is read only up to
  // the next load.
  const mcp::GraphSnapshot& nodes_only = *fixture.state->graph_snapshot;
  EXPECT_FALSE(nodes_only.has_call_graph);
  ASSERT_NE(nodes_only.nodes, nullptr);
  EXPECT_EQ(nodes_only.nodes->size(), 2u);
  EXPECT_EQ(nodes_only.nodes->file_count(), 1u);
  EXPECT_EQ(nodes_only.calls, nullptr);

  // The caller tools need the call graph: a full rebuild at the same
  // generation, whose node list the symbol lookups then share.
  ASSERT_EQ(mcp::load_graph_snapshot(*fixture.state), std::nullopt);
  EXPECT_TRUE(fixture.state->graph_snapshot->has_call_graph);
  EXPECT_TRUE(has_callers(fixture.state->graph_snapshot, "run", "a.py"));
  // Holding the shared pointer makes the later comparison one of identity: the list must be the
  // same object, not an equal one. While it is held, no new list can take its address.
  const auto kept = fixture.state->graph_snapshot->nodes;
  ASSERT_EQ(mcp::load_snapshot_nodes(*fixture.state), std::nullopt);
  EXPECT_EQ(fixture.state->graph_snapshot->nodes, kept);
  // Asking for nodes alone must not drop a call graph that is still current.
  EXPECT_TRUE(fixture.state->graph_snapshot->has_call_graph);

  // A moved generation: the node list is dumped again, without the calls.
  fixture.write("b.py", "go", "stop");
  backend::bump_graph_generation();
  ASSERT_EQ(mcp::load_snapshot_nodes(*fixture.state), std::nullopt);
  // The old call graph belongs to the earlier generation, so it may not stay beside the new node
  // list.
  EXPECT_FALSE(fixture.state->graph_snapshot->has_call_graph);
  // Each written file adds two nodes, a caller and a callee, so two files give four.
  EXPECT_EQ(fixture.state->graph_snapshot->nodes->size(), 4u);
  EXPECT_EQ(fixture.state->graph_snapshot->nodes->file_count(), 2u);
}

// Linking calls across files adds edges only: the call graph is rebuilt,
// the node list the symbol tools read is kept.
TEST(GraphSnapshot, AnEdgeOnlyChangeKeepsTheNodeListAndRebuildsTheCallGraph) {
  StateWithStore fixture;
  fixture.write("a.py", "main", "run");
  ASSERT_EQ(mcp::load_graph_snapshot(*fixture.state), std::nullopt);
  const auto kept = fixture.state->graph_snapshot->nodes;

  backend::bump_edge_generation();
  ASSERT_EQ(mcp::load_snapshot_nodes(*fixture.state), std::nullopt);
  EXPECT_EQ(fixture.state->graph_snapshot->nodes, kept);
  // The path count is still given after an edge bump, as the list it rests on remains current.
  // Further down, a graph bump makes it nullopt until the nodes are loaded again.
  EXPECT_EQ(mcp::current_file_path_count(*fixture.state), std::optional<std::uint64_t>(1));

  fixture.write("b.py", "go", "stop");
  backend::bump_edge_generation();
  ASSERT_EQ(mcp::load_graph_snapshot(*fixture.state), std::nullopt);
  // The earlier node list knows nothing of stop, so the full load after an edge bump must take in
  // b.py's nodes as well as its edges.
  EXPECT_TRUE(has_callers(fixture.state->graph_snapshot, "stop", "b.py"));

  // A file written moves the nodes too.
  const auto rebuilt = fixture.state->graph_snapshot->nodes;
  fixture.write("c.py", "up", "down");
  backend::bump_graph_generation();
  // Has to be asked before the load below, which brings the node list up to date.
  EXPECT_EQ(mcp::current_file_path_count(*fixture.state), std::nullopt);
  ASSERT_EQ(mcp::load_snapshot_nodes(*fixture.state), std::nullopt);
  // The pointer differs because a moved graph generation replaces the list; the edge bump above
  // left it in place.
  EXPECT_NE(fixture.state->graph_snapshot->nodes, rebuilt);
  EXPECT_EQ(fixture.state->graph_snapshot->nodes->file_count(), 3u);
}

TEST(GraphSnapshot, WithoutABackendTheRebuildFailsAndKeepsNothing) {
  mcp::McpServerState state;
  // Both loads must report an error and leave the optional unset, so no later call can take a
  // failed rebuild for an empty graph.
  EXPECT_TRUE(mcp::load_graph_snapshot(state).has_value());
  EXPECT_TRUE(mcp::load_snapshot_nodes(state).has_value());
  EXPECT_FALSE(state.graph_snapshot.has_value());
}

TEST(PathMismatchWarning, WarnsFromTwoMissingSampledFiles) {
  StateWithStore fixture;
  testing_support::TempDir root;
  fixture.state->root = root.path();
  // The temporary stream closes at the end of the statement, so the file is on disk before any
  // check looks for it.
  std::ofstream(root.path() / "present.py") << "x = 1\n";
  auto write_file_node = [&](const std::string& path) {
    parser::CodeNode n;
    n.id = "file_" + path;
    n.name = path;
    n.node_type = "FILE";
    n.file_path = path;
    // No generation is bumped after these writes, yet the warning must see them, so it has to
    // follow the store and not an earlier snapshot.
    ASSERT_TRUE(fixture.state->backend->put_graph({path, {n}, {}}).has_value());
  };
  write_file_node("./present.py");
  write_file_node("./gone.py");
  // One of the two sampled files is missing, which is still below the bound. The node written next
  // makes it two.
  EXPECT_EQ(mcp::path_mismatch_warning(*fixture.state), std::nullopt);
  write_file_node("elsewhere/gone.py");
  const auto warning = mcp::path_mismatch_warning(*fixture.state);
  ASSERT_TRUE(warning.has_value());
  EXPECT_NE(warning->find("Path mismatch"), std::string::npos);
  EXPECT_NE(warning->find(root.path().string()), std::string::npos);
}

// The sample is the first five file nodes in the graph's order (by id),
// read without listing every node: missing files past them say nothing,
// two among them warn; the other nodes of the graph are never sampled.
TEST(PathMismatchWarning, SamplesTheFirstFiveFileNodesById) {
  StateWithStore fixture;
  testing_support::TempDir root;
  fixture.state->root = root.path();
  std::vector<parser::CodeNode> nodes;
  auto add = [&](const std::string& id, const std::string& type, const std::string& path) {
    parser::CodeNode n;
    n.id = id;
    n.name = path;
    n.node_type = type;
    n.file_path = path;
    nodes.push_back(n);
  };
  for (char c : std::string("abcde")) {
    const std::string path = std::string("./") + c + ".py";
    std::ofstream(root.path() / (std::string(1, c) + ".py")) << "x = 1\n";
    // The ids f_a to f_e sort ahead of f_x and f_y, so these five files, all present on disk, fill
    // the sample.
    add(std::string("f_") + c, "FILE", path);
    // A function of a file that is gone sorts before every file node.
    add(std::string("a_fn_") + c, "FUNCTION", std::string("./gone_") + c + ".py");
  }
  // These two missing files would be enough to warn if they were sampled, but by id they come
  // sixth and seventh.
  add("f_x", "FILE", "./gone_x.py");
  add("f_y", "FILE", "./gone_y.py");
  ASSERT_TRUE(fixture.state->backend->put_graph({"./a.py", nodes, {}}).has_value());
  // Seven nodes name missing files: five functions and two files past the sample. Silence shows
  // that neither kind is counted.
  EXPECT_EQ(mcp::path_mismatch_warning(*fixture.state), std::nullopt);

  auto first = fixture.state->backend->first_nodes_of_type("FILE", 3);
  ASSERT_TRUE(first.has_value());
  ASSERT_EQ(first->size(), 3u);
  EXPECT_EQ((*first)[0].id, "f_a");
  EXPECT_EQ((*first)[2].id, "f_c");
  // A limit of zero gives an empty list, not an error.
  EXPECT_TRUE(fixture.state->backend->first_nodes_of_type("FILE", 0)->empty());

  // Only the disk changes; the nodes stay in the graph. With f_b and f_d gone, two of the five
  // sampled files are missing, which reaches the bound.
  std::filesystem::remove(root.path() / "b.py");
  std::filesystem::remove(root.path() / "d.py");
  EXPECT_TRUE(mcp::path_mismatch_warning(*fixture.state).has_value());
}

}  // namespace
