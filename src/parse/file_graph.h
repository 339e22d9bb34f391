// The code-graph records of one parsed file: a node per entity, CONTAINS,
// HAS_METHOD, CALLS, IMPORTS, EXTENDS, IMPLEMENTS and HANDLES_ROUTE edges,
// import nodes and the route of a file-routed page.
//
// Ids depend only on the path, the kind and the name (plus the start line
// when a name repeats with the same kind), so the same path and content give
// the same ids on every run. Pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/code_records.h"

namespace graph {

struct FileGraph {
  std::string file_path;
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> edges;
};

FileGraph build_file_graph(const parser::ParsedFile& file);

// clean(path) + "_" + kind word + "_" + clean(name).
std::string node_id(std::string_view path, parser::NodeKind kind, std::string_view name);

// node_id of the entity, with "__l<start_line>" when another entity of the
// list has the same kind and name.
std::string entity_node_id(std::string_view path, const parser::ParsedEntity& entity,
                           const std::vector<parser::ParsedEntity>& entities);

// The id a callee or route handler points at: an entity of the file named by
// the whole text, its last "::" segment or its last "." segment, else the
// placeholder "call_" + normalised text.
std::string resolve_call_target(std::string_view path, std::string_view callee,
                                const std::vector<parser::ParsedEntity>& entities);

// One segment of a file route: dropped (nullopt), "*", ":name" or unchanged.
std::optional<std::string> route_segment(std::string_view segment);

}  // namespace graph
