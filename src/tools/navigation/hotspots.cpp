// `code_hotspots`; see hotspots.h.
#include "tools/navigation/hotspots.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "parse/line_base.h"
#include "mcp/graph_tables.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {
namespace {

// The tally for one edge endpoint, told by its id, in the listings made straight from rows. A
// self-edge adds to both sides, so it counts as two in `total()`.
struct Connections {
  std::string id;
  std::uint64_t outgoing = 0;
  std::uint64_t incoming = 0;
  std::uint64_t total() const { return outgoing + incoming; }
};

// Per-id counters kept in the order the ids first appear, so that equal
// counts list the same way on every call over an unchanged graph.
class ConnectionTable {
 public:
  // Finds the id's entry or appends a zeroed one. The reference points into `entries_`, which a
  // later insertion may reallocate, so use it at once, as the `++table.at(..)` callers do, and
  // don't hold it across another call.
  Connections& at(const std::string& id) {
    // The size before the append is the index the new entry will get, so `position_` and
    // `entries_` stay in step as long as nothing is removed or reordered here.
    auto [it, inserted] = position_.try_emplace(id, entries_.size());
    if (inserted) entries_.push_back({id});
    return entries_[it->second];
  }
  // Callable on an rvalue only, because it empties `entries_` while `position_` keeps its old
  // indexes: the table must not be used after it.
  std::vector<Connections> take() && { return std::move(entries_); }

 private:
  std::unordered_map<std::string, std::size_t> position_;
  std::vector<Connections> entries_;
};

// A linear scan that gives the first row when several share an id, and null when an edge names an
// id that has no row. Callers run it once per ranked entry, after the limit is applied, not once
// per edge.
const backend::NodeRow* first_row_with_id(const std::vector<backend::NodeRow>& nodes, const std::string& id) {
  auto it = std::ranges::find(nodes, id, &backend::NodeRow::id);
  return it == nodes.end() ? nullptr : &*it;
}

// How many ranks a listing looks at: limit 10 over 3 entries gives 3. It bounds ranks, not printed
// lines, so an entry skipped for want of a row still uses up its place.
std::size_t considered(std::int64_t limit, std::size_t available) {
  return std::min<std::uint64_t>(as_limit(limit), available);
}

std::string most_called(std::int64_t limit, const std::vector<backend::NodeRow>& nodes,
                        const std::vector<backend::EdgeRow>& edges) {
  ConnectionTable table;
  // Repeated edges between the same two ids each count, so this measures CALLS edges rather than
  // distinct callers.
  for (const backend::EdgeRow& edge : edges)
    if (edge.relation == "CALLS") ++table.at(edge.target).incoming;
  std::vector<Connections> called = std::move(table).take();
  // Largest first; stability keeps equal counts in the order the table first met them.
  std::ranges::stable_sort(called, std::greater<>{}, &Connections::incoming);
  std::string out = "=== Most Called Functions ===\n\n";
  for (std::size_t i = 0; i < considered(limit, called.size()); ++i) {
    const backend::NodeRow* row = first_row_with_id(nodes, called[i].id);
    if (row == nullptr) continue;
    out += fmt::format("{:3} calls │ {} ({}) │ {}:{}\n", called[i].incoming, row->name, row->node_type,
                       row->file_path, graph::display_line(row->start_line, row->node_type));
  }
  return out;
}

std::string most_connected(std::int64_t limit, const std::vector<backend::NodeRow>& nodes,
                           const std::vector<backend::EdgeRow>& edges) {
  // Edges of every relation count here, not just CALLS. The source is entered before the target,
  // which settles the order among equal totals.
  ConnectionTable table;
  for (const backend::EdgeRow& edge : edges) {
    ++table.at(edge.source).outgoing;
    ++table.at(edge.target).incoming;
  }
  std::vector<Connections> connected = std::move(table).take();
  std::ranges::stable_sort(connected, std::greater<>{}, &Connections::total);
  std::string out = "=== Most Connected Code ===\n\n";
  for (std::size_t i = 0; i < considered(limit, connected.size()); ++i) {
    const Connections& entry = connected[i];
    const backend::NodeRow* row = first_row_with_id(nodes, entry.id);
    if (row == nullptr) continue;
    out += fmt::format("{:3} connections (→{} ←{}) │ {} ({}) │ {}:{}\n", entry.total(), entry.outgoing,
                       entry.incoming, row->name, row->node_type, row->file_path,
                       graph::display_line(row->start_line, row->node_type));
  }
  return out;
}

std::string largest(std::int64_t limit, const std::vector<backend::NodeRow>& nodes) {
  // The blocks point into `nodes`, so sorting moves only pointers and spans, and the rows stay
  // where they are.
  std::vector<CodeBlock> blocks = code_blocks(nodes);
  std::ranges::stable_sort(blocks, std::greater<>{}, &CodeBlock::line_count);
  std::string out = "=== Largest Code Blocks ===\n\n";
  for (std::size_t i = 0; i < considered(limit, blocks.size()); ++i) {
    const backend::NodeRow& row = *blocks[i].row;
    out += fmt::format("{:4} lines │ {} ({}) │ {}:{}\n", blocks[i].line_count, row.name, row.node_type,
                       row.file_path, graph::display_line(row.start_line, row.node_type));
  }
  return out;
}

}  // namespace

