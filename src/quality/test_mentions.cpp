// See test_mentions.h.
#include "quality/test_mentions.h"

#include <cctype>
#include <charconv>
#include <utility>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "parse/call_rules.h"
#include "parse/comment_blanking.h"
#include "parse/import_bindings.h"
#include "parse/line_base.h"
#include "quality/pattern_signals.h"
#include "quality/test_coverage.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/symbol_nodes.h"
#include "tools/refactor/refactor_common.h"

namespace handlers_quality {
namespace {

// The test-file names of each language the index reads, then the folders
// that hold tests whatever their files are called (as the coverage tool
// takes them): C++, Java or C# tests are found as TypeScript ones are.
constexpr std::string_view kTestGlobs[] = {
    "*.spec.ts", "*.spec.tsx", "*.spec.js", "*.spec.jsx", "*.test.ts", "*.test.tsx", "*.test.js",
    "*.test.jsx", "*_test.go", "*_test.py", "test_*.py", "*.spec.rs", "*_spec.rb", "*_test.rb",
    "*_test.rs", "*_test.c", "*_test.cc", "*_test.cpp", "*_test.cxx", "*_unittest.cc", "*_unittest.cpp",
    "*Test.java", "*Tests.java", "*Test.kt", "*Tests.kt", "*Test.scala", "*Spec.scala", "*Test.cs",
    "*Tests.cs", "*Test.php", "*Tests.swift", "**/test/**", "**/tests/**", "**/spec/**", "**/__tests__/**"};

// A file of data under a test folder (an expected output, a fixture's
// input): it names a symbol, but runs nothing.
bool is_data_file(std::string_view file) {
  const std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || file.find('/', dot) != std::string_view::npos) return false;
  const std::string extension = base::ascii_lower(file.substr(dot + 1));
  for (std::string_view data : {"json", "toml", "yaml", "yml", "txt", "md", "csv", "ini", "cfg", "lock", "snap", "xml"})
    if (extension == data) return true;
  return false;
}

struct Mention {
  std::uint32_t line = 0;
  std::string text;
};

// The line number before the first ":" of an rg line: digits, one "+"
// allowed in front, within 32 bits. Context and separator lines give none.
std::optional<std::pair<std::uint32_t, std::string>> parse_match(std::string_view line) {
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view number = line.substr(0, colon);
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty()) return std::nullopt;
  for (char c : number)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return std::pair{value, std::string(line.substr(colon + 1))};
}

std::string_view trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// A line that is only a comment: `#` in the languages that comment so
// (a C file's `#include` is code), `//`, `/*` or a block comment's `*`
// elsewhere.
bool is_comment_line(std::string_view file, std::string_view text) {
  const std::string_view code = trimmed(text);
  const bool hashes = file.ends_with(".py") || file.ends_with(".rb") || file.ends_with(".sh");
  if (hashes) return code.starts_with('#');
  return code.starts_with("//") || code.starts_with("/*") || code.starts_with('*');
}

bool is_word_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 || c == '_' || std::isalnum(byte);
}

// How a test file's strings and comments are read, for the languages whose
// strings the blanking reads right: none for the others, whose rg lines
// stay as they are (a Rust lifetime `'a`, a C++ raw string `R"(...)"` or a
// shell's quoting would be read out of step, and code taken for text).
std::optional<parser::CommentStyle> string_style_of(std::string_view file) {
  using parser::Language;
  switch (parser::language_of_path(file)) {
    case Language::Python:
      return parser::CommentStyle::Python;
    case Language::JavaScript: case Language::TypeScript: case Language::Tsx: case Language::Go:
    case Language::Java: case Language::C:
      return parser::CommentStyle::CFamily;
    default:
      return std::nullopt;
  }
}

// The one-based lines of a test file where code (no string, no comment,
// a docstring's example included) holds `name` as a whole word: a test
// that gives its code as text (`self.flakes('from x import Importation')`,
// `t.Errorf("Decode failed: %s", err)`) names it to a reader, but runs
// nothing of it. None when the file cannot be read or its language's
// strings are not read, which leaves rg's lines as they are.
std::optional<std::vector<bool>> code_lines_naming(const std::filesystem::path& file,
                                                   const std::vector<std::string>& names) {
  const std::optional<parser::CommentStyle> style = string_style_of(file.string());
  if (!style) return std::nullopt;
  auto text = base::read_file(file);
  if (!text) return std::nullopt;
  const std::string code = parser::blank_comments_and_strings(*text, *style);
  const std::vector<std::string_view> lines = base::split_lines(code);
  std::vector<bool> naming(lines.size() + 1, false);
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string_view line = lines[at];
    for (const std::string& name : names)
      for (std::size_t found = line.find(name); found != std::string_view::npos && !naming[at + 1];
           found = line.find(name, found + 1))
        if ((found == 0 || !is_word_byte(line[found - 1])) &&
            (found + name.size() == line.size() || !is_word_byte(line[found + name.size()])))
          naming[at + 1] = true;
  }
  return naming;
}

