// Cross-file call resolution: a call whose callee the parser could not find
// in the caller's file waits in the pending list until the indexing queue is
// idle; then it is matched by name against every node of the graph (another
// file of the same language family, exact case for capitalised names, never
// a name of the stop-list) and written as a CALLS edge.
//
// The list is taken under its mutex and the mutex released at once, so
// indexing can record calls while a run reads the graph. A run that cannot
// read the graph or write its edges puts the calls it took back, so a busy
// database (the callers retry) loses none of them.
#include "store/datalog_store.h"

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "base/text.h"
#include "base/unicode_lower.h"
#include "parse/language_family.h"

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

bool starts_with_uppercase(std::string_view text) {
  if (text.empty()) return false;
  std::size_t length = base::utf8_sequence_length(text, 0);
  if (length == 0 || length > text.size()) return false;
  char32_t first = base::decode_utf8(text, 0, length);
  // A letter with a distinct lower-case form is an upper-case (or title-case) one.
  return base::lower_code_point(first) != first;
}

std::string_view after_last_dot(std::string_view path) {
  auto dot = path.rfind('.');
  return dot == std::string_view::npos ? path : path.substr(dot + 1);
}

// Whether a candidate in `candidate_file` may be the callee of a caller in
// `caller_file` (known, non-empty).
bool files_match(std::string_view caller_file, std::string_view candidate_file) {
  if (candidate_file == caller_file) return false;
  auto caller_family = parser::language_family(caller_file);
  auto candidate_family = parser::language_family(candidate_file);
  if (caller_family && candidate_family) return *caller_family == *candidate_family;
  return after_last_dot(caller_file) == after_last_dot(candidate_file);
}

struct Candidate {
  std::string id, file_path, name;
};

std::vector<PendingCall> worth_resolving(const std::vector<PendingCall>& taken) {
  std::vector<PendingCall> kept;
  std::set<std::pair<std::string, std::string>> seen;
  for (const PendingCall& call : taken) {
    if (call.callee.size() <= 2 || call.callee.ends_with('!')) continue;
    if (stop_list().contains(base::to_lower_unicode(call.callee))) continue;
    if (!seen.emplace(call.source, call.callee).second) continue;
    kept.push_back(call);
  }
  return kept;
}

}  // namespace

void DatalogStore::restore_pending_calls(std::vector<PendingCall> taken) {
  std::lock_guard lock(pending_calls_->mutex);
  // Calls recorded during the run stay after the older ones.
  taken.insert(taken.end(), std::make_move_iterator(pending_calls_->items.begin()),
               std::make_move_iterator(pending_calls_->items.end()));
  pending_calls_->items = std::move(taken);
}

base::Result<std::size_t> DatalogStore::resolve_calls() {
  // Placeholder edges that older writes stored; current writes never do.
  if (auto legacy = run_script(
          "?[source, target] := *code_edge{source, target, relation}, relation = 'CALLS', starts_with(target, "
          "'call_')",
          datalog::Mode::ReadOnly);
      legacy && !legacy->rows.empty())
    (void)execute(
        "{?[source, target, relation] := *code_edge{source, target, relation}, relation = 'CALLS', "
        "starts_with(target, 'call_') :rm code_edge {source, target, relation}}");

  std::vector<PendingCall> taken;
  {
    std::lock_guard lock(pending_calls_->mutex);
    taken.swap(pending_calls_->items);
  }
  if (taken.empty()) return 0;
  std::vector<PendingCall> calls = worth_resolving(taken);
  if (calls.empty()) return 0;

  auto rows = read_rows("?[id, name, file_path] := *code_node{id, name, file_path}");
  if (!rows) {
    restore_pending_calls(std::move(taken));
    return std::unexpected(rows.error());
  }
  std::unordered_map<std::string, std::string> file_of;
  // The ids whose stored file path is a text (file_of holds "" for others).
  std::unordered_set<std::string> text_file;
  std::unordered_map<std::string, std::vector<Candidate>> candidates;
  for (Row& row : *rows) {
    if (row.size() < 3 || !row[0].is_string() || !row[1].is_string()) continue;
    const std::string& id = row[0].as_string();
    const std::string& name = row[1].as_string();
    if (id.empty() || name.empty()) continue;
    std::string file = row[2].is_string() ? row[2].as_string() : std::string();
    if (row[2].is_string()) text_file.insert(id);
    file_of[id] = file;
    candidates[base::to_lower_unicode(name)].push_back({id, std::move(file), name});
  }

  std::vector<parser::CodeEdge> edges;
  for (const PendingCall& call : calls) {
    auto caller = file_of.find(call.source);
    std::string_view caller_file = caller == file_of.end() ? std::string_view() : std::string_view(caller->second);
    bool exact_case = starts_with_uppercase(call.callee);
    auto named = candidates.find(base::to_lower_unicode(call.callee));
    if (named == candidates.end()) continue;
    for (const Candidate& candidate : named->second) {
      if (candidate.id == call.source) continue;
      if (!caller_file.empty() && !files_match(caller_file, candidate.file_path)) continue;
      if (exact_case && candidate.name != call.callee) continue;
      parser::CodeEdge edge;
      edge.source = call.source;
      edge.target = candidate.id;
      edge.target_name = call.callee;
      edge.call_line = static_cast<std::uint64_t>(call.call_line);
      edge.relation = parser::EdgeRelation::Calls;
      edges.push_back(std::move(edge));
      break;
    }
  }
  if (edges.empty()) return 0;
  // The files of the edges' ends were just read: the write need not look
  // them up again.
  std::map<std::string, std::string> known;
  for (const parser::CodeEdge& edge : edges)
    for (const std::string* id : {&edge.source, &edge.target})
      if (text_file.contains(*id)) known.emplace(*id, file_of.at(*id));
  if (auto written = put_edges_of(edges, std::move(known)); !written) {
    restore_pending_calls(std::move(taken));
    return std::unexpected(written.error());
  }
  return edges.size();
}

}  // namespace datalog_store
