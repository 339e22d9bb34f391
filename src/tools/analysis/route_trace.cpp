// `code_route_trace`; see route_trace.h.
#include "tools/analysis/route_trace.h"

#include <algorithm>

#include <fmt/format.h>

#include "mcp/enum_argument.h"
#include "mcp/graph_snapshot.h"
#include "parse/line_base.h"
#include "tools/analysis/search_child.h"
#include "tools/analysis/taint_tool.h"
#include "tools/navigation/conventions.h"
#include "tools/source/search_lines.h"

namespace handlers_analysis {
namespace {

constexpr std::string_view kArrow = "  │\n  ▼\n";
constexpr std::string_view kRouterCall = R"(\w+\.(get|post|put|delete|patch)\s*\(\s*['"`]/)";
constexpr std::string_view kHandlerLabels[] = {"ROUTE", "METHOD", "FUNCTION"};

std::string rule() {
  std::string out;
  for (int i = 0; i < 50; ++i) out += "─";
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.ends_with('/')) path.remove_suffix(1);
  return path;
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

std::int64_t shown_line(const datalog_store::RouteFlowStep& step) {
  return graph::display_line(step.start_line, step.node_type);
}

}  // namespace

std::optional<handlers_schema::RouteEntry> matching_router_call(const std::vector<handlers_schema::RouteEntry>& calls,
                                                                std::string_view route_path,
                                                                const std::optional<std::string>& method) {
  const std::optional<std::string> wanted_method = method ? std::optional(ascii_upper(*method)) : std::nullopt;
  const std::string_view wanted = without_trailing_slashes(route_path);
  auto method_ok = [&](const handlers_schema::RouteEntry& call) {
    return !wanted_method || call.method == *wanted_method;
  };
  for (const auto& call : calls)
    if (method_ok(call) && call.path == wanted) return call;
  for (const auto& call : calls) {
    if (!method_ok(call) || call.path.empty() || call.path == "/") continue;
    const std::string_view path = without_trailing_slashes(call.path);
    if (path.size() <= wanted.size() && wanted.ends_with(path)) return call;
  }
  return std::nullopt;
}

datalog_store::RouteFlowStep router_call_handler(const handlers_schema::RouteEntry& call,
                                                 const std::vector<backend::NodeRow>& nodes) {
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
  if (best)
    return {.name = best->name, .file_path = best->file_path, .node_type = best->node_type, .layer = "controller",
            .start_line = best->start_line};
  std::string method = call.method;
  for (char& c : method)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Kept as a stored row, so it shows as the call's own one-based line.
  return {.name = fmt::format("{}.{}", call.handler, method), .file_path = call.file, .node_type = "ROUTE",
          .layer = "controller", .start_line = graph::stored_row(line)};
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
  const std::string_view route_path = handlers_schema::cut_query(*route);
  const std::string shown_method = method ? *method : std::string("*");

  std::string out = fmt::format("🛤️  ROUTE TRACE\n{}\n\nRoute: {} {}\n\n", rule(), shown_method, *route);
  std::optional<datalog_store::RouteFlowStep> handler;
  std::vector<datalog_store::RouteFlowStep> steps;
  {
    auto access = handlers_core::lock_backend(state);
    if (!access) return std::unexpected(std::move(access.error()));
    auto trace = (*access)->route_trace(route_path, method);
    if (!trace) return std::unexpected(trace.error().message());
    handler = std::move(trace->entry);
    steps = std::move(trace->steps);
    if (!handler) {
      std::vector<handlers_schema::RouteEntry> calls;
      if (auto search = run_rg(context, state.root, {"-n", "--glob", "*.ts", "--glob", "*.tsx", "--glob", "*.js"},
                               std::string(kRouterCall)))
        handlers_schema::parse_router_calls(search->output, calls);
      if (auto call = matching_router_call(calls, route_path, method)) {
        auto nodes = (*access)->all_nodes();
        if (!nodes) return std::unexpected(nodes.error().message());
        handler = router_call_handler(*call, *nodes);
      }
    }
  }

  out += fmt::format("## Request Flow\n\n```\nHTTP {} {}\n{}", shown_method, *route, kArrow);
  if (handler) return out + render_route_flow(*handler, steps, state.root);
  out += "[CONTROLLER] ❌ Handler not found\n```\n\nRoute handler not found. Tried decorator-based lookup\n"
         "(NestJS) and regex match against router.method(path).\n";
  // Taken after the lock is released: the warning takes it itself.
  if (auto warning = mcp::path_mismatch_warning(state)) out += "\n" + *warning + "\n";
  return out;
}

}  // namespace handlers_analysis
