// See dead_code_edges.h.
#include "quality/dead_code_edges.h"

#include <optional>
#include <unordered_map>

#include "backend/filtered_rows.h"
#include "base/parallel_for.h"
#include "base/piece_slots.h"

namespace handlers_quality {
namespace {

using Relation = DeadCodeEdges::Relation;

// The match is exact and case-sensitive. An empty result tells take and from_tables to pass the
// edge over.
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

// The keys are views of the ids inside `nodes`, so the map must not outlive that list. For ids a,
// b, a it holds a at 2 and b at 1: two keys for three nodes, which is how bearers_by_id notices a
// repeat.
NodeNumbers number_nodes(const std::vector<backend::NodeView>& nodes) {
  NodeNumbers numbers;
  numbers.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) numbers.insert_or_assign(nodes[i].id, static_cast<std::uint32_t>(i));
  return numbers;
}

// Each listed node's number for its id, or none when no id is borne twice.
std::vector<std::uint32_t> bearers_by_id(const std::vector<backend::NodeView>& nodes, const NodeNumbers& numbers) {
  // For ids a, b, a the result is 2, 1, 2. Returning nothing for unique ids lets ends_by_node skip
  // its second pass.
  if (numbers.size() == nodes.size()) return {};
  std::vector<std::uint32_t> bearers(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) bearers[i] = numbers.at(nodes[i].id);
  return bearers;
}

// The edges of one slice of the scan, their unlisted ends numbered from the
// list's end by their place in `outside`.
struct Slice {
  std::vector<DeadCodeEdges::Edge> edges;
  std::vector<std::string> outside;
  bool any_call = false;
};

// Adds one edge to the slice, or nothing. `numbers` is only read here, so several slices can be
// filled side by side from one map.
void take(const NodeNumbers& numbers, std::size_t listed, std::string_view source, std::string_view target,
          std::string_view relation_name, Slice& slice) {
  const std::optional<Relation> relation = relation_of(relation_name);
  if (!relation) return;
  // Set before the target is looked up, so a call that is dropped below still counts as a call.
  if (*relation == Relation::calls) slice.any_call = true;
  auto end_of = [&](std::string_view id, bool keep_unlisted) -> std::uint32_t {
    if (auto found = numbers.find(id); found != numbers.end()) return found->second;
    if (!keep_unlisted) return DeadCodeEdges::kNoNode;
    slice.outside.emplace_back(id);
    // With 10 listed nodes the first unlisted end gets 10 and the next 11. An id met twice gets
    // two entries, so equal unlisted ends are told apart by number but not by id.
    return static_cast<std::uint32_t>(listed + slice.outside.size() - 1);
  };
  const bool by_ids = *relation != Relation::calls && *relation != Relation::uses_type;
  // The target goes first: if the edge is dropped, its source has not been looked at. Only calls
  // and type uses can yield kNoNode here, as the other relations keep their unlisted ends.
  const std::uint32_t to = end_of(target, by_ids);
  if (to == DeadCodeEdges::kNoNode) return;
  slice.edges.push_back({end_of(source, by_ids), to, *relation});
}

}  // namespace

DeadCodeEdges DeadCodeEdges::from_rows(const std::vector<backend::NodeView>& nodes,
                                       const std::vector<backend::EdgeRow>& rows) {
  DeadCodeEdges linked(nodes);
  const NodeNumbers numbers = number_nodes(nodes);
  Slice slice;
  for (const auto& row : rows) take(numbers, nodes.size(), row.source, row.target, row.relation, slice);
  linked.edges_ = std::move(slice.edges);
  // One slice takes all rows, so its numbers already count from the end of the list and need no
  // shift.
  linked.outside_.assign(std::make_move_iterator(slice.outside.begin()), std::make_move_iterator(slice.outside.end()));
  linked.any_call_ = slice.any_call;
  linked.set_bearers(bearers_by_id(nodes, numbers));
  return linked;
}

base::Result<DeadCodeEdges> DeadCodeEdges::read(const backend::Backend& graph,
                                                const std::vector<backend::NodeView>& nodes) {
  DeadCodeEdges linked(nodes);
  const NodeNumbers numbers = number_nodes(nodes);
  base::PieceSlots<Slice> slices;
  // Runs once for a piece and hands back the visitor for its edges. Each visitor writes to the
  // slot of its own number, so the pieces share no growing vector.
  auto order = graph.scan_edges_in_pieces(backend::graph_read_threads(), [&](std::size_t number) {
    return [&numbers, listed = nodes.size(), &slice = slices.slot(number)](const backend::EdgeView& edge) {
      take(numbers, listed, edge.source, edge.target, edge.relation, slice);
    };
  });
  if (!order) return std::unexpected(order.error());
  std::size_t total = 0;
  for (const Slice& slice : slices) total += slice.edges.size();
  linked.edges_.reserve(total);
  // Slices are joined in the order the scan returns, not by slot number, which keeps the edge
  // order independent of which thread finished first.
  for (std::size_t number : *order) {
    if (number >= slices.size()) continue;
    Slice& slice = slices[number];
    // (Renumbered past the unlisted ends of the slices before.)
    const auto shift = static_cast<std::uint32_t>(linked.outside_.size());
    for (Edge edge : slice.edges) {
      // With 10 listed nodes and 3 outside ids already joined, a local 10 becomes 13. kNoNode must
      // be left out: it also lies past the list, and adding 3 would wrap it to 2, a listed node.
      for (std::uint32_t* end : {&edge.source, &edge.target})
        if (*end != kNoNode && *end >= nodes.size()) *end += shift;
      linked.edges_.push_back(edge);
    }
    for (std::string& id : slice.outside) linked.outside_.push_back(std::move(id));
    linked.any_call_ = linked.any_call_ || slice.any_call;
    // Frees the joined slice at once, so that its edges are not held twice until the loop ends.
    slice = Slice();
  }
  linked.set_bearers(bearers_by_id(nodes, numbers));
  return linked;
}

