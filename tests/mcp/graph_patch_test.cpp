// Kept copies brought up to date file by file: over random graphs and
// random edits (functions added, removed and renamed, lines moved, calls
// changed, files deleted and added, callers of unchanged files relinked),
// the patched node list and the patched call graph answer every lookup
// exactly as lists and graphs built whole from the edited rows do, and a
// placeholder read back is refused rather than resolved wrongly. A list
// patched again from its last patch, with only the files written since,
// answers the same, and so does its view in dump order, which the listing
// tables read.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "mcp/call_graph.h"
#include "mcp/graph_snapshot_nodes.h"
#include "mcp/graph_tables.h"

namespace {

using backend::CallEdgeRow;
using backend::NodeRow;
using mcp::SnapshotNodes;

// A graph as a store holds it: rows and edges in key order.
struct Graph {
  std::vector<NodeRow> rows;
  std::vector<CallEdgeRow> edges;

  void sort() {
    std::sort(rows.begin(), rows.end(), [](const NodeRow& a, const NodeRow& b) { return a.id < b.id; });
    std::sort(edges.begin(), edges.end(), [](const CallEdgeRow& a, const CallEdgeRow& b) {
      return std::tie(a.source, a.target) < std::tie(b.source, b.target);
    });
  }
  std::vector<NodeRow> rows_of(const std::set<std::string>& files) const {
    std::vector<NodeRow> out;
    for (const NodeRow& row : rows)
      if (files.contains(row.file_path)) out.push_back(row);
    return out;
  }
};

mcp::CallEdgeScan scan_of(const std::vector<CallEdgeRow>& edges) {
  return [&edges](const std::function<void(const backend::CallEdgeView&)>& visit) -> base::Status {
    for (const CallEdgeRow& edge : edges) visit({edge.source, edge.target, edge.call_line});
    return {};
  };
}

// The store's read of the edges out of the sources or into the targets.
mcp::CallGraph::EdgeRead edges_touching(const Graph& graph) {
  return [&graph](const std::vector<std::string>& sources, const std::vector<std::string>& targets) {
    const std::set<std::string> from(sources.begin(), sources.end()), to(targets.begin(), targets.end());
    std::vector<CallEdgeRow> out;
    for (const CallEdgeRow& edge : graph.edges)
      if (from.contains(edge.source) || to.contains(edge.target)) out.push_back(edge);
    return base::Result<std::vector<CallEdgeRow>>(out);
  };
}

const std::vector<std::string> kNames = {"run", "save", "load", "Worker::run", "parse", "Parser", "emit", "helper"};
const std::vector<std::string> kLabels = {"FUNCTION", "METHOD", "CLASS", "variable", "IMPORT"};

// A file's nodes: a FILE node and a few definitions of random names.
void add_file(Graph& graph, const std::string& file, std::mt19937& random) {
  graph.rows.push_back({"file:" + file, file, "FILE", file, 0, 100});
  const int count = 1 + static_cast<int>(random() % 4);
  std::set<std::string> ids;
  for (int i = 0; i < count; ++i) {
    const std::string& name = kNames[random() % kNames.size()];
    const std::string& label = kLabels[random() % kLabels.size()];
    const std::string id = fmt::format("{}:{}:{}", file, label, name);
    if (!ids.insert(id).second) continue;
    const std::int64_t line = 1 + static_cast<std::int64_t>(random() % 50);
    graph.rows.push_back({id, name, label, file, line, line + 3});
  }
}

// Calls out of one node to random nodes of the graph.
void add_calls(Graph& graph, const std::string& source, std::mt19937& random) {
  const int count = static_cast<int>(random() % 3);
  for (int i = 0; i < count; ++i) {
    const NodeRow& target = graph.rows[random() % graph.rows.size()];
    if (target.id == source) continue;
    const bool seen = std::any_of(graph.edges.begin(), graph.edges.end(), [&](const CallEdgeRow& edge) {
      return edge.source == source && edge.target == target.id;
    });
    if (!seen) graph.edges.push_back({source, target.id, 1 + static_cast<std::int64_t>(random() % 60)});
  }
}

std::string sites_text(const std::vector<backend::CallSite>& sites) {
  std::string out;
  for (const backend::CallSite& site : sites)
    out += fmt::format("{}({}:{})@{} ", site.name, site.file_path, site.start_line, site.call_line);
  return out;
}

std::string node_text(const SnapshotNodes& nodes, std::optional<std::size_t> index) {
  if (!index) return "none";
  const mcp::KeptNode node = nodes.node(*index);
  return fmt::format("{}|{}|{}|{}|{}", node.id, node.name, node.node_type, node.file_path, node.start_line);
}

// Every node and file of a list by index, as the listing tables read them.
std::string layout_text(const SnapshotNodes& nodes) {
  std::string out =
      fmt::format("{} nodes, {} files, {} named\n", nodes.size(), nodes.file_count(), nodes.named_file_count());
  for (std::size_t i = 0; i < nodes.size(); ++i)
    out += fmt::format("{} {} pass={} file={}\n", node_text(nodes, i), nodes.id(i), nodes.is_pass_node(i),
                       nodes.file_index_of(i));
  for (std::size_t file = 0; file < nodes.file_count(); ++file)
    out += fmt::format("{}: {}\n", nodes.file_path(file), fmt::join(nodes.nodes_of_file(file), " "));
  return out;
}

// Every lookup the tools make, as one text per lookup.
std::vector<std::string> lookups(const SnapshotNodes& nodes, const mcp::CallGraph& calls) {
  std::vector<std::string> out;
  out.push_back(fmt::format("files {}", nodes.named_file_count()));
  for (const std::string& name : kNames) {
    for (std::string_view probe : {std::string_view(name), std::string_view(name).substr(1)}) {
      out.push_back(node_text(nodes, nodes.first_named(probe)));
      out.push_back(node_text(nodes, nodes.first_definition_named(probe)));
      out.push_back(node_text(nodes, nodes.first_qualified_by(probe)));
      out.push_back(node_text(nodes, nodes.first_definition_qualified_by(probe)));
      out.push_back(node_text(nodes, nodes.first_containing(probe)));
      out.push_back(node_text(nodes, nodes.first_named_ignoring_ascii_case(probe)));
      std::string named;
      nodes.for_each_named(probe, [&](std::size_t index) { named += node_text(nodes, index) + " "; });
      out.push_back(named);
      std::string searched;
      nodes.for_each_searchable_containing(probe, [&](std::size_t index, std::string_view lowered) {
        searched += node_text(nodes, index) + "=" + std::string(lowered) + " ";
      });
      out.push_back(searched);
    }
    for (const mcp::CallIndex* lookup : {&calls.callers(), &calls.callees(), &calls.outer_callers()}) {
      const mcp::CallIndex& index = *lookup;
      out.push_back(sites_text(index.sites_named(nodes, name, "")));
      out.push_back(sites_text(index.sites_named(nodes, name, "f1.py")));
      std::string qualifying;
      for (std::string_view full : index.names_qualifying(nodes, "run")) qualifying += std::string(full) + " ";
      out.push_back(qualifying);
    }
  }
  return out;
}

TEST(GraphPatch, PatchedCopiesAnswerAsCopiesBuiltWholeFromTheEditedGraph) {
  std::mt19937 random(20261228);
  for (int round = 0; round < 300; ++round) {
    Graph before;
    const int files = 2 + static_cast<int>(random() % 5);
    for (int file = 0; file < files; ++file) add_file(before, fmt::format("f{}.py", file), random);
    for (const NodeRow& row : std::vector<NodeRow>(before.rows)) add_calls(before, row.id, random);
    before.sort();
    auto base_nodes = SnapshotNodes::build(before.rows);
    auto base_calls = std::make_shared<const mcp::CallGraph>(*mcp::CallGraph::build(*base_nodes, scan_of(before.edges)));

    // Edits in one to three steps, each patched from the last patched list:
    // with every file patched in read back, and (`again`) with only the
    // files written since that list.
    Graph after = before;
    std::shared_ptr<const SnapshotNodes> patched = base_nodes;
    std::shared_ptr<const SnapshotNodes> again = base_nodes;
    std::set<std::string> relinked;
    const int steps = 1 + static_cast<int>(random() % 3);
    for (int step = 0; step < steps; ++step) {
      std::set<std::string> written;
      const std::string file = fmt::format("f{}.py", random() % (files + 1));  // one past the end: a new file
      written.insert(file);
      std::erase_if(after.rows, [&](const NodeRow& row) { return row.file_path == file; });
      if (random() % 4 != 0) add_file(after, file, random);  // else the file is deleted
      // Edges out of the written file go with it, and those into ids it no
      // longer holds stay (a store keeps them until their caller is
      // relinked); the file's new calls are written with it.
      std::erase_if(after.edges, [&](const CallEdgeRow& edge) { return edge.source.starts_with(file + ":"); });
      for (const NodeRow& row : std::vector<NodeRow>(after.rows))
        if (row.file_path == file) add_calls(after, row.id, random);
      // A caller of an unchanged file relinked by the resolver.
      if (random() % 2 == 0 && !after.rows.empty()) {
        const NodeRow caller = after.rows[random() % after.rows.size()];
        std::erase_if(after.edges, [&](const CallEdgeRow& edge) { return edge.source == caller.id; });
        add_calls(after, caller.id, random);
        relinked.insert(caller.id);
      }
      after.sort();
      std::set<std::string> files_now = written;
      files_now.insert(patched->patched_files().begin(), patched->patched_files().end());
      patched = SnapshotNodes::patched(patched, written, after.rows_of(files_now));
      again = SnapshotNodes::patched_again(again, written, after.rows_of(written));
    }
    const mcp::CallGraph::EdgeRead read_edges = edges_touching(after);
    auto patched_calls = mcp::CallGraph::patched(base_calls, *patched, relinked, read_edges);
    ASSERT_TRUE(patched_calls) << patched_calls.error().one_line();

    auto whole_nodes = SnapshotNodes::build(after.rows);
    auto whole_calls = *mcp::CallGraph::build(*whole_nodes, scan_of(after.edges));
    const std::vector<std::string> expected = lookups(*whole_nodes, whole_calls);
    const std::vector<std::string> got = lookups(*patched, *patched_calls);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "round " << round << " lookup " << i;
    auto again_calls = mcp::CallGraph::patched(base_calls, *again, relinked, read_edges);
    ASSERT_TRUE(again_calls) << again_calls.error().one_line();
    ASSERT_EQ(again->patched_files(), patched->patched_files());
    const std::vector<std::string> got_again = lookups(*again, *again_calls);
    for (std::size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(got_again[i], expected[i]) << "round " << round << " lookup " << i << " (patched again)";

    // Laid out whole, the patched list is the list built whole.
    auto flat = patched->flattened(patched);
    ASSERT_EQ(flat->size(), whole_nodes->size());
    for (std::size_t i = 0; i < flat->size(); ++i) ASSERT_EQ(node_text(*flat, i), node_text(*whole_nodes, i));
    for (const NodeRow& row : after.rows) ASSERT_EQ(node_text(*patched, patched->index_of_id(row.id)), node_text(*whole_nodes, whole_nodes->index_of_id(row.id)));

    // Read through in dump order, the patched list is the list built whole
    // too, index for index (the whole list's call graph answers over it),
    // with no copy of its rows laid out.
    auto view = again->in_dump_order(again);
    ASSERT_EQ(layout_text(*view), layout_text(*whole_nodes)) << "round " << round;
    ASSERT_EQ(lookups(*view, whole_calls), expected) << "round " << round;
    for (const NodeRow& row : after.rows) ASSERT_EQ(view->index_of_id(row.id), whole_nodes->index_of_id(row.id));
    ASSERT_FALSE(view->index_of_id("missing"));
    ASSERT_EQ(again->in_dump_order(again), view) << "one view while it is held";
    ASSERT_FALSE(again->flattened_if_held());
    ASSERT_TRUE(again->same_layout_as(*view));
    ASSERT_EQ(layout_text(*view->flattened(view)), layout_text(*whole_nodes));

    // The listing tables over that view, which find each edge's ends among
    // the view's sorted ids, are those over the whole list: every edge
    // joins the same ids, and an end no node bears stays an id of its own.
    auto edge_pieces = [&](const backend::GraphStore::EdgePieces& begin_piece) {
      const std::size_t half = after.edges.size() / 2;
      for (std::size_t piece = 0; piece < 2; ++piece) {
        auto visit = begin_piece(piece);
        for (std::size_t i = piece == 0 ? 0 : half; i < (piece == 0 ? half : after.edges.size()); ++i) {
          const CallEdgeRow& edge = after.edges[i];
          visit(backend::EdgeView{edge.source, edge.target, "CALLS", edge.call_line});
        }
      }
      return base::Result<std::vector<std::size_t>>(std::vector<std::size_t>{0, 1});
    };
    auto tables_over_view = mcp::GraphTables::build_in_pieces(view, edge_pieces, {});
    auto tables_over_whole = mcp::GraphTables::build_in_pieces(whole_nodes, edge_pieces, {});
    ASSERT_TRUE(tables_over_view && tables_over_whole);
    auto joined = [](const mcp::GraphTables& tables) {
      std::vector<std::string> out;
      for (const mcp::GraphTables::Edge& edge : tables.edges()) {
        const auto source = tables.endpoint(edge.source), target = tables.endpoint(edge.target);
        out.push_back(fmt::format("{}@{} -> {}@{}", source.id, source.first_node.value_or(-1), target.id,
                                  target.first_node.value_or(-1)));
      }
      return out;
    };
    ASSERT_EQ(joined(**tables_over_view), joined(**tables_over_whole)) << "round " << round;
  }
}

// Two methods of one name in one file share a key (ids end in their
// line, so the later method's sorts first). A whole build met the key's
// callees caller by caller; a patch after an edit of one callee's file
// merged the kept ones with those read back by the callees' ids. Both
// answer in the order the bodies call.
TEST(GraphPatch, AKeyOfSeveralCallersListsItsCalleesAsAWholeBuildDoes) {
  auto rows = [](std::int64_t moved) {
    return std::vector<NodeRow>{
        {"a.py::alpha", "alpha", "FUNCTION", "a.py", 1, 2},
        {"a.py::amber", "amber", "FUNCTION", "a.py", 5, 6},
        {"env.py::__init____l12", "__init__", "METHOD", "env.py", 12, 15},
        {"env.py::__init____l6", "__init__", "METHOD", "env.py", 6, 8},
        {"z.py::zeta", "zeta", "FUNCTION", "z.py", 1 + moved, 2 + moved},
        {"z.py::zulu", "zulu", "FUNCTION", "z.py", 5 + moved, 6 + moved},
    };
  };
  Graph before{rows(0),
               {{"env.py::__init____l6", "z.py::zeta", 7},
                {"env.py::__init____l6", "a.py::alpha", 8},
                {"env.py::__init____l12", "z.py::zulu", 13},
                {"env.py::__init____l12", "a.py::amber", 14},
                {"env.py::__init____l12", "a.py::alpha", 15}}};
  before.sort();
  auto base_nodes = SnapshotNodes::build(before.rows);
  auto base_calls = std::make_shared<const mcp::CallGraph>(*mcp::CallGraph::build(*base_nodes, scan_of(before.edges)));
  Graph after{rows(2), before.edges};
  after.sort();
  auto patched = SnapshotNodes::patched(base_nodes, {"z.py"}, after.rows_of({"z.py"}));
  const mcp::CallGraph::EdgeRead read_edges = edges_touching(after);
  auto patched_calls = mcp::CallGraph::patched(base_calls, *patched, {}, read_edges);
  ASSERT_TRUE(patched_calls) << patched_calls.error().one_line();
  auto whole_nodes = SnapshotNodes::build(after.rows);
  auto whole_calls = *mcp::CallGraph::build(*whole_nodes, scan_of(after.edges));
  const std::string expected = "zeta(z.py:3)@7 alpha(a.py:1)@8 zulu(z.py:7)@13 amber(a.py:5)@14 alpha(a.py:1)@15 ";
  EXPECT_EQ(sites_text(whole_calls.callees().sites_named(*whole_nodes, "__init__", "")), expected);
  EXPECT_EQ(sites_text(patched_calls->callees().sites_named(*patched, "__init__", "")), expected);
  EXPECT_EQ(sites_text(patched_calls->callers().sites_named(*patched, "alpha", "")),
            "__init__(env.py:6)@8 __init__(env.py:12)@15 ");
}

// An id that moves to another file (the store keeps one row per id, under
// the file written last): a list patched again from its last patch drops
// the row it read back for the first file, as a list read whole would.
TEST(GraphPatch, AListPatchedAgainDropsARowWhoseIdMovedToTheFileWrittenSince) {
  const std::vector<NodeRow> before = {{"a:run", "run", "FUNCTION", "a.py", 1, 4},
                                       {"b:save", "save", "FUNCTION", "b.py", 1, 2},
                                       {"file:a.py", "a.py", "FILE", "a.py", 0, 9},
                                       {"file:b.py", "b.py", "FILE", "b.py", 0, 9},
                                       {"shared:helper", "helper", "FUNCTION", "a.py", 5, 6}};
  // a.py written (its lines moved), then b.py, which now holds the helper.
  const std::vector<NodeRow> a_written = {{"a:run", "run", "FUNCTION", "a.py", 2, 5},
                                          {"file:a.py", "a.py", "FILE", "a.py", 0, 9},
                                          {"shared:helper", "helper", "FUNCTION", "a.py", 6, 7}};
  const std::vector<NodeRow> b_written = {{"b:save", "save", "FUNCTION", "b.py", 1, 2},
                                          {"file:b.py", "b.py", "FILE", "b.py", 0, 9},
                                          {"shared:helper", "helper", "FUNCTION", "b.py", 3, 4}};
  const std::vector<NodeRow> after = {a_written[0], b_written[0], a_written[1], b_written[1], b_written[2]};
  auto base = SnapshotNodes::build(before);
  auto once = SnapshotNodes::patched_again(base, {"a.py"}, a_written);
  auto twice = SnapshotNodes::patched_again(once, {"b.py"}, b_written);
  auto whole = SnapshotNodes::build(after);
  auto calls = *mcp::CallGraph::build(*whole, scan_of({}));
  auto twice_calls = *mcp::CallGraph::build(*twice->flattened(twice), scan_of({}));
  EXPECT_EQ(lookups(*twice, twice_calls), lookups(*whole, calls));
  ASSERT_EQ(twice->flattened(twice)->size(), whole->size());
  for (const NodeRow& row : after)
    EXPECT_EQ(node_text(*twice, twice->index_of_id(row.id)), node_text(*whole, whole->index_of_id(row.id)));
  std::string helpers;
  twice->for_each_named("helper", [&](std::size_t index) { helpers += node_text(*twice, index) + " "; });
  EXPECT_EQ(helpers, "shared:helper|helper|FUNCTION|b.py|3 ");
  EXPECT_EQ(twice->named_file_count(), 2u);
}

TEST(GraphPatch, APlaceholderReadBackIsRefusedSoTheGraphIsBuiltWhole) {
  const std::vector<NodeRow> rows = {{"a:run", "run", "FUNCTION", "a.py", 1, 4}, {"b:save", "save", "FUNCTION", "b.py", 1, 4}};
  auto nodes = SnapshotNodes::build(rows);
  auto calls = std::make_shared<const mcp::CallGraph>(*mcp::CallGraph::build(*nodes, scan_of({})));
  auto patched = SnapshotNodes::patched(nodes, {"a.py"}, {rows[0]});
  auto read = [](const std::vector<std::string>&, const std::vector<std::string>&) {
    return base::Result<std::vector<CallEdgeRow>>(std::vector<CallEdgeRow>{{"a:run", "call_save", 2}});
  };
  EXPECT_FALSE(mcp::CallGraph::patched(calls, *patched, {}, read));
}

}  // namespace
