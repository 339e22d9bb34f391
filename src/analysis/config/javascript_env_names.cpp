// Aliases of process.env; see javascript_env_names.h.
#include "analysis/config/javascript_env_names.h"

#include "base/panic.h"
#include "base/regex.h"

namespace config_resolver {
namespace {

const base::Regex& compiled(const char* pattern) {
  auto regex = base::Regex::compile(pattern);
  if (!regex) base::panic("javascript_env_names: invalid built-in regex");
  return *new base::Regex(*std::move(regex));
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The offset of the `{` opening the innermost block around `offset`, or
// npos at the top of the file.
std::size_t block_opening(std::string_view text, std::size_t offset) {
  int depth = 0;
  for (std::size_t i = offset; i > 0; --i) {
    const char c = text[i - 1];
    if (c == '}') ++depth;
    else if (c == '{' && depth-- == 0) return i - 1;
  }
  return std::string_view::npos;
}

// The offset just past the `}` closing the block opened at `open`.
std::size_t block_end(std::string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    else if (text[i] == '}' && --depth == 0) return i + 1;
  }
  return text.size();
}

// Whether the block opened at `open` is a function's body whose parameter
// list (`(a, env) {`, `(env) => {`) names `name`.
bool parameters_name(std::string_view text, std::size_t open, std::string_view name) {
  std::size_t i = open;
  while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t' || text[i - 1] == '\n' || text[i - 1] == '\r')) --i;
  if (i >= 2 && text.substr(i - 2, 2) == "=>") {
    i -= 2;
    while (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) --i;
  }
  // (A return type, `): Promise<void> {`, is not read: such a function is
  // then taken for a plain block.)
  if (i == 0 || text[i - 1] != ')') return false;
  int depth = 0;
  std::size_t close = i - 1;
  for (std::size_t j = i; j > 0; --j) {
    if (text[j - 1] == ')') ++depth;
    else if (text[j - 1] == '(' && --depth == 0) {
      const std::string_view list = text.substr(j, close - j);
      for (std::size_t at = list.find(name); at != std::string_view::npos; at = list.find(name, at + 1)) {
        const bool starts = at == 0 || !is_identifier_char(list[at - 1]);
        const bool ends = at + name.size() >= list.size() || !is_identifier_char(list[at + name.size()]);
        if (starts && ends) return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

std::vector<JavaScriptEnvName> javascript_env_names(std::string_view bare) {
  // Group 1: the name of `const x = process.env`; 2: the pattern of
  // `const { env, .. } = process`. Nothing may follow but the statement's
  // end: `process.env.X` or a call is another value.
  static const base::Regex& declared = compiled(
      R"re((?<![\w$.])(?:const|let|var)\s+(?:([A-Za-z_$][\w$]*)\s*=\s*process\s*\.\s*env|\{([^{}]*)\}\s*=\s*process))re"
      R"re(\s*(?=[;,)\n]|$))re");
  static const base::Regex& env_key = compiled(R"re(^\s*env\s*(?::\s*([A-Za-z_$][\w$]*))?\s*(?:=.*)?$)re");
  std::vector<JavaScriptEnvName> names;
  for (const base::RegexMatch& match : declared.find_all(bare)) {
    const std::size_t open = block_opening(bare, match.begin());
    const std::size_t begin = match.end();
    const std::size_t end = open == std::string_view::npos ? bare.size() : block_end(bare, open);
    if (match.has_group(1)) {
      names.push_back({std::string(match.group(1)), begin, end});
      continue;
    }
    const std::string_view pattern = match.group(2);
    for (std::size_t start = 0; start <= pattern.size();) {
      const std::size_t comma = std::min(pattern.find(',', start), pattern.size());
      if (const auto key = env_key.find(pattern.substr(start, comma - start)))
        names.push_back({key->has_group(1) ? std::string(key->group(1)) : std::string("env"), begin, end});
      start = comma + 1;
    }
  }
  return names;
}

bool javascript_env_name_holds(std::string_view bare, const JavaScriptEnvName& alias, std::size_t offset) {
  if (offset < alias.begin || offset >= alias.end) return false;
  for (std::size_t open = block_opening(bare, offset); open != std::string_view::npos && open >= alias.begin;
       open = block_opening(bare, open))
    if (parameters_name(bare, open, alias.name)) return false;
  return true;
}

}  // namespace config_resolver
