// The reports' graph read from a real store, its scans running beside the
// build: the same nodes and edges, in the same order, as the rows the
// store's dumps give, over more rows than one hand-over batch holds.
#include "reports/common/report_graph.h"

#include <gtest/gtest.h>
#include <fmt/format.h>

#include "backend/embedded_graph_store.h"
#include "store/datalog_store.h"
#include "tools/navigation/hand_made_graph.h"

namespace reports {
namespace {

// Row i of one graph is compared with row i of the other, so a read that has the right rows in
// another order fails as well.
TEST(ReportGraph, ReadFromTheStoreMatchesItsDumpsRowForRow) {
  auto store = datalog_store::DatalogStore::open_in_memory();
  ASSERT_TRUE(store);
  // The store is moved into the backend, so from here on it is reached through graph alone. The
  // check above has to come first, as *store may only be taken from a successful open.
  backend::Backend graph(std::make_unique<backend::EmbeddedGraphStore>(std::move(*store)));
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> edges;
  constexpr int kNodes = 20000;
  for (int i = 0; i < kNodes; ++i) {
    // The folder repeats after 40 nodes, but the counter keeps every id distinct: i = 41 gives
    // src/f1.py::n41.
    const std::string path = fmt::format("src/f{}.py", i % 40);
    nodes.push_back(nav_testing::node(fmt::format("{}::n{}", path, i), fmt::format("n{}", i), "FUNCTION", path,
                                      static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(i + 2)));
    edges.push_back(nav_testing::calls(nodes.back().id, fmt::format("src/f{}.py::n{}", (i + 7) % 40, (i * 31) % kNodes)));
  }
  edges.push_back(nav_testing::calls(nodes.front().id, "call_unresolved"));
  nav_testing::store_graph(graph, nodes, edges);

  auto read = ReportGraph::read(graph);
  ASSERT_TRUE(read) << read.error().message();
  auto node_rows = graph.all_nodes();
  auto edge_rows = graph.all_edges();
  ASSERT_TRUE(node_rows && edge_rows);
  // The dumped rows go through from_rows, so both sides are read with the same accessors.
  const ReportGraph expected = ReportGraph::from_rows(*node_rows, *edge_rows);
  ASSERT_EQ(read->node_count(), expected.node_count());
  ASSERT_EQ(read->edge_count(), expected.edge_count());
  // Guards the size of the fixture: with kNodes lowered to 16000 the comparison would still hold,
  // but the test stops here.
  ASSERT_GT(read->node_count(), 16384u);
  for (std::size_t i = 0; i < read->node_count(); ++i) {
    const auto got = read->node(i);
    const auto want = expected.node(i);
    ASSERT_EQ(std::tie(got.id, got.name, got.node_type, got.file_path, got.start_line, got.end_line),
              std::tie(want.id, want.name, want.node_type, want.file_path, want.start_line, want.end_line))
        << "node " << i;
  }
  for (std::size_t i = 0; i < read->edge_count(); ++i) {
    const auto got = read->edge(i);
    const auto want = expected.edge(i);
    // Source, target and relation are looked up in the graph they came from and compared as text,
    // so the two graphs may number them differently.
    ASSERT_EQ(read->id(got.source), expected.id(want.source)) << "edge " << i;
    ASSERT_EQ(read->id(got.target), expected.id(want.target)) << "edge " << i;
    ASSERT_EQ(read->relation(got.relation), expected.relation(want.relation)) << "edge " << i;
    ASSERT_EQ(read->call_line(i), expected.call_line(i)) << "edge " << i;
  }
}

}  // namespace
}  // namespace reports
