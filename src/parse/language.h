// The language of a source file, chosen from its extension alone.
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

std::string_view language_name(Language language);

// Every language that is parsed with a grammar (Astro and Unknown are not).
std::span<const Language> grammar_languages();

}  // namespace parser
