// Aliases of os's environment and functions; see python_os_names.h.
#include "analysis/config/python_os_names.h"

#include <algorithm>
#include <optional>

#include "base/panic.h"
#include "base/regex.h"

namespace config_resolver {
namespace {

const base::Regex& compiled(const char* pattern) {
  auto regex = base::Regex::compile(pattern, {.multiline = true});
  if (!regex) base::panic("python_os_names: invalid built-in regex");
  return *new base::Regex(*std::move(regex));
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::size_t line_begin(std::string_view text, std::size_t offset) {
  const std::size_t newline = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

std::size_t next_line(std::string_view text, std::size_t offset) {
  const std::size_t newline = text.find('\n', offset);
  return newline == std::string_view::npos ? text.size() : newline + 1;
}

std::size_t indent_at(std::string_view text, std::size_t begin) {
  std::size_t i = begin;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return i - begin;
}

// A line of nothing but blanks (a comment or a docstring blanked is one).
bool blank_line(std::string_view text, std::size_t begin) {
  const std::size_t i = begin + indent_at(text, begin);
  return i >= text.size() || text[i] == '\n' || text[i] == '\r';
}

bool starts_with_word(std::string_view text, std::size_t at, std::string_view word) {
  return text.substr(at, word.size()) == word && at + word.size() < text.size() &&
         !is_identifier_char(text[at + word.size()]);
}

// A `def` or `class` and the body below its header.
struct Block {
  std::size_t header = 0;  // the offset of `def`, `async` or `class`
  std::size_t body_begin = 0;
  std::size_t end = 0;
  bool function = false;
};

// Where the header's own colon stands: the first `:` outside brackets, so
// that a header over several lines (`) -> None:` back at the header's
// indentation) is not taken for the end of its body.
std::size_t header_colon(std::string_view text, std::size_t header) {
  int depth = 0;
  for (std::size_t i = header; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') ++depth;
    else if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
    else if (c == ':' && depth == 0) return i;
  }
  return text.size();
}

// The innermost `def` or `class` whose body holds the line at `offset`,
// read by indentation: each line above with less indentation opens a
// block around it.
std::optional<Block> enclosing_block(std::string_view text, std::size_t offset) {
  std::size_t begin = line_begin(text, offset);
  std::size_t threshold = indent_at(text, begin);
  while (begin > 0 && threshold > 0) {
    begin = line_begin(text, begin - 1);
    if (blank_line(text, begin)) continue;
    const std::size_t indent = indent_at(text, begin);
    // (A line opening with a closing bracket ends a header or a call over
    // several lines: `) -> None:` stands below its `def`, not around it.)
    const char first = text[begin + indent];
    if (indent >= threshold || first == ')' || first == ']' || first == '}') continue;
    threshold = indent;
    std::size_t word = begin + indent;
    if (starts_with_word(text, word, "async")) word = word + 5 + indent_at(text, word + 5);
    const bool function = starts_with_word(text, word, "def");
    if (!function && !starts_with_word(text, word, "class")) continue;
    Block block{begin + indent, next_line(text, header_colon(text, begin + indent)), text.size(), function};
    for (std::size_t line = block.body_begin; line < text.size(); line = next_line(text, line)) {
      if (blank_line(text, line) || indent_at(text, line) > indent) continue;
      block.end = line;
      break;
    }
    return block;
  }
  return std::nullopt;
}

// Whether the function whose header starts at `header` takes a parameter
// named `name` (`env`, `*env`, `env: Mapping = None`).
bool has_parameter(std::string_view text, std::size_t header, std::string_view name) {
  std::size_t i = text.find('(', header);
  if (i == std::string_view::npos) return false;
  int depth = 0;
  std::size_t item = i + 1;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}' || (c == ',' && depth == 1)) {
      if (depth == 1) {
        std::size_t start = item;
        while (start < i && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' ||
                             text[start] == '\r' || text[start] == '*'))
          ++start;
        std::size_t stop = start;
        while (stop < i && is_identifier_char(text[stop])) ++stop;
        if (text.substr(start, stop - start) == name) return true;
        item = i + 1;
      }
      if (c != ',' && --depth == 0) return false;
    }
  }
  return false;
}

// The end of the body of the `def` whose header starts at `header` (the
// first line after it no deeper than the header), read once per function.
std::size_t body_end(std::string_view text, std::size_t header) {
  const std::size_t indent = header - line_begin(text, header);
  for (std::size_t line = next_line(text, header_colon(text, header)); line < text.size(); line = next_line(text, line))
    if (!blank_line(text, line) && indent_at(text, line) <= indent) return line;
  return text.size();
}

