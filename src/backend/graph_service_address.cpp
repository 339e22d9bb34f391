// See graph_service_connect.h: the address half, shared by the front and the
// client so both name the service the same way.
#include <fmt/format.h>

#include "backend/graph_service_connect.h"

namespace backend {

std::string graph_service_address(const WatchConfig& config) {
  return fmt::format("redis://{}:{}", config.redis_host, config.redis_port);
}

}  // namespace backend
