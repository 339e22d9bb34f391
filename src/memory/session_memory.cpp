/*
 * Keeps a graph of nodes and edges in a Datalog database, with each read and write going through
 * query(). Bumping a node raises its weight; dump ranks nodes by relevance_score, while search
 * orders its matches by weight alone. consolidate folds ids with the same merge key into one node,
 * then prunes by the ranking dump uses. Operations made of several scripts do not undo earlier
 * steps when a later one fails.
 */
#include "memory/session_memory.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <vector>

#include "base/unicode_lower.h"

namespace session_memory {
namespace {

using datalog::Params;
using datalog::Row;

// A column beyond the end of a row becomes null, which cell_text turns into "" and cell_integer
// into 0.
const datalog::Value* cell_at(const Row& row, std::size_t i) { return i < row.size() ? &row[i] : nullptr; }

std::string text_at(const Row& row, std::size_t i) { return cell_text(cell_at(row, i)); }
std::int64_t int_at(const Row& row, std::size_t i) { return cell_integer(cell_at(row, i)); }

double kind_weight(std::string_view kind) {
  if (kind == "decision") return 3.0;
  if (kind == "question") return 2.5;
  if (kind == "fact" || kind == "gotcha") return 2.0;
  if (kind == "entity") return 1.0;
  return 1.5;
}

// Keeps ASCII letters and digits with their case: "foo_bar" and "foo-bar" both give "foobar",
// while "Foo_Bar" gives "FooBar" and stays apart.
std::string merge_key(const std::string& id) {
  std::string key;
  for (char c : id)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) key.push_back(c);
  return key;
}

// `order` is the row's index in the query result, so rows can be ranked without moving them.
struct Scored {
  std::size_t order;
  double score;
};

}  // namespace

double relevance_score(std::string_view kind, std::int64_t ts, std::int64_t weight, std::uint64_t degree,
                       std::uint64_t now) {
  // Subtracted as signed values: a timestamp later than `now` gives a negative age, clamped to 0
  // below, where unsigned arithmetic would wrap to a huge one.
  double age = static_cast<double>(static_cast<std::int64_t>(now) - ts);
  if (age < 0) age = 0;
  // Recency halves every hour. A decision of weight 2 with degree 2, one hour old, scores 3 + 2 +
  // 1 + 2 × 0.5 = 7.
  double recency = std::exp2(-age / 3600.0);
  return kind_weight(kind) + static_cast<double>(weight) + 0.5 * static_cast<double>(degree) + 2.0 * recency;
}

namespace {

// Rows of (id, kind, ..., ts, weight), weight right after ts, in order of
// relevance, most relevant first; ties keep the rows' order.
std::vector<Scored> ranked_by_relevance(const std::vector<Row>& rows, std::size_t ts_column,
                                        const std::map<std::string, std::uint64_t>& degree, std::uint64_t now) {
  std::vector<Scored> scored;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // A node without edges has no entry in the map and counts as degree 0.
    auto found = degree.find(text_at(row, 0));
    scored.push_back({i, relevance_score(text_at(row, 1), int_at(row, ts_column), int_at(row, ts_column + 1),
                                         found == degree.end() ? 0 : found->second, now)});
  }
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
  return scored;
}

}  // namespace

std::string cell_text(const datalog::Value* cell) {
  if (cell == nullptr) return "";
  if (cell->is_string()) return cell->as_string();
  return cell->to_text();
}

std::int64_t cell_integer(const datalog::Value* cell) {
  if (cell == nullptr) return 0;
  if (cell->is_int()) return cell->as_int();
  if (cell->is_float()) {
    double v = cell->as_float();
    // The bound lies just under 2^63, past which the conversion to int64 would be undefined;
    // infinities and NaN are refused first. So 3.0 gives 3, and 3.5 falls through to 0.
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.2e18) return static_cast<std::int64_t>(v);
  }
  return 0;
}

base::Result<SessionMemory> SessionMemory::open() {
  auto db = datalog::Database::open("mem");
  if (!db) return base::fail("session graph init failed: {}", db.error().one_line());
  SessionMemory memory(std::move(*db));
  (void)memory.query(":create sm_node {id: String => kind: String, text: String, ts: Int, weight: Int}");
  (void)memory.query(":create sm_edge {src: String, rel: String, dst: String}");
  return memory;
}

