// The per-file pass list and its runner; see file_passes.h.
#include "index/file_passes.h"

#include <array>

#include "analysis/config/config_resolver.h"
#include "analysis/lineage/sql_lineage_pass.h"
#include "analysis/taint/intra_file_pass.h"
#include "backend/env_flag.h"
#include "index/def_use_source.h"
#include "index/walk_filters.h"

namespace indexing {

namespace {

// Code owners and policy rules come with the analysis tools; until they are
// linked a file has no owner and no policy, so these add nothing.
FilePassOutput no_owners(const FilePassInput&) { return {}; }
FilePassOutput no_policy(const FilePassInput&) { return {}; }

FilePassOutput config_reads(const FilePassInput& in) {
  auto reads = config_resolver::resolve_config_reads(in.path_text, in.content, in.parsed);
  return {std::move(reads.nodes), std::move(reads.edges)};
}

FilePassOutput sql_lineage(const FilePassInput& in) {
  auto [nodes, edges] = db_lineage::sql_lineage_pass(in.path_text, in.content, in.parsed);
  return {std::move(nodes), std::move(edges)};
}

FilePassOutput intra_file_taint(const FilePassInput& in) {
  auto def_use = linked_def_use_analysis();
  if (!def_use) return {};
  auto [nodes, edges] = taint::taint_intra_file(in.path_text, in.content, in.parsed, *def_use);
  return {std::move(nodes), std::move(edges)};
}

// TO FILL IN as the passes land (keep the order):
//  - "provenance":    agent provenance marks (the provenance log reader is
//                     not reachable from this library yet)
//  - "def_use":       dataflow::dfg_pass
//  - "control_flow":  cfg::cfg_pass
// The taint pass runs once a def-use analysis is linked (def_use_source).
constexpr std::array<FilePass, 8> kFilePasses = {{
    {.name = "config_reads", .switch_name = "", .needs_project_root = false, .run = config_reads},
    {.name = "sql_lineage", .switch_name = "", .needs_project_root = false, .run = sql_lineage},
    {.name = "code_owners", .switch_name = "", .needs_project_root = true, .run = no_owners},
    {.name = "provenance", .switch_name = "", .needs_project_root = true, .run = nullptr},
    {.name = "policy", .switch_name = "", .needs_project_root = true, .run = no_policy},
    {.name = "def_use", .switch_name = "CV_DFG", .needs_project_root = false, .run = nullptr},
    {.name = "control_flow", .switch_name = "CV_CFG", .needs_project_root = false, .run = nullptr},
    {.name = "taint", .switch_name = "CV_TAINT", .needs_project_root = false, .run = intra_file_taint},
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
