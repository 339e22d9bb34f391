// The language of a source file, chosen from its extension, or for a
// script with none (`bin/deploy`, git's `git-sh-setup`) from the
// interpreter its first line names.
//
// The tag order is fixed (stored and compared as one byte); the debug name
// is the text used in messages ("Parser not available for Rust").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace parser {

enum class Language : std::uint8_t {
  Python, JavaScript, TypeScript, Tsx, Rust, Go, Php, CSharp, Java, C, Cpp, Ruby, Bash,
  Haskell, Julia, Elixir, Swift, Lua, Dart, Scala, Zig, Astro, Unknown,
};

// Whole-text match of the lower-cased extension (no dot); no match is Unknown.
Language language_from_extension(std::string_view extension);

// The language of the interpreter a script's `#!` line names (`#!/bin/sh`,
// `#!/usr/bin/env -S python3 -u`, `#!/usr/bin/lua5.4`): the shells of the
// sh family, python, node, ruby, php and lua, any version; Unknown for
// text that opens with no such line. Reads the first line only.
Language language_from_shebang(std::string_view text);

// How many of a file's first bytes language_from_shebang needs at most.
inline constexpr std::size_t kShebangBytes = 256;

// The scripts of no extension that a walk took in by their `#!` line, by
// stored path ("./bin/deploy"): the graph's readers (the call resolver,
// the writer) know a file by its path alone, which says nothing of such a
// script's language. Kept for the process; safe from any thread.
void remember_script_language(std::string_view path, Language language);
// Unknown for a path that names an extension or that no walk remembered.
Language remembered_script_language(std::string_view path);
// The extension a language's files usually carry ("sh" of Bash, "py"),
// which a remembered script is compared as; "" for Unknown.
std::string_view usual_extension(Language language);

std::string_view language_name(Language language);

// Whether the walker of the language records call sites. Haskell, Swift,
// Dart, Scala and Zig give definitions and imports only, so the graph
// holds no call of their code: "no callers" there says nothing.
bool reads_call_sites(Language language);

// The note that goes with an empty list of callers or callees of a
// definition in such a language ("" for the others).
std::string call_sites_unread_note(Language language, std::string_view name);

// Every language that is parsed with a grammar (Astro and Unknown are not).
std::span<const Language> grammar_languages();

}  // namespace parser
