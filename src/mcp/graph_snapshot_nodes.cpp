// The snapshot's node list and its lookups; see graph_snapshot_nodes.h.
#include "mcp/graph_snapshot_nodes.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "backend/backend.h"
#include "backend/filtered_rows.h"
#include "base/added_test_time.h"
#include "base/parallel_for.h"
#include "base/piece_slots.h"
#include "base/unicode_lower.h"
#include "mcp/graph_snapshot_patch.h"
#include "mcp/graph_snapshot_view.h"
#include "mcp/kept_copy_file.h"
#include "mcp/record_chunks.h"

namespace mcp {
namespace {

// Distinct texts and their indexes. Rows come grouped by file, so the
// text of the row before is tried first.
class Interner {
 public:
  // Texts are numbered from 0 in order of first appearance: "A", "A", "B", "A" gives 0, 0, 1, 0.
  // `added` runs once per distinct text, before the number is returned, so a caller can grow its
  // own per-text tables there and index them with the result straight away. The view it gets is
  // the map's own key, valid as long as this object lives.
  std::uint32_t index_of(std::string_view text, const std::function<void(std::string_view)>& added) {
    if (last_ != nullptr && *last_ == text) return last_index_;
    // The size is read before the insertion, so a new text gets the count of texts already known,
    // while a known text keeps its old number. A std::string is built for the lookup even when the
    // text is known, which the check of the last text avoids within a run of equal ones.
    auto [it, fresh] = seen_.try_emplace(std::string(text), static_cast<std::uint32_t>(seen_.size()));
    if (fresh) added(it->first);
    last_ = &it->first;
    last_index_ = it->second;
    return last_index_;
  }

