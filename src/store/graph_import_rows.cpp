// Preparing a file graph's import; see graph_import_rows.h.
#include "store/graph_import_rows.h"

#include <algorithm>
#include <array>
#include <functional>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/unicode_lower.h"
#include "parse/call_evidence.h"
#include "parse/call_rules.h"
#include "parse/code_records.h"
#include "parse/repeated_calls.h"
#include "store/quoting.h"

namespace datalog_store {

namespace {

std::string_view optional_text(const std::optional<std::string>& text) {
  return text ? std::string_view(*text) : std::string_view();
}

// The callee of a placeholder call as written: the target name, else the
// target without its "call_" prefixes.
std::string_view written_callee(const parser::CodeEdge& edge) {
  if (edge.target_name && !edge.target_name->empty()) return *edge.target_name;
  std::string_view name = edge.target;
  while (name.starts_with("call_")) name.remove_prefix(5);
  return name;
}

// The short callee of a written one: only the part after the last "::",
// and of that the part after the last "."
// (parser::short_callee_name, which the file's linker uses too).
std::string short_callee(std::string_view name) { return std::string(parser::short_callee_name(name)); }

std::string pending_callee(const parser::CodeEdge& edge) { return short_callee(written_callee(edge)); }

std::optional<std::string_view> inheritance_prefix(std::string_view target) {
  for (std::string_view prefix : parser::inheritance_placeholder_prefixes())
    if (target.starts_with(prefix)) return prefix;
  return std::nullopt;
}

constexpr std::size_t kRelations = static_cast<std::size_t>(parser::EdgeRelation::AuthoredBy) + 1;

// edge_provenance of every relation, within one file and across files,
// worked out once rather than by comparing relation names per edge.
const std::array<std::array<graph::EdgeProvenance, 2>, kRelations>& provenance_table() {
  static const auto table = [] {
    std::array<std::array<graph::EdgeProvenance, 2>, kRelations> made{};
    for (std::size_t r = 0; r < kRelations; ++r) {
      std::string_view name = parser::edge_relation_name(static_cast<parser::EdgeRelation>(r));
      made[r][0] = graph::edge_provenance(name, false);
      made[r][1] = graph::edge_provenance(name, true);
    }
    return made;
  }();
  return table;
}

bool needs_cleaning(std::string_view text) {
  return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

const std::vector<std::string>& node_import_headers() {
  static const std::vector<std::string> headers = {"id",        "name",      "node_type",  "file_path",
                                                   "start_line", "end_line", "start_col",  "end_col",
                                                   "signature", "return_type", "framework_role"};
  return headers;
}

const std::vector<std::string>& edge_import_headers() {
  static const std::vector<std::string> headers = {"source",    "target", "relation",   "target_name",
                                                   "call_line", "tier",   "confidence", "extractor",
                                                   "later_lines"};
  return headers;
}

std::string link_rows_script(std::string_view end) {
  return fmt::format(
      "?[source, target, relation, target_name, call_line, tier, confidence, extractor, later_lines] := "
      "*code_edge{{source, target, relation, target_name, call_line, tier, confidence, extractor, later_lines}}, "
      "is_in({}, $ids), (relation = 'CALLS' or relation = 'USES_TYPE')",
      end);
}

bool is_placeholder_call(const parser::CodeEdge& edge) {
  // A type a declaration names in another file waits as a call does (its
  // evidence says it is a type's use, linked as USES_TYPE).
  return (edge.relation == parser::EdgeRelation::Calls || edge.relation == parser::EdgeRelation::UsesType) &&
         edge.target.starts_with("call_");
}

namespace {

// What a placeholder call waits with, as views of its edge: the base of a
// super call and the evidence kept. One decision for the pending call and
// its recorded row, which is written for every call of an index (millions)
// and so is made straight from the edge.
struct WaitingCall {
  std::string_view super_base, evidence;
};

std::optional<WaitingCall> waiting_call_of(const parser::CodeEdge& edge) {
  if (!is_placeholder_call(edge)) return std::nullopt;
  // A super call the file could not bind to its base class's method waits
  // only with the base's name: the bare method name would bind any method
  // of that name. Without a known base it is left unresolved. (One whose
  // file says more, a Python base's module, waits with that evidence.)
  // (PHP's `parent::m()` is such a call too: the linker gave it its base.)
  const bool based = edge.super_base && !edge.super_base->empty();
  if (((edge.target_name && graph::super_call_method(*edge.target_name)) || based) &&
      (!edge.call_evidence || edge.call_evidence->empty())) {
    if (!based) return std::nullopt;
    return WaitingCall{*edge.super_base, {}};
  }
  // (A Java super call keeps only its arguments' count and kinds beside
  // its base, which tell the base's overloads apart.)
  if (based && edge.call_evidence) {
    parser::CallEvidence written = parser::decode_call_evidence(*edge.call_evidence);
    written.arity = -1;
    written.argument_kinds.clear();
    if (written.empty()) return WaitingCall{*edge.super_base, *edge.call_evidence};
  }
  return WaitingCall{{}, edge.call_evidence ? std::string_view(*edge.call_evidence) : std::string_view()};
}

}  // namespace

std::optional<PendingCall> pending_call_of(const parser::CodeEdge& edge) {
  const std::optional<WaitingCall> waiting = waiting_call_of(edge);
  if (!waiting) return std::nullopt;
  return PendingCall{edge.source, pending_callee(edge), static_cast<std::int64_t>(edge.call_line), waiting->super_base,
                     waiting->evidence, edge.later_lines};
}

const std::vector<std::string>& call_site_headers() {
  static const std::vector<std::string> headers = {"source",     "callee",   "name",       "call_line",
                                                   "super_base", "evidence", "later_lines"};
  return headers;
}

const std::vector<std::string>& call_site_keys() {
  static const std::vector<std::string> keys = {"source", "callee", "super_base", "evidence"};
  return keys;
}

std::optional<CallSiteRow> call_site_of(const parser::CodeEdge& edge) {
  const std::optional<WaitingCall> waiting = waiting_call_of(edge);
  if (!waiting) return std::nullopt;
  return CallSiteRow{edge.source,
                     std::string(written_callee(edge)),
                     base::to_lower_unicode(pending_callee(edge)),
                     static_cast<std::int64_t>(edge.call_line),
                     std::string(waiting->super_base),
                     std::string(waiting->evidence),
                     edge.later_lines};
}

PendingCall pending_call_of(const CallSiteRow& row) {
  return PendingCall{row.source, short_callee(row.callee), row.call_line, row.super_base, row.evidence, row.later_lines};
}

std::vector<CallSiteRow> unique_call_sites(std::vector<CallSiteRow> rows) {
  auto key = [](const CallSiteRow& row) { return std::tie(row.source, row.callee, row.super_base, row.evidence); };
  std::sort(rows.begin(), rows.end(), [&](const CallSiteRow& a, const CallSiteRow& b) {
    return std::tuple_cat(key(a), std::tie(a.call_line)) < std::tuple_cat(key(b), std::tie(b.call_line));
  });
  // The first row of each key keeps the lines of the others.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (kept > 0 && key(rows[kept - 1]) == key(rows[i])) {
      CallSiteRow& into = rows[kept - 1];
      parser::CodeEdge lines;
      lines.call_line = static_cast<std::uint64_t>(into.call_line);
      lines.later_lines = std::move(into.later_lines);
      parser::merge_call_lines(lines, static_cast<std::uint64_t>(rows[i].call_line), rows[i].later_lines);
      into.call_line = static_cast<std::int64_t>(lines.call_line);
      into.later_lines = std::move(lines.later_lines);
      continue;
    }
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  return rows;
}

std::optional<PendingInheritance> pending_inheritance_of(const parser::CodeEdge& edge) {
  if (edge.relation != parser::EdgeRelation::Extends && edge.relation != parser::EdgeRelation::Implements)
    return std::nullopt;
  auto prefix = inheritance_prefix(edge.target);
  if (!prefix) return std::nullopt;
  std::string name = edge.target_name && !edge.target_name->empty() ? base::to_lower_unicode(*edge.target_name)
                                                                    : edge.target.substr(prefix->size());
  return PendingInheritance{edge.source, std::move(name), std::string(parser::edge_relation_name(edge.relation))};
}

std::optional<std::vector<parser::CodeEdge>> edges_of_own_nodes(const graph::FileGraph& graph) {
  std::unordered_set<std::string_view> held;
  held.reserve(graph.nodes.size());
  for (const parser::CodeNode& node : graph.nodes) held.insert(node.id);
  auto own = [&](const parser::CodeEdge& edge) { return held.contains(edge.source); };
  if (std::ranges::all_of(graph.edges, own)) return std::nullopt;
  std::vector<parser::CodeEdge> kept;
  kept.reserve(graph.edges.size());
  for (const parser::CodeEdge& edge : graph.edges) {
    if (own(edge)) kept.push_back(edge);
    else spdlog::debug("Edge {} -> {} of {} left out: no node {} in the file", edge.source, edge.target,
                       graph.file_path, edge.source);
  }
  return kept;
}

std::uint64_t node_id_hash(std::string_view id) { return std::hash<std::string_view>{}(id); }

void ImportCells::cleaned(std::string_view text) {
  if (needs_cleaning(text)) {
    cleaned_.push_back(text_value(text));
    text = cleaned_.back();
  }
  cells_.push_back(datalog::CellRef::of_text(text));
}

void ImportCells::node(const parser::CodeNode& node) {
  raw(node.id);
  cleaned(node.name);
  raw(node.node_type);
  raw(node.file_path);
  line(node.start_line);
  line(node.end_line);
  line(node.start_col);
  line(node.end_col);
  cleaned(optional_text(node.signature));
  cleaned(optional_text(node.return_type));
  cleaned(optional_text(node.framework_role));
}

void ImportCells::edge(const parser::CodeEdge& edge, bool crosses_files) {
  raw(edge.source);
  raw(edge.target);
  raw(parser::edge_relation_name(edge.relation));
  cleaned(optional_text(edge.target_name));
  line(edge.call_line);
  cells_.resize(cells_.size() + 3);
  set_provenance_cells(std::span(cells_).last(3), edge.relation, crosses_files);
  if (edge.later_lines.empty()) {
    raw(std::string_view());
  } else {
    cleaned_.push_back(parser::encode_later_lines(edge.later_lines));
    raw(cleaned_.back());
  }
}

bool provenance_depends_on_files(parser::EdgeRelation relation) {
  const auto& both = provenance_table()[static_cast<std::size_t>(relation)];
  return both[0].tier != both[1].tier || both[0].confidence != both[1].confidence ||
         both[0].extractor != both[1].extractor;
}

void set_provenance_cells(std::span<datalog::CellRef> tier_and_after, parser::EdgeRelation relation,
                          bool crosses_files) {
  const graph::EdgeProvenance& provenance = provenance_table()[static_cast<std::size_t>(relation)][crosses_files];
  tier_and_after[0] = datalog::CellRef::of_text(provenance.tier);
  tier_and_after[1] = datalog::CellRef::of_float(provenance.confidence);
  // The extractor names are plain words: text_value leaves them as they are.
  tier_and_after[2] = datalog::CellRef::of_text(provenance.extractor);
}

std::unique_ptr<PreparedGraph> prepare_graph_import(const graph::FileGraph& graph) {
  auto prepared = std::make_unique<PreparedGraph>();
  prepared->nodes.reserve(graph.nodes.size() * kNodeCells);
  prepared->node_hashes.reserve(graph.nodes.size());
  for (const parser::CodeNode& node : graph.nodes) {
    prepared->nodes.node(node);
    prepared->node_hashes.push_back(node_id_hash(node.id));
  }
  prepared->edges.reserve(graph.edges.size() * kEdgeCells);
  std::size_t row = 0;
  std::unordered_set<std::string_view> held;
  held.reserve(graph.nodes.size());
  for (const parser::CodeNode& node : graph.nodes) held.insert(node.id);
  for (const parser::CodeEdge& edge : graph.edges) {
    if (!held.contains(edge.source)) continue;  // see edges_of_own_nodes
    if (auto call = call_site_of(edge)) prepared->call_sites.push_back(std::move(*call));
    if (is_placeholder_call(edge)) continue;
    prepared->edges.edge(edge, /*crosses_files=*/false);
    if (provenance_depends_on_files(edge.relation))
      prepared->crossings.push_back({row, edge.relation, node_id_hash(edge.source), node_id_hash(edge.target)});
    ++row;
  }
  prepared->call_sites = unique_call_sites(std::move(prepared->call_sites));
  return prepared;
}

}  // namespace datalog_store
