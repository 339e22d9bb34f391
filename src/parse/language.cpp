// Extension table of the languages; see language.h.
#include "parse/language.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

namespace parser {
namespace {

// (`.inl`, `.ipp`, `.tpp` and `.tcc` hold the bodies of a C++ header's
// templates and inline functions, included at its end: GLM's `.inl`,
// TagLib's `.tcc`. A `.pyi` stub declares a Python module's names with
// their types, beside the module or in place of a compiled one.)
constexpr std::array<std::pair<std::string_view, Language>, 38> kExtensions{{
    {"py", Language::Python},     {"pyi", Language::Python},     {"js", Language::JavaScript}, {"mjs", Language::JavaScript},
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
    {"inl", Language::Cpp},       {"ipp", Language::Cpp},       {"tpp", Language::Cpp},
    {"tcc", Language::Cpp},
}};

// Indexed by the numeric value of Language, so the order and the count must follow the enum,
// Unknown last. A name missing from the middle would shift those after it.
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
  // The longest extension in the table has five letters, so the length check above turns away
  // nothing that could match; it only bounds this copy.
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& [ext, language] : kExtensions)
    if (ext == lower) return language;
  return Language::Unknown;
}

Language language_from_shebang(std::string_view text) {
  if (!text.starts_with("#!")) return Language::Unknown;
  // The text opens with "#!", so a line break is found at index 2 or later and the subtraction
  // can't wrap. With no line break, find gives npos and the byte limit decides.
  text = text.substr(2, std::min(text.find('\n'), kShebangBytes) - 2);
  // A carriage return counts as a blank, so a line ending in "\r\n" still gives "/bin/sh" and not
  // a name with a stray last character.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < text.size();) {
    while (at < text.size() && blank(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && !blank(text[end])) ++end;
    // Blanks at the end of the line leave an empty stretch, which is not a word.
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end;
  }
  auto base_name = [](std::string_view word) {
    std::size_t slash = word.rfind('/');
    return slash == std::string_view::npos ? word : word.substr(slash + 1);
  };
  // For "/usr/bin/env -S python3 -u" the index steps past env and "-S" and stops at "python3"; the
  // words after the program are not looked at.
  std::size_t at = 0;
  // `env` runs the program it names after its options and assignments.
  if (!words.empty() && base_name(words[0]) == "env")
    for (++at; at < words.size() && (words[at].starts_with('-') || words[at].find('=') != std::string_view::npos);)
      ++at;
  // Reached by a bare "#!" and by an env that names no program.
  if (at >= words.size()) return Language::Unknown;
  std::string_view program = base_name(words[at]);
  // python3.11, lua5.4, php8.2: the version is no part of the language.
  while (!program.empty() && ((program.back() >= '0' && program.back() <= '9') || program.back() == '.'))
    program.remove_suffix(1);
  static constexpr std::array<std::pair<std::string_view, Language>, 13> kInterpreters{{
      {"sh", Language::Bash},   {"bash", Language::Bash},      {"dash", Language::Bash},
      {"ash", Language::Bash},  {"ksh", Language::Bash},       {"mksh", Language::Bash},
      {"python", Language::Python}, {"node", Language::JavaScript}, {"nodejs", Language::JavaScript},
      {"ruby", Language::Ruby}, {"php", Language::Php},        {"lua", Language::Lua},
      {"luajit", Language::Lua},
  }};
  // The name must match whole once its version is cut off: "python3.11" loses "11", "." and "3"
  // and matches "python", while a shell not in the table gives Unknown.
  for (const auto& [name, language] : kInterpreters)
    if (name == program) return language;
  return Language::Unknown;
}

namespace {

// The mutex guards by_path. The flag goes from false to true once and is never reset, so it can be
// read without the lock.
struct RememberedScripts {
  std::shared_mutex mutex;
  std::unordered_map<std::string, Language> by_path;
  // (Most processes meet no such script: the lookups then take no lock.)
  std::atomic<bool> any = false;
};

// A function's static is built on first use, and by one thread only even when several arrive
// together.
RememberedScripts& remembered_scripts() {
  static RememberedScripts scripts;
  return scripts;
}

bool names_an_extension(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A leading dot starts a hidden file's name rather than an extension, so ".profile" has none.
  // Dots in directories don't count either, as only the part after the last slash is searched.
  return dot != std::string_view::npos && dot > 0;
}

}  // namespace

void remember_script_language(std::string_view path, Language language) {
  // Uses the same test as the lookup, so a path that the lookup would refuse is never stored.
  if (language == Language::Unknown || names_an_extension(path)) return;
  RememberedScripts& scripts = remembered_scripts();
  std::unique_lock lock(scripts.mutex);
  scripts.by_path.insert_or_assign(std::string(path), language);
  // Set after the insertion and with the lock still held. A reader that sees true then takes the
  // shared lock and finds the map complete; one that still sees false answers Unknown.
  scripts.any.store(true, std::memory_order_release);
}

Language remembered_script_language(std::string_view path) {
  RememberedScripts& scripts = remembered_scripts();
  if (!scripts.any.load(std::memory_order_acquire) || names_an_extension(path)) return Language::Unknown;
  std::shared_lock lock(scripts.mutex);
  // The map is keyed by std::string and has no lookup by view, hence the copy.
  auto found = scripts.by_path.find(std::string(path));
  return found == scripts.by_path.end() ? Language::Unknown : found->second;
}

std::string_view usual_extension(Language language) {
  // The first entry of a language wins, so the order of kExtensions matters: "py" stands before
  // "pyi", "c" before "h", "cc" before the other C++ ones. Putting a new extension ahead of these
  // changes what remembered scripts are compared as.
  for (const auto& [extension, known] : kExtensions)
    if (known == language) return extension;
  return {};
}

std::string_view language_name(Language language) {
  return kNames[static_cast<std::size_t>(language)];
}

bool reads_call_sites(Language language) {
  switch (language) {
    case Language::Haskell: case Language::Swift: case Language::Dart: case Language::Scala: case Language::Zig:
      return false;
    // A language added to the enum counts as read until it is listed above, and so gets no note.
    default:
      return true;
  }
}

std::string call_sites_unread_note(Language language, std::string_view name) {
  if (reads_call_sites(language)) return {};
  // Opens with a line break so that it can be appended straight to a message.
  return "\nNote: cvn reads no call sites in " + std::string(language_name(language)) +
         " code, so the graph knows none of its calls: this is no sign that '" + std::string(name) +
         "' is unused or calls nothing. code_grep finds where the name is written.";
}

// The span points at a constant of static storage, so it stays valid for the whole run.
std::span<const Language> grammar_languages() { return kGrammarLanguages; }

}  // namespace parser
