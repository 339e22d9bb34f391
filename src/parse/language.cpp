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

namespace {

bool is_name_char(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// `word` as the line's first word, and what follows it after white space
// (npos when nothing does or the word is only a longer name's start).
std::size_t after_word(std::string_view line, std::string_view word) {
  if (!line.starts_with(word) || (line.size() > word.size() && is_name_char(line[word.size()])))
    return std::string_view::npos;
  std::size_t at = word.size();
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at < line.size() ? at : std::string_view::npos;
}

// `namespace x {`, `namespace {`, `namespace a::b` (its brace on the next
// line); a C variable named `namespace` is followed by an operator.
bool opens_namespace(std::string_view line) {
  const std::size_t at = after_word(line, "namespace");
  return at != std::string_view::npos && (line[at] == '{' || is_name_char(line[at]));
}

bool opens_template(std::string_view line) {
  const std::size_t at = after_word(line, "template");
  return at != std::string_view::npos && line[at] == '<';
}

// `class Name` followed by a body, a base list, `final` or `;`: C has no
// such declaration (a C variable named `class` is never followed by a name).
bool opens_class(std::string_view line) {
  std::size_t at = after_word(line, "class");
  if (at == std::string_view::npos) return false;
  const std::size_t name = at;
  while (at < line.size() && (is_name_char(line[at]) || line[at] == ':')) ++at;
  if (at == name) return false;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at == line.size() || line[at] == '{' || line[at] == ':' || line[at] == ';' ||
         line.substr(at).starts_with("final");
}

}  // namespace

Language header_language(std::string_view source) {
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (opens_namespace(line) || opens_template(line) || opens_class(line))
      return Language::Cpp;
  }
  return Language::C;
}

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
