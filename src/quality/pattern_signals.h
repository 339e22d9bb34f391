// Design signals: small checkable facts about every Rust, TypeScript /
// JavaScript and Python type of the graph (method and field counts, fan-in and
// instantiation sites, static self storage, builder, factory, observer and
// shared-resource hints), which the candidate rules combine into pattern
// instances.
//
// Pure computation over the node records, edge records and file texts the
// reasoning pass hands in; what differs by language is in the tables of
// pattern_family_rules.h. Evidence comes from the graph and from the
// type's file read line by line with fixed text patterns, not a parser.
// Rows stored zero-based: a type on its file's first line (row 0) has no
// declaration header, as the rules expect.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/text.h"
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
// The whole text of one file, and its lines split on first use: the
// signals read a header or a body for every method of a file, and
// splitting the whole file for each of them made the pass cost most of a
// full index run. A copy splits again (its lines would point into the
// original's text).
class FileText {
 public:
  FileText(std::string text) : text_(std::move(text)) {}  // NOLINT: texts convert
  FileText(const char* text) : text_(text) {}             // NOLINT: texts convert
  FileText(const FileText& other) : text_(other.text_) {}
  FileText& operator=(const FileText& other) {
    text_ = other.text_;
    lines_.reset();
    return *this;
  }

  const std::string& text() const { return text_; }
  const std::vector<std::string_view>& lines() const {
    if (!lines_) lines_ = base::split_lines(text_);
    return *lines_;
  }

 private:
  std::string text_;
  mutable std::optional<std::vector<std::string_view>> lines_;
};

// file_path as stored -> the file; absent: unreadable.
using FileTexts = std::unordered_map<std::string, FileText>;

// The node kinds that get design signals (classes, structs, enums, services…).
bool is_type_kind(std::string_view node_type);

std::vector<SignalRow> extract_signals(const std::vector<NodeRecord>& nodes, const std::vector<EdgeRecord>& edges,
                                       const FileTexts& files);

namespace signals {

enum class Family { Rust, TypeScript, Python };

// The family a file's types are read as; none for the languages the
// pattern rules do not read.
std::optional<Family> family_of(std::string_view path);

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
