// The per-file pass list and its runner; see file_passes.h.
#include "index/file_passes.h"

#include <array>
#include <memory>

#include "analysis/config/config_resolver.h"
#include "analysis/lineage/sql_lineage_pass.h"
#include "analysis/taint/intra_file_pass.h"
#include "backend/env_flag.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/dataflow/def_use.h"
#include "parse/dataflow/dfg_language_table.h"
#include "parse/dataflow/flow_passes.h"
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

// Def-use (CV_DFG) and control flow (CV_CFG) come from one walk of one
// parse of the file, in that order; each switch still decides its own part.
FilePassOutput flow(const FilePassInput& in) {
  const dataflow::FlowPassChoice choice{.def_use = backend::env_flag_on("CV_DFG"),
                                        .control_flow = backend::env_flag_on("CV_CFG")};
  if (!choice.def_use && !choice.control_flow) return {};
  // The taint passes read the same pairs through the file's analysis, which
  // keeps them: asking it here walks the functions once for all three.
  std::optional<std::vector<taint::DefUseEdge>> pairs;
  if (const parser::Language language = cfg::pass_language(in.path_text);
      choice.def_use && in.def_use && dataflow::dfg_table(language))
    pairs = (*in.def_use)(in.content, language, std::nullopt);
  auto outputs = dataflow::flow_passes(in.path_text, in.content, in.parsed, in.tree, choice,
                                       pairs ? &*pairs : nullptr);
  FilePassOutput out{std::move(outputs.def_use.first), std::move(outputs.def_use.second)};
  out.nodes.insert(out.nodes.end(), std::make_move_iterator(outputs.control_flow.first.begin()),
                   std::make_move_iterator(outputs.control_flow.first.end()));
  out.edges.insert(out.edges.end(), std::make_move_iterator(outputs.control_flow.second.begin()),
                   std::make_move_iterator(outputs.control_flow.second.end()));
  return out;
}

FilePassOutput intra_file_taint(const FilePassInput& in) {
  static const taint::DefUseAnalysis parser_def_use = taint::parser_def_use();
  auto [nodes, edges] =
      taint::taint_intra_file(in.path_text, in.content, in.parsed, in.def_use ? *in.def_use : parser_def_use);
  return {std::move(nodes), std::move(edges)};
}

// TO FILL IN: "provenance", the agent provenance marks, once the
// provenance log reader is reachable from this library.
constexpr std::array<FilePass, 7> kFilePasses = {{
    {.name = "config_reads", .switch_name = "", .needs_project_root = false, .run = config_reads},
    {.name = "sql_lineage", .switch_name = "", .needs_project_root = false, .run = sql_lineage},
    {.name = "code_owners", .switch_name = "", .needs_project_root = true, .run = no_owners},
    {.name = "provenance", .switch_name = "", .needs_project_root = true, .run = nullptr},
    {.name = "policy", .switch_name = "", .needs_project_root = true, .run = no_policy},
    // Reads CV_DFG and CV_CFG itself (see flow above).
    {.name = "def_use_and_control_flow", .switch_name = "", .needs_project_root = false, .run = flow},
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

taint::DefUseAnalysis file_def_use(const TSTree* tree, std::string_view content) {
  struct Kept {
    std::optional<parser::Language> language;
    std::vector<dataflow::DefUseEdge> edges;
  };
  auto kept = std::make_shared<Kept>();
  return [tree, content, kept](std::string_view source, parser::Language language,
                               std::optional<std::string_view> function) {
    // Only the whole file's pairs of this very text are kept; the per-file
    // passes ask for nothing else.
    if (function || source.data() != content.data() || source.size() != content.size())
      return dataflow::def_use_edges(source, language, function);
    if (kept->language != language) {
      // As dataflow::def_use_edges over the text, without parsing it again
      // when the tree is of the language's grammar.
      kept->edges.clear();
      if (dataflow::dfg_table(language)) {
        cfg::OwnedTree holder;
        const TSNode root = cfg::tree_root_for(language, source, tree, holder);
        if (!ts_node_is_null(root)) kept->edges = dataflow::def_use_edges(root, source, language);
      }
      kept->language = language;
    }
    return kept->edges;
  };
}

void append_file_passes(const std::filesystem::path& disk_path, std::string_view content,
                        const parser::ParsedFile& parsed, graph::FileGraph& graph) {
  append_file_passes(disk_path, content, parsed, nullptr, file_def_use(nullptr, content), graph);
}

void append_file_passes(const std::filesystem::path& disk_path, std::string_view content,
                        const parser::ParsedFile& parsed, const TSTree* tree, const taint::DefUseAnalysis& def_use,
                        graph::FileGraph& graph) {
  const std::optional<std::filesystem::path> project_root = find_project_root(disk_path);
  const FilePassInput input{.path_text = parsed.file_path, .content = content, .parsed = parsed,
                            .project_root = project_root, .tree = tree, .def_use = &def_use};
  for (const FilePass& pass : kFilePasses) {
    if (pass.run == nullptr) continue;
    if (pass.needs_project_root && !project_root) continue;
    if (!pass.switch_name.empty() && !backend::env_flag_on(pass.switch_name)) continue;
    append(pass.run(input), graph);
  }
}

}  // namespace indexing
