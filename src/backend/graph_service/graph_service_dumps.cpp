// Whole-graph views on the graph service: nodes, edges, CALLS edges,
// counts and file paths. These reads never fail: a failed statement gives
// an empty list or a zero count after the runner's log line. The lists
// match every node and relationship of the named graph, side-data nodes
// (knowledge, insights, biographies, embeddings) included.
#include "backend/graph_service/graph_service_store.h"

#include "backend/graph_service/graph_service_paging.h"
#include "backend/graph_service/reply_decoders.h"
#include "backend/quote_literal.h"
#include "base/text.h"

namespace backend {

namespace {

constexpr std::size_t node_page = 2000;
constexpr std::size_t edge_page = 5000;

// The count in the first cell of the first row; only an integer cell
// counts.
std::int64_t integer_count(const base::Result<ReplyValue>& reply) {
  if (!reply) return 0;
  const auto& rows = reply_rows(*reply);
  if (rows.empty()) return 0;
  const auto* cells = row_cells(rows.front(), 1);
  if (!cells || cells->front().kind != ReplyValue::Kind::integer) return 0;
  return cells->front().integer;
}

}  // namespace

base::Result<std::vector<NodeRow>> GraphServiceStore::all_nodes() {
  auto rows = query_all_pages(
      *this, "MATCH (n) RETURN n.id, n.name, labels(n), n.file_path, n.start_line, n.end_line ORDER BY id(n)",
      node_page);
  std::vector<NodeRow> nodes;
  if (!rows) return nodes;
  for (const ReplyValue& row : *rows) {
    const auto* cells = row_cells(row, 6);
    if (!cells) continue;
    nodes.push_back({reply_string((*cells)[0]), reply_string((*cells)[1]), reply_label((*cells)[2]),
                     reply_string((*cells)[3]), reply_i64((*cells)[4]), reply_i64((*cells)[5])});
  }
  return nodes;
}

base::Result<std::vector<EdgeRow>> GraphServiceStore::all_edges() {
  auto rows = query_all_pages(*this, "MATCH (a)-[r]->(b) RETURN a.id, b.id, type(r) ORDER BY id(r)", edge_page);
  std::vector<EdgeRow> edges;
  if (!rows) return edges;
  for (const ReplyValue& row : *rows) {
    const auto* cells = row_cells(row, 3);
    if (!cells) continue;
    // The statement does not read call lines: every edge has 0.
    edges.push_back({reply_string((*cells)[0]), reply_string((*cells)[1]), reply_string((*cells)[2]), 0});
  }
  return edges;
}

base::Result<std::vector<CallEdgeRow>> GraphServiceStore::call_edges() {
  auto rows = query_all_pages(
      *this, "MATCH (a)-[r:CALLS]->(b) RETURN a.id, b.id, coalesce(r.call_line, 0) ORDER BY id(r)", edge_page);
  std::vector<CallEdgeRow> edges;
  if (!rows) return edges;
  for (const ReplyValue& row : *rows) {
    const auto* cells = row_cells(row, 3);
    if (!cells) continue;
    edges.push_back({reply_string((*cells)[0]), reply_string((*cells)[1]), reply_i64((*cells)[2])});
  }
  return edges;
}

base::Result<GraphCounts> GraphServiceStore::counts() {
  GraphCounts counts;
  counts.nodes = integer_count(query("MATCH (n) RETURN count(n) as count"));
  counts.edges = integer_count(query("MATCH ()-[r]->() RETURN count(r) as count"));
  return counts;
}

base::Result<std::vector<std::string>> GraphServiceStore::file_paths() {
  // Sent without the runner's log lines; any failure gives an empty list.
  auto reply = send("MATCH (n:FILE) RETURN DISTINCT n.file_path");
  std::vector<std::string> paths;
  if (!reply) return paths;
  for (const ReplyValue& row : reply_rows(*reply)) {
    const auto* cells = row_cells(row, 1);
    if (!cells || !cells->front().is_bulk() || !base::is_valid_utf8(cells->front().text)) continue;
    paths.push_back(cells->front().text);
  }
  return paths;
}

base::Result<std::optional<std::string>> GraphServiceStore::file_of_node(std::string_view id) {
  auto reply = query(fmt::format("MATCH (n {{id: '{}'}}) RETURN n.file_path LIMIT 1", quote_literal(id)));
  if (!reply) return std::unexpected(reply.error());
  for (const ReplyValue& row : reply_rows(*reply)) {
    const auto* cells = row_cells(row, 1);
    if (cells && cells->front().is_bulk()) return cells->front().text;
    return std::string();
  }
  return std::nullopt;
}

}  // namespace backend
