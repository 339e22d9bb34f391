// See dead_code.h.
#include "quality/dead_code.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <initializer_list>
#include <map>
#include <atomic>
#include <mutex>
#include <optional>
#include <iterator>
#include <set>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>

#include "backend/filtered_rows.h"
#include "base/freed_memory.h"
#include "base/parallel_for.h"
#include "base/regex.h"
#include "base/text.h"
#include "mcp/call_graph.h"
#include "mcp/graph_snapshot_nodes.h"
#include "parse/call_rules.h"
#include "parse/code_records.h"
#include "parse/import_bindings.h"
#include "parse/language_family.h"
#include "parse/python_stub.h"
#include "parse/definition_macros.h"
#include "parse/value_use.h"
#include "quality/dead_code_edges.h"
#include "tools/navigation/kept_tables.h"
#include "quality/elixir_clauses.h"
#include "quality/package_interface.h"
#include "quality/quality_arguments.h"
#include "quality/rust_trait_impls.h"
#include "tools/navigation/symbol_nodes.h"
#include "tools/navigation/go_implicit_interfaces.h"
#include "quality/test_coverage.h"
#include "tools/navigation/conventions.h"

namespace handlers_quality {
namespace {

// Decorators that hand a function to a framework, and calls that register
// one by name (the name among the call's arguments).
// (Rust's test and bench harnesses, async runtimes' test macros and what
// other code or the linker call by name run the functions so marked.)
constexpr std::array<std::string_view, 20> kFrameworkDecorators = {
    "@app.", "@router.", "@bp.", "@blueprint.", "@cli.", "@click.", "@pytest.fixture", "@celery.", "@shared_task",
    "@property", "@receiver", "#[test]", "#[bench]", "#[tokio::test", "#[async_std::test", "#[rstest",
    "#[test_case", "#[no_mangle]", "#[proc_macro", "#[wasm_bindgen"};
constexpr std::array<std::string_view, 9> kRegistrations = {"bind(",     "command=",  "app.get(",   "app.post(",
                                                            "app.put(",  "app.use(",  "router.use(", "router.get(",
                                                            "addEventListener("};
struct Candidate {
  std::string_view name, file_path, label;
  std::int64_t start_line = 0;
  const backend::NodeView* node = nullptr;
  std::string_view reason;  // why a call of its name reaches it, when one does
};

bool starts_upper_case(std::string_view name) {
  // (An ASCII letter is one of A to Z or not: the regular expression, once
  // for each of a million nodes, only for a name that starts otherwise.)
  if (!name.empty() && static_cast<unsigned char>(name.front()) < 0x80) return name.front() >= 'A' && name.front() <= 'Z';
  static const base::Regex upper = *base::Regex::compile("^\\p{Lu}");
  return upper.is_match(name);
}

bool exported_by_name(std::string_view name) {
  if (name.empty()) return false;
  return starts_upper_case(name) || name == "main" || name == "init" || name.starts_with("test_");
}

// The second name a JavaScript or TypeScript module's own export is
// recorded under (`module.exports = f`, `export default f`): the export
// itself, whatever calls f.
bool module_export_record(const backend::NodeView& node) {
  return node.name == "exports" && node.node_type == "FUNCTION" &&
         parser::language_family(node.file_path) == std::optional<std::string_view>("js");
}

bool is_word_char(char c) { return parser::is_identifier_char(c); }

// Each run of identifier characters in `text`, in order.
template <typename Visit>
void for_each_word(std::string_view text, Visit&& visit) {
  for (std::size_t i = 0; i < text.size();) {
    if (!is_word_char(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_word_char(text[end])) ++end;
    visit(text.substr(i, end - i));
    i = end;
  }
}

// The first position at or after `at` that is no space or tab.
std::size_t skip_blanks(std::string_view line, std::size_t at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  return at;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

// Whether `text` holds `part` anywhere: glibc's memmem, where a
// string_view's find stops at every byte equal to the part's first (an
// "e" of "export" in every other word) for a compare.
bool holds(std::string_view text, std::string_view part) {
  return part.empty() || ::memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

bool has_word(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1))
    if ((at == 0 || !is_word_char(text[at - 1])) &&
        (at + word.size() >= text.size() || !is_word_char(text[at + word.size()])))
      return true;
  return false;
}

// A file's lines, which the rules below read around a definition's row.
struct FileFacts {
  std::vector<std::string_view> lines;
};

// What one file says about its definitions by name: the names it exports
// (module.exports, exports.x, export ..., __all__) and the names it hands
// to a framework by a registration call. Small: kept for every file, where
// the lines are held only while they are read.
struct FileNames {
  std::unordered_set<std::string> exported, registered;
};

FileNames read_names(std::string_view text, const FileFacts& facts) {
  static const base::Regex export_patterns[] = {
      *base::Regex::compile(R"(module\.exports\s*=\s*([A-Za-z_$][\w$]*)\s*;?\s*$)", {.multiline = true}),
      *base::Regex::compile(R"((?:module\.)?exports\.([A-Za-z_$][\w$]*)\s*=)"),
      *base::Regex::compile(R"((?:module\.)?exports\.[A-Za-z_$][\w$]*\s*=\s*([A-Za-z_$][\w$]*)\s*;?\s*$)",
                            {.multiline = true}),
      *base::Regex::compile(
          R"(\bexport\s+(?:default\s+)?(?:async\s+|abstract\s+)?(?:function\s*\*?|class|const|let|var|interface|type|enum)\s+([A-Za-z_$][\w$]*))"),
      *base::Regex::compile(R"(\bexport\s+default\s+([A-Za-z_$][\w$]*))"),
  };
  static const base::Regex export_lists[] = {
      *base::Regex::compile(R"(module\.exports\s*=\s*\{([^}]*)\})"),
      *base::Regex::compile(R"(\bexport\s*\{([^}]*)\})"),
      *base::Regex::compile(R"(__all__\s*=\s*[\[(]([^\])]*)[\])])"),
  };
  static const base::Regex word = *base::Regex::compile(R"([A-Za-z_$][\w$]*)");
  FileNames names;
  // Every pattern above holds "export" or "__all__" as written: a file
  // with neither (most of a C tree) exports nothing by them, and running
  // them over its whole text was a good part of the analysis.
  const bool may_export = holds(text, "export") || holds(text, "__all__");
  if (may_export) {
  for (const base::Regex& pattern : export_patterns)
    for (const auto& match : pattern.find_all(text)) names.exported.emplace(match.group(1));
  for (const base::Regex& pattern : export_lists)
    for (const auto& match : pattern.find_all(text))
      for (const auto& name : word.find_all(match.group(1))) names.exported.emplace(name.text());
  }
  // (Only the registrations the text holds at all are looked for line by
  // line: most files hold none.)
  std::vector<std::string_view> held;
  for (std::string_view registration : kRegistrations)
    if (holds(text, registration)) held.push_back(registration);
  if (!held.empty())
  for (std::string_view line : facts.lines)
    for (std::string_view registration : held)
      if (const std::size_t at = line.find(registration); at != std::string_view::npos)
        for (const auto& name : word.find_all(line.substr(at + registration.size()))) names.registered.emplace(name.text());
  return names;
}

// Whether a Go file's header, above its package clause, constrains the
// builds it is compiled in.
bool has_go_build_constraint(const FileFacts& facts) {
  for (std::string_view line : facts.lines) {
    line = base::trim_white_space(line);
    if (line.starts_with("//go:build") || line.starts_with("// +build")) return true;
    if (line.starts_with("package ")) return false;
  }
  return false;
}

// The name of the table a Lua file ends by returning (`return M`, or
// `return setmetatable(M, {...})` over several lines), or "": the last
// line of the file's top level that begins with `return`.
std::string_view lua_returned_table(const FileFacts& facts) {
  for (auto line = facts.lines.rbegin(); line != facts.lines.rend(); ++line) {
    std::string_view text = *line;
    if (!text.starts_with("return ")) continue;
    text = base::trim_white_space(text.substr(7));
    if (text.starts_with("setmetatable(")) text = base::trim_white_space(text.substr(13));
    std::size_t end = 0;
    while (end < text.size() && parser::is_identifier_char(text[end])) ++end;
    const std::string_view rest = base::trim_white_space(text.substr(end));
    if (end == 0 || !(rest.empty() || rest == ";" || rest.starts_with(','))) return {};
    return text.substr(0, end);
  }
  return {};
}

// The annotations by which JUnit (4 and 5) and TestNG run a method: the
// runner finds it by its annotation, nothing calls it. Whole names only:
// `@TestOnly` marks a helper, which a test may or may not call.
constexpr std::array<std::string_view, 15> kTestRunnerAnnotations = {
    "@Test",       "@ParameterizedTest", "@RepeatedTest", "@TestFactory", "@TestTemplate",
    "@BeforeEach", "@AfterEach",         "@BeforeAll",    "@AfterAll",    "@Before",
    "@After",      "@BeforeClass",       "@AfterClass",   "@BeforeMethod", "@AfterMethod"};

bool starts_with_annotation(std::string_view line, std::string_view annotation) {
  return line.starts_with(annotation) &&
         (line.size() == annotation.size() || !parser::is_identifier_char(line[annotation.size()]));
}

// A decorator whose own name starts with "register" (`@atexit.register`,
// a single-dispatch function's `@f.register`, a rule table's
// `@Finder.register_rule(type=...)`): the decorator keeps the definition,
// and whatever reads that table runs it, with no call of its name anywhere.
bool registering_decorator(std::string_view line) {
  if (!line.starts_with('@')) return false;
  std::size_t end = 1;
  while (end < line.size() && (parser::is_identifier_char(line[end]) || line[end] == '.')) ++end;
  const std::string_view dotted = line.substr(1, end - 1);
  const std::size_t dot = dotted.rfind('.');
  return dotted.substr(dot == std::string_view::npos ? 0 : dot + 1).starts_with("register");
}

// A decorator call that hands the method to an event bus as a listener
// (Deepkit's `@eventDispatcher.listen(httpWorkflow.onResponse)`, Angular's
// `@HostListener('click')`, NestJS's `@OnEvent('order.created')`): the bus
// calls it when the event comes, with no call of its name anywhere.
bool listening_decorator(std::string_view line) {
  if (!line.starts_with('@')) return false;
  std::size_t end = 1;
  while (end < line.size() && (parser::is_identifier_char(line[end]) || line[end] == '.')) ++end;
  if (end >= line.size() || line[end] != '(') return false;
  std::string_view dotted = line.substr(1, end - 1);
  if (const std::size_t dot = dotted.rfind('.'); dot != std::string_view::npos) dotted.remove_prefix(dot + 1);
  static constexpr std::array<std::string_view, 6> listening = {"listen",  "listener", "HostListener",
                                                                "OnEvent", "EventPattern", "MessagePattern"};
  return std::ranges::find(listening, dotted) != listening.end();
}

// The decorator lines directly above a definition's row (the row itself
// too: a decorated node may start at its first decorator).
bool decorated_for_framework(const FileFacts& facts, std::int64_t row) {
  if (row < 0 || static_cast<std::size_t>(row) >= facts.lines.size()) return false;
  auto framework_line = [&](std::string_view line) {
    return std::any_of(kFrameworkDecorators.begin(), kFrameworkDecorators.end(),
                       [&](std::string_view d) { return line.starts_with(d); }) ||
           registering_decorator(line) || listening_decorator(line) ||
           std::any_of(kTestRunnerAnnotations.begin(), kTestRunnerAnnotations.end(),
                       [&](std::string_view a) { return starts_with_annotation(line, a); });
  };
  for (std::int64_t i = row; i >= 0; --i) {
    const std::string_view line = base::trim_white_space(facts.lines[static_cast<std::size_t>(i)]);
    if (i < row && !line.starts_with('@') && !line.starts_with("#[")) break;
    if (framework_line(line)) return true;
  }
  // A Java method starts at its first annotation; `@Test` may follow it
  // (`@DisplayName("...")` above `@Test`).
  for (auto i = static_cast<std::size_t>(row) + 1; i < facts.lines.size(); ++i) {
    const std::string_view line = base::trim_white_space(facts.lines[i]);
    if (!line.starts_with('@')) break;
    if (framework_line(line)) return true;
  }
  return false;
}

// The own names of the decorators directly above a definition's row (the
// row itself too): `@publish_method('values')` gives "publish_method",
// `@plugins.hook` "hook".
std::vector<std::string_view> decorator_names(const FileFacts& facts, std::int64_t row) {
  std::vector<std::string_view> names;
  if (row < 0 || static_cast<std::size_t>(row) >= facts.lines.size()) return names;
  // Whether the line is a decorator; its own name is kept.
  auto read = [&](std::size_t i) {
    const std::string_view line = base::trim_white_space(facts.lines[i]);
    if (!line.starts_with('@')) return false;
    std::size_t end = 1;
    while (end < line.size() && (parser::is_identifier_char(line[end]) || line[end] == '.')) ++end;
    std::string_view dotted = line.substr(1, end - 1);
    if (const std::size_t dot = dotted.rfind('.'); dot != std::string_view::npos) dotted.remove_prefix(dot + 1);
    if (!dotted.empty()) names.push_back(dotted);
    return true;
  };
  const auto at = static_cast<std::size_t>(row);
  const bool starts_at_decorator = read(at);
  for (std::size_t i = at; i-- > 0 && read(i);) {
  }
  // (A node may start at its first decorator: the others follow it.)
  for (std::size_t i = at + 1; starts_at_decorator && i < facts.lines.size() && read(i); ++i) {
  }
  return names;
}

// Whether a Python function's text (its `def` line to its end) is a
// decorator that files what it decorates in a table: the first parameter
// of its own `def` or of one nested in it is stored under a key
// (`table[name] = func`) or appended to a list (`hooks.append(func)`).
// Whatever reads that table runs the function, with no call of its name.
bool files_decorated_function(const std::vector<std::string_view>& lines) {
  std::vector<std::string> parameters;
  for (std::string_view line : lines) {
    std::string_view text = base::trim_white_space(line);
    if (text.starts_with("async ")) text = base::trim_white_space(text.substr(6));
    if (!text.starts_with("def ")) continue;
    std::size_t open = text.find('(');
    if (open == std::string_view::npos) continue;
    std::size_t at = skip_blanks(text, open + 1), end = at;
    while (end < text.size() && is_word_char(text[end])) ++end;
    const std::string_view parameter = text.substr(at, end - at);
    if (!parameter.empty() && parameter != "self" && parameter != "cls") parameters.emplace_back(parameter);
  }
  for (const std::string& parameter : parameters)
    for (std::string_view line : lines) {
      const std::string_view text = base::trim_white_space(line);
      for (const std::string& stored : {"] = " + parameter, ".append(" + parameter + ")"}) {
        const std::size_t at = text.find(stored);
        if (at == std::string_view::npos) continue;
        // (The function itself, not `func.__doc__` or `func(x)`.)
        const std::size_t end = at + stored.size();
        if (end >= text.size() || text[end] == ' ' || text[end] == '#' || text[end] == ';' || text[end] == ',')
          return true;
      }
    }
  return false;
}

// Each line of the project's files that does not start (after white space)
// with one of `skipped`; the visit returns false to stop the scan.
// (`whole`, when given, sees each file's text first, read once for both.)
void visit_lines(const std::filesystem::path& root, const std::vector<std::string_view>& files,
                 std::initializer_list<std::string_view> skipped,
                 const std::function<bool(std::string_view)>& visit,
                 const std::function<void(std::string_view, std::string_view)>& whole = {}) {
  for (std::string_view file : files) {
    auto text = handlers_core::read_project_file(root, file);
    if (!text) continue;
    if (whole) whole(file, *text);
    for (std::string_view line : lines_of(*text)) {
      const std::string_view trimmed = base::trim_white_space(line);
      if (std::any_of(skipped.begin(), skipped.end(), [&](std::string_view s) { return trimmed.starts_with(s); }))
        continue;
      if (!visit(line)) return;
    }
  }
}

// A set of names looked up by every word of every file: a bitmap of the
// names' hashes turns most words (no name of the set) away before the
// set's own lookup, whose buckets are spread over far more memory than a
// core's caches hold on a large tree. An answer is the set's own.
class WordLookup {
 public:
  explicit WordLookup(const std::unordered_set<std::string_view>& names) : names_(names), marks_(kBits / 64) {
    for (std::string_view name : names) mark(name);
  }
  // The set's element equal to `word`, or null.
  const std::string_view* find(std::string_view word) const {
    const std::uint64_t bit = hash(word);
    if ((marks_[bit / 64] >> (bit % 64) & 1u) == 0) return nullptr;
    auto found = names_.find(word);
    return found == names_.end() ? nullptr : &*found;
  }

 private:
  static constexpr std::uint64_t kBits = std::uint64_t{1} << 22;
  // From the word's first and last eight bytes (fewer for a shorter word)
  // and its length, not from every byte: the words of every file pass
  // here, and a byte-at-a-time hash was much of their cost. A collision
  // only sends a word on to the set.
  static std::uint64_t hash(std::string_view word) {
    const std::size_t size = word.size();
    std::uint64_t head = 0, tail = 0;
    if (size >= 8) {
      std::memcpy(&head, word.data(), 8);
      std::memcpy(&tail, word.data() + size - 8, 8);
    } else if (size >= 4) {
      std::uint32_t first = 0, last = 0;
      std::memcpy(&first, word.data(), 4);
      std::memcpy(&last, word.data() + size - 4, 4);
      head = first;
      tail = last;
    } else {
      for (char c : word) head = head << 8 | static_cast<unsigned char>(c);
    }
    std::uint64_t h = (head * 0x9e3779b97f4a7c15u) ^ (tail * 0xc2b2ae3d27d4eb4fu) ^ (size * 0x165667b19e3779f9u);
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93u;
    return (h >> 29) & (kBits - 1);
  }
  void mark(std::string_view name) {
    const std::uint64_t bit = hash(name);
    marks_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  const std::unordered_set<std::string_view>& names_;
  std::vector<std::uint64_t> marks_;
};

// The candidate names a C or C++ macro's body names (`#define is_kbd(vc,
// x) vt_get_kbd_mode_bit(...)`, over its continued lines): each use of
// the macro runs or passes them, though the graph holds no call of them.
void names_in_macro_bodies(std::string_view file, std::string_view text, const WordLookup& wanted,
                           std::unordered_set<std::string_view>& used) {
  const parser::Language language = parser::language_of_path(file);
  if (language != parser::Language::C && language != parser::Language::Cpp) return;
  bool in_macro = false;
  for (std::string_view line : lines_of(text)) {
    std::string_view body = base::trim_white_space(line);
    if (!in_macro) {
      if (!body.starts_with('#')) continue;
      body = base::trim_white_space(body.substr(1));
      if (!body.starts_with("define")) continue;
      // The macro's own name is no use of it.
      std::size_t at = skip_blanks(body, 6);
      while (at < body.size() && is_word_char(body[at])) ++at;
      body = body.substr(at);
    }
    in_macro = !body.empty() && body.back() == '\\';
    for_each_word(body, [&](std::string_view word) {
      if (const std::string_view* found = wanted.find(word)) used.insert(*found);
    });
  }
}

// The wanted names one file's text uses as values: named where no call
// follows ("re.sub(p, chr2entity, s)", "handler = on_click", "{ .open =
// dev_open }"), outside definitions, assignments to the name and imports;
// and those its C and C++ macros' bodies name. (What a file uses depends
// on that file alone: the files are read side by side, each into a set of
// its own, every word looked up as a view.)
// A wanted name the file imports under another name (`from ._impl import
// getchar as f`): the local name, and the wanted one it stands for.
using RenamedImports = std::vector<std::pair<std::string, std::string_view>>;

// What each file's renaming imports bind to wanted names, from the
// graph's IMPORT nodes. A file that stores the alias as a value
// (`_getchar = f`, then `_getchar(echo)`) passes the imported function on,
// though the line never names it.
std::unordered_map<std::string_view, RenamedImports> renamed_imports_of(
    const std::vector<backend::NodeView>& nodes, const std::unordered_set<std::string_view>& wanted) {
  std::unordered_map<std::string_view, RenamedImports> renamed;
  for (const auto& node : nodes) {
    if (node.node_type != "IMPORT" || node.name.find(" as ") == std::string_view::npos) continue;
    for (const parser::ImportBinding& binding :
         parser::import_bindings(parser::language_of_path(node.file_path), node.name)) {
      const std::string_view member = parser::member_of(binding);
      if (member.empty() || binding.local.empty() || binding.local == "*" || binding.local == member) continue;
      if (auto found = wanted.find(member); found != wanted.end())
        renamed[node.file_path].emplace_back(binding.local, *found);
    }
  }
  return renamed;
}

void names_used_as_values_in(std::string_view file, std::string_view text, const WordLookup& wanted,
                             const RenamedImports* renamed, std::unordered_set<std::string_view>& used) {
  names_in_macro_bodies(file, text, wanted, used);
  for (std::string_view whole : lines_of(text)) {
    const std::string_view line = parser::value_bearing_part(whole);
    for (std::size_t i = 0; i < line.size();) {
      if (!is_word_char(line[i]) || (i > 0 && is_word_char(line[i - 1]))) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < line.size() && is_word_char(line[end])) ++end;
      // A JavaScript private member is named with its `#` (`#setup`).
      const std::size_t from = i > 0 && line[i - 1] == '#' ? i - 1 : i;
      const std::string_view word = line.substr(from, end - from);
      if (const std::string_view* found = wanted.find(word);
          found && !used.contains(*found) && parser::used_as_value_at(line, i, end))
        used.insert(*found);
      if (renamed != nullptr)
        for (const auto& [local, member] : *renamed)
          if (local == word && !used.contains(member) && parser::used_as_value_at(line, i, end)) used.insert(member);
      i = end;
    }
  }
}

// A definition's name as calls bind it: the part after the last "::",
// without template arguments ("records::RecordSchema<Sample>" is
// "RecordSchema", "Store::put" is "put").
std::string_view short_name(std::string_view name) {
  if (const std::size_t open = name.find('<'); open != std::string_view::npos && open > 0) name = name.substr(0, open);
  if (const std::size_t at = name.rfind("::"); at != std::string_view::npos) name = name.substr(at + 2);
  return name;
}

// Languages whose functions overload by parameter types: the graph binds a
// call by name to one definition of the set, so the others look uncalled.
// A `.h` header may be C, which has no overloads: there only a method
// (C++ read it) counts.
bool overloads_by_type(const backend::NodeView& node) {
  static constexpr std::array<std::string_view, 10> kExtensions = {".cpp", ".cc", ".cxx", ".hpp", ".hh",
                                                                   ".hxx", ".java", ".cs", ".kt", ".swift"};
  const std::string_view file = node.file_path;
  if (file.ends_with(".h")) return node.node_type == "METHOD";
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view e) { return file.ends_with(e); });
}

// The definition's head, from its first line up to its body or the end of
// its declaration: where `override`, `final` and Java's `@Override` stand.
std::string head_of(const FileFacts& facts, std::int64_t row) {
  std::string head;
  if (row > 0 && static_cast<std::size_t>(row) <= facts.lines.size())
    if (base::trim_white_space(facts.lines[static_cast<std::size_t>(row - 1)]).starts_with("@Override")) head = "@Override ";
  for (std::int64_t i = std::max<std::int64_t>(row, 0);
       static_cast<std::size_t>(i) < facts.lines.size() && i < row + 12; ++i) {
    const std::string_view line = facts.lines[static_cast<std::size_t>(i)];
    const std::size_t end = line.find_first_of("{;");
    // (Trimmed: a node may start at its indented `@Override` line.)
    head += base::trim_white_space(line.substr(0, end));
    head += ' ';
    if (end != std::string_view::npos) break;
  }
  return head;
}

bool is_python_file(std::string_view path) { return parser::language_of_path(path) == parser::Language::Python; }

// What reaches a definition that no CALLS edge ends at, through a call of
// its name that the language routes rather than the name alone:
//   - an override: a call of the method through its base (or any class
//     of its hierarchy) may run it, so it runs when a method of that name
//     in the hierarchy is called;
//   - an overload: the call's argument types pick one of the set, which
//     the graph cannot tell, so a called name keeps its whole set;
//   - an explicit specialisation (`RecordSchema<Sample>`): the compiler
//     picks it wherever its template is used with those arguments.
class ReachedThroughNames {
 public:
  ReachedThroughNames(const std::vector<backend::NodeView>& nodes, const DeadCodeEdges& edges) {
    using Relation = DeadCodeEdges::Relation;
    // The listed node of each class with methods, as the edges number it
    // (the later of two that bear one id): no table of every node by id.
    std::unordered_map<std::string_view, const backend::NodeView*> heir_nodes;
    for (const auto& edge : edges.edges()) {
      if (edge.relation == Relation::has_method) {
        class_of_[edges.id(edge.target)] = edges.id(edge.source);
        if (const backend::NodeView* method = edges.node(edge.target))
          methods_of_[edges.id(edge.source)].emplace(short_name(method->name));
        if (const backend::NodeView* heir = edges.node(edge.source)) heir_nodes.emplace(heir->id, heir);
      }
      else if (edge.relation == Relation::extends || edge.relation == Relation::implements)
        bases_[edges.id(edge.source)].push_back(edges.id(edge.target));
    }
    for (const auto& node : nodes) {
      if (node.node_type == "CLASS" || node.node_type == "STRUCT" || node.node_type == "INTERFACE")
        classes_by_file_[node.file_path].push_back(&node);
      if (node.node_type == "INTERFACE") {
        interfaces_.emplace(node.id, &node);
        std::string lower(short_name(node.name));
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        interfaces_named_[std::move(lower)].push_back(&node);
      }
      if (node.node_type == "CLASS") project_classes_.emplace(node.id, &node);
    }
    // The classes with a base the project does not declare (a library's:
    // `extends AbstractQueue`, `implements Iterator`, `(threading.Thread)`),
    // by file and class name as the inheritance markers name them.
    std::unordered_set<std::string_view> declared;
    for (const auto& node : nodes)
      if (mcp::is_type_label(node.node_type) && !parser::is_inheritance_marker(node.name))
        declared.insert(short_name(node.name));
    for (const auto& node : nodes) {
      const std::string_view name = node.name;
      std::size_t link = name.find("::extends::");
      std::size_t after = link + 11;
      if (link == std::string_view::npos) {
        link = name.find("::implements::");
        after = link + 14;
      }
      if (link == std::string_view::npos || node.node_type != "TYPE") continue;
      std::string_view base = name.substr(after);
      base = base.substr(0, base.find('<'));
      if (const std::size_t dot = base.find_last_of(".:"); dot != std::string_view::npos) base.remove_prefix(dot + 1);
      // (Every class has the root object class above it: that says nothing.)
      if (!base.empty() && base != "object" && base != "Object" && !declared.contains(base))
        with_library_base_.insert(std::string(node.file_path) + '\0' + std::string(name.substr(0, link)));
    }
    for (const auto& [heir, names] : methods_of_) {
      auto found = heir_nodes.find(heir);
      if (found == heir_nodes.end() || !is_python_file(found->second->file_path)) continue;
      for (std::string_view base : ancestors(heir))
        if (base != heir)
          for (const std::string& name : names) overridden_below_.insert(std::string(base) + '\0' + name);
    }
    // Each called node once, however many calls end at it: a large C tree
    // has millions of calls of a few hundred thousand functions.
    std::vector<bool> seen(nodes.size());
    for (const auto& edge : edges.edges()) {
      if (edge.relation != Relation::calls) continue;
      const backend::NodeView* target = edges.node(edge.target);
      if (!target || seen[edge.target]) continue;
      seen[edge.target] = true;
      const std::string_view name = short_name(target->name);
      called_[name].push_back(target->id);
      if (overloads_by_type(*target)) overloadable_called_.insert(std::string(name) + '\0' + owner_name(*target));
    }
  }

