// The simple read queries of the code graph (callers, callees, references,
// type users, symbol lists, call and import pairs, one node's metadata,
// memory notes) and the removal of edges by target name, which is built
// the same way. Every value goes into its script through quote_string or a
// named parameter.
#include "store/datalog_store.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

#include "base/text.h"
#include "base/unicode_lower.h"
#include "parse/call_evidence.h"
#include "parse/call_rules.h"
#include "parse/repeated_calls.h"
#include "store/pieced_reads.h"
#include "store/quoting.h"
#include "store/value_decoding.h"

namespace datalog_store {

namespace {

using datalog::Row;
using datalog::Value;

// Rows read with `:limit` one past `limit`: the extra row only tells that
// more were there.
void keep_up_to(std::vector<Row>& rows, std::size_t limit, bool& more) {
  if (rows.size() <= limit) return;
  more = true;
  rows.resize(limit);
}

// Row rules: a strict row decodes every column or is skipped; a keyed row
// needs only a text first column and defaults the rest.

std::vector<std::string> single_column(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& row : rows)
    if (auto text = text_cell(row, 0)) out.push_back(std::move(*text));
  return out;
}

// Strict rows of (text, text, integer, call line, later call lines): a
// site per line the call edge holds, in line order.
std::vector<CallSite> call_sites(const std::vector<Row>& rows) {
  std::vector<CallSite> out;
  for (const Row& row : rows) {
    auto name = text_cell(row, 0);
    auto file = text_cell(row, 1);
    auto line = int_cell(row, 2);
    if (!name || !file || !line) continue;
    const std::int64_t first = int_or_zero(row, 3);
    const std::string later = text_or_empty(row, 4);
    if (later.empty()) {
      out.push_back({std::move(*name), std::move(*file), *line, first});
      continue;
    }
    for (std::int64_t call_line : parser::all_call_lines(first, later)) out.push_back({*name, *file, *line, call_line});
  }
  return out;
}

// A CALLS edge of a row (source, target, call line, later lines), when its
// ends are texts.
std::optional<CallEdge> call_edge_at(const Row& row, std::size_t line_column = 2, std::size_t later_column = 3) {
  auto source = text_cell(row, 0);
  auto target = text_cell(row, 1);
  if (!source || !target) return std::nullopt;
  return CallEdge{std::move(*source), std::move(*target), int_or_zero(row, line_column), text_or_empty(row, later_column)};
}

// Strict rows of two texts.
std::vector<std::pair<std::string, std::string>> text_pairs(const std::vector<Row>& rows) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Row& row : rows) {
    auto first = text_cell(row, 0);
    auto second = text_cell(row, 1);
    if (first && second) out.emplace_back(std::move(*first), std::move(*second));
  }
  return out;
}

std::vector<MemoryNote> memory_notes(const std::vector<Row>& rows) {
  std::vector<MemoryNote> out;
  for (auto& [id, text] : text_pairs(rows)) {
    if (id.size() >= 7 && id.starts_with("memory:")) id.erase(0, 7);
    out.push_back({std::move(id), std::move(text)});
  }
  return out;
}

}  // namespace

base::Result<std::vector<std::string>> DatalogStore::callees_of(std::string_view name) {
  auto rows = read_rows(fmt::format(
      "?[callee_name] := *code_node{{id: source_id, name: \"{}\"}}, *code_edge{{source: source_id, target: "
      "target_id, relation}}, relation = 'CALLS', *code_node{{id: target_id, name: callee_name}}",
      quote_string(name)));
  if (!rows) return std::unexpected(rows.error());
  return single_column(*rows);
}

base::Result<std::vector<std::string>> DatalogStore::callers_of(std::string_view name) {
  auto rows = read_rows(fmt::format(
      "?[caller_name] := *code_node{{id: target_id, name: \"{}\"}}, *code_edge{{source: source_id, target: "
      "target_id, relation}}, relation = 'CALLS', *code_node{{id: source_id, name: caller_name}}",
      quote_string(name)));
  if (!rows) return std::unexpected(rows.error());
  return single_column(*rows);
}

base::Result<std::vector<CallSite>> DatalogStore::callees_with_sites(std::string_view name) {
  auto rows = read_rows(fmt::format(
      "?[callee_name, callee_file, callee_line, call_site_line, later_lines] := *code_node{{id: source_id, name: "
      "\"{}\"}}, *code_edge{{source: source_id, target: target_id, relation, call_line: call_site_line, "
      "later_lines}}, relation = "
      "'CALLS', *code_node{{id: target_id, name: callee_name, file_path: callee_file, start_line: callee_line}}",
      quote_string(name)));
  if (!rows) return std::unexpected(rows.error());
  return call_sites(*rows);
}

