// `code_route_trace`; see route_trace.h.
#include "tools/analysis/route_trace.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <re2/re2.h>

#include "backend/filtered_rows.h"
#include "base/text.h"
#include "backend/graph_service/reply_decoders.h"
#include "mcp/enum_argument.h"
#include "mcp/graph_snapshot.h"
#include "parse/line_base.h"
#include "tools/analysis/taint_tool.h"
#include "tools/navigation/conventions.h"
#include "tools/source/route_listing.h"
#include "tools/source/route_template.h"
#include "tools/source/search_lines.h"

namespace handlers_analysis {
namespace {

using handlers_schema::drop_slash;
using handlers_schema::without_trailing_slashes;

constexpr std::string_view kArrow = "  │\n  ▼\n";
constexpr std::string_view kHandlerLabels[] = {"ROUTE", "METHOD", "FUNCTION"};

std::string rule() {
  std::string out;
  for (int i = 0; i < 50; ++i) out += "─";
  return out;
}

std::string_view tag_of(std::string_view layer) {
  if (layer == "controller") return "CONTROLLER";
  if (layer == "service") return "SERVICE";
  if (layer == "repository") return "REPOSITORY";
  if (layer == "model") return "MODEL";
  return "LOGIC";
}

std::string_view project_relative(std::string_view path) {
  while (path.starts_with("./")) path.remove_prefix(2);
  return path;
}

// One path ends the other at a folder boundary ("./src/a.ts" and
// "src/a.ts"), so "a.ts" at the top never claims "lib/a.ts".
bool same_file(std::string_view stored, std::string_view printed) {
  const std::string_view a = project_relative(stored);
  const std::string_view b = project_relative(printed);
  if (a == b) return true;
  const std::string_view& longer = a.size() > b.size() ? a : b;
  const std::string_view& shorter = a.size() > b.size() ? b : a;
  return !shorter.empty() && longer.ends_with(shorter) && longer[longer.size() - shorter.size() - 1] == '/';
}

// The file stems a module name may be written as: "views", and for a
// camel-case name its kebab and snake forms ("usersPublic" in
// users-public.js or users_public.py).
std::vector<std::string> module_file_stems(const std::string& module) {
  if (module.empty()) return {};
  std::vector<std::string> stems = {module};
  std::string kebab;
  std::string snake;
  for (char c : module) {
    if (c >= 'A' && c <= 'Z') {
      if (!kebab.empty()) {
        kebab += '-';
        snake += '_';
      }
      c = static_cast<char>(c - 'A' + 'a');
    }
    kebab += c;
    snake += c;
  }
  if (kebab != module) stems.insert(stems.end(), {kebab, snake});
  return stems;
}

bool in_module_file(std::string_view file_path, const std::vector<std::string>& stems) {
  const std::string_view path = project_relative(file_path);
  const size_t slash = path.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const std::string& stem : stems)
    for (std::string_view extension : {".py", ".js", ".ts"})
      if (file.size() == stem.size() + extension.size() && file.starts_with(stem) && file.ends_with(extension))
        return true;
  return false;
}

// How much of a route template is written out: its characters outside
// parameters (":id", "<int:id>", "{id}"), groups, classes, escapes and "*".
size_t fixed_length(std::string_view route) {
  size_t fixed = 0;
  for (size_t i = 0; i < route.size(); ++i) {
    const char c = route[i];
    if (c == ':' && i + 1 < route.size() && (std::isalpha(static_cast<unsigned char>(route[i + 1])) || route[i + 1] == '_')) {
      while (i + 1 < route.size() && (std::isalnum(static_cast<unsigned char>(route[i + 1])) || route[i + 1] == '_')) ++i;
    } else if (c == '<' || c == '{' || c == '[') {
      const size_t end = route.find(c == '<' ? '>' : c == '{' ? '}' : ']', i);
      if (end == std::string_view::npos) break;
      i = end;
    } else if (c == '(') {
      for (int depth = 0; i < route.size(); ++i) {
        if (route[i] == '\\') ++i;
        else if (route[i] == '(') ++depth;
        else if (route[i] == ')' && --depth == 0) break;
      }
    } else if (c == '\\') {
      ++i;
    } else if (c != '*' && c != '?' && c != '+' && c != '^' && c != '$') {
      ++fixed;
    }
  }
  return fixed;
}

std::int64_t shown_line(const datalog_store::RouteFlowStep& step) {
  return graph::display_line(step.start_line, step.node_type);
}

}  // namespace

