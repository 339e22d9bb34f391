// Graph facts of taint leads: one "taint_sink" node per sink kind and one
// TAINTS edge per (symbol, kind), each written once per run of a pass.
// Shared by the per-file and the cross-file taint passes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/code_records.h"

namespace taint {

// "sink:" + kind, the project-wide id of a sink kind's node.
std::string sink_node_id(std::string_view kind);

class SinkEdges {
 public:
  // Emits the kind's node the first time the kind is seen (with the given
  // file path and line) and the TAINTS edge from `source_id` the first time
  // that pair is seen (with the given target name and call line).
  void add(const std::string& source_id, std::string_view kind, std::string target_name, std::uint64_t call_line,
           std::string_view node_file_path, std::uint64_t node_line);

  bool empty() const { return edges_.empty(); }
  std::vector<parser::CodeNode>& nodes() { return nodes_; }
  std::vector<parser::CodeEdge>& edges() { return edges_; }

 private:
  std::set<std::string> node_ids_;
  std::set<std::pair<std::string, std::string>> sources_and_targets_;
  std::vector<parser::CodeNode> nodes_;
  std::vector<parser::CodeEdge> edges_;
};

}  // namespace taint
