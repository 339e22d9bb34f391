// The static Mermaid view generators of `cvn diagrams` and of the graph
// export. Each returns a complete diagram text (also for empty input),
// never fails, and reads nothing but its arguments and, for the file-based
// views, the project's files. Safe from any thread.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reports/common/report_graph.h"

namespace diagrams {

using reports::ReportGraph;

// ---- Views of the code graph ----
// Each reads the graph in a few passes over its arrays and keeps per-id
// counts in arrays of their own, never a map over every id.
std::string module_graph(const ReportGraph& graph);      // architecture
std::string call_hotspots(const ReportGraph& graph);     // hotspots
std::string import_graph(const ReportGraph& graph);      // dependency
// deadcode: the functions and methods code_dead lists as dead, its
// reading of the project's files under `root` included (an override, a
// callback, a name used as a value is not dead in one and drawn in the
// other).
std::string orphan_functions(const ReportGraph& graph, const std::filesystem::path& root);
std::string route_map(const ReportGraph& graph);         // routemap
std::string tool_map(const ReportGraph& graph);          // aiflow

// The top-level module (mermaid_text.h's module_of) of every file of the
// graph, worked out once per file: distinct names and each file's index.
struct FileModules {
  std::vector<std::string> names;
  std::vector<std::uint32_t> of_file;
};
FileModules file_modules(const ReportGraph& graph);

// Whether the node type is a function or method, in either letter case
// the walkers store.
bool is_function_type(std::string_view type);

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