// Every `def` of the text as (header, end of its body), in file order: read
// once, so that a function read through an alias thousands of times is not
// searched for again at each read.
std::vector<std::pair<std::size_t, std::size_t>> functions_of(std::string_view text) {
  static const base::Regex& header = compiled(R"re(^[ \t]*(?:async[ \t]+)?def[ \t]+\w)re");
  std::vector<std::pair<std::size_t, std::size_t>> functions;
  for (const base::RegexMatch& match : header.find_all(text)) {
    const std::size_t at = match.begin() + indent_at(text, match.begin());
    functions.emplace_back(at, body_end(text, at));
  }
  return functions;
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> python_functions_taking(std::string_view blanked,
                                                                        std::string_view name) {
  std::vector<std::pair<std::size_t, std::size_t>> taking;
  for (const auto& function : functions_of(blanked))
    if (has_parameter(blanked, function.first, name)) taking.push_back(function);
  return taking;
}

bool python_inside_any(const std::vector<std::pair<std::size_t, std::size_t>>& blocks, std::size_t offset) {
  return std::ranges::any_of(blocks, [&](const auto& block) { return block.first <= offset && offset < block.second; });
}

std::vector<PythonOsName> python_os_names(std::string_view blanked, const std::set<std::string, std::less<>>& os_names,
                                          const std::set<std::string, std::less<>>& bare) {
  // Group 1: the name bound; 2: what stands before the member (none for a
  // bare one); 3: os's member. The statement must end there: a call
  // (`os.environ.copy()`) or more text gives another object.
  static const base::Regex& assignment = compiled(
      R"re((?:^|;)[ \t]*((?:self\.)?[A-Za-z_]\w*)[ \t]*(?::[^=\n;]*)?=[ \t]*(?:([A-Za-z_]\w*)[ \t]*\.[ \t]*)?)re"
      R"re((environ|getenvb?|putenv|unsetenv)[ \t]*(?=;|\r?$))re");
  // Group 1: what the statement imports from os.
  static const base::Regex& from_os = compiled(R"re(^[ \t]*from[ \t]+os[ \t]+import[ \t]*(\([^)]*\)|[^\n]*))re");
  static const base::Regex& renamed = compiled(R"re(\b(environ|getenvb?|putenv|unsetenv)\s+as\s+([A-Za-z_]\w*))re");
  std::vector<PythonOsName> names;
  std::optional<std::vector<std::pair<std::size_t, std::size_t>>> functions;
  // An attribute of the instance (`self._environ = os.environ` in a
  // method, or `_environ = os.environ` in the class body, read as
  // `self._environ`) holds in every method of the class around it.
  const auto add_attribute = [&](std::size_t at, std::string_view name, std::string_view what) {
    PythonOsName alias{std::string(name), std::string(what), 0, blanked.size()};
    auto block = enclosing_block(blanked, at);
    if (block && block->function) block = enclosing_block(blanked, block->header);
    if (!block || block->function) return;  // no class around: no instance to hold it
    alias.begin = block->body_begin;
    alias.end = block->end;
    names.push_back(std::move(alias));
  };
  const auto add = [&](std::size_t at, std::string_view name, std::string_view what) {
    if (name.starts_with("self.")) return add_attribute(at, name, what);
    PythonOsName alias{std::string(name), std::string(what), 0, blanked.size()};
    bool class_body = false;
    if (const auto block = enclosing_block(blanked, at)) {
      if (block->function && has_parameter(blanked, block->header, name)) return;
      alias.begin = block->body_begin;
      alias.end = block->end;
      class_body = !block->function;
      if (class_body) add_attribute(at, "self." + std::string(name), what);
    }
    // The functions inside its part of the file that do not see it: every
    // method of a class body (a class's names are not its methods'), and
    // elsewhere those taking a parameter of the name.
    if (!functions) functions = functions_of(blanked);
    for (const auto& function : *functions)
      if (function.first >= alias.begin && function.first < alias.end &&
          (class_body || has_parameter(blanked, function.first, name)))
        alias.shadowed.push_back(function);
    names.push_back(std::move(alias));
  };
  for (const base::RegexMatch& match : assignment.find_all(blanked)) {
    const std::string_view what = match.group(3);
    const bool of_os = match.has_group(2) ? os_names.contains(match.group(2)) : bare.contains(what);
    if (of_os) add(match.begin(), match.group(1), what);
  }
  for (const base::RegexMatch& match : from_os.find_all(blanked))
    for (const base::RegexMatch& part : renamed.find_all(match.group(1)))
      add(match.begin(), part.group(2), part.group(1));
  return names;
}

bool python_os_name_holds(const PythonOsName& alias, std::size_t offset) {
  return offset >= alias.begin && offset < alias.end && !python_inside_any(alias.shadowed, offset);
}


}  // namespace config_resolver
