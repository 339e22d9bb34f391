// The graph answer and its halving; see graph_answers.h.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "remote/call_graph_rules.h"
#include "remote/graph_answers.h"

namespace agent {
namespace {

using nlohmann::json;

// `"key":value` in the compact text.
std::size_t member_size(std::size_t key_length, std::size_t value_size) { return key_length + 3 + value_size; }

std::size_t node_record_size(const backend::NodeRow& node) {
  std::size_t size = 2 + member_size(2, json_string_text_size(node.id)) +
                     member_size(4, json_string_text_size(node.node_type)) +
                     member_size(4, json_string_text_size(node.name)) + 2;
  if (!node.file_path.empty()) size += member_size(4, json_string_text_size(node.file_path)) + 1;
  return size;
}

std::size_t edge_record_size(const backend::EdgeRow& edge) {
  return 2 + member_size(4, json_string_text_size(edge.source)) + member_size(4, json_string_text_size(edge.relation)) +
         member_size(2, json_string_text_size(edge.target)) + 2;
}

// "[a,b,c]" for `count` records of `bytes` bytes in all.
std::size_t list_size(std::size_t bytes, std::size_t count) { return 2 + bytes + (count ? count - 1 : 0); }

json node_record(const backend::NodeRow& node) {
  json record{{"id", node.id}, {"kind", node.node_type}, {"name", node.name}};
  if (!node.file_path.empty()) record["file"] = node.file_path;
  return record;
}

json edge_record(const backend::EdgeRow& edge) {
  return json{{"from", edge.source}, {"to", edge.target}, {"kind", edge.relation}};
}

json frame_skeleton(const std::string& id) {
  return json{{"type", "graph_response"}, {"id", id}, {"nodes", json::array()}, {"edges", json::array()}};
}

json truncated_skeleton(const std::string& id, std::size_t kept, std::size_t total) {
  json frame = frame_skeleton(id);
  frame["truncated"] = true;
  frame["kept"] = kept;
  frame["total_nodes"] = total;
  return frame;
}

// The skeleton's text with its two "[]" filled by lists of these sizes.
std::size_t frame_size(const json& skeleton, std::size_t node_list, std::size_t edge_list) {
  return skeleton.dump().size() - 4 + node_list + edge_list;
}

json whole_graph(const std::string& id, const ConsoleGraph& graph) {
  json frame = frame_skeleton(id);
  json& nodes = frame["nodes"];
  for (const auto& node : graph.nodes) nodes.push_back(node_record(node));
  json& edges = frame["edges"];
  for (const auto& edge : graph.edges) edges.push_back(edge_record(edge));
  return frame;
}

// Node indices, most-called first; equal counts keep row order.
std::vector<std::size_t> rank_by_callers(const ConsoleGraph& graph) {
  CallCounts callers;
  for (const auto& edge : graph.edges)
    if (edge.relation == kCallsRelation) ++callers[edge.target];
  std::vector<std::uint64_t> count(graph.nodes.size(), 0);
  for (std::size_t i = 0; i < graph.nodes.size(); ++i)
    if (auto found = callers.find(graph.nodes[i].id); found != callers.end()) count[i] = found->second;
  std::vector<std::size_t> order(graph.nodes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return count[a] > count[b]; });
  return order;
}

// Sizes of every candidate's lists, summed once: the first `k` ranked
// nodes, and the CALLS edges both of whose ends rank below `k`.
struct CandidateSizes {
  std::vector<std::size_t> node_bytes;  // [k]: the first k ranked nodes
  std::vector<std::size_t> edge_bytes;  // [k]: the edges kept with them
  std::vector<std::size_t> edge_count;
};

CandidateSizes candidate_sizes(const ConsoleGraph& graph, const std::vector<std::size_t>& order) {
  const std::size_t n = order.size();
  CandidateSizes sizes{std::vector<std::size_t>(n + 1, 0), std::vector<std::size_t>(n + 1, 0),
                       std::vector<std::size_t>(n + 1, 0)};
  // An id is retained from its first place in the ranking on.
  std::unordered_map<std::string_view, std::size_t> first_rank;
  first_rank.reserve(n);
  for (std::size_t place = 0; place < n; ++place) {
    const auto& node = graph.nodes[order[place]];
    first_rank.emplace(node.id, place);
    sizes.node_bytes[place + 1] = sizes.node_bytes[place] + node_record_size(node);
  }
  // Bucket each call edge at the place from which both its ends are kept.
  for (const auto& edge : graph.edges) {
    if (edge.relation != kCallsRelation) continue;
    auto from = first_rank.find(edge.source);
    auto to = first_rank.find(edge.target);
    if (from == first_rank.end() || to == first_rank.end()) continue;
    const std::size_t bucket = std::max(from->second, to->second) + 1;
    sizes.edge_bytes[bucket] += edge_record_size(edge);
    ++sizes.edge_count[bucket];
  }
  for (std::size_t k = 1; k <= n; ++k) {
    sizes.edge_bytes[k] += sizes.edge_bytes[k - 1];
    sizes.edge_count[k] += sizes.edge_count[k - 1];
  }
  return sizes;
}

json truncated_graph(const std::string& id, const ConsoleGraph& graph, const std::vector<std::size_t>& order,
                     std::size_t kept) {
  json frame = truncated_skeleton(id, kept, graph.nodes.size());
  const std::size_t taken = std::min(kept, order.size());
  json& nodes = frame["nodes"];
  RetainedIds retained;
  retained.reserve(taken);
  for (std::size_t place = 0; place < taken; ++place) {
    const auto& node = graph.nodes[order[place]];
    nodes.push_back(node_record(node));
    retained.insert(node.id);
  }
  json& edges = frame["edges"];
  for (const auto& edge : graph.edges)
    if (keeps_call_edge(edge, retained)) edges.push_back(edge_record(edge));
  return frame;
}

}  // namespace

