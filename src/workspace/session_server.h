// What serves one MCP session on a pair of descriptors. The daemon runs one
// per accepted connection; the launcher and the supervised child run one on
// standard input and output. The MCP core plugs its session loop in here.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace workspace {

// Counters the daemon's idle watchdog reads and the session loop updates:
// begin_request/end_request around each request, record_tool_call after
// each `tools/call`.
struct DaemonActivity {
  std::atomic<std::int64_t> requests_in_progress{0};
  std::atomic<std::int64_t> last_activity{0};
  std::atomic<bool> quiesced{false};
  std::atomic<std::int64_t> last_tool_call{0};

  void begin_request() { requests_in_progress.fetch_add(1); }
  void end_request(std::int64_t started_at) {
    last_activity.store(started_at);
    requests_in_progress.fetch_sub(1);
  }
};

class SessionServer {
 public:
  virtual ~SessionServer() = default;
  // Serves one session until `in_fd` reaches its end; the caller owns and
  // closes both descriptors.
  virtual void serve(int in_fd, int out_fd) = 0;
};

// Until the MCP core lands: answers nothing and keeps the session open
// until its input ends.
class PlaceholderSessionServer final : public SessionServer {
 public:
  void serve(int in_fd, int out_fd) override;
};

}  // namespace workspace
