// `cvn mcp` serving by itself on standard input and output: the start-up
// of the project (root, settings, banner, server state), the preparation
// of stdio serving (log redirection, panic hook, pid file, idle watchdog,
// notification forwarders, the session on descriptors 0 and 1), and the
// serving phase that ends on end of input, SIGTERM, SIGINT or the death of
// the parent, drains the requests in flight and ends the process with
// status 0.
//
// The automatic index run, the watcher's start and the structure cache load
// run beside serving, so the protocol answers at once; tool calls wait at
// the state's start-up gate until they are done. The tool catalogue, the
// handlers and the pipeline's hooks come in through `ServerPlugins`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <string>
#include <vector>

#include "base/error.h"
#include "mcp/server_state.h"
#include "mcp/tool_call.h"
#include "mcp/tool_catalogue.h"
#include "mcp/tool_dispatcher.h"

namespace mcp {

// What the project configuration tells the start-up.
struct ProjectSettings {
  std::string backend = "datalog";  // "falkor" is the shared graph service
  std::string graph_name;
  std::string redis_host = "localhost";
  std::uint16_t redis_port = 6381;
  std::vector<std::string> exclude_paths;
};

struct StdioServerOptions {
  std::filesystem::path project_root;
  // The mode given on the command line ("none" included) is the one used;
  // without one CV_COMPRESS decides, as for the daemon's sessions.
  std::optional<std::string> compression;
  bool no_watch = false;
  std::uint64_t flush_interval_ms = 0;
};

struct ServerPlugins {
  // Loads (or creates) the project configuration; an error ends the start-up.
  std::function<base::Result<ProjectSettings>(const std::filesystem::path& root)> load_project;
  ToolCatalogue* catalogue = nullptr;  // required
  const ToolTable* tools = nullptr;    // required
  ToolCallHooks hooks;
  std::function<std::string()> api_declarations;
  // Run in order on the new state, right after it is built, before serving:
  // members owned by layers above the MCP core join the state here.
  std::vector<std::function<void(McpServerState&)>> state_steps;
};

// The canonical root, or the path as given when it cannot be resolved.
std::filesystem::path resolve_root(const std::filesystem::path& root);

// Host: FALKORDB_HOST, REDIS_HOST, then the configuration. Port: the first
// of FALKORDB_PORT and REDIS_PORT that is set, when it parses; else the
// configuration's (a bad FALKORDB_PORT does not fall through).
std::string graph_host_from_env(const ProjectSettings& config);
std::uint16_t graph_port_from_env(const ProjectSettings& config);

// The previous instance named in the pid file, only when it is alive, not
// an ancestor, not this process, its command line shows a cvn MCP client of
// this root, and its session began before this one's (`session_start`).
std::optional<pid_t> previous_instance(const std::filesystem::path& pid_file, const std::filesystem::path& root);
// "Killing previous MCP instance (pid N)", then stops it between two
// writes: SIGTERM, 2 s of grace, then, holding the writer lock, SIGKILL;
// a launcher still ending its supervised server then loses that server
// instead, and is killed only if it has not ended 5 s later.
void stop_previous_instance(pid_t previous, const std::filesystem::path& root);

// The start-up both serving modes share: the canonical root (and the
// working directory moved there), the project configuration, the settings
// from the environment, the banner on standard error and the server state,
// whose start-up work (index run, watcher, structure cache) is left running
// in the background behind the state's gate.
struct PreparedServer {
  std::filesystem::path root;
  std::shared_ptr<McpServerState> state;
};
base::Result<PreparedServer> prepare_server(const StdioServerOptions& options, const ServerPlugins& plugins);

// Never returns success: serving ends the process. Errors before serving
// are returned.
base::Status run_stdio_server(const StdioServerOptions& options, ServerPlugins plugins);

}  // namespace mcp
