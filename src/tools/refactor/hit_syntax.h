// A second reading of the search hits that the line-local rules of the
// call-site scan take for calls, in the file's syntax tree: a hit inside a
// comment or a string that began on an earlier line (a doc comment's " *
// foo() - ..." line, a docstring), or the name of a function's own
// declaration where no keyword stands before it (C and C++ definitions and
// prototypes, Java, C# and Go methods), is no call site to rewrite.
//
// Not thread-safe: one reader per call of the tool; each file is parsed at
// most once, ahead on a few threads or when the first of its hits is asked
// about.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/cfg/fresh_parse.h"
#include "tools/refactor/propagate.h"

namespace handlers_refactor {

class HitSyntax {
 public:
  // Parses the files (path, content) not parsed yet, several at a time.
  void parse_ahead(const std::vector<std::pair<std::string, std::string_view>>& files);

  // What the tree says of `length` bytes at `row` (zero-based) and byte
  // `column` of `text`, the content of `path`: InComment, InString,
  // Definition, or Call when it says nothing else (no grammar for the path,
  // a tree with the hit in an error).
  HitClass class_of(const std::string& path, std::string_view text, std::uint64_t row, std::uint64_t column,
                    std::size_t length);

  // The same of a hit the line alone put in a string or a comment, where
  // the line may close one opened above it (`"""a b""".split()`, `*/
  // area(1)`): what the tree says, or `line_class` when it says nothing.
  HitClass recheck(const std::string& path, std::string_view text, std::uint64_t row, std::uint64_t column,
                   std::size_t length, HitClass line_class);

 private:
  // What the tree says; none without a grammar, or for a hit in an error.
  std::optional<HitClass> tree_class(const std::string& path, std::string_view text, std::uint64_t row,
                                     std::uint64_t column, std::size_t length);

  std::map<std::string, cfg::OwnedTree> trees_;
};

}  // namespace handlers_refactor
