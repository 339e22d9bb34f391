// Design signals: small checkable facts about every Rust and TypeScript /
// JavaScript type of the graph (method and field counts, fan-in and
// instantiation sites, static self storage, builder, factory, observer and
// shared-resource hints), which the candidate rules combine into pattern
// instances.
//
// Pure computation over the node records, edge records and file texts the
// reasoning pass hands in. Evidence comes from the graph and from the
// type's file read line by line with fixed text patterns, not a parser.
// Rows stored zero-based: a type on its file's first line (row 0) has no
// declaration header, as the rules expect.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/graph_rows.h"

namespace pattern_reasoning {

struct SignalRow {
  std::string node_id;
  std::string signal;
  std::string value;
  double confidence = 1.0;
  bool operator==(const SignalRow&) const = default;
};

using NodeRecord = datalog_store::NodeEntry;
using EdgeRecord = datalog_store::EdgeEntry;
// file_path as stored -> the whole text of the file; absent: unreadable.
using FileTexts = std::unordered_map<std::string, std::string>;

std::vector<SignalRow> extract_signals(const std::vector<NodeRecord>& nodes, const std::vector<EdgeRecord>& edges,
                                       const FileTexts& files);

namespace signals {

enum class Family { Rust, TypeScript };

std::string declaration_header(const NodeRecord& node, const FileTexts& files);
bool is_public_member(const NodeRecord& method, Family family, const FileTexts& files);
bool returns_own_type(const NodeRecord& method, const NodeRecord& type, Family family, const FileTexts& files);
bool is_constructor_name(std::string_view name, Family family);
std::string_view strip_leading_modifiers(std::string_view text, const std::vector<std::string_view>& prefixes);
bool is_identifier(std::string_view text);
// XMLClient -> xmlclient; ConnectionPool -> connection, pool.
std::vector<std::string> name_words(std::string_view name);
bool starts_upper_case(std::string_view text);

}  // namespace signals
}  // namespace pattern_reasoning
