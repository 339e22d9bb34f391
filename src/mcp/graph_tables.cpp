// Building and keeping the listing tools' graph tables; see graph_tables.h.
#include "mcp/graph_tables.h"

#include <algorithm>
#include <future>
#include <atomic>
#include <chrono>
#include <deque>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "base/added_test_time.h"
#include "base/freed_memory.h"
#include "base/memory_probe.h"
#include "base/piece_slots.h"
#include "mcp/graph_snapshot.h"
#include "mcp/graph_tables_patch.h"
#include "mcp/kept_copies.h"
#include "mcp/kept_copy_file.h"
#include "mcp/record_chunks.h"
#include "mcp/server_state.h"
#include "mcp/text_index.h"

namespace mcp {
namespace {

std::string derived_key(std::type_index type, std::string_view key) {
  std::string text = type.name();
  text += '\0';
  text += key;
  return text;
}

std::string current_project_key(McpServerState& state) {
  std::shared_lock lock(state.switched_project_lock);
  return state.switched_project.value_or("");
}

std::string too_large_text() {
  return fmt::format("the graph has more than {} distinct node ids or {} relations: too many for the listing tables",
                     GraphTables::kMostEndpoints, GraphTables::kMostRelations);
}

}  // namespace

base::Result<std::shared_ptr<const GraphTables>> GraphTables::build(std::shared_ptr<const SnapshotNodes> nodes,
                                                                    const EdgeScan& edges, backend::GraphCounts counts,
                                                                    bool has_edges, bool has_counts) {
  std::shared_ptr<GraphTables> tables(new GraphTables());
  tables->counts_ = counts;
  tables->has_edges_ = has_edges;
  tables->has_counts_ = has_counts;
  tables->nodes_ = std::move(nodes);
  const SnapshotNodes& kept = *tables->nodes_;

  // Ids are read back from the node list's own buffer and from
  // `edge_only`, both of which stay put while the tables are built:
  // endpoints [0, K) are the distinct node ids (the first node of each
  // tells its text), the rest the ids only edges name.
  std::vector<EndpointNodes> node_endpoint_nodes;
  std::deque<std::string> edge_only;  // stays put as it grows
  TextIndex endpoint_of(kept.size() + kept.size() / 4, [&](std::uint32_t endpoint) -> std::string_view {
    if (endpoint < node_endpoint_nodes.size()) return kept.id(node_endpoint_nodes[endpoint].first);
    return edge_only[endpoint - node_endpoint_nodes.size()];
  });
  std::vector<std::uint32_t> node_endpoints;
  node_endpoints.reserve(kept.size());
  for (std::size_t index = 0; index < kept.size(); ++index) {
    const auto node = static_cast<std::uint32_t>(index);
    // A new id is not read back before it is recorded below.
    auto [endpoint, added] = endpoint_of.insert(kept.id(index));
    if (added) node_endpoint_nodes.push_back({node, node});
    else node_endpoint_nodes[endpoint].last = node;
    node_endpoints.push_back(endpoint);
  }

  std::unordered_map<std::string, std::uint32_t> relation_of;
  auto endpoint = [&](std::string_view id) {
    if (auto found = endpoint_of.find(id)) return *found;
    edge_only.emplace_back(id);
    return endpoint_of.insert(edge_only.back()).first;
  };
  // Edges come grouped by source and hold a handful of relations: the
  // source and relation of the edge before are tried first.
  std::vector<Edge> kept_edges;
  bool too_large = false;
  std::string last_relation_text;
  std::uint32_t last_relation = 0;
  std::string last_source_text;
  std::optional<std::uint32_t> last_source;
  base::Status scanned = edges([&](const backend::EdgeView& edge) {
    if (tables->relations_.empty() || edge.relation != last_relation_text) {
      auto [relation, added] =
          relation_of.try_emplace(std::string(edge.relation), static_cast<std::uint32_t>(tables->relations_.size()));
      if (added) tables->relations_.emplace_back(edge.relation);
      last_relation_text = edge.relation;
      last_relation = relation->second;
    }
    if (!last_source || edge.source != last_source_text) {
      last_source = endpoint(edge.source);
      last_source_text = edge.source;
    }
    const std::uint32_t target = endpoint(edge.target);
    if (!edge_fits(*last_source, target, last_relation)) {
      too_large = true;
      return;
    }
    kept_edges.push_back(edge_of(*last_source, target, last_relation));
  });
  if (!scanned) return std::unexpected(scanned.error());
  if (too_large) return base::fail(too_large_text());
  TextColumn::Builder edge_only_ids;
  for (const std::string& id : edge_only) edge_only_ids.append(id);
  tables->edges_ = FlatArray<Edge>(std::move(kept_edges));
  tables->node_endpoint_nodes_ = FlatArray<EndpointNodes>(std::move(node_endpoint_nodes));
  tables->edge_only_ids_ = std::move(edge_only_ids).finish();
  tables->node_endpoints_ = FlatArray<std::uint32_t>(std::move(node_endpoints));
  return std::shared_ptr<const GraphTables>(std::move(tables));
}

namespace {

// An edge end a piece found among no node's ids: its number among the
// piece's own such ids, so marked until the join numbers them all.
constexpr std::uint32_t kPieceOwnId = 0x80000000u;

// Runs `work(i)` for every i in [0, count) on up to `threads` threads.
void for_each_index(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  auto take = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
  };
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < std::min(threads, count); ++t) helpers.emplace_back(take);
  take();
}

}  // namespace

