// The state every memory-server handler sees: the one shared store and the
// configured token, both fixed at start-up and never changed.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cli/args.h"
#include "memory/graph_store/graph_store.h"

namespace memory_server {

struct MemoryServerState {
  graph_store::SharedGraphStore store;
  std::shared_ptr<const std::optional<std::string>> token;
};

// The program's version, reported by the status route.
inline constexpr const char* kServerVersion = cli::kVersion;

}  // namespace memory_server
