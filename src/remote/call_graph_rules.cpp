// See call_graph_rules.h.
#include "remote/call_graph_rules.h"

namespace agent {

bool keeps_call_edge(const backend::EdgeRow& edge, const RetainedIds& retained) {
  return edge.relation == kCallsRelation && retained.contains(edge.source) && retained.contains(edge.target);
}

bool is_entry_point(const backend::NodeRow& node, const CallCounts& callers, const CallCounts& callees) {
  if (node.node_type != "FUNCTION" && node.node_type != "METHOD") return false;
  if (auto in = callers.find(node.id); in != callers.end() && in->second > 0) return false;
  auto out = callees.find(node.id);
  return out != callees.end() && out->second > 2;
}

std::optional<nlohmann::json> top_called_entry(const RankedCallee& pair, const NodeMap& nodes) {
  auto found = nodes.find(pair.id);
  if (found == nodes.end()) return std::nullopt;
  const backend::NodeRow& node = *found->second;
  return nlohmann::json{{"id", std::string(pair.id)}, {"name", node.name},      {"kind", node.node_type},
                        {"file", node.file_path},     {"line", node.start_line}, {"calls", pair.calls}};
}

}  // namespace agent
