// The session over the real websocket: TLS with the peer's chain and host
// name verified against the system's trusted roots (SSL_CERT_FILE honoured),
// never a fallback to unverified TLS.
#pragma once

#include <chrono>
#include <memory>

#include "mcp/server_state.h"
#include "remote/agent_loop.h"
#include "remote/console_session.h"
#include "remote/enrollment_marker_record.h"

namespace agent {

// How long the console may say nothing (connecting, in a handshake, or to a
// ping) before the session ends and the loop reconnects:
// CV_REMOTE_IDLE_TIMEOUT_SECS (1 to 86400), else this.
inline constexpr std::chrono::seconds kDefaultConsoleSilenceLimit{60};
std::chrono::seconds console_silence_limit();

// Connects to the marker's console, greets and serves. True asks the loop
// for a reconnect; false means the console closed with 4401.
bool run_session(const remote::EnrollmentMarker& marker, const std::shared_ptr<mcp::McpServerState>& state,
                 const std::shared_ptr<OutboundQueue>& queue, const ConsoleServices& services);

}  // namespace agent
