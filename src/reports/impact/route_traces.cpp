// Route detection and traces; see route_traces.h.
#include "reports/impact/route_traces.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include <fmt/format.h>

#include "backend/graph_service/graph_service_store.h"
#include "backend/quote_literal.h"
#include "base/atomic_file.h"
#include "base/regex.h"
#include "base/text.h"
#include "parse/line_base.h"
#include "store/datalog_store.h"

namespace analyze {

namespace {

struct RoutePatterns {
  base::Regex router;
  base::Regex decorator;
  base::Regex handle_func;
};

// For the fixed patterns of this file only: a pattern that does not compile is a programming
// error, so the process stops with a message instead of running on without route detection.
base::Regex must_compile(std::string_view pattern) {
  auto compiled = base::Regex::compile(pattern);
  if (!compiled) {
    fmt::print(stderr, "static regex: {}\n", compiled.error().one_line());
    std::abort();
  }
  return *compiled;
}

// The patterns are compiled once, on the first call; C++ makes the set-up of a local static
// thread-safe. The raw strings carry the delimiter "re" because a pattern may itself contain a
// closing bracket followed by a quote, which would end a plain raw string.
const RoutePatterns& patterns() {
  static const RoutePatterns compiled{
      must_compile(R"re(\.(get|post|put|patch|delete)\s*\(\s*['"]([^'"]+)['"])re"),
      must_compile(R"re(@\w+\.route\s*\(\s*['"]([^'"]+)['"])re"),
      must_compile(R"re(HandleFunc\s*\(\s*"([^"]+)")re"),
  };
  return compiled;
}

std::optional<RouteHit> router_call(std::string_view line) {
  auto match = patterns().router.find(line);
  if (!match) return std::nullopt;
  std::string method(match->group(1));
  // Plain letter arithmetic is enough, since the pattern's first group matches nothing but the
  // five lower-case method names: "get" becomes "GET".
  for (char& c : method) c = static_cast<char>(c - 'a' + 'A');
  return RouteHit{std::move(method), std::string(match->group(2))};
}

// The router form is tried first because it alone names its method. Decorator and HandleFunc
// routes are reported as "GET", since their patterns capture only the path.
std::optional<RouteHit> any_route(std::string_view line) {
  if (auto hit = router_call(line)) return hit;
  if (auto match = patterns().decorator.find(line)) return RouteHit{"GET", std::string(match->group(1))};
  if (auto match = patterns().handle_func.find(line)) return RouteHit{"GET", std::string(match->group(1))};
  return std::nullopt;
}

std::string last_component(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Follows a single path, not the whole call tree: each hop takes the first callee in the store's
// order that was not visited yet. If A calls A and B, and B calls A and C, the chain of A is B, C.
// A failed query or a name with no fresh callee ends it, keeping the hops found so far.
std::vector<ChainStep> call_chain(const backend::Backend& backend, const std::string& handler) {
  // Starts with the handler, so that recursion never lists it as its own callee and cycles end.
  std::set<std::string> visited = {handler};
  std::vector<ChainStep> chain;
  std::string current = handler;
  for (size_t hop = 0; hop < max_chain_hops; ++hop) {
    auto callees = callees_with_sites(backend, current);
    if (!callees) break;
    auto next = std::find_if(callees->begin(), callees->end(),
                             [&](const backend::CallSite& c) { return !visited.contains(c.name); });
    if (next == callees->end()) break;
    visited.insert(next->name);
    // Every line of the report is one-based; the stored row is not.
    const std::int64_t line = graph::display_line(next->start_line);
    // The kind is a fixed text, not looked up. A negative line is raised to 0 before the cast,
    // since -1 would turn into 4294967295.
    chain.push_back(ChainStep{next->name, "function", last_component(next->file_path),
                              static_cast<std::uint32_t>(std::max<std::int64_t>(line, 0))});
    current = next->name;
  }
  return chain;
}

}  // namespace

// The check ignores ASCII case: "src/Routes/users.ts" counts because of its directory,
// "api/users.routes.py" because of its ending.
bool is_route_file(std::string_view file) {
  const std::string lower = base::ascii_lower(file);
  if (lower.find("/routes/") != std::string::npos || lower.find("/handlers/") != std::string::npos) return true;
  // The shortest endings below have ten characters, so a shorter path cannot match.
  if (lower.size() < 10) return false;
  for (std::string_view suffix : {".routes.ts", ".routes.rs", ".routes.go", ".routes.py"})
    if (lower.ends_with(suffix)) return true;
  return false;
}

std::optional<RouteHit> route_near(std::string_view source, std::uint32_t line, std::string_view name) {
  const auto lines = base::split_lines(source);
  const size_t i = line == 0 ? 0 : line - 1;
  const size_t start = i >= 10 ? i - 10 : 0;
  const size_t end = std::min(i + 5, lines.size());
  // The topmost hit in the window wins, not the one nearest to the symbol.
  for (size_t k = start; k < end; ++k)
    if (auto hit = any_route(lines[k])) return hit;
  // Covers handlers registered far from their definition, as in router.get('/users', listUsers).
  // Only the router form is accepted here.
  for (std::string_view text : lines) {
    if (text.find(name) == std::string_view::npos) continue;
    if (auto hit = router_call(text)) return hit;
  }
  return std::nullopt;
}

base::Result<std::vector<backend::CallSite>> callees_with_sites(const backend::Backend& backend,
                                                               std::string_view name) {
  if (auto* embedded = backend.embedded_store()) return embedded->callees_with_sites(name);
  // Without an embedded store only the graph service can answer; any other store gives an error,
  // which call_chain takes as the end of the chain.
  auto* service = dynamic_cast<backend::GraphServiceStore*>(&backend.store());
  if (service == nullptr) return base::fail("the graph store has no callee query");
  // The returned columns must stay in the order name, file, line, call line that the query method
  // expects. The coalesce gives 0 for a call edge without a recorded line.
  return service->query_name_file_line_callsite(
      fmt::format("MATCH (caller)-[r:CALLS]->(callee) WHERE caller.name = '{}' RETURN callee.name, "
                  "callee.file_path, callee.start_line, coalesce(r.call_line, 0)",
                  backend::quote_literal(name)));
}

std::vector<RouteTrace> trace_routes(const std::vector<TouchedSymbol>& touched, const std::filesystem::path& project_dir,
                                     const backend::Backend& backend) {
  std::vector<RouteTrace> traces;
  std::set<std::string> seen;
  for (const auto& symbol : touched) {
    // Counts finished traces, not symbols tried, so symbols without a route do not use up the
    // limit.
    if (traces.size() >= max_route_traces) break;
    if (!is_route_file(symbol.file)) continue;
    // Only files inside the project are read.
    const std::filesystem::path relative(symbol.file);
    // Joining a directory with an absolute path drops the directory, and a ".." part can climb out
    // of it, so both kinds are skipped before the read.
    if (relative.is_absolute() ||
        std::any_of(relative.begin(), relative.end(), [](const auto& part) { return part == ".."; }))
      continue;
    auto text = base::read_file(project_dir / symbol.file);
    if (!text) continue;
    auto hit = route_near(base::lossy_utf8(*text), symbol.line, symbol.name);
    if (!hit) continue;
    // The key has no file in it: two symbols of the same name with the same method and path give
    // one trace, the first.
    if (!seen.insert(fmt::format("{}:{}:{}", symbol.name, hit->method, hit->path)).second) continue;
    traces.push_back(RouteTrace{hit->path, hit->method, symbol.name, last_component(symbol.file), symbol.line,
                                call_chain(backend, symbol.name)});
  }
  return traces;
}

}  // namespace analyze