 private:
  std::unordered_map<std::string, std::uint32_t> seen_;
  const std::string* last_ = nullptr;  // keys of an unordered_map stay put
  std::uint32_t last_index_ = 0;
};

// The first eight bytes of a text as one number ordered as the bytes are
// (missing bytes count as zero), so that most comparisons of a sort by
// text are one integer comparison without touching the texts.
std::uint64_t ordering_prefix(std::string_view text) {
  // The zero fill stands in for the bytes a short text lacks: "ab" becomes 0x6162000000000000.
  // Equal prefixes therefore do not prove equal texts, and the sort compares the texts themselves
  // on a tie.
  unsigned char bytes[8] = {};
  std::memcpy(bytes, text.data(), std::min<std::size_t>(8, text.size()));
  std::uint64_t value = 0;
  // Shifting byte by byte puts the first byte in the highest place on any machine; reading the
  // eight bytes as a native integer would order them wrongly on a little-endian one.
  for (unsigned char byte : bytes) value = (value << 8) | byte;
  return value;
}

// An item with the first eight bytes of its text, as two halves so that
// the record keeps the item's 4-byte alignment: 12 bytes for a node index
// where a 64-bit prefix padded it to 16.
template <typename Item>
struct PrefixedItem {
  // Compared before prefix_low: the two halves order as the undivided 64-bit number does only in
  // this sequence.
  std::uint32_t prefix_high;
  std::uint32_t prefix_low;
  Item item;
};

// The `count` items `item_at` makes, sorted by (text, item); `text_of`
// gives each item's text. The sort runs over the items with their prefixes
// in one block, which then holds the sorted items alone and is shrunk to
// them: on the Linux tree a list's names were sorted with the items and a
// padded copy of them side by side (0.24 GB for seconds, beside the call
// graph built over the list during an edit burst), now 0.15 GB.
template <typename Item, typename ItemAt, typename TextOf>
FlatArray<Item> sorted_by_text(std::size_t count, ItemAt item_at, TextOf text_of,
                               std::uint32_t (*node_of)(const Item&)) {
  using Prefixed = PrefixedItem<Item>;
  // Items are moved about as raw bytes, so they must be trivially copyable. They must also be
  // smaller than their record and fit its alignment, because the finished array of bare items
  // starts at the same address as the records did.
  static_assert(std::is_trivially_copyable_v<Item> && sizeof(Item) < sizeof(Prefixed) &&
                alignof(Prefixed) % alignof(Item) == 0);
  // At least one record is asked for because malloc(0) may return null, which the next check would
  // take for running out of memory. An empty list thus still gets a real block.
  std::unique_ptr<void, decltype(&std::free)> block(std::malloc(std::max<std::size_t>(count, 1) * sizeof(Prefixed)),
                                                    &std::free);
  if (block == nullptr) throw std::bad_alloc();
  auto* prefixed = static_cast<Prefixed*>(block.get());
  for (std::size_t i = 0; i < count; ++i) {
    const Item item = item_at(i);
    const std::uint64_t prefix = ordering_prefix(text_of(item));
    // The memory from malloc holds no objects yet, so the records are constructed in place. They
    // are trivially copyable and need no destructor before the block is freed.
    new (&prefixed[i]) Prefixed{static_cast<std::uint32_t>(prefix >> 32), static_cast<std::uint32_t>(prefix), item};
  }
  // Ties in the text are broken by node index, so the entries of one text stand in list order and
  // a lookup can take the first it accepts. The order is total even where one node has several
  // qualified entries: they are suffixes of different lengths of one name, so their texts differ.
  std::sort(prefixed, prefixed + count, [&](const Prefixed& a, const Prefixed& b) {
    if (a.prefix_high != b.prefix_high) return a.prefix_high < b.prefix_high;
    if (a.prefix_low != b.prefix_low) return a.prefix_low < b.prefix_low;
    const int order = text_of(a.item).compare(text_of(b.item));
    if (order != 0) return order < 0;
    return node_of(a.item) < node_of(b.item);
  });
  // Item i moves to the block's i-th item place, which ends before record
  // i + 1 begins: every record is read before its bytes are written over.
  auto* bytes = static_cast<unsigned char*>(block.get());
  for (std::size_t i = 0; i < count; ++i) {
    // The item goes through a local because an item larger than the two prefix halves would
    // overlap its own destination, which memcpy does not allow. With 4-byte items in 12-byte
    // records, item 1 is read at byte 20 and written at byte 4.
    Item item;
    std::memcpy(&item, &prefixed[i].item, sizeof(Item));
    std::memcpy(bytes + i * sizeof(Item), &item, sizeof(Item));
  }
  // Shrunk in place (a block this large is mapped on its own: its tail
  // pages go back to the system); on a failed shrink the block stays whole.
  if (void* shrunk = std::realloc(block.get(), std::max<std::size_t>(count, 1) * sizeof(Item)); shrunk != nullptr) {
    (void)block.release();
    // After a successful realloc the old pointer is no longer ours to free, so it is released
    // without freeing before the new one is taken over.
    block.reset(shrunk);
  }
  // Ownership passes to a shared pointer that frees with std::free, matching malloc. The array
  // keeps that pointer beside its span, so the items live as long as the array holds it.
  void* sorted = block.release();
  std::shared_ptr<const void> kept(sorted, &std::free);
  return FlatArray<Item>(std::span<const Item>(static_cast<const Item*>(sorted), count), std::move(kept));
}

// The node of an item that is itself a node index, for the tie break of sorted_by_text.
std::uint32_t itself(const std::uint32_t& node) { return node; }

// Guards index arrays read from a kept copy, since the lookups later use their values as
// subscripts without a further check. `what` only names the table in the message.
base::Status check_indexes(std::span<const std::uint32_t> indexes, std::size_t bound, std::string_view what) {
  if (!every_kept_record(indexes.size(), [&](std::size_t at) { return indexes[at] < bound; }))
    return base::fail("kept copy: {} points outside the node list", what);
  return {};
}

}  // namespace

std::size_t graph_read_threads() { return backend::graph_read_threads(); }

// The backend decides how the rows are cut into pieces; build_in_pieces supplies the callback that
// opens a piece and joins the results. A failed scan comes back as the error of the whole build.
base::Result<std::shared_ptr<const SnapshotNodes>> scan_snapshot_nodes(const backend::Backend& graph) {
  return SnapshotNodes::build_in_pieces([&](const backend::GraphStore::NodePieces& begin_piece) {
    return graph.scan_nodes_in_pieces(graph_read_threads(), begin_piece);
  });
}

// An exact, case-sensitive comparison with the stored type. set_types asks once per distinct type
// and keeps the answer, so per-node checks do not repeat this search.
bool is_pass_node_type(std::string_view node_type) {
  return std::find(kPassNodeTypes.begin(), kPassNodeTypes.end(), node_type) != kPassNodeTypes.end();
}

// Rows carry 64-bit line numbers and the kept record 32-bit ones. A value out of range is held at
// the nearest limit instead of wrapping: 3000000000 becomes 2147483647, not a negative line.
SnapshotNodes::Node SnapshotNodes::Node::of(std::uint32_t type, std::uint32_t file, std::int64_t start_line,
                                             std::int64_t end_line) {
  auto clamped = [](std::int64_t line) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(line, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
  };
  return {type, file, clamped(start_line), clamped(end_line)};
}

// The position of a type here is the number that Node::type holds, so the texts must arrive in the
// order in which they were numbered. What depends on the type alone is worked out once here rather
// than per node.
void SnapshotNodes::set_types(std::vector<std::string> stored) {
  types_.clear();
  for (std::string& type : stored) {
    // These three values are taken from `type` before the push_back below moves its text away.
    const bool pass = is_pass_node_type(type);
    std::string lowered = base::to_lower_unicode(type);
    const bool searchable = type != "FILE" && type != "IMPORT";
    types_.push_back({std::move(type), std::move(lowered), pass, searchable});
  }
}

// Builds the list in one pass over the rows: types and files are numbered as they first appear,
// and ids and names are appended once per row, so entry i of both columns belongs to node i. If
// the scan fails, what was gathered is dropped and its error returned.
base::Result<std::shared_ptr<const SnapshotNodes>> SnapshotNodes::build_from(const NodeScan& scan) {
  std::shared_ptr<SnapshotNodes> kept(new SnapshotNodes());
  Interner type_index;
  Interner file_index;
  std::vector<std::string> types;
  TextColumn::Builder files;
  TextColumn::Builder ids;
  TextColumn::Builder names;
  std::vector<Node> nodes;
  std::vector<std::uint32_t> file_sizes;
  base::Status scanned = scan([&](const backend::NodeView& row) {
    const std::uint32_t type =
        type_index.index_of(row.node_type, [&](std::string_view stored) { types.emplace_back(stored); });
    // For a new path the callback adds its size entry before index_of returns, so the increment
    // below finds a place to count in. The empty path gets a file entry like any other and is only
    // flagged, for named_file_count to leave out.
    const std::uint32_t file = file_index.index_of(row.file_path, [&](std::string_view path) {
      files.append(path);
      file_sizes.push_back(0);
      if (path.empty()) kept->has_empty_path_ = true;
    });
    nodes.push_back(Node::of(type, file, row.start_line, row.end_line));
    ++file_sizes[file];
    ids.append(row.id);
    names.append(row.name);
  });
  if (!scanned) return std::unexpected(scanned.error());
  kept->assemble(std::move(types), std::move(nodes), std::move(files), std::move(ids).finish(),
                 std::move(names).finish(), file_sizes);
  return kept;
}

// Groups the nodes by file with a counting sort and moves the finished parts into place. The type
// and file numbers in `nodes` must lie within `types` and `file_sizes`, and the sizes must add up
// to the number of nodes, or the grouping would write outside its array.
void SnapshotNodes::assemble(std::vector<std::string> types, std::vector<Node> nodes, TextColumn::Builder files,
                             TextColumn ids, TextColumn names, const std::vector<std::uint32_t>& file_sizes) {
  // The nodes of each file, in list order, as one array cut per file.
  std::vector<std::uint32_t> starts(file_sizes.size() + 1, 0);
  // A running sum with one entry more than there are files: sizes 2 and 1 give starts 0, 2, 3, so
  // the nodes of a file lie between its start and the next, even for the last file.
  for (std::size_t file = 0; file < file_sizes.size(); ++file) starts[file + 1] = starts[file] + file_sizes[file];
  std::vector<std::uint32_t> file_nodes(nodes.size());
  // A write position per file, copied because filling advances it while `starts` must stay as it
  // is.
  std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
  // Walking the nodes in list order keeps that order within a file: nodes 0, 1, 2 in files 0, 1, 0
  // give 0, 2, 1.
  for (std::size_t index = 0; index < nodes.size(); ++index)
    file_nodes[next[nodes[index].file]++] = static_cast<std::uint32_t>(index);

  set_types(std::move(types));
  nodes_ = FlatArray<Node>(std::move(nodes));
  files_ = std::move(files).finish();
  ids_ = std::move(ids);
  names_ = std::move(names);
  file_node_starts_ = FlatArray<std::uint32_t>(std::move(starts));
  file_nodes_ = FlatArray<std::uint32_t>(std::move(file_nodes));
}

// Pieces are first gathered independently, then joined in the order of the piece numbers the scan
// returns, which need not be the order in which they were begun. The result has the same numbering
// as build_from would give for the rows in that order.
base::Result<std::shared_ptr<const SnapshotNodes>> SnapshotNodes::build_in_pieces(const NodePieceScan& scan) {
  // One piece's rows with its own numbering of types and files, in the
  // order they first appear in it; the join renumbers them. Taken in as
  // build_from takes in rows.
  struct Piece {
    Interner types;
    Interner files;
    // Views into the keys of the interners above, so a piece must stay alive until the join has
    // read them.
    std::vector<std::string_view> type_texts;  // keys of `types`, which stay put
    std::vector<std::string_view> file_texts;
    std::vector<std::uint32_t> file_sizes;
    RecordChunks<Node> nodes;  // never held twice while it grows (see record_chunks.h)
    TextColumn::Builder ids;
    TextColumn::Builder names;
  };
  base::PieceSlots<Piece> pieces;
  // Called once for a piece to be opened; the returned visitor takes in that piece's rows.
  // Visitors share no interner, column or counter, so pieces can be filled side by side without a
  // lock around the rows.
  auto scanned = scan([&](std::size_t number) -> std::function<void(const backend::NodeView&)> {
    Piece* piece = &pieces.slot(number);
    // The pointer is captured by value because the visitor outlives this call. It relies on a slot
    // keeping its address while further pieces are opened.
    return [piece](const backend::NodeView& row) {
      const std::uint32_t type =
          piece->types.index_of(row.node_type, [&](std::string_view stored) { piece->type_texts.push_back(stored); });
      const std::uint32_t file = piece->files.index_of(row.file_path, [&](std::string_view path) {
        piece->file_texts.push_back(path);
        piece->file_sizes.push_back(0);
      });
      piece->nodes.push_back(Node::of(type, file, row.start_line, row.end_line));
      ++piece->file_sizes[file];
      piece->ids.append(row.id);
      piece->names.append(row.name);
    };
  });
  if (!scanned) return std::unexpected(scanned.error());

  // Types and files are numbered in order of first appearance in the whole
  // list: piece by piece in dump order, each piece's in its own order. That
  // numbering is small and made here; the rows themselves, hundreds of MB
  // on a large graph, are then copied into place piece by piece on several
  // threads.
  std::shared_ptr<SnapshotNodes> kept(new SnapshotNodes());
  Interner type_index;
  Interner file_index;
  std::vector<std::string> types;
  TextColumn::Builder files;
  std::vector<std::uint32_t> file_sizes;
  std::vector<Piece*> in_order;
  for (std::size_t number : *scanned)
    if (number < pieces.size()) in_order.push_back(&pieces[number]);  // else cut after every row of it was read
  // Translation tables from a piece's own numbers to those of the whole list. If the first piece
  // saw types A, B and the second B, C, the second's table is 1, 2.
  std::vector<std::vector<std::uint32_t>> type_of(in_order.size());
  std::vector<std::vector<std::uint32_t>> file_of(in_order.size());
  std::vector<std::size_t> first_node(in_order.size() + 1, 0);
  // This loop has to run in dump order on one thread: the numbers given out depend on which piece
  // is seen first, and a piece's first node depends on the sizes of those before it.
  for (std::size_t at = 0; at < in_order.size(); ++at) {
    const Piece& piece = *in_order[at];
    for (std::string_view stored : piece.type_texts)
      type_of[at].push_back(type_index.index_of(stored, [&](std::string_view text) { types.emplace_back(text); }));
    for (std::size_t local = 0; local < piece.file_texts.size(); ++local) {
      const std::uint32_t file = file_index.index_of(piece.file_texts[local], [&](std::string_view path) {
        files.append(path);
        file_sizes.push_back(0);
        if (path.empty()) kept->has_empty_path_ = true;
      });
      // Rows of one file may be spread over several pieces, so their counts are added up under the
      // common file number.
      file_sizes[file] += piece.file_sizes[local];
      file_of[at].push_back(file);
    }
    // Pieces of 3 and 2 nodes give 0, 3, 5: the second is copied to place 3 onwards, and the last
    // entry is the total, which is 0 when there are no pieces.
    first_node[at + 1] = first_node[at] + piece.nodes.size();
  }
  std::vector<Node> nodes(first_node.back());
  // The threads need no lock: a piece writes only its own stretch of `nodes`, and the translation
  // tables are no longer changed.
  base::for_each_index(in_order.size(), 1, [&](std::size_t at) {
    Piece& piece = *in_order[at];
    Node* out = nodes.data() + first_node[at];
    // The write position carries on from one handed-over run of records to the next, so the
    // piece's nodes land without gaps and in their order.
    piece.nodes.drain([&](const Node* taken, std::size_t count) {
      for (const Node* node = taken; node != taken + count; ++node)
        *out++ = {type_of[at][node->type], file_of[at][node->file], node->start_line, node->end_line};
    });
  });
  // Collected in the same piece order as the nodes, so that after joining, entry i of both columns
  // still belongs to node i.
  std::vector<TextColumn::Builder> ids(in_order.size());
  std::vector<TextColumn::Builder> names(in_order.size());
  for (std::size_t at = 0; at < in_order.size(); ++at) {
    ids[at] = std::move(in_order[at]->ids);
    names[at] = std::move(in_order[at]->names);
  }
  kept->assemble(std::move(types), std::move(nodes), std::move(files), TextColumn::joined(ids),
                 TextColumn::joined(names), file_sizes);
  return kept;
}

std::shared_ptr<const SnapshotNodes> SnapshotNodes::build(const std::vector<backend::NodeRow>& rows) {
  auto built = build_from([&](const std::function<void(const backend::NodeView&)>& visit) -> base::Status {
    for (const backend::NodeRow& row : rows)
      visit({row.id, row.name, row.node_type, row.file_path, row.start_line, row.end_line});
    return {};
  });
  return *built;  // a scan of rows in hand cannot fail
}

// Builds the lowered column once, on first need; concurrent callers wait until it is finished.
// Entry i of lowered_names_ belongs to node lowered_node_of_[i], and only searchable nodes whose
// name changes under lower-casing are in it.
void SnapshotNodes::ensure_lowered_names() const {
  std::call_once(lowered_once_, [this] {
    // Folding every name on one thread was ~300 ms of the Linux tree's
    // first search (the read ahead still sorting the name lookups, the
    // search folds them itself): slices of the list are folded side by side
    // and joined in list order.
    constexpr std::size_t kSlice = std::size_t{1} << 16;
    // Rounded up, so that a last partial slice is counted: 65536 nodes make one slice, 65537 make
    // two, and an empty list none.
    const std::size_t slices = (nodes_.size() + kSlice - 1) / kSlice;
    std::vector<TextColumn::Builder> lowered(slices);
    std::vector<std::vector<std::uint32_t>> node_of(slices);
    // A slice writes only to its own two slots, so the threads share nothing they change.
    base::for_each_index(slices, 1, [&](std::size_t slice) {
      const std::size_t end = std::min(nodes_.size(), (slice + 1) * kSlice);
      for (std::size_t index = slice * kSlice; index < end; ++index) {
        if (!types_[nodes_[index].type].searchable) continue;
        const std::string_view name = names_.entry(index);
        std::string folded = base::to_lower_unicode(name);
        if (folded == name) continue;  // searched in the names themselves
        lowered[slice].append(folded);
        node_of[slice].push_back(static_cast<std::uint32_t>(index));
      }
    });
    std::size_t count = 0;
    for (const auto& part : node_of) count += part.size();
    std::vector<std::uint32_t> joined_nodes;
    joined_nodes.reserve(count);
    // Joining in slice order leaves the node indexes strictly ascending. The merge and the binary
    // search in for_each_searchable_containing depend on that, and load checks it.
    for (const auto& part : node_of) joined_nodes.insert(joined_nodes.end(), part.begin(), part.end());
    lowered_names_ = TextColumn::joined(lowered);
    lowered_node_of_ = FlatArray<std::uint32_t>(std::move(joined_nodes));
  });
}

// Builds the three sorted arrays behind the name lookups once; concurrent callers wait for the one
// that builds. `read_ahead` matters only in the call that does the building.
void SnapshotNodes::ensure_name_lookups(bool read_ahead) const {
  std::call_once(lookups_once_, [this, read_ahead] {
    auto name_of = [this](const std::uint32_t& node) { return names_.entry(node); };
    FlatArray<std::uint32_t> all = sorted_by_text<std::uint32_t>(
        nodes_.size(), [](std::size_t node) { return static_cast<std::uint32_t>(node); }, name_of, &itself);
    // Counted first: grown by doubling, the array stood at up to twice its
    // size beside the sorted one.
    std::size_t definition_count = 0;
    for (std::uint32_t node : all) definition_count += is_pass_node(node) ? 0 : 1;
    std::vector<std::uint32_t> definitions;
    definitions.reserve(definition_count);
    // Filtering an array sorted by name and index keeps it sorted, so the definitions need no sort
    // of their own.
    for (std::uint32_t node : all)
      if (!is_pass_node(node)) definitions.push_back(node);
    // Every text that follows a "::" of a name is a name it qualifies
    // ("a::b::c" qualifies "b::c" and "c").
    std::vector<QualifiedName> qualified;
    // An entry is a node and an offset into its name, not a copy of the text: "a::b::c" gives
    // offsets 3 and 6. The search resumes one byte after a match, so overlapping separators count
    // too: "a:::b" gives both ":b" and "b". A name ending in "::" gives an empty text at its very
    // end.
    for (std::size_t index = 0; index < nodes_.size(); ++index) {
      const std::string_view name = names_.entry(index);
      for (std::size_t at = name.find("::"); at != std::string_view::npos; at = name.find("::", at + 1))
        qualified.push_back({static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(at + 2)});
    }
    by_name_ = std::move(all);
    definitions_by_name_ = FlatArray<std::uint32_t>(std::move(definitions));
    qualified_ = sorted_by_text<QualifiedName>(
        qualified.size(), [&](std::size_t at) { return qualified[at]; },
        [this](const QualifiedName& entry) { return names_.entry(entry.node).substr(entry.offset); },
        +[](const QualifiedName& entry) { return entry.node; });
    // Tests stand for the read ahead's sort of a large tree's names with
    // this long.
    if (const auto added = base::added_test_time("CVN_SLOW_NODE_LOOKUPS_MS"); read_ahead && added.count() > 0)
      std::this_thread::sleep_for(added);
    // Stored last with release order, so a thread that reads true through name_lookups_made also
    // sees the arrays written before it.
    lookups_made_.store(true, std::memory_order_release);
  });
}

// A view answers for the list under it and a patched list for its base alone; the added list's
// lookups may still be unmade then and are built when first asked for.
bool SnapshotNodes::name_lookups_made() const {
  if (view_) return view_->list->name_lookups_made();
  if (patch_) return patch_->base->name_lookups_made();
  return lookups_made_.load(std::memory_order_acquire);
}

SnapshotNodes::SnapshotNodes() = default;
SnapshotNodes::~SnapshotNodes() = default;

// Does ahead of time what the first lookups would otherwise wait for. The path lookup at the end
// is made only to have the order of paths built; its answer is not used.
void SnapshotNodes::prepare_lookups() const {
  if (view_) return view_->list->prepare_lookups();
  if (patch_) {
    patch_->base->prepare_lookups();
    patch_->added->prepare_lookups();
    return;
  }
  // The lowered names first: a search needs them alone, and they take a
  // fraction of the name lookups' sort.
  ensure_lowered_names();
  ensure_name_lookups(/*read_ahead=*/true);
  (void)file_index_of_path("");
}

// The first call sorts the file indexes by path, once; the list itself keeps its file numbers,
// which nodes refer to.
std::optional<std::size_t> SnapshotNodes::file_index_of_path(std::string_view path) const {
  std::call_once(files_by_path_once_, [this] {
    std::vector<std::uint32_t> files(files_.size());
    std::iota(files.begin(), files.end(), 0u);
    std::sort(files.begin(), files.end(),
              [this](std::uint32_t a, std::uint32_t b) { return files_.entry(a) < files_.entry(b); });
    files_by_path_ = std::move(files);
  });
  auto found = std::lower_bound(files_by_path_.begin(), files_by_path_.end(), path,
                                [this](std::uint32_t file, std::string_view text) { return files_.entry(file) < text; });
  // The binary search stops at the first path not less than the wanted one, which may be a
  // different path or the end, so both are ruled out before it counts as found.
  if (found == files_by_path_.end() || files_.entry(*found) != path) return std::nullopt;
  return *found;
}

// A patched list counts its base nodes and then the added ones, hidden base nodes included, so
// that base indexes stay as they were. This is therefore the bound of the indexes, not the number
// of visible nodes.
std::size_t SnapshotNodes::size() const {
  if (view_) return view_->order.size();
  return patch_ ? patch_->base_size() + patch_->added->size() : nodes_.size();
}

// In a patched list this bounds the file indexes: the base's files come first and the added list's
// follow, so a path present in both has two indexes. named_file_count uses a count kept by the
// patch instead.
std::size_t SnapshotNodes::file_count() const {
  if (view_) return view_->files.size();
  return patch_ ? patch_->base->file_count() + patch_->added->file_count() : files_.size();
}

// The empty path takes up at most one file entry, because paths are interned when the list is
// built, so taking off one is enough.
std::size_t SnapshotNodes::named_file_count() const {
  if (view_) return view_->named_files;
  return patch_ ? patch_->named_files : files_.size() - (has_empty_path_ ? 1 : 0);
}

// `index` must be below size(). A view translates it to a node of its list; a patched list passes
// it on as it is or, for an added node, less the base's size: with 100 base nodes, index 103 is
// node 3 of the added list.
KeptNode SnapshotNodes::node(std::size_t index) const {
  if (view_) return view_->list->node(view_->order[index]);
  if (patch_)
    return patch_->is_added(index) ? patch_->added->node(index - patch_->base_size()) : patch_->base->node(index);
  const Node& node = nodes_[index];
  const NodeType& type = types_[node.type];
  return {ids_.entry(index),   names_.entry(index), type.stored,   type.lowered,
          files_.entry(node.file), node.start_line,  node.end_line};
}

std::string_view SnapshotNodes::id(std::size_t index) const {
  if (view_) return view_->list->id(view_->order[index]);
  return patch_ ? patch_->id(index) : ids_.entry(index);
}

bool SnapshotNodes::is_pass_node(std::size_t index) const {
  if (view_) return view_->list->is_pass_node(view_->order[index]);
  if (patch_)
    return patch_->is_added(index) ? patch_->added->is_pass_node(index - patch_->base_size())
                                   : patch_->base->is_pass_node(index);
  return types_[nodes_[index].type].pass;
}

// Added files are numbered after the base's: with 10 base files, file 2 of the added list is file
// 12 here. file_path undoes the same shift.
std::size_t SnapshotNodes::file_index_of(std::size_t node) const {
  if (view_) return view_->file_of(node);
  if (patch_)
    return patch_->is_added(node) ? patch_->base->file_count() + patch_->added->file_index_of(node - patch_->base_size())
                                  : patch_->base->file_index_of(node);
  return nodes_[node].file;
}

std::string_view SnapshotNodes::file_path(std::size_t file) const {
  if (view_) return view_->list->file_path(view_->files[file]);
  if (patch_) {
    const std::size_t base_files = patch_->base->file_count();
    return file < base_files ? patch_->base->file_path(file) : patch_->added->file_path(file - base_files);
  }
  return files_.entry(file);
}

// The span points into storage of this list, its view or its patch, so it must not be used after
// they are gone.
std::span<const std::uint32_t> SnapshotNodes::nodes_of_file(std::size_t file) const {
  if (view_)
    return std::span<const std::uint32_t>(view_->file_nodes)
        .subspan(view_->file_starts[file], view_->file_starts[file + 1] - view_->file_starts[file]);
  if (patch_) {
    const std::size_t base_files = patch_->base->file_count();
    // The slice is returned as it stands and cannot be shifted on the way out, so the patch keeps
    // an array of its own in this list's numbering; the added list's table counts from its own
    // node 0.
    if (file >= base_files) {
      const std::size_t added = file - base_files;
      return std::span<const std::uint32_t>(patch_->added_file_nodes)
          .subspan(patch_->added_file_starts[added], patch_->added_file_starts[added + 1] - patch_->added_file_starts[added]);
    }
    // An untouched file can share the base's slice. A partly hidden one needs a list of its
    // remaining nodes, since a span cannot skip entries, and at() throws if the patch holds none
    // for it.
    switch (patch_->file_states[file]) {
      case Patch::FileState::Visible: return patch_->base->nodes_of_file(file);
      case Patch::FileState::Hidden: return {};
      case Patch::FileState::Partly: return patch_->visible_of_file.at(static_cast<std::uint32_t>(file));
    }
  }
  return file_nodes_.span().subspan(file_node_starts_[file], file_node_starts_[file + 1] - file_node_starts_[file]);
}

// `sorted` must already be built and ordered by name, then index; this method does not build it.
// An empty `keep` accepts any node.
std::optional<std::size_t> SnapshotNodes::first_in(const FlatArray<std::uint32_t>& sorted, std::string_view name,
                                                   const Keep& keep) const {
  // The run of the name is sorted by index: its first kept entry is the
  // first kept node of the name in list order.
  auto found = std::lower_bound(sorted.begin(), sorted.end(), name,
                                [this](std::uint32_t node, std::string_view text) { return names_.entry(node) < text; });
  for (; found != sorted.end() && names_.entry(*found) == name; ++found)
    if (!keep || keep(*found)) return *found;
  return std::nullopt;
}

// Finds names by what follows one of their "::": "b::c" finds "a::b::c". Pass nodes stand in the
// same array, so they are skipped here when only definitions are wanted. Entries of equal text are
// in list order, which makes the first accepted one the earliest node.
std::optional<std::size_t> SnapshotNodes::first_qualified_in(std::string_view name, bool definitions_only,
                                                             const Keep& keep) const {
  ensure_name_lookups();
  auto text_of = [this](const QualifiedName& entry) { return names_.entry(entry.node).substr(entry.offset); };
  auto found = std::lower_bound(qualified_.begin(), qualified_.end(), name,
                                [&](const QualifiedName& entry, std::string_view text) { return text_of(entry) < text; });
  for (; found != qualified_.end() && text_of(*found) == name; ++found)
    if ((!definitions_only || !is_pass_node(found->node)) && (!keep || keep(found->node))) return found->node;
  return std::nullopt;
}

// Reads the names from the start, since no array is sorted by folded name. Only A to Z are folded
// and other bytes must match exactly; the folding never changes a length, so names of another
// length can be passed over at once.
std::optional<std::size_t> SnapshotNodes::first_folded_in(std::string_view name, const Keep& keep) const {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t index = 0; index < names_.size(); ++index) {
    const std::string_view candidate = names_.entry(index);
    if (candidate.size() != name.size()) continue;
    bool equal = true;
    for (std::size_t i = 0; i < name.size() && equal; ++i) equal = fold(candidate[i]) == fold(name[i]);
    if (equal && (!keep || keep(index))) return index;
  }
  return std::nullopt;
}

