// The per-file pass list and its runner; see file_passes.h.
#include "index/file_passes.h"

#include <array>

#include "backend/env_flag.h"
#include "index/walk_filters.h"

namespace indexing {

namespace {

// Code owners and policy rules come with the analysis tools; until they are
// linked a file has no owner and no policy, so these add nothing.
FilePassOutput no_owners(const FilePassInput&) { return {}; }
FilePassOutput no_policy(const FilePassInput&) { return {}; }

// TO FILL IN as the passes land (keep the order):
//  - "config_reads":  config_resolver::resolve_config_reads
//  - "sql_lineage":   db_lineage::sql_lineage_pass
//  - "provenance":    agent provenance marks (the provenance log reader is
//                     not reachable from this library yet)
//  - "def_use":       dataflow::dfg_pass
//  - "control_flow":  cfg::cfg_pass
//  - "taint":         taint::taint_intra_file
constexpr std::array<FilePass, 8> kFilePasses = {{
    {.name = "config_reads", .switch_name = "", .needs_project_root = false, .run = nullptr},
    {.name = "sql_lineage", .switch_name = "", .needs_project_root = false, .run = nullptr},
    {.name = "code_owners", .switch_name = "", .needs_project_root = true, .run = no_owners},
    {.name = "provenance", .switch_name = "", .needs_project_root = true, .run = nullptr},
    {.name = "policy", .switch_name = "", .needs_project_root = true, .run = no_policy},
    {.name = "def_use", .switch_name = "CV_DFG", .needs_project_root = false, .run = nullptr},
    {.name = "control_flow", .switch_name = "CV_CFG", .needs_project_root = false, .run = nullptr},
    {.name = "taint", .switch_name = "CV_TAINT", .needs_project_root = false, .run = nullptr},
}};

void append(FilePassOutput output, graph::FileGraph& graph) {
  graph.nodes.insert(graph.nodes.end(), std::make_move_iterator(output.nodes.begin()),
                     std::make_move_iterator(output.nodes.end()));
  graph.edges.insert(graph.edges.end(), std::make_move_iterator(output.edges.begin()),
                     std::make_move_iterator(output.edges.end()));
}

}  // namespace

std::span<const FilePass> file_passes() { return kFilePasses; }

void append_file_passes(const std::filesystem::path& disk_path, std::string_view content,
                        const parser::ParsedFile& parsed, graph::FileGraph& graph) {
  const std::optional<std::filesystem::path> project_root = find_project_root(disk_path);
  const FilePassInput input{.path_text = parsed.file_path, .content = content, .parsed = parsed,
                            .project_root = project_root};
  for (const FilePass& pass : kFilePasses) {
    if (pass.run == nullptr) continue;
    if (pass.needs_project_root && !project_root) continue;
    if (!pass.switch_name.empty() && !backend::env_flag_on(pass.switch_name)) continue;
    append(pass.run(input), graph);
  }
}

}  // namespace indexing
