// Building, querying, saving and loading the flat call graph; see call_graph.h.
#include "mcp/call_graph.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <tuple>

#include <fmt/format.h>

#include "base/memory_probe.h"
#include "base/unicode_lower.h"
#include "mcp/kept_copy_file.h"
#include "mcp/path_matching.h"
#include "parse/repeated_calls.h"

namespace mcp {

bool is_callable_label(std::string_view label) {
  return label == "FUNCTION" || label == "METHOD" || label == "ROUTE";
}

bool is_type_label(std::string_view label) {
  return label == "CLASS" || label == "STRUCT" || label == "INTERFACE" || label == "TRAIT" || label == "ENUM";
}

bool is_file_label(std::string_view label) { return label == "FILE"; }

void order_call_sites(CallDirection direction, std::vector<backend::CallSite>& sites) {
  // A key's callees all lie in the caller's one file, its callers in many.
  auto place = [direction](const backend::CallSite& site) {
    const bool callers = direction == CallDirection::callers;
    return std::tuple<std::string_view, std::string_view, std::int64_t, std::string_view, std::int64_t,
                      std::string_view>(site.definition_file, callers ? site.file_path : std::string_view(),
                                        site.call_line, site.file_path, site.start_line, site.name);
  };
  std::stable_sort(sites.begin(), sites.end(),
                   [&](const backend::CallSite& a, const backend::CallSite& b) { return place(a) < place(b); });
}

namespace {

constexpr std::uint32_t kNoRank = std::numeric_limits<std::uint32_t>::max();

// Lines come from parsed files, far below two billion; a stored value past
// that is kept at the nearest bound rather than wrapped.
std::int32_t narrowed_line(std::int64_t line) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(line, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Each line of a call edge, narrowed: its first, then its later ones (an
// edge of an older store has none). The common edge of one call decodes
// nothing.
template <typename Visit>
void for_each_call_line(std::int64_t call_line, std::string_view later_lines, Visit&& visit) {
  visit(narrowed_line(call_line));
  if (later_lines.empty()) return;
  for (std::uint64_t line : parser::decode_later_lines(later_lines))
    visit(narrowed_line(static_cast<std::int64_t>(line)));
}

// A table of texts the build looks up once or twice per edge: open
// addressing over one array, so that a probe is a hash compare in a slot
// rather than a walk of allocated nodes. A slot names its text by a number
// that `TextOf` turns back into it (a node whose id it is, a name's place
// in a buffer that outlives the table): 16 bytes a slot where a view of
// the text and its whole hash took 40, on the Linux tree 0.2-0.3 GB held
// through every call graph built whole, beside whatever else the server
// held then. `expected` bounds how many are inserted.
template <typename Value, typename TextOf>
class TextTable {
 public:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

  TextTable(std::size_t expected, TextOf text_of) : text_of_(std::move(text_of)) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity <<= 1;
    slots_.resize(capacity);
    mask_ = capacity - 1;
  }

  // The value of the text that `ref` names, inserted default-constructed
  // (named by `ref`) when absent.
  Value& operator[](std::uint32_t ref) {
    const std::string_view key = text_of_(ref);
    const std::size_t hash = std::hash<std::string_view>{}(key);
    Slot& slot = slots_[position(key, hash)];
    if (slot.ref == kEmpty) slot = {ref, check_of(hash), Value{}};
    return slot.value;
  }
  const Value* find(std::string_view key) const {
    const Slot& slot = slots_[position(key, std::hash<std::string_view>{}(key))];
    return slot.ref != kEmpty ? &slot.value : nullptr;
  }
  template <typename Visit>
  void for_each(Visit visit) const {
    for (const Slot& slot : slots_)
      if (slot.ref != kEmpty) visit(slot.value);
  }
  // Empties the table and gives its slots back.
  void release() {
    slots_ = {};
    mask_ = 0;
  }

 private:
  struct Slot {
    std::uint32_t ref = kEmpty;
    std::uint32_t check = 0;  // the hash's high bits: most probes of another text stop here
    Value value{};
  };
  static std::uint32_t check_of(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
  // The slot holding `key`, or the empty one where it would go.
  std::size_t position(std::string_view key, std::size_t hash) const {
    const std::uint32_t check = check_of(hash);
    for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.ref == kEmpty || (slot.check == check && text_of_(slot.ref) == key)) return at;
    }
  }
  TextOf text_of_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// What an edge's end is to the call graph: a callable calls and is
// called, a type is called and calls from its body, a file only calls
// (from its top level).
enum class EndKind : std::uint8_t { callable, type, file };

EndKind end_kind(std::string_view label) {
  return is_callable_label(label) ? EndKind::callable : is_type_label(label) ? EndKind::type : EndKind::file;
}

bool joins_calls(std::string_view label) {
  return is_callable_label(label) || is_type_label(label) || is_file_label(label);
}

// The end of an edge: the last callable, type or file node of an id.
struct EdgeEnd {
  std::uint32_t node = 0;
  EndKind kind = EndKind::file;
  bool callable() const { return kind == EndKind::callable; }
};

// The sites one call line of an edge adds: a callable's call to its
// callee's callers, a type's or file's to its outer callers; a callable's
// or type's to its own callees (a file has no key there).
template <typename Sites>
void add_sites(const EdgeEnd& from, std::uint32_t to, std::int32_t line, Sites& callers, Sites& outer_callers,
               Sites& callees) {
  if (from.callable()) callers.push_back({to, {from.node, line}});
  else outer_callers.push_back({to, {from.node, line}});
  if (from.kind != EndKind::file) callees.push_back({from.node, {to, line}});
}

// The callables of one lower-cased name: how many, and one of them (the
// only one when there is one).
struct CallablesNamed {
  std::uint32_t count = 0;
  std::uint32_t node = 0;
};

// The first eight bytes of a text as a number that orders as the texts do
// (a shorter text padded with zero bytes; equal numbers decide nothing).
std::uint64_t ordered_prefix(std::string_view text) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < 8; ++i)
    value = (value << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
  return value;
}

// Each key node's rank while a direction is ranked: open addressing over
// the keys met, grown as they come. An array over every node stood here
// (49 MB on the Linux tree, at the whole build's high point) for the few
// hundred thousand nodes that are keys.
class NodeRanks {
 public:
  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

