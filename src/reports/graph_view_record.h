// The body with which the visualization server answers a request for a
// project's graph: the nodes and edges to draw and the counts shown beside
// them. Written compact, never read back.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/codec.h"

namespace reports {

struct GraphViewNode {
  std::string id;
  std::string label;
  std::string type;  // the node's kind
  std::string file_path;
  std::int64_t start_line = 0;
  std::int64_t end_line = 0;
};

struct GraphViewEdge {
  std::string from;
  std::string to;
  std::string label;  // the relation's name
};

struct GraphViewStats {
  std::uint64_t total_nodes = 0;
  std::uint64_t total_edges = 0;
  std::uint64_t files = 0;
  std::uint64_t functions = 0;
  std::uint64_t classes = 0;
  std::uint64_t methods = 0;
};

struct GraphView {
  std::vector<GraphViewNode> nodes;
  std::vector<GraphViewEdge> edges;
  GraphViewStats stats;

  // One line, every key written. The record holds no path, so writing it
  // cannot fail.
  std::string to_json() const;
};

// The same document written as the rows arrive, without the record in
// between: a large project's graph is read from the store and written in
// one pass. Give all nodes first, then all edges; `finish` adds the
// counts (`stats` as in GraphView, with total_nodes and total_edges the
// numbers of rows given).
class GraphViewWriter {
 public:
  GraphViewWriter();
  void node(std::string_view id, std::string_view label, std::string_view type, std::string_view file_path,
            std::int64_t start_line, std::int64_t end_line);
  void edge(std::string_view from, std::string_view to, std::string_view label);
  std::string finish(GraphViewStats stats) &&;
  // The document of a part of the graph: `stats` as given (counted over
  // the whole graph), then `matched`, the number of nodes the part was
  // picked from.
  std::string finish_part(const GraphViewStats& stats, std::uint64_t matched) &&;

 private:
  std::string out_;
  std::uint64_t nodes_ = 0;
  std::uint64_t edges_ = 0;
  bool in_edges_ = false;
};

}  // namespace reports

template <>
struct records::RecordSchema<reports::GraphViewNode> {
  static constexpr std::string_view name = "GraphViewNode";
  static auto fields() {
    using R = reports::GraphViewNode;
    return std::make_tuple(field("id", &R::id), field("label", &R::label), field("type", &R::type),
                           field("file_path", &R::file_path), field("start_line", &R::start_line),
                           field("end_line", &R::end_line));
  }
};

template <>
struct records::RecordSchema<reports::GraphViewEdge> {
  static constexpr std::string_view name = "GraphViewEdge";
  static auto fields() {
    using R = reports::GraphViewEdge;
    return std::make_tuple(field("from", &R::from), field("to", &R::to), field("label", &R::label));
  }
};

template <>
struct records::RecordSchema<reports::GraphViewStats> {
  static constexpr std::string_view name = "GraphViewStats";
  static auto fields() {
    using R = reports::GraphViewStats;
    return std::make_tuple(field("total_nodes", &R::total_nodes), field("total_edges", &R::total_edges),
                           field("files", &R::files), field("functions", &R::functions),
                           field("classes", &R::classes), field("methods", &R::methods));
  }
};

template <>
struct records::RecordSchema<reports::GraphView> {
  static constexpr std::string_view name = "GraphView";
  static auto fields() {
    using R = reports::GraphView;
    return std::make_tuple(field("nodes", &R::nodes), field("edges", &R::edges), field("stats", &R::stats));
  }
};
