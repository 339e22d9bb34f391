// File graph writes on the graph service: one statement per node and per
// edge, each awaited before the next, nodes before edges.
//
// Replacing a file's graph does not delete the file's nodes wholesale: that
// would drop the CALLS relationships other files' functions have into this
// file. Instead the file's outgoing relationships go, the nodes that are no
// longer in the file are deleted, and the remaining nodes are merged in
// place, so incoming relationships of nodes that stay survive.
#include "backend/graph_service/graph_service_store.h"

#include <array>

#include <spdlog/spdlog.h>

#include "backend/graph_generation.h"
#include "backend/graph_service/cypher_text.h"
#include "backend/quote_literal.h"
#include "base/text.h"
#include "base/unicode_lower.h"
#include "parse/call_evidence.h"
#include "parse/call_rules.h"

namespace backend {

namespace {

// Method names so common that a call by that name says nothing about which
// function is meant; such calls are neither written nor resolved.
constexpr std::array<std::string_view, 31> common_call_names = {
    "eq",    "ne",     "ok",     "new",    "fmt",     "map",      "err",      "len",     "pop",       "get",
    "set",   "from",   "into",   "drop",   "hash",    "push",     "read",     "clone",   "write",     "flush",
    "close", "as_str", "as_ref", "unwrap", "expect",  "insert",   "default",  "to_owned", "is_empty", "and_then",
    "to_string"};

// The callee's short name: after the last "::", then after the last ".",
// lower-cased.
// As written: resolution matches the exact name (PHP's folding is its own).
std::string short_call_name(std::string_view target_name) { return std::string(parser::short_callee_name(target_name)); }

bool is_one_character(std::string_view text) {
  std::size_t length = base::utf8_sequence_length(text, 0);
  return text.size() == (length == 0 ? 1 : length);
}

bool worth_resolving(const std::string& short_name) {
  if (short_name.empty() || short_name.ends_with('!') || is_one_character(short_name)) return false;
  const std::string folded = base::to_lower_unicode(short_name);
  for (std::string_view common : common_call_names)
    if (folded == common) return false;
  return true;
}

// The parts of a text cut at every "::".
std::vector<std::string_view> split_at_colons(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = text.find("::");
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 2);
  }
}

std::string optional_clause(std::string_view property, const std::optional<std::string>& value, bool clear_absent) {
  if (value) return fmt::format(", n.{} = '{}'", property, quote_literal(*value));
  return clear_absent ? fmt::format(", n.{} = NULL", property) : std::string();
}

std::string decorators_clause(const std::vector<std::string>& decorators, bool clear_absent) {
  if (decorators.empty()) return clear_absent ? ", n.decorators = NULL" : "";
  std::string list;
  for (std::size_t i = 0; i < decorators.size(); ++i) {
    if (i > 0) list += ", ";
    list += fmt::format("'{}'", quote_literal(decorators[i]));
  }
  return fmt::format(", n.decorators = [{}]", list);
}

// The property assignments of one SET list of the node statement.
std::string node_assignments(const CodeNode& node, bool clear_absent) {
  return fmt::format(
      "n.name = '{}', n.file_path = '{}', n.start_line = {}, n.end_line = {}, n.start_col = {}, n.end_col = {}{}{}{}{}",
      quote_literal(node.name), quote_literal(node.file_path), node.start_line, node.end_line, node.start_col,
      node.end_col, optional_clause("signature", node.signature, clear_absent),
      optional_clause("return_type", node.return_type, clear_absent),
      optional_clause("framework_role", node.framework_role, clear_absent),
      decorators_clause(node.decorators, clear_absent));
}

}  // namespace

base::Status GraphServiceStore::upsert_node(const CodeNode& node, bool clear_absent) const {
  // A new node gets only the properties it has; clearing applies to the
  // matched one.
  return execute_logged(fmt::format("MERGE (n:{} {{id: '{}'}}) ON CREATE SET {} ON MATCH SET {}",
                                    cypher_label(node.node_type), quote_literal(node.id),
                                    node_assignments(node, false), node_assignments(node, clear_absent)));
}

