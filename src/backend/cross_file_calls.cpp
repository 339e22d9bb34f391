// Cross-file call resolution; see cross_file_calls.h.
#include "backend/cross_file_calls.h"


#include <array>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/graph_generation.h"
#include "backend/graph_service/graph_service_store.h"
#include "backend/graph_service/reply_decoders.h"
#include "backend/quote_literal.h"
#include "base/edit_trace.h"
#include "parse/call_evidence.h"
#include "parse/code_records.h"
#include "store/call_targets.h"
#include "store/datalog_store.h"

namespace backend {

namespace {

// The edge writer's own filter plus the two comparison names it lets by.
constexpr std::array<std::string_view, 33> kCommonNames = {
    "new",       "default",  "from",   "into",     "clone",    "fmt",    "drop",        "eq",    "ne",
    "hash",      "cmp",      "partial_cmp", "as_str", "as_ref", "to_string", "to_owned", "ok",   "err",
    "unwrap",    "expect",   "map",    "and_then", "is_empty", "len",    "push",        "pop",   "insert",
    "get",       "set",      "read",   "write",    "flush",    "close"};

// The node labels a resolution reads: what a call can end at and the
// class-like types whose methods a receiver means.
const std::string& read_labels() {
  static const std::string labels = [] {
    std::string list = "[";
    auto add = [&](parser::NodeKind kind) {
      list += fmt::format("{}'{}'", list.size() > 1 ? ", " : "", parser::node_kind_label(kind));
    };
    for (parser::NodeKind kind : parser::kCallTargetKinds) add(kind);
    for (parser::NodeKind kind : {parser::NodeKind::Interface, parser::NodeKind::Enum, parser::NodeKind::Type}) add(kind);
    return list + "]";
  }();
  return labels;
}

// Values a read asks about, at most this many per statement.
constexpr std::size_t kValuesPerRead = 500;

std::string quoted_list(std::span<const std::string> values) {
  std::string list = "[";
  for (std::size_t i = 0; i < values.size(); ++i) list += fmt::format("{}'{}'", i ? ", " : "", quote_literal(values[i]));
  return list + "]";
}

// The graph service's reads for the resolver, in Cypher through the links.
class ServiceReader final : public call_targets::CallGraphReader {
 public:
  explicit ServiceReader(PendingCallLinks& links) : links_(links) {}

  base::Status nodes_named(const std::vector<std::string>& lower_names,
                           const std::function<void(call_targets::Node)>& found) override {
    return in_chunks(lower_names, [&](std::span<const std::string> names) {
      std::vector<std::string> qualified;
      for (const std::string& name : names) qualified.push_back("::" + name);
      return each_node(fmt::format("MATCH (n) WHERE labels(n)[0] IN {} AND (toLower(n.name) IN {} OR any(s IN {} "
                                   "WHERE toLower(n.name) ENDS WITH s)) {}",
                                   read_labels(), quoted_list(names), quoted_list(qualified), kNodeColumns),
                       found);
    });
  }

  base::Status nodes_by_id(const std::vector<std::string>& ids,
                           const std::function<void(call_targets::Node)>& found) override {
    return in_chunks(ids, [&](std::span<const std::string> chunk) {
      return each_node(fmt::format("MATCH (n) WHERE n.id IN {} {}", quoted_list(chunk), kNodeColumns), found);
    });
  }

  base::Status import_texts(const std::vector<std::string>& files,
                            const std::function<void(std::string_view, std::string_view, bool)>& found) override {
    return in_chunks(files, [&](std::span<const std::string> chunk) -> base::Status {
      auto rows = links_.query_rows(fmt::format(
          "MATCH (f:FILE)-[:IMPORTS]->(i) WHERE f.file_path IN {} RETURN f.file_path, i.name", quoted_list(chunk)));
      if (!rows) return std::unexpected(rows.error());
      for (const auto& row : *rows)
        // (The service keeps no call line on an IMPORTS edge: every import
        // reads as the module's.)
        if (row.size() >= 2) found(row[0], row[1], false);
      return {};
    });
  }