  NodeRanks() { slots_.resize(std::size_t{1} << bits_); }

  // The rank of `node`, inserted as kNoRank when absent; `added` says so.
  std::uint32_t& insert(std::uint32_t node, bool& added) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Slot& slot = slots_[position(node)];
    added = slot.node == kEmpty;
    if (added) {
      slot = {node, kNoRank};
      ++used_;
    }
    return slot.rank;
  }
  // The rank of a node inserted before.
  std::uint32_t at(std::uint32_t node) const { return slots_[position(node)].rank; }
  std::uint32_t& operator[](std::uint32_t node) { return slots_[position(node)].rank; }
  std::size_t size() const { return used_; }

 private:
  struct Slot {
    std::uint32_t node = kEmpty;
    std::uint32_t rank = 0;
  };
  std::size_t position(std::uint32_t node) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = (std::uint64_t{node} * 0x9E3779B97F4A7C15ull) >> (64 - bits_);; at = (at + 1) & mask)
      if (slots_[at].node == node || slots_[at].node == kEmpty) return at;
  }
  void grow() {
    std::vector<Slot> old = std::exchange(slots_, {});
    ++bits_;
    slots_.resize(std::size_t{1} << bits_);
    for (const Slot& slot : old)
      if (slot.node != kEmpty) slots_[position(slot.node)] = slot;
  }
  unsigned bits_ = 10;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

// A site whose key is not yet ranked: the key's node and the site.
struct PendingSite {
  std::uint32_t key = 0;
  CallSiteRecord site;
};

