// See filtered_rows.h.
#include "backend/filtered_rows.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "base/piece_slots.h"

namespace backend {

namespace {

// The pieces' rows in key order: one scan's rows in its order.
template <typename Row>
std::vector<Row> joined(base::PieceSlots<std::vector<Row>>& pieces, const std::vector<std::size_t>& order) {
  std::size_t total = 0;
  for (const auto& rows : pieces) total += rows.size();
  std::vector<Row> rows;
  rows.reserve(total);
  for (std::size_t piece : order)
    if (piece < pieces.size())
      rows.insert(rows.end(), std::make_move_iterator(pieces[piece].begin()), std::make_move_iterator(pieces[piece].end()));
  return rows;
}

}  // namespace

std::size_t graph_read_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8); }

// Both read in pieces side by side: a large tree's graph is millions of
// rows, and one reader stepping through them was most of the time of the
// tools that keep a few (the type tools, test coverage, dead code).
base::Result<std::vector<NodeRow>> nodes_where(const Backend& graph, const std::function<bool(const NodeView&)>& keep) {
  base::PieceSlots<std::vector<NodeRow>> kept;
  auto order = graph.scan_nodes_in_pieces(graph_read_threads(), [&](std::size_t piece) {
    return [&keep, &rows = kept.slot(piece)](const NodeView& node) {
      if (!keep(node)) return;
      rows.push_back({std::string(node.id), std::string(node.name), std::string(node.node_type),
                      std::string(node.file_path), node.start_line, node.end_line});
    };
  });
  if (!order) return std::unexpected(order.error());
  return joined(kept, *order);
}

base::Result<std::vector<EdgeRow>> edges_where(const Backend& graph, const std::function<bool(const EdgeView&)>& keep) {
  base::PieceSlots<std::vector<EdgeRow>> kept;
  auto order = graph.scan_edges_in_pieces(graph_read_threads(), [&](std::size_t piece) {
    return [&keep, &rows = kept.slot(piece)](const EdgeView& edge) {
      if (!keep(edge)) return;
      rows.push_back({std::string(edge.source), std::string(edge.target), std::string(edge.relation), edge.call_line});
    };
  });
  if (!order) return std::unexpected(order.error());
  return joined(kept, *order);
}

base::Result<std::vector<std::string>> node_file_paths(const Backend& graph) {
  std::set<std::string, std::less<>> paths;
  auto read = graph.scan_all_nodes([&](const NodeView& node) {
    if (!node.file_path.empty() && !paths.contains(node.file_path)) paths.emplace(node.file_path);
  });
  if (!read) return std::unexpected(read.error());
  return std::vector<std::string>(paths.begin(), paths.end());
}

base::Result<std::vector<EdgeRow>> edges_of(const Backend& graph, std::initializer_list<std::string_view> relations) {
  const std::vector<std::string_view> wanted(relations);
  return edges_where(graph, [&](const EdgeView& edge) {
    return std::find(wanted.begin(), wanted.end(), edge.relation) != wanted.end();
  });
}

}  // namespace backend
