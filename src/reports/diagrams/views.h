// The static Mermaid view generators of `cvn diagrams` and of the graph
// export. Each returns a complete diagram text (also for empty input),
// never fails, and reads nothing but its arguments and, for the file-based
// views, the project's files. Safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "backend/graph_store.h"

namespace diagrams {

using backend::EdgeRow;
using backend::NodeRow;

// ---- Views of the code graph ----
std::string module_graph(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges);     // architecture
std::string call_hotspots(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges);    // hotspots
std::string import_graph(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges);     // dependency
std::string orphan_functions(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges);  // deadcode
std::string route_map(const std::vector<NodeRow>& nodes, const std::vector<EdgeRow>& edges);        // routemap
std::string tool_map(const std::vector<NodeRow>& nodes);                                            // aiflow

// ---- Views of the project's files ----
// True when the entry's path below `root` has a component equal to an
// exclusion entry (its leading and trailing "/" removed; empty entries
// ignored), or its first component begins with ".". The root itself is
// never excluded.
bool is_excluded(const std::filesystem::path& root, const std::filesystem::path& entry,
                 const std::vector<std::string>& exclude_paths);
std::string language_pie(const std::filesystem::path& root, const std::vector<std::string>& exclude_paths);  // languages
std::string page_flow(const std::filesystem::path& root, const std::vector<std::string>& exclude_paths);     // userflow
std::string compose_services(const std::filesystem::path& root);                                          // systemdesign

}  // namespace diagrams
