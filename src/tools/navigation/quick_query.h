// `code_quick`: a question in plain words routed by fixed phrases to the
// navigation tool that answers it ("what calls X" to code_callers, "show X"
// to code_get, ...), with that tool's argument cut out of the question; a
// plain name search that finds nothing is retried once as a text search.
//
// The routed tools are run through the tool table by name, so each answers
// with the handler the server has for it; `code_quick` reads no graph data
// and takes no lock of its own beyond the look-ups of names in the graph.
// Safe from any number of threads.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/server_state.h"
#include "mcp/tool_dispatcher.h"

namespace handlers_core {

// Runs the named tool with the given arguments.
using ToolRunner = std::function<mcp::ToolResult(std::string_view tool, const nlohmann::json& arguments)>;

// True when the word is the name of a symbol of the graph.
using SymbolNamer = std::function<bool(std::string_view word)>;

// With `names_symbol`, the word of the question that names a symbol of the
// graph is the one asked about ("where is formatdate defined" searches
// formatdate), before any guess from the words' shapes.
mcp::ToolResult handle_code_quick(const nlohmann::json& arguments, const ToolRunner& run_tool,
                                  const SymbolNamer& names_symbol = nullptr);

// The last word of the query (punctuation trimmed) that names a symbol,
// the router's own words ("calls", "grep", "does") and stop words aside.
std::optional<std::string> graph_symbol_in(std::string_view query, const SymbolNamer& names_symbol);

// A predicate over the definitions in the server's kept copy of the graph.
SymbolNamer graph_symbol_namer(mcp::McpServerState& state);

// One of "callers", "callees", "find", "structure", "overview", "get",
// "grep", "search" for the lower-cased query.
std::string_view detect_quick_intent(std::string_view lowered_query);

// The words of the query without the stop words, joined by one space.
std::string strip_query_stop_words(std::string_view query);

// The word of the query that names a symbol, or none; `skip_words` are
// lower case.
std::optional<std::string> extract_symbol_name(std::string_view query, std::span<const std::string_view> skip_words);

// Registers `code_quick` running its tools through `table`, which must
// outlive every call of the handler.
void register_quick_query_tool(mcp::ToolTable& table);

}  // namespace handlers_core
