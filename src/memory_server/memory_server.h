// `cvn memory-server`: the self-hosted memory service. It opens one store
// from `--backend`, serves the 19 routes on the HTTP server's thread pool (each
// request on a thread of its own, so a slow store, embedding or chat call
// holds only that thread) and runs until the process is stopped.
//
// Without a token it accepts every caller, so it binds a loopback address
// only; any other address needs a token. On a loopback address it answers
// only requests naming a loopback host (a web page cannot reach it through
// a DNS name rebound to 127.0.0.1), and it never answers a browser's
// request made for a page (base/local_requests.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "memory_server/server_state.h"

namespace base::http {
class Server;
}

namespace memory_server {

struct ServerOptions {
  std::string bind = "127.0.0.1";
  std::uint16_t port = 8000;
  std::optional<std::string> token;  // --token; absent: CV_MEMOS_SERVER_TOKEN
  std::string backend = "jsonl";
};

// The token in force: `--token` when given, else the environment's; a value
// that is blank after trimming is none.
std::optional<std::string> effective_token(const std::optional<std::string>& option);

// The 19 routes behind the local-request check and the token layer.
void build_router(base::http::Server& server, const MemoryServerState& state, bool loopback_bind);

// Start-up in order, then serving until the process ends.
base::Status run_memory_server(const ServerOptions& options);

}  // namespace memory_server
