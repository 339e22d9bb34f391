/*
 * Copies a project's configuration into the Backend's settings, with the root and flush interval
 * taken from the caller; the excluded paths become the ignore patterns, and the designated
 * initializers must keep WatchConfig's field order.
 */
#include "reports/common/project_graph.h"

namespace reports {

backend::WatchConfig watch_config_of(const std::filesystem::path& root, const workspace::ProjectConfig& config,
                                     std::uint64_t flush_interval_ms) {
  return backend::WatchConfig{.root = root,
                              .redis_host = config.redis_host,
                              .graph_name = config.graph_name,
                              .ignore_patterns = config.exclude_paths,
                              .flush_interval_ms = flush_interval_ms,
                              .redis_port = config.redis_port};
}

}  // namespace reports