  // Why the candidate runs, or "" when nothing here says it does.
  std::string_view reason(const backend::NodeView& node, const FileFacts& facts,
                          const std::unordered_set<std::string>& templates_used) const {
    const std::string name(short_name(node.name));
    if (node.name.ends_with('>') && (node.node_type == "STRUCT" || node.node_type == "CLASS"))
      return templates_used.contains(name) ? "specialisation of a used template" : "";
    auto called = called_.find(name);
    if (called == called_.end()) return "";
    if (node.node_type == "METHOD" && overrides(node, facts, called->second)) return "overrides a called method";
    if (overloads_by_type(node) && overloadable_called_.contains(name + '\0' + owner_name(node)))
      return "overload of a called name";
    return "";
  }

  // Marked as an override (`@Override`, `override`) of a method that no
  // class of the project above its own defines: a library type's
  // (`toString`, `run`, `compareTo`, `close`), which the library calls.
  bool overrides_library_method(const backend::NodeView& node, const FileFacts& facts) const {
    const std::string head = head_of(facts, node.start_line);
    if (!has_word(head, "override") && !head.starts_with("@Override")) return false;
    auto owner = class_of_.find(node.id);
    if (owner == class_of_.end()) return true;
    const std::string name(short_name(node.name));
    for (std::string_view base : ancestors(owner->second))
      if (base != owner->second)
        if (auto methods = methods_of_.find(base); methods != methods_of_.end() && methods->second.contains(name))
          return false;
    return true;
  }

  // Whether the method's class has a base the project does not declare,
  // whose methods of the name it may override (the library calls them).
  bool class_has_library_base(const backend::NodeView& node) const {
    const std::string owner = owner_name(node);
    return !owner.empty() && with_library_base_.contains(std::string(node.file_path) + '\0' + owner);
  }

  // Whether a call edge ends at any definition of the name.
  bool name_called(std::string_view name) const { return called_.contains(name); }

  // Whether the method's class implements a project interface that
  // another class implementing it too has a called method of the name
  // under: a TypeScript interface's members are no nodes, so a call
  // through it (`derivation.onBecomeStale_()` on an IDerivation) is linked
  // to one implementation by name, and the others look uncalled.
  bool implements_called_interface_method(const backend::NodeView& node) const {
    auto owner = class_of_.find(node.id);
    if (owner == class_of_.end()) return false;
    auto called = called_.find(short_name(node.name));
    if (called == called_.end()) return false;
    std::unordered_set<std::string_view> implemented;
    // (An IMPLEMENTS edge ends at the interface's node once inheritance is
    // resolved, at its `interface_` placeholder before.)
    for (std::string_view base : ancestors(owner->second))
      if (interfaces_.contains(base) || base.starts_with("interface_")) implemented.insert(base);
    if (implemented.empty()) return false;
    for (std::string_view id : called->second) {
      auto other = class_of_.find(id);
      if (other == class_of_.end() || other->second == owner->second) continue;
      for (std::string_view base : ancestors(other->second))
        if (implemented.contains(base)) return true;
    }
    return false;
  }

  // The project's interfaces the method's class implements, directly or
  // through its bases and their interfaces, and the classes above its own
  // (whose abstract members are no nodes either).
  struct TypesAbove {
    std::vector<const backend::NodeView*> interfaces, classes;
  };
  TypesAbove types_above(const backend::NodeView& method) const {
    TypesAbove found;
    auto owner = class_of_.find(method.id);
    if (owner == class_of_.end()) return found;
    for (std::string_view base : ancestors(owner->second)) {
      if (auto interface = interfaces_.find(base); interface != interfaces_.end())
        found.interfaces.push_back(interface->second);
      // (An `implements` of a name its file does not declare, an alias of
      // another namespace's interface (`type IRenderer =
      // AccordionLayout.IRenderer`), stays at its placeholder: the
      // project's interfaces of that name stand for it.)
      else if (auto named = base.starts_with("interface_") ? interfaces_named_.find(std::string(base.substr(10)))
                                                           : interfaces_named_.end();
               named != interfaces_named_.end())
        found.interfaces.insert(found.interfaces.end(), named->second.begin(), named->second.end());
      else if (auto above = project_classes_.find(base); above != project_classes_.end() && base != owner->second)
        found.classes.push_back(above->second);
    }
    return found;
  }

  // The project's interfaces of a name, matched without regard to case
  // (the placeholders of unresolved `implements` are lower case).
  const std::vector<const backend::NodeView*>* interfaces_named(std::string_view name) const {
    std::string lower(name);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto found = interfaces_named_.find(lower);
    return found == interfaces_named_.end() ? nullptr : &found->second;
  }

