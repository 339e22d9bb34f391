// The bounded graph document; see bounded_graph_view.h.
#include "reports/server/bounded_graph_view.h"

#include <algorithm>
#include <functional>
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

// The candidates by a 64-bit digest of their ids, in one open-addressed
// table: a large project lists millions of nodes and edges, and a map of
// their id texts cost more than reading them from the store. Two ids with
// one digest (about one in 10^7 for two million nodes) count as one, which
// changes only which of them is drawn.
class Candidates {
 public:
  static std::uint64_t digest(std::string_view id) {
    const std::uint64_t value = std::hash<std::string_view>{}(id);
    return value == 0 ? 1 : value;  // 0 marks an empty slot
  }
  void add(std::string_view id) {
    if ((used_ + 1) * 2 > keys_.size()) grow();
    const std::uint64_t key = digest(id);
    std::size_t at = key & (keys_.size() - 1);
    while (keys_[at] != 0) {
      if (keys_[at] == key) return;  // listed before: the first place counts
      at = (at + 1) & (keys_.size() - 1);
    }
    keys_[at] = key;
    slot_of_[at] = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({.order = entries_.size()});
    ++used_;
  }
  Candidate* find(std::string_view id) {
    if (keys_.empty()) return nullptr;
    const std::uint64_t key = digest(id);
    for (std::size_t at = key & (keys_.size() - 1);; at = (at + 1) & (keys_.size() - 1)) {
      if (keys_[at] == key) return &entries_[slot_of_[at]];
      if (keys_[at] == 0) return nullptr;
    }
  }
  std::vector<Candidate>& entries() { return entries_; }

 private:
  void grow() {
    std::vector<std::uint64_t> keys(std::max<std::size_t>(1024, keys_.size() * 2), 0);
    std::vector<std::uint32_t> slots(keys.size(), 0);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == 0) continue;
      std::size_t at = keys_[i] & (keys.size() - 1);
      while (keys[at] != 0) at = (at + 1) & (keys.size() - 1);
      keys[at] = keys_[i];
      slots[at] = slot_of_[i];
    }
    keys_ = std::move(keys);
    slot_of_ = std::move(slots);
  }
  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> slot_of_;
  std::vector<Candidate> entries_;
  std::size_t used_ = 0;
};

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
  auto listed = graph.scan_all_nodes([&](const backend::NodeView& node) {
    ++stats.total_nodes;
    if (node.node_type == "FILE") ++stats.files;
    if (node.node_type == "CLASS") ++stats.classes;
    if (node.node_type == "METHOD") ++stats.methods;
    if (node.node_type == "FUNCTION") ++stats.functions;
    if (passes(node, bound)) candidates.add(node.id);
  });
  if (!listed) return std::unexpected(listed.error());
  auto connected = graph.scan_all_edges([&](const backend::EdgeView& edge) {
    ++stats.total_edges;
    if (Candidate* from = candidates.find(edge.source)) ++from->degree;
    if (Candidate* to = candidates.find(edge.target)) ++to->degree;
  });
  if (!connected) return std::unexpected(connected.error());

  std::vector<Candidate*> ranked;
  ranked.reserve(candidates.entries().size());
  for (Candidate& candidate : candidates.entries()) ranked.push_back(&candidate);
  const std::size_t keep = std::min(bound.limit, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(),
                    [](const Candidate* a, const Candidate* b) {
                      return a->degree != b->degree ? a->degree > b->degree : a->order < b->order;
                    });
  for (std::size_t i = 0; i < keep; ++i) ranked[i]->chosen = true;
  auto is_chosen = [&](std::string_view id) {
    const Candidate* found = candidates.find(id);
    return found != nullptr && found->chosen;
  };

  reports::GraphViewWriter writer;
  std::size_t written = 0;
  listed = graph.scan_all_nodes([&](const backend::NodeView& node) {
    // A node listed twice (or added between the two readings) is sent once.
    if (written >= keep || !is_chosen(node.id)) return;
    candidates.find(node.id)->chosen = false;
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
  return std::move(writer).finish_part(stats, candidates.entries().size());
}

}  // namespace server