// The callback returns true to go on and false to stop, so the first accepted match ends the
// search. That it is the first in the list relies on matches arriving in entry order.
std::optional<std::size_t> SnapshotNodes::first_containing_in(std::string_view text, const Keep& keep) const {
  std::optional<std::size_t> first;
  names_.for_each_containing(text, [&](std::size_t entry) {
    if (keep && !keep(entry)) return true;
    // Only imports are left out here; unlike the searchable flag, this lets FILE nodes through.
    if (types_[nodes_[entry].type].stored == "IMPORT") return true;
    first = entry;
    return false;
  });
  return first;
}

namespace {

// A lookup of a patched list: the base's answer among its visible nodes
// against the added list's, whichever comes first in dump order.
template <typename Patch, typename FromBase, typename FromAdded>
std::optional<std::size_t> patched_first(const Patch& patch, FromBase from_base, FromAdded from_added) {
  // Only base nodes can be hidden, so the filter goes to the base's search, which then moves on to
  // its next match. Filtering the base's single answer afterwards would lose a visible node behind
  // a hidden one.
  const auto keep = [&patch](std::size_t node) { return patch.visible(node); };
  std::optional<std::size_t> added = from_added(*patch.added);
  // The two answers cannot be compared by index: an added node has a higher index than the base
  // nodes even where it stands earlier in dump order. The patch decides, once the added answer is
  // in this list's numbering.
  return patch.earlier(from_base(*patch.base, keep), added ? std::optional<std::size_t>(patch.from_added(*added))
                                                           : std::nullopt);
}

}  // namespace

