/*
 * Builds the graph's JSON by appending to one string as rows come in. The constructor opens the
 * nodes array, the first edge closes it and opens the edges array, and either finishing call
 * closes what is still open and adds the stats. Placement follows call order alone, so a node
 * given after an edge lands among the edges.
 */
#include "reports/graph_view_record.h"

#include "records/json_writer.h"

namespace reports {

namespace {

// `,"name":` and the value as a JSON string (no comma before the first).
void text_member(std::string& out, std::string_view name, std::string_view value, bool first = false) {
  if (!first) out += ',';
  out += '"';
  // Written unescaped, so the name must need no JSON escaping.
  out += name;
  out += "\":";
  records::append_escaped(out, value);
}

}  // namespace

GraphViewWriter::GraphViewWriter() { out_ = "{\"nodes\":["; }

void GraphViewWriter::node(std::string_view id, std::string_view label, std::string_view type,
                           std::string_view file_path, std::int64_t start_line, std::int64_t end_line) {
  if (nodes_++ > 0) out_ += ',';
  out_ += '{';
  text_member(out_, "id", id, true);
  text_member(out_, "label", label);
  text_member(out_, "type", type);
  text_member(out_, "file_path", file_path);
  out_ += ",\"start_line\":" + std::to_string(start_line) + ",\"end_line\":" + std::to_string(end_line) + '}';
}

void GraphViewWriter::edge(std::string_view from, std::string_view to, std::string_view label) {
  if (!in_edges_) {
    out_ += "],\"edges\":[";
    in_edges_ = true;
  }
  if (edges_++ > 0) out_ += ',';
  out_ += '{';
  text_member(out_, "from", from, true);
  text_member(out_, "to", to);
  text_member(out_, "label", label);
  out_ += '}';
}

std::string GraphViewWriter::finish(GraphViewStats stats) && {
  // Without any edge the nodes array is still open here: an empty writer ends as
  // {"nodes":[],"edges":[],"stats":{...}}.
  if (!in_edges_) out_ += "],\"edges\":[";
  // The row counts replace whatever totals the caller passed.
  stats.total_nodes = nodes_;
  stats.total_edges = edges_;
  out_ += "],\"stats\":";
  out_ += records::to_compact(stats);
  out_ += '}';
  return std::move(out_);
}

// Leaves the totals as given, so they may exceed the rows written.
std::string GraphViewWriter::finish_part(const GraphViewStats& stats, std::uint64_t matched) && {
  if (!in_edges_) out_ += "],\"edges\":[";
  out_ += "],\"stats\":";
  out_ += records::to_compact(stats);
  out_ += ",\"matched\":" + std::to_string(matched) + '}';
  return std::move(out_);
}

std::string GraphView::to_json() const { return records::to_compact(*this); }

}  // namespace reports
