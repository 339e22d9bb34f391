// Finding HTTP routes in source text without the code graph: NestJS
// controllers (whole files), and router calls, Python decorators and
// Django URL entries (lines of `rg -n` output). Each extractor appends to
// a list the caller owns, in the order met; nothing is sorted or merged.
//
// The expressions are compiled once per process; every function is pure
// and safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace handlers_schema {

struct RouteEntry {
  std::string method;  // "GET", "POST", ... or "ANY" (Django)
  std::string path;
  std::string handler;
  std::string file;    // as the search printed it
  std::uint32_t line = 0;
  friend bool operator==(const RouteEntry&, const RouteEntry&) = default;
};

void extract_nest_routes(std::string_view content, std::string_view file, std::vector<RouteEntry>& routes);
void parse_router_calls(std::string_view search_output, std::vector<RouteEntry>& routes);
void parse_python_route_decorators(std::string_view search_output, std::vector<RouteEntry>& routes);
void parse_django_paths(std::string_view search_output, std::vector<RouteEntry>& routes);

// The routes whose path contains `route` and whose method equals `method`
// (an absent filter passes every route), in list order.
std::vector<RouteEntry> routes_matching(const std::vector<RouteEntry>& routes, const std::string* route,
                                        const std::string* method);

}  // namespace handlers_schema
