#include "dispatch/served_tool_hooks.h"

#include <map>
#include <memory>
#include <mutex>

#include <spdlog/spdlog.h>

#include "catalogue/argument_types.h"
#include "mcp/agenda.h"
#include "mcp/checkpoint.h"
#include "mcp/code_mode/agent_texts.h"
#include "mcp/code_mode/cvn_run_tool.h"
#include "mcp/output_compression.h"
#include "mcp/token_count.h"
#include "squad/budget.h"
#include "squad/roster.h"
#include "tools/memory/session_capture.h"
#include "tools/navigation/call_sites.h"

namespace dispatch {
namespace {

// The squad gate before every tool call. Which squad (if any) a served root
// belongs to costs a git call, so it is found once per root and kept; the
// budget and ledgers are read afresh on every call, so a raised limit
// counts at once.
std::function<std::optional<std::string>(const mcp::McpServerState&)> squad_budget_gate() {
  struct Squads {
    std::mutex mutex;
    std::map<std::filesystem::path, std::optional<std::filesystem::path>> root_of;
  };
  auto squads = std::make_shared<Squads>();
  return [squads](const mcp::McpServerState& state) -> std::optional<std::string> {
    std::optional<std::filesystem::path> squad_root;
    {
      std::lock_guard lock(squads->mutex);
      auto found = squads->root_of.find(state.root);
      if (found == squads->root_of.end()) {
        auto agent = squad::which_agent(state.root);
        found = squads->root_of.emplace(state.root, agent ? std::optional(agent->first) : std::nullopt).first;
      }
      squad_root = found->second;
    }
    if (!squad_root) return std::nullopt;
    return squad::squad_budget_refusal(*squad_root);
  };
}

}  // namespace

mcp::ToolCallHooks served_tool_call_hooks(const mcp::ToolTable& tools) {
  mcp::ToolCallHooks hooks;
  hooks.count_tokens = [](std::string_view text) { return mcp::count_tokens(text); };
  hooks.compress_output = [](const mcp::CompressionSettings& settings, std::string text) {
    compress::CompressionResult result = compress::compress_answer(settings, text);
    return mcp::CompressionOutcome{std::move(result.text), std::move(result.label), result.tokens_before,
                                   result.tokens_after};
  };
  // The automatic checkpoint saves through `code_checkpoint` itself, so both
  // write one record and an agent restores either the same way. It calls
  // the handler directly: its `_auto` marker is no argument an agent may
  // pass, so the dispatcher's argument check would refuse it.
  hooks.auto_checkpoint = [&tools](mcp::McpServerState& state, std::string text, mcp::RequestContext& context) {
    auto save = [&](const nlohmann::json& arguments) {
      const mcp::ToolHandler* handler = tools.find("code_checkpoint");
      return handler && (*handler)(state, arguments, context).has_value();
    };
    return checkpoint::auto_session_checkpoint(state.root, state.sessions.account(context.connection()).tokens, save, text);
  };
  hooks.budget_guard = squad_budget_gate();
  hooks.agenda_reminder = [](mcp::McpServerState& state) { return mcp::pending_reminder(state); };
  hooks.capture_tool_call = [](mcp::McpServerState& state, std::string_view tool, const nlohmann::json& arguments,
                               std::uint64_t connection) {
    handlers_memory::capture_tool_call(state, tool, arguments, connection);
  };
  hooks.read_ahead = [](mcp::McpServerState& state, std::string_view tool, const nlohmann::json& arguments) {
    try {
      handlers_core::read_ahead(state, tool, arguments);
    } catch (const std::exception& fault) {
      // The call itself reads what it needs.
      spdlog::info("Reading ahead for {} stopped: {}", tool, fault.what());
    } catch (...) {
      spdlog::info("Reading ahead for {} stopped", tool);
    }
  };
  hooks.check_arguments = mcp::required_argument_type_error;
  // Scripts record their successful calls the way `tools/call` does.
  hooks.cvn_run = mcp::make_cvn_run_handler(tools, hooks.capture_tool_call);
  return hooks;
}

std::function<std::string()> served_api_declarations() { return mcp::build_code_mode_declarations; }

}  // namespace dispatch
