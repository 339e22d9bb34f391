// Opening a project's graph for the report commands: the Backend settings
// taken from the project configuration. The Backend itself decides between
// the embedded store and the graph service.
#pragma once

#include <filesystem>

#include "backend/backend.h"
#include "backend/watch_config.h"
#include "workspace/project_config_record.h"

namespace reports {

backend::WatchConfig watch_config_of(const std::filesystem::path& root, const workspace::ProjectConfig& config,
                                     std::uint64_t flush_interval_ms = 100);

}  // namespace reports