  base::Status existing_files(const std::vector<std::string>& paths,
                              const std::function<void(std::string_view)>& found) override {
    return in_chunks(paths, [&](std::span<const std::string> chunk) -> base::Status {
      auto rows = links_.query_rows(
          fmt::format("MATCH (f:FILE) WHERE f.file_path IN {} RETURN f.file_path", quoted_list(chunk)));
      if (!rows) return std::unexpected(rows.error());
      for (const auto& row : *rows)
        if (!row.empty()) found(row[0]);
      return {};
    });
  }

  base::Status file_node_ids(const std::vector<std::string>& paths,
                             const std::function<void(std::string_view, std::string_view)>& found) override {
    return in_chunks(paths, [&](std::span<const std::string> chunk) -> base::Status {
      auto rows = links_.query_rows(
          fmt::format("MATCH (f:FILE) WHERE f.file_path IN {} RETURN f.file_path, f.id", quoted_list(chunk)));
      if (!rows) return std::unexpected(rows.error());
      for (const auto& row : *rows)
        if (row.size() >= 2 && !row[1].empty()) found(row[0], row[1]);
      return {};
    });
  }

  base::Status every_file(const std::function<void(std::string_view)>& found) override {
    auto rows = links_.query_rows("MATCH (f:FILE) RETURN f.file_path");
    if (!rows) return std::unexpected(rows.error());
    for (const auto& row : *rows)
      if (!row.empty()) found(row[0]);
    return {};
  }

  base::Status headers(const std::function<void(std::string_view)>& found) override {
    auto rows = links_.query_rows(
        "MATCH (f:FILE) WHERE f.file_path ENDS WITH '.h' OR f.file_path ENDS WITH '.hh' OR f.file_path ENDS WITH "
        "'.hpp' OR f.file_path ENDS WITH '.hxx' RETURN f.file_path");
    if (!rows) return std::unexpected(rows.error());
    for (const auto& row : *rows)
      if (!row.empty()) found(row[0]);
    return {};
  }

  base::Status held_by_class(const std::vector<std::string>& method_ids, const std::vector<std::string>& files,
                             const HeldBy& held) override {
    (void)files;
    return in_chunks(method_ids, [&](std::span<const std::string> chunk) -> base::Status {
      auto rows = links_.query_rows(fmt::format(
          "MATCH (c)-[:HAS_METHOD]->(n) WHERE n.id IN {} RETURN n.id, c.id, c.name", quoted_list(chunk)));
      if (!rows) return std::unexpected(rows.error());
      for (const auto& row : *rows)
        if (row.size() >= 3) held(row[0], row[1], row[2]);
      return {};
    });
  }

  base::Status class_members(const std::vector<std::string>& class_ids,
                             const std::function<void(std::string_view, call_targets::Node)>& method,
                             const std::function<void(std::string_view, std::string_view)>& base,
                             const std::function<void(std::string_view, std::string_view)>& fields) override {
    return in_chunks(class_ids, [&](std::span<const std::string> chunk) -> base::Status {
      auto methods = links_.query_rows(fmt::format(
          "MATCH (c)-[:HAS_METHOD]->(n) WHERE c.id IN {} RETURN c.id, n.id, n.name, n.file_path, labels(n)[0], "
          "n.signature",
          quoted_list(chunk)));
      if (!methods) return std::unexpected(methods.error());
      for (const auto& row : *methods)
        if (row.size() >= 6) method(row[0], {row[1], row[2], row[3], row[4], row[5]});
      auto bases = links_.query_rows(fmt::format(
          "MATCH (c)-[:EXTENDS|IMPLEMENTS]->(b) WHERE c.id IN {} RETURN c.id, b.name", quoted_list(chunk)));
      if (!bases) return std::unexpected(bases.error());
      for (const auto& row : *bases)
        if (row.size() >= 2 && !row[1].empty()) base(row[0], row[1]);
      auto held = links_.query_rows(
          fmt::format("MATCH (c) WHERE c.id IN {} RETURN c.id, c.return_type", quoted_list(chunk)));
      if (!held) return std::unexpected(held.error());
      for (const auto& row : *held)
        if (row.size() >= 2 && !row[1].empty()) fields(row[0], row[1]);
      return {};
    });
  }

