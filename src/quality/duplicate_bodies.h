// `code_duplicates`: functions whose whole text, declaration included, is
// the same once comments, indentation, line breaks and ASCII case are set
// aside, listed in groups, largest first.
//
// Stored rows are zero-based: a function on the file's first line (row 0)
// takes part, its body is rows start..end, and its line is shown counted
// from 1. Each file is read once per call.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "base/error.h"
#include "mcp/graph_tables.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"
#include "parse/comment_blanking.h"

namespace mcp {

// Comments removed in the file's style (Python's `#` and docstrings, or
// the C family's `//` and `/* */`; a marker inside a string is none: an
// "application/*+json" in a docstring once swallowed the rest of the
// body, and Python's `a // b` is code), then every white-space-separated
// token, ASCII letters lower-cased, joined by one space.
std::string normalize_body_for_duplicates(std::string_view body,
                                          parser::CommentStyle style = parser::CommentStyle::CFamily);

}  // namespace mcp

namespace handlers_quality {

struct DuplicateMember {
  std::string name;
  std::string file_path;  // as stored
  std::uint64_t start_line = 0;  // stored zero-based row
  std::uint64_t end_line = 0;
  std::uint64_t line_count = 0;
};

// One function or method as the grouping reads it: views into the store's
// rows or the kept node list, which must outlive the grouping.
struct FunctionLines {
  std::string_view name, file_path;
  std::int64_t start_line = 0, end_line = 0;  // stored zero-based rows
};

// The graph's functions and methods in the store's order (by id), and what
// keeps their texts: the kept node list when the embedded store serves and
// the list holds them so, where reading the store's rows again took
// seconds a call on a tree of hundreds of thousands of functions; the
// store's rows otherwise.
struct ListedFunctions {
  std::vector<FunctionLines> functions;
  std::vector<backend::FunctionRow> rows;
  mcp::GraphTablesAccess tables;
};
std::expected<ListedFunctions, std::string> listed_functions(mcp::McpServerState& state);

// The groups of two or more members, sorted: more members first, then the
// longer first member; ties keep the order the rows were listed in.
std::vector<std::vector<DuplicateMember>> duplicate_groups(const std::filesystem::path& root,
                                                           const std::vector<FunctionLines>& functions,
                                                           std::uint64_t min_lines);

std::string render_duplicates(const std::vector<std::vector<DuplicateMember>>& groups, std::uint64_t scanned,
                              std::uint64_t min_lines, std::uint64_t max_groups);

mcp::ToolResult code_duplicates(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_quality
