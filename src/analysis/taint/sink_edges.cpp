// Sink nodes and TAINTS edges, each once per run; see sink_edges.h.
#include "analysis/taint/sink_edges.h"

namespace taint {

std::string sink_node_id(std::string_view kind) { return "sink:" + std::string(kind); }

void SinkEdges::add(const std::string& source_id, std::string_view kind, std::string target_name,
                    std::uint64_t call_line, std::string_view node_file_path, std::uint64_t node_line) {
  std::string target = sink_node_id(kind);
  if (node_ids_.insert(target).second) {
    parser::CodeNode node;
    node.id = target;
    node.name = std::string(kind);
    node.node_type = "taint_sink";
    node.file_path = std::string(node_file_path);
    node.start_line = node_line;
    node.end_line = node_line;
    nodes_.push_back(std::move(node));
  }
  // Every edge here is TAINTS, so (source, target) stands for the triple.
  if (sources_and_targets_.emplace(source_id, target).second)
    edges_.push_back({source_id, std::move(target), std::move(target_name), call_line, parser::EdgeRelation::Taints});
}

}  // namespace taint
