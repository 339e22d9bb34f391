#include "reports/graph_view_record.h"

#include "records/json_writer.h"

namespace reports {

GraphViewWriter::GraphViewWriter() { out_ = "{\"nodes\":["; }

void GraphViewWriter::node(std::string_view id, std::string_view label, std::string_view type,
                           std::string_view file_path, std::int64_t start_line, std::int64_t end_line) {
  if (nodes_++ > 0) out_ += ',';
  out_ += "{\"id\":";
  records::append_escaped(out_, id);
  out_ += ",\"label\":";
  records::append_escaped(out_, label);
  out_ += ",\"type\":";
  records::append_escaped(out_, type);
  out_ += ",\"file_path\":";
  records::append_escaped(out_, file_path);
  out_ += ",\"start_line\":";
  out_ += std::to_string(start_line);
  out_ += ",\"end_line\":";
  out_ += std::to_string(end_line);
  out_ += '}';
}

void GraphViewWriter::edge(std::string_view from, std::string_view to, std::string_view label) {
  if (!in_edges_) {
    out_ += "],\"edges\":[";
    in_edges_ = true;
  }
  if (edges_++ > 0) out_ += ',';
  out_ += "{\"from\":";
  records::append_escaped(out_, from);
  out_ += ",\"to\":";
  records::append_escaped(out_, to);
  out_ += ",\"label\":";
  records::append_escaped(out_, label);
  out_ += '}';
}

std::string GraphViewWriter::finish(GraphViewStats stats) && {
  if (!in_edges_) out_ += "],\"edges\":[";
  stats.total_nodes = nodes_;
  stats.total_edges = edges_;
  out_ += "],\"stats\":";
  out_ += records::to_compact(stats);
  out_ += '}';
  return std::move(out_);
}

std::string GraphView::to_json() const { return records::to_compact(*this); }

}  // namespace reports
