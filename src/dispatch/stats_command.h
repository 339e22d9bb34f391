// `cvn stats`: a health and size report of one project's graph on standard
// output. For the embedded store: the database file, the node and edge
// totals and the last index; for the graph service: the service, its graph
// module, rg and git, the counts by kind, and the project's local files.
// Read-only towards the graph.
#pragma once

#include <filesystem>

#include "base/error.h"

namespace main {

// Fails only when the configuration cannot be loaded or, on the embedded
// store, when the store cannot be opened or counted.
base::Status run_stats(const std::filesystem::path& path);

}  // namespace main
