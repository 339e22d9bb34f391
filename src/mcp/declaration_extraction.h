// Finding the declarations of a source file without a parser: one set of
// regular expressions per language group (Rust, Python, Go, and
// JavaScript/TypeScript for every other path), run over the text with its
// block comments removed. The breaking-changes tool and the edit verifier
// compare the lists of two versions of a file.
//
// The compiled expressions are built once per process, on first use, and
// read concurrently afterwards; every function here is otherwise pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mcp {

struct SymbolDecl {
  std::string name;
  // A normalised one-line form, such as "fn load(a: u32, b: &str,)".
  std::string signature;
  // "fn", "struct", "enum", "trait", "class", "interface" or "type".
  std::string_view kind;

  friend bool operator==(const SymbolDecl&, const SymbolDecl&) = default;
};

// The declarations in order of discovery, the first one of each (name,
// kind) pair only.
std::vector<SymbolDecl> extract_symbol_decls(std::string_view path, std::string_view text);

// The text without its /* ... */ comments; an unclosed comment drops the
// rest. Strings and line comments get no special treatment.
std::string strip_block_comments(std::string_view text);

// Every run of Unicode white space becomes one blank; the ends are trimmed.
std::string collapse_whitespace(std::string_view text);

}  // namespace mcp
