// How the analysis tools run rg and grep: an explicit argument list with
// the pattern after "-e", standard input on /dev/null, rg's own settings
// files ignored, and the time-out of the request (the child's process
// group dies with it). And what an exit status means: both programs exit
// with 2 on any error, one unreadable file among many included, while still
// printing every match, so printed lines are used whatever the status and
// only a run that printed nothing can count as failed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/request_context.h"

namespace handlers_core {

struct SearchRun {
  int exit_code = -1;
  std::string output;  // standard output, invalid UTF-8 replaced
};

// rg with "--no-config", "--color=never", the options, then "-e" and the
// pattern, in `cwd`. None when rg cannot be started.
std::optional<SearchRun> run_rg(const mcp::RequestContext& context, const std::filesystem::path& cwd,
                                std::vector<std::string> options, std::string pattern);

// grep with the options, then "-e", the pattern and the operands. None
// when grep cannot be started.
std::optional<SearchRun> run_grep(const mcp::RequestContext& context, std::vector<std::string> options,
                                  std::string pattern, std::vector<std::string> operands);

// A run that ended in error and printed nothing (status 0 and 1 are the
// programs' "found" and "found nothing").
bool search_failed(const SearchRun& run);

// The non-empty lines of an output, a "\r" before each "\n" dropped.
std::vector<std::string_view> output_lines(std::string_view output);

// One line of rg's "path:line:text" output, the path without "./".
struct RgHit {
  std::string_view path;
  std::int64_t line = 0;
  std::string_view text;
};

// None for a line not of that form.
std::optional<RgHit> parsed_rg_hit(std::string_view hit);

// `text` for a GNU extended regular expression: only the ERE operators
// . [ ] ( ) * + ? { } | ^ $ \ are escaped, since GNU grep reads an escaped
// letter or sign as an operator of its own ("\<" a word start).
std::string escape_ere(std::string_view text);

}  // namespace handlers_core