base::Result<std::vector<CallSite>> DatalogStore::callers_with_sites(std::string_view name) {
  auto rows = read_rows(fmt::format(
      "?[caller_name, caller_file, caller_line, call_site_line, later_lines] := *code_node{{id: target_id, name: "
      "\"{}\"}}, *code_edge{{source: source_id, target: target_id, relation, call_line: call_site_line, "
      "later_lines}}, relation = "
      "'CALLS', *code_node{{id: source_id, name: caller_name, file_path: caller_file, start_line: caller_line}}",
      quote_string(name)));
  if (!rows) return std::unexpected(rows.error());
  return call_sites(*rows);
}

base::Result<UnlinkedCalls> DatalogStore::unlinked_calls_named(std::string_view name, std::size_t limit,
                                                               RecordedCalls kept) {
  return call_records_named(name, limit, true, kept);
}

base::Result<UnlinkedCalls> DatalogStore::calls_named(std::string_view name, std::size_t limit) {
  return call_records_named(name, limit, false, RecordedCalls::Every);
}

base::Result<std::vector<Row>> DatalogStore::call_records_of_name(std::string_view name, std::size_t limit,
                                                                  bool& more) {
  // The records are found by their folded name (an index); the callee as
  // written says whether the name is the one asked, in its letter case.
  auto sites = read_rows(fmt::format("?[source, callee, call_line, later_lines, evidence] := *code_call_site{{source, "
                                     "name, callee, call_line, later_lines, evidence}}, name = $name\n:limit {}",
                                     limit + 1),
                         {{"name", datalog::Value(base::to_lower_unicode(name))}});
  if (!sites) return std::unexpected(sites.error());
  keep_up_to(*sites, limit, more);
  return sites;
}

