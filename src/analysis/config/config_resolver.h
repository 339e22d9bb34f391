// The configuration-read pass: where a source file reads an environment
// variable or a configuration key, as graph facts. One node per variable
// ("env:NAME", type "envvar") or key ("config:NAME", type "configkey"), the
// same id in every file, and a READS_ENV_VAR or READS_CONFIG edge from the
// enclosing function, method or route (else from the file's own node); a
// name that looks like a secret adds a REFERENCES_SECRET edge.
//
// The pass works on the text line by line with the built-in patterns of the
// file's extension; of the parse result it reads only the entities. It has
// no switch: the indexing pipeline runs it on every parsed file and appends
// the result to the file's own nodes and edges. Pure; safe from any thread.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "parse/code_records.h"

namespace config_resolver {

struct ConfigReads {
  std::vector<parser::CodeNode> nodes;  // in the order their ids were first read
  std::vector<parser::CodeEdge> edges;  // in read order, READS_* before REFERENCES_SECRET
};

// `file_path` is the parse result's own path, from which the graph builder
// forms the file's ids. Never fails; a text without reads gives two empty
// lists.
ConfigReads resolve_config_reads(std::string_view file_path, std::string_view source,
                                 const parser::ParsedFile& parsed);

// (source id, target id, relation name) of the edges one call emitted.
using EmittedEdges = std::set<std::tuple<std::string, std::string, std::string_view>>;

// Appends the edge unless an edge with its ends and relation was emitted
// before, so each reader gets one edge per name and relation, carrying the
// line of its first read.
void add_edge_once(std::vector<parser::CodeEdge>& edges, EmittedEdges& emitted, parser::CodeEdge edge);

}  // namespace config_resolver
