// `cvn export`; see graph_export.h.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <deque>
#include <future>
#include <thread>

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

// An export replaces only what is missing, empty, not a plain file
// (`-o /dev/stdout`) or an earlier export, known by the first key either
// form opens with: the default name `<project>_graph.json` may well be a
// file of the user's. Only the head is read, since an export can be GBs.
base::Status check_output_replaceable(const fs::path& output) {
  struct stat st {};
  if (::stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return {};
  const int fd = ::open(output.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::fail("writing {}: {}", output.string(), std::strerror(errno));
  char head[32] = {};
  ssize_t got = 0;
  while (got < static_cast<ssize_t>(sizeof head)) {
    const ssize_t n = ::read(fd, head + got, sizeof head - static_cast<size_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += n;
  }
  ::close(fd);
  const std::string_view text(head, static_cast<size_t>(std::max<ssize_t>(got, 0)));
  if (text.starts_with("{\n  \"backend\": \"") || text.starts_with("{\n  \"version\": \"")) return {};
  return base::fail("{} is not an earlier graph export, so it is left as it is; choose another file with --output",
                    output.string());
}

base::Status write_export(const fs::path& path, const std::string& text) {
  return base::write_file_atomically(path, text, {.create_parents = false, .removed_when_stopped = true});
}

void append_integer(std::string& out, std::int64_t value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

std::uint64_t count_of(std::int64_t value) { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, value)); }

// One member of the document's top-level object, exactly as the pretty
// writer puts it at that depth: written inside a throw-away object whose
// braces are then left out.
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

// The "1.1" document, written straight to the file with every object's
// keys in ascending byte order. The graph is read once into its compact
// form (see ReportGraph); the views are drawn from it and its rows are
// then formatted chunk by chunk into the file, so the document is never
// held whole and no row is held as a set of strings.
base::Status export_embedded(const fs::path& project, const workspace::ProjectConfig& config, const fs::path& output) {
  auto graph = backend::Backend::open("datalog", project, reports::watch_config_of(project, config));
  if (!graph) return std::unexpected(graph.error());
  auto file_views = diagrams::start_file_views(project, config.exclude_paths);
  // The stats' counts are the store's rows, which the scans step through
  // in the same snapshot: no pass over the store of their own.
  auto read = reports::ReportGraph::read(*graph);
  if (!read) return std::unexpected(read.error());
  const reports::ReportGraph& held = *read;
  if (held.node_count() == 0) return std::unexpected(reports::nothing_indexed(project, "cvn export"));
  // The documents are read while the views are drawn: once the scans are
  // done, the views need only the compact graph.
  auto reading_documents = std::async(std::launch::async, [&] {
    std::vector<datalog_store::ExportedDocument> documents;
    if (auto* store = graph->embedded_store())
      if (auto exported = store->export_documents()) documents = std::move(*exported);  // unreadable: no docs
    return documents;
  });
  const auto views = diagrams::static_views(held, project, std::move(file_views));
  const std::vector<datalog_store::ExportedDocument> documents = reading_documents.get();
  const backend::GraphCounts* counts = &held.stored_counts();

  const TopLevelMember backend_member("backend", [](records::JsonWriter& w) { w.string_value("datalog"); });
  const TopLevelMember diagrams_member("diagrams", [&](records::JsonWriter& w) {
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
  auto write_edge = [&](std::string& out, std::size_t index) {
    const reports::ReportGraph::Edge edge = held.edge(index);
    append_edge_row(out, held.call_line(index), held.relation(edge.relation), held.id(edge.source),
                    held.id(edge.target));
  };
  auto write_node = [&](std::string& out, std::size_t index) { append_node_row(out, held.node(index)); };
  const TopLevelMember exported_at_member("exported_at", [](records::JsonWriter& w) {
    w.string_value(reports::exported_at_text(records::DateTime::now()));
  });
  const TopLevelMember graph_name_member("graph_name", [&](records::JsonWriter& w) { w.string_value(config.graph_name); });
  const TopLevelMember project_name_member("project_name", [&](records::JsonWriter& w) { w.string_value(config.name); });
  const TopLevelMember stats_member("stats", [&](records::JsonWriter& w) {
    w.begin_object();
    w.key("total_diagrams");
    w.unsigned_value(views.size());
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
  auto file = base::AtomicFileWriter::open(
      output, {.create_parents = false, .removed_when_stopped = true, .drop_written_pages = true});
  if (!file) return std::unexpected(file.error());
  auto put = [&](std::string_view text) { return file->append(text); };
  auto put_member = [&](const TopLevelMember& member, std::string_view after) -> base::Status {
    if (auto written = put(member.body()); !written) return written;
    return put(after);
  };
  base::Status written = put("{\n");
  if (written) written = put_member(backend_member, ",\n");
  if (written) written = put_member(diagrams_member, ",\n");
  if (written) written = put_member(docs_member, ",\n");
  if (written) written = append_array_member(*file, "edges", held.edge_count(), write_edge);
  if (written) written = put(",\n");
  if (written) written = put_member(exported_at_member, ",\n");
  if (written) written = put_member(graph_name_member, ",\n");
  if (written) written = append_array_member(*file, "nodes", held.node_count(), write_node);
  if (written) written = put(",\n");
  if (written) written = put_member(project_name_member, ",\n");
  if (written) written = put_member(stats_member, ",\n");
  if (written) written = put_member(version_member, "\n}");
  if (written) written = file->commit();
  if (!written) return written;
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

void append_edge_row(std::string& out, std::int64_t call_line, std::string_view relation, std::string_view source,
                     std::string_view target) {
  out += "{\n      \"call_line\": ";
  append_integer(out, call_line);
  out += ",\n      \"relation_type\": ";
  records::append_escaped(out, relation);
  out += ",\n      \"source_id\": ";
  records::append_escaped(out, source);
  out += ",\n      \"target_id\": ";
  records::append_escaped(out, target);
  out += "\n    }";
}

void append_node_row(std::string& out, const mcp::KeptNode& node) {
  out += "{\n      \"end_line\": ";
  append_integer(out, node.end_line);
  out += ",\n      \"file_path\": ";
  records::append_escaped(out, node.file_path);
  out += ",\n      \"id\": ";
  records::append_escaped(out, node.id);
  out += ",\n      \"name\": ";
  records::append_escaped(out, node.name);
  out += ",\n      \"node_type\": ";
  records::append_escaped(out, node.node_type);
  out += ",\n      \"start_line\": ";
  append_integer(out, node.start_line);
  out += "\n    }";
}

base::Status append_array_member(base::AtomicFileWriter& file, std::string_view name, std::size_t count,
                                 const std::function<void(std::string&, std::size_t)>& element,
                                 std::size_t rows_per_chunk) {
  // Chunks are formatted side by side and written in order: while the
  // oldest is written the next ones are made, so the file never waits for a
  // whole group and the formatting never waits for the file.
  const std::size_t in_flight = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 8);
  rows_per_chunk = std::max<std::size_t>(rows_per_chunk, 1);
  std::string head;
  records::append_escaped(head, name);
  if (count == 0) return file.append(fmt::format("  {}: []", head));
  if (auto written = file.append(fmt::format("  {}: [", head)); !written) return written;
  // A chunk's elements, each after the separator and line break the
  // pretty writer puts before it at the array's depth (",\n    {...}"),
  // into a buffer handed back after its write: a chunk's tens of MB are
  // allocated once per slot, not faulted in afresh for every chunk.
  auto chunk_text = [&element](std::string buffer, std::size_t from, std::size_t to) {
    buffer.clear();
    for (std::size_t index = from; index < to; ++index) {
      buffer += index == 0 ? "\n    " : ",\n    ";
      element(buffer, index);
    }
    return buffer;
  };
  std::deque<std::future<std::string>> chunks;
  std::vector<std::string> spare;
  std::size_t next = 0;
  auto start_chunks = [&] {
    for (; next < count && chunks.size() < in_flight; next += rows_per_chunk) {
      std::string buffer;
      if (!spare.empty()) buffer = std::move(spare.back()), spare.pop_back();
      chunks.push_back(
          std::async(std::launch::async, chunk_text, std::move(buffer), next, std::min(count, next + rows_per_chunk)));
    }
  };
  start_chunks();
  while (!chunks.empty()) {
    std::string text = chunks.front().get();
    chunks.pop_front();
    start_chunks();
    if (auto written = file.append(text); !written) return written;
    spare.push_back(std::move(text));
  }
  return file.append("\n  ]");
}

base::Status export_graph(const fs::path& project, const std::optional<fs::path>& output) {
  auto config = workspace::ProjectConfig::load_or_create(project);
  if (!config) return std::unexpected(config.error());
  auto path = output_path(project, output, config->name);
  if (!path) return std::unexpected(path.error());
  if (auto replaceable = check_output_replaceable(*path); !replaceable) return replaceable;
  spdlog::info("Exporting graph '{}' to {}", config->graph_name, path->string());
  if (config->backend == "datalog") return export_embedded(project, *config, *path);
  return export_service(*config, *path);
}

}  // namespace graph_export