// Adds the error prefix in this one place; the other methods hand the error on unchanged, so it
// appears once.
base::Result<datalog::QueryResult> SessionMemory::query(std::string_view script, const Params& params) {
  auto result = db_->run_script(script, params);
  if (!result) return base::fail("session graph query failed: {}", result.error().one_line());
  return result;
}

// The three columns together identify an edge, so putting the same one again does not add a
// second. merge_into leans on this when the survivor already has the edge.
base::Status SessionMemory::add_edge(const std::string& src, const std::string& rel, const std::string& dst) {
  auto done = query("?[src, rel, dst] <- [[$src, $rel, $dst]] :put sm_edge {src, rel, dst}",
                    {{"src", src}, {"rel", rel}, {"dst", dst}});
  if (!done) return base::fail(done.error());
  return {};
}

base::Status SessionMemory::remove_edge(const std::string& src, const std::string& rel, const std::string& dst) {
  auto done = query("?[src, rel, dst] <- [[$src, $rel, $dst]] :rm sm_edge {src, rel, dst}",
                    {{"src", src}, {"rel", rel}, {"dst", dst}});
  if (!done) return base::fail(done.error());
  return {};
}

base::Status SessionMemory::put_node(const std::string& id, const std::string& kind, const std::string& text,
                                     std::int64_t ts, std::int64_t weight) {
  auto done = query(
      "?[id, kind, text, ts, weight] <- [[$id, $kind, $text, $ts, $weight]] :put sm_node {id => kind, text, ts, weight}",
      {{"id", id}, {"kind", kind}, {"text", text}, {"ts", ts}, {"weight", weight}});
  if (!done) return base::fail(done.error());
  return {};
}

base::Status SessionMemory::remove_node(const std::string& id) {
  auto done = query("?[id] <- [[$id]] :rm sm_node {id}", {{"id", id}});
  if (!done) return base::fail(done.error());
  return {};
}

base::Result<std::string> SessionMemory::bump_node(const std::string& id, const std::string& kind,
                                                   const std::string& text, std::int64_t ts) {
  // The put replaces the whole row, so the old weight has to be read first. An unknown id gets
  // weight 1, a node of weight 4 becomes 5. No other write may come between the two scripts.
  auto current = query("?[weight] := *sm_node{id: $id, weight}", {{"id", id}});
  if (!current) return base::fail(current.error());
  std::int64_t weight = 1;
  if (!current->rows.empty() && !current->rows.front().empty() && current->rows.front().front().is_int())
    weight = current->rows.front().front().as_int() + 1;
  if (auto ok = put_node(id, kind, text, ts, weight); !ok) return base::fail(ok.error());
  return id;
}

// Only looks an id up and reserves nothing: the caller must store the note before asking for
// another. If "plan" holds text A and "plan-2" holds B, asking for B returns "plan-2" and asking
// for C returns "plan-3".
base::Result<std::string> SessionMemory::note_id_for(const std::string& base, const std::string& text) {
  for (std::uint64_t n = 1;; ++n) {
    const std::string id = n == 1 ? base : fmt::format("{}-{}", base, n);
    auto held = query("?[kind, text] := *sm_node{id: $id, kind, text}", {{"id", id}});
    if (!held) return base::fail(held.error());
    if (held->rows.empty()) return id;
    const auto& row = held->rows.front();
    // An entity is accepted whatever its text, and any other kind only when its text is identical.
    if (text_at(row, 0) == "entity" || text_at(row, 1) == text) return id;
  }
}

base::Result<std::map<std::string, std::uint64_t>> SessionMemory::degrees() {
  // Leaving `rel` out of the head merges parallel edges, since Datalog results are sets. Edges in
  // opposite directions remain two rows, and an edge from a node to itself adds 2 to that node.
  auto edges = query("?[src, dst] := *sm_edge{src, dst}");
  if (!edges) return base::fail(edges.error());
  std::map<std::string, std::uint64_t> counts;
  for (const auto& row : edges->rows) {
    ++counts[text_at(row, 0)];
    ++counts[text_at(row, 1)];
  }
  return counts;
}