std::vector<handlers_schema::RouteEntry> other_routes_of_path(const std::vector<handlers_schema::RouteEntry>& routes,
                                                              const handlers_schema::RouteEntry& chosen,
                                                              const std::optional<std::string>& method) {
  const std::optional<std::string> wanted_method = method ? std::optional(base::ascii_upper(*method)) : std::nullopt;
  std::vector<handlers_schema::RouteEntry> others;
  for (const handlers_schema::RouteEntry& route : routes) {
    if (route == chosen || without_trailing_slashes(route.path) != without_trailing_slashes(chosen.path)) continue;
    if (wanted_method && route.method != *wanted_method && route.method != "ANY") continue;
    others.push_back(route);
  }
  return others;
}

std::optional<handlers_schema::RouteEntry> matching_router_call(const std::vector<handlers_schema::RouteEntry>& calls,
                                                                std::string_view route_path,
                                                                const std::optional<std::string>& method) {
  const std::optional<std::string> wanted_method = method ? std::optional(base::ascii_upper(*method)) : std::nullopt;
  const std::string_view wanted = without_trailing_slashes(route_path);
  auto method_ok = [&](const handlers_schema::RouteEntry& call) {
    return !wanted_method || call.method == *wanted_method || call.method == "ANY";
  };
  for (const auto& call : calls)
    if (method_ok(call) && without_trailing_slashes(call.path) == wanted) return call;
  for (const auto& call : calls) {
    if (!method_ok(call) || call.path.empty() || call.path == "/") continue;
    const std::string_view path = without_trailing_slashes(call.path);
    if (path.size() <= wanted.size() && wanted.ends_with(path)) return call;
  }
  // A concrete request path against the route's template: "/users/7" for
  // "/users/:id", "<int:id>" or "{id}", "/list/x/" for a Django pattern.
  // The template that fixes most of the path wins, so a catch-all "/ghost/*"
  // does not take "/ghost/api/admin/tags/7" from "/ghost/api/admin/tags/:id".
  const handlers_schema::RouteEntry* best = nullptr;
  size_t best_fixed = 0;
  for (const auto& call : calls) {
    if (!method_ok(call) || !route_template_matches(call.path, route_path)) continue;
    const size_t fixed = fixed_length(call.path);
    if (!best || fixed > best_fixed) {
      best = &call;
      best_fixed = fixed;
    }
  }
  if (best) return *best;
  return std::nullopt;
}

