// See dead_code_edges.h.
#include "quality/dead_code_edges.h"

#include <optional>
#include <unordered_map>

#include "backend/filtered_rows.h"
#include "base/piece_slots.h"

namespace handlers_quality {
namespace {

using Relation = DeadCodeEdges::Relation;

std::optional<Relation> relation_of(std::string_view relation) {
  if (relation == "CALLS") return Relation::calls;
  if (relation == "HAS_METHOD") return Relation::has_method;
  if (relation == "EXTENDS") return Relation::extends;
  if (relation == "IMPLEMENTS") return Relation::implements;
  if (relation == "USES_TYPE") return Relation::uses_type;
  return std::nullopt;
}

// The listed nodes by id; where two bear one id, the later one (as the
// analysis' own lookups by id always took it).
using NodeNumbers = std::unordered_map<std::string_view, std::uint32_t>;

NodeNumbers number_nodes(const std::vector<backend::NodeView>& nodes) {
  NodeNumbers numbers;
  numbers.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) numbers.insert_or_assign(nodes[i].id, static_cast<std::uint32_t>(i));
  return numbers;
}

// The edges of one scan's piece, their unlisted ends numbered from the
// list's end by their place in `outside`.
struct Piece {
  std::vector<DeadCodeEdges::Edge> edges;
  std::vector<std::string> outside;
  bool any_call = false;
};

void take(const NodeNumbers& numbers, std::size_t listed, std::string_view source, std::string_view target,
          std::string_view relation_name, Piece& piece) {
  const std::optional<Relation> relation = relation_of(relation_name);
  if (!relation) return;
  if (*relation == Relation::calls) piece.any_call = true;
  auto end_of = [&](std::string_view id, bool keep_unlisted) -> std::uint32_t {
    if (auto found = numbers.find(id); found != numbers.end()) return found->second;
    if (!keep_unlisted) return DeadCodeEdges::kNoNode;
    piece.outside.emplace_back(id);
    return static_cast<std::uint32_t>(listed + piece.outside.size() - 1);
  };
  const bool by_ids = *relation != Relation::calls && *relation != Relation::uses_type;
  const std::uint32_t to = end_of(target, by_ids);
  if (to == DeadCodeEdges::kNoNode) return;
  piece.edges.push_back({end_of(source, by_ids), to, *relation});
}

}  // namespace

DeadCodeEdges DeadCodeEdges::from_rows(const std::vector<backend::NodeView>& nodes,
                                       const std::vector<backend::EdgeRow>& rows) {
  DeadCodeEdges linked(nodes);
  const NodeNumbers numbers = number_nodes(nodes);
  Piece piece;
  for (const auto& row : rows) take(numbers, nodes.size(), row.source, row.target, row.relation, piece);
  linked.edges_ = std::move(piece.edges);
  linked.outside_.assign(std::make_move_iterator(piece.outside.begin()), std::make_move_iterator(piece.outside.end()));
  linked.any_call_ = piece.any_call;
  return linked;
}

base::Result<DeadCodeEdges> DeadCodeEdges::read(const backend::Backend& graph,
                                                const std::vector<backend::NodeView>& nodes) {
  DeadCodeEdges linked(nodes);
  const NodeNumbers numbers = number_nodes(nodes);
  base::PieceSlots<Piece> pieces;
  auto order = graph.scan_edges_in_pieces(backend::graph_read_threads(), [&](std::size_t number) {
    return [&numbers, listed = nodes.size(), &piece = pieces.slot(number)](const backend::EdgeView& edge) {
      take(numbers, listed, edge.source, edge.target, edge.relation, piece);
    };
  });
  if (!order) return std::unexpected(order.error());
  std::size_t total = 0;
  for (const Piece& piece : pieces) total += piece.edges.size();
  linked.edges_.reserve(total);
  for (std::size_t number : *order) {
    if (number >= pieces.size()) continue;
    Piece& piece = pieces[number];
    // (Renumbered past the unlisted ends of the pieces before.)
    const auto shift = static_cast<std::uint32_t>(linked.outside_.size());
    for (Edge edge : piece.edges) {
      for (std::uint32_t* end : {&edge.source, &edge.target})
        if (*end != kNoNode && *end >= nodes.size()) *end += shift;
      linked.edges_.push_back(edge);
    }
    for (std::string& id : piece.outside) linked.outside_.push_back(std::move(id));
    linked.any_call_ = linked.any_call_ || piece.any_call;
    piece = Piece();
  }
  return linked;
}

bool DeadCodeEdges::any_cross_file_call() const {
  for (const Edge& edge : edges_) {
    if (edge.relation != Relation::calls) continue;
    const backend::NodeView* source = edge.source == kNoNode ? nullptr : node(edge.source);
    const backend::NodeView* target = node(edge.target);
    if (source && target && source->file_path != target->file_path) return true;
  }
  return false;
}

std::vector<backend::EdgeRow> DeadCodeEdges::extends_rows() const {
  std::vector<backend::EdgeRow> rows;
  for (const Edge& edge : edges_)
    if (edge.relation == Relation::extends)
      rows.push_back({std::string(id(edge.source)), std::string(id(edge.target)), "EXTENDS", 0});
  return rows;
}

}  // namespace handlers_quality
