// The route flow query: the handler whose framework role mentions a route,
// then the nodes it reaches over CALLS edges, breadth first for at most five
// levels, each labelled with the architectural layer its role or node type
// suggests. Each node is listed once, at the first level that reaches it.
#include "store/datalog_store.h"

#include <set>

#include "base/unicode_lower.h"
#include "store/quoting.h"
#include "store/value_decoding.h"

namespace datalog_store {

namespace {

using datalog::Row;

// Picks an entry node from the rows that carry a framework role, then walks outward level by level
// with one query per frontier node. The visited set starts with the entry and serves all levels,
// so call cycles end. A failed read drops the whole flow and returns its error, while a route that
// no role matches is a success with no entry and no steps.
constexpr int max_levels = 5;


bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The order of the tests decides: a role of "ServiceController" gives "controller", not "service".
// The node type counts only when the role matches nothing, as an empty role does.
std::string layer_of(std::string_view role, std::string_view node_type) {
  std::string lower_role = base::to_lower_unicode(role);
  if (contains(lower_role, "controller") || contains(lower_role, "route") || contains(lower_role, "handler"))
    return "controller";
  if (contains(lower_role, "service")) return "service";
  if (contains(lower_role, "repository") || contains(lower_role, "dao") || contains(lower_role, "model")) return "data";
  std::string lower_type = base::to_lower_unicode(node_type);
  if (contains(lower_type, "method") || contains(lower_type, "function")) return "logic";
  return "other";
}

}  // namespace

base::Result<RouteFlow> DatalogStore::role_call_chains(std::string_view route, std::optional<std::string> method) {
  RouteFlow flow;
  flow.route = std::string(route);
  flow.method = method;
  auto roles = read_rows(
      "?[id, name, file_path, start_line, node_type, framework_role] := *code_node{id, name, file_path, "
      "start_line, node_type, framework_role}, framework_role != \"\"");
  if (!roles) return std::unexpected(roles.error());

  std::string entry_id;
  for (const Row& row : *roles) {
    std::string role = text_or_empty(row, 5);
    // Plain substring tests that respect case, unlike those in layer_of: "/users" also matches a
    // role that holds "/users/7".
    if (!contains(role, route) || (method && !contains(role, *method))) continue;
    std::string id = text_or_empty(row, 0);
    if (id.empty()) continue;
    entry_id = std::move(id);
    flow.entry = RouteFlowStep{text_or_empty(row, 1), text_or_empty(row, 2), text_or_empty(row, 4), "controller",
                               int_or_zero(row, 3)};
    // The first matching row with an id wins; later matches are not looked at.
    break;
  }
  if (!flow.entry) return flow;

  std::set<std::string> visited = {entry_id};
  std::vector<std::string> frontier = {entry_id};
  for (int level = 1; level <= max_levels && !frontier.empty(); ++level) {
    std::vector<std::string> next;
    for (const std::string& source : frontier) {
      auto called = read_rows(fmt::format(
          "?[called_id, called_name, called_file, called_line, called_type, called_role] := *code_edge{{source: "
          "source_id, target: called_id, relation: rel}}, source_id = \"{}\", rel = 'CALLS', *code_node{{id: "
          "called_id, name: called_name, file_path: called_file, start_line: called_line, node_type: called_type, "
          "framework_role: called_role}}",
          quote_string(source)));
      if (!called) return std::unexpected(called.error());
      for (const Row& row : *called) {
        std::string id = text_or_empty(row, 0);
        // The insert both tests and marks. If A calls B and B calls A, the entry A is already in
        // the set and is skipped at level 2.
        if (id.empty() || !visited.insert(id).second) continue;
        next.push_back(id);
        std::string type = text_or_empty(row, 4);
        std::string layer = layer_of(text_or_empty(row, 5), type);
        flow.steps.push_back({text_or_empty(row, 1), text_or_empty(row, 2), std::move(type), std::move(layer),
                              int_or_zero(row, 3)});
      }
    }
    // What the fifth level finds has been listed by now, but the loop ends before its callees are
    // queried.
    frontier = std::move(next);
  }
  return flow;
}

}  // namespace datalog_store