std::size_t json_string_text_size(std::string_view text) {
  std::size_t size = 2;
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') size += 2;
    else if (c < 0x20) size += 6;  // \u00XX
    else size += 1;
  }
  return size;
}

json graph_answer(const std::string& id, const ConsoleGraph& graph, std::size_t frame_limit) {
  if (!graph.node_error.empty()) {
    json frame = frame_skeleton(id);
    frame["error"] = "query_all_nodes failed: " + graph.node_error;
    return frame;
  }
  std::size_t node_bytes = 0;
  for (const auto& node : graph.nodes) node_bytes += node_record_size(node);
  std::size_t edge_bytes = 0;
  for (const auto& edge : graph.edges) edge_bytes += edge_record_size(edge);
  if (frame_size(frame_skeleton(id), list_size(node_bytes, graph.nodes.size()),
                 list_size(edge_bytes, graph.edges.size())) <= frame_limit)
    return whole_graph(id, graph);

  const std::vector<std::size_t> order = rank_by_callers(graph);
  const CandidateSizes sizes = candidate_sizes(graph, order);
  const std::size_t total = graph.nodes.size();
  std::size_t previous = total ? total : 1;
  std::size_t kept = std::max<std::size_t>(previous / 2, 1);
  for (;;) {
    const std::size_t taken = std::min(kept, total);
    const std::size_t size = frame_size(truncated_skeleton(id, kept, total), list_size(sizes.node_bytes[taken], taken),
                                        list_size(sizes.edge_bytes[taken], sizes.edge_count[taken]));
    // One node is sent whatever its size.
    if (size <= frame_limit || previous < 4) return truncated_graph(id, graph, order, kept);
    previous = kept;
    kept = std::max<std::size_t>(kept / 2, 1);
  }
}

json graph_response(const std::shared_ptr<mcp::McpServerState>& state, const std::string& id) {
  return graph_answer(id, read_console_graph(*state));
}

}  // namespace agent
