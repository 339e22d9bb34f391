// Relays a client's standard input and output to the daemon's socket, byte
// for byte, without reading the protocol. When the daemon ends the session
// while the client is still connected, the client gets one notice line.
#pragma once

#include <filesystem>
#include <string>

#include "base/error.h"

namespace workspace {

// The notice line (with its line feed) sent when the daemon hangs up first.
std::string session_ended_notice();

// Fails only when the connection cannot be made. When `stop_fd` turns
// readable (a signalfd of the stop signals, say), the relay ends at once:
// the connection is closed, so the daemon ends that session, and the
// client reads the end of its stream.
base::Status proxy_stdio_to_daemon(const std::filesystem::path& socket, int in_fd = 0, int out_fd = 1,
                                   int stop_fd = -1);

}  // namespace workspace
