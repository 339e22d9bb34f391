// Where a module-level variable or constant is bound (Python's
// `TIMEOUT = 30`, TypeScript's `export const store = observable(..)`, Go's
// `var ErrClosed = ..`, Rust's `static NAME: ..`, C's `static struct
// kmem_cache *cachep;`): the graph keeps no node
// for one, so code_get would answer "not found", or worse show a local
// variable whose name merely holds it. The bindings are found by rg over
// the project's source files, with an explicit argument list and a
// time-out; the statement is shown to its closing bracket.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/server_state.h"

namespace handlers_core {

struct ModuleBinding {
  std::string file;  // stored form, "./pkg/a.py"
  std::uint64_t first_line = 0;
  std::uint64_t last_line = 0;
  bool declaration_only = false;  // C's `extern`: defined elsewhere
};

// The one-based line that ends the statement starting on `first` of
// `text`: where its brackets close and no backslash or open string
// carries it on (at most 400 lines on); comments are `#` ones in Python,
// `//` ones elsewhere.
std::uint64_t statement_last_line(std::string_view text, std::uint64_t first, bool python);

// The top-level bindings of `name` (an identifier; any other text finds
// none) in the files `file_hint` matches that the index takes in (not a
// dependency folder, build output or ignored path: `patterns` are the
// project's ignore patterns), in path order; none when rg cannot run.
std::vector<ModuleBinding> module_bindings(const std::filesystem::path& root, const std::vector<std::string>& patterns,
                                           std::string_view name, std::string_view file_hint);

// What a search that found no definition of `name` adds: where it is
// bound at module level ("" when nowhere), so "no matches" does not read
// as "no such name".
std::string module_bindings_note(const mcp::McpServerState& state, std::string_view name);

// code_get's answer for such a binding: the first one's numbered lines,
// where the others are, and what the graph does not track of it. None
// when `name` has no binding.
std::optional<std::string> module_binding_source(const mcp::McpServerState& state, std::string_view name,
                                                 std::string_view file_hint);

// code_signature's answer for one: its kind, place and first lines (at
// most six, as a definition's signature), or none.
std::optional<std::string> module_binding_signature(const mcp::McpServerState& state, std::string_view name,
                                                    std::string_view file_hint);

}  // namespace handlers_core
