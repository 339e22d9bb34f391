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
#include <cstdint>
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

// A C function head of a file's text: its name, its lines (one-based, the
// first through the one closing the parameter list) and its first line,
// trimmed. By the same rule as the C declarations of a diff.
struct CHead {
  std::string name;
  std::uint32_t start_line = 0, end_line = 0;
  std::string first_line;
};
std::vector<CHead> c_function_heads(std::string_view file, std::string_view text);

// The heads of `old_text` that span lines and of which a line below the
// first is among `removed` (old lines, one-based) while the first is not:
// a parameter added or changed on a later line, which the diff's lines do
// not show as a declaration. "signature_changed" when `new_text` still has
// a head of the name, else "removed"; `file` names both.
std::vector<ContractChange> c_heads_changed_below_their_first_line(std::string_view file, std::string_view old_text,
                                                                    std::string_view new_text,
                                                                    const std::vector<std::uint32_t>& removed);

// The same for "git diff -U0 <base>..<head>" run in `dir`, with the C
// heads changed below their first line (both texts read from git) after
// the diff's own; the git errors of the diff readers.
base::Result<std::vector<ContractChange>> changed_symbols(const std::filesystem::path& dir,
                                                          std::string_view base_ref, std::string_view head_ref);

}  // namespace analyze