class CallGraphBuilder {
 public:
  explicit CallGraphBuilder(const SnapshotNodes& nodes)
      : nodes_(nodes),
        ends_(count_ends(nodes), IdOfNode{&nodes}),
        callables_(0, NameAt{&lowered_, &lowered_ends_}) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const KeptNode row = nodes.node(i);
      if (joins_calls(row.node_type))
        ends_[static_cast<std::uint32_t>(i)] = {static_cast<std::uint32_t>(i), end_kind(row.node_type)};
    }
    // The lower-cased names of the callables, laid end to end first so that
    // the table's slots name them by their place.
    ends_.for_each([&](const EdgeEnd& end) {
      if (!end.callable()) return;
      lowered_ += base::to_lower_unicode(nodes.node(end.node).name);
      lowered_ends_.push_back(lowered_.size());
      lowered_nodes_.push_back(end.node);
    });
    callables_ = TextTable<CallablesNamed, NameAt>(lowered_ends_.size(), NameAt{&lowered_, &lowered_ends_});
    for (std::uint32_t name = 0; name < lowered_ends_.size(); ++name) {
      CallablesNamed& entry = callables_[name];
      ++entry.count;
      entry.node = lowered_nodes_[name];
    }
    lowered_nodes_ = {};
  }
  // Once every edge is in, the ends and callables are looked up no more:
  // they go before the sites are ranked, which is the build's high point
  // (on the Linux tree they held 0.1-0.2 GB there, beside the patch of the
  // listing tables that runs alongside a whole build during an edit burst).
  void scanned() {
    ends_.release();
    callables_.release();
    lowered_ = {};
    lowered_ends_ = {};
    has_last_source_ = false;
  }

  // The tables' slots read texts through this builder's own members.
  CallGraphBuilder(const CallGraphBuilder&) = delete;
  CallGraphBuilder& operator=(const CallGraphBuilder&) = delete;

  void add(const backend::CallEdgeView& edge) {
    // Edges come grouped by source: the source before is tried first.
    if (!has_last_source_ || edge.source != last_source_id_) {
      const EdgeEnd* source = ends_.find(edge.source);
      has_last_source_ = source != nullptr;
      if (!has_last_source_) return;
      last_source_ = *source;
      last_source_id_ = nodes_.node(source->node).id;
    }
    const EdgeEnd from = last_source_;
    std::uint32_t to = 0;
    if (const EdgeEnd* target = ends_.find(edge.target)) {
      if (target->kind == EndKind::file) return;  // a file is no callee
      to = target->node;
    } else {
      if (!from.callable()) return;
      const std::optional<std::uint32_t> candidate = resolve_placeholder(edge.target);
      if (!candidate) return;
      to = *candidate;
    }
    // A site per call: the edge's first line, then its later ones.
    for_each_call_line(edge.call_line, edge.later_lines,
                       [&](std::int32_t line) { add_sites(from, to, line, callers_, outer_callers_, callees_); });
  }

  // Each direction's sites grouped under its keys in (name, file) order,
  // the scan order kept within a key.
  std::tuple<std::vector<std::uint32_t>, std::vector<std::uint64_t>, std::vector<CallSiteRecord>> ranked(
      std::vector<PendingSite>& pending) {
    NodeRanks rank;
    std::vector<std::uint32_t> distinct;
    for (const PendingSite& site : pending) {
      bool added = false;
      (void)rank.insert(site.key, added);
      if (added) distinct.push_back(site.key);
    }
    // A name's first bytes beside it decide most comparisons without a
    // read of the name itself, which on a large graph is a cache miss.
    struct Named {
      std::uint64_t prefix;
      std::string_view name, file_path;
      std::uint32_t node;
    };
    std::vector<Named> named;
    named.reserve(distinct.size());
    for (std::uint32_t node : distinct) {
      const KeptNode row = nodes_.node(node);
      named.push_back({ordered_prefix(row.name), row.name, row.file_path, node});
    }
    std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      return std::tie(a.name, a.file_path, a.node) < std::tie(b.name, b.file_path, b.node);
    });
    // Nodes of one name and file (two ids of one name in a file) share a key.
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < named.size(); ++i) {
      if (i == 0 || named[i].name != named[i - 1].name || named[i].file_path != named[i - 1].file_path)
        keys.push_back(named[i].node);
      rank[named[i].node] = static_cast<std::uint32_t>(keys.size() - 1);
    }
    std::vector<std::uint64_t> offsets(keys.size() + 1, 0);
    for (const PendingSite& site : pending) ++offsets[rank.at(site.key) + 1];
    for (std::size_t k = 1; k < offsets.size(); ++k) offsets[k] += offsets[k - 1];
    std::vector<std::uint64_t> next(offsets.begin(), offsets.end() - 1);
    std::vector<CallSiteRecord> sites(pending.size());
    for (const PendingSite& site : pending) sites[next[rank.at(site.key)]++] = site.site;
    pending = {};
    return {std::move(keys), std::move(offsets), std::move(sites)};
  }

  std::vector<PendingSite>& pending_callers() { return callers_; }
  std::vector<PendingSite>& pending_callees() { return callees_; }
  std::vector<PendingSite>& pending_outer_callers() { return outer_callers_; }

 private:
  std::optional<std::uint32_t> resolve_placeholder(std::string_view target_id) const {
    constexpr std::string_view prefix = "call_";
    if (!target_id.starts_with(prefix)) return std::nullopt;
    const std::string_view needle = target_id.substr(prefix.size());
    if (const CallablesNamed* named = callables_.find(needle); named != nullptr && named->count == 1)
      return named->node;
    // Else the name after a "_" of the needle ("self_save" → "save") that
    // one callable bears; of several such names the first in byte order,
    // so that the answer never depends on how a table was laid out.
    std::optional<std::string_view> best;
    std::uint32_t best_node = 0;
    for (std::size_t at = needle.find('_'); at != std::string_view::npos; at = needle.find('_', at + 1)) {
      const std::string_view name = needle.substr(at + 1);
      const CallablesNamed* named = callables_.find(name);
      if (named == nullptr || named->count != 1 || (best && *best <= name)) continue;
      best = name;
      best_node = named->node;
    }
    if (!best) return std::nullopt;
    return best_node;
  }

  static std::size_t count_ends(const SnapshotNodes& nodes) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (joins_calls(nodes.node(i).node_type)) ++count;
    }
    return count;
  }

  // A node's id, the text of an end's slot.
  struct IdOfNode {
    const SnapshotNodes* nodes;
    std::string_view operator()(std::uint32_t node) const { return nodes->id(node); }
  };
  // The lower-cased name of a callable's slot: its place in `lowered_`.
  struct NameAt {
    const std::string* text;
    const std::vector<std::size_t>* ends;
    std::string_view operator()(std::uint32_t name) const {
      const std::size_t from = name == 0 ? 0 : (*ends)[name - 1];
      return std::string_view(*text).substr(from, (*ends)[name] - from);
    }
  };

  const SnapshotNodes& nodes_;
  TextTable<EdgeEnd, IdOfNode> ends_;  // named by the first node of each id
  std::string lowered_;
  std::vector<std::size_t> lowered_ends_;  // where each name of lowered_ ends
  std::vector<std::uint32_t> lowered_nodes_;  // each name's callable, until the table is made
  TextTable<CallablesNamed, NameAt> callables_;  // named by their place in lowered_
  bool has_last_source_ = false;
  std::string_view last_source_id_;
  EdgeEnd last_source_;
  std::vector<PendingSite> callers_;
  std::vector<PendingSite> callees_;
  std::vector<PendingSite> outer_callers_;
};