// The returned blocks hold pointers to elements of `nodes`: they are valid only while that vector
// lives and is not reallocated.
std::vector<CodeBlock> code_blocks(const std::vector<backend::NodeRow>& nodes) {
  std::vector<CodeBlock> blocks;
  for (const backend::NodeRow& row : nodes) {
    if (row.node_type == "IMPORT" || row.node_type == "FILE") continue;
    blocks.push_back({&row, std::max<std::int64_t>(row.end_line - row.start_line, 0)});
  }
  return blocks;
}

// Titles, line formats and the hint text are repeated in kept_hotspots, which is to give the same
// listing: change both together.
std::string render_hotspots(std::string_view type, std::int64_t limit, const std::vector<backend::NodeRow>& nodes,
                            const std::vector<backend::EdgeRow>& edges) {
  if (type == "called") return most_called(limit, nodes, edges);
  if (type == "complex") return most_connected(limit, nodes, edges);
  if (type == "large") return largest(limit, nodes);
  return "Unknown type. Use: 'called', 'complex', or 'large'";
}

namespace {

// One ranked entry: an endpoint (or, for "large", a node) and its counts.
// Counts are 32-bit (no graph holds four billion edges): the rankings
// are kept with the tables, millions of entries on a large graph.
struct Ranked {
  std::uint32_t index = 0;
  std::uint32_t outgoing = 0;
  std::uint32_t incoming = 0;
};
using Ranking = std::vector<Ranked>;

// Entries in the order their endpoint was first met, ordered by `key`
// from the largest down, equal keys keeping that order: what a stable sort
// gives, by counting rather than comparing. On the Linux tree a stable
// sort of the million endpoints called (ten million for "complex") took
// most of the ranking's time, which every patch of the tables during an
// edit burst paid again before a listing call could answer fresh.
template <typename Key>
Ranking ordered_by_count(Ranking met, Key key) {
  // Stays 0 for an empty ranking, which then passes through the counting below and comes out
  // empty.
  std::uint64_t largest = 0;
  for (const Ranked& entry : met) largest = std::max<std::uint64_t>(largest, key(entry));
  // A few counts far above the rest would make the buckets outgrow the
  // entries: compared instead.
  if (largest > 4 * met.size() + 1024) {
    // With 100 entries the bound is 1424: a largest key of 1425 or more is sorted here. The order
    // is the same on both paths.
    std::ranges::stable_sort(met, std::greater<>{}, key);
    return met;
  }
  // One bucket for each key from 0 to `largest`, plus one slot because each count is stored one
  // place above its bucket.
  std::vector<std::uint32_t> starts(static_cast<std::size_t>(largest) + 2, 0);
  // Bucket 0 belongs to the largest key, which makes the order descending. Keys 2, 5, 2 fall in
  // buckets 3, 0, 3, so `starts[4]` becomes 2 and `starts[1]` becomes 1.
  for (const Ranked& entry : met) ++starts[static_cast<std::size_t>(largest - key(entry)) + 1];
  // After the running sum, `starts[b]` is the first output position of bucket b: 0 for key 5 and 1
  // for key 2 in that example.
  for (std::size_t bucket = 1; bucket < starts.size(); ++bucket) starts[bucket] += starts[bucket - 1];
  Ranking ordered(met.size());
  // Reading `met` in order and advancing the bucket's position keeps equal keys in order: the two
  // 2s land at 1 and 2, behind the 5 at 0.
  for (const Ranked& entry : met) ordered[starts[static_cast<std::size_t>(largest - key(entry))]++] = entry;
  return ordered;
}

// Counts per endpoint in the order endpoints are first met in the edges,
// so that equal counts list the same way on every call.
Ranking count_edges(const mcp::GraphTables& tables, bool calls_only) {
  const std::optional<std::uint32_t> calls = tables.relation_index("CALLS");
  std::vector<std::uint32_t> incoming(tables.endpoint_count(), 0);
  // Left empty for calls only, so it must not be indexed in that mode; the ranking built below
  // puts 0 there instead.
  std::vector<std::uint32_t> outgoing(calls_only ? 0 : tables.endpoint_count(), 0);
  std::vector<std::uint32_t> met;
  if (calls_only) {
    // No CALLS relation in the tables means no entries, and the listing is its title alone.
    if (!calls) return {};
    for (const mcp::GraphTables::Edge& edge : tables.edges())
      if (edge.relation == *calls && incoming[edge.target]++ == 0) met.push_back(edge.target);
  } else {
    for (const mcp::GraphTables::Edge& edge : tables.edges()) {
      // An endpoint is new when both its counters were 0. The increment stands left of `&&` so
      // that it always runs. For a self-edge the source step has already raised `outgoing`, so the
      // target step does not add the endpoint twice.
      if (outgoing[edge.source]++ == 0 && incoming[edge.source] == 0) met.push_back(edge.source);
      if (incoming[edge.target]++ == 0 && outgoing[edge.target] == 0) met.push_back(edge.target);
    }
  }
  Ranking ranking;
  ranking.reserve(met.size());
  for (std::uint32_t endpoint : met)
    ranking.push_back({endpoint, calls_only ? 0 : outgoing[endpoint], incoming[endpoint]});
  return ranking;
}

Ranking rank_called(const mcp::GraphTables& tables) {
  return ordered_by_count(count_edges(tables, true), [](const Ranked& entry) { return entry.incoming; });
}

Ranking rank_connected(const mcp::GraphTables& tables) {
  // Widened before adding, since the sum of two 32-bit counts may not fit in 32 bits.
  return ordered_by_count(count_edges(tables, false),
                          [](const Ranked& entry) { return std::uint64_t{entry.outgoing} + entry.incoming; });
}

// Nodes by line span; `outgoing` holds the span.
Ranking rank_large(const mcp::GraphTables& tables) {
  const mcp::SnapshotNodes& nodes = tables.nodes();
  Ranking ranking;
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const mcp::KeptNode row = nodes.node(index);
    if (row.node_type == "IMPORT" || row.node_type == "FILE") continue;
    // `index` is a node's position here, not an endpoint's. The clamp turns a negative span into
    // 0, as code_blocks does, and keeps a huge one from wrapping in 32 bits.
    ranking.push_back({static_cast<std::uint32_t>(index),
                       static_cast<std::uint32_t>(std::clamp<std::int64_t>(row.end_line - row.start_line, 0, UINT32_MAX)), 0});
  }
  return ordered_by_count(std::move(ranking), [](const Ranked& entry) { return entry.outgoing; });
}

}  // namespace