base::Result<std::vector<Row>> DatalogStore::member_call_records(std::string_view name, std::size_t limit,
                                                                 bool& more) {
  // The index on the folded name holds every key column, the evidence
  // among them: the records' keys are read from it alone, and the rows'
  // lines only for the calls on objects. A name called all over a large
  // tree (C's kfree: 27,558 records on the Linux tree, none on an object)
  // otherwise costs a row read per record, most of a second on a cold
  // page cache, for a note on the few calls made on objects.
  auto keys = read_rows(fmt::format("?[source, callee, super_base, evidence] := *code_call_site{{source, name, "
                                    "callee, super_base, evidence}}, name = $name\n:limit {}",
                                    limit + 1),
                        {{"name", datalog::Value(base::to_lower_unicode(name))}});
  if (!keys) return std::unexpected(keys.error());
  keep_up_to(*keys, limit, more);
  std::set<Row> wanted;
  std::set<std::string> sources;
  for (Row& key : *keys) {
    auto callee = text_cell(key, 1);
    if (!text_cell(key, 0) || !callee || parser::short_callee_name(*callee) != name ||
        !parser::decode_call_evidence(text_or_empty(key, 3)).member)
      continue;
    sources.insert(key[0].as_string());
    wanted.insert(std::move(key));
  }
  std::vector<Row> sites;
  if (wanted.empty()) return sites;
  // By the key's first column: each source's records lie together.
  auto rows = read_rows(
      "?[source, callee, super_base, evidence, call_line, later_lines] := is_in(source, $ids), "
      "*code_call_site{source, callee, super_base, evidence, call_line, later_lines}",
      {{"ids", bound_texts(sources)}});
  if (!rows) return std::unexpected(rows.error());
  // Rows of (source, callee, call_line, later_lines, evidence), each once
  // and in that order, as the read by name gives them.
  std::set<Row> found;
  for (Row& row : *rows) {
    if (row.size() < 6) continue;
    Row line_columns{row[0], row[1], row[4], row[5], row[3]};
    row.resize(4);
    if (wanted.contains(row)) found.insert(std::move(line_columns));
  }
  sites.assign(std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  return sites;
}

base::Result<UnlinkedCalls> DatalogStore::call_records_named(std::string_view name, std::size_t limit,
                                                             bool unlinked_only, RecordedCalls kept) {
  UnlinkedCalls out;
  if (name.empty() || limit == 0) return out;
  auto sites = kept == RecordedCalls::OnObjects ? member_call_records(name, limit, out.more)
                                                : call_records_of_name(name, limit, out.more);
  if (!sites) return std::unexpected(sites.error());
  std::erase_if(*sites, [&](const Row& row) {
    auto callee = text_cell(row, 1);
    if (!text_cell(row, 0) || !callee || parser::short_callee_name(*callee) != name) return true;
    return kept == RecordedCalls::OnObjects && !parser::decode_call_evidence(text_or_empty(row, 4)).member;
  });
  if (sites->empty()) return out;
  std::set<std::string> sources;
  for (const Row& row : *sites) sources.insert(row[0].as_string());
  if (unlinked_only) {
    // A caller with an edge to a node of the name had its call linked (to
    // one definition of the name or another): only the others are left.
    auto targets = read_rows(
        "?[source, target_name] := is_in(source, $ids), *code_edge{source, target, relation}, relation = 'CALLS', "
        "*code_node{id: target, name: target_name}",
        {{"ids", bound_texts(sources)}});
    if (!targets) return std::unexpected(targets.error());
    std::set<std::string> linked;
    for (const Row& row : *targets) {
      auto source = text_cell(row, 0);
      auto target = text_cell(row, 1);
      if (source && target && parser::short_callee_name(*target) == name) linked.insert(*source);
    }
    std::erase_if(sources, [&](const std::string& source) { return linked.contains(source); });
    if (sources.empty()) return out;
  }
  auto callers = read_rows(
      "?[id, name, file_path, start_line] := is_in(id, $ids), *code_node{id, name, file_path, start_line}",
      {{"ids", bound_texts(sources)}});
  if (!callers) return std::unexpected(callers.error());
  std::map<std::string, const Row*> caller_of;
  for (const Row& row : *callers)
    if (auto id = text_cell(row, 0)) caller_of.emplace(*id, &row);
  for (const Row& row : *sites) {
    auto caller = caller_of.find(row[0].as_string());
    if (caller == caller_of.end()) continue;  // (a record whose caller went)
    const Row& node = *caller->second;
    out.calls.push_back({text_or_empty(node, 1), text_or_empty(node, 2), int_or_zero(node, 3), text_or_empty(row, 1),
                         parser::all_call_lines(int_or_zero(row, 2), text_or_empty(row, 3)), text_or_empty(row, 4)});
  }
  return out;
}

base::Result<std::vector<ReferenceSite>> DatalogStore::references_to(std::string_view name) {
  auto rows = read_rows(fmt::format(
      "?[caller_name, caller_file, caller_start_line, caller_start_col, caller_end_line, caller_end_col, rel] := "
      "*code_node{{id: target_id, name: target_name}}, target_name = \"{}\", *code_edge{{source: caller_id, "
      "target: target_id, relation: rel}}, (rel = 'CALLS' or rel = 'USES_TYPE' or rel = 'REFERENCES'), "
      "*code_node{{id: caller_id, name: caller_name, file_path: caller_file, start_line: caller_start_line, "
      "start_col: caller_start_col, end_line: caller_end_line, end_col: caller_end_col}}",
      quote_string(name)));
  if (!rows) return std::unexpected(rows.error());
  std::vector<ReferenceSite> out;
  for (const Row& row : *rows) {
    auto referrer = text_cell(row, 0);
    if (!referrer) continue;
    out.push_back({std::move(*referrer), text_or_empty(row, 1), int_or_zero(row, 2), int_or_zero(row, 3),
                   int_or_zero(row, 4), int_or_zero(row, 5), text_or_empty(row, 6)});
  }
  return out;
}

base::Result<std::vector<TypeUsage>> DatalogStore::type_usages(std::string_view type_name,
                                                                std::optional<std::string> usage_kind) {
  // A class that implements or extends the type uses it as much as a
  // parameter does; without them an interface every class implements reads
  // as unused. A kind filter asks for annotations, which these are not.
  const bool with_heirs = !usage_kind || *usage_kind == "all";
  auto rows = read_rows(fmt::format(
      "?[user_name, user_file, user_start_line, user_kind] := *code_node{{id: type_id, name: target_name}}, "
      "target_name = \"{}\", *code_edge{{source: user_id, target: type_id, relation: rel}}, rel in {}, "
      "*code_node{{id: user_id, name: user_name, file_path: user_file, start_line: user_start_line, node_type: "
      "user_kind}}",
      quote_string(type_name), with_heirs ? "['USES_TYPE', 'EXTENDS', 'IMPLEMENTS']" : "['USES_TYPE']"));
  if (!rows) return std::unexpected(rows.error());
  // The store keeps no usage context on USES_TYPE edges: the caller's kind
  // is copied into every answer rather than used as a filter.
  std::vector<TypeUsage> out;
  for (const Row& row : *rows) {
    auto user = text_cell(row, 0);
    if (!user) continue;
    out.push_back({std::move(*user), text_or_empty(row, 1), text_or_empty(row, 3), usage_kind, int_or_zero(row, 2)});
  }
  return out;
}

base::Result<std::vector<FunctionEntry>> DatalogStore::list_functions() {
  auto rows = read_rows(
      "?[id, name, file_path, start_line, end_line] := *code_node{id, name, node_type, file_path, start_line, "
      "end_line}, node_type in [\"FUNCTION\", \"METHOD\"]");
  if (!rows) return std::unexpected(rows.error());
  std::vector<FunctionEntry> out;
  for (const Row& row : *rows) {
    auto id = text_cell(row, 0);
    auto name = text_cell(row, 1);
    auto file = text_cell(row, 2);
    auto start = int_cell(row, 3);
    auto end = int_cell(row, 4);
    if (id && name && file && start && end) out.push_back({*id, *name, *file, *start, *end});
  }
  return out;
}

base::Result<std::vector<SymbolEntry>> DatalogStore::list_symbols() {
  auto rows = read_rows(
      "?[id, name, node_type, file_path, signature] := *code_node{id, name, node_type, file_path, signature}, "
      "node_type in [\"FUNCTION\", \"METHOD\", \"CLASS\", \"STRUCT\", \"INTERFACE\", \"ENUM\"]");
  if (!rows) return std::unexpected(rows.error());
  std::vector<SymbolEntry> out;
  for (const Row& row : *rows) {
    std::optional<std::string> cells[5];
    bool complete = true;
    for (std::size_t i = 0; i < 5; ++i) complete = (cells[i] = text_cell(row, i)) && complete;
    if (complete) out.push_back({*cells[0], *cells[1], *cells[2], *cells[3], *cells[4]});
  }
  return out;
}

base::Result<std::vector<CallEdge>> DatalogStore::call_edges() {
  auto rows = read_rows(
      "?[source, target, call_line, later_lines] := *code_edge{source, target, relation, call_line, later_lines}, "
      "relation = \"CALLS\"");
  if (!rows) return std::unexpected(rows.error());
  std::vector<CallEdge> out;
  for (const Row& row : *rows)
    if (auto edge = call_edge_at(row)) out.push_back(std::move(*edge));
  return out;
}

base::Result<std::vector<std::string>> DatalogStore::call_sources_into(const std::vector<std::string>& targets) {
  if (targets.empty()) return std::vector<std::string>{};
  auto rows = read_rows("?[source] := *code_edge{source, target, relation}, relation = \"CALLS\", is_in(target, $ends)",
                        {{"ends", Value(datalog::List(targets.begin(), targets.end()))}});
  if (!rows) return std::unexpected(rows.error());
  std::vector<std::string> sources = single_column(*rows);
  // A rule's rows come distinct and sorted; kept so whatever the engine.
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  return sources;
}

base::Result<std::vector<std::string>> DatalogStore::edge_sources_into(const std::vector<std::string>& targets) {
  if (targets.empty()) return std::vector<std::string>{};
  auto rows = read_in_pieces<Row>(targets, reads_side_by_side(), [&](std::span<const std::string> piece) {
    return read_rows("?[source] := *code_edge{source, target}, is_in(target, $ends)",
                     {{"ends", Value(datalog::List(piece.begin(), piece.end()))}});
  });
  if (!rows) return std::unexpected(rows.error());
  std::vector<std::string> sources = single_column(*rows);
  std::sort(sources.begin(), sources.end());
  sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
  return sources;
}

base::Result<std::vector<EdgeEntry>> DatalogStore::edges_out_of(const std::vector<std::string>& sources) {
  if (sources.empty()) return std::vector<EdgeEntry>{};
  // Each batch's rows become edges on the batch's own thread, their texts
  // moved rather than copied, and go before the batches are joined: all the
  // rows held at once beside a copy of each as an edge came to about a
  // kilobyte an edge, the listing tables' patch's high during an edit
  // burst on the Linux tree (hundreds of thousands of edges read back).
  auto edges = read_in_pieces<EdgeEntry>(
      sources, reads_side_by_side(), [&](std::span<const std::string> batch) -> base::Result<std::vector<EdgeEntry>> {
        auto rows = read_rows(
            "?[source, target, relation, call_line] := *code_edge{source, target, relation, call_line}, "
            "is_in(source, $ends)",
            {{"ends", Value(datalog::List(batch.begin(), batch.end()))}});
        if (!rows) return std::unexpected(rows.error());
        std::vector<EdgeEntry> read;
        read.reserve(rows->size());
        for (Row& row : *rows) {
          if (row.size() < 4 || !row[0].is_string() || !row[1].is_string() || !row[2].is_string()) continue;
          read.push_back({std::move(std::get<std::string>(row[0].data)), std::move(std::get<std::string>(row[1].data)),
                          std::move(std::get<std::string>(row[2].data)), value_as_i64(std::move(row[3])).value_or(0)});
          row = Row();
        }
        return read;
      });
  if (!edges) return std::unexpected(edges.error());
  // In key order whatever the pieces' order.
  std::sort(edges->begin(), edges->end(), [](const EdgeEntry& a, const EdgeEntry& b) {
    return std::tie(a.source, a.target, a.relation) < std::tie(b.source, b.target, b.relation);
  });
  return edges;
}

base::Result<std::vector<CallEdge>> DatalogStore::call_edges_touching(const std::vector<std::string>& sources,
                                                                      const std::vector<std::string>& targets) {
  std::vector<CallEdge> out;
  auto keep = [&out](const std::vector<Row>& rows) {
    for (const Row& row : rows)
      if (auto edge = call_edge_at(row)) out.push_back(std::move(*edge));
  };
  if (!sources.empty()) {
    auto rows = read_rows(
        "?[source, target, call_line, later_lines] := *code_edge{source, target, relation, call_line, later_lines}, "
        "relation = \"CALLS\", is_in(source, $ends)",
        {{"ends", Value(datalog::List(sources.begin(), sources.end()))}});
    if (!rows) return std::unexpected(rows.error());
    keep(*rows);
  }
  std::vector<std::string> unlisted = targets;
  if (!targets.empty()) {
    // A target called from many places has its edges' call lines in an
    // index beside it: a few hundred pages in a row, where reading them
    // from the edges is a random page each. A failed read there leaves
    // every target to the ordinary read.
    datalog::Database* database = engine_->database();
    if (database != nullptr && !database->in_memory())
      if (auto frequent = database->rows_of_frequent_values("code_edge", targets); frequent && *frequent) {
        // Rows of (source, target, relation, call_line, then later_lines
        // where the index keeps them).
        for (const Row& row : (*frequent)->rows)
          if (auto edge = call_edge_at(row, 3, 4)) out.push_back(std::move(*edge));
        unlisted = std::move((*frequent)->unlisted);
      }
  }
  if (!unlisted.empty()) {
    // The sources first, from the index on targets alone (it holds the
    // key); then each edge's call line, a point read of the edge by its
    // key, in pieces side by side for a target called from thousands of
    // places.
    const std::vector<std::string>& targets = unlisted;
    const Value ends(datalog::List(targets.begin(), targets.end()));
    auto callers = call_sources_into(targets);
    if (!callers) return std::unexpected(callers.error());
    auto rows = read_in_pieces<Row>(*callers, reads_side_by_side(), [&](std::span<const std::string> piece) {
      return read_rows(
          "?[source, target, call_line, later_lines] := *code_edge{source, target, relation, call_line, "
          "later_lines}, relation = \"CALLS\", is_in(source, $sources), is_in(target, $ends)",
          {{"sources", Value(datalog::List(piece.begin(), piece.end()))}, {"ends", ends}});
    });
    if (!rows) return std::unexpected(rows.error());
    keep(*rows);
  }
  // In key order, as call_edges gives them; an edge both reads found once.
  std::sort(out.begin(), out.end(), [](const CallEdge& a, const CallEdge& b) {
    return std::tie(a.source, a.target) < std::tie(b.source, b.target);
  });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const CallEdge& a, const CallEdge& b) { return a.source == b.source && a.target == b.target; }),
            out.end());
  return out;
}

