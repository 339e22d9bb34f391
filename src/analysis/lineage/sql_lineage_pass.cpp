// The SQL lineage pass; see sql_lineage_pass.h.
#include "analysis/lineage/sql_lineage_pass.h"

#include <set>
#include <string>
#include <tuple>

#include "analysis/lineage/table_access.h"
#include "parse/enclosing_entity.h"

namespace db_lineage {
namespace {

// Turns the table accesses found in one source file into graph nodes and edges. For each access
// sql_lineage_pass looks up the enclosing entity's id, adds a table node when the table is new,
// and adds an edge whose relation comes from relation_of, where a kind other than "write" or "ddl"
// counts as a read. The sets that drop repeats last for one call.
parser::EdgeRelation relation_of(std::string_view kind) {
  if (kind == "write") return parser::EdgeRelation::WritesTable;
  if (kind == "ddl") return parser::EdgeRelation::AltersTable;
  return parser::EdgeRelation::ReadsTable;
}

// The file and line are those of the first access to the table, not of its definition.
parser::CodeNode table_node(const std::string& id, const std::string& table, std::string_view file_path,
                            std::uint64_t line) {
  parser::CodeNode node;
  node.id = id;
  node.name = table;
  node.node_type = "table";
  node.file_path = std::string(file_path);
  node.start_line = line;
  node.end_line = line;
  return node;
}

}  // namespace

std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> sql_lineage_pass(
    std::string_view file_path, std::string_view source, const parser::ParsedFile& parsed) {
  std::vector<parser::CodeNode> nodes;
  std::vector<parser::CodeEdge> edges;
  std::set<std::string> table_ids;
  std::set<std::tuple<std::string, std::string, parser::EdgeRelation>> emitted;
  for (const TableAccess& access : extract_tables(source, file_path)) {
    std::string source_id =
        graph::enclosing_entity_id(file_path, parsed.entities, access.line, graph::LineSpan::start_only);
    std::string target_id = "table:" + access.table;
    if (table_ids.insert(target_id).second) nodes.push_back(table_node(target_id, access.table, file_path, access.line));
    parser::EdgeRelation relation = relation_of(access.kind);
    // The line is not part of the key: two reads of one table by the same entity give one edge, at
    // the first line, while a read and a write give two. emplace copies the ids, so they can be
    // moved into the edge afterwards.
    if (emitted.emplace(source_id, target_id, relation).second)
      edges.push_back({std::move(source_id), std::move(target_id), access.table, access.line, relation});
  }
  return {std::move(nodes), std::move(edges)};
}

}  // namespace db_lineage
