// The per-file pass list and its runner; see file_passes.h.
#include "index/file_passes.h"

#include <array>
#include <memory>

#include "analysis/codeowners/codeowners.h"
#include "analysis/config/config_resolver.h"
#include "analysis/lineage/sql_lineage_pass.h"
#include "analysis/policy/policy_rules.h"
#include "analysis/taint/intra_file_pass.h"
#include "backend/env_flag.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/dataflow/def_use.h"
#include "parse/dataflow/dfg_language_table.h"
#include "parse/dataflow/flow_passes.h"
#include "index/provenance_pass.h"
#include "index/walk_filters.h"

namespace indexing {

namespace {

// Runs a fixed table of analyses over one parsed file and appends the nodes and edges they return
// to that file's graph. Small adapters give the analyses one signature, and the runner takes them
// in table order, passing over those whose group, project root or switch does not fit. A
// FileDefUse shared by the run holds def-use pairs and a line table, so that the flow pass can
// leave its pairs for the taint pass after it.
FilePassOutput code_owners(const FilePassInput& in) {
  auto [nodes, edges] = codeowners::owned_by_pass(in.path_text, *in.project_root);
  return {std::move(nodes), std::move(edges)};
}

// Dereferences the project root unchecked; needs_project_root in the table is what keeps the
// runner from calling this without one.
FilePassOutput policy_rules(const FilePassInput& in) {
  auto [nodes, edges] = policy::governed_by_pass(in.path_text, *in.project_root);
  return {std::move(nodes), std::move(edges)};
}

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
// The def-use pairs found in that walk are kept for the taint passes, which
// read the same pairs.
FilePassOutput flow(const FilePassInput& in) {
  const dataflow::FlowPassChoice choice{.def_use = backend::env_flag_on("CV_DFG"),
                                        .control_flow = backend::env_flag_on("CV_CFG")};
  if (!choice.def_use && !choice.control_flow) return {};
  const parser::Language language = cfg::pass_language(in.path_text, in.content);
  // Pairs may be there already when the taint pass ran earlier on the same FileDefUse, as it can
  // when the groups are run apart. The pointer leads into that object's own list, so it must not
  // be used after the keep below replaces the list.
  const std::vector<taint::DefUseEdge>* known = in.def_use ? in.def_use->kept(language) : nullptr;
  auto outputs = dataflow::flow_passes(in.path_text, in.content, in.parsed, in.tree, choice, known);
  if (in.def_use && outputs.def_use_pairs) in.def_use->keep(language, std::move(*outputs.def_use_pairs));
  FilePassOutput out{std::move(outputs.def_use.first), std::move(outputs.def_use.second)};
  out.nodes.insert(out.nodes.end(), std::make_move_iterator(outputs.control_flow.first.begin()),
                   std::make_move_iterator(outputs.control_flow.first.end()));
  out.edges.insert(out.edges.end(), std::make_move_iterator(outputs.control_flow.second.begin()),
                   std::make_move_iterator(outputs.control_flow.second.end()));
  return out;
}

// The static analysis is built once and serves calls that bring no FileDefUse. Otherwise the
// shared one answers, with the pairs flow kept if the language is the same.
FilePassOutput intra_file_taint(const FilePassInput& in) {
  static const taint::DefUseAnalysis parser_def_use = taint::parser_def_use();
  if (!in.def_use) {
    auto [nodes, edges] = taint::taint_intra_file(in.path_text, in.content, in.parsed, parser_def_use);
    return {std::move(nodes), std::move(edges)};
  }
  auto [nodes, edges] =
      taint::taint_intra_file(in.path_text, in.content, in.parsed, in.def_use->analysis(), in.def_use->lines());
  return {std::move(nodes), std::move(edges)};
}

FilePassOutput agent_marks(const FilePassInput& in) {
  if (!in.project_root) return {};
  auto [nodes, edges] = provenance::read_agent_marks(in.path_text, *in.project_root);
  return {std::move(nodes), std::move(edges)};
}

// Order matters: flow stands before taint so that its pairs are kept by the time taint asks. An
// empty switch_name means that the runner checks no switch for the entry.
constexpr std::array<FilePass, 7> kFilePasses = {{
    {.name = "config_reads", .switch_name = "", .needs_project_root = false, .run = config_reads},
    {.name = "sql_lineage", .switch_name = "", .needs_project_root = false, .run = sql_lineage},
    {.name = "code_owners", .switch_name = "", .needs_project_root = true, .run = code_owners},
    {.name = "provenance", .switch_name = "", .needs_project_root = true, .run = agent_marks},
    {.name = "policy", .switch_name = "", .needs_project_root = true, .run = policy_rules},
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

// The lambda holds this object's address, so the object must stay in place while the analysis is
// in use. The text is recognised by address and length, not by its bytes: an equal copy elsewhere
// is analysed afresh.
FileDefUse::FileDefUse(const TSTree* tree, std::string_view content)
    : tree_(tree),
      content_(content),
      analysis_([this](std::string_view source, parser::Language language, std::optional<std::string_view> function) {
        // Only the whole file's pairs of this very text are kept; the
        // per-file passes ask for nothing else.
        if (function || source.data() != content_.data() || source.size() != content_.size())
          return dataflow::def_use_edges(source, language, function);
        return whole_text_pairs(language);
      }) {}

// Built on the first call, so a run in which nobody asks for lines does not pay for the table.
const taint::LineTable& FileDefUse::lines() const {
  if (!lines_) lines_.emplace(content_);
  return *lines_;
}

// Null means that nothing is kept for this language; a pointer to an empty list means that the
// answer is known and holds no pairs.
const std::vector<taint::DefUseEdge>* FileDefUse::kept(parser::Language language) const {
  return language_ == language ? &pairs_ : nullptr;
}

// There is room for one language: keeping pairs for a second one drops those of the first.
void FileDefUse::keep(parser::Language language, std::vector<taint::DefUseEdge> pairs) {
  language_ = language;
  pairs_ = std::move(pairs);
}

const std::vector<taint::DefUseEdge>& FileDefUse::whole_text_pairs(parser::Language language) {
  if (language_ == language) return pairs_;
  // As dataflow::def_use_edges over the text, without parsing it again when
  // the tree is of the language's grammar.
  pairs_.clear();
  if (dataflow::dfg_table(language)) {
    // Must outlive the use of root below: a node points into its tree, and the holder owns that
    // tree when it had to be parsed here.
    cfg::OwnedTree holder;
    const TSNode root = cfg::tree_root_for(language, content_, tree_, holder);
    if (!ts_node_is_null(root)) pairs_ = dataflow::def_use_edges(root, content_, language);
  }
  // Set even when there is no table or no root, so the empty list counts as the answer and the
  // next call does not try again.
  language_ = language;
  return pairs_;
}

void append_file_passes(const std::filesystem::path& disk_path, std::string_view content,
                        const parser::ParsedFile& parsed, graph::FileGraph& graph) {
  // Lives for this call only and brings no tree; flow and taint still share their pairs through
  // it.
  FileDefUse def_use(nullptr, content);
  append_file_passes(disk_path, parsed, def_use, graph);
}

void append_file_passes(const std::filesystem::path& disk_path, const parser::ParsedFile& parsed,
                        FileDefUse& def_use, graph::FileGraph& graph, PassGroup group) {
  // The disk path serves only to find the project root; the passes get the path stored in the
  // parsed file.
  const std::optional<std::filesystem::path> project_root = find_project_root(disk_path);
  // Points at locals and at the caller's objects, so a pass must not hold on to it after
  // returning.
  const FilePassInput input{.path_text = parsed.file_path, .content = def_use.content(), .parsed = parsed,
                            .project_root = project_root, .tree = def_use.tree(), .def_use = &def_use};
  for (const FilePass& pass : kFilePasses) {
    if (pass.run == nullptr) continue;
    // Skips a pass when its being flow and the group's being FlowOnly disagree. For FlowOnly, flow
    // gives true != true and runs, while taint gives false != true and is skipped; for the other
    // group both results turn round.
    if (group != PassGroup::All && (pass.run == flow) != (group == PassGroup::FlowOnly)) continue;
    if (pass.needs_project_root && !project_root) continue;
    if (!pass.switch_name.empty() && !backend::env_flag_on(pass.switch_name)) continue;
    // The graph is not part of the input, so a pass does not see there what earlier ones added.
    append(pass.run(input), graph);
  }
}

}  // namespace indexing