  // Whether a call edge ends at the method's class or at a class below it
  // (`new Plain(2)` is linked to the class Plain): a JavaScript
  // constructor runs where its class is made, and a class below runs it
  // through `super(..)`, written or not.
  bool class_made(const backend::NodeView& method) const {
    auto owner = class_of_.find(method.id);
    if (owner == class_of_.end()) return false;
    if (!heirs_) {
      heirs_.emplace();
      for (const auto& [heir, bases] : bases_)
        for (std::string_view base : bases) (*heirs_)[base].push_back(heir);
    }
    std::unordered_set<std::string_view> seen{owner->second};
    std::vector<std::string_view> todo{owner->second};
    while (!todo.empty()) {
      const std::string_view id = todo.back();
      todo.pop_back();
      if (auto found = project_classes_.find(id); found != project_classes_.end())
        if (auto called = called_.find(short_name(found->second->name));
            called != called_.end() && std::ranges::find(called->second, id) != called->second.end())
          return true;
      if (auto below = heirs_->find(id); below != heirs_->end())
        for (std::string_view heir : below->second)
          if (seen.insert(heir).second) todo.push_back(heir);
    }
    return false;
  }

  // The name of the project class the method belongs to, "" for none.
  std::string_view class_name_of(const backend::NodeView& method) const {
    auto owner = class_of_.find(method.id);
    if (owner == class_of_.end()) return {};
    auto found = project_classes_.find(owner->second);
    return found == project_classes_.end() ? std::string_view() : std::string_view(found->second->name);
  }

  // Whether a project class of that name has a method of `method`'s name
  // that a call edge ends at.
  bool class_named_has_called_method(std::string_view class_name, std::string_view method) const {
    auto called = called_.find(method);
    if (called == called_.end()) return false;
    for (std::string_view id : called->second) {
      auto owner = class_of_.find(id);
      if (owner == class_of_.end()) continue;
      if (auto found = project_classes_.find(owner->second);
          found != project_classes_.end() && found->second->name == class_name)
        return true;
    }
    return false;
  }

  // Whether a class above the method's own defines a method of its name
  // and has a base outside the project: the override runs where the
  // library calls that class's method (`class LangiumParserErrorMessageProvider
  // extends AbstractParserErrorMessageProvider`, which itself `implements
  // IParserErrorMessageProvider` of the parser library).
  bool overrides_method_of_library_heir(const backend::NodeView& method) const {
    auto owner = class_of_.find(method.id);
    const std::string name(short_name(method.name));
    // (A constructor overrides nothing: it runs where its class is made.)
    if (owner == class_of_.end() || name == "constructor") return false;
    for (std::string_view base : ancestors(owner->second)) {
      if (base == owner->second) continue;
      auto methods = methods_of_.find(base);
      auto above = project_classes_.find(base);
      if (methods != methods_of_.end() && methods->second.contains(name) && above != project_classes_.end() &&
          with_library_base_.contains(std::string(above->second->file_path) + '\0' + std::string(above->second->name)))
        return true;
    }
    return false;
  }

  // Whether the method belongs to one of `classes` or to a class below one.
  bool method_of_or_below(const backend::NodeView& method, const std::unordered_set<std::string_view>& classes) const {
    auto owner = class_of_.find(method.id);
    if (owner == class_of_.end()) return false;
    for (std::string_view base : ancestors(owner->second))
      if (classes.contains(base)) return true;
    return false;
  }

  // Whether a Python class below the method's own defines a method of its
  // name: the method belongs to a family whose heirs override it, and a
  // caller holding any object of the family through the base's interface
  // (or an heir's `super()`) may run it.
  bool overridden_below(const backend::NodeView& node) const {
    auto owner = class_of_.find(node.id);
    return owner != class_of_.end() &&
           overridden_below_.contains(std::string(owner->second) + '\0' + std::string(short_name(node.name)));
  }

  // The template names of the specialisations among `nodes`.
  static std::unordered_set<std::string> specialised_templates(const std::vector<backend::NodeView>& nodes) {
    std::unordered_set<std::string> names;
    for (const auto& node : nodes)
      if (node.name.ends_with('>') && (node.node_type == "STRUCT" || node.node_type == "CLASS"))
        names.emplace(short_name(node.name));
    return names;
  }

  // The class a function belongs to: the qualifier of a definition out of
  // its class ("Store::put"), else the innermost class or struct of its
  // file whose rows hold it (a struct's methods have no owner edge); ""
  // for a free function. An overload set shares it: free functions of one
  // name form one set (their namespaces are not stored), the methods of
  // one name of one class another.
  std::string owner_name(const backend::NodeView& node) const {
    if (const std::size_t at = node.name.rfind("::"); at != std::string::npos)
      return std::string(short_name(node.name.substr(0, at)));
    const backend::NodeView* inner = nullptr;
    if (auto classes = classes_by_file_.find(node.file_path); classes != classes_by_file_.end())
      for (const backend::NodeView* c : classes->second)
        if (c->id != node.id && c->start_line <= node.start_line && node.end_line <= c->end_line &&
            (!inner || inner->start_line <= c->start_line))
          inner = c;
    return inner ? std::string(inner->name) : std::string();
  }

 private:
  bool overrides(const backend::NodeView& node, const FileFacts& facts,
                 const std::vector<std::string_view>& called_ids) const {
    const std::string head = head_of(facts, node.start_line);
    if (has_word(head, "override") || has_word(head, "final") || head.starts_with("@Override")) return true;
    // Without a marker: a base of the candidate's class defines a method of
    // that name (so the candidate overrides it), and that method or another
    // override of it, in a class below the same base, is called. Classes
    // that only share a base without the method are no override family.
    auto owner = class_of_.find(node.id);
    if (owner == class_of_.end()) return false;
    const std::string name(short_name(node.name));
    std::unordered_set<std::string_view> overridden;
    for (std::string_view base : ancestors(owner->second))
      if (base != owner->second)
        if (auto methods = methods_of_.find(base); methods != methods_of_.end() && methods->second.contains(name))
          overridden.insert(base);
    if (overridden.empty()) return false;
    for (std::string_view id : called_ids) {
      auto other = class_of_.find(id);
      if (other == class_of_.end() || other->second == owner->second) continue;
      for (std::string_view base : ancestors(other->second))
        if (overridden.contains(base)) return true;
    }
    return false;
  }

  // The class and every class above it by EXTENDS and IMPLEMENTS.
  std::unordered_set<std::string_view> ancestors(std::string_view id) const {
    std::unordered_set<std::string_view> seen{id};
    std::vector<std::string_view> todo{id};
    while (!todo.empty()) {
      auto found = bases_.find(todo.back());
      todo.pop_back();
      if (found == bases_.end()) continue;
      for (std::string_view base : found->second)
        if (seen.insert(base).second) todo.push_back(base);
    }
    return seen;
  }

  std::unordered_map<std::string_view, std::string_view> class_of_;
  std::unordered_map<std::string_view, std::unordered_set<std::string>> methods_of_;  // by class id
  std::unordered_map<std::string_view, std::vector<std::string_view>> bases_;
  std::unordered_map<std::string_view, std::vector<std::string_view>> called_;  // distinct ids by short name
  std::unordered_map<std::string_view, std::vector<const backend::NodeView*>> classes_by_file_;
  std::unordered_set<std::string> overloadable_called_;  // name, '\0', owner
  std::unordered_set<std::string> overridden_below_;    // base class id, '\0', method name
  std::unordered_set<std::string> with_library_base_;   // file, '\0', class name
  std::unordered_map<std::string_view, const backend::NodeView*> interfaces_;  // the project's, by id
  std::unordered_map<std::string_view, const backend::NodeView*> project_classes_;  // by id
  std::unordered_map<std::string, std::vector<const backend::NodeView*>> interfaces_named_;  // by lower-case name
  mutable std::optional<std::unordered_map<std::string_view, std::vector<std::string_view>>> heirs_;  // by base id
};

// The templates among `wanted` that one file's text names somewhere other
// than the head of a specialisation (`template <> struct X<A>`) or of its
// own definition: a use, which instantiates it. `words` are those of
// `wanted` made of identifier characters alone, looked up word by word
// (a name written with its own bounds is one whole word), the others
// searched for in each line.
void templates_named_in(std::string_view text, const std::unordered_set<std::string>& wanted,
                        const std::unordered_set<std::string_view>& words, std::unordered_set<std::string>& found) {
  if (wanted.empty()) return;
  static constexpr std::array<std::string_view, 6> kSkipped = {"template", "struct ", "class ", "//", "#", "*"};
  // The names not made of identifier characters alone are searched for in
  // each line: only those the text holds at all, one search of the whole
  // text each rather than one of every line.
  std::vector<const std::string*> searched;
  if (words.size() < wanted.size())
    for (const std::string& name : wanted)
      if (!words.contains(name) && holds(text, name)) searched.push_back(&name);
  static constexpr std::array<std::string_view, 3> kComments = {"//", "#", "*"};
  for (std::string_view line : lines_of(text)) {
    const std::string_view trimmed = base::trim_white_space(line);
    if (std::any_of(kComments.begin(), kComments.end(), [&](std::string_view s) { return trimmed.starts_with(s); }))
      continue;
    // A head names its own class right after `struct`/`class`; any other
    // template it names (`struct Codec<T, std::enable_if_t<is_record<T>::
    // value>>`, a base `: Base<T>`) is used by it.
    std::string_view previous;
    for_each_word(line, [&](std::string_view word) {
      const bool own_head = previous == "struct" || previous == "class";
      previous = word;
      if (own_head) return;
      if (auto name = words.find(word); name != words.end() && !found.contains(std::string(*name)))
        found.emplace(*name);
    });
    if (std::any_of(kSkipped.begin(), kSkipped.end(), [&](std::string_view s) { return trimmed.starts_with(s); }))
      continue;
    for (const std::string* name : searched)
      if (!found.contains(*name) && has_word(line, *name)) found.insert(*name);
    if (found.size() == wanted.size()) return;
  }
}

// A Python special method (`__eq__`, `__hash__`, `__enter__`, a module's
// `__getattr__`): the language runs it for an operator, a built-in or a
// statement, so no call of its name is ever written.
bool is_special_method(std::string_view name) {
  return name.size() > 4 && name.starts_with("__") && name.ends_with("__");
}

// What Ruby runs by its own rules: `new` runs `initialize`, a missing
// method `method_missing`, interpolation `to_s`, a hook when a module is
// included or a class inherited; an operator method (`[]=`, `<<`, `==`)
// runs where its operator is written.
bool is_ruby_special_method(std::string_view name) {
  static constexpr std::array<std::string_view, 19> special = {
      "initialize",  "initialize_copy", "initialize_dup", "initialize_clone", "method_missing",
      "respond_to_missing?", "to_s",    "to_str",         "to_ary",           "to_proc",
      "to_hash",     "inspect",         "hash",           "eql?",             "coerce",
      "inherited",   "included",        "extended",       "prepended"};
  if (std::ranges::find(special, name) != special.end()) return true;
  return !name.empty() && std::ranges::none_of(name, [](char c) { return parser::is_identifier_char(c); });
}

// PHP's magic methods: `new` runs `__construct`, calling an object as a
// function runs `__invoke`, and so on, with no call of the name written.
bool is_php_magic_method(std::string_view name) {
  static constexpr std::array<std::string_view, 17> magic = {
      "__construct", "__destruct", "__call",      "__callStatic", "__get",       "__set",
      "__isset",     "__unset",    "__sleep",     "__wakeup",     "__serialize", "__unserialize",
      "__toString",  "__invoke",   "__set_state", "__clone",      "__debugInfo"};
  return std::ranges::find(magic, name) != magic.end();
}

// What JavaScript runs by protocol rather than by a written call:
// `JSON.stringify` a `toJSON`, coercion `valueOf`, `toString` and
// `[Symbol.toPrimitive]`, `for..of` and spreading `[Symbol.iterator]`,
// `instanceof` `[Symbol.hasInstance]`; and a Proxy the traps of its
// handler whose names nothing else bears.
bool is_js_protocol_method(std::string_view name) {
  static constexpr std::array<std::string_view, 9> run = {
      "toJSON",       "valueOf",        "toString",       "deleteProperty", "ownKeys", "getOwnPropertyDescriptor",
      "preventExtensions", "isExtensible", "setPrototypeOf"};
  return std::ranges::find(run, name) != run.end() || name.starts_with("[Symbol.");
}

// Whether a TypeScript interface's or class's rows (`first` to `last`,
// from 0) declare a member `name`: a method signature (`name(`, `name?(`,
// `name<T>(`) or a field (`name:`, `readonly name?:`), which a call
// through the type runs an implementation of. With `abstract_only` (a
// class, whose other methods are nodes of their own) only an `abstract`
// declaration counts.
bool declares_member(const FileFacts& facts, std::int64_t first, std::int64_t last, std::string_view name,
                     bool abstract_only) {
  static constexpr std::array<std::string_view, 5> modifiers = {"readonly ", "abstract ", "public ", "protected ",
                                                                "override "};
  for (std::int64_t row = std::max<std::int64_t>(first, 0);
       row <= last && static_cast<std::size_t>(row) < facts.lines.size(); ++row) {
    std::string_view line = base::trim_white_space(facts.lines[static_cast<std::size_t>(row)]);
    bool is_abstract = false;
    for (bool stripped = true; stripped;) {
      stripped = false;
      for (std::string_view modifier : modifiers)
        if (line.starts_with(modifier)) {
          is_abstract = is_abstract || modifier == "abstract ";
          line = base::trim_white_space(line.substr(modifier.size()));
          stripped = true;
        }
    }
    if (!line.starts_with(name) || (abstract_only && !is_abstract)) continue;
    const std::size_t next = skip_blanks(line, name.size());
    if (next < line.size() && std::string_view("?(:<").find(line[next]) != std::string_view::npos) return true;
  }
  return false;
}

// What Python's test runners call by name: unittest's fixtures on a
// TestCase and around a module, pytest's xunit-style ones.
bool is_python_test_hook(std::string_view name, std::string_view label) {
  static constexpr std::array<std::string_view, 13> methods = {
      "setUp",        "tearDown",      "setUpClass",     "tearDownClass",   "asyncSetUp",
      "asyncTearDown", "runTest",      "setup_method",   "teardown_method", "setup_class",
      "teardown_class", "setup",       "teardown"};
  static constexpr std::array<std::string_view, 6> functions = {"setUpModule",  "tearDownModule",  "setup_module",
                                                               "teardown_module", "setup_function", "teardown_function"};
  if (label == "METHOD") return std::ranges::find(methods, name) != methods.end();
  return label == "FUNCTION" && std::ranges::find(functions, name) != functions.end();
}

// The private methods Java's object streams look up on a Serializable
// class by name.
bool is_java_serialization_hook(std::string_view name) {
  return name == "writeObject" || name == "readObject" || name == "readObjectNoData" || name == "readResolve" ||
         name == "writeReplace";
}

// The methods of the root object class every class inherits, which the
// library calls (string formatting, hash tables, equality).
bool is_root_object_method(parser::Language language, std::string_view name) {
  switch (language) {
    case parser::Language::Java:
    case parser::Language::Scala:
      return name == "toString" || name == "equals" || name == "hashCode" || name == "clone" || name == "finalize";
    case parser::Language::CSharp:
      return name == "ToString" || name == "Equals" || name == "GetHashCode" || name == "Finalize";
    default:
      return false;
  }
}

// A function stored into an object's event handler property where it is
// defined (`socket.onopen = (evt) => {..}`, `xhr.onload = function`): the
// object's owner (the browser, a socket library) calls it by the property,
// never by a name the project writes. (A function stored under another
// property of the project's own object, `res.send = function send`, is
// called by that name if at all.)
bool assigned_to_property(const FileFacts& facts, const Candidate& candidate) {
  const std::string_view name = candidate.name;
  const bool handler_slot = name.size() > 2 && name.starts_with("on") && std::isalpha(static_cast<unsigned char>(name[2]));
  if (!handler_slot || candidate.label != "FUNCTION" || candidate.start_line < 0 ||
      static_cast<std::size_t>(candidate.start_line) >= facts.lines.size())
    return false;
  const std::string_view line = facts.lines[static_cast<std::size_t>(candidate.start_line)];
  const std::string property = fmt::format(".{}", candidate.name);
  for (std::size_t at = line.find(property); at != std::string_view::npos; at = line.find(property, at + 1)) {
    const std::size_t end = at + property.size();
    if (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_')) continue;
    const std::size_t next = skip_blanks(line, end);
    if (next < line.size() && line[next] == '=' && (next + 1 >= line.size() || line[next + 1] != '=')) return true;
  }
  return false;
}

// Where the innermost bracket of `open` kind that holds the text before
// (`row`, `column`) opens, scanning back over at most `kMostRows` rows
// (text literals are not told apart: a stray bracket in one ends the
// scan at the wrong place, which the callers' checks of what stands
// before the bracket then turn down).
struct TextPlace {
  std::size_t row = 0, column = 0;
};
std::optional<TextPlace> enclosing_bracket(const FileFacts& facts, TextPlace from, char open) {
  constexpr std::size_t kMostRows = 400;
  const char close = open == '{' ? '}' : open == '(' ? ')' : ']';
  int depth = 0;
  for (std::size_t row = from.row, seen = 0; seen < kMostRows; --row, ++seen) {
    const std::string_view line = facts.lines[row];
    for (std::size_t column = row == from.row ? std::min(from.column, line.size()) : line.size(); column-- > 0;) {
      const char c = line[column];
      if (c == close || c == ')' || c == ']' || c == '}') ++depth;
      else if (c == open || c == '(' || c == '[' || c == '{') {
        if (depth == 0) return c == open ? std::optional<TextPlace>({row, column}) : std::nullopt;
        --depth;
      }
    }
    if (row == 0) break;
  }
  return std::nullopt;
}

// The last character before `place` that is no white space, with its
// place; none at the file's start.
std::optional<std::pair<char, TextPlace>> char_before(const FileFacts& facts, TextPlace place) {
  for (std::size_t row = place.row;; --row) {
    const std::string_view line = facts.lines[row];
    for (std::size_t column = row == place.row ? std::min(place.column, line.size()) : line.size(); column-- > 0;)
      if (line[column] != ' ' && line[column] != '\t' && line[column] != '\r')
        return std::pair<char, TextPlace>{line[column], {row, column}};
    if (row == 0) return std::nullopt;
  }
}

// Whether a JavaScript or TypeScript function defined as a member of an
// object literal is handed to a call or `new` in that literal
// (`transform(stream, { onAbort: (reason) => {..} })`, Lumino's `new
// AttachedProperty({ create: () => 0, coerce: .. })`): the callee runs
// it by the property, never by a name the project writes.
bool member_of_object_passed_to_call(const FileFacts& facts, const Candidate& candidate) {
  if (candidate.start_line < 0 || static_cast<std::size_t>(candidate.start_line) >= facts.lines.size()) return false;
  const std::size_t row = static_cast<std::size_t>(candidate.start_line);
  const std::string_view line = facts.lines[row];
  const std::size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  // (A member's line opens with its name: `create: () => 0`, `async load(`,
  // `get size()`; a class's members stand in a class body, turned down
  // below by what opens it.)
  const auto brace = enclosing_bracket(facts, {row, first}, '{');
  if (!brace) return false;
  const auto before = char_before(facts, *brace);
  if (!before || (before->first != '(' && before->first != ',')) return false;
  const auto paren = before->first == '(' ? std::optional<TextPlace>(before->second)
                                          : enclosing_bracket(facts, before->second, '(');
  if (!paren) return false;
  const auto callee = char_before(facts, *paren);
  if (!callee) return false;
  const char c = callee->first;
  const std::string_view callee_line = facts.lines[callee->second.row];
  // (`make()({..})`, `create<T>({..})`; an arrow's `=> ({..})` returns it.)
  if (c == '>') return callee->second.column == 0 || callee_line[callee->second.column - 1] != '=';
  if (c == ')') return true;
  if (!is_word_char(c)) return false;
  std::size_t start = callee->second.column + 1;
  while (start > 0 && is_word_char(callee_line[start - 1])) --start;
  static constexpr std::array<std::string_view, 8> not_calls = {"if", "for", "while", "switch", "catch", "function",
                                                                "return", "typeof"};
  return std::ranges::find(not_calls, callee_line.substr(start, callee->second.column + 1 - start)) == not_calls.end();
}

// Whether a JavaScript or TypeScript function defined as a member of an
// object literal is in an object a function returns (`return { dispose:
// () => dispose() }`, `=> ({ get: .. })`): the object goes to the
// function's callers, who call the member by its property name.
bool member_of_returned_object(const FileFacts& facts, const Candidate& candidate) {
  if (candidate.start_line < 0 || static_cast<std::size_t>(candidate.start_line) >= facts.lines.size()) return false;
  const std::size_t row = static_cast<std::size_t>(candidate.start_line);
  const std::size_t first = facts.lines[row].find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  const auto brace = enclosing_bracket(facts, {row, first}, '{');
  if (!brace) return false;
  const auto before = char_before(facts, *brace);
  if (!before) return false;
  if (before->first == '(') {
    const auto arrow = char_before(facts, before->second);
    return arrow && arrow->first == '>' && arrow->second.column > 0 &&
           facts.lines[arrow->second.row][arrow->second.column - 1] == '=';
  }
  const std::string_view line = facts.lines[before->second.row].substr(0, before->second.column + 1);
  return line.ends_with("return") && (line.size() == 6 || !is_word_char(line[line.size() - 7]));
}

// The type a variable holding an object literal is declared with, when
// the candidate is a member of that literal (`const EMPTY_SCOPE: Scope = {
// getElement() {..} }` gives "Scope"); "" otherwise.
std::string_view declared_type_of_object_holding(const FileFacts& facts, const Candidate& candidate) {
  if (candidate.start_line < 0 || static_cast<std::size_t>(candidate.start_line) >= facts.lines.size()) return {};
  const std::size_t row = static_cast<std::size_t>(candidate.start_line);
  const std::size_t first = facts.lines[row].find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto brace = enclosing_bracket(facts, {row, first}, '{');
  if (!brace) return {};
  const auto equals = char_before(facts, *brace);
  if (!equals || equals->first != '=') return {};
  // (`: Scope =`, `: Partial<Scope> =` is no plain declaration of it.)
  const std::string_view line = facts.lines[equals->second.row].substr(0, equals->second.column);
  const std::string_view head = base::trim_white_space(line);
  std::size_t start = head.size();
  while (start > 0 && (is_word_char(head[start - 1]) || head[start - 1] == '.')) --start;
  std::string_view type = head.substr(start);
  const std::string_view before = base::trim_white_space(head.substr(0, start));
  if (type.empty() || !before.ends_with(':')) return {};
  if (const std::size_t dot = type.rfind('.'); dot != std::string_view::npos) type.remove_prefix(dot + 1);
  return type;
}

// The languages whose overrides need no marker and whose methods carry
// their own `private` and `static`.
bool overrides_unmarked(parser::Language language) {
  switch (language) {
    case parser::Language::Java:
    case parser::Language::CSharp:
    case parser::Language::Scala:
    case parser::Language::JavaScript:
    case parser::Language::TypeScript:
    case parser::Language::Tsx:
    case parser::Language::Php:
    case parser::Language::Dart:
      return true;
    default:
      return false;
  }
}

// Each name written after a dot in `line`, with the offset just past it.
template <typename Visit>
void for_each_name_after_a_dot(std::string_view line, Visit&& visit) {
  for (std::size_t dot = line.find('.'); dot != std::string_view::npos; dot = line.find('.', dot + 1)) {
    std::size_t end = dot + 1;
    while (end < line.size() && is_word_char(line[end])) ++end;
    if (end > dot + 1) visit(line.substr(dot + 1, end - dot - 1), end);
  }
}

// The names of `wanted` that one line calls on an object (`.name(`,
// `?.name(`), added to `called`.
void names_called_after_a_dot_on(std::string_view line, const std::unordered_set<std::string>& wanted,
                                 std::unordered_set<std::string>& called) {
  for_each_name_after_a_dot(line, [&](std::string_view name, std::size_t end) {
    const std::size_t next = skip_blanks(line, end);
    if (next < line.size() && line[next] == '(' && wanted.contains(std::string(name))) called.emplace(name);
  });
}

// The names of `wanted` that `line` assigns after a dot (`box.width = 3`,
// `box.width += 1`), a comparison (`==`, `<=`) or an arrow aside: where the
// name is a setter's, the assignment runs it.
void names_assigned_after_a_dot_on(std::string_view line, const std::unordered_set<std::string>& wanted,
                                   std::unordered_set<std::string>& assigned) {
  for_each_name_after_a_dot(line, [&](std::string_view name, std::size_t end) {
    if (parser::assignment_follows(line, end) && wanted.contains(std::string(name))) assigned.emplace(name);
  });
}

// Whether a JavaScript or TypeScript member's head declares a setter of
// `name` (`set width(v)`, `static set width(v)`).
bool declares_js_setter(std::string_view head, std::string_view name) {
  head = base::trim_white_space(head);
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view modifier : {"public ", "private ", "protected ", "static ", "override ", "declare "})
      if (head.starts_with(modifier)) {
        head = base::trim_white_space(head.substr(modifier.size()));
        stripped = true;
      }
  }
  if (!head.starts_with("set ")) return false;
  head = base::trim_white_space(head.substr(4));
  return head.starts_with(name) && base::trim_white_space(head.substr(name.size())).starts_with('(');
}

