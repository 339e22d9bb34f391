// The per-file analysis passes of the indexing road: what is added to one
// parsed file's graph after `graph::build_file_graph`, in a fixed order, by
// the bulk index pool and the watcher's per-file pass alike (one list, so
// both write the same graph for the same file).
//
// Order: configuration and environment reads, SQL lineage; then, when the
// file lies in a project (a folder holding `.cvn` or `.git` above it), code
// owners, agent provenance and policy rules; then def-use (switch CV_DFG),
// control flow (CV_CFG) and intra-file taint (CV_TAINT). The switches are
// read for every file through `backend::env_flag_on`, so a change applies
// to the next file without a restart. Each pass's nodes are appended, then
// its edges.
//
// Threads: pure per call apart from the passes' own caches; safe to run on
// several files at once.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "analysis/taint/def_use_input.h"
#include "analysis/taint/line_table.h"
#include "parse/code_records.h"
#include "parse/file_graph.h"

namespace indexing {

class FileDefUse;

// What a pass sees of one file. `path_text` is the parse result's own path
// (the stored form, "./src/a.py"), from which the file's node ids are made.
struct FilePassInput {
  std::string_view path_text;
  std::string_view content;
  const parser::ParsedFile& parsed;
  // The folder holding `.cvn` or `.git` nearest above the file; only the
  // project-level passes read it.
  const std::optional<std::filesystem::path>& project_root;
  // The tree `parsed` was read from, when the caller still holds it (null:
  // a pass that walks the tree parses afresh).
  const TSTree* tree = nullptr;
  // The def-use pairs of the file's text, worked out once per file for the
  // passes that read them (of `content` over `tree`).
  FileDefUse* def_use = nullptr;
};

struct FilePassOutput {
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> edges;
};

using FilePassFunction = FilePassOutput (*)(const FilePassInput&);

struct FilePass {
  std::string_view name;
  // Empty: always runs. Otherwise the switch that turns it off.
  std::string_view switch_name;
  // Runs only when a project root was found.
  bool needs_project_root = false;
  // Null while the pass is not linked into this build: it adds nothing.
  FilePassFunction run = nullptr;
};

// The passes in the order they run.
std::span<const FilePass> file_passes();

// Runs every pass of `file_passes()` whose switch is on over the file and
// appends what each returns to `graph`. `disk_path` is where the file is
// on disk (for the project-root lookup); `parsed.file_path` is the path
// text handed to the passes. Never fails: a pass that cannot work adds
// nothing.
void append_file_passes(const std::filesystem::path& disk_path, std::string_view content,
                        const parser::ParsedFile& parsed, graph::FileGraph& graph);

// The def-use pairs and numbered lines of one file's text: the pairs of the
// whole text in a language are worked out over `tree` (or a fresh parse
// when it is not of the language's grammar) on first use and kept, since
// the passes ask for the same text again; any other question goes to the
// parser's analysis. The tree and text must outlive it. One thread only.
class FileDefUse {
 public:
  FileDefUse(const TSTree* tree, std::string_view content);
  FileDefUse(const FileDefUse&) = delete;
  FileDefUse& operator=(const FileDefUse&) = delete;

  const TSTree* tree() const { return tree_; }
  std::string_view content() const { return content_; }

  // The analysis as the taint passes take it.
  const taint::DefUseAnalysis& analysis() const { return analysis_; }
  // The text's numbered lines, which the taint passes read too; made on
  // first use.
  const taint::LineTable& lines() const;

  // The kept pairs of the whole text in `language`; null when none are kept.
  const std::vector<taint::DefUseEdge>* kept(parser::Language language) const;
  // Keeps the whole text's pairs in `language`, worked out by a pass that
  // walked the same tree anyway (as dataflow::def_use_edges gives them).
  void keep(parser::Language language, std::vector<taint::DefUseEdge> pairs);

 private:
  const std::vector<taint::DefUseEdge>& whole_text_pairs(parser::Language language);

  const TSTree* tree_;
  std::string_view content_;
  std::optional<parser::Language> language_;
  std::vector<taint::DefUseEdge> pairs_;
  taint::DefUseAnalysis analysis_;
  mutable std::optional<taint::LineTable> lines_;
};

// The same over the tree and text `def_use` holds (the tree `parsed` was
// read from, which the caller vouches was parsed from that text), so no pass
// parses the text again; the def-use pairs are shared with the caller.
// Which passes a call runs: all, all but def-use and control flow, or
// those only. The watcher writes a file's symbols before its flow rows
// (datalog_store::DatalogStore::FileRows) and runs the flow passes between
// the two writes; run in either order, the passes add the same rows, since
// the def-use pairs are worked out once on `def_use` whichever pass asks
// first.
enum class PassGroup { All, AllButFlow, FlowOnly };
void append_file_passes(const std::filesystem::path& disk_path, const parser::ParsedFile& parsed,
                        FileDefUse& def_use, graph::FileGraph& graph, PassGroup group = PassGroup::All);

}  // namespace indexing
