// Connection attempts and label indexes of the graph service; see
// open_graph_service.h.
#include "backend/graph_service/open_graph_service.h"

#include <thread>

#include <spdlog/spdlog.h>

#include "backend/graph_service/redis_address.h"
#include "backend/graph_service_connect.h"

namespace backend {

namespace {

constexpr int connection_attempts = 3;
// Multiplied by the attempt number to give the pause after a failure: 500 ms after the first, 1000
// ms after the second.
constexpr std::chrono::milliseconds pause_unit{500};

// Sends 43 statements on each open: three properties for each of the 14 labels, plus
// framework_role on FUNCTION.
void create_label_indexes(const GraphServiceStore& store) {
  for (std::string_view label : indexed_labels)
    for (std::string_view property : {"id", "name", "file_path"})
      (void)store.execute(fmt::format("CREATE INDEX FOR (n:{}) ON (n.{})", label, property));
  (void)store.execute("CREATE INDEX FOR (n:FUNCTION) ON (n.framework_role)");
}

}  // namespace

base::Result<std::unique_ptr<GraphServiceStore>> open_graph_service(const WatchConfig& config,
                                                                    const GraphServiceOpenOptions& options) {
  std::string address = graph_service_address(config);
  auto settings = parse_redis_address(address);
  // Parsing stays ahead of the loop because a malformed address would fail the same way on every
  // attempt.
  if (!settings) return std::unexpected(std::move(settings.error()));
  settings->connect_timeout = options.connect_timeout;

  // Optional because a RedisConnection cannot be default-constructed; it stays empty until an
  // attempt succeeds, which is what the check after the loop relies on.
  std::optional<RedisConnection> connection;
  base::Error last_error;
  for (int attempt = 1; attempt <= connection_attempts; ++attempt) {
    auto opened = RedisConnection::open(*settings);
    if (opened) {
      if (attempt > 1) spdlog::info("Connected to graph service on attempt {}", attempt);
      connection = std::move(*opened);
      break;
    }
    spdlog::warn("Graph service connection attempt {}/{} failed: {}", attempt, connection_attempts,
                 opened.error().message());
    last_error = std::move(opened.error());
    // No pause follows the last attempt, so the final error is returned without further delay.
    if (attempt < connection_attempts) std::this_thread::sleep_for(pause_unit * attempt);
  }
  if (!connection) return base::fail(std::move(last_error));

  // The address can be moved away here because the settings hold their own copy of the host and
  // the connection is already open.
  auto store = std::make_unique<GraphServiceStore>(std::move(*connection), config.graph_name, std::move(address),
                                                   options.statement_timeout);
  create_label_indexes(*store);
  spdlog::info("Graph store initialized: {}", config.graph_name);
  return store;
}

base::Result<std::unique_ptr<GraphStore>> connect_graph_service(const WatchConfig& config) {
  auto store = open_graph_service(config);
  if (!store) return std::unexpected(std::move(store.error()));
  // The outer result is dereferenced to reach the unique_ptr, which then converts to the base type
  // and passes ownership to the caller.
  return std::unique_ptr<GraphStore>(std::move(*store));
}

}  // namespace backend
