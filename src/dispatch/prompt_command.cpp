#include "dispatch/prompt_command.h"

#include <variant>

#include <fmt/format.h>

#include "base/output.h"
#include "base/text.h"
#include "dispatch/mcp_serving.h"
#include "index/structure_cache.h"
#include "mcp/server_state.h"
#include "mcp/stdio_server.h"
#include "reports/common/project_graph.h"
#include "tools/memory/prompt_tools.h"
#include "tools/navigation/symbol_source.h"
#include "workspace/project_config_record.h"

namespace dispatch {
namespace {

base::Status list_components() {
  std::string out;
  for (const auto& component : handlers_prompt::builtin_components())
    out += fmt::format("{:<24}  {}\n", component.name, component.description);
  base::write_stdout(out);
  return {};
}

base::Status run_component(const cli::prompt::Run& run) {
  const std::filesystem::path root = mcp::resolve_root(run.path);
  auto config = workspace::ProjectConfig::load_or_create(root);
  if (!config) return std::unexpected(config.error());
  auto graph = backend::Backend::connect(config->backend, root, reports::watch_config_of(root, *config, 100));
  if (!graph) return std::unexpected(graph.error());
  std::shared_ptr<mcp::McpServerState> state = mcp::server_state_new(root);
  state->backend = std::make_shared<backend::Backend>(std::move(*graph));
  state->structure_cache = std::make_shared<indexing::StructureCache>(root, config->exclude_paths);
  if (auto loaded = state->structure_cache->load_or_scan_structure(); !loaded)
    base::eprint("warning: cache init failed: {}\n", loaded.error().message());
  const mcp::ServerPlugins plugins = mcp_server_plugins();
  mcp::RequestContext context = mcp::RequestContext::unlimited();
  auto rendered = handlers_prompt::code_prompt_component(*plugins.tools, *state,
                                                         {{"name", run.name}, {"target", run.target}}, context);
  if (!rendered) return base::fail("{}", rendered.error());
  // Filled from a graph that holds nothing, every slot would claim the
  // symbol is not in the codebase: that is no prompt to hand an agent.
  if (auto any = state->backend->has_nodes(); any && !*any)
    return base::fail(
        "the code graph of {} is empty: nothing is indexed yet. Open the project in your AI client (the MCP server "
        "indexes on first run) or run `cvn watch {}`, then render again",
        base::lossy_utf8(root.native()), base::lossy_utf8(root.native()));
  base::write_stdout(*rendered);
  // The prompt is still rendered for a name the graph does not know; the
  // user is told, so its not-found slots are not taken for facts.
  if (!handlers_core::shown_definition_file(*state, run.target, ""))
    base::eprint("note: no symbol '{}' in the code graph of {}; its slots say so. Find the exact name with "
                 "code_search.\n",
                 base::escape_controls(run.target), base::lossy_utf8(root.native()));
  return {};
}

}  // namespace

base::Status run_prompt(const cli::cmd::Prompt& command) {
  if (std::holds_alternative<cli::prompt::List>(command.command)) return list_components();
  return run_component(std::get<cli::prompt::Run>(command.command));
}

}  // namespace dispatch
