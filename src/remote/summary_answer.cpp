// The summary answer; see graph_answers.h.
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "base/text.h"
#include "remote/call_graph_rules.h"
#include "remote/graph_answers.h"

namespace agent {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxLanguages = 8;
constexpr std::size_t kMaxListed = 5;

// The extension a FILE node counts under: after the last ".", lower-cased;
// the whole path when it holds none.
std::string extension_of(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  return base::ascii_lower(dot == std::string_view::npos ? path : path.substr(dot + 1));
}

json stats_value(const ConsoleGraph& graph) {
  std::unordered_map<std::string_view, std::uint64_t> kinds;
  for (const auto& node : graph.nodes) ++kinds[node.node_type];
  auto count = [&](std::string_view kind) -> std::uint64_t {
    auto found = kinds.find(kind);
    return found == kinds.end() ? 0 : found->second;
  };
  return json{{"nodes", graph.nodes.size()},   {"edges", graph.edges.size()},
              {"files", count("FILE")},        {"functions", count("FUNCTION")},
              {"methods", count("METHOD")},    {"classes", count("CLASS") + count("STRUCT")}};
}

json zero_stats() {
  return json{{"nodes", 0}, {"edges", 0}, {"files", 0}, {"functions", 0}, {"methods", 0}, {"classes", 0}};
}

// Highest count first; equal counts by extension, so answers repeat.
json languages_value(const ConsoleGraph& graph) {
  std::map<std::string, std::uint64_t> extensions;
  for (const auto& node : graph.nodes)
    if (node.node_type == "FILE") ++extensions[extension_of(node.file_path)];
  std::vector<std::pair<std::string, std::uint64_t>> ranked(extensions.begin(), extensions.end());
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  json list = json::array();
  for (std::size_t i = 0; i < ranked.size() && i < kMaxLanguages; ++i)
    list.push_back({{"ext", ranked[i].first}, {"count", ranked[i].second}});
  return list;
}

// Highest callers count first; equal counts by id, so answers repeat.
std::vector<RankedCallee> callee_ranking(const CallCounts& callers) {
  std::vector<RankedCallee> ranking;
  ranking.reserve(callers.size());
  for (const auto& [id, calls] : callers) ranking.push_back({id, calls});
  std::sort(ranking.begin(), ranking.end(),
            [](const RankedCallee& a, const RankedCallee& b) { return a.calls != b.calls ? a.calls > b.calls : a.id < b.id; });
  return ranking;
}

json top_called_value(const CallCounts& callers, const NodeMap& nodes) {
  json list = json::array();
  for (const RankedCallee& pair : callee_ranking(callers)) {
    if (list.size() == kMaxListed) break;
    if (auto entry = top_called_entry(pair, nodes)) list.push_back(std::move(*entry));
  }
  return list;
}

json entry_points_value(const ConsoleGraph& graph, const CallCounts& callers, const CallCounts& callees) {
  json list = json::array();
  for (const auto& node : graph.nodes) {
    if (list.size() == kMaxListed) break;
    if (is_entry_point(node, callers, callees))
      list.push_back({{"id", node.id}, {"name", node.name}, {"file", node.file_path}, {"line", node.start_line}});
  }
  return list;
}

struct PatternHint {
  std::string_view label;
  std::string_view detail;
};

// In answer order.
constexpr std::array<PatternHint, 8> kHints{{
    {"Entry point", "main function present"},
    {"Test suite", "test or spec files indexed"},
    {"Data models", "model/entity files"},
    {"API layer", "routes / handlers / api directories"},
    {"Service layer", "services/ directory present"},
    {"MVC controllers", "controllers/ directory present"},
    {"Hexagonal hint", "domain/ and ports/ co-present"},
    {"Domain core", "domain/ or core/ directory present"},
}};

json patterns_value(const ConsoleGraph& graph) {
  bool main_named = false;
  bool tests = false, models = false, api = false, services = false, controllers = false, domain = false,
       ports = false;
  for (const auto& node : graph.nodes) {
    main_named = main_named || node.name == "main" || node.name == "Main";
    // Read from the root down, so that a folder at the top ("api/x.ts")
    // counts like one further down ("src/api/x.ts").
    const std::string_view path = node.file_path;
    auto has = [&](std::string_view part) {
      return path.find(part) != std::string_view::npos || (part.front() == '/' && path.starts_with(part.substr(1)));
    };
    tests = tests || has("test") || has("spec");
    models = models || has("model") || has("entity");
    api = api || has("/api/") || has("/routes/") || has("/handlers/");
    services = services || has("/services/") || has("/service/");
    controllers = controllers || has("/controllers/") || has("/controller/");
    domain = domain || has("/domain/") || has("/core/");
    ports = ports || has("/ports/") || has("/port/");
  }
  const std::array<bool, 8> present{main_named, tests, models, api, services, controllers, domain && ports,
                                    domain && !ports};
  json list = json::array();
  for (std::size_t i = 0; i < kHints.size(); ++i)
    if (present[i]) list.push_back({{"label", kHints[i].label}, {"detail", kHints[i].detail}});
  return list;
}

}  // namespace

json summary_answer(const std::string& id, const ConsoleGraph& graph) {
  if (!graph.node_error.empty())
    return json{{"type", "summary_response"},
                {"id", id},
                {"error", "query_all_nodes failed: " + graph.node_error},
                {"stats", zero_stats()},
                {"languages", json::array()},
                {"top_called", json::array()},
                {"entry_points", json::array()},
                {"patterns", json::array()}};
  CallCounts callers, callees;
  callers.reserve(graph.nodes.size());
  callees.reserve(graph.nodes.size());
  for (const auto& edge : graph.edges) {
    if (edge.relation != kCallsRelation) continue;
    ++callers[edge.target];
    ++callees[edge.source];
  }
  NodeMap nodes;
  nodes.reserve(graph.nodes.size());
  for (const auto& node : graph.nodes) nodes[node.id] = &node;
  return json{{"type", "summary_response"},
              {"id", id},
              {"stats", stats_value(graph)},
              {"languages", languages_value(graph)},
              {"top_called", top_called_value(callers, nodes)},
              {"entry_points", entry_points_value(graph, callers, callees)},
              {"patterns", patterns_value(graph)}};
}

json summary_response(const std::shared_ptr<mcp::McpServerState>& state, const std::string& id) {
  return summary_answer(id, read_console_graph(*state));
}

}  // namespace agent
