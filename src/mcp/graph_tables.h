// The whole graph as the listing tools read it, kept beside the call-graph
// snapshot: every node in dump order (with the per-name and per-file
// lookups of `SnapshotNodes`), every edge in dump order with its ends as
// indexes into one table of ids, and the graph's counts.
//
// Without it each listing call (overview, structure, table of contents,
// map, hot spots, summary, related code, file listing) dumped and scanned
// every node and edge of the graph. The tables are built once per graph
// generation (and project) and never changed afterwards; what a tool
// derives from them once (a ranking, per-file counts, a rendered text) is
// kept with them in `derived`, so it too lives exactly as long as the graph
// it was computed from. Every answer read from them is the one a scan of
// the dumped rows in their order gives.
//
// Any number of threads may read one set of tables at a time; `derived`
// locks itself.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "backend/graph_store.h"
#include "mcp/flat_array.h"
#include "mcp/graph_snapshot_nodes.h"
#include "mcp/text_column.h"

namespace mcp {

struct McpServerState;

class GraphTables {
 public:
  // One distinct id met as a node's id or an edge's end, in order of
  // first appearance (nodes first, then edge ends in edge order).
  struct Endpoint {
    std::string_view id;
    // The first and the last node of that id in list order; none for an
    // id only edges name (a call placeholder).
    std::optional<std::uint32_t> first_node;
    std::optional<std::uint32_t> last_node;
  };
  // 8 bytes an edge, where three 32-bit numbers took 12: every set of
  // tables holds one per edge (16M on the Linux tree), and a patch holds
  // the old and the new side by side. Tables of a graph past either bound
  // are not made (an error).
  static constexpr std::size_t kMostEndpoints = std::size_t{1} << 28;
  static constexpr std::size_t kMostRelations = std::size_t{1} << 8;
  struct Edge {
    std::uint64_t source : 28;    // endpoint index
    std::uint64_t target : 28;    // endpoint index
    std::uint64_t relation : 8;   // index into relations()
  };
  static_assert(sizeof(Edge) == 8);
  // Whether an edge of these numbers is within the bounds above.
  static bool edge_fits(std::uint64_t source, std::uint64_t target, std::uint64_t relation) {
    return source < kMostEndpoints && target < kMostEndpoints && relation < kMostRelations;
  }
  // The edge of these numbers, which must fit.
  static Edge edge_of(std::uint32_t source, std::uint32_t target, std::uint32_t relation) {
    return Edge{.source = source, .target = target, .relation = relation};
  }

  // `has_edges` and `has_counts` say whether `edges` and `counts` are the
  // graph's or left empty because no reader asked for them yet.
  // Hands every edge to the visit, in dump order (a Backend's
  // scan_all_edges).
  using EdgeScan = std::function<base::Status(const std::function<void(const backend::EdgeView&)>&)>;
  static base::Result<std::shared_ptr<const GraphTables>> build(std::shared_ptr<const SnapshotNodes> nodes,
                                                                const EdgeScan& edges, backend::GraphCounts counts,
                                                                bool has_edges = true, bool has_counts = true);

  // The same tables, edges included, from an edge scan cut into pieces (a
  // Backend's scan_edges_in_pieces): each piece's edges are taken in on
  // the thread that scans it and the pieces joined in dump order, so the
  // tables are build's of the same rows. `call_lines`, when given, gets
  // every edge's call line in that order.
  using EdgePieceScan =
      std::function<base::Result<std::vector<std::size_t>>(const backend::GraphStore::EdgePieces&)>;
  static base::Result<std::shared_ptr<const GraphTables>> build_in_pieces(
      std::shared_ptr<const SnapshotNodes> nodes, const EdgePieceScan& edges, backend::GraphCounts counts,
      bool has_counts = true, std::vector<std::int64_t>* call_lines = nullptr);