const backend::NodeRow* route_handler_node(const handlers_schema::RouteEntry& call,
                                           const std::vector<backend::NodeRow>& nodes) {
  // A handler named in the call (or under the decorator, or by the URL
  // entry) is that function: in the route's own file first, then in a file
  // named after its module ("views.index" in views.py, "api.usersPublic.read"
  // in users-public.js), then anywhere, but only when the name is the
  // project's one function of that name: Ghost holds dozens of "edit"s, and
  // naming one of them at random sends the trace into unrelated code.
  if (!call.handler.empty() && call.handler.front() != '(') {
    const size_t dot = call.handler.rfind('.');
    const std::string name = dot == std::string::npos ? call.handler : call.handler.substr(dot + 1);
    const std::string module = dot == std::string::npos ? std::string() : call.handler.substr(0, dot);
    // A Python dotted name is a module path; in JavaScript only "users.list"
    // names a module (an imported one): "api.tags.read" walks an object of
    // another module, whose last step ("tags") says nothing of the file
    // (Ghost has five tags.js).
    const bool module_path = call.file.ends_with(".py") || module.find('.') == std::string::npos;
    const std::vector<std::string> module_files =
        module_path ? module_file_stems(module.substr(module.rfind('.') == std::string::npos ? 0 : module.rfind('.') + 1))
                    : std::vector<std::string>();
    const backend::NodeRow* best = nullptr;
    int best_rank = 4;
    int anywhere = 0;
    for (const backend::NodeRow& node : nodes) {
      if (node.name != name && !node.name.ends_with("." + name) && !node.name.ends_with("::" + name)) continue;
      if (std::ranges::find(kHandlerLabels, node.node_type) == std::end(kHandlerLabels) && node.node_type != "CLASS")
        continue;
      const int rank = same_file(node.file_path, call.file)                  ? 0
                       : in_module_file(node.file_path, module_files) ? 1
                                                                            : 2;
      if (rank == 2) ++anywhere;
      if (rank < best_rank || (rank == best_rank && best && node.file_path < best->file_path)) {
        best = &node;
        best_rank = rank;
      }
    }
    if (best && (best_rank < 2 || anywhere == 1)) return best;
  }
  // A function written in the call: the smallest node around the call.
  const backend::NodeRow* best = nullptr;
  const auto line = static_cast<std::int64_t>(call.line);
  for (const backend::NodeRow& node : nodes) {
    if (std::ranges::find(kHandlerLabels, node.node_type) == std::end(kHandlerLabels)) continue;
    if (!same_file(node.file_path, call.file)) continue;
    // The call's line is one-based, the node's rows zero-based: both compared as shown.
    if (graph::display_line(node.start_line, node.node_type) > line ||
        graph::display_line(node.end_line, node.node_type) < line)
      continue;
    if (!best || node.end_line - node.start_line < best->end_line - best->start_line) best = &node;
  }
  return best;
}

datalog_store::RouteFlowStep router_call_handler(const handlers_schema::RouteEntry& call,
                                                 const std::vector<backend::NodeRow>& nodes) {
  if (const backend::NodeRow* best = route_handler_node(call, nodes))
    return {.name = best->name, .file_path = best->file_path, .node_type = best->node_type, .layer = "controller",
            .start_line = best->start_line};
  // Not in the graph: the handler's name (or the route) at the route's own
  // line, kept as a stored row so it shows as that one-based line.
  std::string method = call.method;
  for (char& c : method)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string name = !call.handler.empty() && call.handler.front() != '(' ? call.handler
                                                                                : fmt::format("{}.{}", call.receiver, method);
  return {.name = name, .file_path = call.file, .node_type = "ROUTE", .layer = "controller",
          .start_line = graph::stored_row(static_cast<std::int64_t>(call.line))};
}

bool may_handle_route(const handlers_schema::RouteEntry& call, const backend::NodeView& node) {
  if (same_file(node.file_path, call.file)) return true;
  if (call.handler.empty() || call.handler.front() == '(') return false;
  const size_t dot = call.handler.rfind('.');
  const std::string_view name =
      dot == std::string::npos ? std::string_view(call.handler) : std::string_view(call.handler).substr(dot + 1);
  return node.name.ends_with(name);
}

base::Result<std::vector<datalog_store::RouteFlowStep>> call_steps_from(const std::string& start_id,
                                                                        const backend::Backend& graph) {
  return call_steps_from(std::vector<std::string>{start_id}, graph);
}

