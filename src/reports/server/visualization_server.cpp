// The visualization server; see visualization_server.h.
#include "reports/server/visualization_server.h"

#include <spdlog/spdlog.h>

#include <cerrno>

#include "base/http_server.h"
#include "base/local_requests.h"
#include "base/output.h"
#include "base/text.h"
#include "parse/line_base.h"
#include "records/json_writer.h"
#include "reports/common/project_graph.h"
#include "reports/graph_view_record.h"
#include "reports/server/bounded_graph_view.h"
#include "reports/server/shared_answer_cache.h"
#include "reports/server/viewer_assets.h"
#include "workspace/project_config_record.h"
#include "workspace/project_registry.h"

namespace server {
namespace {

namespace http = base::http;
namespace fs = std::filesystem;

constexpr const char* kJson = "application/json";
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kAllow = "GET, HEAD";

constexpr const char* kScript = "application/javascript; charset=utf-8";
// Below this a body goes out as it is: compressing it saves nothing.
constexpr std::size_t kCompressFrom = 1024;

// The graph document, written row by row as the store lists them. Every
// line sent is the line in the file: code nodes store zero-based rows,
// the per-file passes' nodes one-based lines.
base::Result<std::string> build_graph_document(const backend::Backend& graph) {
  reports::GraphViewWriter writer;
  reports::GraphViewStats stats;
  auto nodes = graph.scan_all_nodes([&](const backend::NodeView& node) {
    if (node.node_type == "FILE") ++stats.files;
    if (node.node_type == "CLASS") ++stats.classes;
    if (node.node_type == "METHOD") ++stats.methods;
    if (node.node_type == "FUNCTION") ++stats.functions;
    writer.node(node.id, node.name, node.node_type, node.file_path,
                graph::display_line(node.start_line, node.node_type), graph::display_line(node.end_line, node.node_type));
  });
  if (!nodes) return std::unexpected(nodes.error());
  auto edges = graph.scan_all_edges(
      [&](const backend::EdgeView& edge) { writer.edge(edge.source, edge.target, edge.relation); });
  if (!edges) return std::unexpected(edges.error());
  return std::move(writer).finish(stats);
}

// A shared body as the request takes it: 304 when the client holds this
// very body, gzip when it accepts that, else plain; never copied.
void answer_shared(const server::SharedAnswer& answer, const char* type, const http::Request& request,
                   http::Response& response) {
  response.set_header("ETag", answer.etag());
  response.set_header("Cache-Control", "no-cache");
  response.set_header("Vary", "Accept-Encoding");
  if (request.header("If-None-Match").value_or("") == answer.etag()) {
    response.status = 304;
    return;
  }
  if (answer.body()->size() >= kCompressFrom && http::accepts_gzip(request)) {
    if (auto packed = answer.gzipped()) {
      response.set_header("Content-Encoding", "gzip");
      response.set_shared_content(std::move(packed), type);
      return;
    }
  }
  response.set_shared_content(answer.body(), type);
}

void answer_text(http::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text, kText);
}

// A graph's stamp; none where the store keeps none or cannot tell (the
// document is then built afresh, shared only while a build runs).
std::optional<std::string> stamp_of(const backend::Backend& graph) {
  auto stamp = graph.graph_stamp();
  return stamp ? *stamp : std::nullopt;
}

// The last value of a query parameter, none when it is not given.
std::optional<std::string> last_param(const http::Request& request, std::string_view name) {
  const size_t count = request.param_count(name);
  if (count == 0) return std::nullopt;
  return request.param(name, count - 1);
}

// The part of the graph a request without a limit gets: none (the whole
// graph) while the graph holds no more than the default's nodes. A graph
// that cannot be counted is bounded too: its whole document may be huge.
// A kind or a name filter given without a limit bounds the answer too:
// the whole graph sent in its place would answer a question not asked.
std::optional<GraphViewBound> default_bound(const backend::Backend& graph, const http::Request& request,
                                            const std::string& type) {
  const std::string search = base::ascii_lower(last_param(request, "q").value_or(""));
  auto counts = graph.counts();
  if (type.empty() && search.empty() && counts && counts->nodes >= 0 &&
      static_cast<std::uint64_t>(counts->nodes) <= kDefaultGraphLimit)
    return std::nullopt;
  return GraphViewBound{.limit = kDefaultGraphLimit, .type = type, .search = search, .by_default = true};
}

// The whole graph, or with `limit` the part of it a page can draw
// (bounded_graph_view.h); without one, a large graph's most connected part.
// A document built by `build`, saying so when the graph holds no node.
template <typename Build>
base::Result<std::string> noted_document(const backend::Backend& graph, const fs::path& project, Build build) {
  auto document = build();
  if (!document) return document;
  auto any = graph.has_nodes();
  if (any && !*any) return with_no_graph_note(std::move(*document), project.string());
  return document;
}

void answer_graph(server::SharedAnswerCache& cache, const std::string& key, const backend::Backend& graph,
                  const fs::path& project, const std::optional<std::string>& stamp,
                  std::optional<GraphViewBound> bound, const http::Request& request, http::Response& response) {
  std::string type;
  if (auto asked = last_param(request, "type"); asked && !asked->empty()) {
    auto known = known_graph_type(graph, *asked);
    if (!known) return answer_text(response, 500, known.error().one_line());
    if (!*known) return answer_text(response, 400, unknown_graph_type_message(*asked));
    type = std::move(**known);
  }
  if (bound) bound->type = type;
  if (!bound) bound = default_bound(graph, request, type);
  if (!bound) {
    auto answer =
        cache.get(key, stamp, [&] { return noted_document(graph, project, [&] { return build_graph_document(graph); }); });
    if (!answer) return answer_text(response, 500, answer.error().message());
    return answer_shared(**answer, kJson, request, response);
  }
  const std::string part_key = key + '\0' + (bound->by_default ? "default part" : "part") + '\0' +
                               std::to_string(bound->limit) + '\0' + bound->type + '\0' + bound->search;
  auto answer = cache.get(part_key, stamp, [&] {
    return noted_document(graph, project, [&] { return build_bounded_graph_document(graph, *bound); });
  });
  if (!answer) return answer_text(response, 500, answer.error().message());
  answer_shared(**answer, kJson, request, response);
}

void graph_of_project(const VisualizationState& state, server::SharedAnswerCache& cache, const std::string& graph_name,
                      const std::optional<GraphViewBound>& bound, const http::Request& request,
                      http::Response& response) {
  auto registry = workspace::ProjectRegistry::load(state.registry_file);
  const workspace::ProjectEntry* entry = nullptr;
  if (registry)
    for (const auto& candidate : registry->projects)
      if (candidate.graph_name == graph_name) {
        entry = &candidate;
        break;
      }
  if (entry == nullptr) return answer_text(response, 404, fmt::format("Graph '{}' not found", graph_name));
  // Another project is only read: its configuration is never created or
  // migrated, and its store is opened without a schema migration.
  auto config = workspace::ProjectConfig::load_existing(entry->path);
  if (!config)
    return answer_text(response, 500, fmt::format("Could not read project config: {}", config.error().one_line()));
  auto graph = backend::Backend::open(config->backend, entry->path,
                                      reports::watch_config_of(entry->path, *config, state.flush_interval_ms));
  if (!graph) return answer_text(response, 500, fmt::format("Could not open graph: {}", graph.error().message()));
  const std::string key = "project\0" + graph_name + '\0' + entry->path.string();
  answer_graph(cache, key, *graph, entry->path, stamp_of(*graph), bound, request, response);
}

void api_graph(const VisualizationState& state, server::SharedAnswerCache& cache, const http::Request& request,
               http::Response& response) {
  // A bad limit is refused before any graph is opened.
  std::optional<GraphViewBound> bound;
  if (auto limit = last_param(request, "limit")) {
    auto parsed =
        parse_graph_bound(*limit, last_param(request, "type").value_or(""), last_param(request, "q").value_or(""));
    if (!parsed) return answer_text(response, 400, parsed.error().message());
    bound = std::move(*parsed);
  }
  if (auto graph_name = last_param(request, "graph"))
    return graph_of_project(state, cache, *graph_name, bound, request, response);
  std::shared_lock lock(state.graph->lock);
  answer_graph(cache, "", state.graph->backend, state.project_path, stamp_of(state.graph->backend), bound, request,
               response);
}

void api_stats(const VisualizationState& state, http::Response& response) {
  auto counts = [&] {
    std::shared_lock lock(state.graph->lock);
    return state.graph->backend.counts();
  }();
  if (!counts) return answer_text(response, 500, counts.error().message());
  std::string body = fmt::format("{{\"edges\":{},\"nodes\":{}}}", std::max<std::int64_t>(0, counts->edges),
                                 std::max<std::int64_t>(0, counts->nodes));
  if (counts->nodes <= 0) body = with_no_graph_note(std::move(body), state.project_path.string());
  response.set_content(body, kJson);
}

// True when a registry entry names the served project's folder.
bool served_here(const VisualizationState& state, const workspace::ProjectEntry& entry) {
  std::error_code failed;
  const fs::path path = fs::weakly_canonical(entry.path, failed);
  return !failed && workspace::same_path(path, state.project_path);
}

void api_projects(const VisualizationState& state, http::Response& response) {
  auto registry = workspace::ProjectRegistry::load(state.registry_file);
  if (!registry) return answer_text(response, 500, registry.error().message());
  std::string body = "{\"projects\":[";
  bool first = true;
  std::optional<size_t> served;
  for (const auto& entry : registry->projects) {
    if (!served && served_here(state, entry)) served = static_cast<size_t>(&entry - registry->projects.data());
    if (!first) body += ",";
    first = false;
    body += "{\"graph_name\":";
    records::append_escaped(body, entry.graph_name);
    body += ",\"name\":";
    records::append_escaped(body, entry.name);
    body += ",\"path\":";
    records::append_escaped(body, base::lossy_utf8(entry.path.string()));
    body += ",\"redis_port\":" + std::to_string(entry.redis_port) + "}";
  }
  body += "]}";
  // Which entry is the served project, so that the page opens on the graph
  // the user started the server for, not on whichever project was
  // registered first.
  if (served) response.set_header("X-Served-Project", std::to_string(*served));
  response.set_content(body, kJson);
}

// Why a bind failed, in the words a user acts on; empty when the cause
// is not known.
std::string bind_failure_hint(int error) {
  if (error == EADDRINUSE) return ": the port is in use by another program (choose another with --port)";
  if (error == EACCES) return ": permission denied (ports below 1024 need privileges; choose another with --port)";
  if (error == EADDRNOTAVAIL) return ": the address is not one of this machine's (see CV_SERVE_HOST)";
  return "";
}

}  // namespace