// (name, file path) of the node.
std::pair<std::string_view, std::string_view> key_of(const SnapshotNodes& nodes, std::uint32_t node) {
  const KeptNode row = nodes.node(node);
  return {row.name, row.file_path};
}

}  // namespace

// The inside of a patched index (see CallGraph::patched): the base's
// index, read through the node list patched from the one it was built
// over (whose indexes the patched list keeps for the nodes it did not
// hide), and the index of the edges read back, over the patched list.
struct IndexPatch {
  const CallIndex* base = nullptr;  // kept alive by the patched graph's base_
  CallIndex delta;
  CallDirection direction = CallDirection::callers;
  // The files read back: a key of one of them has the delta's sites alone.
  std::set<std::string, std::less<>> files;
  // The visible nodes whose outgoing edges were read back (relinked
  // callers, with every node of their name and file), sorted; and their
  // (name, file) keys.
  std::vector<std::uint32_t> reread;
  std::set<std::pair<std::string, std::string>, std::less<>> reread_keys;

  bool is_reread(std::uint32_t node) const { return std::binary_search(reread.begin(), reread.end(), node); }

  // The base's sites of a key that still stand: for callers, those whose
  // caller was neither patched nor read back; for callees, those whose
  // callee was not patched (the edges into the patched nodes were read
  // back whole).
  std::vector<CallSiteRecord> standing(const SnapshotNodes& nodes, const std::vector<CallSiteRecord>& sites) const {
    std::vector<CallSiteRecord> kept;
    for (const CallSiteRecord& site : sites) {
      if (!nodes.is_visible(site.node)) continue;
      if (direction == CallDirection::callers && is_reread(site.node)) continue;
      kept.push_back(site);
    }
    return kept;
  }