base::Result<std::optional<ListedCallers>> DatalogStore::listed_callers(const std::vector<std::string>& targets) {
  datalog::Database* database = engine_->database();
  if (database == nullptr || database->in_memory() || targets.empty()) return std::optional<ListedCallers>();
  auto found = database->rows_joined_to_frequent_values("code_edge", targets);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::optional<ListedCallers>();
  ListedCallers listed;
  listed.unlisted = std::move((*found)->unlisted);
  // Rows of (source, target, relation, call_line, then the source's id-less
  // node columns: name, node_type, file_path, start_line, end_line).
  for (Row& row : (*found)->rows) {
    auto source = text_cell(row, 0);
    auto target = text_cell(row, 1);
    if (!source || !target) continue;
    listed.edges.push_back({*source, *target, int_or_zero(row, 3)});
    row[3] = Value(*source);
    if (auto node = node_entry_at(row, 3)) listed.callers.push_back(std::move(*node));
  }
  std::sort(listed.edges.begin(), listed.edges.end(), [](const CallEdge& a, const CallEdge& b) {
    return std::tie(a.source, a.target) < std::tie(b.source, b.target);
  });
  // The copy keeps each edge's first line; the index it is built from
  // keeps the later ones too (where it was built since they were kept).
  if (!listed.edges.empty()) {
    std::vector<std::string> held;
    for (const std::string& target : targets)
      if (std::find(listed.unlisted.begin(), listed.unlisted.end(), target) == listed.unlisted.end())
        held.push_back(target);
    auto frequent = database->rows_of_frequent_values("code_edge", held);
    if (!frequent) return std::unexpected(frequent.error());
    if (*frequent)
      for (const Row& row : (*frequent)->rows) {
        auto edge = call_edge_at(row, 3, 4);
        if (!edge || edge->later_lines.empty()) continue;
        auto at = std::lower_bound(listed.edges.begin(), listed.edges.end(), *edge, [](const CallEdge& a, const CallEdge& b) {
          return std::tie(a.source, a.target) < std::tie(b.source, b.target);
        });
        if (at != listed.edges.end() && at->source == edge->source && at->target == edge->target)
          at->later_lines = std::move(edge->later_lines);
      }
  }
  std::ranges::sort(listed.callers, {}, &NodeEntry::id);
  listed.callers.erase(std::unique(listed.callers.begin(), listed.callers.end(),
                                   [](const NodeEntry& a, const NodeEntry& b) { return a.id == b.id; }),
                       listed.callers.end());
  return std::optional(std::move(listed));
}

