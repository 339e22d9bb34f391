// Listing tables brought up to date from the tables of an older graph: the
// edges of the nodes written since replaced, every other edge renumbered.
// On the Linux tree a whole rebuild read 15.6M edges from the store, 2-8 s
// under the load of an edit burst, and ran again after every batch of
// writes; a patch reads back the written files' and relinked callers' edges.
#include "mcp/graph_tables_patch.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <shared_mutex>

#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "backend/graph_generation.h"
#include "mcp/server_state.h"
#include "mcp/text_index.h"

namespace mcp {

std::optional<std::shared_ptr<const GraphTables>> GraphTables::patched(const GraphTables& earlier,
                                                                       std::shared_ptr<const SnapshotNodes> nodes,
                                                                       const std::vector<std::string>& replaced,
                                                                       std::vector<backend::EdgeRow> replacing,
                                                                       backend::GraphCounts counts,
                                                                       bool* matched_by_patches) {
  if (!earlier.has_edges_ || !earlier.endpoint_per_node_ || !nodes) return std::nullopt;
  const SnapshotNodes& before = *earlier.nodes_;
  const SnapshotNodes& now = *nodes;
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  if (now.size() >= kNone / 2) return std::nullopt;
  // Endpoint i is node i on both sides only while the ids ascend, as the
  // embedded store's keys do: then a walk of both lists numbers the old
  // nodes anew, and the edges, in key order, run by source in id order.
  if (!now.ids_ascend()) return std::nullopt;
  static_assert(SnapshotNodes::kNoIndex == kNone);
  std::vector<std::uint32_t> moved;
  if (auto read_off = SnapshotNodes::indexes_after_patch(before, now)) {
    moved = std::move(*read_off);
    if (matched_by_patches != nullptr) *matched_by_patches = true;
  } else {
    moved.assign(before.size(), kNone);
    for (std::size_t a = 0, b = 0; a < before.size() && b < now.size();) {
      const std::string_view old_id = before.id(a);
      const std::string_view new_id = now.id(b);
      if (old_id < new_id) ++a;
      else if (new_id < old_id) ++b;
      else moved[a++] = static_cast<std::uint32_t>(b++);
    }
  }

  std::shared_ptr<GraphTables> tables(new GraphTables());
  tables->counts_ = counts;
  tables->endpoint_per_node_ = true;
  tables->nodes_ = std::move(nodes);
  const auto node_count = static_cast<std::uint32_t>(now.size());

  // Ids only edges name, numbered in order of first appearance over the
  // edges in key order (an edge's source before its target), as a whole
  // build numbers them. Their texts stay put while the tables are made:
  // earlier's columns and lists, and `replacing`.
  std::vector<std::string_view> own_texts;
  TextIndex own(1024, [&own_texts](std::uint32_t number) { return own_texts[number]; });
  auto end_of_text = [&](std::string_view id) -> std::uint32_t {
    if (auto node = now.index_of_id(id)) return static_cast<std::uint32_t>(*node);
    if (auto found = own.find(id)) return node_count + *found;
    own_texts.push_back(id);
    return node_count + own.insert(id).first;
  };
  const std::size_t before_count = before.size();
  std::vector<std::uint32_t> old_own(earlier.edge_only_ids_.size(), kNone);
  auto old_text = [&](std::uint32_t end) {
    return end < before_count ? before.id(end) : earlier.edge_only_ids_.entry(end - before_count);
  };
  auto old_end = [&](std::uint32_t end) -> std::uint32_t {
    if (end < before_count) return moved[end] != kNone ? moved[end] : end_of_text(before.id(end));
    std::uint32_t& kept = old_own[end - before_count];
    if (kept == kNone) kept = end_of_text(old_text(end));
    return kept;
  };
  std::vector<std::uint32_t> old_relation(earlier.relations_.size(), kNone);
  auto relation_of_text = [&](std::string_view relation) {
    auto known = std::find(tables->relations_.begin(), tables->relations_.end(), relation);
    if (known == tables->relations_.end()) known = tables->relations_.emplace(known, relation);
    return static_cast<std::uint32_t>(known - tables->relations_.begin());
  };
  auto new_relation = [&](std::uint32_t relation) {
    std::uint32_t& kept = old_relation[relation];
    if (kept == kNone) kept = relation_of_text(earlier.relations_[relation]);
    return kept;
  };

  auto is_replaced = [&replaced](std::string_view id) {
    return std::binary_search(replaced.begin(), replaced.end(), id,
                              [](std::string_view a, std::string_view b) { return a < b; });
  };
  // Rows out of another source would stand beside that source's old edges.
  std::erase_if(replacing, [&](const backend::EdgeRow& row) { return !is_replaced(row.source); });
  std::sort(replacing.begin(), replacing.end(), [](const backend::EdgeRow& a, const backend::EdgeRow& b) {
    return std::tie(a.source, a.target, a.relation) < std::tie(b.source, b.target, b.relation);
  });

  // Which old sources are replaced, by endpoint: a search of `replaced`
  // for each of millions of sources cost a second on the Linux tree.
  std::vector<bool> replaced_before(before_count, false);
  for (const std::string& id : replaced)
    if (auto node = before.index_of_id(id)) replaced_before[*node] = true;

  const std::span<const Edge> old_edges = earlier.edges();
  std::vector<Edge> edges;
  edges.reserve(old_edges.size() + replacing.size());
  std::size_t row = 0;
  std::string_view last_row_source;
  std::uint32_t last_row_end = 0;
  auto take_row = [&] {
    const backend::EdgeRow& edge = replacing[row++];
    if (edges.empty() || last_row_source.data() == nullptr || edge.source != last_row_source) {
      last_row_end = end_of_text(edge.source);
      last_row_source = edge.source;
    }
    edges.push_back({last_row_end, end_of_text(edge.target), relation_of_text(edge.relation)});
  };
  for (std::size_t at = 0; at < old_edges.size();) {
    const std::uint32_t source = old_edges[at].source;
    std::size_t run_end = at + 1;
    while (run_end < old_edges.size() && old_edges[run_end].source == source) ++run_end;
    const std::string_view source_text = old_text(source);
    while (row < replacing.size() && std::string_view(replacing[row].source) < source_text) take_row();
    if (source < before_count ? replaced_before[source] : is_replaced(source_text)) {
      while (row < replacing.size() && std::string_view(replacing[row].source) == source_text) take_row();
    } else {
      const std::uint32_t new_source = old_end(source);
      for (std::size_t edge = at; edge < run_end; ++edge)
        edges.push_back({new_source, old_end(old_edges[edge].target), new_relation(old_edges[edge].relation)});
    }
    at = run_end;
  }
  while (row < replacing.size()) take_row();

  TextColumn::Builder edge_only_ids;
  for (std::string_view id : own_texts) edge_only_ids.append(id);
  tables->edges_ = FlatArray<Edge>(std::move(edges));
  tables->edge_only_ids_ = std::move(edge_only_ids).finish();
  return std::shared_ptr<const GraphTables>(std::move(tables));
}

namespace {

// Past this many replaced sources a patch reads about as many rows as a
// whole rebuild, through a slower lookup.
constexpr std::size_t kMostPatchedSources = 250'000;

// The ids of the nodes of `files` in `list`, and those nodes' indexes.
void nodes_of_files(const SnapshotNodes& list, const std::set<std::string>& files, std::vector<std::string>& ids,
                    std::vector<std::uint32_t>* indexes) {
  for (std::size_t file = 0; file < list.file_count(); ++file) {
    if (!files.contains(std::string(list.file_path(file)))) continue;
    for (std::uint32_t node : list.nodes_of_file(file)) {
      ids.emplace_back(list.id(node));
      if (indexes) indexes->push_back(node);
    }
  }
}

}  // namespace

std::optional<std::shared_ptr<const GraphTables>> patch_kept_tables(McpServerState& state,
                                                                    const KeptGraphTables& kept,
                                                                    const std::shared_ptr<const SnapshotNodes>& list) {
  if (!kept.tables || !kept.tables->has_edges() || !kept.tables->has_counts() || !list) return std::nullopt;
  const auto began = std::chrono::steady_clock::now();
  const std::uint64_t generation_at = backend::graph_generation();
  const std::optional<backend::WrittenSince> written = backend::written_since_generation(kept.generation);
  if (!written || written->unnamed_edges) {
    spdlog::info("listing tables not patched: a write since they were built named neither its files nor its edges");
    return std::nullopt;
  }
  const GraphTables& earlier = *kept.tables;
  // Relinks that wrote every link again as it was change nothing: the same
  // tables answer, over the same list (a relinking lands such groups every
  // few seconds for minutes after an edit burst).
  if (written->files.empty() && written->callers.empty() && earlier.nodes().same_layout_as(*list)) return kept.tables;
  // Every source whose edges may differ: the written files' nodes before
  // and after, the relinked callers, and whoever has an edge into a
  // written file's node (a file's write drops the edges into its nodes;
  // a new node gains edges from other files), before and after.
  std::vector<std::string> replaced(written->callers.begin(), written->callers.end());
  std::vector<std::uint32_t> written_before;
  nodes_of_files(earlier.nodes(), written->files, replaced, &written_before);
  std::vector<std::string> written_now;
  nodes_of_files(*list, written->files, written_now, nullptr);
  if (replaced.size() + written_now.size() > kMostPatchedSources) return std::nullopt;
  std::vector<bool> into_written(earlier.endpoint_count(), false);
  for (std::uint32_t node : written_before) into_written[earlier.endpoint_of_node(node)] = true;
  if (!written_before.empty())
    for (const GraphTables::Edge& edge : earlier.edges())
      if (into_written[edge.target]) replaced.emplace_back(earlier.endpoint(edge.source).id);
  into_written = {};
  replaced.insert(replaced.end(), written_now.begin(), written_now.end());

  std::vector<backend::EdgeRow> rows;
  backend::GraphCounts counts;
  const auto reading = std::chrono::steady_clock::now();
  {
    std::shared_lock lock(state.backend_lock);
    if (!state.backend) return std::nullopt;
    const backend::Backend& graph = *state.backend;
    auto into = graph.edge_sources_into(written_now);
    if (!into) {
      spdlog::warn("listing tables not patched: {}", into.error().one_line());
      return std::nullopt;
    }
    replaced.insert(replaced.end(), into->begin(), into->end());
    std::sort(replaced.begin(), replaced.end());
    replaced.erase(std::unique(replaced.begin(), replaced.end()), replaced.end());
    if (replaced.size() > kMostPatchedSources) return std::nullopt;
    auto out_of = graph.edges_out_of(replaced);
    if (!out_of) {
      spdlog::warn("listing tables not patched: {}", out_of.error().one_line());
      return std::nullopt;
    }
    rows = std::move(*out_of);
    auto counted = graph.counts();
    if (!counted) return std::nullopt;
    counts = *counted;
  }
  const std::size_t read_rows = rows.size();
  const auto read_for = std::chrono::steady_clock::now() - reading;
  bool matched_by_patches = false;
  auto tables = GraphTables::patched(earlier, list, replaced, std::move(rows), counts, &matched_by_patches);
  if (!tables) return std::nullopt;
  // A write the journal does not name (none known today) shows as a count
  // the patch does not reach, when nothing was written while it ran.
  if (backend::graph_generation() == generation_at &&
      static_cast<std::int64_t>((*tables)->edges().size()) != counts.edges) {
    spdlog::info("listing tables not patched: {} edges patched where the store holds {}", (*tables)->edges().size(),
                 counts.edges);
    return std::nullopt;
  }
  state.graph_tables_patches.fetch_add(1);
  spdlog::info("listing tables patched over {} nodes and {} edges ({} written files, {} relinked callers, {} sources, "
               "{} edges read back in {} ms, nodes matched {}) in {} ms",
               (*tables)->nodes().size(), (*tables)->edges().size(), written->files.size(), written->callers.size(),
               replaced.size(), read_rows, std::chrono::duration_cast<std::chrono::milliseconds>(read_for).count(),
               matched_by_patches ? "through the patches" : "by id",
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
  return tables;
}

}  // namespace mcp
