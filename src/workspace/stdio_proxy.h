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

// Fails only when the connection cannot be made.
base::Status proxy_stdio_to_daemon(const std::filesystem::path& socket, int in_fd = 0, int out_fd = 1);

}  // namespace workspace
