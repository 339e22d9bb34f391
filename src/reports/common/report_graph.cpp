// Reading the reports' compact graph; see report_graph.h.
#include "reports/common/report_graph.h"

#include <fmt/format.h>


namespace reports {
namespace {

constexpr const char* kNodesUnread = "failed to query graph nodes \u2014 has the project been indexed?";
constexpr const char* kEdgesUnread = "failed to query graph edges";

}  // namespace

// The project path goes in twice, once to name the empty graph and once to complete the watch
// command.
base::Error nothing_indexed(const std::filesystem::path& project, std::string_view command) {
  return base::Error(fmt::format(
      "the code graph of {} is empty: nothing is indexed yet. Open the project in your AI client (the MCP server "
      "indexes on first run) or run `cvn watch {}`, then run {} again",
      project.string(), project.string(), command));
}

// Nodes are built first because the edge tables take them over by move. Either failure returns
// before `read` is handed out, so a caller never gets a graph with only its nodes.
base::Result<ReportGraph> ReportGraph::read(const backend::Backend& graph) {
  ReportGraph read;
  // The store's tables are scanned in pieces on several threads, each
  // taking in its own rows; on the Linux tree that is most of the time of
  // an export or a diagram run.
  const std::size_t threads = mcp::graph_read_threads();
  auto nodes = mcp::SnapshotNodes::build_in_pieces([&](const backend::GraphStore::NodePieces& begin_piece) {
    return graph.scan_nodes_in_pieces(threads, begin_piece, &read.stored_counts_.nodes);
  });
  if (!nodes) return std::unexpected(nodes.error().context(kNodesUnread));
  // Filled while the edges are taken in. `call_line` looks it up by edge index, so it must stay
  // parallel to the tables' edge list.
  std::vector<std::int64_t> call_lines;
  auto tables = mcp::GraphTables::build_in_pieces(
      std::move(*nodes),
      [&](const backend::GraphStore::EdgePieces& begin_piece) {
        return graph.scan_edges_in_pieces(threads, begin_piece, &read.stored_counts_.edges);
      },
      {}, true, &call_lines);
  if (!tables) return std::unexpected(tables.error().context(kEdgesUnread));
  read.tables_ = std::move(*tables);
  read.call_lines_ = mcp::FlatArray<std::int64_t>(std::move(call_lines));
  return read;
}

// Feeds the rows through the same tables as `read`, but in one piece and on plain vectors.
ReportGraph ReportGraph::from_rows(const std::vector<backend::NodeRow>& nodes,
                                   const std::vector<backend::EdgeRow>& edges) {
  ReportGraph held;
  std::vector<std::int64_t> call_lines;
  call_lines.reserve(edges.size());
  auto tables = mcp::GraphTables::build(
      mcp::SnapshotNodes::build(nodes),
      [&](const std::function<void(const backend::EdgeView&)>& visit) {
        for (const backend::EdgeRow& edge : edges) {
          // Recorded in the same pass that hands the edge over, so the line of row 3 lands at
          // index 3. This relies on the callback running once; a second pass would append every
          // line again.
          call_lines.push_back(edge.call_line);
          visit({edge.source, edge.target, edge.relation, edge.call_line});
        }
        return base::Status{};
      },
      {});
  held.tables_ = std::move(*tables);  // rows in hand cannot fail
  held.call_lines_ = mcp::FlatArray<std::int64_t>(std::move(call_lines));
  // With no store behind the rows, the stored counts are simply the sizes of the two lists.
  held.stored_counts_ = {static_cast<std::int64_t>(nodes.size()), static_cast<std::int64_t>(edges.size())};
  return held;
}

}  // namespace reports
