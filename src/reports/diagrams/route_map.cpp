// The "routemap" view: HTTP routes, their handlers and two levels of what
// each handler calls.
#include <algorithm>
#include <map>
#include <set>

#include "reports/diagrams/mermaid_text.h"
#include "reports/diagrams/views.h"

namespace diagrams {
namespace {

// Draws each HTTP route with its handler and the calls below it. HANDLES_ROUTE edges are first
// gathered into one entry per route, ordered by route id. The handlers of the routes to be drawn
// go through drawn_callees, and its result goes through it again, so the CALLS edges are scanned
// at most twice however many routes there are. The drawing loop only looks up these two tables.
// Every endpoint that reaches it has been checked to have a node, which is why it reads node_of
// without a test.
constexpr size_t kMaxRoutes = 40;
// With two levels, one route brings at most 4 + 16 = 20 callees.
constexpr size_t kCalleesPerNode = 4;

bool is_route(std::string_view type) { return type == "ROUTE" || type == "route"; }

using Endpoint = ReportGraph::Endpoint;

// The callees drawn below each of `elements`: its CALLS targets in byte
// order of their ids, each once, the first four, those without a node
// left out. One pass over the edges for all of them.
std::map<Endpoint, std::vector<Endpoint>> drawn_callees(const ReportGraph& graph, const std::set<Endpoint>& elements) {
  // An element that calls nothing gets no entry, and the drawing loop treats a missing entry as no
  // callees.
  std::map<Endpoint, std::vector<Endpoint>> targets;
  if (auto calls = graph.relation_index("CALLS"); calls && !elements.empty())
    for (std::size_t i = 0; i < graph.edge_count(); ++i)
      if (const ReportGraph::Edge edge = graph.edge(i); edge.relation == *calls && elements.contains(edge.source))
        targets[edge.source].push_back(edge.target);
  for (auto& [element, callees] : targets) {
    auto by_id = [&](Endpoint a, Endpoint b) { return graph.id(a) < graph.id(b); };
    // std::unique removes only neighbouring repeats, so the sort has to come first.
    std::sort(callees.begin(), callees.end(), by_id);
    callees.erase(std::unique(callees.begin(), callees.end()), callees.end());
    // The cut comes before the node check, so a callee without a node uses up a place: of a, b, c,
    // d, e with b lacking a node, a, c and d remain.
    if (callees.size() > kCalleesPerNode) callees.resize(kCalleesPerNode);
    std::erase_if(callees, [&](Endpoint callee) { return !graph.node_of(callee); });
  }
  return targets;
}

// The label is escaped here but the id is written as given, so callers pass it through safe_id.
// The suffix carries the style class.
void node_line(std::string& out, const std::string& id, std::string_view label, std::string_view suffix = {}) {
  out += "  " + id + "[\"" + escape_label(label) + "\"]";
  out += suffix;
  out += "\n";
}

}  // namespace

std::string route_map(const ReportGraph& graph) {
  std::map<std::string_view, std::pair<Endpoint, Endpoint>> routes;  // route id -> (route, handler)
  if (auto handles = graph.relation_index("HANDLES_ROUTE")) {
    for (std::size_t i = 0; i < graph.edge_count(); ++i) {
      const ReportGraph::Edge edge = graph.edge(i);
      if (edge.relation != *handles) continue;
      const auto source = graph.node_of(edge.source);
      const auto target = graph.node_of(edge.target);
      if (!source || !target) continue;
      // The route may be at either end of the edge; the source is tested first. A later edge for
      // the same route replaces the handler, so each route keeps one.
      if (is_route(graph.node(*source).node_type))
        routes[graph.id(edge.source)] = {edge.source, edge.target};
      else if (is_route(graph.node(*target).node_type))
        routes[graph.id(edge.target)] = {edge.target, edge.source};
    }
  }

  std::string out = "flowchart LR\n";
  if (routes.empty()) {
    out += "  empty[\"No HTTP routes detected in graph\"]\n";
    return out;
  }
  // What each drawn handler calls, and what those call in turn.
  std::set<Endpoint> handlers;
  std::size_t drawn_routes = 0;
  // Takes the same first 40 routes in the same order as the drawing loop, so that no callees are
  // looked up for routes left out.
  for (const auto& [route_id, ends] : routes)
    if (drawn_routes++ < kMaxRoutes) handlers.insert(ends.second);
  const auto first_level = drawn_callees(graph, handlers);
  std::set<Endpoint> second_elements;
  for (const auto& [element, callees] : first_level) second_elements.insert(callees.begin(), callees.end());
  const auto second_level = drawn_callees(graph, second_elements);
  const std::map<Endpoint, std::vector<Endpoint>>* levels[] = {&first_level, &second_level};

  size_t drawn = 0;
  for (const auto& [route_id, ends] : routes) {
    // The note appears only when a 41st route exists; exactly 40 are drawn without it.
    if (drawn == kMaxRoutes) {
      out += "  more[\"\u2026 more routes truncated \u2026\"]\n";
      break;
    }
    ++drawn;
    const auto [route, handler] = ends;
    // The prefixes keep roles apart: a function that handles one route and is called by another
    // handler has an "h_" box and an "n_" box.
    const std::string rid = "r_" + safe_id(route_id);
    const std::string hid = "h_" + safe_id(graph.id(handler));
    node_line(out, rid, graph.node(*graph.node_of(route)).name, ":::route");
    node_line(out, hid, graph.node(*graph.node_of(handler)).name, ":::handler");
    out += "  " + rid + " --> " + hid + "\n";

    // Each element travels with the id it was drawn under, so the first arrows leave the "h_" box
    // and the next ones the "n_" boxes.
    std::vector<std::pair<Endpoint, std::string>> frontier{{handler, hid}};
    for (const auto* level : levels) {
      std::vector<std::pair<Endpoint, std::string>> next;
      for (const auto& [element, element_mid] : frontier) {
        auto found = level->find(element);
        if (found == level->end()) continue;
        for (Endpoint callee : found->second) {
          const std::string cid = "n_" + safe_id(graph.id(callee));
          node_line(out, cid, graph.node(*graph.node_of(callee)).name);
          out += "  " + element_mid + " --> " + cid + "\n";
          next.emplace_back(callee, cid);
        }
      }
      frontier = std::move(next);
    }
  }
  // These define the classes that the ":::route" and ":::handler" suffixes refer to.
  out += "  classDef route fill:#ffd700,stroke:#000,stroke-width:2px\n";
  out += "  classDef handler fill:#9ECBFF,stroke:#000,stroke-width:1px\n";
  return out;
}

}  // namespace diagrams
