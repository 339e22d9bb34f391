// `cvn export`; see graph_export.h.
#include <future>

#include <spdlog/spdlog.h>

#include "backend/graph_service/redis_address.h"
#include "base/atomic_file.h"
#include "base/output.h"
#include "records/date_time.h"
#include "records/json_writer.h"
#include "store/side_rows.h"
#include "reports/common/project_graph.h"
#include "reports/diagrams/diagram_run.h"
#include "reports/export/graph_export.h"
#include "reports/graph_export_records.h"
#include "store/datalog_store.h"
#include "workspace/project_config_record.h"

namespace graph_export {
namespace {

namespace fs = std::filesystem;
using backend::ReplyValue;

constexpr std::string_view kNodeQuery =
    "MATCH (n) RETURN n.id, n.name, labels(n), n.file_path, n.start_line, n.end_line";
constexpr std::string_view kEdgeQuery = "MATCH (a)-[r]->(b) RETURN a.id, b.id, type(r)";

base::Result<fs::path> output_path(const fs::path& project, const std::optional<fs::path>& output,
                                   const std::string& name) {
  if (output) return *output;
  // The name can arrive with a cloned configuration: it must stay one file
  // name inside the project.
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    return base::fail("the project name '{}' cannot form the export file name; choose a file with --output", name);
  return project / (name + "_graph.json");
}

base::Status write_export(const fs::path& path, const std::string& text) {
  return base::write_file_atomically(path, text, {.create_parents = false});
}

std::uint64_t count_of(std::int64_t value) { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, value)); }

// One member of the document's top-level object, exactly as the pretty
// writer puts it at that depth: written inside a throw-away object whose
// braces are then left out. Members made this way can be written on
// separate threads and laid side by side.
class TopLevelMember {
 public:
  template <typename Body>
  TopLevelMember(std::string_view name, Body body) {
    records::JsonWriter w(true);
    w.begin_object();
    w.key(name);
    body(w);
    w.end_object();
    text_ = w.take();  // "{\n" member "\n}"
  }
  std::string_view body() const { return std::string_view(text_).substr(2, text_.size() - 4); }

 private:
  std::string text_;
};

// The "1.1" document, written straight to text with every object's keys in
// ascending byte order (the graph can hold millions of rows, so no
// intermediate JSON tree is built). The views, the edges and the nodes are
// written on three threads: each only reads the lists.
base::Status export_embedded(const fs::path& project, const workspace::ProjectConfig& config, const fs::path& output) {
  auto graph = backend::Backend::open("datalog", project, reports::watch_config_of(project, config));
  if (!graph) return std::unexpected(graph.error());
  auto nodes = graph->all_nodes();
  if (!nodes) return std::unexpected(nodes.error());
  auto edges = graph->all_edges();
  if (!edges) return std::unexpected(edges.error());
  auto counts = graph->counts();
  if (!counts) return std::unexpected(counts.error());
  std::vector<datalog_store::ExportedDocument> documents;
  if (auto* store = graph->embedded_store())
    if (auto exported = store->export_documents()) documents = std::move(*exported);  // unreadable: no docs

  size_t view_count = 0;
  auto diagrams_member = std::async(std::launch::async, [&] {
    const auto views = diagrams::static_views(*nodes, *edges, project, config.exclude_paths);
    view_count = views.size();
    return TopLevelMember("diagrams", [&](records::JsonWriter& w) {
      w.begin_array();
      for (const auto& view : views) {
        w.begin_object();
        w.key("mermaid");
        w.string_value(view.mermaid);
        w.key("view");
        w.string_value(view.name);
        w.end_object();
      }
      w.end_array();
    });
  });
  auto edges_member = std::async(std::launch::async, [&] {
    return TopLevelMember("edges", [&](records::JsonWriter& w) {
      w.begin_array();
      for (const auto& edge : *edges) {
        w.begin_object();
        w.key("call_line");
        w.signed_value(edge.call_line);
        w.key("relation_type");
        w.string_value(edge.relation);
        w.key("source_id");
        w.string_value(edge.source);
        w.key("target_id");
        w.string_value(edge.target);
        w.end_object();
      }
      w.end_array();
    });
  });
  const TopLevelMember nodes_member("nodes", [&](records::JsonWriter& w) {
    w.begin_array();
    for (const auto& node : *nodes) {
      w.begin_object();
      w.key("end_line");
      w.signed_value(node.end_line);
      w.key("file_path");
      w.string_value(node.file_path);
      w.key("id");
      w.string_value(node.id);
      w.key("name");
      w.string_value(node.name);
      w.key("node_type");
      w.string_value(node.node_type);
      w.key("start_line");
      w.signed_value(node.start_line);
      w.end_object();
    }
    w.end_array();
  });
  const TopLevelMember backend_member("backend", [](records::JsonWriter& w) { w.string_value("datalog"); });
  const TopLevelMember docs_member("docs", [&](records::JsonWriter& w) {
    w.begin_array();
    for (const auto& document : documents) {
      w.begin_object();
      w.key("chunks");
      w.begin_array();
      for (const auto& chunk : document.chunks) {
        w.begin_object();
        w.key("chunk_index");
        w.unsigned_value(count_of(chunk.chunk_index));
        w.key("chunk_type");
        w.string_value(chunk.chunk_type);
        w.key("heading");
        w.string_value(chunk.heading);
        w.key("text");
        w.string_value(chunk.text);
        w.key("token_count");
        w.unsigned_value(count_of(chunk.token_count));
        w.end_object();
      }
      w.end_array();
      w.key("doc_id");
      w.string_value(document.doc_id);
      w.key("source_file");
      w.string_value(document.source_file);
      w.key("title");
      w.string_value(document.title);
      w.end_object();
    }
    w.end_array();
  });
  const TopLevelMember exported_at_member("exported_at", [](records::JsonWriter& w) {
    w.string_value(reports::exported_at_text(records::DateTime::now()));
  });
  const TopLevelMember graph_name_member("graph_name", [&](records::JsonWriter& w) { w.string_value(config.graph_name); });
  const TopLevelMember project_name_member("project_name", [&](records::JsonWriter& w) { w.string_value(config.name); });
  const TopLevelMember diagrams_text = diagrams_member.get();
  const TopLevelMember edges_text = edges_member.get();
  const TopLevelMember stats_member("stats", [&](records::JsonWriter& w) {
    w.begin_object();
    w.key("total_diagrams");
    w.unsigned_value(view_count);
    w.key("total_docs");
    w.unsigned_value(documents.size());
    w.key("total_edges");
    w.unsigned_value(count_of(counts->edges));
    w.key("total_nodes");
    w.unsigned_value(count_of(counts->nodes));
    w.end_object();
  });
  const TopLevelMember version_member("version", [](records::JsonWriter& w) { w.string_value("1.1"); });

  // Members in ascending key order, joined as the writer joins them.
  const TopLevelMember* members[] = {&backend_member,      &diagrams_text, &docs_member,  &edges_text,
                                     &exported_at_member,  &graph_name_member, &nodes_member,
                                     &project_name_member, &stats_member,  &version_member};
  std::vector<std::string_view> parts{"{\n"};
  for (const TopLevelMember* member : members) {
    if (parts.size() > 1) parts.push_back(",\n");
    parts.push_back(member->body());
  }
  parts.push_back("\n}");
  if (auto written = base::write_file_atomically(output, parts, {.create_parents = false}); !written) return written;
  base::print("Graph exported to: {}\n", output.string());
  return {};
}

