// The tool table and the dispatcher: every tool name the server knows,
// routed by exact name to one handler.
//
// A handler receives the server state, the arguments exactly as the client
// sent them and its request's context, and gives success text or error
// text. The tool families plug their handlers in with `set_handler`; every
// name whose subsystem is not built yet answers a fixed error text that
// says so, so an agent never takes it for a real answer.
//
// The table is filled at start-up and only read afterwards; reads are
// thread-safe, `set_handler` is not.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "mcp/request_context.h"
#include "mcp/request_limit.h"
#include "mcp/server_state.h"

namespace mcp {

// Success text, or error text (which `tools/call` answers as -32603).
using ToolResult = std::expected<std::string, std::string>;

using ToolHandler =
    std::function<ToolResult(McpServerState& state, const nlohmann::json& arguments, RequestContext& context)>;

// How long one call of a tool may run, from its arguments (a command's
// own `timeout`, say). An empty function, or one that throws, gives the
// session default.
using ToolTimeLimit = std::function<RequestLimit(const nlohmann::json& arguments)>;

// A limit that does not depend on the arguments.
ToolTimeLimit fixed_tool_limit(std::chrono::milliseconds span);
// No limit: the tool's own waits bound the call.
ToolTimeLimit unlimited_tool_limit();

// The subsystems whose handlers answer the table's names.
enum class ToolSubsystem { Navigation, SourceHistory, Analysis, Refactoring, Quality, Memory, Workflow, Agenda };

std::string_view subsystem_label(ToolSubsystem subsystem);

// "{name} is not available in this build yet: the {subsystem} tools are not built."
std::string not_built_text(std::string_view name, ToolSubsystem subsystem);

struct ToolTableRow {
  std::string_view name;
  ToolSubsystem subsystem;
};

// The 128 names of the table, by subsystem.
std::span<const ToolTableRow> tool_table_rows();

// The names used only to suggest a name for an unknown one; order breaks ties.
std::span<const std::string_view> known_tool_names();

// The refusal of a call whose arguments the tool's declared input does not
// allow (an argument it does not list), or none. Filled in where the
// catalogue is known; the MCP core knows no schema of its own.
using ArgumentCheck = std::function<std::optional<std::string>(std::string_view tool, const nlohmann::json& arguments)>;

class ToolTable {
 public:
  // Every row of `tool_table_rows`, each failing with its not-built text.
  ToolTable();

  // Replaces the handler of a name of the table, and its limit (none given:
  // the session default); false for any other name.
  bool set_handler(std::string_view name, ToolHandler handler, ToolTimeLimit limit = {});
  // The limit of one call of a name with these arguments; the session
  // default for names without a limit of their own and for unknown names.
  RequestLimit limit_for(std::string_view name, const nlohmann::json& arguments) const;
  // The handler of a name (exact bytes), or none.
  const ToolHandler* find(std::string_view name) const;
  std::size_t size() const { return handlers_.size(); }

  // The one check every caller of a tool passes before its handler runs
  // (`tools/call`, scripts, the remote console); set at start-up like the
  // handlers. Without one every argument is let through.
  void set_argument_check(ArgumentCheck check) { argument_check_ = std::move(check); }
  std::optional<std::string> refused_arguments(std::string_view name, const nlohmann::json& arguments) const;

 private:
  std::map<std::string, ToolHandler, std::less<>> handlers_;
  std::map<std::string, ToolTimeLimit, std::less<>> limits_;
  ArgumentCheck argument_check_;
};

// The entry of `known_tool_names` nearest by Levenshtein distance over
// characters, when that distance is 3 or less.
std::optional<std::string_view> closest_tool_name(std::string_view name);

// The dispatcher path (scripts, the remote console agent): runs the
// handler of a table name and gives its result unchanged; an unknown name
// gives the error text with a suggestion or the `cvn.call` hint, and
// arguments the table's check refuses give its text, the handler unrun.
ToolResult dispatch_tool(const ToolTable& table, McpServerState& state, std::string_view name,
                         const nlohmann::json& arguments, RequestContext& context);

}  // namespace mcp
