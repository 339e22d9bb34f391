// The node list kept with the graph snapshot, in dump order, with the
// lookups the symbol tools make on every call: the first node of a name,
// the first node qualified by it ("Worker::run" for run), the first node
// whose name contains a text, and the searchable nodes whose lower-cased
// name contains a lower-cased text.
//
// Without it each of those calls dumped and scanned every stored node;
// here a name lookup is a hash probe and a substring scan is one pass over
// a single buffer of names. Every answer is the one a scan of the dumped
// rows in their order gives: the first row wins, list order is kept.
//
// Name lookups are binary searches over node indexes sorted by name, so
// that the whole list is a handful of flat arrays: written to a kept copy
// file and used from its mapping at the next start.
//
// Built once per snapshot rebuild and never changed afterwards but for its
// lookups, each made once on first use, so any number of threads may read
// one at a time. Neither copied nor moved.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/graph_store.h"
#include "base/error.h"
#include "mcp/flat_array.h"
#include "mcp/text_column.h"

namespace backend {
class Backend;
}

namespace mcp {

class KeptCopyWriter;
class KeptCopyReader;

// True for the node kinds the analysis passes add beside the parsed
// definitions: control-flow blocks, variables and parameters, tables,
// configuration keys, environment variables and taint sinks. A lookup by
// name prefers a definition to any of these.
inline constexpr std::array<std::string_view, 7> kPassNodeTypes = {"block",     "variable", "parameter", "table",
                                                                   "configkey", "envvar",   "taint_sink"};
bool is_pass_node_type(std::string_view node_type);

// One kept node as the tools read it.
struct KeptNode {
  std::string_view id;
  std::string_view name;
  std::string_view node_type;  // as stored
  std::string_view lowered_type;
  std::string_view file_path;
  std::int64_t start_line = 0;
  std::int64_t end_line = 0;
};

class SnapshotNodes;
// Every node of an open graph read into a list, in pieces on several
// threads where the store can cut its scan (SnapshotNodes::build_in_pieces).
base::Result<std::shared_ptr<const SnapshotNodes>> scan_snapshot_nodes(const backend::Backend& graph);
// The threads a read of the whole graph in pieces scans and joins on.
std::size_t graph_read_threads();

class SnapshotNodes {
 public:
  // The inside of a patched list (graph_snapshot_patch.h) and of its
  // view in dump order (graph_snapshot_view.h).
  struct Patch;
  struct View;
  // Hands every node row to the visit, in dump order (a Backend's
  // scan_all_nodes); the rows' texts are copied as they come.
  using NodeScan = std::function<base::Status(const std::function<void(const backend::NodeView&)>&)>;
  static base::Result<std::shared_ptr<const SnapshotNodes>> build_from(const NodeScan& scan);
  static std::shared_ptr<const SnapshotNodes> build(const std::vector<backend::NodeRow>& rows);
  // The same list from a scan cut into pieces (a Backend's
  // scan_nodes_in_pieces): each piece's rows are taken in on the thread
  // that scans it, and the pieces are joined in dump order, so the list is
  // build_from's of the same rows at a fraction of its time.
  using NodePieceScan =
      std::function<base::Result<std::vector<std::size_t>>(const backend::GraphStore::NodePieces&)>;
  static base::Result<std::shared_ptr<const SnapshotNodes>> build_in_pieces(const NodePieceScan& scan);

