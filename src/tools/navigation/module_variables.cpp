// See module_variables.h.
#include "tools/navigation/module_variables.h"

#include <algorithm>
#include <tuple>
#include <chrono>
#include <initializer_list>

#include <fmt/format.h>

#include "base/process.h"
#include "base/text.h"
#include "index/build_output.h"
#include "index/structure_cache.h"
#include "index/walk_filters.h"
#include "mcp/path_matching.h"
#include "parse/call_rules.h"
#include "tools/navigation/conventions.h"

namespace handlers_core {
namespace {

constexpr std::uint64_t kLongestStatement = 400;
constexpr std::size_t kOthersNamed = 5;

// A binding at the start of a line (module level: no indentation), in
// each language's form: `c_family` for C and C++, whose declarations name
// a type first, any other for the rest. `$` is escaped for the regex, the
// rest of an identifier is literal, and the name ends where no identifier
// character follows (`\b` fails after a name ending in `$`).
std::string binding_pattern(std::string_view name, bool c_family) {
  std::string n;
  for (char c : name) n += c == '$' ? std::string("\\$") : std::string(1, c);
  // A file-scope declaration ending in the name, then its array bounds,
  // attributes, initialiser or semicolon (never a `(`).
  if (c_family) return fmt::format("^[A-Za-z_][\\w\\s*&:<>,]*[\\s*&]{0}\\s*(?:\\[[^\\]]*\\]\\s*)*(?:__\\w+\\s*)*(?:=|;|\\{{|$)", n);
  return fmt::format(
      "^(?:{0}\\s*(?::[^=]*)?=[^=]"                                               // Python
      "|(?:export\\s+)?(?:declare\\s+)?(?:const|let|var)\\s+{0}{1}"            // JavaScript, TypeScript
      "|(?:var|const)\\s+{0}{1}"                                                 // Go
      "|(?:pub(?:\\([^)]*\\))?\\s+)?(?:static|const)\\s+(?:mut\\s+)?{0}\\s*:)",  // Rust
      n, "(?:[^\\w$]|$)");
}

// rg's "./path:line:text" lines of `pattern` in the files of `globs`
// under `root`; empty when rg cannot run or runs out of time.
std::string binding_lines(const std::filesystem::path& root, std::initializer_list<const char*> globs,
                          std::string pattern) {
  base::ProcessRequest search;
  search.argv = {"rg", "--no-config", "--color=never", "-n", "--no-heading", "--with-filename", "--max-count=20"};
  for (const char* glob : globs) search.argv.insert(search.argv.end(), {"-g", glob});
  search.argv.insert(search.argv.end(), {"-g", "!node_modules", "-g", "!.cvn", "-e", std::move(pattern), "."});
  search.cwd = root;
  search.timeout = std::chrono::seconds(20);
  auto ran = base::run_process(search);
  if (!ran || ran->timed_out) return {};
  return std::move(ran->stdout_text);
}

// "file:line" of the bindings from `first` on, the first few of them and
// how many more.
std::string places_from(const std::vector<ModuleBinding>& bindings, std::size_t first) {
  std::string places;
  for (std::size_t i = first; i < bindings.size() && i < first + kOthersNamed; ++i)
    places += fmt::format("{}{}:{}", i == first ? "" : ", ", bindings[i].file, bindings[i].first_line);
  if (bindings.size() > first + kOthersNamed)
    places += fmt::format(" and {} more", bindings.size() - first - kOthersNamed);
  return places;
}

// The project's ignore patterns, as the index reads them; none before
// the server has its structure cache.
std::vector<std::string> ignore_patterns_of(const mcp::McpServerState& state) {
  return state.structure_cache ? state.structure_cache->ignore_patterns() : std::vector<std::string>{};
}

}  // namespace

std::uint64_t statement_last_line(std::string_view text, std::uint64_t first, bool python) {
  std::uint64_t line = 1;
  std::size_t at = 0;
  while (line < first && at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return first;
    at = end + 1;
    ++line;
  }
  int depth = 0;
  char quote = 0;  // the open string's quote, 0 when none
  bool escaped = false;
  bool continued = false;
  for (; at < text.size() && line < first + kLongestStatement; ++at) {
    const char c = text[at];
    if (c == '\n') {
      // A string spanning lines (a Python triple-quoted one, a JS
      // template) or an open bracket or backslash carries on; else done.
      if (depth <= 0 && quote == 0 && !continued) return line;
      continued = false;
      if (quote == '"' || quote == '\'') quote = 0;  // a plain string ends with its line
      ++line;
      continue;
    }
    if (quote != 0) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == quote) quote = 0;
      continue;
    }
    continued = c == '\\';
    if (python ? c == '#' : (c == '/' && at + 1 < text.size() && text[at + 1] == '/')) {
      // A comment runs to the line's end; its quotes and brackets are prose.
      const std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) break;
      at = end - 1;
    } else if (c == '"' || c == '\'' || c == '`') {
      quote = c;
    } else if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    }
  }
  return line;
}