// The member pointer lets one body serve both by_name_ and definitions_by_name_, and picks the
// same array in the base as in the added list. Views are not handled here; the callers translate
// for them first.
std::optional<std::size_t> SnapshotNodes::first_of_sorted(FlatArray<std::uint32_t> SnapshotNodes::*sorted,
                                                          std::string_view name) const {
  if (patch_)
    return patched_first(
        *patch_,
        [&](const SnapshotNodes& base, const Keep& keep) {
          // first_in reads the array directly, so the base's lookups must be built before it. It
          // also reads the base's own arrays, so the base has to be a plain list, not itself a
          // patched one.
          base.ensure_name_lookups();
          return base.first_in(base.*sorted, name, keep);
        },
        [&](const SnapshotNodes& added) { return added.first_of_sorted(sorted, name); });
  ensure_name_lookups();
  return first_in(this->*sorted, name, {});
}

std::optional<std::size_t> SnapshotNodes::first_named(std::string_view name) const {
  if (view_) return view_->at(view_->list->first_named(name));
  return first_of_sorted(&SnapshotNodes::by_name_, name);
}

std::optional<std::size_t> SnapshotNodes::first_qualified_by(std::string_view name) const {
  if (view_) return view_->at(view_->list->first_qualified_by(name));
  if (patch_)
    return patched_first(
        *patch_, [&](const SnapshotNodes& base, const Keep& keep) { return base.first_qualified_in(name, false, keep); },
        [&](const SnapshotNodes& added) { return added.first_qualified_by(name); });
  return first_qualified_in(name, false, {});
}

