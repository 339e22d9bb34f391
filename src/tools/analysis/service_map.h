// Finding HTTP routes and outbound HTTP calls in source text, and matching
// a route pattern against a call path: the scanner behind
// `code_service_map`. The pattern tables are the program's own (PCRE2),
// compiled once per process on first use and shared read-only; every
// function is pure and safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace service_map {

struct ServiceEndpoint {
  std::string method;  // upper case, or "ANY"
  std::string path;    // normalised: leading "/", no host, query, fragment or trailing "/"
  std::uint32_t line = 0;  // one-based
  bool operator==(const ServiceEndpoint&) const = default;
};

// Trimmed; a URL loses its scheme and host (nothing usable without a path
// after the host); cut at "?" or "#"; given a leading "/"; trailing "/"
// removed down to "/". Empty when nothing usable remains.
std::string normalize_path(std::string_view text);

// Trimmed and upper case; "ANY" and "REQUEST" both give "ANY".
std::string normalize_method(std::string_view text);

// The outbound calls with a literal path or URL ("/..." or "http...").
std::vector<ServiceEndpoint> extract_outbound_calls(std::string_view text);

// The route declarations; a decorator's `methods=[...]` list gives one
// route per method it names.
std::vector<ServiceEndpoint> extract_routes(std::string_view text);

// Piece by piece at "/": "*" matches the rest, ":id", "<id>" and "{id}" any
// non-empty piece (Django's "<int:id>" digits only), anything else itself;
// both must end together.
bool route_matches(std::string_view route_path, std::string_view call_path);

// Whether a route path holds a "*" or parameter piece; a route without
// one matches exactly the calls of its own path.
bool has_pattern_piece(std::string_view route_path);

// Either empty, either "ANY", or equal, all in any ASCII case.
bool methods_agree(std::string_view route_method, std::string_view call_method);

}  // namespace service_map
