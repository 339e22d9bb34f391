// The public declarations whose contract a change between two refs breaks:
// removed, or with their declaration line rewritten. Read from the diff
// text alone with one pattern per language family, so it also sees symbols
// the index does not know. The impact report lists them as breaking
// changes; the conductor's pre-merge gate asks for a branch's.
//
// The patterns are the program's own (PCRE2), compiled once per process.
// Safe from any thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace analyze {

// One removed declaration line.
struct ContractChange {
  std::string name;
  std::string kind;    // "fn", "struct", "class", "def", ...; "func" for Go
  std::string file;    // the diff's path (relative to the repository)
  std::string lang;    // "rust", "ts", "python", "go" or "c"
  std::string line;    // the removed line without its "-", trimmed
  std::string change;  // "signature_changed" or "removed"
  friend bool operator==(const ContractChange&, const ContractChange&) = default;
};

inline constexpr std::size_t max_contract_changes = 25;

// "rust", "ts", "python", "go" or "c" (C sources and headers) from the text
// after the path's last "." (compared exactly); none for any other
// extension.
std::optional<std::string> language_of_path(std::string_view path);

// The contract changes of a -U0 diff text, the first 25 in diff order. A
// declaration counts as "added again" (so "signature_changed") only when
// the same file adds a declaration of the same name.
std::vector<ContractChange> contract_changes_of_diff(std::string_view diff_text);

// The same for "git diff -U0 <base>..<head>" run in `dir`; the git errors
// of the diff readers.
base::Result<std::vector<ContractChange>> changed_symbols(const std::filesystem::path& dir,
                                                          std::string_view base_ref, std::string_view head_ref);

}  // namespace analyze