// The same over one file's text, its lines starting with a comment marker
// of `comments` skipped.
void names_called_after_a_dot_in(std::string_view text, std::initializer_list<std::string_view> comments,
                                 const std::unordered_set<std::string>& wanted, std::unordered_set<std::string>& called) {
  for (std::string_view line : lines_of(text)) {
    const std::string_view trimmed = base::trim_white_space(line);
    if (std::none_of(comments.begin(), comments.end(), [&](std::string_view c) { return trimmed.starts_with(c); }))
      names_called_after_a_dot_on(line, wanted, called);
  }
}

// The same over the project's `files`, read here; the scan stops once
// every wanted name is found.
std::unordered_set<std::string> names_called_after_a_dot(const std::filesystem::path& root,
                                                         const std::vector<std::string_view>& files,
                                                         std::initializer_list<std::string_view> comments,
                                                         const std::unordered_set<std::string>& wanted) {
  std::unordered_set<std::string> called;
  if (wanted.empty() || files.empty()) return called;
  visit_lines(root, files, comments, [&](std::string_view line) {
    names_called_after_a_dot_on(line, wanted, called);
    return called.size() < wanted.size();
  });
  return called;
}

// The candidate names the project's Python text calls on an object
// (`backend.create_hmac_ctx(key)`, `kformat.load_public(rest)`): where the
// graph knows no class for the object it links the call to nothing, yet one
// of the methods of that name runs. A method of a built-in type's name
// (`.get(`, `.update(`) is left out: on an object of unknown class that
// call runs the built-in's, as the call linker holds too.
std::unordered_set<std::string> names_called_on_objects(const std::filesystem::path& root,
                                                        const std::vector<std::string_view>& files,
                                                        std::unordered_set<std::string> wanted) {
  if (const auto* builtin = parser::call_rules(parser::Language::Python).builtin_methods)
    std::erase_if(wanted, [&](const std::string& name) { return builtin->contains(name); });
  std::vector<std::string_view> python;
  std::copy_if(files.begin(), files.end(), std::back_inserter(python), is_python_file);
  return names_called_after_a_dot(root, python, {"#"}, wanted);
}

// The definitions Python packages re-export: a package's `__init__.py`
// importing a name from one of its modules (`from .wait import
// wait_random`, `from pkg.retry import (a, b as c)`, `from .nap import *`)
// offers it as the package's own, as `__all__` does. Keys are the module's
// stored path and the name, '\0' between; a star import gives the name
// "*" (every public name of the module).
// The project's Python files by their path without "./", and the file a
// module's dotted name (below a folder) stands for.
struct PythonModules {
  std::unordered_map<std::string, std::string_view> stored;  // path without "./" -> stored path

  explicit PythonModules(const std::vector<std::string_view>& files) {
    for (std::string_view file : files)
      if (is_python_file(file)) stored.emplace(file.starts_with("./") ? file.substr(2) : file, file);
  }

  std::optional<std::string_view> file(std::string folder, std::string_view dotted) const {
    for (std::size_t start = 0; start < dotted.size();) {
      const std::size_t end = std::min(dotted.find('.', start), dotted.size());
      folder += (folder.empty() ? "" : "/") + std::string(dotted.substr(start, end - start));
      start = end + 1;
    }
    for (const std::string& path : {folder + ".py", folder + "/__init__.py"})
      if (auto found = stored.find(path); found != stored.end()) return found->second;
    return std::nullopt;
  }

  // The folder a `from` import with `dots` leading dots starts from, in the
  // file at `path` (no dots: the project's root).
  static std::string import_folder(std::string_view path, std::string_view dots) {
    if (dots.empty()) return {};
    const std::size_t slash = path.rfind('/');
    std::string folder(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
    for (std::size_t up = 1; up < dots.size(); ++up) {
      const std::size_t at = folder.rfind('/');
      folder = at == std::string::npos ? std::string() : folder.substr(0, at);
    }
    return folder;
  }
};

const base::Regex& python_from_import() {
  static const base::Regex from_import =
      *base::Regex::compile(R"(^[ \t]*from\s+(\.*)([\w.]*)\s+import\s+(\([^)]*\)|[^\n#]*(?:\\\n[^\n#]*)*))",
                            {.multiline = true});
  return from_import;
}

std::unordered_set<std::string> names_packages_reexport(const std::filesystem::path& root,
                                                        const std::vector<std::string_view>& files) {
  static const base::Regex imported = *base::Regex::compile(R"(\*|([A-Za-z_]\w*)(?:\s+as\s+\w+)?)");
  const PythonModules modules(files);
  std::unordered_set<std::string> reexported;
  for (const auto& [path, file] : modules.stored) {
    if (path != "__init__.py" && !path.ends_with("/__init__.py")) continue;
    auto text = handlers_core::read_project_file(root, file);
    if (!text) continue;
    for (const auto& match : python_from_import().find_all(*text)) {
      const auto module = modules.file(PythonModules::import_folder(path, match.group(1)), match.group(2));
      if (!module) continue;
      for (const auto& name : imported.find_all(match.group(3)))
        reexported.insert(std::string(*module) + '\0' + std::string(name.text() == "*" ? "*" : name.group(1)));
    }
  }
  return reexported;
}

// The project's Python modules whose functions are looked up by a name
// the program builds rather than called by one: a module object handed to
// `getattr(module, name)` with a computed name (a subprocess running the
// function a request names), or to a registration call
// (`plugins.register(stdlib, flask)`, which later fetches each hook by its
// name). Any top-level function of such a module may run; its methods and
// the functions of a module only ever read by literal names stay judged.
std::unordered_set<std::string_view> modules_looked_up_by_name(const std::filesystem::path& root,
                                                               const std::vector<std::string_view>& files) {
  static const base::Regex dynamic_getattr = *base::Regex::compile(R"(\bgetattr\(\s*([A-Za-z_]\w*)\s*,\s*([^\s'"),][^,)]*)[,)])");
  static const base::Regex registration = *base::Regex::compile(R"(\bregister\w*\(([^()]*)\))");
  static const base::Regex word = *base::Regex::compile(R"([A-Za-z_]\w*)");
  static const base::Regex imported = *base::Regex::compile(R"(([A-Za-z_]\w*)(?:\s+as\s+([A-Za-z_]\w*))?)");
  static const base::Regex plain_import =
      *base::Regex::compile(R"(^[ \t]*import\s+([\w.]+)(?:\s+as\s+([A-Za-z_]\w*))?\s*$)", {.multiline = true});
  const PythonModules modules(files);
  std::unordered_set<std::string_view> looked_up;
  for (const auto& [path, file] : modules.stored) {
    auto text = handlers_core::read_project_file(root, file);
    if (!text || (text->find("getattr(") == std::string::npos && text->find("register") == std::string::npos)) continue;
    std::unordered_set<std::string> objects;  // names the file looks functions up on
    for (const auto& match : dynamic_getattr.find_all(*text)) objects.emplace(match.group(1));
    for (const auto& match : registration.find_all(*text))
      for (const auto& name : word.find_all(match.group(1))) objects.emplace(name.text());
    if (objects.empty()) continue;
    // Which of them the file binds to a module of the project by an import.
    for (const auto& match : python_from_import().find_all(*text)) {
      const std::string folder = PythonModules::import_folder(path, match.group(1));
      for (const auto& name : imported.find_all(match.group(3))) {
        const std::string_view bound = name.group(2).empty() ? name.group(1) : name.group(2);
        if (!objects.contains(std::string(bound))) continue;
        std::string dotted(match.group(2));
        dotted += (dotted.empty() ? "" : ".") + std::string(name.group(1));
        if (auto module = modules.file(folder, dotted)) looked_up.insert(*module);
      }
    }
    for (const auto& match : plain_import.find_all(*text))
      if (!match.group(2).empty() && objects.contains(std::string(match.group(2))))
        if (auto module = modules.file({}, match.group(1))) looked_up.insert(*module);
  }
  return looked_up;
}

