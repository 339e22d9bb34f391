// Cross-file call resolution; see cross_file_calls.h.
#include "backend/cross_file_calls.h"

#include <array>
#include <set>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/graph_generation.h"
#include "backend/graph_service/graph_service_store.h"
#include "backend/quote_literal.h"
#include "base/unicode_lower.h"
#include "parse/code_records.h"
#include "store/datalog_store.h"

namespace backend {

namespace {

// The edge writer's own filter plus the two comparison names it lets by.
constexpr std::array<std::string_view, 33> kCommonNames = {
    "new",       "default",  "from",   "into",     "clone",    "fmt",    "drop",        "eq",    "ne",
    "hash",      "cmp",      "partial_cmp", "as_str", "as_ref", "to_string", "to_owned", "ok",   "err",
    "unwrap",    "expect",   "map",    "and_then", "is_empty", "len",    "push",        "pop",   "insert",
    "get",       "set",      "read",   "write",    "flush",    "close"};

// The node labels a call can end at, as a Cypher list: the kinds every
// resolver accepts, never a variable, a block or an import.
const std::string& call_target_labels() {
  static const std::string labels = [] {
    std::string list = "[";
    for (parser::NodeKind kind : parser::kCallTargetKinds)
      list += fmt::format("{}'{}'", list.size() > 1 ? ", " : "", parser::node_kind_label(kind));
    return list + "]";
  }();
  return labels;
}

std::vector<std::string> split_qualified(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = name.find("::", start);
    if (at == std::string_view::npos) {
      parts.emplace_back(name.substr(start));
      return parts;
    }
    parts.emplace_back(name.substr(start, at - start));
    start = at + 2;
  }
}

// A name test for `node`: the exact name, or in PHP (whose function and
// class names ignore case) the lower-cased one, as the caller's file says.
std::string name_test(std::string_view node, std::string_view name) {
  return fmt::format("({0}.name = '{1}' OR (a.file_path ENDS WITH '.php' AND toLower({0}.name) = '{2}'))", node,
                     quote_literal(name), quote_literal(base::to_lower_unicode(name)));
}

// Of the matches, the one whose file shares the most leading folders with
// the caller's (the first by id among equals) gets the edge: an ambiguous
// name binds near, not to every definition.
std::string nearest_merge(std::int64_t call_line) {
  return fmt::format(
      "WITH a, b, split(a.file_path, '/') AS pa, split(b.file_path, '/') AS pb "
      "WITH a, b, size([i IN range(0, size(pa) - 2) WHERE i < size(pb) - 1 AND all(j IN range(0, i) WHERE "
      "pa[j] = pb[j])]) AS shared ORDER BY shared DESC, b.id LIMIT 1 "
      "MERGE (a)-[r:CALLS]->(b) ON CREATE SET r.call_line = {}",
      call_line);
}

std::string plain_statement(const PendingCall& call) {
  return fmt::format(
      "MATCH (a {{id: '{}'}}) MATCH (b) WHERE labels(b)[0] IN {} AND {} AND a <> b AND a.file_path <> "
      "b.file_path {}",
      quote_literal(call.source), call_target_labels(), name_test("b", call.callee), nearest_merge(call.call_line));
}

std::string method_statement(const PendingCall& call, std::string_view type, std::string_view method) {
  return fmt::format(
      "MATCH (a {{id: '{}'}}) MATCH (parent)-[:HAS_METHOD]->(b) WHERE {} AND {} AND a <> b {}",
      quote_literal(call.source), name_test("parent", type), name_test("b", method), nearest_merge(call.call_line));
}

// The graph-service store's own pending list and statement runner.
class ServiceCallLinks final : public PendingCallLinks {
 public:
  explicit ServiceCallLinks(const GraphServiceStore& store) : store_(store) {}
  base::Result<std::vector<PendingCall>> take_pending_calls() override { return store_.take_pending_calls(); }
  void restore_pending_calls(std::vector<PendingCall> calls) override { store_.add_pending_calls(std::move(calls)); }
  base::Status execute_statement(std::string_view statement) override { return store_.execute(statement); }

 private:
  const GraphServiceStore& store_;
};

base::Result<std::uint64_t> resolve_on_graph_service(PendingCallLinks& links) {
  auto taken = links.take_pending_calls();
  if (!taken) return std::unexpected(taken.error());
  if (taken->empty()) return 0;
  std::vector<PendingCall> unique = unique_pending_calls(*taken);
  spdlog::info("Resolving CALLS edges: {} unique from {} total ({} common-name skipped)", unique.size(),
               taken->size(), taken->size() - unique.size());
  std::uint64_t resolved = 0;
  std::vector<PendingCall> failed;
  for (const auto& call : unique) {
    bool linked = false;
    for (const auto& statement : call_link_statements(call)) {
      if (links.execute_statement(statement)) {
        linked = true;
        break;
      }
    }
    if (linked)
      ++resolved;
    else
      failed.push_back(call);
  }
  if (!failed.empty()) links.restore_pending_calls(std::move(failed));
  spdlog::info("Resolved {} CALLS edges from {} unique calls", resolved, unique.size());
  return resolved;
}

}  // namespace

bool is_common_call_name(std::string_view name) {
  for (auto common : kCommonNames)
    if (common == name) return true;
  return false;
}

std::vector<PendingCall> unique_pending_calls(const std::vector<PendingCall>& calls) {
  std::vector<PendingCall> unique;
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  for (const auto& call : calls) {
    if (is_common_call_name(call.callee)) continue;
    if (!seen.emplace(call.source, call.callee, call.super_base).second) continue;
    unique.push_back(call);
  }
  return unique;
}

std::vector<std::string> call_link_statements(const PendingCall& call) {
  std::vector<std::string> statements;
  // A super call means the method of its base class or nothing.
  if (!call.super_base.empty()) return {method_statement(call, call.super_base, call.callee)};
  if (call.callee.find("::") != std::string::npos) {
    auto parts = split_qualified(call.callee);
    if (parts.size() == 2) statements.push_back(method_statement(call, parts[0], parts[1]));
  }
  statements.push_back(plain_statement(call));
  return statements;
}

namespace {

base::Result<std::uint64_t> resolve_on_store(const Backend& backend, std::size_t& removed) {
  if (auto* embedded = backend.embedded_store()) {
    auto resolved = embedded->resolve_calls(&removed);
    if (!resolved) return std::unexpected(resolved.error());
    return static_cast<std::uint64_t>(*resolved);
  }
  if (auto* links = dynamic_cast<PendingCallLinks*>(&backend.store())) return resolve_on_graph_service(*links);
  if (auto* service = dynamic_cast<GraphServiceStore*>(&backend.store())) {
    ServiceCallLinks links(*service);
    return resolve_on_graph_service(links);
  }
  return 0;
}

}  // namespace

base::Result<std::uint64_t> resolve_cross_file_calls(const Backend& backend) {
  std::size_t removed = 0;
  auto created = resolve_on_store(backend, removed);
  // New or removed cross-file calls change what callers and callees
  // answer: a kept call graph built after the files were written, but
  // before they were linked, would otherwise miss them until the next edit.
  // Nodes stay as they were.
  if (created && (*created > 0 || removed > 0)) bump_edge_generation();
  return created;
}

}  // namespace backend