DeadCodeEdges DeadCodeEdges::from_tables(const mcp::GraphTables& tables, const std::vector<backend::NodeView>& nodes) {
  DeadCodeEdges linked(nodes);
  // Each endpoint's listed node: where two nodes bear one id, the later.
  std::vector<std::uint32_t> listed_of_endpoint(tables.endpoint_count(), kNoNode);
  const mcp::SnapshotNodes& list = tables.nodes();
  std::uint32_t listed = 0;
  bool id_borne_twice = false;
  for (std::size_t node = 0; node < list.size(); ++node) {
    // Pass nodes take no number, so `listed` keeps step with positions in `nodes`: for A, a pass
    // node, B, the numbers are 0 and 1. A `nodes` list built with another filter or order would
    // make the numbers point at the wrong nodes.
    if (list.is_pass_node(node)) continue;
    std::uint32_t& number = listed_of_endpoint[tables.endpoint_of_node(node)];
    // Must be tested before the number is overwritten: one already set means an earlier listed
    // node has this id.
    id_borne_twice = id_borne_twice || number != kNoNode;
    number = listed++;
  }
  if (id_borne_twice) {
    std::vector<std::uint32_t> bearers;
    bearers.reserve(listed);
    // A second walk is needed, since the last bearer of an id is known only once the first walk is
    // over.
    for (std::size_t node = 0; node < list.size(); ++node)
      if (!list.is_pass_node(node)) bearers.push_back(listed_of_endpoint[tables.endpoint_of_node(node)]);
    linked.set_bearers(std::move(bearers));
  }
  std::vector<std::optional<Relation>> relations;
  // Names are matched once per relation, so the edge loop below compares no strings.
  for (const std::string& name : tables.relations()) relations.push_back(relation_of(name));
  for (const mcp::GraphTables::Edge& edge : tables.edges()) {
    const std::optional<Relation> relation = relations[edge.relation];
    if (!relation) continue;
    if (*relation == Relation::calls) linked.any_call_ = true;
    // An unlisted end is kept by its id, one entry for each end, as read
    // keeps it.
    auto end_of = [&](std::uint32_t endpoint, bool keep_unlisted) -> std::uint32_t {
      if (const std::uint32_t number = listed_of_endpoint[endpoint]; number != kNoNode) return number;
      if (!keep_unlisted) return kNoNode;
      linked.outside_.emplace_back(tables.endpoint(endpoint).id);
      return static_cast<std::uint32_t>(nodes.size() + linked.outside_.size() - 1);
    };
    const bool by_ids = *relation != Relation::calls && *relation != Relation::uses_type;
    const std::uint32_t to = end_of(edge.target, by_ids);
    if (to == kNoNode) continue;
    linked.edges_.push_back({end_of(edge.source, by_ids), to, *relation});
  }
  return linked;
}

bool DeadCodeEdges::any_cross_file_call() const {
  for (const Edge& edge : edges_) {
    if (edge.relation != Relation::calls) continue;
    // The target needs no such test, because a call without a listed target is never stored.
    const backend::NodeView* source = edge.source == kNoNode ? nullptr : node(edge.source);
    const backend::NodeView* target = node(edge.target);
    if (source && target && source->file_path != target->file_path) return true;
  }
  return false;
}

std::vector<char> DeadCodeEdges::ends_by_node(Relation relation) const {
  const std::size_t listed = nodes_->size();
  std::vector<char> ended(listed);
  // Edges end at the last bearer of an id, so only that node is flagged here. Unlisted targets lie
  // past `listed` and are skipped.
  for (const Edge& edge : edges_)
    if (edge.relation == relation && edge.target < listed) ended[edge.target] = 1;
  if (bearers_.empty()) return ended;
  // A node shares the flag of its id's bearer, judged side by side.
  std::vector<char> flags(listed);
  constexpr std::size_t kNodesPerSlice = std::size_t{1} << 16;
  // The count rounds up: 70,000 nodes give two slices, the second ending at 70,000 rather than
  // 131,072. Each flag is a whole char, so slices write to separate bytes.
  base::for_each_index((listed + kNodesPerSlice - 1) / kNodesPerSlice, 1, [&](std::size_t slice) {
    for (std::size_t i = slice * kNodesPerSlice, end = std::min(listed, i + kNodesPerSlice); i < end; ++i)
      flags[i] = ended[bearers_[i]];
  });
  return flags;
}

// Both ends of an EXTENDS edge are kept even when unlisted, so id is never asked for kNoNode.
std::vector<backend::EdgeRow> DeadCodeEdges::extends_rows() const {
  std::vector<backend::EdgeRow> rows;
  for (const Edge& edge : edges_)
    if (edge.relation == Relation::extends)
      rows.push_back({std::string(id(edge.source)), std::string(id(edge.target)), "EXTENDS", 0});
  return rows;
}

}  // namespace handlers_quality