base::Result<std::string> SessionMemory::dump(std::uint64_t now, std::size_t limit) {
  auto nodes = query("?[id, kind, text, ts, weight] := *sm_node{id, kind, text, ts, weight}");
  if (!nodes) return base::fail(nodes.error());
  if (nodes->rows.empty()) return std::string("Session memory is empty.");
  auto degree = degrees();
  if (!degree) return base::fail(degree.error());
  // The 3 is the position of `ts` in the query above, with `weight` right after it. Reordering
  // those columns means changing this number too.
  const std::vector<Scored> scored = ranked_by_relevance(nodes->rows, 3, *degree, now);
  std::string out;
  for (std::size_t i = 0; i < scored.size() && i < limit; ++i) {
    const Row& row = nodes->rows[scored[i].order];
    out += fmt::format("[{}] {}  (#{}, score {:.1f})\n", text_at(row, 1), text_at(row, 2), text_at(row, 0),
                       scored[i].score);
  }
  return out;
}

base::Result<std::string> SessionMemory::search(const std::string& query_text, std::size_t limit) {
  // The script lowercases the stored side, so the query has to be lowered here to match in any
  // case.
  std::string lowered = base::to_lower_unicode(query_text);
  // Two rules with one head form a union, so a node matching by both text and id is listed once.
  auto matches = query(
      "?[id, kind, text, weight] := *sm_node{id, kind, text, weight}, str_includes(lowercase(text), $q)\n"
      "?[id, kind, text, weight] := *sm_node{id, kind, text, weight}, str_includes(lowercase(id), $q)",
      {{"q", lowered}});
  if (!matches) return base::fail(matches.error());
  if (matches->rows.empty()) return fmt::format("Nothing in session memory matches \"{}\" yet.", query_text);
  std::vector<std::size_t> order(matches->rows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices by column 3, the weight; equal weights keep the order of the result.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return int_at(matches->rows[a], 3) > int_at(matches->rows[b], 3);
  });
  std::string out;
  for (std::size_t i = 0; i < order.size() && i < limit; ++i) {
    const Row& row = matches->rows[order[i]];
    std::string id = text_at(row, 0);
    out += fmt::format("[{}] {}  (#{})\n", text_at(row, 1), text_at(row, 2), id);
    // The join with sm_node supplies the neighbour's kind and text, so an edge whose other end has
    // no node is not shown. `limit` caps the matches, not their neighbours.
    auto outgoing = query("?[rel, kind, text] := *sm_edge{src: $id, rel, dst}, *sm_node{id: dst, kind, text}", {{"id", id}});
    if (!outgoing) return base::fail(outgoing.error());
    for (const auto& edge : outgoing->rows)
      out += fmt::format("    --{}--> [{}] {}\n", text_at(edge, 0), text_at(edge, 1), text_at(edge, 2));
    auto incoming = query("?[rel, kind, text] := *sm_edge{src, rel, dst: $id}, *sm_node{id: src, kind, text}", {{"id", id}});
    if (!incoming) return base::fail(incoming.error());
    for (const auto& edge : incoming->rows)
      out += fmt::format("    <--{}-- [{}] {}\n", text_at(edge, 0), text_at(edge, 1), text_at(edge, 2));
  }
  return out;
}

// Moves a duplicate's edges to the survivor and then deletes the duplicate. Edges between the two
// are dropped, as they would become links from the survivor to itself.
base::Status SessionMemory::merge_into(const std::string& member, const std::string& survivor) {
  auto outgoing = query("?[rel, dst] := *sm_edge{src: $id, rel, dst}", {{"id", member}});
  if (!outgoing) return base::fail(outgoing.error());
  for (const auto& row : outgoing->rows) {
    std::string rel = text_at(row, 0);
    std::string dst = text_at(row, 1);
    if (auto ok = remove_edge(member, rel, dst); !ok) return ok;
    if (dst != survivor)
      if (auto ok = add_edge(survivor, rel, dst); !ok) return ok;
  }
  // Must be queried after the outgoing edges are rewritten. An edge from the member to itself has
  // by then become survivor to member; this pass finds and removes it, where an earlier read would
  // leave it pointing at a deleted node.
  auto incoming = query("?[src, rel] := *sm_edge{src, rel, dst: $id}", {{"id", member}});
  if (!incoming) return base::fail(incoming.error());
  for (const auto& row : incoming->rows) {
    std::string src = text_at(row, 0);
    std::string rel = text_at(row, 1);
    if (auto ok = remove_edge(src, rel, member); !ok) return ok;
    if (src != survivor)
      if (auto ok = add_edge(src, rel, survivor); !ok) return ok;
  }
  // The node goes last, so after a failure above it still exists and the next consolidation groups
  // it again.
  return remove_node(member);
}

