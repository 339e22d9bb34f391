// Contract-change detection; see contract_changes.h.
#include "analysis/diff/contract_changes.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <utility>

#include "analysis/diff/changed_lines.h"
#include "analysis/diff/git_runner.h"
#include "base/regex.h"
#include "base/text.h"

#include <fmt/format.h>

namespace analyze {

namespace {

struct Family {
  std::string_view lang;
  base::Regex pattern;
  bool kind_is_func;  // Go: the kind is always "func", the name group 1
};

// C: a function declared or defined at file scope, its head starting in
// the first column (`int f(int a);`, `struct sk_buff *skb_get(...)`,
// `static inline int f(void)`, or `f(int a)` under a return type on the
// line above): words and stars, then the name and its parameter list.
// Group 1 holds the words before the name, group 2 the name.
constexpr std::string_view kCFunctionHead =
    R"(^((?:[A-Za-z_][A-Za-z0-9_]*(?:\s+|\s*\*+\s*))*)([A-Za-z_][A-Za-z0-9_]*)\s*\()";

base::Regex must_compile(std::string_view pattern) {
  auto compiled = base::Regex::compile(pattern);
  if (!compiled) std::abort();  // a fault of the built-in table, never of input
  return *compiled;
}

const std::vector<Family>& families() {
  static const std::vector<Family> table = {
      {"rust",
       must_compile(R"(^\s*pub(?:\([^)]+\))?\s+(?:async\s+|const\s+|unsafe\s+|extern\s+(?:\x22[^\x22]+\x22\s+)?)?)"
                    R"((fn|struct|enum|trait|type|const|static|mod)\s+([A-Za-z_][A-Za-z0-9_]*))"),
       false},
      {"ts",
       must_compile(R"(^\s*export\s+(?:default\s+)?(?:async\s+)?(function|class|interface|type|const|let|var|enum)\s+)"
                    R"(([A-Za-z_$][A-Za-z0-9_$]*))"),
       false},
      {"python", must_compile(R"(^(def|class)\s+([A-Za-z][A-Za-z0-9_]*)\s*[\(:])"), false},
      {"go", must_compile(R"(^func\s+(?:\([^)]+\)\s+)?([A-Z][A-Za-z0-9_]*)\s*\()"), true},
      {"c", must_compile(kCFunctionHead), false},
  };
  return table;
}

const Family* family_of(std::string_view lang) {
  for (const auto& family : families())
    if (family.lang == lang) return &family;
  return nullptr;
}

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string_view first_word(std::string_view text) {
  const std::size_t end = text.find_first_of(" \t*");
  return text.substr(0, end);
}

// A C header holds what its includers call; a `static` function of a
// source file is that file's own, no contract of its.
bool is_c_header(std::string_view path) { return path.ends_with(".h"); }

// The parameter list's first entry as written on the head's line, trimmed.
std::string_view first_parameter(std::string_view after_parenthesis) {
  return base::trim_white_space(after_parenthesis.substr(0, after_parenthesis.find_first_of(",)")));
}

// A parameter's declaration: `void`, a pointer, or a type and a name.
bool declares_a_parameter(std::string_view parameter) {
  if (parameter == "void" || parameter.find('*') != std::string_view::npos) return true;
  const std::size_t space = parameter.find_first_of(" \t");
  return space != std::string_view::npos && space + 1 < parameter.size();
}

// (kind, name) of a C function head, or none for what only looks like one:
// a statement or type definition in the first column, a keyword before a
// parenthesis (`else if (`, `extern void (*hook)(...)`), an upper-case
// macro that makes a definition (`static DEFINE_MUTEX(lock);`), an
// annotation given numbers or texts (`__printf(2, 3)`), or, without a
// type before the name, a macro at file scope (`module_init(setup)`, a
// call ended by ";").
std::optional<std::pair<std::string, std::string>> c_function(const base::RegexMatch& match, std::string_view line,
                                                              std::string_view file) {
  if (!match.has_group(1) || !match.has_group(2)) return std::nullopt;
  const std::string_view words = match.group(1);
  const std::string_view name = match.group(2);
  if (is_one_of(first_word(words), {"typedef", "return", "else", "goto", "case", "do"})) return std::nullopt;
  if (is_one_of(name, {"if", "while", "for", "switch", "return", "sizeof", "defined", "typeof", "__typeof__",
                       "__attribute__", "alignof", "_Alignof", "_Generic", "void", "int", "char", "long", "short",
                       "unsigned", "signed", "float", "double", "bool", "struct", "union", "enum", "const",
                       "volatile", "static", "extern", "inline"}))
    return std::nullopt;
  if (std::none_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return std::nullopt;
  if (first_word(words) == "static" && !is_c_header(file)) return std::nullopt;
  const std::string_view parameter = first_parameter(line.substr(match.text().size()));
  if (!parameter.empty() && std::string_view("0123456789\"'&-").find(parameter.front()) != std::string_view::npos)
    return std::nullopt;
  if (words.empty()) {
    if (base::trim_white_space(line).ends_with(';') || !declares_a_parameter(parameter)) return std::nullopt;
  }
  return std::make_pair(std::string("function"), std::string(name));
}

// (kind, name) of a declaration line of `file`, or none.
std::optional<std::pair<std::string, std::string>> declaration(const Family& family, std::string_view text,
                                                               std::string_view file) {
  auto match = family.pattern.find(text);
  if (!match) return std::nullopt;
  if (family.lang == "c") return c_function(*match, text, file);
  if (family.kind_is_func) {
    if (!match->has_group(1)) return std::nullopt;
    return std::make_pair(std::string("func"), std::string(match->group(1)));
  }
  if (!match->has_group(1) || !match->has_group(2)) return std::nullopt;
  return std::make_pair(std::string(match->group(1)), std::string(match->group(2)));
}

// A C file of the diff: its paths at the two refs (empty for a side where
// it does not exist) and the old file's removed lines, one-based.
struct CFileChange {
  std::string old_path, new_path;
  std::vector<std::uint32_t> removed;
};

// "-a,b" of a hunk header: lines a .. a+b-1 of the old file (b is 1 when
// left out, 0 for a hunk that removes nothing).
void add_removed_lines(std::string_view header, std::vector<std::uint32_t>& removed) {
  if (!header.starts_with("@@ -")) return;
  header.remove_prefix(4);
  const std::size_t end = header.find(' ');
  std::string_view range = header.substr(0, end);
  std::uint32_t start = 0, count = 1;
  const std::size_t comma = range.find(',');
  auto number = [](std::string_view text, std::uint32_t& out) {
    return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc();
  };
  if (!number(range.substr(0, comma), start)) return;
  if (comma != std::string_view::npos && !number(range.substr(comma + 1), count)) return;
  for (std::uint32_t line = start; line < start + count; ++line) removed.push_back(line);
}

std::vector<CFileChange> c_file_changes(std::string_view diff_text) {
  std::vector<CFileChange> files;
  bool in_c = false;
  while (!diff_text.empty()) {
    const size_t end = diff_text.find('\n');
    std::string_view line = diff_text.substr(0, end);
    diff_text.remove_prefix(end == std::string_view::npos ? diff_text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("--- ")) {
      files.push_back({diff_header_path(line, "--- ", "a/").value_or(""), "", {}});
      in_c = false;
      continue;
    }
    if (line.starts_with("+++ ") && !files.empty()) {
      files.back().new_path = diff_header_path(line, "+++ ", "b/").value_or("");
      const std::string& named = files.back().new_path.empty() ? files.back().old_path : files.back().new_path;
      in_c = language_of_path(named) == "c";
      continue;
    }
    if (in_c && line.starts_with("@@")) add_removed_lines(line, files.back().removed);
  }
  std::erase_if(files, [](const CFileChange& file) {
    return file.removed.empty() || file.old_path.empty() || file.new_path.empty() ||
           language_of_path(file.new_path) != "c";
  });
  return files;
}

// The texts of `names` ("<ref>:<path>"), read by one `git cat-file
// --batch` (a diff may change thousands of C files): none for a name git
// lacks or that is no blob, for one the batch cannot take (a path holding a
// line break), and for all when git fails, since these texts only refine
// what the diff already told.
std::vector<std::optional<std::string>> texts_at(const std::filesystem::path& dir,
                                                 const std::vector<std::string>& names) {
  std::vector<std::optional<std::string>> texts(names.size());
  std::vector<std::string> asked_names;
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].find_first_of("\n\r") != std::string::npos) continue;
    asked_names.push_back(names[i]);
    asked.push_back(i);
  }
  if (asked.empty()) return texts;
  auto objects = read_batch_objects(dir, asked_names);
  if (!objects) return texts;
  for (std::size_t k = 0; k < asked.size(); ++k) {
    const auto& object = (*objects)[k];
    if (object && object->type == "blob") texts[asked[k]] = *object->contents;
  }
  return texts;
}

}  // namespace

