// Building, querying, saving and loading the flat call graph; see call_graph.h.
#include "mcp/call_graph.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "base/unicode_lower.h"
#include "mcp/kept_copy_file.h"
#include "mcp/path_matching.h"

namespace mcp {
namespace {

constexpr std::uint32_t kNoRank = std::numeric_limits<std::uint32_t>::max();

bool is_callable_label(std::string_view label) {
  return label == "FUNCTION" || label == "METHOD" || label == "ROUTE";
}

bool is_type_label(std::string_view label) {
  return label == "CLASS" || label == "STRUCT" || label == "INTERFACE" || label == "TRAIT" || label == "ENUM";
}

// Lines come from parsed files, far below two billion; a stored value past
// that is kept at the nearest bound rather than wrapped.
std::int32_t narrowed_line(std::int64_t line) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(line, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The end of an edge: the last callable or type node of an id.
struct EdgeEnd {
  std::uint32_t node = 0;
  bool callable = false;
};

// The callables of one lower-cased name: how many, and one of them (the
// only one when there is one).
struct CallablesNamed {
  std::uint32_t count = 0;
  std::uint32_t node = 0;
};

// A site whose key is not yet ranked: the key's node and the site.
struct PendingSite {
  std::uint32_t key = 0;
  CallSiteRecord site;
};

class CallGraphBuilder {
 public:
  explicit CallGraphBuilder(const SnapshotNodes& nodes) : nodes_(nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const KeptNode row = nodes.node(i);
      const bool callable = is_callable_label(row.node_type);
      if (!callable && !is_type_label(row.node_type)) continue;
      ends_.insert_or_assign(row.id, EdgeEnd{static_cast<std::uint32_t>(i), callable});
    }
    for (const auto& [id, end] : ends_) {
      if (!end.callable) continue;
      CallablesNamed& named = callables_[base::to_lower_unicode(nodes.node(end.node).name)];
      ++named.count;
      named.node = end.node;
    }
  }

  void add(const backend::CallEdgeView& edge) {
    auto source = ends_.find(edge.source);
    if (source == ends_.end()) return;
    const EdgeEnd from = source->second;
    const std::int32_t line = narrowed_line(edge.call_line);
    std::uint32_t to = 0;
    if (auto target = ends_.find(edge.target); target != ends_.end()) {
      to = target->second.node;
    } else {
      if (!from.callable) return;
      const std::optional<std::uint32_t> candidate = resolve_placeholder(edge.target);
      if (!candidate) return;
      to = *candidate;
    }
    if (from.callable) callers_.push_back({to, {from.node, line}});
    callees_.push_back({from.node, {to, line}});
  }

  // Each direction's sites grouped under its keys in (name, file) order,
  // the scan order kept within a key.
  std::tuple<std::vector<std::uint32_t>, std::vector<std::uint64_t>, std::vector<CallSiteRecord>> ranked(
      std::vector<PendingSite>& pending) {
    if (rank_.empty()) rank_.assign(nodes_.size(), kNoRank);
    std::vector<std::uint32_t> distinct;
    for (const PendingSite& site : pending)
      if (rank_[site.key] == kNoRank) {
        rank_[site.key] = 0;
        distinct.push_back(site.key);
      }
    struct Named {
      std::string_view name, file_path;
      std::uint32_t node;
    };
    std::vector<Named> named;
    named.reserve(distinct.size());
    for (std::uint32_t node : distinct) {
      const KeptNode row = nodes_.node(node);
      named.push_back({row.name, row.file_path, node});
    }
    std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
      return std::tie(a.name, a.file_path, a.node) < std::tie(b.name, b.file_path, b.node);
    });
    // Nodes of one name and file (two ids of one name in a file) share a key.
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < named.size(); ++i) {
      if (i == 0 || named[i].name != named[i - 1].name || named[i].file_path != named[i - 1].file_path)
        keys.push_back(named[i].node);
      rank_[named[i].node] = static_cast<std::uint32_t>(keys.size() - 1);
    }
    std::vector<std::uint64_t> offsets(keys.size() + 1, 0);
    for (const PendingSite& site : pending) ++offsets[rank_[site.key] + 1];
    for (std::size_t k = 1; k < offsets.size(); ++k) offsets[k] += offsets[k - 1];
    std::vector<std::uint64_t> next(offsets.begin(), offsets.end() - 1);
    std::vector<CallSiteRecord> sites(pending.size());
    for (const PendingSite& site : pending) sites[next[rank_[site.key]]++] = site.site;
    for (std::uint32_t node : distinct) rank_[node] = kNoRank;
    pending = {};
    return {std::move(keys), std::move(offsets), std::move(sites)};
  }

  std::vector<PendingSite>& pending_callers() { return callers_; }
  std::vector<PendingSite>& pending_callees() { return callees_; }

 private:
  std::optional<std::uint32_t> resolve_placeholder(std::string_view target_id) const {
    constexpr std::string_view prefix = "call_";
    if (!target_id.starts_with(prefix)) return std::nullopt;
    const std::string_view needle = target_id.substr(prefix.size());
    if (auto it = callables_.find(needle); it != callables_.end() && it->second.count == 1) return it->second.node;
    // Else the name after a "_" of the needle ("self_save" → "save") that
    // one callable bears; of several such names the first in byte order,
    // so that the answer never depends on how a table was laid out.
    std::optional<std::string_view> best;
    std::uint32_t best_node = 0;
    for (std::size_t at = needle.find('_'); at != std::string_view::npos; at = needle.find('_', at + 1)) {
      const std::string_view name = needle.substr(at + 1);
      auto it = callables_.find(name);
      if (it == callables_.end() || it->second.count != 1 || (best && *best <= name)) continue;
      best = name;
      best_node = it->second.node;
    }
    if (!best) return std::nullopt;
    return best_node;
  }

  const SnapshotNodes& nodes_;
  std::unordered_map<std::string_view, EdgeEnd> ends_;  // views of the node list's ids
  std::unordered_map<std::string, CallablesNamed, TextHash, std::equal_to<>> callables_;
  std::vector<PendingSite> callers_;
  std::vector<PendingSite> callees_;
  std::vector<std::uint32_t> rank_;  // per node while a direction is ranked
};