// Visits the nodes of the name in list order, or in dump order for a patched list.
void SnapshotNodes::for_each_named(std::string_view name, const std::function<void(std::size_t)>& visit) const {
  if (view_) return view_->list->for_each_named(name, [&](std::size_t node) { visit(view_->position(node)); });
  if (patch_) {
    std::vector<std::size_t> from_base, from_added;
    // Both sides are collected first because they have to be interleaved: visiting the base's
    // matches and then the added ones would break dump order.
    patch_->base->for_each_named(name, [&](std::size_t node) {
      if (patch_->visible(node)) from_base.push_back(node);
    });
    patch_->added->for_each_named(name, [&](std::size_t node) { from_added.push_back(node); });
    patch_->merged(from_base, from_added, visit);
    return;
  }
  ensure_name_lookups();
  auto found = std::lower_bound(by_name_.begin(), by_name_.end(), name,
                                [this](std::uint32_t node, std::string_view text) { return names_.entry(node) < text; });
  for (; found != by_name_.end() && names_.entry(*found) == name; ++found) visit(*found);
}

std::optional<std::size_t> SnapshotNodes::first_definition_named(std::string_view name) const {
  if (view_) return view_->at(view_->list->first_definition_named(name));
  return first_of_sorted(&SnapshotNodes::definitions_by_name_, name);
}

