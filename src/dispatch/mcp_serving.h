// The MCP server as this program serves it, in each of its places: the
// plugins every server runs with (project loader, served tool catalogue,
// tool table, pipeline hooks), `cvn mcp` serving standard input and output
// in this process, and the launcher that `cvn mcp` really is: it reaches
// or starts the project's daemon and relays to it, and only when no daemon
// can be used serves in process or under the restart supervisor.
//
// Standard output of `cvn mcp` carries the MCP stream only; every other
// word goes to standard error.
#pragma once

#include "base/error.h"
#include "cli/args.h"
#include "cli/commands/server_commands.h"
#include "mcp/stdio_server.h"

namespace dispatch {

// One set per process: the catalogue keeps per-server probes, the table
// its handlers.
mcp::ServerPlugins mcp_server_plugins();

// Serves in this process until the session ends; never returns success.
base::Status serve_mcp_stdio(const mcp::StdioServerOptions& options);

// `cvn mcp [PATH]` (not its self-test and registration words).
base::Status launch_mcp(const cli::cmd::Mcp& command, const cli::Args& args);

}  // namespace dispatch