  // The list of `base` (a list in dump order, as the store's scans give
  // it) with the nodes of `files` as the store now holds them: `rows`,
  // every row stored under one of the files, in dump order. The base's
  // nodes stored under those files, and those bearing an id one of the rows
  // bears (an id several files share goes to the file written last), are
  // hidden. Every lookup answers as that of the whole list read again
  // would; a patched base is patched again from its own base, with the
  // files of both. Cost: the rows and a pass over the base's file paths.
  static std::shared_ptr<const SnapshotNodes> patched(std::shared_ptr<const SnapshotNodes> base,
                                                      std::set<std::string> files,
                                                      std::vector<backend::NodeRow> rows);
  // The same list brought up to date from `list` itself, patched or not:
  // `written` are the files written since `list` was made and `rows` every
  // row the store holds under them now. The rows `list` read back for its
  // other patched files are kept, but for those whose id a row of `rows`
  // now bears, so a lookup after an edit costs the written files, not
  // every file patched since the base nor a pass over the base's files.
  // Answers as patched(base, every patched file, their rows) would.
  static std::shared_ptr<const SnapshotNodes> patched_again(const std::shared_ptr<const SnapshotNodes>& list,
                                                            std::set<std::string> written,
                                                            std::vector<backend::NodeRow> rows);
  // Whether the list is a patched one, and the files patched in since its
  // base was read. A patched list's indexes run past its visible nodes
  // (hidden base nodes keep theirs): readers of every node (the tables,
  // the call graph, the kept copy file) take flattened() instead.
  bool is_patched() const { return patch_ != nullptr; }
  const std::set<std::string>& patched_files() const;
  // The list a patched list was patched from; null for one that is not.
  std::shared_ptr<const SnapshotNodes> patch_base() const;
  // A patched list's nodes of its own (those read back), as its indexes
  // in dump order, and the base's nodes it hides; none for one that is not.
  std::vector<std::uint32_t> added_nodes() const;
  std::span<const std::uint32_t> hidden_nodes() const;
  // Whether the node of this index is one of the list's: false only for a
  // base node a patched list hides.
  bool is_visible(std::size_t index) const;
  // The visible node bearing this id (the list is in id order).
  std::optional<std::size_t> index_of_id(std::string_view id) const;
  // The visible nodes as a list of their own in dump order; the list
  // itself when it is not patched. Laid out once for as long as someone
  // holds the result: the listing tables and the read ahead's rebuild lay
  // out the same patched list, and each used to hold a whole copy of its
  // own beside the other's (a gigabyte on the Linux tree).
  std::shared_ptr<const SnapshotNodes> flattened(const std::shared_ptr<const SnapshotNodes>& self) const;
  // The list flattened() gave, while someone still holds it; none otherwise.
  std::shared_ptr<const SnapshotNodes> flattened_if_held() const;
  // The visible nodes of a patched list numbered in dump order, as
  // flattened() numbers them, read through the patched list rather than
  // copied: every answer is flattened()'s, for the indexes alone (12 bytes
  // a node) instead of a second copy of every row. The listing tables
  // read this: their flat copy stood beside the snapshot's patched list
  // and its base after every write of an edit burst (a gigabyte and more
  // on the Linux tree). The list itself when it is not patched; one view
  // for as long as someone holds it. The view keeps the patched list (and
  // its base) alive, and is never saved to a kept copy file.
  std::shared_ptr<const SnapshotNodes> in_dump_order(const std::shared_ptr<const SnapshotNodes>& self) const;
  // The patched list a view of in_dump_order reads through; null for any
  // other list.
  std::shared_ptr<const SnapshotNodes> viewed_list() const;
  // Whether `other` numbers its nodes as this list's flattened() does: the
  // list itself, its flattened layout or its view.
  bool same_layout_as(const SnapshotNodes& other) const;
  // Whether the ids strictly ascend over the indexes, as the store's keys
  // do: a list read whole is walked once and the answer kept; a view in
  // dump order ascends when its base does and its merge met no id twice,
  // which the view's build notes, so a patch after every write of an edit
  // burst walks no list of millions of ids to know it. False for a
  // patched list itself (its base's nodes come first).
  bool ids_ascend() const;
  // For each node of `from`, its index in `to` (kNone where `to` has no
  // node of its id), when `to` is a view in dump order of a list patched
  // from `from` or from the base `from`'s own view reads through: read off
  // the two patches, the nodes of the common base found by position and
  // only the few others by id. None otherwise (a caller then matches the
  // lists' ids by walking both).
  static constexpr std::uint32_t kNoIndex = UINT32_MAX;
  static std::optional<std::vector<std::uint32_t>> indexes_after_patch(const SnapshotNodes& from,
                                                                       const SnapshotNodes& to);

