// A Backend over the graph service store, connected to a local test peer
// (the fake graph service or redis-server) on a port.
#pragma once

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/graph_service/graph_service_store.h"

namespace graph_service_testing {

inline std::unique_ptr<backend::GraphServiceStore> service_store(
    std::uint16_t port, std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
  auto connection = backend::RedisConnection::open({"127.0.0.1", port, std::chrono::milliseconds(1000)});
  EXPECT_TRUE(connection.has_value()) << connection.error().message();
  if (!connection) return nullptr;
  return std::make_unique<backend::GraphServiceStore>(std::move(*connection), "code",
                                                      fmt::format("redis://127.0.0.1:{}", port), timeout);
}

inline backend::Backend service_backend(std::uint16_t port) { return backend::Backend(service_store(port)); }

}  // namespace graph_service_testing
