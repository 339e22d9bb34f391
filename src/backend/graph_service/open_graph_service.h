// Opening the graph service store: up to three connection attempts with
// pauses of 0.5 s and 1 s between them, then the label indexes, created one
// statement after the other (failures of those are ignored: an index that
// exists already is one).
//
// `backend::connect_graph_service` (graph_service_connect.h) is this with
// the default options.
#pragma once

#include <chrono>
#include <memory>

#include "backend/graph_service/graph_service_store.h"
#include "backend/watch_config.h"
#include "base/error.h"

namespace backend {

struct GraphServiceOpenOptions {
  std::chrono::milliseconds statement_timeout = default_statement_timeout;
  std::chrono::milliseconds connect_timeout{5000};
};

// The labels whose nodes get indexes on id, name and file_path, in order.
inline constexpr std::string_view indexed_labels[] = {
    "FILE",    "CLASS",      "FUNCTION", "METHOD", "STRUCT", "IMPORT",    "CONTROLLER",
    "SERVICE", "REPOSITORY", "ROUTE",    "TYPE",   "ENUM",   "INTERFACE", "KNOWLEDGE"};

// An address that does not parse fails at once, without an attempt; when
// all three attempts fail, the last one's error.
base::Result<std::unique_ptr<GraphServiceStore>> open_graph_service(const WatchConfig& config,
                                                                    const GraphServiceOpenOptions& options = {});

}  // namespace backend
