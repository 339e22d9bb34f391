// The declarations of a source text as the project's own parser finds them
// (every language with a grammar, `obj.method = function (...)`
// assignments and C++ `Class::method` definitions included), each with
// its head: the text from where the declaration starts up to its body,
// white space collapsed ("res.status = function status(code, message)",
// "int Foo::bar(int x) const", "def run(self, code: CodeType) -> None").
// The change tools compare the heads of two versions of a file: a head
// that differs is a changed signature, one that is gone a removal.
//
// Pure; safe from any thread (the parser cache is per thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace handlers_git {

struct DeclarationHead {
  std::string name;
  std::string kind;  // the stored node kind: "FUNCTION", "METHOD", "CLASS", ...
  std::string head;
  std::int64_t line = 0;  // one-based
  // The class-like declaration around it ("Headers" for its `get`); empty
  // at the top of the file. Two classes' methods of one name are two
  // declarations.
  std::string owner;
  // Inside a named function's or method's body (a closure, a local
  // class): that function's own business, no part of what callers see.
  bool local = false;
  // The head as written, less its comments and the comma closing its
  // parameter list: two spellings of one signature read alike.
  std::string signature;
  // The signature as two versions are compared: in JavaScript and
  // TypeScript, less the names of its parameters (`_` for each), which no
  // caller writes. Elsewhere the signature itself.
  std::string compared;
};

// True when the path's language has a grammar the parser reads.
bool has_declaration_parser(std::string_view path);

// In text order; empty for a text the parser cannot read.
std::vector<DeclarationHead> declaration_heads(std::string_view path, std::string_view text);

// Which declaration of `after` each one of `before` became, one to one:
// first those of the same owner, name, kind and head (unchanged, wherever
// they now stand), then the rest of each owner, name and kind in order
// (overloads keep their order). `npos` for a declaration that is gone.
std::vector<size_t> match_declarations(const std::vector<DeclarationHead>& before,
                                       const std::vector<DeclarationHead>& after);

// One declaration written again elsewhere (moved to another file): the same
// owner, name, kind and head. Two classes' methods of one head (every
// `__init__(self)`) are two declarations.
bool same_declaration(const DeclarationHead& a, const DeclarationHead& b);

// Per declaration of `after`, whether match_declarations paired none of
// `before` with it: what the change added to that file.
std::vector<bool> unpaired_after(const std::vector<size_t>& matched, std::size_t after_count);

}  // namespace handlers_git
