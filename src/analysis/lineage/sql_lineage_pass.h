// The per-file SQL lineage pass of the indexing pipeline: which functions
// read, write or alter which tables, judged from SQL statements in the
// file's text.
//
// One node per table ("table:" + name, shared by every file that touches
// it) and one READS_TABLE, WRITES_TABLE or ALTERS_TABLE edge per (symbol,
// table, relation) from the enclosing function, method or route (or from the
// file's own node). A pure function; the pipeline appends what it returns to
// the file's own nodes and edges.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "parse/code_records.h"

namespace db_lineage {

// `file_path` is the parse result's own path. Of `parsed` only the entities
// are read. Never fails.
std::pair<std::vector<parser::CodeNode>, std::vector<parser::CodeEdge>> sql_lineage_pass(
    std::string_view file_path, std::string_view source, const parser::ParsedFile& parsed);

}  // namespace db_lineage
