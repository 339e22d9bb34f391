// The "routemap" view: HTTP routes, their handlers and two levels of what
// each handler calls.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"

namespace diagrams {
namespace {

constexpr size_t kMaxRoutes = 40;
constexpr size_t kCalleesPerNode = 4;

bool is_route(const NodeRow& node) { return node.node_type == "ROUTE" || node.node_type == "route"; }

void node_line(std::string& out, const std::string& id, std::string_view label, std::string_view suffix = {}) {
  out += "  " + id + "[\"" + escape_label(label) + "\"]";
  out += suffix;
  out += "\n";
}

}  // namespace

std::string route_map(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges) {
  std::unordered_map<std::string_view, const NodeRow*> index;
  for (const NodeRow& node : nodes) index[node.id] = &node;
  std::unordered_map<std::string_view, std::vector<std::string_view>> calls;
  for (const EdgeRow& edge : edges)
    if (edge.relation == "CALLS") calls[edge.source].push_back(edge.target);

  std::map<std::string_view, std::string_view> routes;  // route id -> handler id
  for (const EdgeRow& edge : edges) {
    if (edge.relation != "HANDLES_ROUTE") continue;
    auto source = index.find(edge.source);
    auto target = index.find(edge.target);
    if (source == index.end() || target == index.end()) continue;
    if (is_route(*source->second))
      routes[edge.source] = edge.target;
    else if (is_route(*target->second))
      routes[edge.target] = edge.source;
  }

  std::string out = "flowchart LR\n";
  if (routes.empty()) {
    out += "  empty[\"No HTTP routes detected in graph\"]\n";
    return out;
  }
  size_t drawn = 0;
  for (const auto& [route_id, handler_id] : routes) {
    if (drawn == kMaxRoutes) {
      out += "  more[\"\u2026 more routes truncated \u2026\"]\n";
      break;
    }
    ++drawn;
    const NodeRow& route = *index.at(route_id);
    const NodeRow& handler = *index.at(handler_id);
    const std::string rid = "r_" + safe_id(route_id);
    const std::string hid = "h_" + safe_id(handler_id);
    node_line(out, rid, route.name, ":::route");
    node_line(out, hid, handler.name, ":::handler");
    out += "  " + rid + " --> " + hid + "\n";

    std::vector<std::pair<std::string_view, std::string>> frontier{{handler_id, hid}};
    for (int level = 0; level < 2; ++level) {
      std::vector<std::pair<std::string_view, std::string>> next;
      for (const auto& [element_id, element_mid] : frontier) {
        auto found = calls.find(element_id);
        if (found == calls.end()) continue;
        std::vector<std::string_view> targets = found->second;
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        if (targets.size() > kCalleesPerNode) targets.resize(kCalleesPerNode);
        for (std::string_view callee_id : targets) {
          auto callee = index.find(callee_id);
          if (callee == index.end()) continue;
          const std::string cid = "n_" + safe_id(callee_id);
          node_line(out, cid, callee->second->name);
          out += "  " + element_mid + " --> " + cid + "\n";
          next.emplace_back(callee_id, cid);
        }
      }
      frontier = std::move(next);
    }
  }
  out += "  classDef route fill:#ffd700,stroke:#000,stroke-width:2px\n";
  out += "  classDef handler fill:#9ECBFF,stroke:#000,stroke-width:1px\n";
  return out;
}

}  // namespace diagrams
