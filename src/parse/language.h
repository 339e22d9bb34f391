// The language of a source file, chosen from its extension; a `.h` header
// holds C or C++, which its text tells.
//
// The tag order is fixed (stored and compared as one byte); the debug name
// is the text used in messages ("Parser not available for Rust").
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace parser {

enum class Language : std::uint8_t {
  Python, JavaScript, TypeScript, Tsx, Rust, Go, Php, CSharp, Java, C, Cpp, Ruby, Bash,
  Haskell, Julia, Elixir, Swift, Lua, Dart, Scala, Zig, Astro, Unknown,
};

// Whole-text match of the lower-cased extension (no dot); no match is Unknown.
Language language_from_extension(std::string_view extension);

// The language of a `.h` header's text: C++ when a line opens a namespace,
// a template or a class (`namespace x {`, `template <`, `class X {`),
// which no C declaration starts a line with; C otherwise.
Language header_language(std::string_view source);

std::string_view language_name(Language language);

// Every language that is parsed with a grammar (Astro and Unknown are not).
std::span<const Language> grammar_languages();

}  // namespace parser