base::Result<std::vector<backend::NodeRow>> view_methods_called(const std::string& view_id,
                                                                const std::optional<std::string>& method,
                                                                const backend::Backend& graph) {
  std::vector<std::string> wanted = {"dispatch"};
  if (method) wanted.push_back(base::ascii_lower(*method));
  else wanted.insert(wanted.end(), {"get", "post", "put", "patch", "delete"});
  auto edges = backend::edges_where(graph, [](const backend::EdgeView& edge) {
    return edge.relation == "HAS_METHOD" || edge.relation == "EXTENDS";
  });
  if (!edges) return std::unexpected(edges.error());
  std::unordered_map<std::string_view, std::vector<std::string_view>> methods, bases;
  for (const backend::EdgeRow& edge : *edges) (edge.relation == "EXTENDS" ? bases : methods)[edge.source].push_back(edge.target);
  // The class and its bases, nearest first (a base linked only by name
  // ends at a placeholder id that has no methods).
  std::vector<std::string> classes = {view_id};
  std::set<std::string> seen = {view_id};
  for (std::size_t i = 0; i < classes.size(); ++i)
    if (auto found = bases.find(classes[i]); found != bases.end())
      for (std::string_view base : found->second)
        if (seen.emplace(base).second) classes.emplace_back(base);
  std::vector<std::string> member_ids;
  for (const std::string& owner : classes)
    if (auto found = methods.find(owner); found != methods.end())
      member_ids.insert(member_ids.end(), found->second.begin(), found->second.end());
  auto members = graph.nodes_named_or_with_ids({}, member_ids);
  if (!members) return std::unexpected(members.error());
  std::unordered_map<std::string_view, const backend::NodeRow*> by_id;
  for (const backend::NodeRow& node : *members) by_id.emplace(node.id, &node);
  // The nearest definition of each name overrides those further up.
  std::vector<backend::NodeRow> called;
  for (const std::string& name : wanted)
    for (const std::string& id : member_ids)
      if (auto node = by_id.find(id); node != by_id.end() && node->second->name == name) {
        called.push_back(*node->second);
        break;
      }
  return called;
}

base::Result<std::vector<datalog_store::RouteFlowStep>> call_steps_from(const std::vector<std::string>& start_ids,
                                                                        const backend::Backend& graph) {
  std::vector<datalog_store::RouteFlowStep> steps;
  std::set<std::string> visited(start_ids.begin(), start_ids.end());
  std::vector<std::string> frontier = start_ids;
  // Breadth first, five calls deep, each node once: as the role-based flow.
  for (int level = 1; level <= 5 && !frontier.empty(); ++level) {
    auto edges = graph.call_edges_touching(frontier, {});
    if (!edges) return std::unexpected(edges.error());
    std::unordered_map<std::string_view, std::vector<std::string_view>> callees;
    std::vector<std::string> targets;
    for (const auto& edge : *edges) {
      callees[edge.source].push_back(edge.target);
      targets.push_back(edge.target);
    }
    auto nodes = graph.nodes_named_or_with_ids({}, targets);
    if (!nodes) return std::unexpected(nodes.error());
    std::unordered_map<std::string_view, const backend::NodeRow*> by_id;
    for (const auto& node : *nodes) by_id.emplace(node.id, &node);
    std::vector<std::string> next;
    for (const std::string& source : frontier) {
      auto found = callees.find(source);
      if (found == callees.end()) continue;
      for (std::string_view target : found->second) {
        auto node = by_id.find(target);
        if (node == by_id.end() || !visited.insert(std::string(target)).second) continue;
        next.emplace_back(target);
        steps.push_back({.name = node->second->name, .file_path = node->second->file_path,
                         .node_type = node->second->node_type,
                         .layer = backend::architecture_layer("", node->second->node_type),
                         .start_line = node->second->start_line});
      }
    }
    frontier = std::move(next);
  }
  return steps;
}

std::string render_route_flow(const datalog_store::RouteFlowStep& handler,
                              const std::vector<datalog_store::RouteFlowStep>& steps,
                              const std::filesystem::path& root) {
  std::string out = fmt::format("[CONTROLLER] {} ({}:{})\n", handler.name,
                                analysis_display_path(root, handler.file_path), shown_line(handler));
  std::string_view previous = "controller";
  std::vector<std::pair<std::string_view, std::size_t>> layers;
  for (const auto& step : steps) {
    if (step.layer != previous) out += kArrow;
    previous = step.layer;
    out += fmt::format("[{}] {} ({}:{})\n", tag_of(step.layer), step.name, analysis_display_path(root, step.file_path),
                       shown_line(step));
    auto known = std::ranges::find(layers, std::string_view(step.layer), [](const auto& entry) { return entry.first; });
    if (known == layers.end()) layers.emplace_back(step.layer, 1);
    else ++known->second;
  }
  out += "```\n\n## Layers Touched\n\n";
  for (const auto& [layer, count] : layers) out += fmt::format("• {}: {} function(s)\n", layer, count);
  return out;
}