std::optional<std::size_t> SnapshotNodes::first_definition_qualified_by(std::string_view name) const {
  if (view_) return view_->at(view_->list->first_definition_qualified_by(name));
  if (patch_)
    return patched_first(
        *patch_, [&](const SnapshotNodes& base, const Keep& keep) { return base.first_qualified_in(name, true, keep); },
        [&](const SnapshotNodes& added) { return added.first_definition_qualified_by(name); });
  return first_qualified_in(name, true, {});
}

// A linear scan in the plain list, so much dearer than the exact lookups, which use a binary
// search.
std::optional<std::size_t> SnapshotNodes::first_named_ignoring_ascii_case(std::string_view name) const {
  if (view_) return view_->at(view_->list->first_named_ignoring_ascii_case(name));
  if (patch_)
    return patched_first(
        *patch_, [&](const SnapshotNodes& base, const Keep& keep) { return base.first_folded_in(name, keep); },
        [&](const SnapshotNodes& added) { return added.first_named_ignoring_ascii_case(name); });
  return first_folded_in(name, {});
}

std::optional<std::size_t> SnapshotNodes::first_containing(std::string_view text) const {
  if (view_) return view_->at(view_->list->first_containing(text));
  if (patch_)
    return patched_first(
        *patch_, [&](const SnapshotNodes& base, const Keep& keep) { return base.first_containing_in(text, keep); },
        [&](const SnapshotNodes& added) { return added.first_containing(text); });
  return first_containing_in(text, {});
}