  // Whether a key's sites are the delta's alone.
  bool read_back_whole(std::string_view name, std::string_view file) const {
    if (files.contains(file)) return true;
    return direction == CallDirection::callees && reread_keys.contains(std::pair{std::string(name), std::string(file)});
  }

  std::vector<std::pair<std::string_view, std::vector<CallSiteRecord>>> sites_by_file(const SnapshotNodes& nodes,
                                                                                      std::string_view name) const {
    auto from_base = base->sites_by_file(nodes, name);
    auto from_delta = delta.sites_by_file(nodes, name);
    std::vector<std::pair<std::string_view, std::vector<CallSiteRecord>>> out;
    std::size_t b = 0, d = 0;
    // Both in file order, as their keys are. A file's sites merged by the
    // ids at their other end: an order of the patch's own, which answers
    // never show (see order_call_sites).
    while (b < from_base.size() || d < from_delta.size()) {
      std::string_view file;
      std::vector<CallSiteRecord> kept, added;
      if (d == from_delta.size() || (b < from_base.size() && from_base[b].first < from_delta[d].first)) {
        file = from_base[b].first;
        kept = std::move(from_base[b++].second);
      } else if (b == from_base.size() || from_delta[d].first < from_base[b].first) {
        file = from_delta[d].first;
        added = std::move(from_delta[d++].second);
      } else {
        file = from_base[b].first;
        kept = std::move(from_base[b++].second);
        added = std::move(from_delta[d++].second);
      }
      if (read_back_whole(name, file)) kept.clear();
      else kept = standing(nodes, kept);
      std::vector<CallSiteRecord> merged;
      merged.reserve(kept.size() + added.size());
      std::merge(kept.begin(), kept.end(), added.begin(), added.end(), std::back_inserter(merged),
                 [&](const CallSiteRecord& x, const CallSiteRecord& y) { return nodes.id(x.node) < nodes.id(y.node); });
      if (!merged.empty()) out.emplace_back(file, std::move(merged));
    }
    return out;
  }

  std::vector<std::string_view> names_qualifying(const SnapshotNodes& nodes, std::string_view name) const {
    std::vector<std::string_view> candidates = base->names_qualifying(nodes, name);
    for (std::string_view full : delta.names_qualifying(nodes, name)) candidates.push_back(full);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::erase_if(candidates, [&](std::string_view full) { return sites_by_file(nodes, full).empty(); });
    return candidates;
  }
};

std::pair<std::size_t, std::size_t> CallIndex::keys_named(const SnapshotNodes& nodes, std::string_view name) const {
  auto name_at = [&](std::size_t k) { return nodes.node(keys_[k]).name; };
  std::size_t low = 0;
  std::size_t high = keys_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (name_at(middle) < name) low = middle + 1;
    else high = middle;
  }
  std::size_t last = low;
  while (last < keys_.size() && name_at(last) == name) ++last;
  return {low, last};
}

backend::CallSite CallIndex::site_at(const SnapshotNodes& nodes, const CallSiteRecord& site) const {
  const KeptNode row = nodes.node(site.node);
  return {std::string(row.name), std::string(row.file_path), row.start_line, site.call_line};
}

std::vector<std::pair<std::string_view, std::vector<CallSiteRecord>>> CallIndex::sites_by_file(
    const SnapshotNodes& nodes, std::string_view name) const {
  if (patch_) return patch_->sites_by_file(nodes, name);
  std::vector<std::pair<std::string_view, std::vector<CallSiteRecord>>> out;
  const auto [first, last] = keys_named(nodes, name);
  for (std::size_t k = first; k < last; ++k)
    out.emplace_back(nodes.node(keys_[k]).file_path,
                     std::vector<CallSiteRecord>(sites_.begin() + offsets_[k], sites_.begin() + offsets_[k + 1]));
  return out;
}

