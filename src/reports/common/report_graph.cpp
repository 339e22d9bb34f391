// Reading the reports' compact graph; see report_graph.h.
#include "reports/common/report_graph.h"

#include "reports/common/piped_scan.h"

namespace reports {
namespace {

constexpr const char* kNodesUnread = "failed to query graph nodes \u2014 has the project been indexed?";
constexpr const char* kEdgesUnread = "failed to query graph edges";

}  // namespace
base::Result<ReportGraph> ReportGraph::read(const backend::Backend& graph) {
  ReportGraph read;
  std::vector<std::int64_t> call_lines;
  // The store is read on a thread of its own while its rows are built on.
  PipedScans scans(graph);
  auto nodes = mcp::SnapshotNodes::build_from([&](const auto& visit) { return scans.nodes(visit); });
  if (!nodes) return std::unexpected(nodes.error().context(kNodesUnread));
  auto tables = mcp::GraphTables::build(
      std::move(*nodes),
      [&](const std::function<void(const backend::EdgeView&)>& visit) {
        return scans.edges([&](const backend::EdgeView& edge) {
          call_lines.push_back(edge.call_line);
          visit(edge);
        });
      },
      {});
  if (!tables) return std::unexpected(tables.error().context(kEdgesUnread));
  read.tables_ = std::move(*tables);
  read.call_lines_ = mcp::FlatArray<std::int64_t>(std::move(call_lines));
  return read;
}

ReportGraph ReportGraph::from_rows(const std::vector<backend::NodeRow>& nodes,
                                   const std::vector<backend::EdgeRow>& edges) {
  ReportGraph held;
  std::vector<std::int64_t> call_lines;
  call_lines.reserve(edges.size());
  auto tables = mcp::GraphTables::build(
      mcp::SnapshotNodes::build(nodes),
      [&](const std::function<void(const backend::EdgeView&)>& visit) {
        for (const backend::EdgeRow& edge : edges) {
          call_lines.push_back(edge.call_line);
          visit({edge.source, edge.target, edge.relation, edge.call_line});
        }
        return base::Status{};
      },
      {});
  held.tables_ = std::move(*tables);  // rows in hand cannot fail
  held.call_lines_ = mcp::FlatArray<std::int64_t>(std::move(call_lines));
  return held;
}

}  // namespace reports