  // The tables of `nodes` made from `earlier`, tables with edges of an
  // older graph, without reading every edge again: the edges going out of
  // `replaced` (sorted ids: the nodes written since, the callers relinked
  // since, the sources of edges into written nodes) are `replacing` (every
  // edge the store now holds out of them), and every other edge is
  // earlier's with its ends numbered over `nodes`. The tables
  // build_in_pieces makes of the store's rows as they are now; none when
  // either node list is not in id order (then they are built whole).
  // `matched_by_patches` tells whether the old nodes were matched to the
  // new ones through the lists' patches rather than by walking both.
  // Tables without their node list (see without_list) name their old
  // nodes by `moved`, each old node's index in `nodes` (kNoIndex for one
  // that is gone), and `replaced_before` marks the old nodes whose edges
  // are replaced that `replaced` no longer finds in `nodes` (a written
  // file's deleted nodes).
  // `last_read_of_earlier` says that the caller holds `earlier` alone and
  // lets go of it after: earlier's edges, when no other tables share them,
  // are then handed back to the system as they are read (0.19 GB on the
  // Linux tree, held beside the new edges until the end of the patch), and
  // `earlier` must not be read again.
  static std::optional<std::shared_ptr<const GraphTables>> patched(const GraphTables& earlier,
                                                                   std::shared_ptr<const SnapshotNodes> nodes,
                                                                   const std::vector<std::string>& replaced,
                                                                   std::vector<backend::EdgeRow> replacing,
                                                                   backend::GraphCounts counts,
                                                                   bool* matched_by_patches = nullptr,
                                                                   const std::vector<std::uint32_t>* moved = nullptr,
                                                                   const std::vector<bool>* replaced_before = nullptr,
                                                                   bool last_read_of_earlier = false);

  // What tables keep of their node list once they let go of it: each old
  // node's id as a hash and its file, enough to match the old nodes to a
  // list read whole again (see match_listed).
  struct ListedIds {
    std::vector<std::uint64_t> id_hashes;
    std::vector<std::uint32_t> file_of_node;  // index into `files`
    std::vector<std::string> files;
  };
  // The same tables, edges, counts and the makers of what was derived from
  // them, without the node list: a whole read of the list lets go of the
  // tables over the old one (which hold all of it, 1-2 GB on the Linux
  // tree), and these, a tenth of that, are patched forward over the list
  // read in its place rather than every edge being read again. None for
  // tables that cannot be patched (no edges or counts, an endpoint apart
  // from each node).
  std::shared_ptr<const GraphTables> without_list() const;
  // The same tables without their list kept without what they keep of its
  // nodes: all a patch reads of them once it knows where each old node
  // went (see match_listed). The hashed ids and files are 12 bytes a node,
  // 0.12 GB on the Linux tree, held beside the patch's rows and new edges.
  // None for tables that hold their list.
  std::shared_ptr<const GraphTables> without_listed_ids() const;
  bool holds_list() const { return nodes_ != nullptr; }
  const ListedIds* listed_ids() const { return listed_ids_.get(); }
  static std::uint64_t id_hash(std::string_view id);
  // Each old node's index in `now` (kNoIndex for one that is gone), read
  // off the ids' hashes: the nodes of files not in `written` stand in both
  // lists in the same order, and a node moves from one file to another
  // only when one of the two was written (a shared import's row). None
  // when the lists do not match so (a write the journal did not name).
  static std::optional<std::vector<std::uint32_t>> match_listed(const ListedIds& before, const SnapshotNodes& now,
                                                                const std::set<std::string>& written);

  // Sections "tables.*" of a kept copy (tables with their edges and counts
  // only); and the tables of a copy over its node list, read from its
  // mapping, refused when any index in them points outside.
  void save(KeptCopyWriter& writer) const;
  static base::Result<std::shared_ptr<const GraphTables>> load(const KeptCopyReader& reader,
                                                               std::shared_ptr<const SnapshotNodes> nodes);

  GraphTables(const GraphTables&) = delete;
  GraphTables& operator=(const GraphTables&) = delete;

  const SnapshotNodes& nodes() const { return *nodes_; }
  std::span<const Edge> edges() const { return edges_.span(); }
  // Whether no other tables share these tables' edges.
  bool holds_edges_alone() const { return edges_.sole_holder(); }
  Endpoint endpoint(std::uint32_t index) const;
  std::size_t endpoint_count() const { return node_endpoint_count() + edge_only_ids_.size(); }
  // The endpoint of a node's id.
  std::uint32_t endpoint_of_node(std::size_t node) const {
    return endpoint_per_node_ ? static_cast<std::uint32_t>(node) : node_endpoints_[node];
  }
  const std::vector<std::string>& relations() const { return relations_; }
  // The relation's index, or none when no edge bears it.
  std::optional<std::uint32_t> relation_index(std::string_view relation) const;
  const backend::GraphCounts& counts() const { return counts_; }
  bool has_edges() const { return has_edges_; }
  bool has_counts() const { return has_counts_; }
  std::shared_ptr<const SnapshotNodes> shared_nodes() const { return nodes_; }
  // Takes over what was derived from tables of the same graph.
  void adopt_derived(const GraphTables& other) const;
  // The same tables over `nodes`, a list that numbers its nodes as this
  // one's does (a patched list's layout for tables over its view), sharing
  // the edges and endpoints, with nothing derived yet: what was
  // derived may point into this list's texts.
  std::shared_ptr<const GraphTables> over_layout(std::shared_ptr<const SnapshotNodes> nodes) const;

