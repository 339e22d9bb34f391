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
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "base/freed_memory.h"
#include "base/memory_probe.h"
#include "backend/graph_generation.h"
#include "mcp/server_state.h"
#include "mcp/text_index.h"

namespace mcp {

std::optional<std::shared_ptr<const GraphTables>> GraphTables::patched(const GraphTables& earlier,
                                                                       std::shared_ptr<const SnapshotNodes> nodes,
                                                                       const std::vector<std::string>& replaced,
                                                                       std::vector<backend::EdgeRow> replacing,
                                                                       backend::GraphCounts counts,
                                                                       bool* matched_by_patches,
                                                                       const std::vector<std::uint32_t>* moved_given,
                                                                       const std::vector<bool>* replaced_given,
                                                                       bool last_read_of_earlier) {
  if (!earlier.has_edges_ || !earlier.endpoint_per_node_ || !nodes) return std::nullopt;
  if (!earlier.nodes_ && (!moved_given || !replaced_given)) return std::nullopt;
  // Without its list, an old node is known by where it went alone.
  const SnapshotNodes* before = earlier.nodes_.get();
  const SnapshotNodes& now = *nodes;
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  if (now.size() >= kNone / 2) return std::nullopt;
  // Endpoint i is node i on both sides only while the ids ascend, as the
  // embedded store's keys do: then a walk of both lists numbers the old
  // nodes anew, and the edges, in key order, run by source in id order.
  if (!now.ids_ascend()) return std::nullopt;
  static_assert(SnapshotNodes::kNoIndex == kNone);
  const std::size_t before_count = earlier.node_endpoint_count();
  // Where each old node went, read where it is given (4 bytes a node, not
  // copied).
  std::vector<std::uint32_t> moved_here;
  if (moved_given) {
    if (moved_given->size() != before_count) return std::nullopt;
  } else if (auto read_off = SnapshotNodes::indexes_after_patch(*before, now)) {
    moved_here = std::move(*read_off);
    if (matched_by_patches != nullptr) *matched_by_patches = true;
  } else {
    moved_here.assign(before->size(), kNone);
    for (std::size_t a = 0, b = 0; a < before->size() && b < now.size();) {
      const std::string_view old_id = before->id(a);
      const std::string_view new_id = now.id(b);
      if (old_id < new_id) ++a;
      else if (new_id < old_id) ++b;
      else moved_here[a++] = static_cast<std::uint32_t>(b++);
    }
  }
  const std::vector<std::uint32_t>& moved = moved_given ? *moved_given : moved_here;
  base::note_memory("tables patch: nodes matched");

  std::shared_ptr<GraphTables> tables(new GraphTables());
  tables->counts_ = counts;
  tables->endpoint_per_node_ = true;
  tables->nodes_ = std::move(nodes);
  const auto node_count = static_cast<std::uint32_t>(now.size());

  // Ids only edges name, numbered in order of first appearance over the
  // edges in key order (an edge's source before its target), as a whole
  // build numbers them. Their texts stay put while the tables are made:
  // earlier's columns and lists, and the rows' texts kept below.
  std::vector<std::string_view> own_texts;
  TextIndex own(1024, [&own_texts](std::uint32_t number) { return own_texts[number]; });
  auto end_of_text = [&](std::string_view id) -> std::uint32_t {
    if (auto node = now.index_of_id(id)) return static_cast<std::uint32_t>(*node);
    if (auto found = own.find(id)) return node_count + *found;
    own_texts.push_back(id);
    return node_count + own.insert(id).first;
  };
  std::vector<std::uint32_t> old_own(earlier.edge_only_ids_.size(), kNone);
  // An old node that is still listed bears the same id in `now`.
  auto old_text = [&](std::uint32_t end) {
    if (end >= before_count) return earlier.edge_only_ids_.entry(end - before_count);
    return moved[end] != kNone ? now.id(moved[end]) : before->id(end);
  };
  // An edge into a node that is gone names its id alone; without the old
  // list that id is not known, and the tables are built whole.
  bool unknown_end = false;
  auto old_end = [&](std::uint32_t end) -> std::uint32_t {
    if (end < before_count) {
      if (moved[end] != kNone) return moved[end];
      if (!before) {
        unknown_end = true;
        return 0;
      }
      return end_of_text(before->id(end));
    }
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
  // Each row read back is kept as its ends, the node of `now` bearing each
  // end's id or else that text kept apart (an id no node bears), and its
  // relation's text by number, and the rows themselves go: 12 bytes a row
  // where the rows and their texts took about 300, through the whole merge
  // (hundreds of thousands of rows during an edit burst on the Linux tree).
  // Their freed memory goes back before the new edges are made.
  constexpr std::uint32_t kTextEnd = std::uint32_t{1} << 31;  // above every node index (checked above)
  struct ReadRow {
    std::uint32_t source = 0;
    std::uint32_t target = 0;
    std::uint32_t relation = 0;
  };
  std::vector<ReadRow> read_rows;
  read_rows.reserve(replacing.size());
  std::vector<std::string> row_texts;
  std::vector<std::string> row_relations;
  auto row_end = [&](std::string& text) -> std::uint32_t {
    if (auto node = now.index_of_id(text)) return static_cast<std::uint32_t>(*node);
    if (row_texts.empty() || row_texts.back() != text) row_texts.push_back(std::move(text));
    return kTextEnd | static_cast<std::uint32_t>(row_texts.size() - 1);
  };
  // (The rows run by source: a source is looked up once for its rows.)
  std::string last_source;
  std::uint32_t last_source_end = 0;
  for (backend::EdgeRow& edge : replacing) {
    auto relation = std::find(row_relations.begin(), row_relations.end(), edge.relation);
    if (relation == row_relations.end()) relation = row_relations.insert(relation, std::move(edge.relation));
    if (read_rows.empty() || edge.source != last_source) {
      last_source = edge.source;
      last_source_end = row_end(edge.source);
    }
    read_rows.push_back(
        {last_source_end, row_end(edge.target), static_cast<std::uint32_t>(relation - row_relations.begin())});
  }
  last_source = {};
  replacing = {};
  base::give_back_freed_memory();
  // A row's end as text, and as the new tables number it (end_of_text's
  // answer: a node of `now` is its own index).
  auto row_text = [&](std::uint32_t end) -> std::string_view {
    return (end & kTextEnd) != 0 ? std::string_view(row_texts[end & ~kTextEnd]) : now.id(end);
  };
  auto row_end_number = [&](std::uint32_t end) -> std::uint32_t {
    return (end & kTextEnd) != 0 ? end_of_text(row_texts[end & ~kTextEnd]) : end;
  };

  // Which old sources are replaced, by endpoint: a search of `replaced`
  // for each of millions of sources cost a second on the Linux tree.
  std::vector<bool> replaced_before(before_count, false);
  if (before) {
    for (const std::string& id : replaced)
      if (auto node = before->index_of_id(id)) replaced_before[*node] = true;
  } else {
    if (replaced_given->size() != before_count) return std::nullopt;
    std::vector<bool> replaced_now(now.size(), false);
    for (const std::string& id : replaced)
      if (auto node = now.index_of_id(id)) replaced_now[*node] = true;
    for (std::size_t node = 0; node < before_count; ++node)
      replaced_before[node] = (*replaced_given)[node] || (moved[node] != kNone && replaced_now[moved[node]]);
  }

  const std::span<const Edge> old_edges = earlier.edges();
  // Earlier's edges read so far go back to the system every 0.75 MB, when
  // nobody else holds them.
  const bool give_back = last_read_of_earlier && earlier.edges_.sole_holder();
  constexpr std::size_t kGivenBackEdges = std::size_t{1} << 16;
  std::size_t given_back = 0;
  std::vector<Edge> edges;
  bool too_large = false;  // an edge past an edge's bounds: the tables are built whole (and refused)
  edges.reserve(old_edges.size() + read_rows.size());
  std::size_t row = 0;
  std::string_view last_row_source;
  std::uint32_t last_row_end = 0;
  auto take_row = [&] {
    const ReadRow& edge = read_rows[row++];
    const std::string_view source = row_text(edge.source);
    if (edges.empty() || last_row_source.data() == nullptr || source != last_row_source) {
      last_row_end = row_end_number(edge.source);
      last_row_source = source;
    }
    const std::uint32_t target = row_end_number(edge.target);
    const std::uint32_t relation = relation_of_text(row_relations[edge.relation]);
    if (!edge_fits(last_row_end, target, relation)) {
      too_large = true;
      return;
    }
    edges.push_back(edge_of(last_row_end, target, relation));
  };
  for (std::size_t at = 0; at < old_edges.size();) {
    const std::uint32_t source = old_edges[at].source;
    std::size_t run_end = at + 1;
    while (run_end < old_edges.size() && old_edges[run_end].source == source) ++run_end;
    // A replaced node's rows come out before the next source kept, or at
    // the end, in the same order: its own id is not needed (without the
    // old list, a deleted node's is not known).
    if (source < before_count && replaced_before[source]) {
      at = run_end;
      continue;
    }
    if (source < before_count && moved[source] == kNone && !before) return std::nullopt;
    const std::string_view source_text = old_text(source);
    while (row < read_rows.size() && row_text(read_rows[row].source) < source_text) take_row();
    if (source >= before_count && is_replaced(source_text)) {
      while (row < read_rows.size() && row_text(read_rows[row].source) == source_text) take_row();
    } else {
      const std::uint32_t new_source = old_end(source);
      for (std::size_t edge = at; edge < run_end; ++edge) {
        const std::uint32_t target = old_end(old_edges[edge].target);
        const std::uint32_t relation = new_relation(old_edges[edge].relation);
        if (!edge_fits(new_source, target, relation)) return std::nullopt;
        edges.push_back(edge_of(new_source, target, relation));
      }
    }
    at = run_end;
    if (give_back && at - given_back >= kGivenBackEdges) {
      earlier.edges_.give_back_front(at);
      given_back = at;
    }
  }
  while (row < read_rows.size()) take_row();
  base::note_memory("tables patch: edges made");
  if (unknown_end || too_large) return std::nullopt;

  TextColumn::Builder edge_only_ids;
  for (std::string_view id : own_texts) edge_only_ids.append(id);
  tables->edges_ = FlatArray<Edge>(std::move(edges));
  tables->edge_only_ids_ = std::move(edge_only_ids).finish();
  return std::shared_ptr<const GraphTables>(std::move(tables));
}

std::uint64_t GraphTables::id_hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

std::shared_ptr<const GraphTables> GraphTables::without_list() const {
  if (!nodes_ || !has_edges_ || !has_counts_ || !endpoint_per_node_) return nullptr;
  auto ids = std::make_shared<ListedIds>();
  const SnapshotNodes& list = *nodes_;
  ids->id_hashes.resize(list.size());
  ids->file_of_node.resize(list.size());
  for (std::size_t node = 0; node < list.size(); ++node) {
    ids->id_hashes[node] = id_hash(list.id(node));
    ids->file_of_node[node] = static_cast<std::uint32_t>(list.file_index_of(node));
  }
  ids->files.reserve(list.file_count());
  for (std::size_t file = 0; file < list.file_count(); ++file) ids->files.emplace_back(list.file_path(file));
  std::shared_ptr<GraphTables> tables(new GraphTables());
  tables->listed_count_ = list.size();
  tables->listed_ids_ = std::move(ids);
  tables->edges_ = edges_.shared();
  tables->endpoint_per_node_ = true;
  tables->edge_only_ids_ = edge_only_ids_.shared();
  tables->relations_ = relations_;
  tables->counts_ = counts_;
  // The makers alone: a value may point into the list's texts.
  {
    std::lock_guard lock(derived_mutex_);
    for (const auto& [key, entry] : derived_) tables->derived_.emplace(key, Derived{nullptr, entry.make});
  }
  return tables;
}

std::shared_ptr<const GraphTables> GraphTables::without_listed_ids() const {
  if (nodes_) return nullptr;
  std::shared_ptr<GraphTables> tables(new GraphTables());
  tables->listed_count_ = listed_count_;
  tables->edges_ = edges_.shared();
  tables->endpoint_per_node_ = endpoint_per_node_;
  tables->edge_only_ids_ = edge_only_ids_.shared();
  tables->relations_ = relations_;
  tables->counts_ = counts_;
  tables->has_edges_ = has_edges_;
  tables->has_counts_ = has_counts_;
  return tables;
}

std::optional<std::vector<std::uint32_t>> GraphTables::match_listed(const ListedIds& before, const SnapshotNodes& now,
                                                                    const std::set<std::string>& written) {
  constexpr std::uint32_t kNone = SnapshotNodes::kNoIndex;
  const std::size_t old_count = before.id_hashes.size();
  if (before.file_of_node.size() != old_count || now.size() >= kNone / 2) return std::nullopt;
  std::vector<bool> old_file_written(before.files.size(), false);
  for (std::size_t file = 0; file < before.files.size(); ++file)
    old_file_written[file] = written.contains(before.files[file]);
  auto old_written = [&](std::size_t node) { return old_file_written[before.file_of_node[node]]; };
  std::vector<bool> new_written(now.size(), false);
  std::unordered_map<std::uint64_t, std::uint32_t> new_written_by_hash;
  for (std::size_t file = 0; file < now.file_count(); ++file) {
    if (!written.contains(std::string(now.file_path(file)))) continue;
    for (std::uint32_t node : now.nodes_of_file(file)) {
      new_written[node] = true;
      new_written_by_hash.emplace(id_hash(now.id(node)), node);
    }
  }
  std::unordered_map<std::uint64_t, std::uint32_t> old_written_by_hash;
  for (std::uint32_t node = 0; node < old_count; ++node)
    if (old_written(node)) old_written_by_hash.emplace(before.id_hashes[node], node);

  std::vector<std::uint32_t> moved(old_count, kNone);
  // A written file's nodes still listed in a written file.
  for (const auto& [hash, node] : new_written_by_hash)
    if (auto found = old_written_by_hash.find(hash); found != old_written_by_hash.end()) moved[found->second] = node;
  // Every other node in step, both lists in id order; a node that moved
  // between a written file and another is looked up among the written
  // files' nodes on the other side.
  std::size_t a = 0;
  std::size_t b = 0;
  for (;;) {
    while (a < old_count && old_written(a)) ++a;
    while (b < now.size() && new_written[b]) ++b;
    if (a == old_count && b == now.size()) break;
    const std::optional<std::uint64_t> new_hash =
        b < now.size() ? std::optional<std::uint64_t>(id_hash(now.id(b))) : std::nullopt;
    if (a < old_count && new_hash && before.id_hashes[a] == *new_hash) {
      moved[a++] = static_cast<std::uint32_t>(b++);
      continue;
    }
    if (new_hash)
      if (auto found = old_written_by_hash.find(*new_hash); found != old_written_by_hash.end()) {
        moved[found->second] = static_cast<std::uint32_t>(b++);
        continue;
      }
    if (a < old_count)
      if (auto found = new_written_by_hash.find(before.id_hashes[a]); found != new_written_by_hash.end()) {
        moved[a++] = found->second;
        continue;
      }
    return std::nullopt;
  }
  return moved;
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

std::optional<std::shared_ptr<const GraphTables>> patch_kept_tables(McpServerState& state, KeptGraphTables kept,
                                                                    const std::shared_ptr<const SnapshotNodes>& list,
                                                                    std::optional<GraphTables::DerivedMakers>* makers) {
  if (makers != nullptr) makers->reset();
  if (!kept.tables || !kept.tables->has_edges() || !kept.tables->has_counts() || !list) return std::nullopt;
  if (!kept.tables->holds_list() && !kept.tables->listed_ids()) return std::nullopt;
  const auto began = std::chrono::steady_clock::now();
  const std::uint64_t generation_at = backend::graph_generation();
  const std::optional<backend::WrittenSince> written = backend::written_since_generation(kept.generation);
  if (!written || written->unnamed_edges) {
    spdlog::info("listing tables not patched: a write since they were built named neither its files nor its edges");
    return std::nullopt;
  }
  std::shared_ptr<const GraphTables> held = std::move(kept.tables);
  const GraphTables* earlier_tables = held.get();
  const GraphTables& earlier = *earlier_tables;
  // Relinks that wrote every link again as it was change nothing: the same
  // tables answer, over the same list (a relinking lands such groups every
  // few seconds for minutes after an edit burst).
  if (earlier.holds_list() && written->files.empty() && written->callers.empty() &&
      earlier.nodes().same_layout_as(*list))
    return held;
  // Every source whose edges may differ: the written files' nodes before
  // and after, the relinked callers, and whoever has an edge into a
  // written file's node (a file's write drops the edges into its nodes;
  // a new node gains edges from other files), before and after.
  std::vector<std::string> replaced(written->callers.begin(), written->callers.end());
  std::vector<std::uint32_t> written_before;
  // Tables without their old list know its nodes by where they went: the
  // written files' old nodes still listed are named by their new ids, the
  // others (deleted) marked by index.
  std::optional<std::vector<std::uint32_t>> moved;
  std::vector<bool> replaced_before;
  if (earlier.holds_list()) {
    nodes_of_files(earlier.nodes(), written->files, replaced, &written_before);
  } else {
    const GraphTables::ListedIds& before = *earlier.listed_ids();
    moved = GraphTables::match_listed(before, *list, written->files);
    if (!moved) {
      spdlog::info("listing tables not patched past the whole read of their list: the lists do not match");
      return std::nullopt;
    }
    std::vector<bool> file_written(before.files.size(), false);
    for (std::size_t file = 0; file < before.files.size(); ++file)
      file_written[file] = written->files.contains(before.files[file]);
    replaced_before.assign(before.id_hashes.size(), false);
    for (std::uint32_t node = 0; node < before.id_hashes.size(); ++node) {
      if (!file_written[before.file_of_node[node]]) continue;
      written_before.push_back(node);
      if ((*moved)[node] != SnapshotNodes::kNoIndex) replaced.emplace_back(list->id((*moved)[node]));
      else replaced_before[node] = true;
    }
  }
  std::vector<std::string> written_now;
  nodes_of_files(*list, written->files, written_now, nullptr);
  if (replaced.size() + written_now.size() > kMostPatchedSources) return std::nullopt;
  std::vector<bool> into_written(earlier.endpoint_count(), false);
  for (std::uint32_t node : written_before) into_written[earlier.endpoint_of_node(node)] = true;
  if (!written_before.empty())
    for (const GraphTables::Edge& edge : earlier.edges()) {
      if (!into_written[edge.target]) continue;
      if (earlier.holds_list()) {
        replaced.emplace_back(earlier.endpoint(edge.source).id);
      } else if (edge.source >= moved->size()) {
        replaced.emplace_back(earlier.endpoint(edge.source).id);
      } else if ((*moved)[edge.source] != SnapshotNodes::kNoIndex) {
        replaced.emplace_back(list->id((*moved)[edge.source]));
      }
      // (else a written file's deleted node: marked above)
    }
  into_written = {};
  replaced.insert(replaced.end(), written_now.begin(), written_now.end());

  std::vector<backend::EdgeRow> rows;
  backend::GraphCounts counts;
  // The read back's own high comes on top of what the node list's patches,
  // the watcher's writes and the relinking beside it freed since the last
  // give-back (up to a quarter GB resident on a 6k-file tree during a burst).
  base::give_back_freed_memory();
  base::note_memory("tables patch: edges to read back");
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
  base::note_memory("tables patch: edges read back");
  const auto read_for = std::chrono::steady_clock::now() - reading;
  // Tables kept without their list stand for no reader: past here only
  // their edges are read, and only until the patch is made. Left to the
  // state and the caller, their hashed ids stood beside the rows read back
  // and the new edges, and all of them beside the values derived again
  // over the new tables (0.45 GB more on the Linux tree). A patch that
  // fails from here would fail from them again.
  const bool list_held = earlier.holds_list();
  if (makers != nullptr && !list_held) {
    *makers = earlier.derived_makers();
    {
      std::lock_guard lock(state.graph_tables_mutex);
      if (state.graph_tables_without_list.tables == held) state.graph_tables_without_list = {};
    }
    // Another holder keeps the tables it holds whole.
    held = held->without_listed_ids();
    earlier_tables = held.get();
  }
  // Held here alone, they are read once more.
  const bool last_read = makers != nullptr && !list_held && held.use_count() == 1;
  const bool edges_given_back = last_read && held->holds_edges_alone();
  bool matched_by_patches = false;
  auto tables = GraphTables::patched(*earlier_tables, list, replaced, std::move(rows), counts, &matched_by_patches,
                                     moved ? &*moved : nullptr, moved ? &replaced_before : nullptr, last_read);
  held.reset();
  moved.reset();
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
               "{} edges read back in {} ms, nodes matched {}{}) in {} ms",
               (*tables)->nodes().size(), (*tables)->edges().size(), written->files.size(), written->callers.size(),
               replaced.size(), read_rows, std::chrono::duration_cast<std::chrono::milliseconds>(read_for).count(),
               !list_held ? "past a whole read of the list" : matched_by_patches ? "through the patches" : "by id",
               edges_given_back ? ", the earlier edges given back as they were read" : "",
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count());
  return tables;
}

}  // namespace mcp