// Whether every `x.name` of `line` has a module's name for `x`: a call of
// the module's function (`toml.Decode(s, &v)`), where a member is asked.
bool only_module_functions(std::string_view line, std::string_view name, const std::set<std::string>& modules) {
  bool any = false;
  for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
    if (at + name.size() < line.size() && is_word_byte(line[at + name.size()])) continue;
    std::size_t before = at;
    while (before > 0 && (line[before - 1] == ' ' || line[before - 1] == '\t')) --before;
    if (before == 0 || (line[before - 1] != '.' && line[before - 1] != '>' && line[before - 1] != ':')) continue;
    if (line[before - 1] != '.') return false;  // `p->name`, `p:name`: an object's
    std::size_t end = before - 1;
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    std::size_t start = end;
    while (start > 0 && is_word_byte(line[start - 1])) --start;
    // (`a.b.name` or `f().name`: the receiver is a value, not a module's name.)
    if (start == end || (start > 0 && line[start - 1] == '.') || !modules.contains(std::string(line.substr(start, end - start))))
      return false;
    any = true;
  }
  return any;
}

// The files whose imports may give a name a second one (`from m import f
// as g`, `import { f as g }`, `use m::f as g`).
constexpr std::string_view kAliasingGlobs[] = {"*.py", "*.pyi", "*.ts", "*.tsx", "*.js", "*.jsx", "*.mjs",
                                               "*.cjs", "*.rs"};
// At most so many second names are searched for beside the name.
constexpr std::size_t kMaxAliases = 8;

// The second names the project's imports and exports give `name`: a test
// that imports it under another name (`from mylib.core import
// compute_total as ct`), or from a package that hands it on so (`export {
// getIconByMime as getFileTypeIcon }`), calls it only by that name. Only
// a line that imports or exports, or one that continues such a list
// (`    compute_total as ct,`), gives one: `with lock as held` and `except
// Error as e` do not.
std::vector<std::string> import_aliases(const std::filesystem::path& root, std::string_view name) {
  std::vector<std::string> search = {"--no-filename", "--no-line-number", "-e",
                                     handlers_refactor::rg_word_pattern(name) + "\\s+as\\s+[A-Za-z_$]"};
  for (std::string_view glob : kAliasingGlobs) {
    search.emplace_back("--glob");
    search.emplace_back(glob);
  }
  // (A dependency folder's imports name its own functions, not the project's.)
  for (std::string_view folder : {"!node_modules", "!.cvn"}) {
    search.emplace_back("--glob");
    search.emplace_back(folder);
  }
  search.emplace_back("--");
  search.emplace_back(".");
  std::vector<std::string> aliases;
  auto found = handlers_refactor::run_rg(root, search);
  if (!found) return aliases;
  for (const std::string& text : handlers_refactor::output_lines(found->stdout_text)) {
    const std::string_view line = trimmed(text);
    const bool listing = line.starts_with("from ") || line.starts_with("import ") || line.starts_with("export ") ||
                         line.starts_with("use ") || line.starts_with(name) || line.starts_with('{');
    if (!listing) continue;
    for (std::size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
      if ((at > 0 && is_word_byte(line[at - 1])) || (at + name.size() < line.size() && is_word_byte(line[at + name.size()])))
        continue;
      std::string_view rest = line.substr(at + name.size());
      const auto blank = [](std::string_view text) {
        std::size_t n = 0;
        while (n < text.size() && (text[n] == ' ' || text[n] == '\t')) ++n;
        return n;
      };
      std::size_t gap = blank(rest);
      if (gap == 0 || !rest.substr(gap).starts_with("as")) continue;
      rest.remove_prefix(gap + 2);
      gap = blank(rest);
      if (gap == 0) continue;
      rest.remove_prefix(gap);
      std::size_t end = 0;
      while (end < rest.size() && (is_word_byte(rest[end]) || rest[end] == '$')) ++end;
      const std::string alias(rest.substr(0, end));
      if (alias.empty() || alias == name || std::ranges::find(aliases, alias) != aliases.end()) continue;
      aliases.push_back(alias);
      if (aliases.size() == kMaxAliases) return aliases;
    }
  }
  return aliases;
}

struct QualifiedName {
  std::string owner, member;
};

