// Graphs written node by node, for the listing tools' edge cases (group
// sizes, ties, odd node kinds) that a parsed fixture cannot show. Nodes
// are stored through the real backend, grouped into one file graph per
// path; the embedded store lists them by id, so ids fix the list order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/backend.h"

namespace nav_testing {

inline parser::CodeNode node(std::string id, std::string name, std::string type, std::string path,
                             std::uint64_t start_row = 0, std::uint64_t end_row = 0) {
  parser::CodeNode node;
  node.id = std::move(id);
  node.name = std::move(name);
  node.node_type = std::move(type);
  node.file_path = std::move(path);
  node.start_line = start_row;
  node.end_line = end_row;
  return node;
}

inline parser::CodeEdge calls(std::string source, std::string target) {
  parser::CodeEdge edge;
  edge.source = std::move(source);
  edge.target = std::move(target);
  edge.relation = parser::EdgeRelation::Calls;
  return edge;
}

// Edges go with the file of their source node (or the first file).
inline void store_graph(const backend::Backend& backend, const std::vector<parser::CodeNode>& nodes,
                        const std::vector<parser::CodeEdge>& edges = {}) {
  std::map<std::string, graph::FileGraph> files;
  std::map<std::string, std::string> file_of_id;
  for (const parser::CodeNode& node : nodes) {
    graph::FileGraph& file = files[node.file_path];
    file.file_path = node.file_path;
    file.nodes.push_back(node);
    file_of_id[node.id] = node.file_path;
  }
  for (const parser::CodeEdge& edge : edges) {
    auto owner = file_of_id.find(edge.source);
    const std::string path = owner != file_of_id.end() ? owner->second : files.begin()->first;
    files[path].edges.push_back(edge);
  }
  for (const auto& [path, file] : files) ASSERT_TRUE(backend.replace_file_graph(file)) << path;
}

}  // namespace nav_testing
