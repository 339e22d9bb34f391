// One HTTP POST with a JSON body over libcurl, for the reports' outgoing
// requests (the diagram upload, the diagram model endpoint). http and https
// only, no redirects, TLS verified, nothing printed.
//
// Thread-safe: each call uses its own curl handle.
#pragma once

#include <chrono>
#include <string>

#include "base/error.h"

namespace reports_net {

struct HttpReply {
  long status = 0;
  std::string status_text;  // "404 Not Found": the code and the peer's reason phrase
  std::string body;
};

struct PostRequest {
  std::string url;
  std::string body;
  std::string user_agent;
  std::chrono::milliseconds timeout{15000};
};

// A transport failure or time-out is an error; any status is a reply.
base::Result<HttpReply> post_json(const PostRequest& request);

// The host of an http(s) address ("console.example" of
// "https://console.example:8443/x"); the whole text when it has no scheme.
std::string host_of(std::string_view url);

}  // namespace reports_net