base::Result<std::optional<std::vector<CallEdge>>> DatalogStore::calls_into_unlinked_load(
    const std::vector<std::pair<std::string, std::string>>& targets) {
  using Unanswered = std::optional<std::vector<CallEdge>>;
  datalog::Database* database = engine_->database();
  if (database == nullptr) return Unanswered();
  auto loading = database->any_secondary_index_missing("code_edge");
  if (!loading) return std::unexpected(loading.error());
  if (!*loading) return Unanswered();
  auto unlinked = no_cross_file_calls_stored();
  if (!unlinked) return std::unexpected(unlinked.error());
  if (!*unlinked) return Unanswered();
  std::map<std::string, std::vector<std::string>> by_prefix;
  for (const auto& [id, file] : targets) by_prefix[graph::file_id_prefix(file)].push_back(id);
  std::vector<CallEdge> out;
  for (const auto& [prefix, ids] : by_prefix) {
    auto rows = read_rows(
        "?[source, target, call_line, later_lines] := *code_edge{source, target, relation, call_line, later_lines}, "
        "starts_with(source, $prefix), relation = \"CALLS\", is_in(target, $ends)",
        {{"prefix", Value(prefix)}, {"ends", Value(datalog::List(ids.begin(), ids.end()))}});
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows)
      if (auto edge = call_edge_at(row)) out.push_back(std::move(*edge));
  }
  // Read after the edges: a flag still set then was set for every read
  // before it, so none of them saw a link across files.
  unlinked = no_cross_file_calls_stored();
  if (!unlinked) return std::unexpected(unlinked.error());
  if (!*unlinked) return Unanswered();
  std::sort(out.begin(), out.end(), [](const CallEdge& a, const CallEdge& b) {
    return std::tie(a.source, a.target) < std::tie(b.source, b.target);
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return Unanswered(std::move(out));
}

base::Result<bool> DatalogStore::has_call_placeholders() {
  // A load into an empty graph stores none (no write of today does), and
  // until its links land it has no index on targets for the range below:
  // the read would pass over every edge written.
  if (auto unlinked = no_cross_file_calls_stored(); unlinked && *unlinked) return false;
  auto rows = read_rows(
      "?[target] := *code_edge{target, relation}, starts_with(target, \"call_\"), relation = \"CALLS\" :limit 1");
  if (!rows) return std::unexpected(rows.error());
  return !rows->empty();
}

base::Result<std::vector<FileCallPair>> DatalogStore::cross_file_call_pairs() {
  auto rows = read_rows(
      "?[source_file, target_file] := *code_edge{source: src_id, target: tgt_id, relation}, relation = 'CALLS', "
      "*code_node{id: src_id, file_path: source_file}, *code_node{id: tgt_id, file_path: target_file}, source_file "
      "!= target_file");
  if (!rows) return std::unexpected(rows.error());
  std::vector<FileCallPair> out;
  for (auto& [source, target] : text_pairs(*rows)) out.push_back({std::move(source), std::move(target)});
  return out;
}

namespace {

// Whether a Python `from P import a, b as c` names the dotted module P.x
// (both as written): `from email import utils` imports `email.utils`,
// though its text never holds that name.
bool from_import_names_module(std::string_view import_text, std::string_view dotted) {
  const std::size_t dot = dotted.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == dotted.size()) return false;
  const std::string head = fmt::format("from {} import ", dotted.substr(0, dot));
  if (!import_text.starts_with(head)) return false;
  const std::string_view module = dotted.substr(dot + 1);
  std::string_view names = import_text.substr(head.size());
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    std::string_view entry = base::trim(names.substr(0, comma));
    // (A list continued on the next line by a backslash keeps it:
    // `from .oid import A, \ B`.)
    while (!entry.empty() && (entry.front() == '(' || entry.back() == ')' || entry.front() == '\\' ||
                              entry.back() == '\\')) {
      if (entry.front() == '(' || entry.front() == '\\') entry.remove_prefix(1);
      if (!entry.empty() && (entry.back() == ')' || entry.back() == '\\')) entry.remove_suffix(1);
      entry = base::trim(entry);
    }
    const std::vector<std::string_view> words = base::split_white_space(entry);
    if (!words.empty() && words.front() == module) return true;
    if (comma == std::string_view::npos) break;
    names.remove_prefix(comma + 1);
  }
  return false;
}

