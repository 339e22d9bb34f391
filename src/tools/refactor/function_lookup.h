// Finding one function of the graph by name for the refactoring tools: the
// `from` hint's normal form, its match against stored paths, and the
// shared locator of the flow views (`code_slice`, `code_dataflow`,
// `code_cfg`, `code_cpg`).
//
// The locator takes the shared side of the Backend lock only while the
// function list is fetched. Safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_refactor {

// Every leading "./" removed; a rest that begins with "/" as it is,
// anything else joined to the root with one "/".
std::string resolve_from_filter(const std::filesystem::path& root, std::string_view from);

// True when no filter is given, or the stored path equals the filter, ends
// with it, or the filter ends with the stored path without its leading "./"
// (plain text tests).
bool file_matches_from(std::string_view stored, const std::optional<std::string>& filter);

struct FunctionSpan {
  std::string file_path;  // as stored
  std::int64_t start_line = 0;  // zero-based rows
  std::int64_t end_line = 0;
  friend auto operator<=>(const FunctionSpan&, const FunctionSpan&) = default;
};

// The rows named exactly `name` that pass the filter (and `keep`, when
// given), sorted by path, start and end, repeats removed.
std::vector<FunctionSpan> matching_spans(const std::vector<backend::FunctionRow>& rows, std::string_view name,
                                         const std::optional<std::string>& filter,
                                         bool (*keep)(std::string_view path) = nullptr);

struct LocatedFunction {
  FunctionSpan span;
  std::filesystem::path absolute;  // the stored path joined to the root
  std::string display;             // relative to the root when under it
  // The name the file defines it by, which the file's own analyses look it
  // up by: the name asked, or a method's own name for "Owner.member".
  std::string name;
  // The node's id where the lookup went through the owner (empty otherwise):
  // the bare name alone would also match other owners' members.
  std::string member_id;
};

// The absolute and display paths of a stored path.
LocatedFunction locate_span(const std::filesystem::path& root, FunctionSpan span);

// The rows named `name` (in the files `from` names) that are second names
// of a function (`is_dir = is_file` in a class body) taken out, when one
// at least of those rows is a definition of its own: the name then means
// that definition, as code_get shows it and code_callers links its calls,
// and asking for a `line` would tell nothing apart. Two definitions with
// bodies stay two.
void drop_second_names(mcp::McpServerState& state, std::vector<backend::FunctionRow>& rows, std::string_view name,
                       const std::optional<std::string>& from);

// The definition a located function stands for when it is a second name
// (`top_alias = top`): the latest definition of the target above it in its
// file, which is what a call of the name runs; none for a function with a
// body of its own. Without it a flow view of the name found no blocks in
// its one line.
std::optional<LocatedFunction> bound_definition(mcp::McpServerState& state,
                                                const std::vector<backend::FunctionRow>& rows,
                                                const LocatedFunction& located);

// Every stored function, read under the backend's lock (or the Backend's
// failure as tool text).
std::expected<std::vector<backend::FunctionRow>, std::string> stored_functions(mcp::McpServerState& state);

// One function named `name` (or, for "Owner.member", the member the owner
// holds, as code_get finds it), or the error texts "Function '{}' not found."
// and "Function '{}' is defined in {} files. Pass `from`:\n  - {}:{}..."
// (or the Backend's failure). Among several definitions, `line` (one-based)
// picks the innermost one around it; namesakes within one file are told
// apart only so, and their error asks for it.
std::expected<LocatedFunction, std::string> locate_function(mcp::McpServerState& state, std::string_view name,
                                                            const std::optional<std::string>& from,
                                                            std::optional<std::uint64_t> line = std::nullopt);
// The same over a function list already fetched.
std::expected<LocatedFunction, std::string> locate_in(const std::filesystem::path& root,
                                                      const std::vector<backend::FunctionRow>& rows,
                                                      std::string_view name, const std::optional<std::string>& from,
                                                      std::optional<std::uint64_t> line = std::nullopt);

}  // namespace handlers_refactor
