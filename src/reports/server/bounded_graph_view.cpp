// The bounded graph document; see bounded_graph_view.h.
#include "reports/server/bounded_graph_view.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/text.h"
#include "parse/line_base.h"
#include "reports/graph_view_record.h"

namespace server {
namespace {

struct Candidate {
  std::size_t order = 0;  // place in the store's listing
  std::uint64_t degree = 0;
  bool chosen = false;
};

// Looked up by the store's views without a copy of the id: a large
// project lists millions of edges.
struct IdHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
using Candidates = std::unordered_map<std::string, Candidate, IdHash, std::equal_to<>>;

bool passes(const backend::NodeView& node, const GraphViewBound& bound) {
  if (!bound.type.empty() && node.node_type != bound.type) return false;
  if (bound.search.empty()) return true;
  return base::ascii_lower(node.name).find(bound.search) != std::string::npos;
}

}  // namespace

base::Result<GraphViewBound> parse_graph_bound(const std::string& limit, std::string type, std::string search) {
  const bool digits = !limit.empty() && limit.size() <= 6 &&
                      std::all_of(limit.begin(), limit.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::size_t value = digits ? std::stoul(limit) : 0;
  if (value < 1 || value > kMaxGraphLimit)
    return base::fail("limit must be a whole number from 1 to {}, not '{}'", kMaxGraphLimit, limit);
  return GraphViewBound{.limit = value, .type = std::move(type), .search = base::ascii_lower(search)};
}

base::Result<std::string> build_bounded_graph_document(const backend::Backend& graph, const GraphViewBound& bound) {
  reports::GraphViewStats stats;
  Candidates candidates;
  std::size_t order = 0;
  auto listed = graph.scan_all_nodes([&](const backend::NodeView& node) {
    ++stats.total_nodes;
    if (node.node_type == "FILE") ++stats.files;
    if (node.node_type == "CLASS") ++stats.classes;
    if (node.node_type == "METHOD") ++stats.methods;
    if (node.node_type == "FUNCTION") ++stats.functions;
    if (passes(node, bound)) candidates.try_emplace(std::string(node.id), Candidate{.order = order++});
  });
  if (!listed) return std::unexpected(listed.error());
  auto connected = graph.scan_all_edges([&](const backend::EdgeView& edge) {
    ++stats.total_edges;
    if (auto from = candidates.find(edge.source); from != candidates.end()) ++from->second.degree;
    if (auto to = candidates.find(edge.target); to != candidates.end()) ++to->second.degree;
  });
  if (!connected) return std::unexpected(connected.error());

  std::vector<Candidate*> ranked;
  ranked.reserve(candidates.size());
  for (auto& [id, candidate] : candidates) ranked.push_back(&candidate);
  const std::size_t keep = std::min(bound.limit, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(),
                    [](const Candidate* a, const Candidate* b) {
                      return a->degree != b->degree ? a->degree > b->degree : a->order < b->order;
                    });
  for (std::size_t i = 0; i < keep; ++i) ranked[i]->chosen = true;
  auto is_chosen = [&](std::string_view id) {
    auto found = candidates.find(id);
    return found != candidates.end() && found->second.chosen;
  };

  reports::GraphViewWriter writer;
  std::size_t written = 0;
  listed = graph.scan_all_nodes([&](const backend::NodeView& node) {
    // A node listed twice (or added between the two readings) is sent once.
    if (written >= keep || !is_chosen(node.id)) return;
    candidates.find(node.id)->second.chosen = false;
    ++written;
    writer.node(node.id, node.name, node.node_type, node.file_path,
                graph::display_line(node.start_line, node.node_type), graph::display_line(node.end_line, node.node_type));
  });
  if (!listed) return std::unexpected(listed.error());
  for (std::size_t i = 0; i < keep; ++i) ranked[i]->chosen = true;
  connected = graph.scan_all_edges([&](const backend::EdgeView& edge) {
    if (is_chosen(edge.source) && is_chosen(edge.target)) writer.edge(edge.source, edge.target, edge.relation);
  });
  if (!connected) return std::unexpected(connected.error());
  return std::move(writer).finish_part(stats, candidates.size());
}

}  // namespace server