base::Result<std::shared_ptr<const GraphTables>> GraphTables::build_in_pieces(
    std::shared_ptr<const SnapshotNodes> nodes, const EdgePieceScan& edges, backend::GraphCounts counts,
    bool has_counts, std::vector<std::int64_t>* call_lines) {
  std::shared_ptr<GraphTables> tables(new GraphTables());
  tables->counts_ = counts;
  tables->has_counts_ = has_counts;
  tables->nodes_ = std::move(nodes);
  const SnapshotNodes& kept = *tables->nodes_;
  const std::size_t threads = graph_read_threads();

  // The embedded store's node ids are its keys, in ascending order: each
  // node is an endpoint of its own, found by a search of the list's sorted
  // ids. Ids out of order (another store's dump) are numbered one by one,
  // as build numbers them, through an index of their own.
  //
  // The sorted ids need no index: one over the Linux tree's 11.8M node ids
  // took 268 MB, built again at every rebuild of the tables (after each
  // write of an edit burst) on top of the rows being read, and stood at the
  // server's peak.
  bool ascending = kept.size() < kPieceOwnId;
  for (std::size_t index = 1; ascending && index < kept.size(); ++index)
    ascending = kept.id(index - 1) < kept.id(index);
  std::vector<EndpointNodes> node_endpoint_nodes;
  std::vector<std::uint32_t> node_endpoints;
  std::optional<TextIndex> node_ids;
  if (ascending) {
    tables->endpoint_per_node_ = true;
  } else {
    node_ids.emplace(kept.size(), [&](std::uint32_t endpoint) { return kept.id(node_endpoint_nodes[endpoint].first); });
    node_endpoints.reserve(kept.size());
    for (std::size_t index = 0; index < kept.size(); ++index) {
      const auto node = static_cast<std::uint32_t>(index);
      auto [endpoint, added] = node_ids->insert(kept.id(index));
      if (added) node_endpoint_nodes.push_back({node, node});
      else node_endpoint_nodes[endpoint].last = node;
      node_endpoints.push_back(endpoint);
    }
  }
  auto node_endpoint = [&kept, ascending, &node_ids](std::string_view id) -> std::optional<std::uint32_t> {
    if (!ascending) return node_ids->find(id);
    const std::optional<std::size_t> node = kept.index_of_id(id);
    if (!node) return std::nullopt;
    return static_cast<std::uint32_t>(*node);
  };

  // One piece's edges, their ends that no node bears and their relations
  // numbered within the piece, in the order they first appear in it.
  // An edge as a piece numbers it: an end of the piece's own ids is
  // marked by kPieceOwnId, past an edge's bounds.
  struct PieceEdge {
    std::uint32_t source = 0;
    std::uint32_t target = 0;
    std::uint32_t relation = 0;
  };
  struct Piece {
    // Never held twice while they grow (see record_chunks.h).
    RecordChunks<PieceEdge> edges;
    RecordChunks<std::int64_t> call_lines;
    std::vector<std::string> relations;
    std::deque<std::string> own_ids;  // stays put as it grows
    TextIndex own_index{1024, [this](std::uint32_t own) { return std::string_view(own_ids[own]); }};
  };
  base::PieceSlots<Piece> pieces;
  auto order = edges([&](std::size_t number) -> std::function<void(const backend::EdgeView&)> {
    Piece* piece = &pieces.slot(number);
    auto endpoint = [piece, &node_endpoint](std::string_view id) -> std::uint32_t {
      if (auto found = node_endpoint(id)) return *found;
      if (auto found = piece->own_index.find(id)) return *found | kPieceOwnId;
      piece->own_ids.emplace_back(id);
      return piece->own_index.insert(piece->own_ids.back()).first | kPieceOwnId;
    };
    // Edges come grouped by source and hold a handful of relations: the
    // source and relation of the edge before are tried first.
    return [piece, endpoint, keep_call_lines = call_lines != nullptr, last_relation = std::uint32_t{0}, last_source = std::optional<std::uint32_t>(),
            last_source_text = std::string()](const backend::EdgeView& edge) mutable {
      if (piece->relations.empty() || edge.relation != piece->relations[last_relation]) {
        auto known = std::find(piece->relations.begin(), piece->relations.end(), edge.relation);
        if (known == piece->relations.end()) known = piece->relations.emplace(known, edge.relation);
        last_relation = static_cast<std::uint32_t>(known - piece->relations.begin());
      }
      if (!last_source || edge.source != last_source_text) {
        last_source = endpoint(edge.source);
        last_source_text = edge.source;
      }
      piece->edges.push_back({*last_source, endpoint(edge.target), last_relation});
      if (keep_call_lines) piece->call_lines.push_back(edge.call_line);
    };
  });
  if (!order) return std::unexpected(order.error());

  // Ids only edges name and relations are numbered in order of first
  // appearance over all edges: piece by piece in dump order.
  std::vector<std::size_t> in_order;
  for (std::size_t number : *order)
    if (number < pieces.size()) in_order.push_back(number);
  std::vector<std::string_view> own_texts;
  TextIndex own_numbers(1024, [&own_texts](std::uint32_t own) { return own_texts[own]; });
  std::vector<std::vector<std::uint32_t>> own_of(in_order.size());
  std::vector<std::vector<std::uint32_t>> relation_of(in_order.size());
  std::vector<std::size_t> first_edge(in_order.size() + 1, 0);
  for (std::size_t at = 0; at < in_order.size(); ++at) {
    const Piece& piece = pieces[in_order[at]];
    for (const std::string& id : piece.own_ids) {
      auto [own, added] = own_numbers.insert(id);
      if (added) own_texts.push_back(id);
      own_of[at].push_back(own);
    }
    for (const std::string& relation : piece.relations) {
      auto known = std::find(tables->relations_.begin(), tables->relations_.end(), relation);
      if (known == tables->relations_.end()) known = tables->relations_.insert(known, relation);
      relation_of[at].push_back(static_cast<std::uint32_t>(known - tables->relations_.begin()));
    }
    first_edge[at + 1] = first_edge[at] + piece.edges.size();
  }
  const auto node_endpoint_count =
      static_cast<std::uint32_t>(tables->endpoint_per_node_ ? kept.size() : node_endpoint_nodes.size());
  // Drained piece by piece into memory left unwritten, each chunk given
  // back once copied: the edges are held about once through the join.
  Edge* kept_edges = nullptr;
  tables->edges_ = FlatArray<Edge>::for_overwrite(first_edge.back(), kept_edges);
  if (call_lines) call_lines->resize(first_edge.back());
  std::atomic<bool> too_large{false};
  for_each_index(in_order.size(), threads, [&](std::size_t at) {
    Piece& piece = pieces[in_order[at]];
    auto global = [&](std::uint32_t end) {
      return (end & kPieceOwnId) ? node_endpoint_count + own_of[at][end & ~kPieceOwnId] : end;
    };
    Edge* out = kept_edges + first_edge[at];
    piece.edges.drain([&](const PieceEdge* taken, std::size_t count) {
      for (const PieceEdge* edge = taken; edge != taken + count; ++edge) {
        const std::uint32_t source = global(edge->source), target = global(edge->target);
        const std::uint32_t relation = relation_of[at][edge->relation];
        if (!edge_fits(source, target, relation)) {
          too_large.store(true);
          *out++ = {};
          continue;
        }
        *out++ = edge_of(source, target, relation);
      }
    });
    if (call_lines) piece.call_lines.drain_into(call_lines->data() + first_edge[at]);
  });
  if (too_large.load()) return base::fail(too_large_text());
  TextColumn::Builder edge_only_ids;
  for (std::string_view id : own_texts) edge_only_ids.append(id);
  tables->node_endpoint_nodes_ = FlatArray<EndpointNodes>(std::move(node_endpoint_nodes));
  tables->edge_only_ids_ = std::move(edge_only_ids).finish();
  tables->node_endpoints_ = FlatArray<std::uint32_t>(std::move(node_endpoints));
  return std::shared_ptr<const GraphTables>(std::move(tables));
}