  // Sections "nodes.*" of a kept copy, the lookups made first; and the
  // list of a copy, read from its mapping, refused when any index in it
  // points outside the list.
  void save(KeptCopyWriter& writer) const;
  static base::Result<std::shared_ptr<const SnapshotNodes>> load(const KeptCopyReader& reader);

  SnapshotNodes(const SnapshotNodes&) = delete;
  SnapshotNodes& operator=(const SnapshotNodes&) = delete;

  // Makes the lookups made on first use now (the read ahead of a server).
  void prepare_lookups() const;
  // Whether the lookup by name is made (a patched list: its base's; the
  // few rows patched in are looked up at once). Until then a lookup waits
  // for whoever makes it: seconds on a list of ten million nodes.
  bool name_lookups_made() const;

  std::size_t size() const;
  // The number of distinct file paths among the nodes (the empty one of
  // nodes that belong to no file included; see named_file_count).
  std::size_t file_count() const;
  // The same without the empty path: the number of files.
  std::size_t named_file_count() const;
  KeptNode node(std::size_t index) const;
  // The node's id alone (the tables' builds read millions of them).
  std::string_view id(std::size_t index) const;

  // The first node whose name is exactly `name`.
  std::optional<std::size_t> first_named(std::string_view name) const;
  // The first node whose name ends with "::" followed by `name`.
  std::optional<std::size_t> first_qualified_by(std::string_view name) const;
  // The first node whose name equals `name` when both are folded to ASCII
  // lower case (one pass over the names; no lookup kept for it).
  std::optional<std::size_t> first_named_ignoring_ascii_case(std::string_view name) const;
  // The first node whose name contains `text` (case-sensitive), other
  // than an IMPORT node: an import is one lineless node for the whole
  // project, named by its statement's text, and a reader shown it as the
  // symbol asked for saw line 1 of whichever file wrote it last.
  std::optional<std::size_t> first_containing(std::string_view text) const;
  // Calls `visit` with each node named exactly `name`, in list order.
  void for_each_named(std::string_view name, const std::function<void(std::size_t)>& visit) const;
  // The same two lookups over the definitions alone (nodes whose kind is
  // not a pass's, see is_pass_node_type).
  std::optional<std::size_t> first_definition_named(std::string_view name) const;
  std::optional<std::size_t> first_definition_qualified_by(std::string_view name) const;
  bool is_pass_node(std::size_t index) const;

  // The distinct file paths in order of first appearance, and the nodes of
  // each in list order; a file index is a position in this list.
  std::size_t file_index_of(std::size_t node) const;
  std::string_view file_path(std::size_t file) const;
  std::span<const std::uint32_t> nodes_of_file(std::size_t file) const;

  // Calls `visit` with each node, in list order, whose node_type is
  // neither FILE nor IMPORT and whose lower-cased name contains
  // `lowered_text`, with that lower-cased name.
  void for_each_searchable_containing(
      std::string_view lowered_text, const std::function<void(std::size_t, std::string_view)>& visit) const;

 private:
  SnapshotNodes();
  // The lookups of a list that is not patched, keeping only the nodes
  // `keep` lets through (a patched list hides some of its base's).
  using Keep = std::function<bool(std::size_t)>;
  std::optional<std::size_t> first_in(const FlatArray<std::uint32_t>& sorted, std::string_view name,
                                      const Keep& keep) const;
  std::optional<std::size_t> first_qualified_in(std::string_view name, bool definitions_only, const Keep& keep) const;
  std::optional<std::size_t> first_folded_in(std::string_view name, const Keep& keep) const;
  std::optional<std::size_t> first_containing_in(std::string_view text, const Keep& keep) const;
  // The first node of a name in one of the sorted lookups below (by_name_
  // or definitions_by_name_), in a patched list too.
  std::optional<std::size_t> first_of_sorted(FlatArray<std::uint32_t> SnapshotNodes::*sorted,
                                             std::string_view name) const;
  // The name lookups and the lower-cased names are made on first use: a
  // listing tool reads neither, and on a large graph they are a good part
  // of the list's build. A list loaded from a copy has them already.
  // `read_ahead`: made by prepare_lookups.
  void ensure_name_lookups(bool read_ahead = false) const;
  void ensure_lowered_names() const;
  // The file index of a path in a list that is not patched, through file
  // indexes sorted by path, made on first use (a patch finds its files so).
  std::optional<std::size_t> file_index_of_path(std::string_view path) const;
  // Hides in `patch` the base's nodes of the written files and those whose
  // id one of the rows bears; and the patched list over `patch` with the
  // added rows as its own list.
  static void apply_patch(Patch& patch, const std::set<std::string>& written,
                          const std::vector<backend::NodeRow>& rows);
  static std::shared_ptr<const SnapshotNodes> with_patch(std::shared_ptr<Patch> patch,
                                                         std::vector<backend::NodeRow> added_rows);
  void set_types(std::vector<std::string> stored);
  struct Node;
  // Puts the read rows in place, with the nodes of each file.
  void assemble(std::vector<std::string> types, std::vector<Node> nodes, TextColumn::Builder files, TextColumn ids,
                TextColumn names, const std::vector<std::uint32_t>& file_sizes);