// Where the last `::` or `.` of a name starts, and its width.
std::pair<std::size_t, std::size_t> last_separator(std::string_view name) {
  const std::size_t colons = name.rfind("::");
  const std::size_t dot = name.rfind('.');
  if (colons != std::string_view::npos && (dot == std::string_view::npos || colons > dot)) return {colons, 2};
  return {dot, 1};
}

// `Class::method` (or `Class.method`) as its last owner and the member's
// name, when both are plain names; nothing for a bare name.
std::optional<QualifiedName> split_qualified(std::string_view name) {
  const auto [at, width] = last_separator(name);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view owner = name.substr(0, at);
  const std::string_view member = name.substr(at + width);
  if (const auto [before, before_width] = last_separator(owner); before != std::string_view::npos)
    owner.remove_prefix(before + before_width);
  if (!parser::is_identifier(owner) || !parser::is_identifier(member)) return std::nullopt;
  return QualifiedName{std::string(owner), std::string(member)};
}

// Where the graph defines a function, method or class of exactly this
// name, as "./file:line" (one-based); none when it defines none. No graph
// open, or a failed read, leaves the plain text rule.
std::optional<std::set<std::string>> symbol_definitions(mcp::McpServerState& state, const std::string& name) {
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::nullopt;
  auto rows = access->backend->nodes_named_or_with_ids({name}, {});
  if (!rows) return std::nullopt;
  std::optional<std::set<std::string>> lines;
  for (const backend::NodeRow& row : *rows)
    if (row.name == name && (is_function_kind(row.node_type) || pattern_reasoning::is_type_kind(row.node_type))) {
      if (!lines) lines.emplace();
      lines->insert(fmt::format("{}:{}", row.file_path, graph::display_line(row.start_line, row.node_type)));
    }
  return lines;
}

// The names `file` (a path as rg prints it, "./a_test.go") binds to whole
// modules, read from its imports in the graph.
std::set<std::string> module_names_of(mcp::McpServerState& state, const std::string& file) {
  std::set<std::string> names;
  auto access = handlers_core::lock_backend(state);
  if (!access) return names;
  auto rows = access->backend->nodes_of_files({file});
  if (!rows) return names;
  const parser::Language language = parser::language_of_path(file);
  for (const backend::NodeRow& row : *rows) {
    if (row.node_type != "IMPORT") continue;
    for (const parser::ImportBinding& binding : parser::import_bindings(language, row.name))
      if (!binding.local.empty() && binding.local != "*" && !binding.default_export &&
          (binding.member.empty() || binding.member == "*"))
        names.insert(binding.local);
  }
  return names;
}

}  // namespace