GraphTables::Endpoint GraphTables::endpoint(std::uint32_t index) const {
  if (endpoint_per_node_ && index < node_endpoint_count()) return {nodes_->id(index), index, index};
  if (index < node_endpoint_nodes_.size()) {
    const EndpointNodes& nodes = node_endpoint_nodes_[index];
    return {nodes_->id(nodes.first), nodes.first, nodes.last};
  }
  return {edge_only_ids_.entry(index - node_endpoint_count()), std::nullopt, std::nullopt};
}

void GraphTables::save(KeptCopyWriter& writer) const {
  writer.add<Edge>("tables.edges", edges_.span());
  writer.add_number("tables.endpoint_per_node", endpoint_per_node_ ? 1 : 0);
  writer.add<EndpointNodes>("tables.node_endpoint_nodes", node_endpoint_nodes_.span());
  edge_only_ids_.save(writer, "tables.edge_only_ids");
  writer.add<std::uint32_t>("tables.node_endpoints", node_endpoints_.span());
  std::string relations;
  for (const std::string& relation : relations_) {
    relations += relation;
    relations += '\n';
  }
  writer.add_owned_text("tables.relations", std::move(relations));
  writer.add_number("tables.node_count", static_cast<std::uint64_t>(counts_.nodes));
  writer.add_number("tables.edge_count", static_cast<std::uint64_t>(counts_.edges));
}

base::Result<std::shared_ptr<const GraphTables>> GraphTables::load(const KeptCopyReader& reader,
                                                                   std::shared_ptr<const SnapshotNodes> nodes) {
  auto fail_with = [](const base::Error& error) { return std::unexpected(error); };
  std::shared_ptr<GraphTables> tables(new GraphTables());
  const std::size_t node_count = nodes->size();
  tables->nodes_ = std::move(nodes);
  auto relations = reader.text("tables.relations");
  if (!relations) return fail_with(relations.error());
  for (std::size_t from = 0; from < relations->size();) {
    const std::size_t end = relations->find('\n', from);
    if (end == std::string_view::npos) return base::fail("kept copy: the relation names are damaged");
    tables->relations_.emplace_back(relations->substr(from, end - from));
    from = end + 1;
  }
  auto counted_nodes = reader.number("tables.node_count");
  auto counted_edges = reader.number("tables.edge_count");
  if (!counted_nodes) return fail_with(counted_nodes.error());
  if (!counted_edges) return fail_with(counted_edges.error());
  tables->counts_ = {static_cast<std::int64_t>(*counted_nodes), static_cast<std::int64_t>(*counted_edges)};

  auto per_node = reader.number("tables.endpoint_per_node");
  if (!per_node) return fail_with(per_node.error());
  if (*per_node > 1) return base::fail("kept copy: the endpoints are damaged");
  tables->endpoint_per_node_ = *per_node == 1;
  auto ranges = reader.array<EndpointNodes>("tables.node_endpoint_nodes");
  if (!ranges) return fail_with(ranges.error());
  if (!every_kept_record(ranges->size(), [&](std::size_t at) {
        return (*ranges)[at].first < node_count && (*ranges)[at].last < node_count;
      }))
    return base::fail("kept copy: an endpoint points outside the node list");
  auto node_endpoints = reader.array<std::uint32_t>("tables.node_endpoints");
  if (!node_endpoints) return fail_with(node_endpoints.error());
  if (tables->endpoint_per_node_ ? !ranges->empty() || !node_endpoints->empty()
                                 : node_endpoints->size() != node_count)
    return base::fail("kept copy: the endpoints do not cover the node list");
  if (!every_kept_record(node_endpoints->size(),
                         [&, bound = ranges->size()](std::size_t at) { return (*node_endpoints)[at] < bound; }))
    return base::fail("kept copy: a node points outside the endpoints");
  // The edge-only ids are as many as the section holds.
  auto edge_only_count = TextColumn::saved_size(reader, "tables.edge_only_ids");
  if (!edge_only_count) return fail_with(edge_only_count.error());
  auto edge_only = TextColumn::load(reader, "tables.edge_only_ids", *edge_only_count);
  if (!edge_only) return fail_with(edge_only.error());
  auto edges = reader.array<Edge>("tables.edges");
  if (!edges) return fail_with(edges.error());
  const std::size_t endpoints = (tables->endpoint_per_node_ ? node_count : ranges->size()) + edge_only->size();
  if (!every_kept_record(edges->size(), [&, relations = tables->relations_.size()](std::size_t at) {
        const Edge& edge = (*edges)[at];
        return edge.source < endpoints && edge.target < endpoints && edge.relation < relations;
      }))
    return base::fail("kept copy: an edge points outside the endpoints or relations");
  tables->edges_ = std::move(*edges);
  tables->node_endpoint_nodes_ = std::move(*ranges);
  tables->edge_only_ids_ = std::move(*edge_only);
  tables->node_endpoints_ = std::move(*node_endpoints);
  return std::shared_ptr<const GraphTables>(std::move(tables));
}

std::optional<std::uint32_t> GraphTables::relation_index(std::string_view relation) const {
  for (std::uint32_t i = 0; i < relations_.size(); ++i)
    if (relations_[i] == relation) return i;
  return std::nullopt;
}

std::shared_ptr<const GraphTables> GraphTables::over_layout(std::shared_ptr<const SnapshotNodes> nodes) const {
  std::shared_ptr<GraphTables> tables(new GraphTables());
  tables->nodes_ = std::move(nodes);
  tables->edges_ = edges_.shared();
  tables->endpoint_per_node_ = endpoint_per_node_;
  tables->node_endpoint_nodes_ = node_endpoint_nodes_.shared();
  tables->edge_only_ids_ = edge_only_ids_.shared();
  tables->node_endpoints_ = node_endpoints_.shared();
  tables->relations_ = relations_;
  tables->counts_ = counts_;
  tables->has_edges_ = has_edges_;
  tables->has_counts_ = has_counts_;
  return tables;
}

void GraphTables::adopt_derived(const GraphTables& other) const {
  std::scoped_lock lock(derived_mutex_, other.derived_mutex_);
  for (const auto& [key, value] : other.derived_) derived_.try_emplace(key, value);
}

void GraphTables::derive_what(const GraphTables& earlier) const { derive_again(earlier.derived_makers()); }

GraphTables::DerivedMakers GraphTables::derived_makers() const {
  DerivedMakers makers;
  std::lock_guard lock(derived_mutex_);
  for (const auto& [key, entry] : derived_) makers.emplace_back(key, entry.make);
  return makers;
}