std::vector<CHead> c_function_heads(std::string_view file, std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  const Family* family = family_of("c");
  std::vector<CHead> heads;
  // A parameter list longer than this is no head (a table or a macro).
  constexpr std::size_t kMostHeadLines = 40;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto match = family->pattern.find(lines[i]);
    if (!match) continue;
    auto found = c_function(*match, lines[i], file);
    if (!found) continue;
    int depth = 0;
    std::size_t last = i;
    for (std::size_t j = i; j < lines.size() && j < i + kMostHeadLines; ++j) {
      std::string_view rest = j == i ? lines[j].substr(match->text().size() - 1) : lines[j];
      for (char c : rest) depth += c == '(' ? 1 : c == ')' ? -1 : 0;
      last = j;
      if (depth <= 0) break;
    }
    if (depth > 0) continue;
    heads.push_back({std::move(found->second), static_cast<std::uint32_t>(i + 1),
                     static_cast<std::uint32_t>(last + 1), std::string(base::trim_white_space(lines[i]))});
  }
  return heads;
}

std::vector<ContractChange> c_heads_changed_below_their_first_line(std::string_view file, std::string_view old_text,
                                                                    std::string_view new_text,
                                                                    const std::vector<std::uint32_t>& removed) {
  std::set<std::uint32_t> gone(removed.begin(), removed.end());
  std::set<std::string, std::less<>> still_named;
  for (auto& head : c_function_heads(file, new_text)) still_named.insert(std::move(head.name));
  std::vector<ContractChange> changes;
  for (auto& head : c_function_heads(file, old_text)) {
    // A head whose first line went is the line patterns' to see.
    if (head.end_line == head.start_line || gone.contains(head.start_line)) continue;
    auto below = gone.upper_bound(head.start_line);
    if (below == gone.end() || *below > head.end_line) continue;
    const bool kept = still_named.contains(head.name);
    changes.push_back({std::move(head.name), "function", std::string(file), "c", std::move(head.first_line),
                       kept ? "signature_changed" : "removed"});
  }
  return changes;
}

