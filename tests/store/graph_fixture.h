// Small builders for code graph nodes and edges used by the store tests.
#pragma once

#include <optional>
#include <string>

#include "parse/code_records.h"
#include "store/datalog_store.h"

namespace store_testing {

inline parser::CodeNode node(std::string id, std::string name, std::string type, std::string file,
                             std::uint64_t start = 0, std::uint64_t end = 0) {
  parser::CodeNode n;
  n.id = std::move(id);
  n.name = std::move(name);
  n.node_type = std::move(type);
  n.file_path = std::move(file);
  n.start_line = start;
  n.end_line = end;
  return n;
}

inline parser::CodeEdge edge(std::string source, std::string target, parser::EdgeRelation relation,
                             std::uint64_t call_line = 0, std::optional<std::string> target_name = std::nullopt) {
  parser::CodeEdge e;
  e.source = std::move(source);
  e.target = std::move(target);
  e.relation = relation;
  e.call_line = call_line;
  e.target_name = std::move(target_name);
  return e;
}

// Leaves an empty store's secondary indexes dropped, as a bulk load
// under way does (and as it would be found by readers between the load's
// commits): the resolvers then read by one pass over the nodes.
inline bool drop_graph_indexes(datalog_store::DatalogStore& store) {
  auto scope = store.begin_transaction();
  if (!scope || !store.begin_bulk_load()) return false;
  return static_cast<bool>(scope->commit());
}

}  // namespace store_testing
