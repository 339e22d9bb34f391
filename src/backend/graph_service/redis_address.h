// Connection settings of the graph service client, parsed from an address
// of the form redis://host:port. Pure; safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace backend {

struct RedisSettings {
  std::string host;
  std::uint16_t port = 6379;
  // Bounds the set-up of one connection (TCP connect and the PING
  // handshake), so that an unreachable host never holds a caller for long.
  std::chrono::milliseconds connect_timeout{5000};
  bool operator==(const RedisSettings&) const = default;
};

// "redis://" followed by a host (a name, an IPv4 address or an IPv6 address
// in brackets) and an optional ":port"; an optional trailing "/" or "/db"
// is accepted and ignored. Failure texts contain "Redis URL did not parse";
// a port of 0 parses but is rejected.
base::Result<RedisSettings> parse_redis_address(std::string_view address);

}  // namespace backend