// A Python relative import of a file as the absolute one it stands for,
// the file's folders being its package: in ./pkg/sub/mod.py, `from .errors
// import Bad` is `from pkg.sub.errors import Bad` and `from .. import x`
// is `from pkg import x`; in a project opened at the package `pkg`'s own
// folder (`root_package`), ./sub/mod.py is in pkg.sub. Empty for any other
// import, for one that climbs above the project's root, and for one whose
// package path holds a folder named as no module is.
std::string absolute_python_import(std::string_view import_text, std::string_view file_path,
                                   std::string_view root_package) {
  constexpr std::string_view from = "from .";
  if (!import_text.starts_with(from)) return {};
  if (!file_path.ends_with(".py") && !file_path.ends_with(".pyi")) return {};
  if (file_path.starts_with("./")) file_path.remove_prefix(2);
  std::vector<std::string_view> package;
  if (!root_package.empty()) package.push_back(root_package);
  for (std::size_t slash = file_path.find('/'); slash != std::string_view::npos; slash = file_path.find('/')) {
    package.push_back(file_path.substr(0, slash));
    file_path.remove_prefix(slash + 1);
  }
  std::string_view rest = import_text.substr(from.size() - 1);
  std::size_t dots = 0;
  while (dots < rest.size() && rest[dots] == '.') ++dots;
  rest.remove_prefix(dots);
  if (dots - 1 > package.size()) return {};
  package.resize(package.size() - (dots - 1));
  // A folder named as no module can be (jedi's `third_party/django-stubs`,
  // typeshed's `stdlib/2and3`) is no package of the folders above it: its
  // files' relative imports stand for modules of their own tree, which
  // this path cannot name.
  if (!std::ranges::all_of(package, [](std::string_view part) {
        return !part.empty() && parser::is_identifier(part) && !std::isdigit(static_cast<unsigned char>(part.front()));
      }))
    return {};
  // `from . import x` names no module after its dots.
  const bool names_module = !rest.empty() && rest.front() != ' ';
  if (package.empty() && !names_module) return {};
  std::string absolute = "from ";
  for (std::size_t i = 0; i < package.size(); ++i) {
    if (i > 0) absolute += '.';
    absolute += package[i];
  }
  if (names_module && !package.empty()) absolute += '.';
  absolute += rest;
  return absolute;
}

}  // namespace