mcp::ToolResult handle_code_route_trace(mcp::McpServerState& state, const nlohmann::json& arguments,
                                        mcp::RequestContext& context) {
  const std::optional<std::string> route = handlers_core::optional_text(arguments, "route");
  if (!route) return std::unexpected(std::string("Missing route"));
  // Methods are compared in upper case, so "get" is GET.
  auto method_argument = mcp::enum_argument(arguments, "method", {"GET", "POST", "PUT", "DELETE", "PATCH"},
                                            mcp::EnumCase::IgnoreAsciiCase);
  if (!method_argument) return std::unexpected(method_argument.error());
  const std::optional<std::string> method = handlers_core::optional_text(arguments, "method");
  // "?" starts a query, except in a route pattern ("(?P<id>...)").
  const std::string_view route_path =
      route->find("(?") != std::string::npos ? std::string_view(*route) : handlers_schema::cut_query(*route);
  const std::string shown_method = method ? *method : std::string("*");

  std::string out = fmt::format("🛤️  ROUTE TRACE\n{}\n\nRoute: {} {}\n\n", rule(), shown_method, *route);
  std::optional<datalog_store::RouteFlowStep> handler;
  std::vector<datalog_store::RouteFlowStep> steps;
  std::vector<handlers_schema::RouteEntry> others;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    auto trace = (*access)->route_trace(route_path, method);
    if (!trace) return std::unexpected(trace.error().message());
    handler = std::move(trace->entry);
    steps = std::move(trace->steps);
  }
  if (!handler) {
    // No node names the route: the project's route listing (router calls,
    // decorators, URL entries, mounted prefixes joined) tells its handler.
    const std::vector<handlers_schema::RouteEntry> routes = handlers_schema::list_project_routes(state, context);
    if (auto call = matching_router_call(routes, route_path, method)) {
      auto access = handlers_core::lock_backend(state);
      if (!access) return std::unexpected(std::move(access.error()));
      // Only the nodes that could be the handler, never the whole list.
      auto nodes = backend::nodes_where(**access, [&](const backend::NodeView& node) {
        return may_handle_route(*call, node);
      });
      if (!nodes) return std::unexpected(nodes.error().message());
      handler = router_call_handler(*call, *nodes);
      if (const backend::NodeRow* node = route_handler_node(*call, *nodes)) {
        // A class-based view serves a request through the methods its
        // framework calls (Django's View.dispatch, then the method named
        // after the request's): the walk starts from those too.
        std::vector<std::string> starts = {node->id};
        if (node->node_type == "CLASS") {
          auto called = view_methods_called(node->id, method, **access);
          if (!called) return std::unexpected(called.error().message());
          for (const backend::NodeRow& member : *called) {
            starts.push_back(member.id);
            steps.push_back({.name = member.name, .file_path = member.file_path, .node_type = member.node_type,
                             .layer = "controller", .start_line = member.start_line});
          }
        }
        auto reached = call_steps_from(starts, **access);
        if (!reached) return std::unexpected(reached.error().message());
        steps.insert(steps.end(), reached->begin(), reached->end());
      }
      others = other_routes_of_path(routes, *call, method);
    }
  }

  out += fmt::format("## Request Flow\n\n```\nHTTP {} {}\n{}", shown_method, *route, kArrow);
  if (handler) {
    out += render_route_flow(*handler, steps, state.root);
    // Two routes of one path (an admin site's /login/ and auth's): the one
    // traced is the first listed; the others are named, not silently lost.
    if (!others.empty()) {
      out += fmt::format("\n{} other route(s) of this path, not traced:\n", others.size());
      for (const handlers_schema::RouteEntry& other : others)
        out += fmt::format("• {} {} → {} ({}:{})\n", other.method, other.path, other.handler, other.file, other.line);
    }
    return out;
  }
  out += "[CONTROLLER] ❌ Handler not found\n```\n\nRoute handler not found. Tried decorator-based lookup\n"
         "(NestJS) and the project's routes (router calls, Flask/FastAPI decorators, Django URL entries).\n";
  // Taken after the lock is released: the warning takes it itself.
  if (auto warning = mcp::path_mismatch_warning(state)) out += "\n" + *warning + "\n";
  return out;
}

}  // namespace handlers_analysis
