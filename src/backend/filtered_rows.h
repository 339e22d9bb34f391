// The nodes or edges of the whole graph that a whole-graph analysis needs,
// in the order all_nodes and all_edges give them, read in one pass that
// never holds the rest: on a C tree nine node rows in ten are the analysis
// passes' blocks and variables and most edges are data and control flow, so
// a tool that lists types or follows calls would otherwise hold the whole
// graph (the Linux tree's is 10M nodes and 13M edges) to read a few rows.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"

namespace backend {

// How many reader connections a whole-graph read spreads over.
std::size_t graph_read_threads();

// `keep` is called from several threads at once: it must only read.
base::Result<std::vector<NodeRow>> nodes_where(const Backend& graph, const std::function<bool(const NodeView&)>& keep);
base::Result<std::vector<EdgeRow>> edges_where(const Backend& graph, const std::function<bool(const EdgeView&)>& keep);
// The distinct non-empty file paths of every node, sorted: the files the
// graph holds, whichever store it is (a graph service lists FILE nodes
// apart, which a project indexed elsewhere may lack).
base::Result<std::vector<std::string>> node_file_paths(const Backend& graph);
// The edges of these relations only.
base::Result<std::vector<EdgeRow>> edges_of(const Backend& graph, std::initializer_list<std::string_view> relations);

}  // namespace backend