// The caller passes the text already lower-cased; it is compared as it is. The second argument of
// `visit` is the node's lowered name.
void SnapshotNodes::for_each_searchable_containing(
    std::string_view lowered_text, const std::function<void(std::size_t, std::string_view)>& visit) const {
  if (view_)
    return view_->list->for_each_searchable_containing(
        lowered_text, [&](std::size_t node, std::string_view lowered) { visit(view_->position(node), lowered); });
  if (patch_) {
    // The lowered names are views into the two lists' own columns.
    std::vector<std::size_t> from_base, from_added;
    std::vector<std::string_view> base_lowered, added_lowered;
    patch_->base->for_each_searchable_containing(lowered_text, [&](std::size_t node, std::string_view lowered) {
      if (!patch_->visible(node)) return;
      from_base.push_back(node);
      base_lowered.push_back(lowered);
    });
    patch_->added->for_each_searchable_containing(lowered_text, [&](std::size_t node, std::string_view lowered) {
      from_added.push_back(node);
      added_lowered.push_back(lowered);
    });
    // The merge keeps each side's own order, so the next node from a side belongs to that side's
    // next lowered name, and two counters are enough to pair them up.
    std::size_t next_base = 0, next_added = 0;
    patch_->merged(from_base, from_added, [&](std::size_t node) {
      visit(node, patch_->is_added(node) ? added_lowered[next_added++] : base_lowered[next_base++]);
    });
    return;
  }
  ensure_lowered_names();
  // A name that lower-casing leaves as it is contains the text exactly when
  // its lowered name does: those are found in the names, the others in the
  // column of lowered names they alone need, and the two runs of matches
  // are merged in list order.
  const std::vector<std::size_t> in_names = names_.entries_containing(lowered_text);
  const std::vector<std::size_t> in_lowered = lowered_names_.entries_containing(lowered_text);
  auto lowered_match = in_lowered.begin();
  // Gives out the pending matches of the lowered column that stand before `node`, which keeps the
  // two runs in one ascending order.
  auto visit_lowered_before = [&](std::size_t node) {
    for (; lowered_match != in_lowered.end() && lowered_node_of_[*lowered_match] < node; ++lowered_match)
      visit(lowered_node_of_[*lowered_match], lowered_names_.entry(*lowered_match));
  };
  // The matches in the names ascend, so the search for the next node can start where the last one
  // ended.
  auto lowered_from = lowered_node_of_.begin();
  for (std::size_t node : in_names) {
    visit_lowered_before(node);
    // The column of names holds all nodes, whereas unsearchable ones were left out of the lowered
    // column already, so only this side needs the check.
    if (!types_[nodes_[node].type].searchable) continue;
    lowered_from = std::lower_bound(lowered_from, lowered_node_of_.end(), node);
    // Without this a node could be visited twice: for "oo", the name "Foo" matches both as it is
    // and as "foo" in the lowered column. The lowered column alone answers for such a node.
    if (lowered_from != lowered_node_of_.end() && *lowered_from == node) continue;  // its lowered name differs
    visit(node, names_.entry(node));
  }
  // No node index reaches the list's size, so this gives out the lowered matches left after the
  // last match in the names.
  visit_lowered_before(nodes_.size());
}

void SnapshotNodes::save(KeptCopyWriter& writer) const {
  // A patched list is saved flattened (see kept_copies.cpp); its own
  // arrays are empty, and so are a view's.
  if (patch_ || view_) return;
  // The lookups are written along with the nodes, and load marks them as made without building
  // them, so they must be complete before the arrays below are taken.
  prepare_lookups();
  std::string types;
  // One type per line in the order of their numbers; load gets the numbers back from the order of
  // the lines alone.
  for (const NodeType& type : types_) {
    types += type.stored;
    types += '\n';
  }
  // The joined text is a local, so the writer takes it over, whereas the arrays below are passed
  // as spans of this list's own storage.
  writer.add_owned_text("nodes.types", std::move(types));
  writer.add<Node>("nodes.records", nodes_.span());
  writer.add_number("nodes.empty_path", has_empty_path_ ? 1 : 0);
  files_.save(writer, "nodes.files");
  ids_.save(writer, "nodes.ids");
  names_.save(writer, "nodes.names");
  writer.add<std::uint32_t>("nodes.file_starts", file_node_starts_.span());
  writer.add<std::uint32_t>("nodes.file_nodes", file_nodes_.span());
  lowered_names_.save(writer, "nodes.lowered");
  writer.add<std::uint32_t>("nodes.lowered_nodes", lowered_node_of_.span());
  writer.add<std::uint32_t>("nodes.by_name", by_name_.span());
  writer.add<std::uint32_t>("nodes.definitions_by_name", definitions_by_name_.span());
  writer.add<QualifiedName>("nodes.qualified", qualified_.span());
}

