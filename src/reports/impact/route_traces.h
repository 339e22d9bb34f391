// Route detection and route traces of the impact report: for touched
// symbols in route and handler files, the HTTP route declared next to them
// (Express-style routers, decorator routes, Go's HandleFunc), and the
// first steps of what each route's handler calls, through the code graph.
//
// Works on the working tree's source text with three fixed patterns, not on
// the index's route nodes. Never fails: an unreadable file gives no route,
// a failed callee query ends its chain. Runs on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "base/error.h"
#include "reports/impact_report.h"

namespace analyze {

inline constexpr size_t max_route_traces = 5;
inline constexpr size_t max_chain_hops = 4;

// Whether the file (relative to the project) is a route or handler file.
bool is_route_file(std::string_view file);

// The route declared near a symbol: method (upper case) and path.
struct RouteHit {
  std::string method;
  std::string path;
};

// The route of a symbol whose one-based `line` lies in `source`: the window
// from 10 lines before to 4 after, then the lines naming the symbol.
std::optional<RouteHit> route_near(std::string_view source, std::uint32_t line, std::string_view name);

// The callees of one name as (name, file, start line, call line), in the
// store's order. On the graph service one fixed statement with the name
// quoted; on the embedded store its callee query.
base::Result<std::vector<backend::CallSite>> callees_with_sites(const backend::Backend& backend,
                                                               std::string_view name);

// At most five traces, each with at most four hops.
std::vector<RouteTrace> trace_routes(const std::vector<TouchedSymbol>& touched,
                                     const std::filesystem::path& project_dir, const backend::Backend& backend);

}  // namespace analyze
