// What every navigation tool handler does alike: reading its arguments
// with the fixed rules, the fixed missing-argument texts, the read side of
// the Backend lock, the Backend-failure rule, the node-list name lookup and
// the numbered source lines.
//
// Handlers are plain blocking functions run on the server's worker
// threads; nothing here keeps state between calls, so every function is
// safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/backend.h"
#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

using mcp::ToolResult;
using NodeRow = backend::NodeRow;

// ---- Fixed argument messages (always error text) ----

// "Missing '{key}' argument"
std::string missing_argument(std::string_view key);
// "Missing '{key}' parameter", the wording a few tools use.
std::string missing_parameter(std::string_view key);
// The line added to an empty list of calls when no definition bears the
// name: an empty answer for a misspelt name must not read as a fact about
// the code.
std::string unknown_symbol_note(std::string_view name);
// The same for a call that gave a `file` hint (the argument as written):
// the name may be defined elsewhere, and "no symbol of that name" would be
// false, so the note says which file matched no definition.
std::string unknown_symbol_note(std::string_view name, const nlohmann::json& arguments);

// ---- Argument readers ----
// One exact (byte-wise) lookup of the key; when `arguments` is not a JSON
// object every key counts as absent.

// The value under the key, or nullptr.
const nlohmann::json* argument_value(const nlohmann::json& arguments, std::string_view key);

// A JSON string (the empty one included), else the missing-argument text.
std::expected<std::string, std::string> required_text(const nlohmann::json& arguments, std::string_view key);
// The same with the "parameter" wording of the missing text.
std::expected<std::string, std::string> required_text_parameter(const nlohmann::json& arguments,
                                                                std::string_view key);
// A non-empty JSON string, else the missing-argument text: the name of a
// symbol to look up, where an empty one would match whatever comes first.
std::expected<std::string, std::string> required_name(const nlohmann::json& arguments, std::string_view key);
// The same with the "parameter" wording of the missing text.
std::expected<std::string, std::string> required_name_parameter(const nlohmann::json& arguments,
                                                                std::string_view key);
// A JSON string, else none.
std::optional<std::string> optional_text(const nlohmann::json& arguments, std::string_view key);
std::string text_or(const nlohmann::json& arguments, std::string_view key, std::string_view fallback);

// The `file` hint a symbol tool picks its definition with, as its lookups
// match it (a part of a project path): an absolute path inside the project
// in its project-relative form, so that it matches too; the empty text when
// none is given. A path outside the project (absolute, climbing out with
// "..", or through a link) would match no project file and be passed over,
// the answer then coming from another file: it is refused with "File '{}'
// is outside the project ...", and its file is never read.
std::expected<std::string, std::string> file_hint_argument(const std::filesystem::path& root,
                                                           const nlohmann::json& arguments);

// The `path` a listing tool keeps its entries to (a part of a project
// path), read as file_hint_argument reads `file`: a path out of the project
// would keep no entry, and the empty listing would read as a fact about the
// project ("no dead code"), so it is refused with "Path '{}' is outside the
// project ...". None when absent, empty or the root itself.
std::expected<std::optional<std::string>, std::string> path_filter_argument(const std::filesystem::path& root,
                                                                            const nlohmann::json& arguments);

// A JSON integer within the signed 64-bit range (5.0, 1e2, "5" and
// 9223372036854775808 are not), else none.
std::optional<std::int64_t> optional_integer(const nlohmann::json& arguments, std::string_view key);
std::int64_t integer_or(const nlohmann::json& arguments, std::string_view key, std::int64_t fallback);
std::expected<std::int64_t, std::string> required_integer(const nlohmann::json& arguments, std::string_view key);

// A depth, a number of levels to walk: the fallback when absent, else a
// JSON integer of 0 or more. A negative or wrong-typed depth has no sound
// reading (a walk of -1 levels read as 0 answers "nothing found", which is
// a false statement about the code), so it is refused with a text that
// names the argument and what it got.
std::expected<std::uint64_t, std::string> depth_argument(const nlohmann::json& arguments, std::string_view key,
                                                         std::uint64_t fallback);

// JSON true or false, else the fallback ("true" and 1 are not booleans).
bool boolean_or(const nlohmann::json& arguments, std::string_view key, bool fallback);

// A signed count used as an unsigned one: a negative value counts as 0
// (an offset of -5 is the first page, not one past 18446744073709551611).
constexpr std::uint64_t as_count(std::int64_t value) { return value < 0 ? 0 : static_cast<std::uint64_t>(value); }

// A signed limit used as an unsigned bound: a negative value places no
// bound (-1 lists every entry), as the tools that take a `limit` promise.
constexpr std::uint64_t as_limit(std::int64_t value) {
  return value < 0 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(value);
}

// ---- The Backend ----

// The Backend held under the shared side of its lock for one call. Take it
// after the arguments are read; it is released when this goes out of scope.
struct BackendAccess {
  std::shared_lock<std::shared_mutex> lock;
  std::shared_ptr<backend::Backend> backend;
  const backend::Backend* operator->() const { return backend.get(); }
  const backend::Backend& operator*() const { return *backend; }
};

// The error text while the server has no graph open.
inline constexpr std::string_view kNoBackendText = "Graph backend is not open";

// The shared side of the Backend lock, or the no-backend error text.
std::expected<BackendAccess, std::string> lock_backend(mcp::McpServerState& state);

// A failed Backend operation as a tool's error text: the failure's message.
std::unexpected<std::string> backend_failure(const base::Error& error);

// What a stored function or method node stands for when it is a second
// name (`is_dir = is_file` in a class body, `decodestring = decode`,
// `res.set = res.header = function header`): the name of the function of
// its file it is bound to. None for a definition with a body of its own,
// and when the node's record cannot be read.
std::optional<std::string> second_name_target(const backend::Backend& backend, std::string_view id,
                                              std::string_view name);

// ---- Node-list lookups ----

// The first row resolving the name: exact name, else a name ending with
// "::" and the name, else a name containing it (each pass in list order).
std::optional<NodeRow> find_node_by_name(const std::vector<NodeRow>& rows, std::string_view name);

// ---- Source lines ----

// "{:4} | {}" of a one-based line number and its text.
std::string numbered_line(std::uint64_t number, std::string_view text);

// What follows the first "| " of a numbered line (the whole line when it
// holds none).
std::string_view numbered_source_text(std::string_view numbered);

// The file a tool argument or a stored path names: an absolute path as it
// is, any other joined to the root with one slash. This is the path shown
// in "Failed to read {}: {}".
std::string resolved_file_text(const std::filesystem::path& root, std::string_view path);

// The whole file as UTF-8 text, confined to the project root; the error
// text is "Failed to read {path}: {reason}".
std::expected<std::string, std::string> read_project_file(const std::filesystem::path& root, std::string_view path);

// The one-based lines first..last (inclusive; 0 counts as 1, a last beyond
// the end is cut) of the file as numbered text joined by "\n"; the empty
// text for an empty range. Error text as read_project_file.
ToolResult read_numbered_lines(const std::filesystem::path& root, std::string_view path, std::uint64_t first,
                               std::uint64_t last);

// The same over text already read.
std::string number_lines(std::string_view text, std::uint64_t first, std::uint64_t last);

}  // namespace handlers_core
