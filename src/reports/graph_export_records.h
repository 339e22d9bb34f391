// The graph export file: a project's whole code graph as one JSON document,
// written by `cvn export` and read back whole by `cvn import`. Collecting
// the graph and loading it again belong to those commands.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/codec.h"
#include "records/date_time.h"

namespace reports {

// The form version the export writes; the import does not test it.
inline constexpr std::string_view graph_export_version = "1.0";

struct ExportStats {
  std::uint64_t total_nodes = 0;
  std::uint64_t total_edges = 0;
  // Ordered maps, so that the same graph always gives the same file; the
  // reader attaches no meaning to the order.
  std::map<std::string, std::uint64_t> node_types;  // node kind -> count
  std::map<std::string, std::uint64_t> edge_types;  // relation name -> count

  friend bool operator==(const ExportStats&, const ExportStats&) = default;
};

struct ExportedNode {
  std::string id;
  std::string name;
  std::string node_type;  // "UNKNOWN" for a node without a kind label
  std::string file_path;
  std::int64_t start_line = 0;
  std::int64_t end_line = 0;

  friend bool operator==(const ExportedNode&, const ExportedNode&) = default;
};

struct ExportedEdge {
  std::string source_id;
  std::string target_id;
  std::string relation_type;

  friend bool operator==(const ExportedEdge&, const ExportedEdge&) = default;
};

struct GraphExport {
  std::string version{graph_export_version};
  std::string project_name;
  std::string graph_name;
  // Plain text, read back unchecked; the export writes `exported_at_text`.
  std::string exported_at;
  ExportStats stats;
  std::vector<ExportedNode> nodes;
  std::vector<ExportedEdge> edges;

  // The whole file text in; the document or the first read error out.
  static base::Result<GraphExport> from_json_str(std::string_view text);
  // The file's content: pretty layout, no final line feed.
  std::string to_json_pretty() const;

  friend bool operator==(const GraphExport&, const GraphExport&) = default;
};

// A time as the export stamps it: RFC 3339 in UTC with the offset "+00:00"
// (never "Z") and 0, 3, 6 or 9 fraction digits, as few as keep the value.
std::string exported_at_text(const records::DateTime& at);

}  // namespace reports

template <>
struct records::RecordSchema<reports::ExportStats> {
  static constexpr std::string_view name = "ExportStats";
  static auto fields() {
    using R = reports::ExportStats;
    return std::make_tuple(field("total_nodes", &R::total_nodes), field("total_edges", &R::total_edges),
                           field("node_types", &R::node_types), field("edge_types", &R::edge_types));
  }
};

template <>
struct records::RecordSchema<reports::ExportedNode> {
  static constexpr std::string_view name = "ExportedNode";
  static auto fields() {
    using R = reports::ExportedNode;
    return std::make_tuple(field("id", &R::id), field("name", &R::name), field("node_type", &R::node_type),
                           field("file_path", &R::file_path), field("start_line", &R::start_line),
                           field("end_line", &R::end_line));
  }
};

template <>
struct records::RecordSchema<reports::ExportedEdge> {
  static constexpr std::string_view name = "ExportedEdge";
  static auto fields() {
    using R = reports::ExportedEdge;
    return std::make_tuple(field("source_id", &R::source_id), field("target_id", &R::target_id),
                           field("relation_type", &R::relation_type));
  }
};

template <>
struct records::RecordSchema<reports::GraphExport> {
  static constexpr std::string_view name = "GraphExport";
  static auto fields() {
    using R = reports::GraphExport;
    return std::make_tuple(field("version", &R::version), field("project_name", &R::project_name),
                           field("graph_name", &R::graph_name), field("exported_at", &R::exported_at),
                           field("stats", &R::stats), field("nodes", &R::nodes), field("edges", &R::edges));
  }
};
