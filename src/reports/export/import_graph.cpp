// `cvn import`; see graph_export.h. The target graph is cleared and rebuilt
// one statement at a time. What the service refuses is counted, and a run
// with refusals ends with an error instead of a success line; a refused
// clear or a lost connection ends it at once.
#include <spdlog/spdlog.h>

#include "backend/graph_service/redis_address.h"
#include "backend/quote_literal.h"
#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/output.h"
#include "reports/export/graph_export.h"
#include "reports/graph_export_records.h"

namespace graph_export {
namespace {

// A label or relationship type: always backquoted (backquotes doubled), so
// that kinds starting with a digit or holding any other character are one
// identifier and can never change the statement.
std::string quoted_identifier(std::string_view text) {
  std::string out = "`";
  for (char c : text) {
    out.push_back(c);
    if (c == '`') out.push_back('`');
  }
  out.push_back('`');
  return out;
}

std::string literal(std::string_view text) { return "'" + backend::quote_literal(text) + "'"; }

bool connection_alive(const backend::RedisConnection& connection) {
  return connection.request({"PING"}, std::chrono::steady_clock::now() + std::chrono::seconds(10)).has_value();
}

// `cvn export` of a project in the embedded store writes another document
// than the graph service's, and the reader's "missing field `node_types`"
// alone does not tell the user that the file is fine but of the other kind.
bool is_local_graph_export(std::string_view text) {
  const auto json = base::parse_json_or_discarded(text);
  if (json.is_discarded() || !json.is_object()) return false;
  const auto version = json.find("version");
  return version != json.end() && version->is_string() && *version == "1.1";
}

}  // namespace

std::string node_statement(const reports::ExportedNode& node) {
  return "CREATE (:" + quoted_identifier(node.node_type) + " {id: " + literal(node.id) + ", name: " +
         literal(node.name) + ", file_path: " + literal(node.file_path) +
         ", start_line: " + std::to_string(node.start_line) + ", end_line: " + std::to_string(node.end_line) + "})";
}

std::string edge_statement(const reports::ExportedEdge& edge) {
  return "MATCH (a {id: " + literal(edge.source_id) + "}), (b {id: " + literal(edge.target_id) +
         "}) CREATE (a)-[:" + quoted_identifier(edge.relation_type) + "]->(b)";
}

base::Status import_graph(const std::filesystem::path& input, const std::optional<std::string>& graph_name,
                          const ImportTarget& target) {
  spdlog::info("Importing graph from {}", input.string());
  // The file is read before the service is reached: a file that cannot be
  // loaded (the local graph's export, a file cut short) is said to be so
  // whether or not a graph service runs, not hidden behind a refused
  // connection.
  auto text = base::read_file(input);
  if (!text) return std::unexpected(text.error());
  auto document = reports::GraphExport::from_json_str(*text);
  if (!document) {
    std::string context = "reading " + input.string();
    if (is_local_graph_export(*text))
      context += ": this is an export of a project's local graph (version \"1.1\"), which cvn import does not "
                 "load; it loads the export of a project whose graph is on the graph service";
    return std::unexpected(document.error().context(context));
  }
  auto settings = backend::parse_redis_address(fmt::format("redis://{}:{}", target.host, target.port));
  if (!settings) return std::unexpected(settings.error());
  auto connection = backend::RedisConnection::open(*settings);
  if (!connection) return std::unexpected(connection.error());
  const std::string graph = graph_name.value_or(document->graph_name);
  spdlog::info("Importing graph from {} to '{}'", input.string(), graph);
  spdlog::info("Importing {} nodes and {} edges from project '{}'", document->nodes.size(), document->edges.size(),
               document->project_name);

  if (auto cleared = graph_query(*connection, graph, "MATCH (n) DETACH DELETE n"); !cleared)
    return std::unexpected(cleared.error().context(fmt::format("could not clear graph '{}'; nothing was imported", graph)));

  size_t failed = 0;
  std::optional<base::Error> last_error;
  auto send = [&](const std::string& statement) -> base::Status {
    auto reply = graph_query(*connection, graph, statement);
    if (reply) return {};
    ++failed;
    last_error = reply.error();
    if (!connection_alive(*connection))
      return std::unexpected(reply.error().context(
          fmt::format("lost the connection to the graph service while importing into '{}'; the graph is incomplete",
                      graph)));
    return {};
  };
  for (const auto& node : document->nodes)
    if (auto sent = send(node_statement(node)); !sent) return sent;
  spdlog::info("Imported {} nodes", document->nodes.size());
  for (const auto& edge : document->edges)
    if (auto sent = send(edge_statement(edge)); !sent) return sent;
  spdlog::info("Imported {} edges", document->edges.size());
  if (failed > 0)
    return std::unexpected(last_error->context(fmt::format(
        "{} of {} statements were refused while importing into '{}'; the graph is incomplete", failed,
        document->nodes.size() + document->edges.size(), graph)));
  spdlog::info("Graph import completed");
  base::print("Graph imported to: {}\n", graph);
  return {};
}

}  // namespace graph_export