// Each ranking covers all entries and `limit` applies only while printing, so the same ranking
// serves any limit.
std::string kept_hotspots(const mcp::GraphTables& tables, std::string_view type, std::int64_t limit) {
  const mcp::SnapshotNodes& nodes = tables.nodes();
  if (type == "called") {
    const auto ranking = tables.derived<Ranking>("hotspots called", rank_called);
    std::string out = "=== Most Called Functions ===\n\n";
    for (std::size_t i = 0; i < considered(limit, ranking->size()); ++i) {
      const Ranked& entry = (*ranking)[i];
      const auto first = tables.endpoint(entry.index).first_node;
      // An endpoint without a node is passed over but uses up its rank, as in the row listings:
      // limit 10 with two of these prints 8 lines.
      if (!first) continue;
      const mcp::KeptNode row = nodes.node(*first);
      out += fmt::format("{:3} calls │ {} ({}) │ {}:{}\n", entry.incoming, row.name, row.node_type, row.file_path,
                         graph::display_line(row.start_line, row.node_type));
    }
    return out;
  }
  if (type == "complex") {
    const auto ranking = tables.derived<Ranking>("hotspots complex", rank_connected);
    std::string out = "=== Most Connected Code ===\n\n";
    for (std::size_t i = 0; i < considered(limit, ranking->size()); ++i) {
      const Ranked& entry = (*ranking)[i];
      const auto first = tables.endpoint(entry.index).first_node;
      if (!first) continue;
      const mcp::KeptNode row = nodes.node(*first);
      out += fmt::format("{:3} connections (→{} ←{}) │ {} ({}) │ {}:{}\n", std::uint64_t{entry.outgoing} + entry.incoming,
                         entry.outgoing, entry.incoming, row.name, row.node_type, row.file_path,
                         graph::display_line(row.start_line, row.node_type));
    }
    return out;
  }
  if (type == "large") {
    const auto ranking = tables.derived<Ranking>("hotspots large", rank_large);
    std::string out = "=== Largest Code Blocks ===\n\n";
    for (std::size_t i = 0; i < considered(limit, ranking->size()); ++i) {
      // The index goes straight to the node, without the endpoint lookup the other two measures
      // need.
      const mcp::KeptNode row = nodes.node((*ranking)[i].index);
      out += fmt::format("{:4} lines │ {} ({}) │ {}:{}\n", (*ranking)[i].outgoing, row.name, row.node_type,
                         row.file_path, graph::display_line(row.start_line, row.node_type));
    }
    return out;
  }
  return "Unknown type. Use: 'called', 'complex', or 'large'";
}

// An unknown `type` is not refused here: it goes on to kept_hotspots, whose hint text comes back
// as an ordinary result.
mcp::ToolResult handle_code_hotspots(mcp::McpServerState& state, const nlohmann::json& arguments) {
  const std::string type = text_or(arguments, "type", "called");
  const std::int64_t limit = integer_or(arguments, "limit", 10);

  return mcp::answer_from_tables(state, "code_hotspots", {.edges = true},
                                 [&](const mcp::GraphTables& tables) -> mcp::ToolResult {
                                   return kept_hotspots(tables, type, limit);
                                 }, arguments.dump());
}

}  // namespace handlers_core