base::Result<std::vector<FileImport>> DatalogStore::every_file_import() {
  auto rows = read_rows(
      "?[file_path, import_name] := *code_edge{source: file_id, target: import_id, relation}, relation = "
      "'IMPORTS', *code_node{id: import_id, name: import_name, node_type}, node_type = 'IMPORT', "
      "*code_node{id: file_id, file_path}");
  if (!rows) return std::unexpected(rows.error());
  std::vector<FileImport> every;
  for (auto& [file, import_name] : text_pairs(*rows)) every.push_back({std::move(file), std::move(import_name)});
  return every;
}

bool DatalogStore::import_matches(std::string_view file_path, std::string_view import_name, std::string_view term,
                                  std::string_view root_package) {
  const std::string lower_term = base::to_lower_unicode(term);
  const std::string lower_import = base::to_lower_unicode(import_name);
  // A relative import is matched as the absolute one it stands for too;
  // the answer shows it as written.
  const std::string absolute = absolute_python_import(import_name, file_path, root_package);
  const std::string lower_absolute = base::to_lower_unicode(absolute);
  // (A module's name is read as Python reads it, in its own case: `from
  // setuptools import Command` imports a class, not setuptools.command.)
  return base::contains_as_name(lower_import, lower_term) || from_import_names_module(import_name, term) ||
         (!absolute.empty() &&
          (base::contains_as_name(lower_absolute, lower_term) || from_import_names_module(absolute, term)));
}