base::Status SessionMemory::consolidate(std::uint64_t now) {
  auto nodes = query("?[id, weight] := *sm_node{id, weight}");
  if (!nodes) return base::fail(nodes.error());
  std::map<std::string, std::vector<std::pair<std::string, std::int64_t>>> groups;
  for (const auto& row : nodes->rows) groups[merge_key(text_at(row, 0))].emplace_back(text_at(row, 0), int_at(row, 1));
  for (auto& [key, members] : groups) {
    if (members.size() < 2) continue;
    // Puts the heaviest id first as the survivor; equal weights fall back to id order, so the
    // choice does not depend on row order.
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
      if (a.second != b.second) return a.second > b.second;
      return a.first < b.first;
    });
    const std::string survivor = members.front().first;
    // Sums the members other than the survivor: "foo_bar" with weight 3 and "foo-bar" with weight
    // 2 leave "foo_bar" with weight 5.
    std::int64_t merged_weight = 0;
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (auto ok = merge_into(members[i].first, survivor); !ok) return ok;
      merged_weight += members[i].second;
    }
    if (merged_weight >= 1) {
      // Reads the full row because put_node replaces every column. The survivor keeps its own
      // kind, text and timestamp; those of the merged nodes are lost.
      auto current = query("?[kind, text, ts, weight] := *sm_node{id: $id, kind, text, ts, weight}", {{"id", survivor}});
      if (!current) return base::fail(current.error());
      if (!current->rows.empty()) {
        const Row& row = current->rows.front();
        if (auto ok = put_node(survivor, text_at(row, 0), text_at(row, 1), int_at(row, 2), int_at(row, 3) + merged_weight);
            !ok)
          return ok;
      }
    }
  }
  // Pruning follows merging, so duplicates do not take up places and the summed weights count in
  // the ranking.
  return prune(now);
}

base::Status SessionMemory::prune(std::uint64_t now) {
  auto nodes = query("?[id, kind, ts, weight] := *sm_node{id, kind, ts, weight}");
  if (!nodes) return base::fail(nodes.error());
  if (nodes->rows.size() <= kMaxNodes) return {};
  auto degree = degrees();
  if (!degree) return base::fail(degree.error());
  // This query has no text column, so `ts` is at position 2 here, not 3 as in dump.
  const std::vector<Scored> scored = ranked_by_relevance(nodes->rows, 2, *degree, now);
  std::set<std::string> removed;
  // Everything ranked past the limit goes: of 600 nodes, ranks 512 to 599 counted from 0, which is
  // 88 nodes. The full set is built first because the loop below needs to know every victim.
  for (std::size_t i = kMaxNodes; i < scored.size(); ++i) removed.insert(text_at(nodes->rows[scored[i].order], 0));
  for (const auto& victim : removed) {
    auto outgoing = query("?[rel, dst] := *sm_edge{src: $id, rel, dst}", {{"id", victim}});
    if (!outgoing) return base::fail(outgoing.error());
    for (const auto& row : outgoing->rows)
      if (auto ok = remove_edge(victim, text_at(row, 0), text_at(row, 1)); !ok) return ok;
    auto incoming = query("?[src, rel] := *sm_edge{src, rel, dst: $id}", {{"id", victim}});
    if (!incoming) return base::fail(incoming.error());
    // Edges coming from another victim are skipped, since that node's own outgoing pass removes
    // them, whether it ran earlier or is still to come.
    for (const auto& row : incoming->rows)
      if (!removed.contains(text_at(row, 0)))
        if (auto ok = remove_edge(text_at(row, 0), text_at(row, 1), victim); !ok) return ok;
    if (auto ok = remove_node(victim); !ok) return ok;
  }
  return {};
}

}  // namespace session_memory