void GraphTables::derive_again(DerivedMakers makers) const {
  {
    std::lock_guard lock(derived_mutex_);
    std::erase_if(makers, [&](const auto& maker) { return derived_.contains(maker.first); });
  }
  // Each value on a thread of its own, the first on this one: they read
  // the same tables and nothing else, and the new tables wait for the
  // slowest alone rather than all in a row (hot-spot ranking and file
  // facts, each a pass over millions of edges or nodes).
  auto make_and_keep = [this](std::pair<std::string, DerivedMaker>& maker) {
    // Made without the lock, as `derived` makes them.
    const auto began = std::chrono::steady_clock::now();
    std::shared_ptr<const void> value = maker.second(*this);
    // Which value holds the new tables back, when any does: a fresh listing
    // answer during an edit burst waits for the slowest.
    const auto took = std::chrono::steady_clock::now() - began;
    if (took >= std::chrono::milliseconds(20))
      spdlog::info("listing value {} derived again in {} ms", maker.first.substr(maker.first.find('\0') + 1),
                   std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    std::lock_guard lock(derived_mutex_);
    derived_.try_emplace(maker.first, Derived{std::move(value), std::move(maker.second)});
  };
  std::vector<std::future<void>> beside;
  for (std::size_t at = 1; at < makers.size(); ++at)
    beside.push_back(std::async(std::launch::async, make_and_keep, std::ref(makers[at])));
  if (!makers.empty()) make_and_keep(makers.front());
  for (std::future<void>& made : beside) made.get();
}

std::shared_ptr<const void> GraphTables::find_derived(std::type_index type, std::string_view key) const {
  std::lock_guard lock(derived_mutex_);
  auto found = derived_.find(derived_key(type, key));
  return found == derived_.end() ? nullptr : found->second.value;
}

std::shared_ptr<const void> GraphTables::keep_derived(std::type_index type, std::string_view key,
                                                      std::shared_ptr<const void> value, DerivedMaker make) const {
  std::lock_guard lock(derived_mutex_);
  return derived_.try_emplace(derived_key(type, key), Derived{std::move(value), std::move(make)}).first->second.value;
}

namespace {

// Tables of a fresh dump: nodes, edges and counts read under one shared
// hold of the Backend lock.
std::expected<GraphTablesAccess, std::string> dump_tables(McpServerState& state,
                                                          std::shared_ptr<const SnapshotNodes> nodes, TableNeeds needs) {
  std::shared_lock lock(state.backend_lock);
  if (!state.backend) return std::unexpected(std::string("Graph backend is not open"));
  const backend::Backend& graph = *state.backend;
  if (!nodes) {
    auto scanned = scan_snapshot_nodes(graph);
    if (!scanned) return std::unexpected(scanned.error().message());
    nodes = std::move(*scanned);
  }
  backend::GraphCounts counts;
  if (needs.counts) {
    auto counted = graph.counts();
    if (!counted) return std::unexpected(counted.error().message());
    counts = *counted;
  }
  auto built = needs.edges
                   ? GraphTables::build_in_pieces(
                         std::move(nodes),
                         [&](const backend::GraphStore::EdgePieces& begin_piece) {
                           return graph.scan_edges_in_pieces(graph_read_threads(), begin_piece);
                         },
                         counts, needs.counts)
                   : GraphTables::build(
                         std::move(nodes), [](const auto&) { return base::Status{}; }, counts, false, needs.counts);
  if (!built) return std::unexpected(built.error().message());
  return *built;
}

// The project's kept tables, or else those kept without their list.
KeptGraphTables kept_or_bare_tables_of(McpServerState& state, const std::string& key) {
  std::lock_guard kept(state.graph_tables_mutex);
  if (state.graph_tables.tables && state.graph_tables.key == key) return state.graph_tables;
  if (state.graph_tables_without_list.tables && state.graph_tables_without_list.key == key)
    return state.graph_tables_without_list;
  return {};
}

// Whether the kept tables can be patched beside a call graph built whole
// or the read ahead's build: tables with their edges behind the graph, and
// a list that a patch by files brings up to date (a whole read of it
// beside those builds is what their wait keeps away).
// Tables kept without their list count too: a call graph built whole over
// a patched list lets go of tables behind the graph without reading the
// list whole, and those waited for the end of every build after it (20-30
// s of "behind" listing answers during an edit burst on the Linux tree).
bool patchable_beside_whole_build(McpServerState& state) {
  const std::string key = current_project_key(state);
  {
    std::lock_guard kept(state.graph_tables_mutex);
    const KeptGraphTables& now = state.graph_tables;
    const KeptGraphTables& bare = state.graph_tables_without_list;
    if (now.tables && now.key == key) {
      if (!now.tables->has_edges() || !now.tables->has_counts()) return false;
      if (now.generation == backend::graph_generation()) return false;
    } else if (!bare.tables || bare.key != key) {
      return false;
    }
  }
  return !node_list_needs_whole_read(state);
}

bool holds_what_is_needed(const GraphTables& tables, TableNeeds needs) {
  return (!needs.edges || tables.has_edges()) && (!needs.counts || tables.has_counts());
}

// Whether tables over `read` keep no node list beside the snapshot's: they
// read its list, its layout or its view, or a list patched from the same
// base. Not once the list was read whole again or laid out while they were
// built (a call graph built whole, a rebase). Called with the snapshot's
// lock held.
bool reads_held_list(const std::optional<GraphSnapshot>& now, const SnapshotNodes& read) {
  if (!now || !now->nodes) return false;
  const SnapshotNodes& held = *now->nodes;
  if (held.same_layout_as(read)) return true;
  const std::shared_ptr<const SnapshotNodes> viewed = read.viewed_list();
  const SnapshotNodes& list = viewed ? *viewed : read;
  const SnapshotNodes* list_base = list.is_patched() ? list.patch_base().get() : &list;
  const SnapshotNodes* held_base = held.is_patched() ? held.patch_base().get() : &held;
  return list_base == held_base;
}

bool reads_snapshot_list(McpServerState& state, const SnapshotNodes& read) {
  std::shared_lock lock(state.graph_snapshot_lock);
  return reads_held_list(state.graph_snapshot, read);
}

// Puts new tables in place when they read the snapshot's list, looked at
// and placed under one hold of the snapshot's lock: a whole read of the
// list lets go of the tables over the list it replaces, and tables placed
// between its let-go and their look held that list (and its base) beside
// the new one for the whole read (2 GB more for seconds on the Linux tree
// during an edit burst). With `keep_later`, tables of a later graph placed
// meanwhile stay. False when they were not placed.
bool place_tables(McpServerState& state, const std::shared_ptr<const GraphTables>& tables, std::uint64_t generation,
                  const std::string& key, bool keep_later) {
  {
    std::shared_lock snapshot(state.graph_snapshot_lock);
    if (!reads_held_list(state.graph_snapshot, tables->nodes())) return false;
    std::lock_guard kept(state.graph_tables_mutex);
    const KeptGraphTables& now = state.graph_tables;
    if (keep_later && now.tables && now.key == key && now.generation > generation) return false;
    state.graph_tables = {tables, generation, key};
    // Placed, they are what the next patch starts from.
    if (state.graph_tables_without_list.key == key) state.graph_tables_without_list = {};
    if (key.empty()) {
      state.graph_tables_size_seen.store(tables->nodes().size());
      if (tables->has_edges()) state.graph_tables_held_edges.store(true);
    }
  }
  state.graph_tables_placed.notify_all();
  return true;
}

// Tables patched from those kept without their list, which the patch let
// go of, that could not be put in place (the list they read was read whole
// again meanwhile, or a later graph's tables were placed): kept without
// their list in turn, unless newer ones are, so that the next reader
// patches them rather than read every edge again.
void keep_past_unplaced_patch(McpServerState& state, const std::shared_ptr<const GraphTables>& tables,
                              std::uint64_t generation, const std::string& key) {
  keep_without_list(state, KeptGraphTables{tables, generation, key});
}

bool is_graph_service(McpServerState& state, std::string& error) {
  std::shared_lock lock(state.backend_lock);
  if (!state.backend) {
    error = "Graph backend is not open";
    return false;
  }
  return state.backend->is_graph_service();
}

}  // namespace

namespace {

// The node list new tables read: the snapshot's, in dump order; null when
// the snapshot holds none of the project at `nodes_at` or later, for
// dump_tables to read one. Taken under the tables' edge read, after the
// snapshot's list was brought up to date (one list serves the symbol tools
// and these tables): a whole read of the list waits for that read, so the
// list taken is never one being replaced, held beside its successor.
std::shared_ptr<const SnapshotNodes> snapshot_list_for_tables(McpServerState& state, std::uint64_t nodes_at,
                                                              const std::string& key) {
  std::shared_ptr<const SnapshotNodes> nodes;
  std::shared_lock snapshot(state.graph_snapshot_lock);
  // A list read after a write that landed since `nodes_at` will do too:
  // the tables keep the generation read first and are built again at the
  // next call, as after any write during their build. Turned away, the
  // tables read a whole list of their own from the store beside the
  // snapshot's, at every write of an edit burst.
  if (state.graph_snapshot && state.graph_snapshot->nodes && state.graph_snapshot->node_generation >= nodes_at &&
      state.graph_snapshot->key == key)
    nodes = state.graph_snapshot->nodes;
  // The listing tools read every node by index, in dump order: a list
  // patched after edits is read through its view in that order.
  if (nodes) nodes = nodes->in_dump_order(nodes);
  return nodes;
}

}  // namespace

std::expected<GraphTablesAccess, std::string> load_graph_tables(McpServerState& state, TableNeeds needs) {
  std::string error;
  const bool service = is_graph_service(state, error);
  if (!error.empty()) return std::unexpected(error);
  if (service) return dump_tables(state, nullptr, needs);

  // Read before the dump: a write landing meanwhile moves the generation,
  // so the tables are at worst rebuilt once more, never kept stale.
  const std::uint64_t nodes_at = backend::node_generation();
  const std::uint64_t generation = backend::graph_generation();
  const std::string key = current_project_key(state);
  // The counts are one query and always kept; the edges only once asked
  // for, so a derived value of the kept tables never depends on edges the
  // tables did not hold (an upgrade adds edges to the same nodes).
  needs.counts = true;
  if (key.empty()) (void)take_kept_copies(state);
  // A tool asking for nothing beyond the nodes costs no edge dump: the
  // edges and counts join the kept tables when a tool first needs them.
  auto current_tables = [&]() -> std::shared_ptr<const GraphTables> {
    std::lock_guard kept(state.graph_tables_mutex);
    const KeptGraphTables& now = state.graph_tables;
    return now.tables && now.generation == generation && now.key == key ? now.tables : nullptr;
  };
  if (auto tables = current_tables(); tables && holds_what_is_needed(*tables, needs)) return tables;
  // Concurrent callers wait for one rebuild and then find its tables. The
  // tables' own lock is held only to look and to place: a whole read of
  // the list lets go of the tables over the list it replaces under that
  // lock, and could only try it while a rebuild held it through its dump.
  std::unique_lock rebuilding(state.listing_tables_rebuild);
  std::shared_ptr<const GraphTables> previous = current_tables();
  if (previous && holds_what_is_needed(*previous, needs)) return previous;
  if (previous) needs.edges = needs.edges || previous->has_edges();
  // Tables of an older graph with the edges are patched rather than built
  // again. The list is brought up to date first: read whole, it lets go of
  // tables over the list it replaces, which are then built whole.
  if (!previous && needs.edges && kept_or_bare_tables_of(state, key).tables) {
    if (auto failure = load_snapshot_nodes(state, false)) return std::unexpected(std::move(*failure));
    std::unique_lock reading_edges(state.listing_tables_edge_read);
    KeptGraphTables stale = kept_or_bare_tables_of(state, key);
    std::shared_ptr<const SnapshotNodes> list = snapshot_list_for_tables(state, nodes_at, key);
    if (stale.tables && list && (!stale.tables->holds_list() || reads_snapshot_list(state, stale.tables->nodes())))
      if (std::optional<GraphTables::DerivedMakers> makers;
          auto patched = patch_kept_tables(state, std::move(stale), list, &makers)) {
        if (makers) (*patched)->derive_again(std::move(*makers));
        if (!place_tables(state, *patched, generation, key, /*keep_later=*/false)) {
          if (makers) keep_past_unplaced_patch(state, *patched, generation, key);
          return *patched;
        }
        reading_edges.unlock();
        base::give_back_freed_memory();
        return *patched;
      }
  }
  {
    std::lock_guard kept(state.graph_tables_mutex);
    state.graph_tables = {};  // the old tables' memory goes before the new are built
    state.graph_tables_without_list = {};
  }
  // Freed, the old tables' pages stayed counted to the process (as free
  // space of the allocator's arenas, 2-3 GB of it during an edit burst on
  // the Linux tree) while the new ones were built on top: given back here,
  // and after the build its scratch too.
  base::give_back_freed_memory();

  std::shared_ptr<const SnapshotNodes> nodes = previous ? previous->shared_nodes() : nullptr;
  if (!nodes)
    if (auto failure = load_snapshot_nodes(state, false)) return std::unexpected(std::move(*failure));
  // A whole read of the list waits for this read of every edge to end, and
  // the tables to be placed or let go of, rather than read beside the list
  // they hold.
  std::unique_lock reading_edges(state.listing_tables_edge_read);
  if (!nodes) nodes = snapshot_list_for_tables(state, nodes_at, key);
  base::stand_for_slow_step("CVN_SLOW_TABLES_MS");
  auto tables = dump_tables(state, std::move(nodes), needs);
  if (!tables) return tables;
  if (previous) (*tables)->adopt_derived(*previous);
  previous.reset();
  // Tables over a list the snapshot let go of meanwhile answer this call
  // alone: kept, they held that whole list (and its base) beside the new
  // one until the next listing call, which builds them again anyway (the
  // graph moved). During an edit burst on the Linux tree that was 1.2 GB
  // more through a call graph's whole build.
  if (!place_tables(state, *tables, generation, key, /*keep_later=*/false)) return *tables;
  reading_edges.unlock();
  base::give_back_freed_memory();
  return *tables;
}

void let_go_of_stale_tables(McpServerState& state, const std::shared_ptr<const SnapshotNodes>& list,
                            bool keep_current, const std::string& key) {
  const std::uint64_t generation = backend::graph_generation();
  KeptGraphTables dropped;
  {
    std::lock_guard kept(state.graph_tables_mutex);
    if (!state.graph_tables.tables) return;
    if (list && list->same_layout_as(state.graph_tables.tables->nodes())) return;
    if (keep_current && state.graph_tables.generation == generation && state.graph_tables.key == key) return;
    dropped = std::exchange(state.graph_tables, {});
  }
  keep_without_list(state, std::move(dropped));
}

void keep_without_list(McpServerState& state, KeptGraphTables dropped) {
  if (!dropped.tables) return;
  auto newer_kept = [&] {
    const KeptGraphTables& bare = state.graph_tables_without_list;
    const KeptGraphTables& placed = state.graph_tables;
    return (bare.tables && bare.key == dropped.key && bare.generation >= dropped.generation) ||
           (placed.tables && placed.key == dropped.key && placed.generation >= dropped.generation);
  };
  {
    std::lock_guard kept(state.graph_tables_mutex);
    if (newer_kept()) return;
  }
  const auto began = std::chrono::steady_clock::now();
  std::shared_ptr<const GraphTables> bare = dropped.tables->without_list();
  dropped.tables.reset();
  if (!bare) return;
  spdlog::info("listing tables kept without their list ({} nodes, {} edges) in {} ms", bare->endpoint_count(),
               bare->edges().size(),
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
  std::lock_guard kept(state.graph_tables_mutex);
  if (newer_kept()) return;
  state.graph_tables_without_list = {bare, dropped.generation, dropped.key, dropped.placed_at};
}

bool patch_tables_past_whole_read(McpServerState& state, const std::shared_ptr<const SnapshotNodes>& list,
                                  std::uint64_t generation) {
  if (!list) return false;
  const std::string key = current_project_key(state);
  // Only tried: the callers hold the call graph's build, which a rebuild
  // under way may come to wait for; that rebuild patches them instead.
  std::unique_lock rebuilding(state.listing_tables_rebuild, std::try_to_lock);
  if (!rebuilding.owns_lock()) return false;
  KeptGraphTables bare;
  {
    std::lock_guard kept(state.graph_tables_mutex);
    if (state.graph_tables.tables && state.graph_tables.key == key) return false;
    bare = state.graph_tables_without_list;
  }
  if (!bare.tables || bare.key != key) return false;
  std::unique_lock reading_edges(state.listing_tables_edge_read);
  const auto began = std::chrono::steady_clock::now();
  std::optional<GraphTables::DerivedMakers> makers;
  auto patched = patch_kept_tables(state, std::move(bare), list->in_dump_order(list), &makers);
  if (!patched) return false;
  if (makers) (*patched)->derive_again(std::move(*makers));
  const bool placed = place_tables(state, *patched, generation, key, /*keep_later=*/true);
  if (!placed) keep_past_unplaced_patch(state, *patched, generation, key);
  spdlog::info("listing tables {}past the whole read of their list in {} ms", placed ? "placed " : "not placed ",
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
  return placed;
}

void carry_tables_to_layout(McpServerState& state, const std::shared_ptr<const SnapshotNodes>& patched,
                            const std::shared_ptr<const SnapshotNodes>& flat) {
  if (!patched || !flat || patched == flat) return;
  std::shared_ptr<const GraphTables> before;
  {
    std::lock_guard kept(state.graph_tables_mutex);
    const auto& tables = state.graph_tables.tables;
    if (!tables || tables->nodes().viewed_list() != patched) return;
    before = tables;
    state.graph_tables.tables = tables->over_layout(flat);
  }
  // The view, and with it the patched list's last holder but the caller.
  before.reset();
  base::give_back_freed_memory();
}

namespace {

// The kept tables show the current graph of the project; false while they
// are being rebuilt.
bool tables_are_current(McpServerState& state) {
  const std::uint64_t generation = backend::graph_generation();
  const std::string key = current_project_key(state);
  std::unique_lock kept(state.graph_tables_mutex, std::try_to_lock);
  if (!kept.owns_lock()) return false;
  return state.graph_tables.tables && state.graph_tables.generation == generation && state.graph_tables.key == key;
}

// Whether the project's kept tables are there to answer from while they
// are built again beside the calls: held by a large graph and the server
// runs the thread that rebuilds them. False while a call rebuilds them.
bool answers_while_behind(McpServerState& state) {
  if (!state.tables_refresher_runs.load()) return false;
  const std::string key = current_project_key(state);
  std::unique_lock kept(state.graph_tables_mutex, std::try_to_lock);
  if (!kept.owns_lock()) return false;
  const auto& tables = state.graph_tables.tables;
  return tables && state.graph_tables.key == key && tables->nodes().size() >= state.tables_behind_from_nodes;
}

}  // namespace

std::optional<std::string> tables_loading_text(McpServerState& state, std::string_view tool) {
  // A kept copy file brings the tables: taken first, they need no wait.
  if (take_current_kept_copies(state) || tables_are_current(state)) return std::nullopt;
  // Tables behind the graph answer, with a note, while they are built
  // again (see listing_tables), which also says when a large graph's
  // tables, let go of while the other copies were read again, are being
  // built: no wait here for those copies' build.
  if (answers_while_behind(state) || graph_is_large(state)) return std::nullopt;
  CopiesBuild::Clock::duration running_for{};
  if (state.copies_build.wait_done(state.copies_build.call_wait, running_for) || tables_are_current(state))
    return std::nullopt;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(running_for).count();
  return fmt::format(
      "The graph is still loading: the server is reading every stored node and edge for {} ({} s so far; a "
      "restart without the kept copy of the graph takes up to a minute on a tree of millions of nodes). Call {} "
      "again shortly; symbol lookups, code_callers and code_callees answer meanwhile.",
      tool, seconds, tool);
}

namespace {

// A stored path as the agent wrote it: under the project's root.
std::string shown_path(const McpServerState& state, std::string_view stored) {
  const std::string root = state.root.native();
  if (!root.empty() && stored.starts_with(root)) stored.remove_prefix(root.size());
  while (stored.starts_with('/')) stored.remove_prefix(1);
  return std::string(stored);
}

// What tables built at `kept` leave out of the graph as it is now: the
// files written since (as the journal names them, the first few by name)
// or the calls linked since.
std::string behind_note(const McpServerState& state, const KeptGraphTables& kept) {
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - kept.placed_at);
  const std::string as_of = fmt::format("[Listed from the graph as it stood {} s ago", age.count());
  constexpr std::string_view kAgain = "It is being brought up to date beside the calls; ask again in a moment.]";
  const std::optional<backend::WrittenSince> written = backend::written_since_generation(kept.generation);
  if (!written)
    return fmt::format("{}: files written since (an edit burst, a branch switch) are still being taken into this "
                       "listing, and what they hold now may be missing or shown as it was. {}",
                       as_of, kAgain);
  if (written->files.empty())
    return fmt::format("{}: the calls of {} functions linked since are not counted in it yet. {}", as_of,
                       written->callers.size(), kAgain);
  constexpr std::size_t kNamed = 3;
  std::string named;
  std::size_t count = 0;
  for (const std::string& file : written->files) {
    if (count++ == kNamed) break;
    named += (named.empty() ? "" : ", ") + shown_path(state, file);
  }
  if (written->files.size() > kNamed) named += ", ...";
  return fmt::format("{}: {} {} written since ({}) {} still being taken into this listing, and what {} now may be "
                     "missing or shown as it was. {}",
                     as_of, written->files.size(), written->files.size() == 1 ? "file" : "files", named,
                     written->files.size() == 1 ? "is" : "are", written->files.size() == 1 ? "it holds" : "they hold",
                     kAgain);
}

}  // namespace

std::expected<ListingTables, std::string> listing_tables(McpServerState& state, std::string_view tool,
                                                         TableNeeds needs) {
  auto blocking = [&]() -> std::expected<ListingTables, std::string> {
    auto tables = load_graph_tables(state, needs);
    if (!tables) return std::unexpected(std::move(tables.error()));
    return ListingTables{.tables = std::move(*tables)};
  };
  if (!state.tables_refresher_runs.load()) return blocking();
  std::string error;
  const bool service = is_graph_service(state, error);
  if (!error.empty()) return std::unexpected(error);
  if (service) return blocking();

  const std::uint64_t generation = backend::graph_generation();
  const std::string key = current_project_key(state);
  needs.counts = true;
  // Only a file written for the store as it is: looking further waits for
  // the snapshot's lock, which a whole read of the list holds for seconds.
  if (key.empty()) (void)take_current_kept_copies(state);
  std::unique_lock kept(state.graph_tables_mutex);
  auto usable = [&] {
    const KeptGraphTables& now = state.graph_tables;
    return now.tables && now.key == key && holds_what_is_needed(*now.tables, needs);
  };
  auto caught_up = [&] { return usable() && state.graph_tables.generation >= generation; };
  auto kept_tables = [&](std::string behind) {
    return ListingTables{.tables = state.graph_tables.tables,
                         .behind = std::move(behind),
                         .kept = true,
                         .generation = state.graph_tables.generation,
                         .placed_at = state.graph_tables.placed_at};
  };
  if (caught_up()) return kept_tables("");
  // Small tables are built again on the call's path in well under a
  // second, which answers from the graph as it is: only a large graph's
  // tables (seconds to build, again at every write of an edit burst) are
  // answered from while they are built beside the call, and looked for
  // there when they were let go of (the other copies' rebuild drops them).
  const KeptGraphTables& now = state.graph_tables;
  const bool own = now.tables && now.key == key;
  const std::size_t size =
      own ? now.tables->nodes().size() : !now.tables && key.empty() ? state.graph_tables_size_seen.load() : 0;
  if (size < state.tables_behind_from_nodes) {
    kept.unlock();
    return blocking();
  }
  if (needs.edges) state.tables_edges_wanted.store(true);
  state.tables_wanted.raise();
  if (state.graph_tables_placed.wait_until(kept, std::chrono::steady_clock::now() + state.tables_refresh_wait,
                                           caught_up))
    return kept_tables("");
  if (usable()) return kept_tables(behind_note(state, state.graph_tables));
  // None kept of the edges the tool reads (let go of while the other
  // copies were read again, or built without them): built beside the call.
  return ListingTables{
      .pending = fmt::format("The listing tables of the graph are being built again after the latest writes (an edit "
                             "burst or a branch switch being taken in): call {} again in a few seconds. Symbol "
                             "lookups, code_search, code_callers and code_callees answer meanwhile.",
                             tool)};
}

std::expected<std::string, std::string> answer_from_tables(
    McpServerState& state, std::string_view tool, TableNeeds needs,
    const std::function<std::expected<std::string, std::string>(const GraphTables&)>& answer,
    std::string_view asked) {
  if (auto loading = tables_loading_text(state, tool)) return *loading;
  auto tables = listing_tables(state, tool, needs);
  if (!tables) return std::unexpected(std::move(tables.error()));
  const std::string call = asked.empty() ? std::string() : fmt::format("{} {}", tool, asked);
  if (!tables->tables) {
    if (!call.empty())
      if (auto last = state.last_listing_answers.find(current_project_key(state), call))
        return last->text + "\n\n" +
               behind_note(state, KeptGraphTables{.generation = last->generation, .placed_at = last->placed_at});
    return tables->pending;
  }
  auto text = answer(*tables->tables);
  if (text && tables->kept && !call.empty())
    state.last_listing_answers.keep(current_project_key(state), call,
                                    {.text = *text, .generation = tables->generation, .placed_at = tables->placed_at});
  if (text && !tables->behind.empty()) *text += "\n\n" + tables->behind;
  return text;
}

bool graph_is_large(const McpServerState& state) {
  return state.tables_refresher_runs.load() && state.graph_tables_size_seen.load() >= state.tables_behind_from_nodes;
}

void refresh_graph_tables(McpServerState& state, TableNeeds wanted) {
  // Tables that held the edges before they were let go of (a whole read of
  // the list drops them) are built again with them: built without, the
  // next hot spot or file listing answered that they were being built and
  // waited for a second rebuild (5 of 18 such calls during an edit burst
  // on the Linux tree).
  const bool edges_wanted =
      state.tables_edges_wanted.exchange(false) || wanted.edges || state.graph_tables_held_edges.load();
  // Beside a build of the other copies (a whole read of the list, a
  // rebase) or a call graph built whole the tables' read would hold its
  // edges and scratch on top of theirs: it comes after. (On the Linux tree
  // the two together took the server from 3.4 to 5.7 GiB during a burst.)
  // A whole build that begins while the edges are read waits for their
  // read to end (see WholeCallGraphBuild); one that began just before the
  // read sends it back here to wait in turn.
  // A patch reads back the written files' and relinked callers' edges
  // alone, and goes beside a call graph built whole or the read ahead's
  // build of the other copies: during an edit burst on the Linux tree
  // such builds came one after the other for minutes, and the listing
  // calls answered from tables a build behind throughout. Failed, the
  // tables wait for the builds' end (and are built whole) as before.
  bool patch_failed_beside_build = false;
  for (;;) {
    bool patch_only = false;
    // Looked at first without a wait: a patch that may go beside the
    // build goes at once rather than a fifth of a second later, which
    // during an edit burst was often the margin by which a listing call's
    // wait ended before the tables it waited for were placed.
    for (CopiesBuild::Clock::duration running_for{};;) {
      const bool copies_built = state.copies_build.wait_done(std::chrono::milliseconds(0), running_for);
      if (copies_built && !state.building_whole_call_graph.load()) {
        patch_failed_beside_build = false;
        break;
      }
      if (!patch_failed_beside_build && patchable_beside_whole_build(state)) {
        patch_only = true;
        break;
      }
      if (copies_built) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      else (void)state.copies_build.wait_done(std::chrono::milliseconds(200), running_for);
    }
    // One rebuild at a time, from its look at the kept tables to the
    // placing of its own: the refresher and the read ahead each rebuild
    // them, and the second's edges were read while the first still held
    // its new tables beside the old ones (three sets of edges, the
    // server's peak during an edit burst on the Linux tree). The second
    // then finds the tables current, or builds over the first's alone.
    std::unique_lock rebuilding(state.listing_tables_rebuild);
    // Waited for that long, a build of the other copies may have begun.
    if (!patch_only && (state.copies_build.holds_back_whole_reads() || state.building_whole_call_graph.load()))
      continue;
    // Read before the dump, as load_graph_tables reads them.
    const std::uint64_t nodes_at = backend::node_generation();
    const std::uint64_t generation = backend::graph_generation();
    const std::string key = current_project_key(state);
    TableNeeds needs{.edges = edges_wanted, .counts = true};
    {
      std::shared_ptr<const GraphTables> previous;
      {
        std::lock_guard kept(state.graph_tables_mutex);
        const KeptGraphTables& now = state.graph_tables;
        if (now.tables && now.key == key) {
          if (now.generation == generation && holds_what_is_needed(*now.tables, needs)) return;
          previous = now.tables;
          needs.edges = needs.edges || previous->has_edges();
        }
      }
      // Tables over a list the snapshot let go of hold that whole list (and
      // its base) beside the snapshot's: they go before the build, and the
      // calls meanwhile are told that the tables are being built. Tables
      // over the snapshot's list answer meanwhile: they cost their edges
      // alone. Either way this rebuild holds none of them while it takes
      // its list: a list past patching is read whole there, and the
      // tables held that read's list, its base and edges beside the new
      // list (1.9 GB more on the Linux tree during an edit burst).
      if (previous && !reads_snapshot_list(state, previous->nodes())) {
        KeptGraphTables dropped;
        {
          std::lock_guard kept(state.graph_tables_mutex);
          if (state.graph_tables.tables == previous) dropped = std::exchange(state.graph_tables, {});
        }
        previous.reset();
        keep_without_list(state, std::move(dropped));
        base::give_back_freed_memory();
      }
    }
    if (auto failure = load_snapshot_nodes(state, false)) {
      spdlog::warn("the listing tables were not built again: {}", *failure);
      return;
    }
    // The view and the patch below come on top of what the arenas hold
    // free: a whole read and the list's patches just before them (every
    // few seconds during an edit burst) left 0.25-0.6 GB of it resident on
    // the Linux tree, where the server's peak came, before the deferred
    // give-back of those patches was due. Given back first, outside the
    // edge read's lock, so no whole read waits for it.
    base::give_back_freed_memory();
    // From here until its tables are placed or let go of, a whole read of
    // the list (or a call graph's whole build) waits: the list taken and
    // the tables over it would stand beside the one read (on the Linux tree
    // 2 GB more for seconds during an edit burst, when the read began while
    // the tools' values were derived again below, or the tables were placed
    // just after the read let go of the old ones).
    std::unique_lock reading_edges(state.listing_tables_edge_read);
    if (!patch_only && state.building_whole_call_graph.load()) continue;
    base::note_memory("tables refresh: list to take");
    std::shared_ptr<const SnapshotNodes> list = snapshot_list_for_tables(state, nodes_at, key);
    base::note_memory("tables refresh: list's view taken");
    base::stand_for_slow_step("CVN_SLOW_TABLES_MS");
    const auto began = std::chrono::steady_clock::now();
    std::expected<GraphTablesAccess, std::string> tables;
    std::optional<GraphTables::DerivedMakers> makers;
    if (auto patched = patch_kept_tables(state, kept_or_bare_tables_of(state, key), list, &makers)) {
      tables = std::move(*patched);
    } else if (patch_only) {
      // Not read whole beside the build: after it.
      patch_failed_beside_build = true;
      continue;
    } else {
      tables = dump_tables(state, std::move(list), needs);
      if (!tables) {
        spdlog::warn("the listing tables were not built again: {}", tables.error());
        return;
      }
      spdlog::info(
          "listing tables built again over {} nodes and {} edges in {} ms", (*tables)->nodes().size(),
          (*tables)->edges().size(),
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
    }
    // What the tools derived from the tables they answered from is ready
    // before the first call over these.
    // (Tables patched from those kept without their list let go of them,
    // leaving what made their values.)
    std::shared_ptr<const GraphTables> previous = kept_or_bare_tables_of(state, key).tables;
    const bool patched_from_bare = makers.has_value();
    if (previous || makers) {
      const auto deriving = std::chrono::steady_clock::now();
      if (previous) (*tables)->derive_what(*previous);
      else (*tables)->derive_again(std::move(*makers));
      spdlog::info("listing values derived again in {} ms", std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 std::chrono::steady_clock::now() - deriving)
                                                                 .count());
    }
    base::note_memory("tables refresh: values derived");
    previous.reset();
    // Tables a call built meanwhile of a later graph stay.
    const bool placed = place_tables(state, *tables, generation, key, /*keep_later=*/true);
    base::note_memory("tables refresh: placed");
    if (!placed && patched_from_bare) keep_past_unplaced_patch(state, *tables, generation, key);
    tables = GraphTablesAccess{};  // not placed, they go before a whole read may begin
    reading_edges.unlock();
    if (!placed) spdlog::info("listing tables not kept: the list they read was replaced meanwhile");
    base::note_memory("tables refresh: let go");
    base::give_back_freed_memory();
    base::note_memory("tables refresh: given back");
    return;
  }
}

void start_tables_refresher(std::shared_ptr<McpServerState> state) {
  if (state->tables_refresher_runs.exchange(true)) return;
  std::thread([state = std::move(state)] {
    for (;;) {
      if (!state->tables_wanted.wait_until(std::chrono::steady_clock::now() + std::chrono::hours(1))) continue;
      try {
        refresh_graph_tables(*state);
      } catch (const std::exception& fault) {
        spdlog::warn("the listing tables were not built again: {}", fault.what());
      }
    }
  }).detach();
}

}  // namespace mcp
