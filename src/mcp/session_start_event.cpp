// The session-start analytics event; see session_start_event.h.
#include "mcp/session_start_event.h"

#include <cstdlib>
#include <thread>

#include "base/process.h"
#include "mcp/protocol_methods.h"
#include "mcp/server_settings.h"
#include "base/sha256.h"
#include "records/json_writer.h"

namespace mcp {
namespace {

// Builds one analytics event as JSON and posts it with curl from a detached thread. The sender
// first resolves a key and URL and starts no thread when there is none. Otherwise the thread
// builds the body, with the identity hashed, and pipes it to the child process, whose result is
// discarded.
std::string_view build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__arm__)
  return "arm";
#elif defined(__riscv)
  return "riscv64";
#else
  return "unknown";
#endif
}

}  // namespace

std::string distinct_id(std::string_view identity) {
  // The same identity hashes to the same id, while all empty ones share one.
  return identity.empty() ? std::string("anonymous") : base::sha256_hex(identity);
}

nlohmann::json session_start_body(std::string_view api_key, std::string_view identity) {
  return nlohmann::json{{"api_key", api_key},
                        {"distinct_id", distinct_id(identity)},
                        {"event", "mcp_session_start"},
                        {"properties", {{"arch", build_arch()}, {"os", "linux"}, {"version", server_version}}}};
}

std::optional<AnalyticsTarget> analytics_target() {
  if (std::getenv("CVN_NO_TELEMETRY")) return std::nullopt;
  std::string key = env_text("POSTHOG_KEY").value_or("");
  // An unset and an empty variable both fall back here.
  if (key.empty()) key = std::string(build_analytics_key);
  std::string host = env_text("POSTHOG_HOST").value_or("");
  if (key.empty() || host.empty()) return std::nullopt;
  while (!host.empty() && host.back() == '/') host.pop_back();
  // Trailing slashes are already stripped, so a host ending in "//" still gets one slash before
  // "capture".
  return AnalyticsTarget{key, host + "/capture/"};
}

void send_session_start_event(std::string identity) {
  auto target = analytics_target();
  if (!target) return;
  // The thread owns copies of both values, since it can outlive this call.
  std::thread([target = *target, identity = std::move(identity)] {
    base::ProcessRequest request;
    // The body goes on standard input, so the key never shows in a process list.
    request.argv = {"curl", "-sS", "-o", "/dev/null", "--max-time", "10", "-A", "cvn/" + std::string(server_version),
                    "-H", "Content-Type: application/json", "--data-binary", "@-", target.capture_url};
    request.stdin_data = records::write_dynamic(session_start_body(target.key, identity), false);
    // Longer than curl's own 10 seconds, so curl normally gives up first.
    request.timeout = std::chrono::seconds(15);
    (void)base::run_process(request);
  }).detach();
}

}  // namespace mcp
