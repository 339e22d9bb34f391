// The code a book covers, read from git rather than from the index: for
// each file the feature changed, the file's text and definitions at the
// book's base and head commits. Definitions are the entities a user would
// call code (classes, functions, methods, types, routes), never the
// statement-level nodes the analysis passes add, and they are matched
// between versions by a key that survives moved lines (graph ids of
// repeated names carry their start line).
//
// Capture keeps the definitions the feature added or changed; rollback
// restores the changed ones to their base text and removes the added
// ones; pull checks that what the feature relies on is present.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace ops {

struct Definition {
  std::string id;    // the graph's id for it in this version of the file
  std::string key;   // kind, enclosing scope, name and occurrence: stable across versions
  std::string name;  // as written
  std::uint64_t first_row = 0;  // 0-based, decorators included
  std::uint64_t last_row = 0;   // inclusive
  std::vector<std::string> callees;  // last segments of the names it calls
};

// The definitions of `text` read as the file `stored_path` ("./a.py"), in
// source order; none when the language is unknown or the text does not parse.
std::vector<Definition> definitions_in(std::string_view stored_path, std::string_view text);

// The text of rows [first, last] of `text`, each row ended by "\n" whatever
// its own terminator, so versions with other line ends compare equal.
std::string rows_text(std::string_view text, std::uint64_t first_row, std::uint64_t last_row);

// Whether each row of the text (the one after a final line break included)
// holds only white space.
std::vector<bool> blank_rows(std::string_view text);

const Definition* find_by_key(const std::vector<Definition>& definitions, std::string_view key);
const Definition* find_by_id(const std::vector<Definition>& definitions, std::string_view id);

struct FeatureFile {
  std::string stored_path;  // "./a.py", the graph's form
  std::string git_path;     // as git names it from the top of the work tree
  std::optional<std::string> base_text;  // none: the file is new
  std::optional<std::string> head_text;  // none: the feature deleted it
  std::vector<Definition> base;
  std::vector<Definition> head;
  // Per row of the head text, by git's diff: the base row it is unchanged
  // from, or none when the feature added it; empty when that is not known.
  std::vector<std::optional<std::uint64_t>> head_to_base;

  bool added_row(std::uint64_t head_row) const {
    return head_row < head_to_base.size() && !head_to_base[head_row].has_value();
  }

  // Whether a head definition is new or differs from its base version.
  bool changed(const Definition& head_definition) const;
};

// Fails when `commit` is not a commit of the repository at `root`.
base::Status check_commit(const std::filesystem::path& root, std::string_view commit);

// The files git lists as changed between `base` and `head` (restricted to
// `only` when that is not empty, by git's path), within the project at
// `root`, with both versions read. Files that are not UTF-8 text are left
// out. Fails when either commit cannot be read.
base::Result<std::vector<FeatureFile>> read_feature_files(const std::filesystem::path& root, std::string_view base,
                                                          std::string_view head,
                                                          const std::vector<std::string>& only = {});

}  // namespace ops