void GraphServiceStore::upsert_edge(const CodeEdge& edge) const {
  if (edge.relation != parser::EdgeRelation::Calls) {
    auto written = execute_logged(fmt::format("MATCH (a {{id: '{}'}}) MATCH (b {{id: '{}'}}) MERGE (a)-[r:{}]->(b)",
                                              quote_literal(edge.source), quote_literal(edge.target),
                                              parser::edge_relation_name(edge.relation)));
    if (!written)
      spdlog::warn("Edge creation failed: {} - source: {}, target: {}", written.error().message(), edge.source,
                   edge.target);
    return;
  }
  if (!edge.target_name) return;
  std::string short_name = short_call_name(*edge.target_name);
  // A call whose file says where its callee comes from (an import, the
  // caller's class) is no guess by name: the common-name filter spares it.
  const std::string evidence = edge.call_evidence.value_or(std::string());
  const bool by_name = parser::names_no_place(evidence);
  if (by_name ? !worth_resolving(short_name) : short_name.empty() || short_name.ends_with('!')) return;
  auto call_line = static_cast<std::int64_t>(edge.call_line);
  // A target that names no stored node (left unresolved by the parser)
  // matches nothing; resolution across files picks it up from the list.
  (void)execute(fmt::format(
      "MATCH (a {{id: '{}'}}) MATCH (b {{id: '{}'}}) MERGE (a)-[r:CALLS]->(b) ON CREATE SET r.call_line = {}",
      quote_literal(edge.source), quote_literal(edge.target), call_line));

  // A super call the file could not bind waits only with its base class's
  // name (none known: left unresolved), as on the embedded store.
  if (graph::super_call_method(*edge.target_name)) {
    if (edge.super_base && !edge.super_base->empty())
      add_pending_calls({{edge.source, short_name, call_line, *edge.super_base}});
    return;
  }
  std::vector<datalog_store::PendingCall> calls = {{edge.source, short_name, call_line, {}, evidence}};
  const std::string& written_name = *edge.target_name;
  if (by_name && written_name.find("::") != std::string::npos && !written_name.starts_with("impl::")) {
    auto parts = split_at_colons(written_name);
    if (parts.size() == 2)
      calls.push_back({edge.source, fmt::format("{}::{}", parts[0], parts[1]), call_line, {}, evidence});
  }
  add_pending_calls(std::move(calls));
}

// Raises the graph generation like the embedded store's removal does.
base::Status GraphServiceStore::delete_file(std::string_view file_path) {
  base::Status deleted =
      execute_logged(fmt::format("MATCH (n {{file_path: '{}'}}) DETACH DELETE n", quote_literal(file_path)));
  if (deleted) bump_graph_generation_for_file(file_path);
  return deleted;
}

base::Status GraphServiceStore::put_graph(const FileGraph& file) {
  for (const CodeNode& node : file.nodes)
    if (auto written = upsert_node(node); !written) return written;
  for (const CodeEdge& edge : file.edges) upsert_edge(edge);
  return {};
}

base::Status GraphServiceStore::replace_file_graph(const FileGraph& file) {
  std::string path = quote_literal(file.file_path);
  if (auto removed = execute_logged(fmt::format("MATCH (a {{file_path: '{}'}})-[r]->() DELETE r", path)); !removed)
    return removed;

  // Nodes are identified by label and id; the key joins them with "|",
  // which no label holds.
  std::string kept;
  for (const CodeNode& node : file.nodes) {
    if (!kept.empty()) kept += ", ";
    kept += fmt::format("'{}'", quote_literal(node.node_type + "|" + node.id));
  }
  if (auto vanished = execute_logged(fmt::format(
          "MATCH (n {{file_path: '{}'}}) WHERE NOT (labels(n)[0] + '|' + n.id) IN [{}] DETACH DELETE n", path, kept));
      !vanished)
    return vanished;

  for (const CodeNode& node : file.nodes)
    if (auto written = upsert_node(node, true); !written) return written;
  for (const CodeEdge& edge : file.edges) upsert_edge(edge);
  spdlog::debug("Applied {} nodes, {} edges for {}", file.nodes.size(), file.edges.size(), file.file_path);
  return {};
}

}  // namespace backend
