// The visualization server; see visualization_server.h.
#include "reports/server/visualization_server.h"

#include <spdlog/spdlog.h>

#include "base/http_server.h"
#include "base/output.h"
#include "base/text.h"
#include "records/json_writer.h"
#include "reports/common/project_graph.h"
#include "reports/graph_view_record.h"
#include "workspace/project_config_record.h"

namespace server {
namespace {

namespace http = base::http;

constexpr const char* kJson = "application/json";
constexpr const char* kText = "text/plain; charset=utf-8";
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kAllow = "GET, HEAD";

base::Result<reports::GraphView> build_graph_view(const backend::Backend& graph) {
  auto nodes = graph.all_nodes();
  if (!nodes) return std::unexpected(nodes.error());
  auto edges = graph.all_edges();
  if (!edges) return std::unexpected(edges.error());
  reports::GraphView view;
  view.nodes.reserve(nodes->size());
  for (auto& node : *nodes) {
    if (node.node_type == "FILE") ++view.stats.files;
    if (node.node_type == "CLASS") ++view.stats.classes;
    if (node.node_type == "METHOD") ++view.stats.methods;
    if (node.node_type == "FUNCTION") ++view.stats.functions;
    view.nodes.push_back({std::move(node.id), std::move(node.name), std::move(node.node_type),
                          std::move(node.file_path), node.start_line, node.end_line});
  }
  view.edges.reserve(edges->size());
  for (auto& edge : *edges)
    view.edges.push_back({std::move(edge.source), std::move(edge.target), std::move(edge.relation)});
  view.stats.total_nodes = view.nodes.size();
  view.stats.total_edges = view.edges.size();
  return view;
}

void answer_text(http::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(text, kText);
}

void graph_of_project(const VisualizationState& state, const std::string& graph_name, http::Response& response) {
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
    return answer_text(response, 500, fmt::format("Could not read project config: {}", config.error().message()));
  auto graph = backend::Backend::open(config->backend, entry->path,
                                      reports::watch_config_of(entry->path, *config, state.flush_interval_ms));
  if (!graph) return answer_text(response, 500, fmt::format("Could not open graph: {}", graph.error().message()));
  auto view = build_graph_view(*graph);
  if (!view) return answer_text(response, 500, view.error().message());
  response.set_content(view->to_json(), kJson);
}

void api_graph(const VisualizationState& state, const http::Request& request, http::Response& response) {
  if (const size_t count = request.param_count("graph"); count > 0)
    return graph_of_project(state, request.param("graph", count - 1), response);
  base::Result<reports::GraphView> view = [&] {
    std::shared_lock lock(state.graph->lock);
    return build_graph_view(state.graph->backend);
  }();
  if (!view) return answer_text(response, 500, view.error().message());
  response.set_content(view->to_json(), kJson);
}

void api_stats(const VisualizationState& state, http::Response& response) {
  auto counts = [&] {
    std::shared_lock lock(state.graph->lock);
    return state.graph->backend.counts();
  }();
  if (!counts) return answer_text(response, 500, counts.error().message());
  response.set_content(fmt::format("{{\"edges\":{},\"nodes\":{}}}", std::max<std::int64_t>(0, counts->edges),
                                   std::max<std::int64_t>(0, counts->nodes)),
                       kJson);
}

void api_projects(const VisualizationState& state, http::Response& response) {
  auto registry = workspace::ProjectRegistry::load(state.registry_file);
  if (!registry) return answer_text(response, 500, registry.error().message());
  std::string body = "{\"projects\":[";
  bool first = true;
  for (const auto& entry : registry->projects) {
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
  response.set_content(body, kJson);
}

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.starts_with("127.");
}

// The host name of a Host header without its port ("[::1]:3333" -> "[::1]").
std::string_view host_without_port(std::string_view header) {
  if (header.starts_with("[")) {
    const size_t close = header.find(']');
    return close == std::string_view::npos ? header : header.substr(0, close + 1);
  }
  return header.substr(0, header.find(':'));
}

bool allowed_host(const http::Request& request) {
  const std::string_view host = host_without_port(request.header("Host").value_or(""));
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

}  // namespace

base::Status serve_visualization(VisualizationState state, std::uint16_t port) {
  const char* configured = std::getenv("CV_SERVE_HOST");
  const std::string host = configured != nullptr ? configured : "127.0.0.1";
  const std::string bind_address = fmt::format("{}:{}", host, port);
  const bool loopback = is_loopback_host(host);

  auto created = http::Server::create();
  if (!created) return base::fail("{}: {}", state.command, created.error().message());
  http::Server& server = *created;
  const std::vector<std::string> paths = {"/", "/api/graph", "/api/stats", "/api/projects"};
  server.get("/", [](const http::Request&, http::Response& response) { response.set_content(index_page(), kHtml); });
  server.get("/api/graph", [&state](const http::Request& request, http::Response& response) {
    api_graph(state, request, response);
  });
  server.get("/api/stats", [&state](const http::Request&, http::Response& response) { api_stats(state, response); });
  server.get("/api/projects",
             [&state](const http::Request&, http::Response& response) { api_projects(state, response); });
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
    if (!loopback || allowed_host(request)) return http::Outcome::unhandled;
    answer_text(response, 403, "Forbidden: this server answers only requests for localhost");
    return http::Outcome::handled;
  });
  if (auto routes = server.routes_status(); !routes) return routes;

  spdlog::info("Starting visualization server, binding {}", bind_address);
  spdlog::info("Open http://localhost:{} in your browser", port);
  if (!loopback)
    base::write_stderr(fmt::format(
        "warning: the visualization server binds {}, which is not a loopback address: anyone who can reach it "
        "can read this project's graph and the project list\n",
        bind_address));
  if (host.empty()) return base::fail("could not resolve to any address");
  if (!server.bind(host, port)) return base::fail("could not bind {}", bind_address);
  if (!server.listen()) return base::fail("the visualization server on {} stopped", bind_address);
  return base::fail("the visualization server on {} stopped", bind_address);
}

}  // namespace server
