// Reading the "file:line:text" lines of `rg -n` output, shared by the
// route, schema and environment extractors. Pure.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace handlers_schema {

struct SearchLine {
  std::string_view file;
  std::uint32_t line = 0;  // 0 when the line field is not a number
  std::string_view text;
};

// Lines split at "\n" (a "\r" before it dropped), each split at its first
// two ":"; lines with fewer than three parts are left out.
std::vector<SearchLine> read_search_lines(std::string_view output);

// The path ended before its first "?" or "#".
std::string_view cut_query(std::string_view path);

}  // namespace handlers_schema
