// The code-graph records of one parsed file: a node per entity, CONTAINS,
// HAS_METHOD, CALLS, IMPORTS, EXTENDS, IMPLEMENTS and HANDLES_ROUTE edges,
// import nodes and the route of a file-routed page.
//
// Ids depend only on the path, the kind and the name (plus the start line
// when a name repeats with the same kind), so the same path and content give
// the same ids on every run. Ids fold letter case and turn separators into
// "_": when a name of the file gives an id an earlier entity of another name
// already holds (`Final` and `final`), the later one's id gets a suffix made
// from its exact name, so no entity is lost. Pure functions; safe from any
// thread.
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

// clean(path): the text every id of the file's nodes begins with (another
// file's ids may begin with it too: "a/b_c.c" and "a/b/c.c" clean alike).
std::string file_id_prefix(std::string_view path);

// node_id of the entity, with "__l<start_line>" when another entity of the
// list has the same kind and name, and the collision suffix when an earlier
// entity of another name holds that id. `entity` is an element of
// `entities`.
std::string entity_node_id(std::string_view path, const parser::ParsedEntity& entity,
                           const std::vector<parser::ParsedEntity>& entities);

// entity_node_id of every entity of the list, in list order, made at once.
std::vector<std::string> entity_node_ids(std::string_view path, const std::vector<parser::ParsedEntity>& entities);

// The method a `super.m()` call names (Java, JavaScript, TypeScript,
// Python's `super().m()`); none for any other callee.
std::optional<std::string_view> super_call_method(std::string_view callee);

// The text every id of a file's graph begins with: clean(path).
std::string id_stem(std::string_view path);

// The stem of a file whose plain stem another file already holds (paths
// that fold together: `xt_DSCP.c` and `xt_dscp.c`, `sound/ac97/bus.c` and
// `sound/ac97_bus.c`): the plain one with a suffix made from the exact path.
std::string separate_id_stem(std::string_view path);

// `id` moved from the stem `from` to `to` when it was made from `from` (an
// entity, the file node, or a pass's block or variable under one of them),
// else unchanged.
std::string moved_id(std::string_view id, std::string_view from, std::string_view to);

// moved_id over every node and edge end of the graph.
void move_id_stem(FileGraph& graph, std::string_view from, std::string_view to);

// The id a callee or route handler points at: an entity of the file named by
// the whole text, its last "::" segment or its last "." segment, else the
// placeholder "call_" + normalised text.
std::string resolve_call_target(std::string_view path, std::string_view callee,
                                const std::vector<parser::ParsedEntity>& entities);

// One segment of a file route: dropped (nullopt), "*", ":name" or unchanged.
std::optional<std::string> route_segment(std::string_view segment);

}  // namespace graph