base::Status serve_visualization(VisualizationState state, std::uint16_t port) {
  // One form of the served folder, to know it again in the registry.
  std::error_code failed;
  if (auto canonical = fs::weakly_canonical(fs::absolute(state.project_path, failed), failed); !failed)
    state.project_path = std::move(canonical);
  const char* configured = std::getenv("CV_SERVE_HOST");
  const std::string host = configured != nullptr ? configured : "127.0.0.1";
  const std::string bind_address = fmt::format("{}:{}", host, port);
  const bool loopback = http::is_loopback_host(host);
  // Built once per state of a graph and shared; lives as long as the server.
  auto cache = std::make_shared<server::SharedAnswerCache>();
  const auto script = std::make_shared<const server::SharedAnswer>(std::string(vis_network_script()),
                                                                    std::string(vis_network_etag()));

  auto created = http::Server::create();
  if (!created) return base::fail("{}: {}", state.command, created.error().message());
  http::Server& server = *created;
  const std::vector<std::string> paths = {"/", "/api/graph", "/api/stats", "/api/projects", kVisNetworkPath};
  server.get("/", [](const http::Request&, http::Response& response) { response.set_content(index_page(), kHtml); });
  server.get("/api/graph", [&state, cache](const http::Request& request, http::Response& response) {
    api_graph(state, *cache, request, response);
  });
  server.get("/api/stats", [&state](const http::Request&, http::Response& response) { api_stats(state, response); });
  server.get("/api/projects",
             [&state](const http::Request&, http::Response& response) { api_projects(state, response); });
  // The page's drawing library, served from this program: the page works
  // without a network route.
  server.get(kVisNetworkPath, [script](const http::Request& request, http::Response& response) {
    answer_shared(*script, kScript, request, response);
  });
  // Other methods on the served paths: 405 naming what is allowed. A
  // cross-origin preflight (OPTIONS) is refused the same way.
  auto not_allowed = [](const http::Request&, http::Response& response) {
    response.status = 405;
    response.set_header("Allow", kAllow);
  };
  for (const std::string& path : paths)
    server.post(path, not_allowed).put(path, not_allowed).patch(path, not_allowed).del(path, not_allowed).options(
        path, not_allowed);
  server.set_pre_routing_handler([loopback](const http::Request& request, http::Response& response) {
    auto refusal = http::foreign_request(request, loopback);
    if (!refusal) return http::Outcome::unhandled;
    answer_text(response, 403, *refusal);
    return http::Outcome::handled;
  });
  if (auto routes = server.routes_status(); !routes) return routes;

  spdlog::info("Starting visualization server, binding {}", bind_address);
  // An empty host binds nothing, so it is no address to warn about.
  if (host.empty()) return base::fail("could not resolve to any address");
  if (!loopback)
    base::write_stderr(fmt::format(
        "warning: the visualization server binds {}, which is not a loopback address: anyone who can reach it "
        "can read this project's graph and the project list\n",
        bind_address));
  errno = 0;
  // Port 0 asks the system for a free port; the address to open is then
  // the one it chose, never ":0".
  const int bound = port == 0 ? server.bind_any_port(host) : (server.bind(host, port) ? port : -1);
  if (bound <= 0) return base::fail("could not bind {}{}", bind_address, bind_failure_hint(errno));
  // Only now: before, the address named may be another server's.
  spdlog::info("Open http://localhost:{} in your browser", bound);
  if (state.on_bound) state.on_bound(static_cast<std::uint16_t>(bound));
  if (!server.listen()) return base::fail("the visualization server on {} stopped", bind_address);
  return base::fail("the visualization server on {} stopped", bind_address);
}

}  // namespace server