std::vector<backend::CallSite> CallIndex::sites_named(const SnapshotNodes& nodes, std::string_view name,
                                                      std::string_view file_hint) const {
  std::vector<backend::CallSite> out;
  // What was taken so far, so that the list of a heavily called function
  // is not rescanned for every site.
  std::set<std::tuple<std::string_view, std::string_view, std::int64_t, std::int64_t>> taken;
  for (const auto& [file_path, sites] : sites_by_file(nodes, name)) {
    if (!file_matches_hint(file_path, file_hint)) continue;
    for (const CallSiteRecord& site : sites) {
      const KeptNode row = nodes.node(site.node);
      if (taken.emplace(row.name, row.file_path, row.start_line, site.call_line).second) {
        out.push_back(site_at(nodes, site));
        out.back().definition_file = file_path;
      }
    }
  }
  order_call_sites(direction_, out);
  return out;
}

std::vector<std::string_view> CallIndex::names_qualifying(const SnapshotNodes& nodes, std::string_view name) const {
  if (patch_) return patch_->names_qualifying(nodes, name);
  std::vector<std::string_view> out;
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    const std::string_view full = nodes.node(keys_[k]).name;
    if (full.size() <= name.size() || !full.ends_with(name)) continue;
    const std::string_view scope = full.substr(0, full.size() - name.size());
    if (!scope.ends_with("::") && !scope.ends_with('.')) continue;
    // Keys are sorted by name: a repeat follows its first.
    if (out.empty() || out.back() != full) out.push_back(full);
  }
  return out;
}

std::optional<std::vector<backend::CallSite>> CallIndex::sites_of(const SnapshotNodes& nodes, std::string_view name,
                                                                  std::string_view file_path) const {
  for (const auto& [file, sites] : sites_by_file(nodes, name)) {
    if (file != file_path) continue;
    std::vector<backend::CallSite> out;
    for (const CallSiteRecord& site : sites) out.push_back(site_at(nodes, site));
    order_call_sites(direction_, out);
    return out;
  }
  return std::nullopt;
}

void CallIndex::save(KeptCopyWriter& writer, std::string_view prefix) const {
  writer.add<std::uint32_t>(fmt::format("{}.keys", prefix), keys_.span());
  writer.add<std::uint64_t>(fmt::format("{}.offsets", prefix), offsets_.span());
  writer.add<CallSiteRecord>(fmt::format("{}.sites", prefix), sites_.span());
}

base::Result<CallIndex> CallIndex::load(const KeptCopyReader& reader, std::string_view prefix,
                                        const SnapshotNodes& nodes) {
  auto keys = reader.array<std::uint32_t>(fmt::format("{}.keys", prefix));
  if (!keys) return std::unexpected(keys.error());
  auto offsets = reader.array<std::uint64_t>(fmt::format("{}.offsets", prefix));
  if (!offsets) return std::unexpected(offsets.error());
  auto sites = reader.array<CallSiteRecord>(fmt::format("{}.sites", prefix));
  if (!sites) return std::unexpected(sites.error());
  auto damaged = [&](std::string_view what) {
    return base::fail(fmt::format("kept call graph '{}' is damaged: {}", prefix, what));
  };
  const std::size_t node_count = nodes.size();
  if (offsets->size() != keys->size() + 1) return damaged("its offsets do not match its keys");
  if ((*offsets)[0] != 0 || offsets->back() != sites->size()) return damaged("its offsets do not span its sites");
  if (!every_kept_record(keys->size(), [&](std::size_t k) { return (*keys)[k] < node_count; }))
    return damaged("a key names no node");
  if (!every_kept_record(keys->size(), [&](std::size_t k) { return (*offsets)[k] <= (*offsets)[k + 1]; }))
    return damaged("its offsets go backwards");
  // Lookups search the keys by halves: they must stand strictly in order.
  if (!every_kept_record(keys->size(), [&](std::size_t k) {
        return k == 0 || key_of(nodes, (*keys)[k - 1]) < key_of(nodes, (*keys)[k]);
      }))
    return damaged("its keys are out of order");
  if (!every_kept_record(sites->size(), [&](std::size_t at) { return (*sites)[at].node < node_count; }))
    return damaged("a site names no node");
  return CallIndex(std::move(*keys), std::move(*offsets), std::move(*sites));
}