// Rebuilds a list from the arrays save wrote. Sizes, bounds and table order are checked before the
// list is handed out, because the methods subscript without checking; a failed check returns an
// error and drops the half-filled list.
base::Result<std::shared_ptr<const SnapshotNodes>> SnapshotNodes::load(const KeptCopyReader& reader) {
  std::shared_ptr<SnapshotNodes> kept(new SnapshotNodes());
  auto fail_with = [](const base::Error& error) { return std::unexpected(error); };
  auto types = reader.text("nodes.types");
  if (!types) return fail_with(types.error());
  std::vector<std::string> stored;
  // A type counts only with its line end: "A\nB\n" gives A and B, while a text cut off before its
  // last line end is refused.
  for (std::size_t from = 0; from < types->size();) {
    const std::size_t end = types->find('\n', from);
    if (end == std::string_view::npos) return base::fail("kept copy: the node types are damaged");
    stored.emplace_back(types->substr(from, end - from));
    from = end + 1;
  }
  kept->set_types(std::move(stored));
  auto records = reader.array<Node>("nodes.records");
  if (!records) return fail_with(records.error());
  const std::size_t count = records->size();
  auto empty_path = reader.number("nodes.empty_path");
  if (!empty_path) return fail_with(empty_path.error());
  kept->has_empty_path_ = *empty_path != 0;

  auto file_starts = reader.array<std::uint32_t>("nodes.file_starts");
  if (!file_starts) return fail_with(file_starts.error());
  // The table has one entry more than there are files, so even a list without nodes has one. An
  // empty table would make the subtraction below wrap round to a huge file count.
  if (file_starts->empty()) return base::fail("kept copy: the node list has no file table");
  const std::size_t files = file_starts->size() - 1;
  // The types must be set and the file count known by now, as they are the bounds for the two
  // numbers in a record.
  if (!every_kept_record(count, [&, types = kept->types_.size()](std::size_t at) {
        const Node& node = (*records)[at];
        return node.type < types && node.file < files;
      }))
    return base::fail("kept copy: a node points outside the type or file table");
  for (auto [column, tag, size] : {std::tuple{&kept->files_, "nodes.files", files},
                                   std::tuple{&kept->ids_, "nodes.ids", count},
                                   std::tuple{&kept->names_, "nodes.names", count}}) {
    auto loaded = TextColumn::load(reader, tag, size);
    if (!loaded) return fail_with(loaded.error());
    *column = std::move(*loaded);
  }
  // Starting at 0, ending at the node count and never falling, as the loop below checks, means
  // that any file's slice lies within the node list.
  if ((*file_starts)[0] != 0 || file_starts->back() != count)
    return base::fail("kept copy: the file table does not cover the node list");
  for (std::size_t file = 0; file < files; ++file)
    if ((*file_starts)[file + 1] < (*file_starts)[file])
      return base::fail("kept copy: the file table is out of order");

  auto file_nodes = reader.array<std::uint32_t>("nodes.file_nodes");
  auto lowered_nodes = reader.array<std::uint32_t>("nodes.lowered_nodes");
  auto by_name = reader.array<std::uint32_t>("nodes.by_name");
  auto definitions = reader.array<std::uint32_t>("nodes.definitions_by_name");
  auto qualified = reader.array<QualifiedName>("nodes.qualified");
  // The qualified entries have another element type, so they cannot go through this loop and are
  // checked on their own below.
  for (const auto* array : {&file_nodes, &lowered_nodes, &by_name, &definitions})
    if (!*array) return fail_with(array->error());
  if (!qualified) return fail_with(qualified.error());
  // The file table and the name index hold all nodes; the definitions leave out pass nodes and so
  // may be fewer, but not more.
  if (file_nodes->size() != count || by_name->size() != count || definitions->size() > count)
    return base::fail("kept copy: a node index does not cover the node list");
  for (auto [array, what] : {std::pair{&*file_nodes, "the file table"}, std::pair{&*lowered_nodes, "the search table"},
                             std::pair{&*by_name, "the name index"}, std::pair{&*definitions, "the definition index"}})
    if (auto checked = check_indexes(array->span(), count, what); !checked) return fail_with(checked.error());
  // Strictly ascending, so a repeated node is refused too: the merge of matches and its binary
  // search work only on such an order.
  for (std::size_t at = 1; at < lowered_nodes->size(); ++at)
    if ((*lowered_nodes)[at] <= (*lowered_nodes)[at - 1])
      return base::fail("kept copy: the search table is out of order");
  auto lowered = TextColumn::load(reader, "nodes.lowered", lowered_nodes->size());
  if (!lowered) return fail_with(lowered.error());
  kept->nodes_ = std::move(*records);
  // The offset may equal the name's length, as for a name ending in "::", but one beyond it would
  // make substr throw in a lookup. The names were loaded above, which this check needs.
  if (!every_kept_record(qualified->size(), [&](std::size_t at) {
        const QualifiedName& entry = (*qualified)[at];
        return entry.node < count && entry.offset <= kept->names_.entry(entry.node).size();
      }))
    return base::fail("kept copy: the qualified name index points outside the node list");

  kept->file_node_starts_ = std::move(*file_starts);
  kept->file_nodes_ = std::move(*file_nodes);
  kept->lowered_names_ = std::move(*lowered);
  kept->lowered_node_of_ = std::move(*lowered_nodes);
  kept->by_name_ = std::move(*by_name);
  kept->definitions_by_name_ = std::move(*definitions);
  kept->qualified_ = std::move(*qualified);
  // The lookups came with the copy.
  std::call_once(kept->lowered_once_, [] {});
  std::call_once(kept->lookups_once_, [] {});
  kept->lookups_made_.store(true, std::memory_order_release);
  return std::shared_ptr<const SnapshotNodes>(std::move(kept));
}

}  // namespace mcp