std::optional<std::string> language_of_path(std::string_view path) {
  const size_t dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? path : path.substr(dot + 1);
  if (ext == "rs") return "rust";
  if (ext == "ts" || ext == "tsx" || ext == "mts" || ext == "cts" || ext == "js" || ext == "jsx" || ext == "mjs" ||
      ext == "cjs")
    return "ts";
  if (ext == "py") return "python";
  if (ext == "go") return "go";
  if (ext == "c" || ext == "h") return "c";
  return std::nullopt;
}

std::vector<ContractChange> contract_changes_of_diff(std::string_view diff_text) {
  std::string file;
  const Family* family = nullptr;
  std::vector<ContractChange> removed;
  std::set<std::pair<std::string, std::string>> added;
  while (!diff_text.empty()) {
    const size_t end = diff_text.find('\n');
    std::string_view line = diff_text.substr(0, end);
    diff_text.remove_prefix(end == std::string_view::npos ? diff_text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto header = diff_header_path(line, "--- ", "a/");
    if (!header) header = diff_header_path(line, "+++ ", "b/");
    if (header) {
      file = std::move(*header);
      auto lang = language_of_path(file);
      family = lang ? family_of(*lang) : nullptr;
      continue;
    }
    if (line.empty() || line.starts_with("---") || line.starts_with("+++") || line.starts_with("@@")) continue;
    if (family == nullptr || (line.front() != '+' && line.front() != '-')) continue;
    auto found = declaration(*family, line.substr(1), file);
    if (!found) continue;
    if (line.front() == '-') {
      removed.push_back(ContractChange{std::move(found->second), std::move(found->first), file,
                                       std::string(family->lang), std::string(base::trim_white_space(line.substr(1))),
                                       ""});
    } else {
      added.emplace(file, std::move(found->second));
    }
  }
  for (auto& change : removed)
    change.change = added.contains({change.file, change.name}) ? "signature_changed" : "removed";
  if (removed.size() > max_contract_changes) removed.resize(max_contract_changes);
  return removed;
}

base::Result<std::vector<ContractChange>> changed_symbols(const std::filesystem::path& dir,
                                                          std::string_view base_ref, std::string_view head_ref) {
  auto text = diff_u0_text(dir, base_ref, head_ref);
  if (!text) return std::unexpected(text.error());
  std::vector<ContractChange> changes = contract_changes_of_diff(*text);
  // A C head that spans lines keeps its first line when a parameter is
  // added below it (the kernel's usual layout); only the two files' texts
  // tell which head such a line belongs to.
  if (changes.size() >= max_contract_changes) return changes;
  const std::vector<CFileChange> files = c_file_changes(*text);
  std::vector<std::string> names;
  for (const CFileChange& file : files) {
    names.push_back(fmt::format("{}:{}", base_ref, file.old_path));
    names.push_back(fmt::format("{}:{}", head_ref, file.new_path));
  }
  const auto texts = texts_at(dir, names);
  for (std::size_t i = 0; i < files.size() && changes.size() < max_contract_changes; ++i) {
    if (!texts[2 * i] || !texts[2 * i + 1]) continue;
    for (auto& change :
         c_heads_changed_below_their_first_line(files[i].new_path, *texts[2 * i], *texts[2 * i + 1], files[i].removed)) {
      if (changes.size() >= max_contract_changes) break;
      changes.push_back(std::move(change));
    }
  }
  return changes;
}

}  // namespace analyze