  // 16 bytes a node: lines as 32-bit numbers (no source file reaches two
  // billion lines; one beyond is kept as the largest), for the records
  // stand in every node list held, twelve million of them on the Linux tree.
  struct Node {
    std::uint32_t type = 0;  // index into types_
    std::uint32_t file = 0;  // index into files_
    std::int32_t start_line = 0;
    std::int32_t end_line = 0;

    static Node of(std::uint32_t type, std::uint32_t file, std::int64_t start_line, std::int64_t end_line);
  };
  struct NodeType {
    std::string stored;
    std::string lowered;
    bool pass = false;
    // Neither FILE nor IMPORT: a node for_each_searchable_containing meets.
    bool searchable = true;
  };
  // A name a node's name qualifies: the node's name from `offset` on,
  // which follows a "::".
  struct QualifiedName {
    std::uint32_t node = 0;
    std::uint32_t offset = 0;
  };

  FlatArray<Node> nodes_;
  std::vector<NodeType> types_;
  TextColumn files_;
  TextColumn ids_;    // every node
  TextColumn names_;  // every node, as stored
  // The nodes of file f are file_nodes_[file_node_starts_[f] .. [f + 1]).
  FlatArray<std::uint32_t> file_node_starts_;
  FlatArray<std::uint32_t> file_nodes_;
  bool has_empty_path_ = false;

  mutable std::once_flag lowered_once_;
  // The lower-cased names of the searchable nodes whose name lower-casing
  // changes, and those nodes in list order; the others are searched in
  // names_. Most names of a C tree are lower case already: a column of
  // every lowered name stood beside names_ as a near copy (266 MB with its
  // starts and nodes on the Linux tree, in every node list held).
  mutable TextColumn lowered_names_;
  mutable FlatArray<std::uint32_t> lowered_node_of_;
  // Node indexes sorted by (name, index): every node, the definitions
  // alone, and the names that follow each "::" of a name.
  mutable std::once_flag lookups_once_;
  mutable FlatArray<std::uint32_t> by_name_;
  mutable FlatArray<std::uint32_t> definitions_by_name_;
  mutable FlatArray<QualifiedName> qualified_;
  mutable std::atomic<bool> lookups_made_{false};
  mutable std::atomic<int> ids_ascend_{-1};  // unknown, false, true
  mutable std::once_flag files_by_path_once_;
  mutable std::vector<std::uint32_t> files_by_path_;

  // Set in a patched list only, which then holds nothing of its own above.
  std::shared_ptr<const Patch> patch_;
  // A patched list's flattened() result, not kept alive by the list.
  mutable std::mutex flattened_mutex_;
  mutable std::weak_ptr<const SnapshotNodes> flattened_;
  // Set in a view of in_dump_order only, which then holds nothing of its
  // own above; and a patched list's view, not kept alive by the list.
  std::shared_ptr<const View> view_;
  mutable std::mutex view_mutex_;
  mutable std::weak_ptr<const SnapshotNodes> in_dump_order_;

 public:
  ~SnapshotNodes();
};

}  // namespace mcp