std::vector<ModuleBinding> module_bindings(const std::filesystem::path& root, const std::vector<std::string>& patterns,
                                           std::string_view name, std::string_view file_hint) {
  if (!parser::is_identifier(name)) return {};
  const std::string lines =
      binding_lines(root, {"*.py", "*.js", "*.mjs", "*.cjs", "*.jsx", "*.ts", "*.tsx", "*.mts", "*.cts", "*.go", "*.rs"},
                    binding_pattern(name, false)) +
      binding_lines(root, {"*.c", "*.h", "*.cc", "*.cpp", "*.cxx", "*.hh", "*.hpp"}, binding_pattern(name, true));
  std::vector<ModuleBinding> found;
  const indexing::EntryLookup exists = indexing::EntryLookup::on_disk(root);
  for (std::string_view hit : base::split_lines(lines)) {
    // "./path:line:text"; a path holding ':' is read up to the line number.
    const std::size_t colon = hit.find(':');
    if (colon == std::string_view::npos) continue;
    std::size_t number_end = hit.find(':', colon + 1);
    std::string_view file = hit.substr(0, colon);
    std::string_view number = number_end == std::string_view::npos ? "" : hit.substr(colon + 1, number_end - colon - 1);
    std::uint64_t line = 0;
    for (char c : number) {
      if (c < '0' || c > '9') {
        line = 0;
        break;
      }
      line = line * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (line == 0) continue;
    std::string stored = file.starts_with("./") ? std::string(file) : "./" + std::string(file);
    if (!file_hint.empty() && !mcp::file_matches_hint(stored, file_hint)) continue;
    // A `.d.ts` declaration or a Python stub describes, it does not bind.
    if (stored.ends_with(".d.ts")) continue;
    if (!indexing::passes_index_filters(std::string_view(stored).substr(2), patterns, exists)) continue;
    // A C `extern` line declares what another file defines: listed last.
    const std::string_view text = number_end == std::string_view::npos ? "" : hit.substr(number_end + 1);
    // (A `return x;` or a label cannot start a column-0 line of a file
    // scope; `typedef` names a type, which the graph holds.)
    if (text.starts_with("return") || text.starts_with("typedef") || text.starts_with("#")) continue;
    found.push_back({std::move(stored), line, line, text.starts_with("extern")});
  }
  std::ranges::sort(found, {},
                    [](const ModuleBinding& b) { return std::tie(b.declaration_only, b.file, b.first_line); });
  return found;
}

std::string module_bindings_note(const mcp::McpServerState& state, std::string_view name) {
  const std::vector<ModuleBinding> bindings = module_bindings(state.root, ignore_patterns_of(state), name, "");
  if (bindings.empty()) return {};
  const std::string places = places_from(bindings, 0);
  return fmt::format(
      "\n'{}' is a module-level variable, which the graph keeps no node for; it is bound at {}. "
      "code_get(name=\"{}\") shows it.",
      name, places, name);
}

std::optional<std::string> module_binding_source(const mcp::McpServerState& state, std::string_view name,
                                                 std::string_view file_hint) {
  const std::filesystem::path& root = state.root;
  std::vector<ModuleBinding> bindings = module_bindings(root, ignore_patterns_of(state), name, file_hint);
  if (bindings.empty()) return std::nullopt;
  const ModuleBinding& shown = bindings.front();
  auto content = read_project_file(root, shown.file);
  if (!content) return std::nullopt;
  const std::uint64_t last = statement_last_line(
      *content, shown.first_line, parser::language_of_path(shown.file) == parser::Language::Python);
  std::string text = fmt::format("// File: {}:{}-{}\n\n{}", shown.file, shown.first_line, last,
                                 number_lines(*content, shown.first_line, last));
  if (bindings.size() > 1) {
    text += fmt::format("\n\n// Also bound at module level: {} (pass file to read another)", places_from(bindings, 1));
  }
  const std::string uses = name.find('$') == std::string_view::npos
                               ? fmt::format("code_grep(pattern=\"{}\")", name)
                               : std::string("code_grep (a pattern: escape its `$`)");
  text += fmt::format(
      "\n\n// '{}' is a module-level variable: the graph holds no node for it, so its readers and writers are not "
      "tracked. Find its uses with {}.",
      name, uses);
  return text;
}

std::optional<std::string> module_binding_signature(const mcp::McpServerState& state, std::string_view name,
                                                    std::string_view file_hint) {
  const std::filesystem::path& root = state.root;
  const std::vector<ModuleBinding> bindings = module_bindings(root, ignore_patterns_of(state), name, file_hint);
  if (bindings.empty()) return std::nullopt;
  const ModuleBinding& shown = bindings.front();
  auto content = read_project_file(root, shown.file);
  if (!content) return std::nullopt;
  const std::uint64_t last = statement_last_line(
      *content, shown.first_line, parser::language_of_path(shown.file) == parser::Language::Python);
  return fmt::format("VARIABLE '{}' in {}:{}-{}\n\nSignature:\n{}", name, shown.file, shown.first_line, last,
                     number_lines(*content, shown.first_line, std::min(last, shown.first_line + 5)));
}

}  // namespace handlers_core