  // What `make` computes from these tables, computed once: later calls
  // with the same type and key get the kept value. `make` runs without the
  // lock held, so two first calls may both compute it; one value is kept.
  template <typename T>
  std::shared_ptr<const T> derived(std::string_view key, const std::function<T(const GraphTables&)>& make) const {
    const std::type_index type(typeid(T));
    if (auto kept = find_derived(type, key)) return std::static_pointer_cast<const T>(kept);
    auto made = std::make_shared<const T>(make(*this));
    DerivedMaker remake = [make](const GraphTables& tables) -> std::shared_ptr<const void> {
      return std::make_shared<const T>(make(tables));
    };
    return std::static_pointer_cast<const T>(keep_derived(type, key, std::move(made), std::move(remake)));
  }

  // Derives here everything the tools derived from `earlier` (tables of an
  // older graph), so that the first call over these tables finds its
  // ranking or counts made rather than make them on its path: seconds on a
  // graph of millions of nodes.
  void derive_what(const GraphTables& earlier) const;

  // What makes each value derived from these tables, by key: taken before
  // the tables are let go of, it derives them again over their successor
  // (derive_again) without the two standing side by side meanwhile.
  using DerivedMaker = std::function<std::shared_ptr<const void>(const GraphTables&)>;
  using DerivedMakers = std::vector<std::pair<std::string, DerivedMaker>>;
  DerivedMakers derived_makers() const;
  void derive_again(DerivedMakers makers) const;

 private:
  struct Derived {
    std::shared_ptr<const void> value;
    DerivedMaker make;
  };

  GraphTables() = default;
  std::shared_ptr<const void> find_derived(std::type_index type, std::string_view key) const;
  std::shared_ptr<const void> keep_derived(std::type_index type, std::string_view key,
                                           std::shared_ptr<const void> value, DerivedMaker make) const;

  // The first and the last node of an endpoint that nodes have.
  struct EndpointNodes {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };

  std::shared_ptr<const SnapshotNodes> nodes_;
  // Set, in place of `nodes_`, on tables without their list.
  std::shared_ptr<const ListedIds> listed_ids_;
  FlatArray<Edge> edges_;
  // The number K of distinct node ids.
  std::size_t node_endpoint_count() const {
    if (!endpoint_per_node_) return node_endpoint_nodes_.size();
    return nodes_ ? nodes_->size() : listed_count_;
  }
  // The number of nodes of the list tables without it were built over.
  std::size_t listed_count_ = 0;

  // Endpoints [0, K) are the distinct node ids, in list order; endpoints
  // [K, K + edge-only ids) the ids only edges name, in edge order.
  // When every node bears an id of its own (the embedded store, whose ids
  // are its keys) endpoint i is node i: the two arrays below are left
  // empty rather than spell that out, 12 bytes a node on a large graph.
  bool endpoint_per_node_ = false;
  FlatArray<EndpointNodes> node_endpoint_nodes_;
  TextColumn edge_only_ids_;
  FlatArray<std::uint32_t> node_endpoints_;
  std::vector<std::string> relations_;
  backend::GraphCounts counts_;
  bool has_edges_ = true;
  bool has_counts_ = true;

