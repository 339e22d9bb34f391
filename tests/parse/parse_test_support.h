// Helpers for the parser tests: parse a text, and compact views of the
// result for table comparisons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "parse/parse_source_file.h"

namespace parse_testing {

inline parser::ParsedFile parse_ok(std::string_view path, std::string_view source) {
  auto result = parser::parse_source_file(path, source);
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message());
  return result ? std::move(*result) : parser::ParsedFile{};
}

// "KIND name parent line" per entity (FILE included), parent "-" when absent.
inline std::vector<std::string> entity_rows(const parser::ParsedFile& file) {
  std::vector<std::string> rows;
  for (const auto& e : file.entities)
    rows.push_back(std::string(parser::node_kind_label(e.kind)) + " " + e.name + " " +
                   e.parent.value_or("-") + " " + std::to_string(e.start_line));
  return rows;
}

// "caller -> callee @line" per call.
inline std::vector<std::string> call_rows(const parser::ParsedFile& file) {
  std::vector<std::string> rows;
  for (const auto& c : file.calls) rows.push_back(c.caller + " -> " + c.callee + " @" + std::to_string(c.line));
  return rows;
}

inline const parser::ParsedEntity* find_entity(const parser::ParsedFile& file, std::string_view name) {
  for (const auto& e : file.entities)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace parse_testing