std::vector<FileImport> DatalogStore::imports_matching(const std::vector<FileImport>& every, std::string_view term,
                                                       std::string_view root_package) {
  std::vector<FileImport> out;
  for (const auto& pair : every)
    if (import_matches(pair.file_path, pair.import_name, term, root_package)) out.push_back(pair);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

base::Result<std::vector<FileImport>> DatalogStore::file_imports(std::string_view term) {
  auto every = every_file_import();
  if (!every) return std::unexpected(every.error());
  return imports_matching(*every, term, python_root_package_);
}

base::Result<std::optional<SymbolMeta>> DatalogStore::get_symbol_meta(std::string_view id) {
  auto result = engine_->run_script(
      "?[name, node_type, file_path, start_line, signature] := *code_node{id: $sid, name, node_type, file_path, "
      "start_line, signature}",
      {{"sid", Value(std::string(id))}}, datalog::Mode::ReadOnly);
  if (!result) return base::fail("get_symbol_meta: {}", result.error().one_line());
  if (result->rows.empty()) return std::optional<SymbolMeta>();
  const Row& row = result->rows.front();
  return std::optional<SymbolMeta>(
      SymbolMeta{text_or_empty(row, 0), text_or_empty(row, 1), text_or_empty(row, 2), int_or_zero(row, 3),
                 text_or_empty(row, 4)});
}

base::Result<std::optional<std::string>> DatalogStore::unique_node_id(std::string_view name) {
  auto rows = read_rows(fmt::format(
      "?[id] := *code_node{{id, name, node_type}}, name = \"{}\", node_type != \"MEMORY\"", quote_string(name)));
  if (!rows) return std::unexpected(rows.error());
  if (rows->size() != 1) return std::optional<std::string>();
  return text_cell(rows->front(), 0);
}

base::Result<std::vector<MemoryNote>> DatalogStore::memory_notes_about(std::string_view name) {
  auto rows = read_rows(fmt::format(
      "?[mid, text] := *code_node{{id: target_id, name: \"{}\"}}, *code_edge{{source: mid, target: target_id, "
      "relation: \"ABOUT\"}}, *code_node{{id: mid, signature: text, node_type: \"MEMORY\"}}",
      quote_string(name)));
  if (!rows) return std::unexpected(rows.error());
  return memory_notes(*rows);
}

base::Result<std::vector<MemoryNote>> DatalogStore::memory_notes_for_file(std::string_view file_path) {
  auto rows = read_rows(fmt::format(
      "?[mid, text] := *code_edge{{source: mid, target: \"file:{}\", relation: \"MENTIONS_FILE\"}}, "
      "*code_node{{id: mid, signature: text, node_type: \"MEMORY\"}}",
      quote_string(file_path)));
  if (!rows) return std::unexpected(rows.error());
  return memory_notes(*rows);
}

std::size_t DatalogStore::delete_edges_by_target_name(std::string_view value) {
  // Quoted like every other value: merely deleting the double quotes left a
  // backslash free to escape the literal's closing quote.
  auto removed = execute(fmt::format(
      "{{?[source, target, relation] := *code_edge{{source, target, relation, target_name}}, target_name = \"{}\" "
      ":rm code_edge {{source, target, relation}}}}",
      quote_string(value)));
  return removed ? removed->rows.size() : 0;
}

}  // namespace datalog_store
