// The two built-in tables that find HTTP routes and outbound HTTP client
// calls in source text of any language: route declarations written with
// decorators, attributes, annotations or router calls, and calls that send a
// request. The service map scans source lines with them.
//
// Both tables are process-wide, compiled once on first use (other threads
// wait for the first) and then only read, from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"

namespace parser {

// One table row before compiling: the pattern's prefix and, for the rare
// entry that does not end in a quoted path, its own tail.
struct HttpPatternSpec {
  std::string_view prefix;
  std::optional<std::size_t> method_group;  // absent: the method is "ANY"
  std::size_t target_group = 1;
  std::optional<std::size_t> receiver_group;
  std::string_view tail;  // empty: the quote class and the path capture
};

struct HttpPattern {
  base::Regex pattern;
  std::optional<std::size_t> method_group;
  std::size_t target_group = 1;
  std::optional<std::size_t> receiver_group;
};

// What one match says: the method text (the method group, or "ANY"), the
// path or URL, and the receiver name for entries that capture one.
struct HttpPatternMatch {
  std::string method;
  std::string target;
  std::optional<std::string> receiver;
  std::size_t begin = 0;  // byte range of the whole match
  std::size_t end = 0;
};

// The route table (14 entries) and the client table (12), in table order.
const std::vector<HttpPattern>& route_patterns();
const std::vector<HttpPattern>& client_patterns();

// Compiles rows in order; a row whose pattern does not compile is left out
// and the others keep their order.
std::vector<HttpPattern> compile_http_patterns(std::span<const HttpPatternSpec> specs);

// The first match of the entry at or after byte `start` of `text`.
std::optional<HttpPatternMatch> match_http_pattern(const HttpPattern& entry, std::string_view text,
                                                   std::size_t start = 0);

}  // namespace parser