 private:
  static constexpr std::string_view kNodeColumns =
      "RETURN n.id, n.name, n.file_path, labels(n)[0], n.signature, n.return_type";

  template <typename Read>
  static base::Status in_chunks(const std::vector<std::string>& values, Read read) {
    for (std::size_t at = 0; at < values.size(); at += kValuesPerRead)
      if (auto status = read(std::span(values).subspan(at, std::min(kValuesPerRead, values.size() - at))); !status)
        return status;
    return {};
  }

  base::Status each_node(const std::string& statement, const std::function<void(call_targets::Node)>& found) {
    auto rows = links_.query_rows(statement);
    if (!rows) return std::unexpected(rows.error());
    for (const auto& row : *rows)
      if (row.size() >= 5 && !row[0].empty() && !row[1].empty()) {
        call_targets::Node node{row[0], row[1], row[2], row[3], row[4], {}};
        node.cpp_scope = cpp_function_scope(node, row.size() > 5 ? std::string_view(row[5]) : std::string_view());
        found(std::move(node));
      }
    return {};
  }

  PendingCallLinks& links_;
};

// The graph-service store's own pending list and statement runner.
class ServiceCallLinks final : public PendingCallLinks {
 public:
  explicit ServiceCallLinks(const GraphServiceStore& store) : store_(store) {}
  base::Result<std::vector<PendingCall>> take_pending_calls() override { return store_.take_pending_calls(); }
  void restore_pending_calls(std::vector<PendingCall> calls) override { store_.add_pending_calls(std::move(calls)); }
  base::Status execute_statement(std::string_view statement) override { return store_.execute(statement); }
  base::Result<std::vector<std::vector<std::string>>> query_rows(std::string_view statement) override {
    auto reply = store_.query(statement);
    if (!reply) return std::unexpected(reply.error());
    std::vector<std::vector<std::string>> rows;
    for (const ReplyValue& row : reply_rows(*reply)) {
      const std::vector<ReplyValue>* cells = row_cells(row, 1);
      if (cells == nullptr) continue;
      auto& out = rows.emplace_back();
      for (const ReplyValue& cell : *cells) out.push_back(reply_string(cell));
    }
    return rows;
  }

