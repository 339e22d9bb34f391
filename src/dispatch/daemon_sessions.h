// The MCP server that `cvn daemon _serve` runs: the project's start-up
// once (configuration, banner, server state), then one MCP session per
// socket connection, all over that one state and the same tools that
// `cvn mcp` serves on standard input and output. The daemon runs none of
// the stdio server's own companions (pid file, log redirection, idle
// watchdog, notification forwarders, session-start event): its idle rule
// is the daemon's, and its standard error is already the daemon log.
#pragma once

#include <filesystem>

#include "base/error.h"
#include "workspace/session_server.h"

namespace dispatch {

base::Result<workspace::DaemonServer> start_daemon_server(const std::filesystem::path& root, bool no_watch);

}  // namespace dispatch
