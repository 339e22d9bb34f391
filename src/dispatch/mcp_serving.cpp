// The MCP server's plugins, stdio serving and the launcher; see mcp_serving.h.
#include "dispatch/mcp_serving.h"

#include <memory>
#include <mutex>

#include "catalogue/argument_names.h"
#include "catalogue/argument_types.h"
#include "dispatch/deliberation_serving.h"
#include "dispatch/mcp_agent_files.h"
#include "cli/mcp_mode.h"
#include "cli/user_env_file.h"
#include "dispatch/served_tool_catalogue.h"
#include "dispatch/served_tool_hooks.h"
#include "mcp/agenda.h"
#include "quality/register_quality_tools.h"
#include "tools/analysis/register_analysis_tools.h"
#include "tools/memory/cloud_client.h"
#include "tools/memory/register_memory_tools.h"
#include "tools/navigation/register_tools.h"
#include "tools/refactor/register_refactor_tools.h"
#include "tools/source/register_tools.h"
#include "tools/workflow/register_plan_tools.h"
#include "tools/workflow/register_workflow_tools.h"
#include "workspace/launcher.h"
#include "workspace/project_config_record.h"
#include "workspace/project_files.h"

namespace dispatch {
namespace {

// The question tools sit below the memory tools' library, so the cloud
// client reaches them from here.
handlers_smart::MemoryDigestServices memory_digest_services() {
  return {.configured = handlers_memory::cloud_available,
          .call_key = handlers_memory::call_key,
          .memos_request = handlers_memory::memos_request,
          .cloud_digest = handlers_memory::cloud_digest,
          .load_cached_digest = handlers_memory::load_cached_digest,
          .cloud_store_digest = handlers_memory::cloud_store_digest};
}

base::Result<mcp::ProjectSettings> load_mcp_project(const std::filesystem::path& root) {
  auto config = workspace::ProjectConfig::load_or_create(root);
  // The client reads this at `initialize`: the error names the file to mend.
  if (!config) return std::unexpected(config.error());
  prepare_agent_client_files(root);
  return mcp::ProjectSettings{config->backend, config->graph_name, config->redis_host, config->redis_port,
                              config->exclude_paths};
}

// The stdio server behind the launcher's session interface. It serves the
// process's own standard input and output, whatever descriptors the
// launcher names (it names those two).
class InProcessServer final : public workspace::SessionServer {
 public:
  explicit InProcessServer(mcp::StdioServerOptions options) : options_(std::move(options)) {}
  base::Status serve(int /*in_fd*/, int /*out_fd*/) override { return serve_mcp_stdio(options_); }

 private:
  mcp::StdioServerOptions options_;
};

}  // namespace

mcp::ServerPlugins mcp_server_plugins() {
  static ServedToolCatalogue catalogue;
  // Filled in place once, on the first call, before any server reads it:
  // handlers that route to other tools keep the table's address.
  static mcp::ToolTable tools;
  static std::once_flag filled;
  std::call_once(filled, [] {
    handlers_core::register_navigation_tools(tools);
    handlers_workflow::register_build_tools(tools);
    handlers_workflow::register_plan_tools(tools);
    mcp::register_agenda_tool(tools);
    handlers_source::register_source_tools(tools, memory_digest_services());
    handlers_refactor::register_refactor_tools(tools);
    handlers_analysis::register_analysis_tools(tools);
    handlers_memory::register_memory_tools(tools);
    handlers_quality::register_quality_tools(tools);
    // Names first: a misspelt name says more than the type of its value.
    tools.set_argument_check([](std::string_view tool, const nlohmann::json& arguments) {
      if (auto unknown = mcp::unknown_argument_error(tool, arguments)) return unknown;
      return mcp::declared_type_error(tool, arguments);
    });
  });
  mcp::ServerPlugins plugins{load_mcp_project, &catalogue, &tools, served_tool_call_hooks(tools),
                            served_api_declarations()};
  plugins.state_steps.push_back([](mcp::McpServerState& state) { add_deliberation_engine(state); });
  return plugins;
}

base::Status serve_mcp_stdio(const mcp::StdioServerOptions& options) {
  return mcp::run_stdio_server(options, mcp_server_plugins());
}

base::Status launch_mcp(const cli::cmd::Mcp& command, const cli::Args& args) {
  // Settings kept in ~/.cvn/env count as the client's own (those its
  // configuration sets win): they decide whether a running daemon serves
  // under this client's settings, and reach a daemon started from here.
  // Before any thread starts.
  main::load_user_env_file();
  note_workspace_at_launch(cli::mcp_effective_path(command));
  mcp::StdioServerOptions in_process{cli::mcp_effective_path(command), command.compress, command.no_watch,
                                     args.flush_interval_ms};
  return workspace::mcp_supervisor({
      .project = cli::mcp_effective_path(command),
      .no_watch = command.no_watch,
      .supervised = command.supervised,
      .compress = command.compress,
      .make_in_process_server = [in_process] { return std::make_unique<InProcessServer>(in_process); },
  });
}

}  // namespace dispatch
