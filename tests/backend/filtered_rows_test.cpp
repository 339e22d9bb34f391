// The filtered whole-graph reads over an embedded store on disk, which
// scans its tables in pieces side by side: the rows kept are all_nodes'
// and all_edges' rows that pass the filter, each once and in their order;
// and the first nodes of a type are those of the scan of every node.
#include "backend/filtered_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/backend.h"
#include "backend/fixture_graph.h"
#include "support/temp_dir.h"

namespace {

using backend_testing::fixture_edge;
using backend_testing::fixture_node;

// Enough rows for the scan to cut its tables into several pieces, under
// ids of different shapes (shared long prefixes, digits, bytes above 0x7f).
void write_large_graph(const backend::Backend& graph) {
  const std::string long_prefix(30, 'p');
  for (int file = 0; file < 40; ++file) {
    const std::string path = "./src/f" + std::to_string(file) + ".c";
    graph::FileGraph written{path, {}, {}};
    written.nodes.push_back(fixture_node("file_" + std::to_string(file), path, "FILE", path, 0, 900));
    for (int i = 0; i < 500; ++i) {
      const std::string n = std::to_string(file * 1000 + i);
      const std::string id = (i % 3 == 0 ? long_prefix : i % 3 == 1 ? std::string("\xc3\xa9") : std::string()) + n;
      written.nodes.push_back(fixture_node(id, "f" + n, i % 2 ? "FUNCTION" : "VARIABLE", path, i, i + 1));
      if (i > 0)
        written.edges.push_back(fixture_edge(id, written.nodes[written.nodes.size() - 2].id,
                                             i % 2 ? parser::EdgeRelation::Calls : parser::EdgeRelation::UsesType, i));
    }
    ASSERT_TRUE(graph.put_graph(written).has_value());
  }
}

TEST(FilteredRows, PiecesJoinToTheWholeScansRowsThatPassInItsOrder) {
  testing_support::TempDir dir;
  auto graph = backend::Backend::open_scratch(dir.path() / "store");
  ASSERT_TRUE(graph.has_value()) << graph.error().message();
  write_large_graph(*graph);

  auto all_nodes = graph->all_nodes();
  auto all_edges = graph->all_edges();
  ASSERT_TRUE(all_nodes && all_edges);
  ASSERT_EQ(all_nodes->size(), 40u * 501u);
  // (The reads below are cut into pieces here, or they would show nothing.)
  auto pieces = graph->scan_nodes_in_pieces(4, [](std::size_t) { return [](const backend::NodeView&) {}; });
  ASSERT_TRUE(pieces.has_value());
  EXPECT_GT(pieces->size(), 1u);

  std::vector<std::string> expected_nodes, kept_nodes;
  for (const auto& node : *all_nodes)
    if (node.node_type == "FUNCTION") expected_nodes.push_back(node.id + "|" + node.file_path);
  auto functions = backend::nodes_where(*graph, [](const backend::NodeView& node) { return node.node_type == "FUNCTION"; });
  ASSERT_TRUE(functions.has_value());
  for (const auto& node : *functions) kept_nodes.push_back(node.id + "|" + node.file_path);
  EXPECT_EQ(kept_nodes, expected_nodes);

  std::vector<std::string> expected_edges, kept_edges;
  for (const auto& edge : *all_edges)
    if (edge.relation == "CALLS") expected_edges.push_back(edge.source + ">" + edge.target);
  auto calls = backend::edges_of(*graph, {"CALLS"});
  ASSERT_TRUE(calls.has_value());
  for (const auto& edge : *calls) kept_edges.push_back(edge.source + ">" + edge.target);
  EXPECT_EQ(kept_edges, expected_edges);
  EXPECT_EQ(kept_edges.size(), 40u * 250u);

  // The store's read of the first file nodes stops at them; the scan of
  // every node gives the same rows.
  for (std::uint64_t limit : {0u, 1u, 7u, 100u}) {
    auto first = graph->first_nodes_of_type("FILE", limit);
    auto scanned = graph->store().backend::GraphStore::first_nodes_of_type("FILE", limit);
    ASSERT_TRUE(first && scanned);
    EXPECT_EQ(first->size(), std::min<std::uint64_t>(limit, 40));
    ASSERT_EQ(first->size(), scanned->size());
    for (std::size_t i = 0; i < first->size(); ++i) EXPECT_EQ((*first)[i].id, (*scanned)[i].id) << limit;
  }
}

}  // namespace
