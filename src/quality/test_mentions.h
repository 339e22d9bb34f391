// `code_test_for`: the test lines that mention a symbol, by text search
// with rg over the test files of fourteen name patterns, grouped by file.
// The name is searched for as itself (its regular-expression characters
// escaped) and always after `-e`, so "-x" and "$http" are found as written;
// a substring hit (get in getter) still counts. Served, when the graph
// defines a function, method or class of that very name, the name is the
// symbol's: a line holds it as a whole word, outside a comment line (and
// in a Python, Go, JavaScript, TypeScript, Java or C file outside every
// string and comment) and outside the definitions of the name, and
// `getter` is another function's mention, not a test of `get`. "Owner.member" of a
// member the owner holds is searched for as the member's own name.
#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_quality {

// What the graph tells about a symbol's mentions.
struct SymbolReading {
  // The lines that define the name ("./file:line", one-based), which
  // mention it without testing it.
  std::set<std::string> definitions;
  // The names a file binds to whole modules (`import toml`, Go's
  // `github.com/BurntSushi/toml`, `import * as ns`): `toml.Decode(..)` is
  // the module's function, no member of an object.
  std::function<std::set<std::string>(const std::string& file)> module_names;
};

// `searched`, when given, is the word searched for in place of the name
// asked (a member's own name for "Owner.member"); the answer names both.
mcp::ToolResult code_test_for(const std::filesystem::path& root, const nlohmann::json& arguments,
                              bool as_symbol = false, std::string_view searched = {},
                              const SymbolReading* reading = nullptr);
mcp::ToolResult code_test_for(mcp::McpServerState& state, const nlohmann::json& arguments);

}  // namespace handlers_quality