mcp::ToolResult code_test_for(const std::filesystem::path& root, const nlohmann::json& arguments,
                              bool as_symbol, std::string_view searched, const SymbolReading* reading) {
  // An empty name would list every line of every test file.
  auto asked = handlers_core::required_name(arguments, "name");
  if (!asked) return std::unexpected(asked.error());
  const std::string name = searched.empty() ? *asked : std::string(searched);
  const bool include_code = handlers_core::boolean_or(arguments, "include_code", false);
  // A test calls a method through an object (`writer->commit()`), never
  // by the name `AtomicFileWriter::commit` the graph gives it: the files
  // that name the class are searched for the method's own name.
  const std::optional<QualifiedName> qualified =
      as_symbol && searched.empty() ? split_qualified(name) : std::nullopt;
  // (There, a call of it: the bare word `context` is as often a header's
  // path or a message's text.)
  // A member named through its owner ("Pool.drain", searched by its own
  // name) is reached through an object or its class (`pool.drain()`,
  // `dec.Decode(v)`, `$p->drain()`, `Pool::drain()`, Lua's `p:drain()`): a
  // bare call of the name is another function's, a module-level namesake's.
  const bool member_access = as_symbol && !searched.empty();
  // A symbol is looked for under the second names imports give it too.
  std::vector<std::string> words = {qualified ? qualified->member : name};
  std::vector<std::string> aliases;
  if (as_symbol && !qualified && !member_access) aliases = import_aliases(root, name);
  words.insert(words.end(), aliases.begin(), aliases.end());
  std::string any_word;
  for (const std::string& word : words) any_word += (any_word.empty() ? "" : "|") + handlers_refactor::escape_pattern(word);
  const std::string pattern =
      qualified       ? "\\b" + handlers_refactor::escape_pattern(qualified->member) + "\\s*\\("
      : member_access ? "(?:\\.|->|:)\\s*" + handlers_refactor::escape_pattern(name) + "\\b"
                      : any_word;
  const std::string file_pattern = qualified ? handlers_refactor::escape_pattern(qualified->owner) : pattern;
  const std::string context = include_code ? "2" : "0";

  // Groups in the order their files were first found.
  std::vector<std::pair<std::string, std::vector<Mention>>> groups;
  auto group_of = [&](const std::string& file) -> std::vector<Mention>& {
    for (auto& [path, mentions] : groups)
      if (path == file) return mentions;
    return groups.emplace_back(file, std::vector<Mention>{}).second;
  };
  std::size_t found = 0;
  // One listing for every glob (each file once, however many it matches).
  std::vector<std::string> listing = {"--line-number", "--files-with-matches", "-e", file_pattern};
  // A symbol is named by itself: `get` inside `getter` names another
  // function, which the test reaches instead.
  if (as_symbol && !member_access) listing.emplace_back("--word-regexp");
  for (std::string_view glob : kTestGlobs) {
    listing.emplace_back("--glob");
    listing.emplace_back(glob);
  }
  listing.emplace_back("--");
  listing.emplace_back(".");
  if (auto listed = handlers_refactor::run_rg(root, listing)) {
    for (const std::string& file : handlers_refactor::output_lines(listed->stdout_text)) {
      if (file.empty() || (as_symbol && is_data_file(file))) continue;
      std::vector<std::string> search = {"--line-number", "--context", context, "-e", pattern};
      if (as_symbol && !qualified && !member_access) search.emplace_back("--word-regexp");
      search.emplace_back("--");
      search.emplace_back(file);
      auto searched = handlers_refactor::run_rg(root, search);
      if (!searched) continue;
      // (The file is read apart for its strings, which may span lines.)
      const std::optional<std::vector<bool>> code_lines =
          as_symbol ? code_lines_naming(root / file, words) : std::nullopt;
      const std::set<std::string> modules =
          member_access && reading && reading->module_names ? reading->module_names(file) : std::set<std::string>{};
      for (const std::string& line : handlers_refactor::output_lines(searched->stdout_text)) {
        auto match = parse_match(line);
        if (!match) continue;
        // A comment names the symbol but runs nothing of it, nor does a string.
        if (as_symbol && is_comment_line(file, match->second)) continue;
        if (code_lines && (match->first >= code_lines->size() || !(*code_lines)[match->first])) continue;
        // A test file's own definition of the name (a helper, a fake's
        // method) is no test of the symbol.
        if (reading && reading->definitions.contains(fmt::format("{}:{}", file, match->first))) continue;
        if (!modules.empty() && only_module_functions(match->second, name, modules)) continue;
        group_of(file).push_back({match->first, std::move(match->second)});
        ++found;
      }
    }
  }
  if (found == 0)
    return fmt::format(
        "No tests found for `{}`.\n\nSearched patterns: *.spec.ts, *.test.ts, *_test.go, *_test.py, etc.\n\n**Tip:** "
        "This function may need tests!",
        *asked);
  std::string text = fmt::format("## Tests for `{}`\n\n", *asked);
  if (name != *asked) text += fmt::format("(test lines naming `{}`)\n\n", name);
  if (!aliases.empty()) {
    std::string named;
    for (const std::string& alias : aliases) named += (named.empty() ? "`" : ", `") + alias + "`";
    text += fmt::format("(and the lines naming {}, the name{} the project's imports give it)\n\n", named,
                        aliases.size() == 1 ? "" : "s");
  }
  for (const auto& [file, mentions] : groups) {
    if (mentions.empty()) continue;
    text += fmt::format("**{}**\n", file);
    for (const Mention& mention : mentions)
      text += include_code ? fmt::format("  {}:{} {}\n", file, mention.line, trimmed(mention.text))
                           : fmt::format("  \u2022 Line {}\n", mention.line);
    text += '\n';
  }
  return text;
}

mcp::ToolResult code_test_for(mcp::McpServerState& state, const nlohmann::json& arguments) {
  auto name = handlers_core::required_name(arguments, "name");
  if (!name) return std::unexpected(name.error());
  if (auto defined = symbol_definitions(state, *name)) {
    const SymbolReading reading{std::move(*defined), {}};
    return code_test_for(state.root, arguments, true, {}, &reading);
  }
  // "Environment.get_template", as code_get and code_callers take it: no
  // test writes the owner's name before the call (`env.get_template(..)`),
  // so the member of the owner is searched for by its own name.
  if (const auto parts = handlers_core::split_owner_member(*name);
      parts && handlers_core::owned_member_id(state, *name)) {
    auto defined = symbol_definitions(state, std::string(parts->member));
    const SymbolReading reading{defined ? std::move(*defined) : std::set<std::string>{},
                                [&state](const std::string& file) { return module_names_of(state, file); }};
    return code_test_for(state.root, arguments, true, parts->member, &reading);
  }
  return code_test_for(state.root, arguments, false);
}

}  // namespace handlers_quality