 private:
  const GraphServiceStore& store_;
};

// `linked` gets the callers a link was made from: the run only adds links,
// so no other caller's edges change.
base::Result<std::uint64_t> resolve_on_graph_service(PendingCallLinks& links, std::set<std::string>& linked) {
  auto taken = links.take_pending_calls();
  if (!taken) return std::unexpected(taken.error());
  if (taken->empty()) return 0;
  std::vector<PendingCall> unique = unique_pending_calls(*taken);
  spdlog::info("Resolving CALLS edges: {} unique from {} total ({} common-name skipped)", unique.size(),
               taken->size(), taken->size() - unique.size());
  // A super call waits as a call of its base class's method, as on the
  // embedded store.
  std::vector<PendingCall> resolvable = unique;
  for (PendingCall& call : resolvable)
    if (!call.super_base.empty()) {
      parser::CallEvidence evidence;
      evidence.owner = call.super_base;
      evidence.decisive = true;
      call.evidence = parser::encode_call_evidence(evidence);
    }
  std::vector<const PendingCall*> calls;
  for (const PendingCall& call : resolvable) calls.push_back(&call);
  ServiceReader reader(links);
  call_targets::Resolver resolver(reader);
  std::vector<std::pair<std::size_t, std::string>> links_made;  // (index in unique, target id)
  auto run = resolver.run(calls, [&](const PendingCall& call, const call_targets::Node&, const call_targets::Node& target) {
    links_made.emplace_back(static_cast<std::size_t>(&call - resolvable.data()), target.id);
    return base::Status();
  });
  if (!run) {
    links.restore_pending_calls(std::move(*taken));
    return std::unexpected(run.error());
  }
  std::uint64_t resolved = 0;
  std::vector<PendingCall> failed;
  for (const auto& [index, target] : links_made) {
    if (links.execute_statement(call_link_statement(unique[index], target))) {
      ++resolved;
      linked.insert(unique[index].source.str());
    } else {
      failed.push_back(unique[index]);
    }
  }
  if (!failed.empty()) links.restore_pending_calls(std::move(failed));
  spdlog::info("Resolved {} CALLS edges from {} unique calls", resolved, unique.size());
  return resolved;
}

}  // namespace

CallLinkCounts& CallLinkCounts::operator+=(const CallLinkCounts& other) {
  created += other.created;
  already_linked += other.already_linked;
  removed += other.removed;
  ran = ran || other.ran;
  return *this;
}

bool is_common_call_name(std::string_view name) {
  for (auto common : kCommonNames)
    if (common == name) return true;
  return false;
}

std::vector<PendingCall> unique_pending_calls(const std::vector<PendingCall>& calls) {
  std::vector<PendingCall> unique;
  std::set<std::tuple<std::string, std::string, std::string, std::string>> seen;
  for (const auto& call : calls) {
    if (parser::names_no_place(call.evidence) && is_common_call_name(call.callee)) continue;
    if (!seen.emplace(call.source, call.callee, call.super_base, call.evidence).second) continue;
    unique.push_back(call);
  }
  return unique;
}

std::string call_link_statement(const PendingCall& call, std::string_view target_id) {
  // A type a declaration names waits with the calls; its link is a use.
  const std::string_view relation = parser::is_type_use(call.evidence) ? "USES_TYPE" : "CALLS";
  return fmt::format(
      "MATCH (a {{id: '{}'}}) MATCH (b {{id: '{}'}}) MERGE (a)-[r:{}]->(b) ON CREATE SET r.call_line = {}",
      quote_literal(call.source), quote_literal(target_id), relation, call.call_line);
}

namespace {

// New or removed cross-file calls change what callers and callees answer:
// a kept call graph built after the files were written, but before they
// were linked, would otherwise miss them until the next edit. Nodes stay
// as they were; a kept call graph rereads the relinked callers' edges
// alone when the run says which they were.
void note_links_changed(std::size_t created, std::size_t removed, const std::optional<std::set<std::string>>& relinked) {
  if (created == 0 && removed == 0) return;
  if (relinked) bump_edge_generation_for_callers(*relinked);
  else bump_edge_generation();
}

// This process's node writes are journalled: the runs keep what they read
// of the called names and read again only the files written since.
datalog_store::WrittenFilesJournal written_files_journal() {
  return {.node_generation = [] { return node_generation(); },
          .files_written_since = [](std::uint64_t since) { return files_written_since(since); }};
}

// Noted group by group as each commits: a reader between two groups sees
// the first group's links already.
datalog_store::DatalogStore::CallResolutionHooks noting_hooks(std::function<bool()> stop_requested,
                                                             CallLinkCounts* counts) {
  return {.stop_requested = std::move(stop_requested),
          .landed = [counts](const datalog_store::DatalogStore::CallGroupOutcome& group) {
            note_links_changed(group.written, group.removed, group.relinked);
            if (counts != nullptr)
              *counts += {
                  .created = group.created, .already_linked = group.kept, .removed = group.dropped, .ran = true};
          }};
}

// Which C macros reach each name is read once per process, by the
// linking rather than by the first edit that touches a name, whose write
// would otherwise wait for a read of every file's node (a second or more
// on the Linux tree, from a cold disk). Only a lookup after that.
void read_macro_callers_once(datalog_store::DatalogStore& store,
                             const datalog_store::DatalogStore::CallResolutionHooks& hooks) {
  if (hooks.stop_requested && hooks.stop_requested()) return;
  if (auto read = store.read_macro_callers(); !read)
    spdlog::warn("could not read the C macros of the graph: {}", read.error().one_line());
}

}  // namespace

void read_c_macro_callers(const Backend& backend) {
  if (auto* embedded = backend.embedded_store()) read_macro_callers_once(*embedded, {});
}

base::Result<std::uint64_t> link_calls_of_files(const Backend& backend, const std::set<std::string>& file_paths,
                                                std::function<bool()> stop_requested, CallLinkCounts* counts,
                                                std::function<bool()> give_way, std::function<void()> wait_for_way) {
  auto* embedded = backend.embedded_store();
  if (embedded == nullptr) return 0;
  auto hooks = noting_hooks(std::move(stop_requested), counts);
  hooks.give_way = std::move(give_way);
  hooks.wait_for_way = std::move(wait_for_way);
  hooks.written_files = written_files_journal();
  auto linked = embedded->resolve_calls_in_files(file_paths, hooks);
  if (!linked) return std::unexpected(linked.error());
  read_macro_callers_once(*embedded, hooks);
  // The files' own classes are tied to their bases by the same job: an
  // agent that asks for a class's hierarchy right after its edit saw no
  // base until the idle relinking, seconds later.
  if (hooks.stop_requested && hooks.stop_requested()) return static_cast<std::uint64_t>(*linked);
  std::size_t removed = 0;
  edit_trace::SpanScope traced("links: bases linked");
  auto bases = embedded->resolve_inheritance_in_files(file_paths, &removed);
  if (!bases) return std::unexpected(bases.error().context("linking the bases of the files"));
  // Bases feed the hierarchy answers a kept copy of the graph gives; no
  // CALLS edge changed.
  if (*bases > 0 || removed > 0) bump_edge_generation_for_other_relations();
  return static_cast<std::uint64_t>(*linked);
}

base::Result<std::uint64_t> resolve_cross_file_calls(const Backend& backend, std::function<bool()> stop_requested,
                                                     CallLinkCounts* counts, std::function<bool()> give_way,
                                                     std::function<void()> wait_for_way) {
  if (auto* embedded = backend.embedded_store()) {
    auto hooks = noting_hooks(std::move(stop_requested), counts);
    hooks.give_way = std::move(give_way);
    hooks.wait_for_way = std::move(wait_for_way);
    // The idle relinking's callers call mostly the names the file linking
    // read just before (the callers of an edited file's names): through
    // the same kept names it read each of them from the store again, a
    // few hundred ms a run on the Linux tree beside the edits. (A run of
    // every caller, one group, never keeps them.)
    hooks.written_files = written_files_journal();
    auto resolved = embedded->resolve_calls(nullptr, nullptr, hooks);
    if (!resolved) return std::unexpected(resolved.error());
    read_macro_callers_once(*embedded, hooks);
    return static_cast<std::uint64_t>(*resolved);
  }
  base::Result<std::uint64_t> created = 0;
  std::set<std::string> linked;
  if (auto* links = dynamic_cast<PendingCallLinks*>(&backend.store())) {
    created = resolve_on_graph_service(*links, linked);
  } else if (auto* service = dynamic_cast<GraphServiceStore*>(&backend.store())) {
    ServiceCallLinks service_links(*service);
    created = resolve_on_graph_service(service_links, linked);
  }
  if (created) note_links_changed(*created, 0, linked);
  if (created && counts != nullptr) *counts += {.created = *created, .ran = *created > 0};
  return created;
}

}  // namespace backend