// (name, file path) of the node.
std::pair<std::string_view, std::string_view> key_of(const SnapshotNodes& nodes, std::uint32_t node) {
  const KeptNode row = nodes.node(node);
  return {row.name, row.file_path};
}

}  // namespace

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

std::vector<backend::CallSite> CallIndex::sites_named(const SnapshotNodes& nodes, std::string_view name,
                                                      std::string_view file_hint) const {
  std::vector<backend::CallSite> out;
  // What was taken so far, so that the list of a heavily called function
  // is not rescanned for every site.
  std::set<std::tuple<std::string_view, std::string_view, std::int64_t, std::int64_t>> taken;
  const auto [first, last] = keys_named(nodes, name);
  for (std::size_t k = first; k < last; ++k) {
    if (!file_matches_hint(nodes.node(keys_[k]).file_path, file_hint)) continue;
    for (std::uint64_t s = offsets_[k]; s < offsets_[k + 1]; ++s) {
      const CallSiteRecord& site = sites_[s];
      const KeptNode row = nodes.node(site.node);
      if (taken.emplace(row.name, row.file_path, row.start_line, site.call_line).second)
        out.push_back(site_at(nodes, site));
    }
  }
  return out;
}

std::optional<std::vector<backend::CallSite>> CallIndex::sites_of(const SnapshotNodes& nodes, std::string_view name,
                                                                  std::string_view file_path) const {
  const auto [first, last] = keys_named(nodes, name);
  for (std::size_t k = first; k < last; ++k) {
    if (nodes.node(keys_[k]).file_path != file_path) continue;
    std::vector<backend::CallSite> out;
    for (std::uint64_t s = offsets_[k]; s < offsets_[k + 1]; ++s) out.push_back(site_at(nodes, sites_[s]));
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
  for (std::size_t k = 0; k < keys->size(); ++k) {
    if ((*keys)[k] >= node_count) return damaged("a key names no node");
    if ((*offsets)[k + 1] < (*offsets)[k]) return damaged("its offsets go backwards");
    // Lookups search the keys by halves: they must stand strictly in order.
    if (k > 0 && !(key_of(nodes, (*keys)[k - 1]) < key_of(nodes, (*keys)[k])))
      return damaged("its keys are out of order");
  }
  for (const CallSiteRecord& site : *sites)
    if (site.node >= node_count) return damaged("a site names no node");
  return CallIndex(std::move(*keys), std::move(*offsets), std::move(*sites));
}

base::Result<CallGraph> CallGraph::build(const SnapshotNodes& nodes, const CallEdgeScan& edges) {
  if (nodes.size() > std::numeric_limits<std::uint32_t>::max())
    return base::fail(fmt::format("{} nodes are more than the call graph can index", nodes.size()));
  CallGraphBuilder builder(nodes);
  base::Status scanned = edges([&](const backend::CallEdgeView& edge) { builder.add(edge); });
  if (!scanned) return std::unexpected(scanned.error());
  CallGraph graph;
  graph.node_count_ = nodes.size();
  auto make = [&](std::vector<PendingSite>& pending) {
    auto [keys, offsets, sites] = builder.ranked(pending);
    return CallIndex(FlatArray<std::uint32_t>(std::move(keys)), FlatArray<std::uint64_t>(std::move(offsets)),
                     FlatArray<CallSiteRecord>(std::move(sites)));
  };
  graph.callers_ = make(builder.pending_callers());
  graph.callees_ = make(builder.pending_callees());
  return graph;
}

void CallGraph::save(KeptCopyWriter& writer) const {
  writer.add_number("calls.nodes", node_count_);
  callers_.save(writer, "calls.callers");
  callees_.save(writer, "calls.callees");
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
  graph.callers_ = std::move(*callers);
  graph.callees_ = std::move(*callees);
  return graph;
}

}  // namespace mcp