base::Result<CallGraph> CallGraph::build(const SnapshotNodes& nodes, const CallEdgeScan& edges) {
  if (nodes.size() > std::numeric_limits<std::uint32_t>::max())
    return base::fail(fmt::format("{} nodes are more than the call graph can index", nodes.size()));
  CallGraphBuilder builder(nodes);
  base::note_memory("call graph build: ends tabled");
  base::Status scanned = edges([&](const backend::CallEdgeView& edge) { builder.add(edge); });
  if (!scanned) return std::unexpected(scanned.error());
  builder.scanned();
  base::note_memory("call graph build: edges scanned");
  CallGraph graph;
  graph.node_count_ = nodes.size();
  auto make = [&](std::vector<PendingSite>& pending) {
    auto [keys, offsets, sites] = builder.ranked(pending);
    return CallIndex(FlatArray<std::uint32_t>(std::move(keys)), FlatArray<std::uint64_t>(std::move(offsets)),
                     FlatArray<CallSiteRecord>(std::move(sites)));
  };
  graph.callers_ = make(builder.pending_callers()).towards(CallDirection::callers);
  graph.callees_ = make(builder.pending_callees()).towards(CallDirection::callees);
  graph.outer_callers_ = make(builder.pending_outer_callers()).towards(CallDirection::callers);
  return graph;
}

void CallGraph::save(KeptCopyWriter& writer) const {
  // A patched graph's arrays are its base's: it is kept only in memory.
  if (is_patched()) return;
  writer.add_number("calls.nodes", node_count_);
  callers_.save(writer, "calls.callers");
  callees_.save(writer, "calls.callees");
  outer_callers_.save(writer, "calls.outer_callers");
}

base::Result<CallGraph> CallGraph::load(const KeptCopyReader& reader, const SnapshotNodes& nodes) {
  auto node_count = reader.number("calls.nodes");
  if (!node_count) return std::unexpected(node_count.error());
  if (*node_count != nodes.size())
    return base::fail(fmt::format("kept call graph was made over {} nodes, not the {} kept beside it", *node_count,
                                  nodes.size()));
  CallGraph graph;
  graph.node_count_ = nodes.size();
  auto callers = CallIndex::load(reader, "calls.callers", nodes);
  if (!callers) return std::unexpected(callers.error());
  auto callees = CallIndex::load(reader, "calls.callees", nodes);
  if (!callees) return std::unexpected(callees.error());
  auto outer_callers = CallIndex::load(reader, "calls.outer_callers", nodes);
  if (!outer_callers) return std::unexpected(outer_callers.error());
  graph.callers_ = std::move(*callers).towards(CallDirection::callers);
  graph.callees_ = std::move(*callees).towards(CallDirection::callees);
  graph.outer_callers_ = std::move(*outer_callers).towards(CallDirection::callers);
  return graph;
}

}  // namespace mcp

namespace mcp {
namespace {

// One direction's sites grouped under keys in (name, file) order, the
// given order kept within a key: the ranking of CallGraphBuilder for the
// few sites of a patch, without its per-node arrays.
CallIndex small_index(const SnapshotNodes& nodes, std::vector<PendingSite> pending,
                      CallIndex (*make)(std::vector<std::uint32_t>, std::vector<std::uint64_t>,
                                        std::vector<CallSiteRecord>)) {
  std::stable_sort(pending.begin(), pending.end(), [&](const PendingSite& a, const PendingSite& b) {
    return key_of(nodes, a.key) < key_of(nodes, b.key);
  });
  std::vector<std::uint32_t> keys;
  std::vector<std::uint64_t> offsets{0};
  std::vector<CallSiteRecord> sites;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (i == 0 || key_of(nodes, pending[i].key) != key_of(nodes, pending[i - 1].key)) {
      if (i > 0) offsets.push_back(sites.size());
      keys.push_back(pending[i].key);
    }
    sites.push_back(pending[i].site);
  }
  if (!keys.empty()) offsets.push_back(sites.size());
  return make(std::move(keys), std::move(offsets), std::move(sites));
}

// The end of an edge in a patched list: the visible callable, type or
// file node of the id.
std::optional<EdgeEnd> end_of(const SnapshotNodes& nodes, std::string_view id) {
  const std::optional<std::size_t> node = nodes.index_of_id(id);
  if (!node) return std::nullopt;
  const std::string_view label = nodes.node(*node).node_type;
  if (!joins_calls(label)) return std::nullopt;
  return EdgeEnd{static_cast<std::uint32_t>(*node), end_kind(label)};
}

}  // namespace

