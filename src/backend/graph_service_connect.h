// The seam between the Backend front and the graph-service client: the
// front builds the connection address and asks for a connected store here.
// The client lives in its own folder; this header is all the front knows.
#pragma once

#include <memory>
#include <string>

#include "backend/graph_store.h"
#include "backend/watch_config.h"
#include "base/error.h"

namespace backend {

// "redis://{host}:{port}" from the config's redis_host (unchanged) and
// redis_port (decimal).
std::string graph_service_address(const WatchConfig& config);

// Connects to the graph service named by the config (redis_host,
// redis_port, graph_name), with its connection attempts and label indexes,
// and returns the store; the client's error when it cannot.
base::Result<std::unique_ptr<GraphStore>> connect_graph_service(const WatchConfig& config);

}  // namespace backend
