// Cross-file call resolution: a call whose callee the parser could not find
// in the caller's file is recorded with the file, and its caller is due
// until the indexing queue is idle; then it is matched by name against the
// functions, methods and classes of the graph (another file of the same
// language family, the exact name but in PHP, whose names ignore case,
// never a name of the stop-list) and written as a CALLS edge to the
// candidate whose file shares the longest folder prefix with the caller's
// (the first in id order among equals).
//
// The due callers and their calls are read beside the writer, so indexing
// goes on while a run matches (see link_records.cpp for how a caller
// marked again meanwhile is left to the next run). A run that cannot read
// the graph or write its edges writes nothing, so a busy database (the
// callers retry) loses none of the work.
#include "store/datalog_store.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/text.h"
#include "base/unicode_lower.h"
#include "parse/code_records.h"
#include "parse/language_family.h"
#include "store/name_folding.h"

namespace datalog_store {

namespace {

using datalog::Row;

// Names so common across languages and libraries that a match by name
// alone would join unrelated code.
const std::unordered_set<std::string_view>& stop_list() {
  static const std::unordered_set<std::string_view> names = {
      "new",        "default",    "from",         "into",        "clone",    "fmt",      "drop",     "eq",
      "ne",         "hash",       "cmp",          "partial_cmp", "as_str",   "as_ref",   "to_string", "to_owned",
      "ok",         "err",        "unwrap",       "expect",      "map",      "and_then", "is_empty", "len",
      "push",       "pop",        "insert",       "get",         "set",      "read",     "write",    "flush",
      "close",      "then",       "catch",        "finally",     "resolve",  "reject",   "all",      "race",
      "foreach",    "filter",     "find",         "reduce",      "some",     "every",    "flat",     "flatmap",
      "join",       "slice",      "splice",       "includes",    "sort",     "reverse",  "entries",  "values",
      "keys",       "split",      "trim",         "replace",     "startswith", "endswith", "substring",
      "tolowercase", "touppercase", "charat",     "charcodeat",  "assign",   "freeze",   "bind",     "call",
      "apply",      "log",        "warn",         "error",       "info",     "debug",    "trace",    "basename",
      "dirname",    "extname",    "json",         "text",        "arraybuffer", "formdata", "decode", "encode",
      "dim",        "green",      "red",          "yellow",      "blue",     "cyan",     "magenta",  "bold",
      "italic",
  };
  return names;
}

std::string_view after_last_dot(std::string_view path) {
  auto dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// The stored node types a call can end at, as a list for the scripts.
const datalog::List& call_target_types() {
  static const datalog::List types = [] {
    datalog::List list;
    for (parser::NodeKind kind : parser::kCallTargetKinds)
      list.emplace_back(std::string(parser::node_kind_label(kind)));
    return list;
  }();
  return types;
}

// How many leading folders two stored paths share ("./a/b/x.c" and
// "./a/c/y.c" share "." and "a": 2).
std::size_t shared_folders(std::string_view a, std::string_view b) {
  std::size_t shared = 0;
  while (true) {
    std::size_t slash_a = a.find('/');
    std::size_t slash_b = b.find('/');
    if (slash_a == std::string_view::npos || slash_b == std::string_view::npos) return shared;
    if (a.substr(0, slash_a) != b.substr(0, slash_b)) return shared;
    ++shared;
    a.remove_prefix(slash_a + 1);
    b.remove_prefix(slash_b + 1);
  }
}

// Hashing for (caller, callee) pairs viewed in the taken list.
struct PairHash {
  std::size_t operator()(const std::pair<std::string_view, std::string_view>& pair) const {
    std::size_t first = std::hash<std::string_view>{}(pair.first);
    return first ^ (std::hash<std::string_view>{}(pair.second) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
  }
};

// A node the scan kept: its id, name and stored file (none when that is
// not a text).
struct KeptNode {
  std::string id;
  std::string name;
  std::optional<std::string> file;
  // The file's language family, taken once: the matching asks it of the
  // same candidates for call after call.
  std::optional<std::string_view> family;

  static KeptNode of(datalog::Database::ScannedTexts cells) {
    KeptNode node{std::string(*cells[0]), std::string(*cells[1]), std::nullopt, std::nullopt};
    if (cells[2]) {
      node.file.emplace(*cells[2]);
      node.family = parser::language_family(*node.file);
    }
    return node;
  }
  // The stored file, "" when it is not a text.
  std::string_view file_text() const { return file ? std::string_view(*file) : std::string_view(); }
  // What a caller's file and a candidate's file must share: the language
  // family, or the extension where the family is unknown. The two never
  // coincide, as every family's name is an extension of that family.
  std::string_view file_key() const { return family ? *family : after_last_dot(file_text()); }
};

// One lower-cased callee name: the nodes bearing it, in id order, once
// the graph has been read.
struct CalleeName {
  std::string lower;
  std::vector<const KeptNode*> candidates;
  // The candidates grouped, in id order, by what a call asks of them (the
  // exact name for a capitalised callee, the file key when the caller's
  // file is known). Each grouping is made on the first call that needs it:
  // a name can have thousands of candidates that most calls would skip
  // one by one, such as every local variable "check" of a C tree for each
  // call of a shell function "check". Keys view the kept nodes.
  using Group = std::vector<const KeptNode*>;
  std::optional<std::unordered_map<std::string_view, Group>> by_name;
  std::optional<std::unordered_map<std::string_view, Group>> by_file_key;
  std::optional<std::unordered_map<std::pair<std::string_view, std::string_view>, Group, PairHash>>
      by_file_key_and_name;
};

// The candidates of `all` whose `key_of` is `key`, grouping them on first use.
template <typename Groups, typename KeyOf>
const CalleeName::Group& group_of(std::optional<Groups>& groups, const CalleeName::Group& all,
                                  const typename Groups::key_type& key, KeyOf key_of) {
  if (!groups) {
    groups.emplace();
    for (const KeptNode* node : all) (*groups)[key_of(*node)].push_back(node);
  }
  static const CalleeName::Group none;
  auto found = groups->find(key);
  return found == groups->end() ? none : found->second;
}

// The candidates a call may resolve to, in id order, but for the caller's
// own file and the caller itself: another file of the caller's file key,
// with the callee's exact name unless the caller's file is PHP's.
const CalleeName::Group& candidates_for(CalleeName& name, std::string_view callee, const KeptNode* caller_with_file) {
  const bool exact = caller_with_file == nullptr || caller_with_file->family != std::string_view("php");
  auto name_of = [](const KeptNode& node) { return std::string_view(node.name); };
  if (caller_with_file == nullptr)
    return exact ? group_of(name.by_name, name.candidates, callee, name_of) : name.candidates;
  const std::string_view key = caller_with_file->file_key();
  if (!exact) return group_of(name.by_file_key, name.candidates, key, [](const KeptNode& node) { return node.file_key(); });
  return group_of(name.by_file_key_and_name, name.candidates, {key, callee}, [&](const KeptNode& node) {
    return std::pair<std::string_view, std::string_view>(node.file_key(), name_of(node));
  });
}

// The candidate a call resolves to: among those that fit, the one whose
// file shares the most leading folders with the caller's (the first in id
// order among equals), so an ambiguous name binds near, not alphabetically.
const KeptNode* best_candidate(const CalleeName::Group& group, std::string_view source,
                               const KeptNode* caller_with_file) {
  const KeptNode* best = nullptr;
  std::size_t best_shared = 0;
  for (const KeptNode* candidate : group) {
    if (candidate->id == source) continue;
    if (caller_with_file == nullptr) return candidate;
    if (candidate->file_text() == caller_with_file->file_text()) continue;
    std::size_t shared = shared_folders(candidate->file_text(), caller_with_file->file_text());
    if (best == nullptr || shared > best_shared) {
      best = candidate;
      best_shared = shared;
    }
  }
  return best;
}

// Resolved edges written at a time inside the run's transaction.
constexpr std::size_t kEdgesPerChunk = 100'000;

// A call worth resolving: the taken call and its name's index.
struct WantedCall {
  const PendingCall* call;
  std::uint32_t name;
};

// The calls worth resolving, in list order, each (caller, callee) pair
// once; views into `taken`, which must outlive them. Fills `names` with
// every lower-cased name they ask for and `by_lower` with its index.
std::vector<WantedCall> worth_resolving(const std::vector<PendingCall>& taken, std::deque<CalleeName>& names,
                                        std::unordered_map<std::string_view, std::uint32_t>& by_lower) {
  std::vector<WantedCall> kept;
  std::unordered_set<std::pair<std::string_view, std::string_view>, PairHash> seen;
  seen.reserve(taken.size());
  // Callees as written, to their name's index (none when never resolved).
  constexpr std::uint32_t kSkipped = UINT32_MAX;
  std::unordered_map<std::string_view, std::uint32_t> by_callee;
  std::string buffer;
  for (const PendingCall& call : taken) {
    if (!call.super_base.empty()) continue;  // resolved through its base class
    if (call.callee.size() <= 2 || call.callee.ends_with('!')) continue;
    auto [known, fresh] = by_callee.try_emplace(call.callee, kSkipped);
    if (fresh) {
      std::string_view lower = fold_name(call.callee, buffer);
      if (!stop_list().contains(lower)) {
        auto entry = by_lower.find(lower);
        if (entry == by_lower.end()) {
          // Keyed by the name's own storage: `lower` may view the buffer.
          names.push_back({std::string(lower), {}});
          entry = by_lower.emplace(names.back().lower, static_cast<std::uint32_t>(names.size() - 1)).first;
        }
        known->second = entry->second;
      }
    }
    if (known->second == kSkipped) continue;
    if (!seen.emplace(call.source, call.callee).second) continue;
    kept.push_back({&call, known->second});
  }
  return kept;
}

// What a run reads of the graph: the nodes its callees may name (their
// names' candidates point into `nodes`) and its callers' rows.
struct CallEnds {
  std::deque<KeptNode> nodes;
  // Each wanted call's caller: its row, none when it is not in the graph.
  std::unordered_map<std::string_view, const KeptNode*> callers;
};

// A row the matching may use: a text id and a text name, neither empty.
bool usable(std::optional<std::string_view> id, std::optional<std::string_view> name) {
  return id && name && !id->empty() && !name->empty();
}

std::optional<std::string_view> text_of(const datalog::Value& value) {
  if (!value.is_string()) return std::nullopt;
  return std::string_view(value.as_string());
}

using ReadNodes = std::function<base::Result<std::vector<datalog::Row>>(const std::string&, const datalog::Params&)>;
using ScanNodes = std::function<base::Status(const std::vector<std::string>&,
                                             const std::function<void(datalog::Database::ScannedTexts)>&)>;

// Through the index on names: the stored names first, then the rows
// bearing a wanted one (in id order), then the rows of the callers whose
// callee has any.
base::Status read_by_name_index(const ReadNodes& read, const std::vector<WantedCall>& calls,
                                std::deque<CalleeName>& names,
                                const std::unordered_map<std::string_view, std::uint32_t>& by_lower, CallEnds& ends) {
  auto stored_names = read("?[name] := *code_node{name}", {});
  if (!stored_names) return std::unexpected(stored_names.error());
  datalog::List wanted_names;
  std::string buffer;
  for (const Row& row : *stored_names)
    if (!row.empty() && row[0].is_string() && by_lower.contains(fold_name(row[0].as_string(), buffer)))
      wanted_names.push_back(row[0]);
  // The id, name and file of the nodes whose `column` is one of `values`;
  // each usable one goes to `found`.
  auto read_nodes_where = [&](std::string_view column, datalog::List values, bool targets_only,
                              auto found) -> base::Status {
    if (values.empty()) return {};
    datalog::Params params{{"values", datalog::Value(std::move(values))}};
    if (targets_only) params.emplace("types", datalog::Value(call_target_types()));
    auto rows = read(fmt::format("?[id, name, file_path] := *code_node{{id, name, file_path, node_type}}, "
                                 "is_in({}, $values){}",
                                 column, targets_only ? ", is_in(node_type, $types)" : ""),
                     params);
    if (!rows) return std::unexpected(rows.error());
    for (const Row& row : *rows) {
      if (row.size() < 3 || !usable(text_of(row[0]), text_of(row[1]))) continue;
      const std::optional<std::string_view> cells[] = {text_of(row[0]), text_of(row[1]), text_of(row[2])};
      found(cells);
    }
    return {};
  };
  auto candidates = read_nodes_where("name", std::move(wanted_names), true, [&](datalog::Database::ScannedTexts cells) {
    if (auto named = by_lower.find(fold_name(*cells[1], buffer)); named != by_lower.end())
      names[named->second].candidates.push_back(&ends.nodes.emplace_back(KeptNode::of(cells)));
  });
  if (!candidates) return candidates;
  // Only the callers whose callee has a candidate are read, each once.
  datalog::List caller_ids;
  std::unordered_set<std::string_view> asked;
  for (const WantedCall& wanted : calls)
    if (!names[wanted.name].candidates.empty() && asked.insert(wanted.call->source).second)
      caller_ids.emplace_back(wanted.call->source);
  return read_nodes_where("id", std::move(caller_ids), false, [&](datalog::Database::ScannedTexts cells) {
    if (auto caller = ends.callers.find(*cells[0]); caller != ends.callers.end())
      caller->second = &ends.nodes.emplace_back(KeptNode::of(cells));
  });
}

// By one pass over every node, which needs no index: during a bulk load it
// runs before the indexes are built, beside the writer.
base::Status read_by_scan(const ScanNodes& scan, std::deque<CalleeName>& names,
                          const std::unordered_map<std::string_view, std::uint32_t>& by_lower, CallEnds& ends) {
  std::string buffer;
  return scan({"id", "name", "file_path", "node_type"}, [&](datalog::Database::ScannedTexts cells) {
    if (!usable(cells[0], cells[1])) return;
    auto named = by_lower.find(fold_name(*cells[1], buffer));
    if (!cells[3] || !parser::is_call_target_type(*cells[3])) named = by_lower.end();
    auto caller = ends.callers.find(*cells[0]);
    if (named == by_lower.end() && caller == ends.callers.end()) return;
    const KeptNode& node = ends.nodes.emplace_back(KeptNode::of(cells));
    // Candidates arrive in id order, the scan's.
    if (named != by_lower.end()) names[named->second].candidates.push_back(&node);
    if (caller != ends.callers.end()) caller->second = &node;
  });
}

// The super calls worth resolving, in list order: the filters of the other
// calls, each (caller, method, base) once.
std::vector<const PendingCall*> super_calls_of(const std::vector<PendingCall>& taken) {
  std::vector<const PendingCall*> kept;
  std::set<std::tuple<std::string_view, std::string_view, std::string_view>> seen;
  std::string buffer;
  for (const PendingCall& call : taken) {
    if (call.super_base.empty() || call.callee.size() <= 2 || call.callee.ends_with('!')) continue;
    if (stop_list().contains(fold_name(call.callee, buffer))) continue;
    if (seen.emplace(call.source, call.callee, call.super_base).second) kept.push_back(&call);
  }
  return kept;
}

// The methods the super calls may end at, each with the name of the class
// that holds it (by its HAS_METHOD edge), and the super callers' own rows.
struct SuperEnds {
  std::deque<KeptNode> nodes;
  // (base class name, method name) to its methods, in id order.
  std::map<std::pair<std::string, std::string>, CalleeName::Group> methods;
  std::unordered_map<std::string_view, const KeptNode*> callers;
};

base::Status read_super_ends(const ReadNodes& read, const std::vector<const PendingCall*>& calls, SuperEnds& ends) {
  datalog::List bases, methods, callers;
  std::set<std::string_view> seen_bases, seen_methods, seen_callers;
  for (const PendingCall* call : calls) {
    if (seen_bases.insert(call->super_base).second) bases.emplace_back(call->super_base);
    if (seen_methods.insert(call->callee).second) methods.emplace_back(call->callee);
    if (seen_callers.insert(call->source).second) callers.emplace_back(call->source);
  }
  auto kept = [&](const Row& row, std::size_t from) -> const KeptNode* {
    if (row.size() < from + 3 || !usable(text_of(row[from]), text_of(row[from + 1]))) return nullptr;
    const std::optional<std::string_view> cells[] = {text_of(row[from]), text_of(row[from + 1]),
                                                     text_of(row[from + 2])};
    return &ends.nodes.emplace_back(KeptNode::of(cells));
  };
  auto found = read(
      "?[base, id, name, file_path] := *code_node{id: class_id, name: base}, is_in(base, $bases), "
      "*code_edge{source: class_id, target: id, relation: 'HAS_METHOD'}, "
      "*code_node{id, name, file_path, node_type}, is_in(name, $methods), is_in(node_type, $types)",
      {{"bases", datalog::Value(std::move(bases))},
       {"methods", datalog::Value(std::move(methods))},
       {"types", datalog::Value(call_target_types())}});
  if (!found) return std::unexpected(found.error());
  for (const Row& row : *found) {
    if (row.empty() || !row[0].is_string()) continue;
    if (const KeptNode* method = kept(row, 1))
      ends.methods[{row[0].as_string(), method->name}].push_back(method);
  }
  for (auto& [key, group] : ends.methods)
    std::sort(group.begin(), group.end(), [](const KeptNode* a, const KeptNode* b) { return a->id < b->id; });
  auto rows = read("?[id, name, file_path] := *code_node{id, name, file_path}, is_in(id, $ids)",
                   {{"ids", datalog::Value(std::move(callers))}});
  if (!rows) return std::unexpected(rows.error());
  for (const Row& row : *rows)
    if (const KeptNode* caller = kept(row, 0)) ends.callers.emplace(caller->id, caller);
  return {};
}

// The target of a super call: a method of its name in a class of the
// base's name, of another file of the caller's file key, nearest by folders
// (the first in id order among equals); none when no class of that name
// holds such a method.
const KeptNode* super_target(const SuperEnds& ends, const PendingCall& call) {
  auto methods = ends.methods.find({call.super_base, call.callee});
  if (methods == ends.methods.end()) return nullptr;
  auto caller = ends.callers.find(call.source);
  const KeptNode* caller_with_file =
      caller != ends.callers.end() && !caller->second->file_text().empty() ? caller->second : nullptr;
  CalleeName::Group fitting;
  for (const KeptNode* method : methods->second)
    if (caller_with_file == nullptr || method->file_key() == caller_with_file->file_key()) fitting.push_back(method);
  return best_candidate(fitting, call.source, caller_with_file);
}

}  // namespace

base::Result<std::size_t> DatalogStore::resolve_calls(std::size_t* removed) {
  // Placeholder edges that older writes stored; current writes never do,
  // so once a look found none (or removed them) it is not repeated.
  if (!legacy_calls_cleared_->load(std::memory_order_acquire)) {
    auto legacy = run_script(
        "?[source, target] := *code_edge{source, target, relation}, relation = 'CALLS', starts_with(target, "
        "'call_')",
        datalog::Mode::ReadOnly);
    bool cleared = legacy && legacy->rows.empty();
    if (legacy && !legacy->rows.empty())
      cleared = static_cast<bool>(execute(
          "{?[source, target, relation] := *code_edge{source, target, relation}, relation = 'CALLS', "
          "starts_with(target, 'call_') :rm code_edge {source, target, relation}}"));
    if (cleared) legacy_calls_cleared_->store(true, std::memory_order_release);
  }

  // The due callers and their recorded calls, read beside the writer; a
  // run that fails writes nothing, so they stay due for the next one.
  auto due = read_due(LinkKind::Calls);
  if (!due) return std::unexpected(due.error());
  if (due->empty()) return 0;
  auto due_taken = due_calls(*due);
  if (!due_taken) return std::unexpected(due_taken.error());
  std::vector<PendingCall> taken = std::move(*due_taken);
  std::vector<parser::CodeEdge> edges;
  // The files of the edges' ends were just read: the write need not look
  // them up again.
  std::map<std::string, std::string> known;
  // One transaction takes the callers still due as read, removes their
  // links and writes the new ones; within it the edges go out in chunks as
  // they are matched, so that neither they nor their ends' files pile up
  // for a whole tree (over a gigabyte on the Linux sources); the run still
  // lands whole or not at all. Without a transaction they are written
  // together at the end.
  std::optional<datalog::Transaction> scope;
  std::optional<SettledLinks> settled;
  std::size_t written = 0;
  auto open_write = [&]() -> base::Status {
    if (settled) return {};
    if (datalog::Database* database = engine_->database())
      if (auto begun = database->begin_transaction()) scope.emplace(std::move(*begun));
    auto now = settle_due(LinkKind::Calls, *due);
    if (!now) return std::unexpected(now.error());
    settled = std::move(*now);
    return remove_links_of(LinkKind::Calls, *settled, removed);
  };
  auto write_out = [&]() -> base::Status {
    if (auto opened = open_write(); !opened) return opened;
    if (edges.empty()) return {};
    auto writable = writable_links(std::move(edges), *settled);
    edges.clear();
    if (!writable) return std::unexpected(writable.error());
    auto put = put_edges_of(*writable, std::move(known));
    known.clear();
    if (!put) return put;
    written += writable->size();
    return {};
  };
  auto write_chunk = [&]() -> base::Status {
    if (engine_->database() == nullptr || edges.size() < kEdgesPerChunk) return {};
    if (settled && !scope) return {};  // no transaction: written together at the end
    return write_out();
  };
  auto finish = [&]() -> base::Result<std::size_t> {
    base::Status landed = write_out();
    if (landed && scope) landed = scope->commit();
    if (!landed) {
      scope.reset();  // rolls the earlier chunks back
      if (removed) *removed = 0;
      return std::unexpected(landed.error());
    }
    return written;
  };
  auto failed = [&](base::Error error) -> base::Result<std::size_t> {
    scope.reset();
    if (removed) *removed = 0;
    return std::unexpected(std::move(error));
  };
  // The last chunk's write comes after the matching's own rows and maps are
  // freed: it usually waits for the writer meanwhile (an index build after
  // a bulk load).
  {
    std::deque<CalleeName> names;
    std::unordered_map<std::string_view, std::uint32_t> by_lower;
    std::vector<WantedCall> calls = worth_resolving(taken, names, by_lower);
    std::vector<const PendingCall*> super_calls = super_calls_of(taken);
    // Nothing worth matching: the callers' old links still go.
    if (calls.empty() && super_calls.empty()) return finish();

    // Only the nodes the calls may name, and their callers, are kept. With
    // the index on names missing (a bulk load under way) one pass over the
    // nodes reads them, else point reads by name; views point into the kept
    // rows and into `taken`, which outlive the matching.
    CallEnds ends;
    ends.callers.reserve(calls.size());
    for (const WantedCall& wanted : calls) ends.callers.try_emplace(wanted.call->source, nullptr);
    bool by_scan = false;
    if (datalog::Database* database = engine_->database())
      if (auto missing = database->any_secondary_index_missing("code_node")) by_scan = *missing;
    base::Status read =
        calls.empty() ? base::Status()
        : by_scan ? read_by_scan([this](const auto& columns, const auto& row) { return scan_nodes(columns, row); },
                               names, by_lower, ends)
                : read_by_name_index([this](const std::string& script,
                                            const datalog::Params& params) { return read_rows(script, params); },
                                     calls, names, by_lower, ends);
    if (!read) return failed(read.error());
    const auto& caller_row = ends.callers;

    auto remember_file = [&](const KeptNode& node) {
      if (node.file) known.emplace(node.id, *node.file);
    };
    // The nearest candidate depends only on the caller's file and the
    // callee (the caller's own file is never a candidate's), and a file
    // calls one name again and again: each pair is worked out once.
    std::unordered_map<std::pair<std::string_view, std::string_view>, const KeptNode*, PairHash> nearest;
    for (const WantedCall& wanted : calls) {
      const PendingCall& call = *wanted.call;
      CalleeName& name = names[wanted.name];
      if (name.candidates.empty()) continue;
      const KeptNode* caller = caller_row.at(call.source);
      const KeptNode* caller_with_file = caller != nullptr && !caller->file_text().empty() ? caller : nullptr;
      const KeptNode* candidate = nullptr;
      if (caller_with_file != nullptr) {
        auto [known_best, fresh] = nearest.try_emplace({caller_with_file->file_text(), call.callee}, nullptr);
        if (fresh)
          known_best->second =
              best_candidate(candidates_for(name, call.callee, caller_with_file), call.source, caller_with_file);
        candidate = known_best->second;
      } else {
        candidate = best_candidate(candidates_for(name, call.callee, nullptr), call.source, nullptr);
      }
      if (candidate != nullptr) {
        parser::CodeEdge edge;
        edge.source = call.source;
        edge.target = candidate->id;
        edge.target_name = call.callee;
        edge.call_line = static_cast<std::uint64_t>(call.call_line);
        edge.relation = parser::EdgeRelation::Calls;
        edges.push_back(std::move(edge));
        if (caller != nullptr) remember_file(*caller);
        remember_file(*candidate);
      }
      if (auto chunk = write_chunk(); !chunk) return failed(chunk.error());
    }

    if (!super_calls.empty()) {
      SuperEnds super_ends;
      auto super_read = read_super_ends(
          [this](const std::string& script, const datalog::Params& params) { return read_rows(script, params); },
          super_calls, super_ends);
      if (!super_read) return failed(super_read.error());
      for (const PendingCall* call : super_calls) {
        const KeptNode* target = super_target(super_ends, *call);
        if (target == nullptr) continue;
        parser::CodeEdge edge;
        edge.source = call->source;
        edge.target = target->id;
        edge.target_name = call->callee;
        edge.call_line = static_cast<std::uint64_t>(call->call_line);
        edge.relation = parser::EdgeRelation::Calls;
        edges.push_back(std::move(edge));
        if (auto caller = super_ends.callers.find(call->source); caller != super_ends.callers.end())
          remember_file(*caller->second);
        remember_file(*target);
      }
    }
  }
  return finish();
}

}  // namespace datalog_store