// Where a Python definition stands: the indentation of its `def`/`class`
// line (at or below `row`: decorators come first), whether the block
// holding it is a branch (`if`, `elif`, `else`, `try`, `except`,
// `finally`) rather than its class or module, and the row of the class or
// function it is defined in (-1: the module). nullopt when no such line.
struct PythonPlace {
  std::size_t indent = 0;
  bool in_branch = false;
  std::int64_t scope_row = -1;
  std::int64_t block_row = -1;  // the header of the block holding it (-1: none)
};

// The place of the statement at row `at`, whatever it is.
PythonPlace python_place_of_line(const FileFacts& facts, std::int64_t at) {
  static constexpr std::array<std::string_view, 6> kBranches = {"if ", "elif ", "else:", "try:", "except", "finally:"};
  auto indent_of = [](std::string_view line) { return line.size() - base::trim_white_space(line).size(); };
  const std::string_view line = facts.lines[static_cast<std::size_t>(at)];
  PythonPlace place{.indent = line.find_first_not_of(" \t")};
  std::size_t limit = place.indent;
  for (std::int64_t up = at - 1; up >= 0 && limit > 0; --up) {
    const std::string_view above = facts.lines[static_cast<std::size_t>(up)];
    const std::string_view text = base::trim_white_space(above);
    if (text.empty() || text.starts_with('#') || indent_of(above) >= limit) continue;
    if (limit == place.indent) {
      place.block_row = up;
      place.in_branch = std::any_of(kBranches.begin(), kBranches.end(),
                                    [&](std::string_view b) { return text.starts_with(b); });
    }
    if (text.starts_with("def ") || text.starts_with("async def ") || text.starts_with("class ")) {
      place.scope_row = up;
      break;
    }
    limit = indent_of(above);
  }
  return place;
}

// The names a Python file's import statements bind (`from m import a, b
// as c`, `import x.y as z`), with how many statements bind each and
// whether one of them stands inside a block (indented: a `try:` or an `if`
// that picks it).
struct ImportedName {
  std::size_t bindings = 0;
  bool in_block = false;
  // The modules a `from M import name` inside a module-level branch binds
  // the name from, unaliased, as written (`._winconsole`).
  std::vector<std::string> branch_sources;
};

std::unordered_map<std::string, ImportedName> names_imported(const FileFacts& facts) {
  std::unordered_map<std::string, ImportedName> names;
  for (std::size_t row = 0; row < facts.lines.size(); ++row) {
    const std::string_view line = facts.lines[row];
    const std::string_view text = base::trim_white_space(line);
    const bool from = text.starts_with("from ");
    if (!from && !text.starts_with("import ")) continue;
    std::string list;
    std::string_view source;
    if (from) {
      const std::size_t at = text.find(" import ");
      if (at == std::string_view::npos) continue;
      source = base::trim_white_space(text.substr(5, at - 5));
      list = std::string(text.substr(at + 8));
    } else {
      list = std::string(text.substr(7));
    }
    // A parenthesised list may run over the lines below.
    if (base::trim_white_space(list).starts_with('('))
      for (std::size_t next = row + 1; list.find(')') == std::string::npos && next < facts.lines.size(); ++next)
        list += "," + std::string(facts.lines[next]);
    if (const std::size_t hash = list.find('#'); hash != std::string::npos && list.find(')') == std::string::npos)
      list.resize(hash);
    const bool in_block = line.find_first_not_of(" \t") > 0;
    std::optional<PythonPlace> place;
    if (from && in_block) place = python_place_of_line(facts, static_cast<std::int64_t>(row));
    const bool in_module_branch = place && place->in_branch && place->scope_row < 0;
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t end = std::min(list.find(',', start), list.size());
      std::string_view item = base::trim_white_space(std::string_view(list).substr(start, end - start));
      start = end + 1;
      if (const std::size_t hash = item.find('#'); hash != std::string_view::npos) item = item.substr(0, hash);
      while (!item.empty() && (item.front() == '(' || item.front() == ' ')) item.remove_prefix(1);
      while (!item.empty() && (item.back() == ')' || item.back() == ' ' || item.back() == '\\')) item.remove_suffix(1);
      if (item.empty()) continue;
      std::string_view bound = item;
      if (const std::size_t as = item.rfind(" as "); as != std::string_view::npos)
        bound = base::trim_white_space(item.substr(as + 4));
      else if (!from)
        bound = item.substr(0, item.find('.'));
      if (bound.empty() || !std::all_of(bound.begin(), bound.end(), is_word_char)) continue;
      ImportedName& name = names[std::string(bound)];
      ++name.bindings;
      name.in_block = name.in_block || in_block;
      if (in_module_branch && bound == item) name.branch_sources.emplace_back(source);
    }
  }
  return names;
}

// The method-name prefixes a Python line builds a name of and fetches it
// from its own object by (`getattr(self, 'do_' + cmd)`, `method =
// 'visit_' + type(node).__name__` up to three lines above `getattr(self,
// method)`, `getattr(self, f'help_{topic}')`, `name = 'http_error_%d' %
// errcode`). Only prefixes ending in "_"
// count: a dispatch family is named by one, a plain concatenation seldom is.
std::vector<std::string> built_method_prefixes(const std::vector<std::string_view>& lines, std::size_t row) {
  static const base::Regex built = *base::Regex::compile(R"((?:\bf)?['"]([A-Za-z]\w*_)(?:['"]\s*\+|\{|%[sdr]['"]\s*%))");
  std::vector<std::string> prefixes;
  const std::string_view line = lines[row];
  if (line.find("getattr(self,") == std::string_view::npos && line.find("hasattr(self,") == std::string_view::npos)
    return prefixes;
  // (Up to the function's own `def`: a line of another function is none
  // of this lookup's.)
  std::size_t first = row;
  while (first > 0 && first + 3 > row) {
    const std::string_view above = base::trim_white_space(lines[first]);
    if (above.starts_with("def ") || above.starts_with("async def ")) break;
    --first;
  }
  for (std::size_t at = first; at <= row; ++at)
    for (const auto& match : built.find_all(lines[at])) {
      // (A plain string's `{` is no f-string's field.)
      const std::string_view text = match.text();
      if (text.back() == '{' && !text.starts_with('f')) continue;
      prefixes.emplace_back(match.group(1));
    }
  return prefixes;
}

// How many times each of `wanted` is written as a whole word in the
// project's Python files.
std::unordered_map<std::string, std::size_t> words_written(const std::filesystem::path& root,
                                                           const std::vector<std::string_view>& files,
                                                           const std::unordered_set<std::string>& wanted) {
  std::unordered_map<std::string, std::size_t> counts;
  if (wanted.empty()) return counts;
  const std::unordered_set<std::string_view> wanted_views(wanted.begin(), wanted.end());
  for (std::string_view file : files) {
    if (!is_python_file(file)) continue;
    auto text = handlers_core::read_project_file(root, file);
    if (!text) continue;
    const std::string_view view = *text;
    for_each_word(view, [&](std::string_view word) {
      if (auto found = wanted_views.find(word); found != wanted_views.end()) ++counts[std::string(*found)];
    });
  }
  return counts;
}

// Whether the project writes a name more often than its own bindings
// (definitions, imports, assignments) do, for the names one rule picks
// among the candidates: the files are read once, when the rule first asks.
class WrittenBeyondBindings {
 public:
  // `bindings_of(candidate)`: how many bindings the candidate stands for,
  // 0 when the rule does not pick it.
  template <typename BindingsOf>
  bool operator()(std::string_view name, const std::vector<Candidate>& candidates, BindingsOf&& bindings_of,
                  const std::filesystem::path& root, const std::vector<std::string_view>& files) {
    if (!written_) {
      std::unordered_set<std::string> wanted;
      for (const Candidate& other : candidates)
        if (const std::size_t count = bindings_of(other)) {
          wanted.emplace(other.name);
          bindings_[std::string(other.name)] += count;
        }
      written_ = words_written(root, files, wanted);
    }
    const std::string key(name);
    auto count = written_->find(key);
    return count != written_->end() && count->second > bindings_[key];
  }

 private:
  std::optional<std::unordered_map<std::string, std::size_t>> written_;  // name -> times written, bindings too
  std::unordered_map<std::string, std::size_t> bindings_;
};

std::optional<PythonPlace> python_place(const FileFacts& facts, std::int64_t row) {
  for (std::int64_t at = std::max<std::int64_t>(row, 0);
       at < row + 30 && static_cast<std::size_t>(at) < facts.lines.size(); ++at) {
    const std::string_view head = base::trim_white_space(facts.lines[static_cast<std::size_t>(at)]);
    if (head.starts_with("def ") || head.starts_with("async def ") || head.starts_with("class "))
      return python_place_of_line(facts, at);
  }
  return std::nullopt;
}

// Whether the Python definition at or below `row` wears `@overload`
// (`@typing.overload`, `@t.overload`): a stub that only declares one of
// the signatures of the undecorated definition of its name that follows.
bool is_typing_overload_stub(const FileFacts& facts, std::int64_t row) {
  std::int64_t at = std::max<std::int64_t>(row, 0);
  for (;; ++at) {
    if (static_cast<std::size_t>(at) >= facts.lines.size() || at >= row + 30) return false;
    const std::string_view head = base::trim_white_space(facts.lines[static_cast<std::size_t>(at)]);
    if (head.starts_with("def ") || head.starts_with("async def ")) break;
  }
  for (--at; at >= 0; --at) {
    std::string_view line = base::trim_white_space(facts.lines[static_cast<std::size_t>(at)]);
    if (!line.starts_with('@')) return false;
    line.remove_prefix(1);
    if (const std::size_t dot = line.rfind('.'); dot != std::string_view::npos) line.remove_prefix(dot + 1);
    if (line == "overload") return true;
  }
  return false;
}

// The names a module binds by a plain assignment inside a branch of its
// own level (`else: proxy_bypass = proxy_bypass_environment`), each with
// the header rows of the blocks that assign it.
std::unordered_map<std::string, std::vector<std::int64_t>> names_assigned_in_branches(const FileFacts& facts) {
  std::unordered_map<std::string, std::vector<std::int64_t>> names;
  for (std::size_t row = 0; row < facts.lines.size(); ++row) {
    const std::string_view line = facts.lines[row];
    if (line.empty() || (line.front() != ' ' && line.front() != '\t')) continue;
    const std::string_view text = base::trim_white_space(line);
    const std::size_t end = static_cast<std::size_t>(
        std::find_if_not(text.begin(), text.end(), is_word_char) - text.begin());
    if (end == 0 || std::isdigit(static_cast<unsigned char>(text.front()))) continue;
    const std::string_view rest = base::trim_white_space(text.substr(end));
    if (!rest.starts_with('=') || rest.starts_with("==")) continue;
    const PythonPlace place = python_place_of_line(facts, static_cast<std::int64_t>(row));
    if (place.scope_row < 0 && place.in_branch) names[std::string(text.substr(0, end))].push_back(place.block_row);
  }
  return names;
}

std::vector<backend::NodeView> views_of(const std::vector<backend::NodeRow>& rows) {
  std::vector<backend::NodeView> views;
  views.reserve(rows.size());
  for (const auto& row : rows) views.push_back({row.id, row.name, row.node_type, row.file_path, row.start_line, row.end_line});
  return views;
}

bool is_c_family_file(std::string_view path) {
  const parser::Language language = parser::language_of_path(path);
  return language == parser::Language::C || language == parser::Language::Cpp;
}

// For each row of a C-family file, whether it lies inside a preprocessor
// conditional (`#if`, `#ifdef`, `#ifndef` up to its `#endif`).
std::vector<bool> rows_in_preprocessor_conditionals(const FileFacts& facts) {
  std::vector<bool> inside(facts.lines.size(), false);
  std::size_t depth = 0;
  for (std::size_t row = 0; row < facts.lines.size(); ++row) {
    inside[row] = depth > 0;
    std::string_view text = base::trim_white_space(facts.lines[row]);
    if (!text.starts_with('#')) continue;
    text = base::trim_white_space(text.substr(1));
    if (text.starts_with("if")) ++depth;  // #if, #ifdef, #ifndef
    else if (text.starts_with("endif") && depth > 0) --depth;
  }
  return inside;
}

// The first `shown` entries of the list in runs by file, then how many more
// the list holds.
void append_runs(std::string& text, const std::vector<Candidate>& list, std::string_view ending, std::size_t shown) {
  const std::size_t count = std::min(shown, list.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i == 0 || list[i].file_path != list[i - 1].file_path) text += fmt::format("**{}**\n", list[i].file_path);
    // An empty ending names the entry's own reason.
    const std::string tail = ending.empty() ? fmt::format(") [{}]", list[i].reason) : std::string(ending);
    text += fmt::format("  \u2022 {} `{}` (line {}{}\n", list[i].label, list[i].name, list[i].start_line + 1, tail);
    if (i + 1 == count || list[i + 1].file_path != list[i].file_path) text += '\n';
  }
  if (list.size() > count) text += fmt::format("  \u2026 and {} more\n\n", list.size() - count);
}

}  // namespace

bool no_cross_file_calls(const std::vector<backend::EdgeRow>& edges,
                         const std::unordered_map<std::string_view, std::string_view>& file_of) {
  bool any_call = false;
  for (const auto& edge : edges) {
    if (edge.relation != "CALLS") continue;
    any_call = true;
    auto source = file_of.find(edge.source);
    auto target = file_of.find(edge.target);
    if (source != file_of.end() && target != file_of.end() && source->second != target->second) return false;
  }
  return any_call;
}

