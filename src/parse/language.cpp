// Extension table of the languages; see language.h.
#include "parse/language.h"

#include <array>
#include <string>
#include <utility>

namespace parser {
namespace {

constexpr std::array<std::pair<std::string_view, Language>, 33> kExtensions{{
    {"py", Language::Python},     {"js", Language::JavaScript}, {"mjs", Language::JavaScript},
    {"ts", Language::TypeScript}, {"tsx", Language::Tsx},       {"jsx", Language::Tsx},
    {"rs", Language::Rust},       {"go", Language::Go},         {"php", Language::Php},
    {"cs", Language::CSharp},     {"java", Language::Java},     {"c", Language::C},
    {"h", Language::C},           {"cc", Language::Cpp},        {"cpp", Language::Cpp},
    {"cxx", Language::Cpp},       {"hpp", Language::Cpp},       {"hxx", Language::Cpp},
    {"rb", Language::Ruby},       {"sh", Language::Bash},       {"bash", Language::Bash},
    {"hs", Language::Haskell},    {"lhs", Language::Haskell},   {"jl", Language::Julia},
    {"ex", Language::Elixir},     {"exs", Language::Elixir},    {"swift", Language::Swift},
    {"lua", Language::Lua},       {"dart", Language::Dart},     {"sc", Language::Scala},
    {"scala", Language::Scala},   {"zig", Language::Zig},       {"astro", Language::Astro},
}};

constexpr std::array<std::string_view, 23> kNames{
    "Python", "JavaScript", "TypeScript", "Tsx",   "Rust",  "Go",    "Php",   "CSharp",
    "Java",   "C",          "Cpp",        "Ruby",  "Bash",  "Haskell", "Julia", "Elixir",
    "Swift",  "Lua",        "Dart",       "Scala", "Zig",   "Astro", "Unknown"};

constexpr std::array<Language, 21> kGrammarLanguages{
    Language::Python, Language::JavaScript, Language::TypeScript, Language::Tsx,
    Language::Rust,   Language::Go,         Language::Php,        Language::CSharp,
    Language::Java,   Language::C,          Language::Cpp,        Language::Ruby,
    Language::Bash,   Language::Haskell,    Language::Julia,      Language::Elixir,
    Language::Swift,  Language::Lua,        Language::Dart,       Language::Scala,
    Language::Zig};

}  // namespace

Language language_from_extension(std::string_view extension) {
  // Only ASCII letters occur in the table, so ASCII lower-casing decides the
  // same as full Unicode lower-casing would.
  if (extension.size() > 8) return Language::Unknown;
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [ext, language] : kExtensions)
    if (ext == lower) return language;
  return Language::Unknown;
}

std::string_view language_name(Language language) {
  return kNames[static_cast<std::size_t>(language)];
}

std::span<const Language> grammar_languages() { return kGrammarLanguages; }

}  // namespace parser
