// The read-only views of one function, computed from its file's current
// text: `code_slice` (the lines that feed a variable at a line, by
// regular expressions), `code_dataflow` (def-use edges), `code_cfg`
// (blocks and control edges) and `code_cpg` (calls, control flow, data
// flow and control dependence in one text).
//
// Each locates the function in the graph (read lock only around the
// graph calls) and reads the file afterwards; nothing is kept between
// calls and nothing is written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tool_dispatcher.h"
#include "parse/cfg/cfg_records.h"
#include "parse/dataflow/def_use.h"
#include "parse/language.h"

namespace handlers_refactor {

mcp::ToolResult handle_code_slice(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult handle_code_dataflow(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult handle_code_cfg(mcp::McpServerState& state, const nlohmann::json& arguments);
mcp::ToolResult handle_code_cpg(mcp::McpServerState& state, const nlohmann::json& arguments);

// The slice of `variable` at one-based `line` of a function spanning the
// one-based lines first..last of `text` (the answer after its heading).
std::string slice_text(std::string_view text, std::string_view display, std::string_view name,
                       std::string_view variable, std::uint64_t line, std::uint64_t first, std::uint64_t last);

struct CodePropertyGraph {
  std::string symbol;
  parser::Language language = parser::Language::Unknown;
  bool supported = false;
  std::vector<std::string> callees;
  std::optional<cfg::FunctionCfg> cfg;
  std::vector<dataflow::DefUseEdge> def_use;
  std::vector<std::pair<std::string, std::string>> control_dependence;
};

// `symbol` as shown; the file's analyses look the function up by
// `defined_name` when given (a method's own name for "Owner.member"), and
// within the one-based `lines` (first, last) when given, where a function
// the syntax leaves nameless (`const f = () => ...`) is found by them.
CodePropertyGraph build_cpg(std::string symbol, parser::Language language, std::string_view source,
                            std::vector<std::string> callees, std::string_view defined_name = {},
                            std::optional<std::pair<std::uint64_t, std::uint64_t>> lines = std::nullopt);
std::string render_cpg(const CodePropertyGraph& graph);

}  // namespace handlers_refactor