namespace {

// Every candidate of a dead-code answer, in the list it belongs to. The
// candidates view into `nodes`, which must outlive them.
struct SortedCandidates {
  bool low_confidence = false;
  std::uint64_t total = 0;
  std::vector<Candidate> dead, framework, reached, referenced;
};

SortedCandidates sort_candidates(const std::filesystem::path& root, const std::vector<backend::NodeView>& nodes,
                                 const DeadCodeEdges& edges, const DeadCodeOptions& options) {
  SortedCandidates sorted;
  // Whether a call ends at each node, and whether a declaration names it as
  // a type (a parameter's, a field's, a result's type): such a type is in
  // use, since in C nothing ever calls a struct, and without this every
  // struct of a C tree was listed as a function with no callers.
  std::vector<char> node_called = edges.ends_by_node(DeadCodeEdges::Relation::calls);
  const std::vector<char> node_named_as_type = edges.ends_by_node(DeadCodeEdges::Relation::uses_type);
  sorted.low_confidence = edges.any_call() && !edges.any_cross_file_call();

  // What each file says about its definitions. Its names are read once
  // and kept; its lines (views into its text) are held only while they
  // are read: those of the files whose candidates are being judged, a
  // batch at a time (see the loop at the end), and those a rule asks of
  // any other file, from the ask to the end. Holding every file's text and
  // line table for the whole call was gigabytes on a large tree.
  struct HeldFile {
    std::string text;
    FileFacts facts;
  };
  std::unordered_map<std::string_view, HeldFile> held;          // node-based: the views stay put
  std::unordered_map<std::string_view, const FileFacts*> judged;  // the batch being judged
  std::unordered_map<std::string_view, FileNames> names;
  auto hold = [&](std::string_view file) -> HeldFile& {
    auto found = held.find(file);
    if (found != held.end()) return found->second;
    HeldFile& entry = held[file];
    if (auto text = handlers_core::read_project_file(root, file)) entry.text = std::move(*text);
    entry.facts.lines = lines_of(entry.text);
    return entry;
  };
  auto facts_of = [&](std::string_view file) -> const FileFacts& {
    if (auto found = judged.find(file); found != judged.end()) return *found->second;
    return hold(file).facts;
  };
  auto names_of = [&](std::string_view file) -> const FileNames& {
    auto found = names.find(file);
    if (found != names.end()) return found->second;
    const HeldFile& entry = hold(file);
    return names.emplace(file, read_names(entry.text, entry.facts)).first->second;
  };
  // A flag for each node, judged side by side: the passes below ask their
  // questions of every node (millions on a large tree).
  auto flag_every_node = [&nodes](const auto& holds) {
    constexpr std::size_t kNodesPerSlice = std::size_t{1} << 16;
    std::vector<char> flags(nodes.size());
    base::for_each_index((nodes.size() + kNodesPerSlice - 1) / kNodesPerSlice, 1, [&](std::size_t slice) {
      for (std::size_t i = slice * kNodesPerSlice, end = std::min(nodes.size(), i + kNodesPerSlice); i < end; ++i)
        flags[i] = holds(nodes[i]);
    });
    return flags;
  };
  auto is_called = [&](const backend::NodeView& node) { return node_called[&node - nodes.data()] != 0; };
  // The later clauses of a called Elixir function run as its first does
  // (as does every node bearing such a clause's id).
  if (const auto clauses = elixir_clauses_of_called(nodes, edges, node_called); !clauses.empty())
    node_called =
        flag_every_node([&](const backend::NodeView& node) { return is_called(node) || clauses.contains(node.id); });

  // A JavaScript function's second name (`res.set = res.header = function
  // header`) spans the rows of the function it names, whose callers are
  // the calls of both names: it is as alive as that function.
  std::set<std::tuple<std::string_view, std::int64_t, std::int64_t>> called_rows;
  for (const auto& node : nodes)
    if (is_called(node)) called_rows.emplace(node.file_path, node.start_line, node.end_line);

  // Whether a node is a candidate but for its being exported: a definition
  // no call or type use reaches.
  auto judged_may_be_candidate = [&](const backend::NodeView& node) {
    if (node.node_type == "IMPORT" || node.node_type == "FILE") return false;
    // The analysis passes' blocks, variables, parameters and tables are never
    // called: listing them would bury the real definitions.
    if (mcp::is_pass_node_type(node.node_type)) return false;
    // A class's inheritance marker records its base; it is never called.
    if (parser::is_inheritance_marker(node.name)) return false;
    // A type stub's declarations never run (calls link to what does).
    if (parser::is_python_stub_path(node.file_path)) return false;
    if (is_called(node)) return false;
    if (mcp::is_type_label(node.node_type) && node_named_as_type[&node - nodes.data()]) return false;
    if (node.node_type == "FUNCTION" && called_rows.contains({node.file_path, node.start_line, node.end_line}))
      return false;
    return !options.path || node.file_path.find(*options.path) != std::string::npos;
  };
  // Judged once for every node, side by side (two passes below ask it).
  const std::vector<char> node_may_be_candidate = flag_every_node(judged_may_be_candidate);
  auto may_be_candidate = [&](const backend::NodeView& node) {
    return node_may_be_candidate[&node - nodes.data()] != 0;
  };
  // The project's files.
  std::vector<std::string_view> files;
  for (const auto& node : nodes)
    if (node.node_type == "FILE") files.push_back(node.file_path);
  if (files.empty()) {
    std::unordered_map<std::string_view, std::string_view> file_of;
    for (const auto& node : nodes) file_of[node.id] = node.file_path;
    for (const auto& [id, file] : file_of) files.push_back(file);
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());

  // A function the project passes around by name runs although nothing
  // calls it by name: it is listed apart, never as dead. Whether a file
  // uses a name as a value is that name's own question, so the names are
  // looked up for every definition that may be a candidate (whose export
  // is not plain from the node alone), a few more than the candidates: that
  // way the files are read for the value uses in the same pass as for
  // their exports, which the choice of the candidates needs first.
  std::unordered_set<std::string_view> wanted;
  // The files of those definitions, whose names the choice asks for (with
  // a path, only those under it: the few asked of others are read as they
  // are asked).
  std::unordered_set<std::string_view> with_candidates;
  for (const auto& node : nodes)
    if (may_be_candidate(node) &&
        (options.include_exports || !(exported_by_name(node.name) || module_export_record(node)))) {
      wanted.insert(node.name);
      with_candidates.insert(node.file_path);
    }
  std::unordered_set<std::string> values;
  // A call through a TypeScript interface (`provider?.getDefinition(..)` on
  // a field typed by the interface) is linked to nothing, for the
  // interface's members are no nodes: a method of a class implementing a
  // project interface that declares its name runs when the project calls
  // that name on an object. The JavaScript and TypeScript method names that
  // may be candidates, and those the files call on an object, found in the
  // same pass.
  std::unordered_set<std::string> js_method_names, js_called_on_objects, js_assigned_on_objects;
  for (const auto& node : nodes)
    if (node.node_type == "METHOD" && parser::language_family(node.file_path) == std::optional<std::string_view>("js") &&
        may_be_candidate(node))
      js_method_names.emplace(short_name(node.name));
  // The templates of the project's specialisations that some file uses,
  // found in the same pass.
  const std::unordered_set<std::string> specialised = ReachedThroughNames::specialised_templates(nodes);
  std::unordered_set<std::string_view> specialised_words;
  for (const std::string& name : specialised)
    if (!name.empty() && std::all_of(name.begin(), name.end(), is_word_char)) specialised_words.insert(name);
  std::unordered_set<std::string> templates_used;
  {
    std::vector<std::string_view> read = files;
    const std::unordered_set<std::string_view> project(files.begin(), files.end());
    for (std::string_view file : with_candidates)
      if (!project.contains(file)) read.push_back(file);
    std::vector<std::optional<FileNames>> read_names_of(read.size());
    std::vector<std::unordered_set<std::string_view>> used_by_file(read.size());
    std::vector<std::unordered_set<std::string>> templates_by_file(specialised.empty() ? 0 : read.size());
    std::vector<std::unordered_set<std::string>> js_called_by_file(js_method_names.empty() ? 0 : read.size());
    std::vector<std::unordered_set<std::string>> js_assigned_by_file(js_method_names.empty() ? 0 : read.size());
    const WordLookup wanted_words(wanted);
    const std::unordered_map<std::string_view, RenamedImports> renamed = renamed_imports_of(nodes, wanted);
    base::for_each_index(read.size(), 64, [&](std::size_t index) {
      std::string text;
      if (auto found = handlers_core::read_project_file(root, read[index])) text = std::move(*found);
      else if (index < files.size()) return;
      if (with_candidates.contains(read[index])) read_names_of[index] = read_names(text, {lines_of(text)});
      if (index >= files.size()) return;
      const auto renamed_here = renamed.find(read[index]);
      names_used_as_values_in(read[index], text, wanted_words,
                              renamed_here == renamed.end() ? nullptr : &renamed_here->second, used_by_file[index]);
      if (!specialised.empty()) templates_named_in(text, specialised, specialised_words, templates_by_file[index]);
      if (!js_method_names.empty() && parser::language_family(read[index]) == std::optional<std::string_view>("js")) {
        names_called_after_a_dot_in(text, {"//", "*", "/*"}, js_method_names, js_called_by_file[index]);
        for (std::string_view line : lines_of(text))
          if (!base::trim_white_space(line).starts_with("//") && !base::trim_white_space(line).starts_with("*"))
            names_assigned_after_a_dot_on(line, js_method_names, js_assigned_by_file[index]);
      }
    });
    for (std::size_t index = 0; index < read.size(); ++index) {
      if (read_names_of[index]) names.emplace(read[index], std::move(*read_names_of[index]));
      for (std::string_view name : used_by_file[index]) values.emplace(name);
      if (!specialised.empty()) templates_used.merge(templates_by_file[index]);
      if (!js_method_names.empty()) {
        js_called_on_objects.merge(js_called_by_file[index]);
        js_assigned_on_objects.merge(js_assigned_by_file[index]);
      }
    }
  }

  // Only a package's top-level definitions are re-exported, never a method.
  std::optional<std::unordered_set<std::string>> reexported;
  auto reexported_by_package = [&](const backend::NodeView& node) {
    if (node.node_type == "METHOD" || !is_python_file(node.file_path)) return false;
    if (!reexported) {
      std::vector<std::string_view> python;
      for (const auto& n : nodes)
        if (n.node_type == "FILE" && is_python_file(n.file_path)) python.push_back(n.file_path);
      reexported = names_packages_reexport(root, python);
    }
    const std::string key = std::string(node.file_path) + '\0';
    return reexported->contains(key + std::string(node.name)) || (!node.name.starts_with('_') && reexported->contains(key + "*"));
  };
  // A Rust item declared `pub` (or a method of a `pub` trait, declared or
  // implemented) is the crate's interface, as an exported name is a
  // module's: its users are other crates. (`pub(crate)` and its kin are
  // the crate's own.)
  const RustTraitImpls rust_trait_impls(nodes);
  auto declared_pub = [&](const backend::NodeView& node) {
    return head_of(facts_of(node.file_path), node.start_line).starts_with("pub ");
  };
  auto rust_public = [&](const backend::NodeView& node) {
    if (parser::language_of_path(node.file_path) != parser::Language::Rust) return false;
    if (declared_pub(node)) return true;
    if (node.node_type != "METHOD") return false;
    const backend::NodeView* trait = rust_trait_impls.declaring_trait(node);
    if (!trait)
      if (auto implemented = rust_trait_impls.trait_of(node)) trait = rust_trait_impls.trait_named(*implemented);
    return trait != nullptr && declared_pub(*trait);
  };
  // A Lua module is the table its file returns (`return tablex`): the
  // functions stored in it (`function tablex.copy`) are what `require`
  // hands its users, as exports are.
  auto lua_module_export = [&](const backend::NodeView& node) {
    if (parser::language_of_path(node.file_path) != parser::Language::Lua) return false;
    const std::size_t cut = node.name.find_first_of(".:");
    if (cut == std::string::npos || cut == 0) return false;
    const std::string_view returned = lua_returned_table(facts_of(node.file_path));
    return !returned.empty() && std::string_view(node.name).substr(0, cut) == returned;
  };
  const ReachedThroughNames reached_through(nodes, edges);
  // A public member of a JavaScript or TypeScript class the package hands
  // its users is its interface as much as the class is: they import the
  // class and call the member. (`private`, `protected` and `#` members are
  // the class's own, and so are all of a class no entry of the package
  // exports, which only the package itself can use.)
  std::optional<PackageInterface> package_interface;
  auto js_exported_member = [&](const backend::NodeView& node) {
    if (node.node_type != "METHOD" || parser::language_family(node.file_path) != std::optional<std::string_view>("js"))
      return false;
    const std::string_view name = short_name(node.name);
    if (name.starts_with('#')) return false;
    const std::string owner = reached_through.owner_name(node);
    if (owner.empty() || !names_of(node.file_path).exported.contains(owner)) return false;
    if (!package_interface) package_interface.emplace(root, files);
    if (!package_interface->hands_out(node.file_path, owner)) return false;
    // Only the words before the name: a constructor's parameter may be
    // declared `private` without making the constructor so.
    const std::string head = head_of(facts_of(node.file_path), node.start_line);
    const std::string_view before = std::string_view(head).substr(0, std::min(head.find(name), head.size()));
    return !has_word(before, "private") && !has_word(before, "protected");
  };
  std::vector<Candidate> candidates;
  for (const auto& node : nodes) {
    if (!may_be_candidate(node)) continue;
    if (!options.include_exports &&
        (exported_by_name(node.name) || module_export_record(node) ||
         names_of(node.file_path).exported.contains(std::string(node.name)) || reexported_by_package(node) ||
         rust_public(node) || lua_module_export(node) || js_exported_member(node)))
      continue;
    candidates.push_back({node.name, node.file_path, node.node_type, node.start_line, &node, {}});
  }
  if (candidates.empty()) return sorted;
  sorted.total = candidates.size();
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.file_path != b.file_path) return a.file_path < b.file_path;
    if (a.start_line != b.start_line) return a.start_line < b.start_line;
    return a.name < b.name;
  });
  // Every candidate is classified, and `limit` cuts the lists shown: most
  // candidates of a real project are reached or referenced some other way,
  // so classifying only the first `limit` of them showed "None found" over a
  // project that holds hundreds of dead functions further on.

  std::unordered_set<std::string> python_methods;
  for (const Candidate& candidate : candidates)
    if (candidate.label == "METHOD" && is_python_file(candidate.file_path))
      python_methods.emplace(short_name(candidate.name));
  const std::unordered_set<std::string> called_on_objects = names_called_on_objects(root, files, python_methods);
  // A TypeScript union of classes (`type LayoutNode = TabLayoutNode |
  // SplitLayoutNode`): a call on a value of the union (`child.iterAllWidgets()`)
  // is linked to one member's method by name, yet runs any member's. The
  // other members of each class's unions, read from the aliases' rows once.
  std::optional<std::unordered_map<std::string, std::vector<std::string>>> union_siblings;
  auto siblings_in_unions = [&](std::string_view class_name) -> const std::vector<std::string>* {
    if (!union_siblings) {
      union_siblings.emplace();
      for (const auto& node : nodes) {
        if (node.node_type != "TYPE" || parser::is_inheritance_marker(node.name) ||
            parser::language_family(node.file_path) != std::optional<std::string_view>("js"))
          continue;
        const FileFacts& facts = facts_of(node.file_path);
        std::string text;
        for (std::int64_t row = std::max<std::int64_t>(node.start_line, 0);
             row <= node.end_line && static_cast<std::size_t>(row) < facts.lines.size(); ++row)
          text += std::string(facts.lines[static_cast<std::size_t>(row)]) + ' ';
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos || text.find('|', equals) == std::string::npos) continue;
        std::vector<std::string> members;
        for (std::string_view rest = std::string_view(text).substr(equals + 1); !rest.empty();) {
          const std::size_t bar = std::min(rest.find('|'), rest.size());
          std::string_view member = base::trim_white_space(rest.substr(0, bar));
          if (member.ends_with(';')) member = base::trim_white_space(member.substr(0, member.size() - 1));
          if (const std::size_t dot = member.rfind('.'); dot != std::string_view::npos) member.remove_prefix(dot + 1);
          // (Only plain names of classes: a member with type arguments, an
          // object type or a literal is no class of the project.)
          if (!member.empty() && std::ranges::all_of(member, [](char c) { return is_word_char(c); }))
            members.emplace_back(member);
          rest.remove_prefix(std::min(bar + 1, rest.size()));
        }
        for (const std::string& member : members)
          for (const std::string& other : members)
            if (other != member) (*union_siblings)[member].push_back(other);
      }
    }
    auto found = union_siblings->find(std::string(class_name));
    return found == union_siblings->end() ? nullptr : &found->second;
  };
  // (A static method is called on its own class, never through a value
  // of a union or an interface it implements.)
  auto is_static_member = [&](const Candidate& candidate) {
    return has_word(head_of(facts_of(candidate.file_path), candidate.start_line), "static");
  };
  auto member_of_union_with_called_method = [&](const Candidate& candidate) {
    const std::string_view class_name = reached_through.class_name_of(*candidate.node);
    if (class_name.empty() || is_static_member(candidate)) return false;
    const auto* siblings = siblings_in_unions(class_name);
    if (!siblings) return false;
    const std::string_view name = short_name(candidate.name);
    return std::ranges::any_of(*siblings, [&](const std::string& sibling) {
      return reached_through.class_named_has_called_method(sibling, name);
    });
  };
  auto implements_interface_member_called_on_objects = [&](const Candidate& candidate) {
    const std::string name(short_name(candidate.name));
    if (!js_called_on_objects.contains(name) || is_static_member(candidate)) return false;
    // (A member of an object literal a variable typed by the interface
    // holds, `const EMPTY_SCOPE: Scope = { getElement() {..} }`, implements
    // it as a class's method does.)
    if (const std::string_view type = declared_type_of_object_holding(facts_of(candidate.file_path), candidate);
        !type.empty())
      if (const auto* named = reached_through.interfaces_named(type))
        for (const backend::NodeView* interface : *named)
          if (declares_member(facts_of(interface->file_path), interface->start_line, interface->end_line, name, false))
            return true;
    const auto above = reached_through.types_above(*candidate.node);
    for (const backend::NodeView* interface : above.interfaces)
      if (declares_member(facts_of(interface->file_path), interface->start_line, interface->end_line, name, false))
        return true;
    for (const backend::NodeView* base : above.classes)
      if (declares_member(facts_of(base->file_path), base->start_line, base->end_line, name, true)) return true;
    return false;
  };
  // The called Python definitions by file and name: a call binds one of
  // several that a platform or version test chooses between.
  std::map<std::pair<std::string_view, std::string_view>, std::vector<const backend::NodeView*>> called_python;
  for (const auto& node : nodes)
    if (is_called(node) && is_python_file(node.file_path))
      called_python[{node.file_path, short_name(node.name)}].push_back(&node);
  // Whether a called definition of the candidate's name in its own scope
  // (the module, or the same class or function) of its file fits `pair`,
  // handed the two places and the other definition.
  auto called_in_own_scope = [&](const Candidate& candidate, auto&& pair) {
    auto found = called_python.find({candidate.file_path, short_name(candidate.name)});
    if (found == called_python.end()) return false;
    const FileFacts& own = facts_of(candidate.file_path);
    const auto place = python_place(own, candidate.start_line);
    if (!place) return false;
    return std::any_of(found->second.begin(), found->second.end(), [&](const backend::NodeView* other) {
      const auto there = python_place(own, other->start_line);
      return there && there->scope_row == place->scope_row && pair(*place, *there, *other);
    });
  };
  // Whether another definition of the candidate's name in its scope (the
  // module, or the same class or function) of its file is called, one of
  // the two inside a branch: the branch taken at run time decides which
  // runs (`if os.name == "nt": def find_library ... else: def find_library
  // ...`, a plain default above `try: ... else: def _lazy_init` nested two
  // blocks deep). A plain redefinition is no such pair: the later one
  // replaces the earlier.
  auto alternative_called = [&](const Candidate& candidate) {
    return called_in_own_scope(candidate, [](const PythonPlace& place, const PythonPlace& there, const backend::NodeView&) {
      return there.in_branch || place.in_branch;
    });
  };
  // A `@typing.overload` stub is never run: it types the calls of the
  // definition of its name in its scope, which runs when they are made.
  auto overload_stub_of_called = [&](const Candidate& candidate) {
    const FileFacts& own = facts_of(candidate.file_path);
    return is_typing_overload_stub(own, candidate.start_line) &&
           called_in_own_scope(candidate, [&](const PythonPlace&, const PythonPlace&, const backend::NodeView& other) {
             return !is_typing_overload_stub(own, other.start_line);
           });
  };
  // The called C and C++ functions by file and name: two definitions of
  // one name in one file are the branches of a preprocessor conditional
  // (one per platform or build option, `zmalloc_get_rss` seven times),
  // and the build compiles the one its configuration picks; the graph
  // links calls to one of them.
  std::set<std::pair<std::string_view, std::string_view>> called_c_family;
  for (const auto& node : nodes)
    if (node.node_type == "FUNCTION" && is_called(node) && is_c_family_file(node.file_path))
      called_c_family.emplace(node.file_path, short_name(node.name));
  std::unordered_map<std::string_view, std::vector<bool>> conditional_rows;
  auto preprocessor_alternative_called = [&](const Candidate& candidate) {
    if (candidate.label != "FUNCTION" || !is_c_family_file(candidate.file_path) ||
        !called_c_family.contains({candidate.file_path, short_name(candidate.name)}))
      return false;
    auto rows = conditional_rows.find(candidate.file_path);
    if (rows == conditional_rows.end())
      rows = conditional_rows.emplace(candidate.file_path, rows_in_preprocessor_conditionals(facts_of(candidate.file_path)))
                 .first;
    const auto row = static_cast<std::size_t>(std::max<std::int64_t>(candidate.start_line, 0));
    return row < rows->second.size() && rows->second[row];
  };
  // The Go methods that give a type a method of a project interface it
  // satisfies: a call through the interface links to one of them by name,
  // and any may run. Read once, when a Go method needs it.
  std::optional<std::unordered_set<std::string>> go_interface_methods;
  auto implements_go_interface = [&](const backend::NodeView& method) {
    if (!go_interface_methods)
      go_interface_methods =
          handlers_core::go_interface_satisfaction(owned_rows(nodes), edges.extends_rows(), [&](std::string_view file) -> std::optional<std::string> {
            auto text = handlers_core::read_project_file(root, file);
            if (!text) return std::nullopt;
            return std::move(*text);
          }).interface_methods;
    return go_interface_methods->contains(std::string(method.id));
  };
  // A top-level function of a module read by computed names runs when the
  // name it is fetched by is one the project writes somewhere besides its
  // own `def` (an attribute call on the dispatcher, `proxy.get_module_info(`,
  // or the hook a registry fills, another module's `def import_module`);
  // one named nowhere else stays listed, as only a name glued together
  // or a caller outside the project could reach it. Read once, when a
  // Python function needs it.
  std::optional<std::unordered_set<std::string_view>> looked_up;
  auto in_looked_up_module = [&](const Candidate& candidate) {
    if (candidate.label != "FUNCTION" || !is_python_file(candidate.file_path)) return false;
    if (!looked_up) looked_up = modules_looked_up_by_name(root, files);
    if (!looked_up->contains(candidate.file_path)) return false;
    const auto place = python_place(facts_of(candidate.file_path), candidate.start_line);
    return place && place->scope_row < 0;
  };
  WrittenBeyondBindings written_besides_definitions;
  auto looked_up_by_name = [&](const Candidate& candidate) {
    return in_looked_up_module(candidate) &&
           written_besides_definitions(
               candidate.name, candidates,
               [&](const Candidate& other) -> std::size_t { return in_looked_up_module(other) ? 1 : 0; }, root, files);
  };
  // A module-level Python function that stands in for an import of its
  // name which may fail (`try: from _collections import _count_elements`
  // above or below `def _count_elements`, `except ImportError: def
  // detect_encoding`): the import or the definition sits in a block that
  // picks one, and calls of the name bind the import, so the definition
  // runs where the import fails. It counts only where the project writes
  // the name besides those bindings; a fallback named nowhere else stays
  // listed. Read once, when a Python function needs it.
  std::unordered_map<std::string_view, std::unordered_map<std::string, ImportedName>> imported_by_file;
  auto imports_of = [&](std::string_view file) -> const std::unordered_map<std::string, ImportedName>& {
    auto names = imported_by_file.find(file);
    if (names == imported_by_file.end()) names = imported_by_file.emplace(file, names_imported(facts_of(file))).first;
    return names->second;
  };
  auto stands_in_for_import = [&](const Candidate& candidate) -> const ImportedName* {
    if (candidate.label != "FUNCTION" || !is_python_file(candidate.file_path)) return nullptr;
    const auto& names = imports_of(candidate.file_path);
    auto found = names.find(std::string(candidate.name));
    if (found == names.end()) return nullptr;
    const auto place = python_place(facts_of(candidate.file_path), candidate.start_line);
    if (!place || place->scope_row >= 0 || !(place->in_branch || found->second.in_block)) return nullptr;
    return &found->second;
  };
  WrittenBeyondBindings written_besides_imports;
  auto fallback_for_import = [&](const Candidate& candidate) {
    return stands_in_for_import(candidate) &&
           written_besides_imports(
               candidate.name, candidates,
               [&](const Candidate& other) -> std::size_t {
                 const ImportedName* import = stands_in_for_import(other);
                 return import ? 1 + import->bindings : 0;
               },
               root, files);
  };
  // A module-level Python function that another module imports inside one
  // branch of a platform or version test while a sibling branch there
  // defines the name itself (`if WIN: from ._winconsole import
  // _get_windows_console_stream` ... `else: def _get_windows_console_stream`):
  // that module's calls are linked to its own definition, but the platform
  // the test picks runs the imported one. Read once, when a Python
  // function needs it.
  std::optional<PythonModules> python_modules;
  std::unordered_map<std::string_view, std::vector<std::string_view>> files_calling_own_definition;
  auto imported_beside_own_definition = [&](const Candidate& candidate) {
    if (candidate.label != "FUNCTION" || !is_python_file(candidate.file_path)) return false;
    const std::string_view name = short_name(candidate.name);
    if (!python_modules) {
      python_modules.emplace(files);
      for (const auto& [key, definitions] : called_python) files_calling_own_definition[key.second].push_back(key.first);
    }
    const auto importers = files_calling_own_definition.find(name);
    if (importers == files_calling_own_definition.end()) return false;
    const auto own = python_place(facts_of(candidate.file_path), candidate.start_line);
    if (!own || own->scope_row >= 0) return false;
    for (std::string_view importer : importers->second) {
      if (importer == candidate.file_path) continue;
      const auto& names = imports_of(importer);
      const auto imported = names.find(std::string(name));
      if (imported == names.end() || imported->second.branch_sources.empty()) continue;
      const FileFacts& there = facts_of(importer);
      const auto& definitions = called_python.at({importer, name});
      if (std::none_of(definitions.begin(), definitions.end(), [&](const backend::NodeView* definition) {
            const auto place = python_place(there, definition->start_line);
            return place && place->scope_row < 0 && place->in_branch;
          }))
        continue;
      const std::string_view path = importer.starts_with("./") ? importer.substr(2) : importer;
      for (const std::string_view source : imported->second.branch_sources) {
        const std::size_t dots = std::min(source.find_first_not_of('.'), source.size());
        if (python_modules->file(PythonModules::import_folder(path, source.substr(0, dots)), source.substr(dots)) ==
            candidate.file_path)
          return true;
      }
    }
    return false;
  };
  // A module-level function defined in a branch while another branch of
  // the module binds its name by assignment (`if sys.platform == 'darwin':
  // def proxy_bypass ... else: proxy_bypass = proxy_bypass_environment`):
  // the graph links calls of the name to the assigned function, but the
  // platform the test picks runs the definition. An assignment in the
  // definition's own block replaces it, and a name the project writes
  // nowhere beside its bindings leaves both listed.
  std::unordered_map<std::string_view, std::unordered_map<std::string, std::vector<std::int64_t>>> assigned_by_file;
  auto assigned_in_other_branch = [&](const Candidate& candidate) -> const std::vector<std::int64_t>* {
    if (candidate.label != "FUNCTION" || !is_python_file(candidate.file_path)) return nullptr;
    const auto place = python_place(facts_of(candidate.file_path), candidate.start_line);
    if (!place || place->scope_row >= 0 || !place->in_branch) return nullptr;
    auto names = assigned_by_file.find(candidate.file_path);
    if (names == assigned_by_file.end())
      names = assigned_by_file.emplace(candidate.file_path, names_assigned_in_branches(facts_of(candidate.file_path)))
                  .first;
    auto found = names->second.find(std::string(candidate.name));
    if (found == names->second.end()) return nullptr;
    const bool elsewhere = std::any_of(found->second.begin(), found->second.end(),
                                       [&](std::int64_t block) { return block != place->block_row; });
    return elsewhere ? &found->second : nullptr;
  };
  WrittenBeyondBindings written_besides_assignments;
  std::set<std::pair<std::string_view, std::string_view>> assignments_counted;  // a file's assignments count once
  auto alternative_to_assignment = [&](const Candidate& candidate) {
    return assigned_in_other_branch(candidate) &&
           written_besides_assignments(
               candidate.name, candidates,
               [&](const Candidate& other) -> std::size_t {
                 const auto* rows = assigned_in_other_branch(other);
                 if (!rows) return 0;
                 return 1 + (assignments_counted.emplace(other.file_path, other.name).second ? rows->size() : 0);
               },
               root, files);
  };
  // The classes that fetch their own methods by a built name, by prefix:
  // a method of such a class, or of one below it, whose name has the
  // prefix is run by that lookup (ast's `visit_` visitors, cmd's `do_`,
  // `help_` and `complete_` commands). Methods without the prefix, and
  // those of classes outside the family, stay judged. Read once, when a
  // Python method needs it.
  std::optional<std::unordered_map<std::string, std::unordered_set<std::string_view>>> dispatching;
  auto fetched_by_built_name = [&](const Candidate& candidate) {
    if (candidate.label != "METHOD" || !is_python_file(candidate.file_path)) return false;
    if (!dispatching) {
      dispatching.emplace();
      std::unordered_map<std::string_view, std::vector<const backend::NodeView*>> classes_of_file;
      for (const auto& node : nodes)
        if (node.node_type == "CLASS" && is_python_file(node.file_path)) classes_of_file[node.file_path].push_back(&node);
      for (const auto& [file, classes] : classes_of_file) {
        const FileFacts& there = facts_of(file);
        for (std::size_t row = 0; row < there.lines.size(); ++row)
          for (std::string& prefix : built_method_prefixes(there.lines, row)) {
            const backend::NodeView* inner = nullptr;
            for (const backend::NodeView* c : classes)
              if (c->start_line <= static_cast<std::int64_t>(row) && static_cast<std::int64_t>(row) <= c->end_line &&
                  (!inner || inner->start_line <= c->start_line))
                inner = c;
            if (inner) (*dispatching)[std::move(prefix)].insert(inner->id);
          }
      }
    }
    const std::string_view name = short_name(candidate.name);
    return std::any_of(dispatching->begin(), dispatching->end(), [&](const auto& entry) {
      return name.starts_with(entry.first) && name.size() > entry.first.size() &&
             reached_through.method_of_or_below(*candidate.node, entry.second);
    });
  };
  // Why a candidate runs though no edge ends at it by the rules of its
  // language, or "".
  auto language_reason = [&](const Candidate& candidate) -> std::string_view {
    if (preprocessor_alternative_called(candidate))
      return "alternative to a called definition of its name in another preprocessor branch";
    if (candidate.label == "FUNCTION" && parser::language_family(candidate.file_path) == std::optional<std::string_view>("c") &&
        parser::is_syscall_wrapper_name(short_name(candidate.name)))
      return "system call, which the generated syscall table calls";
    if (candidate.label == "METHOD" && parser::language_of_path(candidate.file_path) == parser::Language::Rust)
      if (auto trait = rust_trait_impls.trait_of(*candidate.node)) {
        if (!rust_trait_impls.declared_here(*trait)) return "implements a library trait, which the language runs";
        if (reached_through.name_called(short_name(candidate.name))) return "implements a trait method of a called name";
      }
    if (candidate.label == "METHOD" && parser::language_of_path(candidate.file_path) == parser::Language::Php &&
        is_php_magic_method(short_name(candidate.name)))
      return "special method the language runs";
    // Lua runs a metatable's `__index`, `__call`, `__tostring`, ... itself.
    if (parser::language_of_path(candidate.file_path) == parser::Language::Lua) {
      const std::string_view name = candidate.name;
      const std::size_t cut = name.find_last_of(".:");
      if (name.substr(cut == std::string_view::npos ? 0 : cut + 1).starts_with("__"))
        return "special method the language runs";
    }
    if ((candidate.label == "METHOD" || candidate.label == "FUNCTION") &&
        parser::language_of_path(candidate.file_path) == parser::Language::Ruby &&
        is_ruby_special_method(short_name(candidate.name)))
      return "special method the language runs";
    if (candidate.label == "METHOD" && parser::language_of_path(candidate.file_path) == parser::Language::Go &&
        reached_through.name_called(short_name(candidate.name)) && implements_go_interface(*candidate.node))
      return "implements an interface method of a called name";
    // A Go file with a build constraint (`//go:build js && wasm`) holds
    // the definition one build compiles in place of another file's: the
    // graph links the calls to one of them.
    if (parser::language_of_path(candidate.file_path) == parser::Language::Go &&
        reached_through.name_called(short_name(candidate.name)) && has_go_build_constraint(facts_of(candidate.file_path)))
      return "alternative to a called definition of its name in another build's file";
    // A trait's own declaration of a method runs as its implementations
    // do: a call of the name through the trait reaches one of them.
    if (candidate.label == "METHOD" && parser::language_of_path(candidate.file_path) == parser::Language::Rust &&
        rust_trait_impls.declaring_trait(*candidate.node) && reached_through.name_called(short_name(candidate.name)))
      return "declares a trait method of a called name";
    if (candidate.label == "METHOD" && reached_through.overrides_library_method(*candidate.node, facts_of(candidate.file_path)))
      return "overrides a library method, which the library calls";
    if (candidate.label == "METHOD" &&
        parser::language_family(candidate.file_path) == std::optional<std::string_view>("js")) {
      if (is_js_protocol_method(candidate.name)) return "special method the language runs";
      if (js_assigned_on_objects.contains(std::string(short_name(candidate.name))) &&
          declares_js_setter(head_of(facts_of(candidate.file_path), candidate.start_line), short_name(candidate.name)))
        return "setter the project runs by assigning the property";
      if (candidate.name == "constructor" && reached_through.class_made(*candidate.node))
        return "constructor of a class the project makes";
      if (reached_through.overrides_method_of_library_heir(*candidate.node))
        return "may override a method of a base outside the project, which the library calls";
      if (reached_through.implements_called_interface_method(*candidate.node) ||
          implements_interface_member_called_on_objects(candidate))
        return "implements an interface method of a called name";
      if (js_called_on_objects.contains(std::string(short_name(candidate.name))) &&
          member_of_returned_object(facts_of(candidate.file_path), candidate))
        return "member of an object a function returns, called by its name on an object";
      if (member_of_union_with_called_method(candidate))
        return "member of a union type whose other member's method of the name is called";
    }
    if (candidate.label == "METHOD" && parser::language_of_path(candidate.file_path) == parser::Language::Java &&
        is_java_serialization_hook(short_name(candidate.name)))
      return "serialization hook the Java runtime calls";
    if (candidate.label == "METHOD" && is_root_object_method(parser::language_of_path(candidate.file_path), short_name(candidate.name)))
      return "overrides a method of the root object class, which the library calls";
    // (Only where an override need not say so and a method's own head
    // says whether it is private or static: Python's methods are judged by
    // the calls of their names on objects below, C++ marks its overrides
    // and declares access by sections, Rust overrides nothing; each keeps a
    // library class's heir's own dead helpers listed.)
    if (candidate.label == "METHOD" && overrides_unmarked(parser::language_of_path(candidate.file_path)) &&
        reached_through.class_has_library_base(*candidate.node)) {
      const std::string head = head_of(facts_of(candidate.file_path), candidate.start_line);
      // (Java's and C#'s methods without a modifier are their package's or
      // class's own: no library type's method is overridden by one.)
      const parser::Language language = parser::language_of_path(candidate.file_path);
      const bool declared_open = language == parser::Language::Java || language == parser::Language::CSharp
                                     ? has_word(head, "public") || has_word(head, "protected")
                                     : !has_word(head, "private");
      if (declared_open && !has_word(head, "static") && !candidate.name.starts_with('#'))
        return "may override a method of a base outside the project, which the library calls";
    }
    if (!is_python_file(candidate.file_path)) return "";
    const std::string name(short_name(candidate.name));
    if (candidate.label != "CLASS" && is_special_method(name)) return "special method the language runs";
    // A test file's fixture, or one a TestCase heir defines wherever it
    // lives: the runner calls it, nothing in the project does.
    if (is_python_test_hook(name, candidate.label) &&
        (is_test_file(candidate.file_path) || reached_through.class_has_library_base(*candidate.node)))
      return "fixture the test runner calls";
    if (candidate.label == "METHOD" && called_on_objects.contains(name))
      return "called by name on an object of unknown class";
    if (looked_up_by_name(candidate)) return "looked up by name on its module";
    if (fallback_for_import(candidate)) return "stands in for an import of its name that may fail";
    if (imported_beside_own_definition(candidate))
      return "imported in a branch by a module whose other branch defines its called name";
    if (fetched_by_built_name(candidate)) return "fetched by a name its class builds";
    if (candidate.label != "CLASS" && alternative_called(candidate))
      return "alternative to a called definition of its name in another branch";
    if (candidate.label != "CLASS" && overload_stub_of_called(candidate))
      return "typing overload of a called definition of its name";
    if (alternative_to_assignment(candidate))
      return "alternative to another branch's assignment of its name";
    if (candidate.label == "METHOD" && reached_through.overridden_below(*candidate.node))
      return "overridden by a method of a class below";
    return "";
  };


  // The project's Python decorators that file what they decorate in a
  // table, among those the candidates wear: looked up once, by name.
  std::optional<std::unordered_set<std::string>> filing_decorators;
  auto decorated_by_filing_decorator = [&](const Candidate& candidate) {
    if (!is_python_file(candidate.file_path)) return false;
    const std::vector<std::string_view> worn = decorator_names(facts_of(candidate.file_path), candidate.start_line);
    if (worn.empty()) return false;
    if (!filing_decorators) {
      std::unordered_set<std::string> wanted_decorators;
      for (const Candidate& other : candidates)
        if (is_python_file(other.file_path))
          for (std::string_view name : decorator_names(facts_of(other.file_path), other.start_line))
            wanted_decorators.emplace(name);
      filing_decorators.emplace();
      for (const auto& node : nodes) {
        if ((node.node_type != "FUNCTION" && node.node_type != "METHOD") || !is_python_file(node.file_path) ||
            !wanted_decorators.contains(std::string(short_name(node.name))) || filing_decorators->contains(std::string(short_name(node.name))))
          continue;
        const FileFacts& there = facts_of(node.file_path);
        if (node.start_line < 0 || static_cast<std::size_t>(node.start_line) >= there.lines.size()) continue;
        const auto first = there.lines.begin() + node.start_line;
        const auto last = there.lines.begin() + std::min<std::int64_t>(node.end_line + 1, static_cast<std::int64_t>(there.lines.size()));
        if (first < last && files_decorated_function({first, last})) filing_decorators->emplace(short_name(node.name));
      }
    }
    return std::any_of(worn.begin(), worn.end(), [&](std::string_view name) { return filing_decorators->contains(std::string(name)); });
  };

  auto& [low_confidence, total, dead, framework, reached, referenced] = sorted;
  auto judge = [&](Candidate& candidate) {
    const FileFacts& own = facts_of(candidate.file_path);
    if (decorated_for_framework(own, candidate.start_line) ||
        names_of(candidate.file_path).registered.contains(std::string(candidate.name)) ||
        decorated_by_filing_decorator(candidate))
      framework.push_back(candidate);
    else if (!(candidate.reason = reached_through.reason(*candidate.node, own, templates_used)).empty())
      reached.push_back(candidate);
    else if (values.contains(std::string(candidate.name)) || assigned_to_property(own, candidate) ||
             (parser::language_family(candidate.file_path) == std::optional<std::string_view>("js") &&
              (candidate.label == "METHOD" || candidate.label == "FUNCTION") &&
              member_of_object_passed_to_call(own, candidate)))
      referenced.push_back(candidate);
    else if (!(candidate.reason = language_reason(candidate)).empty())
      reached.push_back(candidate);
    else
      dead.push_back(candidate);
  };
  // The candidates stand in file order: a batch of files is read side by
  // side (the next one while this one is judged), its candidates judged in
  // order, and its texts let go of.
  constexpr std::size_t kFilesPerBatch = 256;
  struct Batch {
    std::size_t first = 0, last = 0;
    std::vector<std::string_view> files;
  };
  std::vector<Batch> batches;
  for (std::size_t at = 0; at < candidates.size(); ++at) {
    const std::string_view file = candidates[at].file_path;
    if (batches.empty() || (batches.back().files.back() != file && batches.back().files.size() == kFilesPerBatch))
      batches.push_back({at, at, {}});
    Batch& batch = batches.back();
    if (batch.files.empty() || batch.files.back() != file) batch.files.push_back(file);
    batch.last = at + 1;
  }
  auto read_batch = [&root](const std::vector<std::string_view>& files) {
    std::vector<HeldFile> read(files.size());
    base::for_each_index(files.size(), 16, [&](std::size_t index) {
      if (auto text = handlers_core::read_project_file(root, files[index])) read[index].text = std::move(*text);
      read[index].facts.lines = lines_of(read[index].text);
    });
    return read;
  };
  std::future<std::vector<HeldFile>> next;
  if (!batches.empty()) next = std::async(std::launch::async, read_batch, std::cref(batches.front().files));
  for (std::size_t number = 0; number < batches.size(); ++number) {
    const Batch& batch = batches[number];
    std::vector<HeldFile> read = next.get();
    if (number + 1 < batches.size())
      next = std::async(std::launch::async, read_batch, std::cref(batches[number + 1].files));
    // (A file some rule already holds is read from there.)
    for (std::size_t index = 0; index < batch.files.size(); ++index)
      if (!held.contains(batch.files[index])) judged.emplace(batch.files[index], &read[index].facts);
    for (std::size_t at = batch.first; at < batch.last; ++at) judge(candidates[at]);
    judged.clear();
  }
  return sorted;
}

}  // namespace