base::Result<CallGraph> CallGraph::patched(std::shared_ptr<const CallGraph> base, const SnapshotNodes& nodes,
                                           const std::set<std::string>& relinked_callers, const EdgeRead& read_edges) {
  if (base->is_patched()) return base::fail("a patched call graph is patched again only from its base");
  const std::size_t base_size = nodes.is_patched() ? nodes.patch_base()->size() : nodes.size();
  if (base->node_count_ != base_size)
    return base::fail(fmt::format("the call graph was built over {} nodes, not the {} patched from", base->node_count_,
                                  base_size));
  // Edges out of and into the patched nodes, and out of the relinked
  // callers with every node sharing a caller's name and file (a key's
  // sites are read back whole).
  std::vector<std::string> sources, targets;
  for (std::uint32_t node : nodes.added_nodes()) {
    if (!end_of(nodes, nodes.id(node))) continue;
    sources.emplace_back(nodes.id(node));
    targets.emplace_back(nodes.id(node));
  }
  std::vector<std::uint32_t> reread;
  std::set<std::pair<std::string, std::string>, std::less<>> reread_keys;
  const std::set<std::string, std::less<>> files(nodes.patched_files().begin(), nodes.patched_files().end());
  for (const std::string& caller : relinked_callers) {
    const std::optional<EdgeEnd> end = end_of(nodes, caller);
    if (!end) continue;
    const KeptNode row = nodes.node(end->node);
    if (files.contains(row.file_path)) continue;  // read back with its file
    if (!reread_keys.emplace(std::string(row.name), std::string(row.file_path)).second) continue;
    nodes.for_each_named(row.name, [&](std::size_t same) {
      const KeptNode other = nodes.node(same);
      if (other.file_path != row.file_path || !nodes.is_visible(same) || !end_of(nodes, other.id)) return;
      reread.push_back(static_cast<std::uint32_t>(same));
      sources.emplace_back(other.id);
    });
  }
  std::sort(reread.begin(), reread.end());
  auto edges = read_edges(sources, targets);
  if (!edges) return std::unexpected(edges.error());

  std::vector<PendingSite> callers, callees, outer_callers;
  for (const backend::CallEdgeRow& edge : *edges) {
    const std::optional<EdgeEnd> from = end_of(nodes, edge.source);
    if (!from) continue;
    const std::optional<EdgeEnd> to = end_of(nodes, edge.target);
    if (!to) {
      if (from->callable() && edge.target.starts_with("call_"))
        return base::fail("a call placeholder was read back: the call graph is built whole");
      continue;
    }
    if (to->kind == EndKind::file) continue;
    for_each_call_line(edge.call_line, edge.later_lines,
                       [&](std::int32_t line) { add_sites(*from, to->node, line, callers, outer_callers, callees); });
  }
  auto make = +[](std::vector<std::uint32_t> keys, std::vector<std::uint64_t> offsets,
                  std::vector<CallSiteRecord> sites) {
    return CallIndex(FlatArray<std::uint32_t>(std::move(keys)), FlatArray<std::uint64_t>(std::move(offsets)),
                     FlatArray<CallSiteRecord>(std::move(sites)));
  };
  CallGraph graph;
  graph.node_count_ = nodes.size();
  // (The outer callers are patched as the callers are: by their caller.)
  for (auto [direction, pending, index, base_index] :
       {std::tuple{CallDirection::callers, &callers, &graph.callers_, &base->callers_},
        std::tuple{CallDirection::callees, &callees, &graph.callees_, &base->callees_},
        std::tuple{CallDirection::callers, &outer_callers, &graph.outer_callers_, &base->outer_callers_}}) {
    auto inside = std::make_shared<IndexPatch>();
    inside->base = base_index;
    inside->delta = small_index(nodes, std::move(*pending), make);
    inside->direction = direction;
    inside->files = files;
    inside->reread = reread;
    inside->reread_keys = reread_keys;
    index->patch_ = std::move(inside);
    index->direction_ = direction;
  }
  graph.base_ = std::move(base);
  return graph;
}

}  // namespace mcp
