// The one `mcp_session_start` product-analytics event of a stdio server.
//
// Nothing leaves the machine unless the user configured analytics: the
// project key comes from `POSTHOG_KEY` (the build's own key is empty),
// the capture host from `POSTHOG_HOST`, and `CVN_NO_TELEMETRY` with any
// value switches the event off. Failures are ignored, never retried.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mcp {

// The build's own analytics project key: none is built in.
inline constexpr std::string_view build_analytics_key = "";

// "anonymous" for an empty identity, else its SHA-256 in hex.
std::string distinct_id(std::string_view identity);

nlohmann::json session_start_body(std::string_view api_key, std::string_view identity);

struct AnalyticsTarget {
  std::string key;
  std::string capture_url;  // ".../capture/"
};

// Where the event would go, or none when it is off or not configured.
std::optional<AnalyticsTarget> analytics_target();

// Sends the event on a detached thread when a target is configured.
void send_session_start_event(std::string identity);

}  // namespace mcp