std::vector<backend::NodeRow> owned_rows(const std::vector<backend::NodeView>& nodes) {
  std::vector<backend::NodeRow> rows;
  rows.reserve(nodes.size());
  for (const auto& node : nodes)
    rows.push_back({std::string(node.id), std::string(node.name), std::string(node.node_type),
                    std::string(node.file_path), node.start_line, node.end_line});
  return rows;
}

std::unordered_set<std::string> ids_run_without_a_call(const std::filesystem::path& root,
                                                       const std::vector<backend::NodeView>& nodes,
                                                       const std::vector<backend::EdgeRow>& edges) {
  const SortedCandidates sorted =
      sort_candidates(root, nodes, DeadCodeEdges::from_rows(nodes, edges), {.include_exports = true});
  std::unordered_set<std::string> ids;
  for (const auto* list : {&sorted.framework, &sorted.reached, &sorted.referenced})
    for (const Candidate& candidate : *list) ids.emplace(candidate.node->id);
  return ids;
}

std::unordered_set<std::string> ids_run_without_a_call(const std::filesystem::path& root,
                                                       const std::vector<backend::NodeRow>& nodes,
                                                       const std::vector<backend::EdgeRow>& edges) {
  return ids_run_without_a_call(root, views_of(nodes), edges);
}

