// Stands in for the graph-service client until it is linked in: every
// connection attempt fails with a clear error, so "falkor" is refused
// instead of half-working.
#include "backend/graph_service_connect.h"

namespace backend {

base::Result<std::unique_ptr<GraphStore>> connect_graph_service(const WatchConfig& config) {
  return base::fail("Graph service backend is not available in this build (cannot connect to {})",
                    graph_service_address(config));
}

}  // namespace backend
