// A graph's stored rows as sets, for tests that compare a graph with the
// one a clean index of the same files gives: every node (id, name, type,
// file, lines), every edge (source, target, relation, line) and every
// call edge's later call lines (source, target, lines), the edges
// that point from or at nothing, and the rows one graph has and the other
// lacks, as text.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "backend/backend.h"
#include "index/auto_index.h"
#include "parse/written_base.h"

namespace testing_support {

using NodeRowSet = std::set<std::tuple<std::string, std::string, std::string, std::string, std::int64_t, std::int64_t>>;
using EdgeRowSet = std::set<std::tuple<std::string, std::string, std::string, std::int64_t>>;
using LaterLineSet = std::set<std::tuple<std::string, std::string, std::string>>;

struct GraphRows {
  NodeRowSet nodes;
  EdgeRowSet edges;
  LaterLineSet later_lines;  // of the call edges that hold any
};

inline GraphRows rows_of(const backend::Backend& graph) {
  GraphRows rows;
  auto nodes = graph.all_nodes();
  auto edges = graph.all_edges();
  EXPECT_TRUE(nodes && edges);
  if (!nodes || !edges) return rows;
  for (const auto& n : *nodes) rows.nodes.emplace(n.id, n.name, n.node_type, n.file_path, n.start_line, n.end_line);
  for (const auto& e : *edges) rows.edges.emplace(e.source, e.target, e.relation, e.call_line);
  auto calls = graph.call_edges();
  EXPECT_TRUE(calls);
  if (calls)
    for (const auto& call : *calls)
      if (!call.later_lines.empty()) rows.later_lines.emplace(call.source, call.target, call.later_lines);
  return rows;
}

// Ids a stored edge may point at without a node: names waiting for the
// resolvers (an unresolved base, a route's handler), and a library's
// class a base is.
inline bool is_placeholder(const std::string& id) {
  for (std::string_view prefix : {"call_", "class_", "interface_", "trait_", "struct_", "enum_"})
    if (id.starts_with(prefix)) return true;
  return parser::library_base_name(id).has_value();
}

// The edges that start at no stored node, or end at none and at no
// placeholder, one line each.
inline std::string dangling_edges(const GraphRows& rows) {
  std::set<std::string> ids;
  for (const auto& node : rows.nodes) ids.insert(std::get<0>(node));
  std::string text;
  for (const auto& [source, target, relation, line] : rows.edges)
    if (!ids.contains(source) || (!ids.contains(target) && !is_placeholder(target)))
      text += fmt::format("  {} -{}-> {}\n", source, relation, target);
  return text;
}

// The rows of `got` that `want` lacks ("extra") and the other way round
// ("missing"), one line each; empty when the graphs hold the same rows.
inline std::string differences(const GraphRows& got, const GraphRows& want) {
  std::string text;
  for (const auto& [id, name, type, file, start, end] : got.nodes)
    if (!want.nodes.contains({id, name, type, file, start, end}))
      text += fmt::format("  extra node   {} {} {} {} {}-{}\n", id, name, type, file, start, end);
  for (const auto& [id, name, type, file, start, end] : want.nodes)
    if (!got.nodes.contains({id, name, type, file, start, end}))
      text += fmt::format("  missing node {} {} {} {} {}-{}\n", id, name, type, file, start, end);
  for (const auto& [source, target, relation, line] : got.edges)
    if (!want.edges.contains({source, target, relation, line}))
      text += fmt::format("  extra edge   {} -{}-> {} @{}\n", source, relation, target, line);
  for (const auto& [source, target, relation, line] : want.edges)
    if (!got.edges.contains({source, target, relation, line}))
      text += fmt::format("  missing edge {} -{}-> {} @{}\n", source, relation, target, line);
  for (const auto& [source, target, lines] : got.later_lines)
    if (!want.later_lines.contains({source, target, lines}))
      text += fmt::format("  extra later lines   {} -> {} @{}\n", source, target, lines);
  for (const auto& [source, target, lines] : want.later_lines)
    if (!got.later_lines.contains({source, target, lines}))
      text += fmt::format("  missing later lines {} -> {} @{}\n", source, target, lines);
  return text;
}

// The rows a fresh index of a copy of `root`'s files (all but `.git` and
// `.cvn`) gives, made in `scratch` (a folder that must not exist yet, in
// the same cache root, so the copy gets a graph of its own), then removed.
// `indexed`, when given, looks at the copy (its root given) once indexed.
inline GraphRows clean_index_of(const std::filesystem::path& root, const std::filesystem::path& scratch,
                                const std::function<void(const std::filesystem::path&)>& indexed = {}) {
  namespace fs = std::filesystem;
  const fs::path copy = scratch / "proj";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).generic_string();
    if (relative == ".git" || relative.starts_with(".git/") || relative == ".cvn" || relative.starts_with(".cvn/"))
      continue;
    // A link is left out, as the index of the tree leaves it out.
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    fs::create_directories((copy / relative).parent_path());
    fs::copy_file(entry.path(), copy / relative);
  }
  fs::create_directories(copy);
  backend::WatchConfig options{.root = copy};
  auto graph = backend::Backend::connect("datalog", copy, options);
  EXPECT_TRUE(graph.has_value());
  if (!graph) return {};
  ::testing::internal::CaptureStderr();
  auto written = backend::auto_index(*graph, options);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(written.has_value()) << err;
  GraphRows rows = rows_of(*graph);
  if (indexed) indexed(copy);
  fs::remove_all(scratch);
  return rows;
}

}  // namespace testing_support