std::unordered_set<std::string> dead_ids(const std::filesystem::path& root, const mcp::GraphTables& tables) {
  const handlers_core::KeptDefinitions kept = handlers_core::definitions_of(tables.shared_nodes());
  const SortedCandidates sorted =
      sort_candidates(root, kept.nodes, DeadCodeEdges::from_tables(tables, kept.nodes), DeadCodeOptions{});
  std::unordered_set<std::string> ids;
  for (const Candidate& candidate : sorted.dead) ids.emplace(candidate.node->id);
  return ids;
}

std::string render_dead_code(const std::filesystem::path& root, const std::vector<backend::NodeRow>& nodes,
                             const std::vector<backend::EdgeRow>& edges, const DeadCodeOptions& options) {
  return render_dead_code(root, views_of(nodes), edges, options);
}

std::string render_dead_code(const std::filesystem::path& root, const std::vector<backend::NodeView>& nodes,
                             const std::vector<backend::EdgeRow>& edges, const DeadCodeOptions& options) {
  return render_dead_code(root, nodes, DeadCodeEdges::from_rows(nodes, edges), options);
}

std::string render_dead_code(const std::filesystem::path& root, const std::vector<backend::NodeView>& nodes,
                             const DeadCodeEdges& edges, const DeadCodeOptions& options) {
  const SortedCandidates sorted = sort_candidates(root, nodes, edges, options);
  if (sorted.total == 0) return "No potentially dead code found. All functions have callers or are exports.";
  const auto& [low_confidence, total, dead, framework, reached, referenced] = sorted;
  std::string text;
  if (low_confidence)
    text +=
        "> **Low confidence** \u2014 the call graph has 0 cross-file edges, so every function used only from another "
        "file is falsely listed below. Cross-file resolution likely hasn't completed, or multiple repos share one "
        "project root. Verify `Cross-file call resolution: N edges created` (N > 0) in the daemon log and index one "
        "repo per project root before trusting these results.\n\n";
  // Of every candidate (`total`), the dead ones shown; cut only when the
  // dead list is longer than `limit`.
  const std::size_t shown = std::min<std::size_t>(dead.size(), options.limit);
  text += fmt::format("## Potentially Dead Code ({} of {} items{})\n\n", shown, total,
                      dead.size() > options.limit ? ", truncated \u2014 pass `limit` to see more" : "");
  text += "Functions with no callers (may be entry points or unused):\n\n";
  if (dead.empty()) text += "None found.\n";
  else append_runs(text, dead, ")", shown);
  if (!framework.empty()) {
    text += fmt::format(
        "\n---\n## Framework Callbacks \u2014 not counted as dead ({} items)\nThese have no in-project callers but "
        "match framework decorator/registration patterns.\n\n",
        framework.size());
    append_runs(text, framework, ") [framework callback \u2014 may not be dead]", options.limit);
  }
  if (!reached.empty()) {
    text += fmt::format(
        "\n---\n## Reached through a called name \u2014 not counted as dead ({} items)\nNo call edge ends at these, "
        "but a call of their name runs them: an override of a called method, an overload of a called name, a "
        "specialisation of a used template; in C and C++ another preprocessor branch's definition of a called "
        "name; in Python also a special method the language runs, a method called by name on an object of unknown "
        "class, another branch's definition or assignment of a called name, a typing overload of a called definition, a method a class below overrides, a fixture the test "
        "runner calls, a function of a module read by computed names (`getattr(module, name)`, a registry), a fallback for an import that may fail, a function another module imports in a branch beside its own definition of the name, a method its class fetches by a built name (`getattr(self, 'visit_' + kind)`); in PHP a magic method, in Ruby `initialize`, a hook or an operator, in Lua a metamethod; in JavaScript a protocol method (`toJSON`, `[Symbol.iterator]`), a Proxy trap, a setter of a property the project assigns, a constructor of a class the project makes, a member of an object a function returns, and in TypeScript a method implementing a project interface's (or abstract) member of a called name or a member of a union whose other member's method is called; in Rust a method "
        "of a trait's impl or a trait's own declaration of it; in Go a method satisfying a project interface, "
        "another build's definition of a called name; an override of a library method or of the root object class's; a Java serialization hook.\n\n",
        reached.size());
    append_runs(text, reached, "", options.limit);
  }
  if (!referenced.empty()) {
    text += fmt::format(
        "\n---\n## Referenced, never called by name \u2014 not counted as dead ({} items)\nThe project uses these "
        "names as values (callbacks, handler tables, function pointers), so they may run.\n\n",
        referenced.size());
    append_runs(text, referenced, ") [used as a value]", options.limit);
  }
  text += "\n**Tip:** Use `code_callers(name)` to verify no external callers exist.";
  return text;
}

mcp::ToolResult code_dead(mcp::McpServerState& state, const nlohmann::json& arguments) {
  DeadCodeOptions options;
  options.include_exports = handlers_core::boolean_or(arguments, "include_exports", false);
  auto path = handlers_core::path_filter_argument(state.root, arguments);
  if (!path) return std::unexpected(std::move(path.error()));
  options.path = std::move(*path);
  options.limit = count_or(arguments, "limit", 50);
  std::string text;
  {
    // The nodes as read_dead_code_graph reads them and the edges numbered
    // into them, with no row copied: both from the kept tables, whose
    // edges are numbered already, or the edges from a scan of the store.
    DeadCodeGraph graph;
    std::optional<DeadCodeEdges> edges;
    auto tables = handlers_core::kept_tables_with_edges(state);
    if (!tables) return std::unexpected(std::move(tables.error()));
    if (*tables) {
      handlers_core::KeptDefinitions kept = handlers_core::definitions_of((*tables)->shared_nodes());
      graph.list = std::move(kept.list);
      graph.nodes = std::move(kept.nodes);
      edges = DeadCodeEdges::from_tables(**tables, graph.nodes);
    } else {
      std::optional<handlers_core::KeptDefinitions> kept = handlers_core::kept_definitions(state);
      {
        auto access = handlers_core::lock_backend(state);
        if (!access) return std::unexpected(access.error());
        if (auto read = read_dead_code_nodes(*access->backend, std::move(kept), graph); !read)
          return std::unexpected(read.error());
        auto linked = DeadCodeEdges::read(*access->backend, graph.nodes);
        if (!linked) return std::unexpected(linked.error().message());
        edges = std::move(*linked);
      }
    }
    text = render_dead_code(state.root, graph.nodes, *edges, options);
  }
  // The edges and the files' texts are freed: their pages go back now,
  // not at some later call's end.
  base::give_back_freed_memory_soon();
  return text;
}

std::expected<void, std::string> read_dead_code_nodes(const backend::Backend& backend,
                                                     std::optional<handlers_core::KeptDefinitions> kept,
                                                     DeadCodeGraph& graph) {
  if (kept) {
    graph.list = std::move(kept->list);
    graph.nodes = std::move(kept->nodes);
    return {};
  }
  auto rows = backend::nodes_where(backend, [](const backend::NodeView& node) {
    return !mcp::is_pass_node_type(node.node_type);
  });
  if (!rows) return std::unexpected(rows.error().message());
  graph.rows = std::move(*rows);
  graph.nodes = views_of(graph.rows);
  return {};
}

std::expected<DeadCodeGraph, std::string> read_dead_code_graph(mcp::McpServerState& state) {
  DeadCodeGraph graph;
  std::optional<handlers_core::KeptDefinitions> kept = handlers_core::kept_definitions(state);
  auto access = handlers_core::lock_backend(state);
  if (!access) return std::unexpected(access.error());
  if (auto read = read_dead_code_nodes(*access->backend, std::move(kept), graph); !read)
    return std::unexpected(read.error());
  // Only the edges of the relations the analysis follows.
  auto edges = backend::edges_of(*access->backend, {"CALLS", "HAS_METHOD", "EXTENDS", "IMPLEMENTS", "USES_TYPE"});
  if (!edges) return std::unexpected(edges.error().message());
  graph.edges = std::move(*edges);
  return graph;
}

}  // namespace handlers_quality