  mutable std::mutex derived_mutex_;
  mutable std::unordered_map<std::string, Derived> derived_;
};

// The tables for one call, and what keeps them alive.
using GraphTablesAccess = std::shared_ptr<const GraphTables>;

// The server's kept tables and what they were built from (guarded by
// `McpServerState::graph_tables_mutex`).
struct KeptGraphTables {
  std::shared_ptr<const GraphTables> tables;
  std::uint64_t generation = 0;
  std::string key;
  // When they were put in place: how old an answer from them is once the
  // graph moved on.
  std::chrono::steady_clock::time_point placed_at = std::chrono::steady_clock::now();
};

// What a tool reads of the tables beyond the nodes.
struct TableNeeds {
  bool edges = false;
  bool counts = false;
};

// The tables of the current graph: on the embedded store the kept ones,
// rebuilt when the graph generation or the project moved (concurrent
// callers wait for one rebuild; the node list of a current snapshot is
// reused), their edges dumped when a caller first needs them; on the graph service, which other clients write and whose dumps
// are capped, tables of a fresh dump for this call alone, holding only what
// `needs` asks for beside the nodes (no edges, zero counts otherwise). The
// error text of the no-backend case or of a failed backend query otherwise.
std::expected<GraphTablesAccess, std::string> load_graph_tables(McpServerState& state, TableNeeds needs);

// Lets go of the kept tables unless they read `list` as it will be laid out
// (a list a rebuild of the other copies is about to use, null for none: the
// list itself, its flattened layout or its view) or, with `keep_current`,
// show the graph as it is now: stale tables are rebuilt by their next
// reader anyway, and held meanwhile their list and edges stand beside the
// rebuild's copies. `key` is the project the caller read (callers may hold
// the snapshot's lock, which the project's own lock comes before, as the
// snapshot's comes before the tables': no holder of the tables' lock waits
// for the snapshot's).
void let_go_of_stale_tables(McpServerState& state, const std::shared_ptr<const SnapshotNodes>& list,
                            bool keep_current, const std::string& key);

// Keeps `dropped`, tables just let go of because the list they read is read
// whole again, without that list (state.graph_tables_without_list) unless
// newer ones are kept so already, and lets go of them and their list. Call
// with no lock of the tables held: their ids are hashed here (a second on
// the Linux tree).
void keep_without_list(McpServerState& state, KeptGraphTables dropped);

// Brings the tables kept without their list up to `list` (the snapshot's,
// just read whole) by a patch, with what was derived from them derived
// again, and puts them in place at `generation` (the graph's as the list
// was read): the listing calls answer fresh again
// without waiting for the call graph built after the read. False when
// there were none to patch or the patch failed (the tables are then built
// whole by their next reader).
bool patch_tables_past_whole_read(McpServerState& state, const std::shared_ptr<const SnapshotNodes>& list,
                                  std::uint64_t generation);

// Once `flat`, the flattened layout of `patched`, is the snapshot's list:
// kept tables over `patched`'s view read `flat` from now on (the same
// indexes), so that they no longer hold the patched list and its base
// beside it. Other tables are left as they are.
void carry_tables_to_layout(McpServerState& state, const std::shared_ptr<const SnapshotNodes>& patched,
                            const std::shared_ptr<const SnapshotNodes>& flat);

// What a listing tool answers from. The tables of the current graph; or,
// once the server runs the thread that builds them beside the calls
// (start_tables_refresher) and the graph is large, the project's kept
// tables when that thread has not caught up within a short wait, with
// `behind` saying what they may miss (the files written since, the calls
// linked since): during an edit burst on a tree of millions of nodes every
// listing call otherwise built them whole again on its path, up to 9 s
// each. With no kept tables of the edges the tool reads, `tables` is null
// and `pending` the answer meanwhile. The error text of the no-backend
// case or of a failed query otherwise.
struct ListingTables {
  std::shared_ptr<const GraphTables> tables;
  std::string behind;
  std::string pending;
  // Set when `tables` are the project's kept ones: their generation and
  // when they were put in place.
  bool kept = false;
  std::uint64_t generation = 0;
  std::chrono::steady_clock::time_point placed_at;
};
std::expected<ListingTables, std::string> listing_tables(McpServerState& state, std::string_view tool,
                                                         TableNeeds needs);

// A listing tool's answer: the loading text of tables_loading_text, or
// `answer` over listing_tables' tables with its `behind` note after it, or
// their `pending` text. `asked` (the call's arguments as text) keeps the
// answer from the project's tables for the same call to give, with a note
// of its age, while those tables are let go of (state.last_listing_answers),
// where the `pending` text said to call again.
std::expected<std::string, std::string> answer_from_tables(
    McpServerState& state, std::string_view tool, TableNeeds needs,
    const std::function<std::expected<std::string, std::string>(const GraphTables&)>& answer,
    std::string_view asked = {});

// Whether the project's graph is one whose listing tables are built beside
// the calls (their last build held at least `tables_behind_from_nodes`
// nodes): a listing call reads none of it whole on its path.
bool graph_is_large(const McpServerState& state);

// Builds the project's tables again if they are behind the graph, beside
// the calls: after a build of the other copies under way, over the
// snapshot's list, with what was derived from the kept ones derived again,
// then put in place unless a later graph's are there already. `wanted`
// adds to what the listing calls asked for.
void refresh_graph_tables(McpServerState& state, TableNeeds wanted = {});

// Starts the server's thread that runs refresh_graph_tables whenever a
// listing call raises `tables_wanted`; once per state.
void start_tables_refresher(std::shared_ptr<McpServerState> state);

// The answer of a tool that needs the whole tables while a restarted
// server's read ahead still builds them from the store and has not ended
// within a short wait: that they are loading and for how long they have;
// none once they are built (or no build is under way), when the tool goes
// on to load_graph_tables.
std::optional<std::string> tables_loading_text(McpServerState& state, std::string_view tool);

}  // namespace mcp