// The rows of a GRAPH.QUERY reply: [header, rows, statistics]. A reply of
// another shape is an error: exporting it as an empty graph would let an
// import empty the target.
base::Result<const std::vector<ReplyValue>*> reply_rows(const ReplyValue& reply, std::string_view what) {
  if (!reply.is_array() || reply.elements.size() < 2 || !reply.elements[1].is_array())
    return base::fail("the graph service answered the {} query in an unexpected form", what);
  return &reply.elements[1].elements;
}

base::Status export_service(const workspace::ProjectConfig& config, const fs::path& output) {
  auto settings = backend::parse_redis_address(fmt::format("redis://{}:{}", config.redis_host, config.redis_port));
  if (!settings) return base::fail(base::Error("Redis URL did not parse").context("invalid configuration"));
  auto connection = backend::RedisConnection::open(*settings);
  if (!connection) return std::unexpected(connection.error());

  reports::GraphExport document;
  document.project_name = config.name;
  document.graph_name = config.graph_name;
  auto node_reply = graph_query(*connection, config.graph_name, kNodeQuery);
  if (!node_reply) return std::unexpected(node_reply.error().context("the node query failed"));
  auto node_rows = reply_rows(*node_reply, "node");
  if (!node_rows) return std::unexpected(node_rows.error());
  for (const ReplyValue& row : **node_rows) {
    if (!row.is_array() || row.elements.size() < 6) continue;
    const auto& v = row.elements;
    std::string type = v[2].is_array() ? (v[2].elements.empty() ? "UNKNOWN" : value_as_string(v[2].elements[0]))
                                       : value_as_string(v[2]);
    document.nodes.push_back({value_as_string(v[0]), value_as_string(v[1]), std::move(type),
                              value_as_string(v[3]), value_as_i64(v[4]), value_as_i64(v[5])});
  }
  spdlog::info("Exported {} nodes", document.nodes.size());
  auto edge_reply = graph_query(*connection, config.graph_name, kEdgeQuery);
  if (!edge_reply) return std::unexpected(edge_reply.error().context("the edge query failed"));
  auto edge_rows = reply_rows(*edge_reply, "edge");
  if (!edge_rows) return std::unexpected(edge_rows.error());
  for (const ReplyValue& row : **edge_rows) {
    if (!row.is_array() || row.elements.size() < 3) continue;
    document.edges.push_back(
        {value_as_string(row.elements[0]), value_as_string(row.elements[1]), value_as_string(row.elements[2])});
  }
  spdlog::info("Exported {} edges", document.edges.size());
  document.stats.total_nodes = document.nodes.size();
  document.stats.total_edges = document.edges.size();
  for (const auto& node : document.nodes) ++document.stats.node_types[node.node_type];
  for (const auto& edge : document.edges) ++document.stats.edge_types[edge.relation_type];
  document.exported_at = reports::exported_at_text(records::DateTime::now());
  if (auto written = write_export(output, document.to_json_pretty()); !written) return written;
  spdlog::info("Graph exported successfully to {}", output.string());
  base::print("Graph exported to: {}\n", output.string());
  return {};
}

}  // namespace

base::Status export_graph(const fs::path& project, const std::optional<fs::path>& output) {
  auto config = workspace::ProjectConfig::load_or_create(project);
  if (!config) return std::unexpected(config.error());
  auto path = output_path(project, output, config->name);
  if (!path) return std::unexpected(path.error());
  spdlog::info("Exporting graph '{}' to {}", config->graph_name, path->string());
  if (config->backend == "datalog") return export_embedded(project, *config, *path);
  return export_service(*config, *path);
}

}  // namespace graph_export
