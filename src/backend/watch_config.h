// WatchConfig: the settings of one watch or index run, filled by the
// commands from their options, the environment or the project
// configuration, and handed to the Backend openers, the index run and the
// watch loop. Plain value; nothing here reads the environment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace backend {

struct WatchConfig {
  std::filesystem::path root;                // the project root
  std::string redis_host;                    // graph service host
  std::string graph_name;                    // graph service graph
  std::vector<std::string> ignore_patterns;  // base ignore patterns
  std::uint64_t flush_interval_ms = 100;     // structure cache flush period
  std::uint16_t redis_port = 0;              // graph service port
};

}  // namespace backend
