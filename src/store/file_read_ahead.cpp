// Reading ahead what a file's write will read (see DatalogStore::read_ahead_file).
//
// On a store of gigabytes that the page cache holds in part, the first
// write of a file since the store was opened read each of its pages from
// disk as it came to them, one after the other: the file's nodes through
// the index on file paths, then its edges, then its call records, then
// the index entries of the links its write removes. Each lookup here runs
// on a reader connection of its own beside the others (and beside the
// parse of the file that comes first), so the waits for the disk overlap
// and the write then finds its pages in memory. What is read is thrown
// away: a read that fails costs the write nothing but its head start.
#include <future>
#include <set>

#include "store/datalog_store.h"
#include "store/quoting.h"

namespace datalog_store {

namespace {

using datalog::Row;
using datalog::Value;

Value text_values(const std::set<std::string>& texts) { return Value(datalog::List(texts.begin(), texts.end())); }

}  // namespace

void DatalogStore::read_ahead_file(std::string_view file_path) {
  const datalog::Params by_file = {{"file", Value(std::string(file_path))}};
  auto shares = std::async(std::launch::async, [&] {
    (void)read_rows("?[id, name, start_line] := *code_node_share{id, file_path, name, start_line}, file_path = $file",
                    by_file);
  });
  auto nodes = read_rows(
      "?[id, name, node_type, start_line, signature, framework_role] := *code_node{id, name, node_type, file_path, "
      "start_line, signature, framework_role}, file_path = $file",
      by_file);
  if (!nodes) return;
  std::set<std::string> ids;
  for (const Row& row : *nodes)
    if (!row.empty() && row[0].is_string()) ids.insert(row[0].as_string());
  if (ids.empty()) return;
  const datalog::Params by_ids = {{"ids", text_values(ids)}};
  auto sites = std::async(std::launch::async, [&] {
    (void)read_rows("?[source, callee, name, call_line] := *code_call_site{source, callee, name, call_line}, "
                    "is_in(source, $ids)",
                    by_ids);
  });
  auto edges = read_rows(
      "?[source, target, relation, call_line] := *code_edge{source, target, relation, call_line}, is_in(source, $ids)",
      by_ids);
  if (!edges) return;
  // The links into other files go with the write (the resolver links the
  // callers again): their removal touches the index on targets, an entry
  // in another part of the store for each.
  std::set<std::string> elsewhere;
  for (const Row& row : *edges)
    if (row.size() >= 2 && row[1].is_string() && !ids.contains(row[1].as_string()))
      elsewhere.insert(row[1].as_string());
  if (!elsewhere.empty())
    (void)read_rows("?[source, target] := *code_edge{source, target}, is_in(target, $targets)",
                    {{"targets", text_values(elsewhere)}});
}

}  // namespace datalog_store
