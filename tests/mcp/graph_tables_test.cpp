// The listing tables read back from a kept copy answer as the tables they
// were written from, and a copy whose edges point outside is refused. The
// node list and tables built from a scan in pieces equal those built from
// the same rows scanned whole. Tables patched from earlier ones are the
// tables built whole, whether the patch held the earlier edges alone (and
// handed them back as it read them) or shared them with other tables, which
// keep them whole.
#include "mcp/graph_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "mcp/kept_copy_file.h"
#include "support/temp_dir.h"

namespace {

using backend::EdgeRow;
using backend::NodeRow;

std::shared_ptr<const mcp::GraphTables> built_tables() {
  const std::vector<NodeRow> rows = {
      {"a.py", "a.py", "FILE", "a.py", 1, 9},   {"a.py::run", "run", "FUNCTION", "a.py", 2, 4},
      {"a.py::run", "run", "METHOD", "a.py", 5, 6}, {"b.py::go", "go", "FUNCTION", "b.py", 1, 3},
      {"sink:sql", "sink:sql", "taint_sink", "", 0, 0},
  };
  const std::vector<EdgeRow> edges = {
      {"a.py", "a.py::run", "CONTAINS"},   {"a.py::run", "b.py::go", "CALLS"},
      {"a.py::run", "call_missing", "CALLS"}, {"b.py::go", "call_other", "CALLS"},
      {"b.py::go", "call_missing", "CALLS"},
  };
  auto built = mcp::GraphTables::build(
      mcp::SnapshotNodes::build(rows),
      [&](const std::function<void(const backend::EdgeView&)>& visit) -> base::Status {
        for (const EdgeRow& edge : edges) visit({edge.source, edge.target, edge.relation});
        return {};
      },
      {5, 5});
  EXPECT_TRUE(built);
  return *built;
}

std::filesystem::path write_copy(const mcp::GraphTables& tables, const std::filesystem::path& folder) {
  mcp::KeptCopyWriter writer;
  tables.nodes().save(writer);
  tables.save(writer);
  const auto path = folder / "copy";
  EXPECT_TRUE(writer.write(path, "stamp"));
  return path;
}

TEST(GraphTables, TablesReadFromACopyAnswerAsTheTablesWritten) {
  testing_support::TempDir dir;
  const auto built = built_tables();
  auto reader = mcp::KeptCopyReader::open(write_copy(*built, dir.path()), "stamp");
  ASSERT_TRUE(reader && *reader);
  auto nodes = mcp::SnapshotNodes::load(**reader);
  ASSERT_TRUE(nodes);
  auto loaded = mcp::GraphTables::load(**reader, *nodes);
  ASSERT_TRUE(loaded) << loaded.error().message();
  const mcp::GraphTables& copy = **loaded;

  EXPECT_EQ(copy.relations(), built->relations());
  EXPECT_EQ(copy.counts(), built->counts());
  ASSERT_EQ(copy.edges().size(), built->edges().size());
  for (std::size_t i = 0; i < copy.edges().size(); ++i) {
    EXPECT_EQ(copy.edges()[i].source, built->edges()[i].source);
    EXPECT_EQ(copy.edges()[i].target, built->edges()[i].target);
    EXPECT_EQ(copy.edges()[i].relation, built->edges()[i].relation);
  }
  // Two nodes share an id; the placeholders are edge-only endpoints.
  ASSERT_EQ(copy.endpoint_count(), 6u);
  ASSERT_EQ(built->endpoint_count(), 6u);
  for (std::uint32_t i = 0; i < copy.endpoint_count(); ++i) {
    EXPECT_EQ(copy.endpoint(i).id, built->endpoint(i).id);
    EXPECT_EQ(copy.endpoint(i).first_node, built->endpoint(i).first_node);
    EXPECT_EQ(copy.endpoint(i).last_node, built->endpoint(i).last_node);
  }
  EXPECT_EQ(copy.endpoint(1).first_node, 1u);
  EXPECT_EQ(copy.endpoint(1).last_node, 2u);
  EXPECT_EQ(copy.endpoint(4).id, "call_missing");
  EXPECT_EQ(copy.endpoint(4).first_node, std::nullopt);
  for (std::size_t node = 0; node < copy.nodes().size(); ++node)
    EXPECT_EQ(copy.endpoint_of_node(node), built->endpoint_of_node(node));
}

TEST(GraphTables, ACopyWhoseEdgesPointOutsideIsRefused) {
  testing_support::TempDir dir;
  const auto path = write_copy(*built_tables(), dir.path());
  std::string whole;
  {
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string tag = "tables.edges";
  const std::size_t at = whole.find(tag);
  ASSERT_NE(at, std::string::npos);
  // The records start after the tag and its padding to eight bytes.
  const std::size_t records = at + tag.size() + (8 - tag.size() % 8) % 8;
  std::memset(whole.data() + records + 4, 0x7f, 4);  // the first edge's target
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << whole;
  }
  auto reader = mcp::KeptCopyReader::open(path, "stamp");
  ASSERT_TRUE(reader && *reader);
  auto nodes = mcp::SnapshotNodes::load(**reader);
  ASSERT_TRUE(nodes);
  EXPECT_FALSE(mcp::GraphTables::load(**reader, *nodes));
}

// A scan in pieces over rows in hand: piece k holds rows [cuts[k],
// cuts[k + 1]), bears number `numbers[k]` and is taken in on a thread of its
// own, all at once; the order lists the numbers piece by piece.
template <typename View, typename Row, typename ToView>
base::Result<std::vector<std::size_t>> scan_in_pieces(
    const std::vector<Row>& rows, const std::vector<std::size_t>& cuts, const std::vector<std::size_t>& numbers,
    const std::function<std::function<void(const View&)>(std::size_t)>& begin_piece, ToView to_view) {
  std::vector<std::jthread> threads;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
    threads.emplace_back([&, k] {
      const auto visit = begin_piece(numbers[k]);
      for (std::size_t at = cuts[k]; at < cuts[k + 1]; ++at) visit(to_view(rows[at]));
    });
  threads.clear();
  return numbers;
}

void expect_same_nodes(const mcp::SnapshotNodes& pieced, const mcp::SnapshotNodes& whole) {
  ASSERT_EQ(pieced.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const mcp::KeptNode a = pieced.node(i);
    const mcp::KeptNode b = whole.node(i);
    EXPECT_EQ(std::tie(a.id, a.name, a.node_type, a.lowered_type, a.file_path, a.start_line, a.end_line),
              std::tie(b.id, b.name, b.node_type, b.lowered_type, b.file_path, b.start_line, b.end_line))
        << i;
    EXPECT_EQ(pieced.is_pass_node(i), whole.is_pass_node(i));
  }
  ASSERT_EQ(pieced.file_count(), whole.file_count());
  EXPECT_EQ(pieced.named_file_count(), whole.named_file_count());
  for (std::size_t f = 0; f < whole.file_count(); ++f) {
    EXPECT_EQ(pieced.file_path(f), whole.file_path(f));
    const auto a = pieced.nodes_of_file(f);
    const auto b = whole.nodes_of_file(f);
    EXPECT_EQ(std::vector<std::uint32_t>(a.begin(), a.end()), std::vector<std::uint32_t>(b.begin(), b.end()));
  }
}

TEST(GraphTables, TablesBuiltInPiecesAreTheTablesBuiltWhole) {
  // Ids ascending as the store's keys; one id borne twice as only another
  // store's dump holds. Types, files, relations and ids only edges name
  // first appear in a later piece, a file spans two pieces, and an
  // edge-only id is named in a later piece first by number.
  const std::vector<NodeRow> ascending = {
      {"a.py", "a.py", "FILE", "a.py", 1, 9},          {"a.py::run", "run", "FUNCTION", "a.py", 2, 4},
      {"a.py::stop", "stop", "FUNCTION", "a.py", 5, 6}, {"b.py", "b.py", "FILE", "b.py", 1, 3},
      {"b.py::go", "go", "METHOD", "b.py", 1, 3},       {"blk:1", "1", "block", "b.py", 2, 2},
      {"sink:sql", "sink:sql", "taint_sink", "", 0, 0}, {"z.py::Z", "Z", "CLASS", "z.py", 0, 8},
  };
  std::vector<NodeRow> doubled = ascending;
  doubled.insert(doubled.begin() + 3, {"a.py::run", "run", "METHOD", "a.py", 7, 8});
  const std::vector<EdgeRow> edges = {
      {"a.py", "a.py::run", "CONTAINS", 0},          {"a.py::run", "b.py::go", "CALLS", 3},
      {"a.py::run", "call_missing", "CALLS", 4},     {"a.py::stop", "call_other", "CALLS", 6},
      {"b.py::go", "call_missing", "CALLS", 2},      {"b.py::go", "blk:1", "FLOWS_TO", 0},
      {"call_source", "call_other", "CALLS", 9},     {"sink:sql", "z.py::Z", "TAINTS", 1},
      {"z.py::Z", "call_last", "CALLS", 5},
  };
  struct Case {
    const char* name;
    const std::vector<NodeRow>& nodes;
    std::vector<std::size_t> node_cuts, node_numbers, edge_cuts, edge_numbers;
  };
  const std::vector<Case> cases = {
      {"three pieces numbered out of order", ascending, {0, 2, 5, 8}, {2, 0, 1}, {0, 3, 4, 9}, {1, 2, 0}},
      {"a piece per row", ascending, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"an id borne twice", doubled, {0, 9}, {0}, {0, 5, 9}, {0, 1}},
  };
  auto node_view = [](const NodeRow& row) {
    return backend::NodeView{row.id, row.name, row.node_type, row.file_path, row.start_line, row.end_line};
  };
  auto edge_view = [](const EdgeRow& row) {
    return backend::EdgeView{row.source, row.target, row.relation, row.call_line};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole = mcp::GraphTables::build(
        mcp::SnapshotNodes::build(c.nodes),
        [&](const std::function<void(const backend::EdgeView&)>& visit) -> base::Status {
          for (const EdgeRow& edge : edges) visit(edge_view(edge));
          return {};
        },
        {9, 9});
    ASSERT_TRUE(whole);
    auto nodes = mcp::SnapshotNodes::build_in_pieces([&](const backend::GraphStore::NodePieces& begin_piece) {
      return scan_in_pieces<backend::NodeView>(c.nodes, c.node_cuts, c.node_numbers, begin_piece, node_view);
    });
    ASSERT_TRUE(nodes);
    expect_same_nodes(**nodes, (*whole)->nodes());
    std::vector<std::int64_t> call_lines;
    auto pieced = mcp::GraphTables::build_in_pieces(
        *nodes,
        [&](const backend::GraphStore::EdgePieces& begin_piece) {
          return scan_in_pieces<backend::EdgeView>(edges, c.edge_cuts, c.edge_numbers, begin_piece, edge_view);
        },
        {9, 9}, true, &call_lines);
    ASSERT_TRUE(pieced);
    const mcp::GraphTables& a = **pieced;
    const mcp::GraphTables& b = **whole;
    EXPECT_EQ(a.relations(), b.relations());
    EXPECT_EQ(a.counts(), b.counts());
    ASSERT_EQ(a.edges().size(), b.edges().size());
    for (std::size_t i = 0; i < a.edges().size(); ++i) {
      EXPECT_EQ(std::tie(a.edges()[i].source, a.edges()[i].target, a.edges()[i].relation),
                std::tie(b.edges()[i].source, b.edges()[i].target, b.edges()[i].relation))
          << i;
      EXPECT_EQ(call_lines[i], edges[i].call_line);
    }
    ASSERT_EQ(a.endpoint_count(), b.endpoint_count());
    for (std::uint32_t i = 0; i < a.endpoint_count(); ++i) {
      EXPECT_EQ(a.endpoint(i).id, b.endpoint(i).id) << i;
      EXPECT_EQ(a.endpoint(i).first_node, b.endpoint(i).first_node) << i;
      EXPECT_EQ(a.endpoint(i).last_node, b.endpoint(i).last_node) << i;
    }
    for (std::size_t node = 0; node < a.nodes().size(); ++node)
      EXPECT_EQ(a.endpoint_of_node(node), b.endpoint_of_node(node));

    // Written to a copy and read back, the tables in pieces (whose ids,
    // when ascending, are an endpoint each) answer as before.
    testing_support::TempDir dir;
    auto reader = mcp::KeptCopyReader::open(write_copy(a, dir.path()), "stamp");
    ASSERT_TRUE(reader && *reader);
    auto copied_nodes = mcp::SnapshotNodes::load(**reader);
    ASSERT_TRUE(copied_nodes);
    auto copied = mcp::GraphTables::load(**reader, *copied_nodes);
    ASSERT_TRUE(copied) << copied.error().message();
    ASSERT_EQ((*copied)->endpoint_count(), b.endpoint_count());
    for (std::uint32_t i = 0; i < b.endpoint_count(); ++i) {
      EXPECT_EQ((*copied)->endpoint(i).id, b.endpoint(i).id) << i;
      EXPECT_EQ((*copied)->endpoint(i).first_node, b.endpoint(i).first_node) << i;
      EXPECT_EQ((*copied)->endpoint(i).last_node, b.endpoint(i).last_node) << i;
    }
    for (std::size_t node = 0; node < b.nodes().size(); ++node)
      EXPECT_EQ((*copied)->endpoint_of_node(node), b.endpoint_of_node(node));
    ASSERT_EQ((*copied)->edges().size(), b.edges().size());
    for (std::size_t i = 0; i < b.edges().size(); ++i)
      EXPECT_EQ(std::tie((*copied)->edges()[i].source, (*copied)->edges()[i].target),
                std::tie(b.edges()[i].source, b.edges()[i].target));
  }
}

// An edge keeps its relation in a byte: a graph of more relations has no
// tables, built whole or in pieces, rather than tables whose edges name
// the wrong relation. At the bound both builds agree.
TEST(GraphTables, AGraphOfMoreRelationsThanAnEdgeNamesHasNoTables) {
  const std::vector<NodeRow> nodes = {{"a.py", "a.py", "FILE", "a.py", 1, 9}, {"b.py", "b.py", "FILE", "b.py", 1, 9}};
  for (const std::size_t relations : {mcp::GraphTables::kMostRelations, mcp::GraphTables::kMostRelations + 1}) {
    SCOPED_TRACE(relations);
    std::vector<EdgeRow> edges;
    for (std::size_t r = 0; r < relations; ++r) edges.push_back({"a.py", "b.py", fmt::format("REL_{}", r), 0});
    auto whole = mcp::GraphTables::build(
        mcp::SnapshotNodes::build(nodes),
        [&](const std::function<void(const backend::EdgeView&)>& visit) -> base::Status {
          for (const EdgeRow& edge : edges) visit({edge.source, edge.target, edge.relation});
          return {};
        },
        {2, edges.size()});
    auto pieced = mcp::GraphTables::build_in_pieces(
        mcp::SnapshotNodes::build(nodes),
        [&](const backend::GraphStore::EdgePieces& begin_piece) {
          return scan_in_pieces<backend::EdgeView>(
              edges, {0, edges.size() / 2, edges.size()}, {0, 1}, begin_piece,
              [](const EdgeRow& row) { return backend::EdgeView{row.source, row.target, row.relation, row.call_line}; });
        },
        {2, edges.size()});
    const bool fits = relations <= mcp::GraphTables::kMostRelations;
    ASSERT_EQ(whole.has_value(), fits);
    ASSERT_EQ(pieced.has_value(), fits);
    if (!fits) {
      EXPECT_NE(whole.error().message().find("too many for the listing tables"), std::string::npos);
      continue;
    }
    ASSERT_EQ((*whole)->edges().size(), relations);
    for (std::size_t e = 0; e < relations; ++e) {
      EXPECT_EQ((*whole)->relations()[(*whole)->edges()[e].relation], edges[e].relation);
      EXPECT_EQ((*pieced)->relations()[(*pieced)->edges()[e].relation], edges[e].relation);
    }
  }
}

// Every edge and endpoint of the tables, by index.
std::string edges_text(const mcp::GraphTables& tables) {
  std::string text;
  for (std::uint32_t end = 0; end < tables.endpoint_count(); ++end) text += fmt::format("end {}\n", tables.endpoint(end).id);
  for (const std::string& relation : tables.relations()) text += "relation " + relation + "\n";
  for (const mcp::GraphTables::Edge& edge : tables.edges())
    text += fmt::format("edge {} {} {}\n", edge.source, edge.target, edge.relation);
  return text;
}

TEST(GraphTables, PatchedTablesAreTheTablesBuiltWholeWhetherOrNotTheEarlierEdgesAreShared) {
  // Enough edges for the earlier ones to be handed back in several steps
  // as the patch reads them, with replaced sources spread through them.
  constexpr std::size_t kNodes = 60'000;
  std::vector<NodeRow> rows;
  for (std::size_t node = 0; node < kNodes; ++node)
    rows.push_back({fmt::format("f{:03}.c::n{:06}", node / 200, node), fmt::format("n{}", node), "FUNCTION",
                    fmt::format("f{:03}.c", node / 200), 1, 2});
  auto edges_of = [&](std::size_t node, bool edited) {
    const std::size_t step = edited ? 11 : 7;
    std::vector<EdgeRow> out = {{rows[node].id, rows[(node * step + 1) % kNodes].id, "CALLS"},
                                {rows[node].id, rows[(node * 13 + 5) % kNodes].id, "CALLS"},
                                {rows[node].id, fmt::format("call_missing_{}", node % (edited ? 31 : 50)), "CALLS"}};
    if (edited && node % 3 == 0) out.pop_back();
    // A relation that only edited sources bear, first met in the rows.
    if (edited && node % 7 == 0) out.push_back({rows[node].id, fmt::format("call_missing_{}", node % 5), "REFERENCES"});
    return out;
  };
  // A source no node bears, among the nodes' ids, whose edges come only
  // with the edit.
  const std::string orphan = "f150.c::orphan";
  const std::vector<EdgeRow> orphan_edges = {{orphan, rows[5].id, "REFERENCES"}, {orphan, "call_missing_1", "CALLS"}};
  auto is_edited = [](std::size_t node) { return node % 10 == 4; };
  auto all_edges = [&](bool after) {
    std::vector<EdgeRow> out;
    for (std::size_t node = 0; node < kNodes; ++node)
      for (EdgeRow& edge : edges_of(node, after && is_edited(node))) out.push_back(std::move(edge));
    if (after) out.insert(out.end(), orphan_edges.begin(), orphan_edges.end());
    std::sort(out.begin(), out.end(), [](const EdgeRow& a, const EdgeRow& b) {
      return std::tie(a.source, a.target, a.relation) < std::tie(b.source, b.target, b.relation);
    });
    return out;
  };
  // Built as the embedded store's tables are: an endpoint per node.
  auto build = [&](const std::vector<EdgeRow>& edges) {
    auto built = mcp::GraphTables::build_in_pieces(
        mcp::SnapshotNodes::build(rows),
        [&](const backend::GraphStore::EdgePieces& begin_piece) {
          return scan_in_pieces<backend::EdgeView>(
              edges, {0, edges.size() / 3, edges.size()}, {0, 1}, begin_piece,
              [](const EdgeRow& row) { return backend::EdgeView{row.source, row.target, row.relation, 0}; });
        },
        {static_cast<std::int64_t>(kNodes), static_cast<std::int64_t>(edges.size())});
    EXPECT_TRUE(built);
    return *built;
  };
  const std::vector<EdgeRow> before = all_edges(false);
  const std::vector<EdgeRow> after = all_edges(true);
  auto whole = build(after);
  std::vector<std::string> replaced;
  std::vector<EdgeRow> replacing;
  for (std::size_t node = 0; node < kNodes; ++node)
    if (is_edited(node)) {
      replaced.push_back(rows[node].id);
      for (EdgeRow& edge : edges_of(node, true)) replacing.push_back(std::move(edge));
    }
  replaced.push_back(orphan);
  replacing.insert(replacing.end(), orphan_edges.begin(), orphan_edges.end());
  std::sort(replaced.begin(), replaced.end());

  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "edges shared with other tables" : "edges held by the patch alone");
    auto earlier = build(before);
    const std::string earlier_text = edges_text(*earlier);
    // Other tables over the same edges, as tables kept without their list
    // share them with the tables they were made from.
    std::shared_ptr<const mcp::GraphTables> other = shared ? earlier->without_list() : nullptr;
    auto patched = mcp::GraphTables::patched(*earlier, mcp::SnapshotNodes::build(rows), replaced, replacing,
                                             whole->counts(), nullptr, nullptr, nullptr,
                                             /*last_read_of_earlier=*/true);
    earlier.reset();
    ASSERT_TRUE(patched);
    EXPECT_EQ(edges_text(**patched), edges_text(*whole));
    if (shared) {
      ASSERT_TRUE(other);
      std::string other_text;
      for (const mcp::GraphTables::Edge& edge : other->edges())
        other_text += fmt::format("edge {} {} {}\n", edge.source, edge.target, edge.relation);
      EXPECT_EQ(other_text, earlier_text.substr(earlier_text.find("edge ")));
    }
  }
}

}  // namespace
