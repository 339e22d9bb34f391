// Aliases of process.env; see javascript_env_names.h.
#include "analysis/config/javascript_env_names.h"

#include <algorithm>
#include <optional>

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

// Every `{ ... }` of the text as (offset of `{`, offset past its `}`), in
// the order of their `{`: one pass, so that a file read through an alias a
// thousand times (a bundle's `var e = process.env`) is not read again for
// each use. An unclosed block runs to the end.
std::vector<std::pair<std::size_t, std::size_t>> blocks_of(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> blocks;
  std::vector<std::size_t> open;  // indexes into blocks
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      open.push_back(blocks.size());
      blocks.emplace_back(i, text.size());
    } else if (text[i] == '}' && !open.empty()) {
      blocks[open.back()].second = i + 1;
      open.pop_back();
    }
  }
  return blocks;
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

// Whether the block opened at `open` is a class's body: its header, the
// text back to the statement before it, holds the word `class`.
bool class_body(std::string_view text, std::size_t open) {
  std::size_t start = open;
  while (start > 0 && text[start - 1] != ';' && text[start - 1] != '{' && text[start - 1] != '}') --start;
  const std::string_view header = text.substr(start, open - start);
  for (std::size_t at = header.find("class"); at != std::string_view::npos; at = header.find("class", at + 1)) {
    const bool starts = at == 0 || !is_identifier_char(header[at - 1]);
    const bool ends = at + 5 >= header.size() || !is_identifier_char(header[at + 5]);
    if (starts && ends) return true;
  }
  return false;
}

// process.env kept on the instance: `this.env = process.env` in a method,
// or a class field `env = process.env` (`private readonly env = ..`), both
// read as `this.env`. The name holds in the class around it; outside any
// class (a constructor function's `this.env`), in the whole file.
void add_instance_names(std::string_view bare, const std::vector<std::pair<std::size_t, std::size_t>>& blocks,
                        std::vector<JavaScriptEnvName>& names) {
  static const base::Regex& assigned = compiled(
      R"re((?<![\w$.])this\s*\.\s*(#?[A-Za-z_$][\w$]*)\s*=\s*process\s*\.\s*env\s*(?=[;,)\n}]|$))re");
  static const base::Regex& field = compiled(
      R"re((?:^|[;{}\n])\s*(?:(?:private|public|protected|readonly|declare)\s+)*(#?[A-Za-z_$][\w$]*)\s*)re"
      R"re((?:[?!]?\s*:\s*[^=;{}\n]+)?=\s*process\s*\.\s*env\s*(?=[;\n}]|$))re");
  const auto innermost = [&](std::size_t at) {
    std::optional<std::pair<std::size_t, std::size_t>> found;
    for (const auto& block : blocks)
      if (block.first < at && at < block.second) found = block;
    return found;
  };
  const auto add = [&](std::size_t at, std::string_view name, bool only_in_class) {
    std::optional<std::pair<std::size_t, std::size_t>> around;
    for (const auto& block : blocks)
      if (block.first < at && at < block.second && class_body(bare, block.first)) around = block;
    if (!around && only_in_class) return;
    JavaScriptEnvName alias{"this." + std::string(name), 0, bare.size(), {}};
    if (around) alias = {alias.name, around->first, around->second, {}};
    names.push_back(std::move(alias));
  };
  for (const base::RegexMatch& match : assigned.find_all(bare)) add(match.begin(), match.group(1), false);
  for (const base::RegexMatch& match : field.find_all(bare)) {
    const std::string_view name = match.group(1);
    const std::size_t at = static_cast<std::size_t>(name.data() - bare.data());
    // A field stands right in the class's body, not in a method of it.
    const auto block = innermost(at);
    if (block && class_body(bare, block->first)) add(at, name, true);
  }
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
  const std::vector<base::RegexMatch> declarations = declared.find_all(bare);
  static const base::Regex& on_instance = compiled(R"re(=\s*process\s*\.\s*env\b)re");
  const bool instance = on_instance.is_match(bare);
  if (declarations.empty() && !instance) return names;
  const auto blocks = blocks_of(bare);
  if (instance) add_instance_names(bare, blocks, names);
  const auto add = [&](std::string name, std::size_t at, std::size_t after) {
    JavaScriptEnvName alias{std::move(name), after, bare.size(), {}};
    // The innermost block around the declaration: of those holding it, the
    // one opened last.
    for (const auto& [open, close] : blocks)
      if (open < at && at < close) alias.end = close;
    for (const auto& [open, close] : blocks)
      if (open >= alias.begin && open < alias.end && parameters_name(bare, open, alias.name))
        alias.shadowed.emplace_back(open, close);
    names.push_back(std::move(alias));
  };
  for (const base::RegexMatch& match : declarations) {
    if (match.has_group(1)) {
      add(std::string(match.group(1)), match.begin(), match.end());
      continue;
    }
    const std::string_view pattern = match.group(2);
    for (std::size_t start = 0; start <= pattern.size();) {
      const std::size_t comma = std::min(pattern.find(',', start), pattern.size());
      if (const auto key = env_key.find(pattern.substr(start, comma - start)))
        add(key->has_group(1) ? std::string(key->group(1)) : std::string("env"), match.begin(), match.end());
      start = comma + 1;
    }
  }
  return names;
}

bool javascript_env_name_holds(const JavaScriptEnvName& alias, std::size_t offset) {
  if (offset < alias.begin || offset >= alias.end) return false;
  return std::ranges::none_of(alias.shadowed, [&](const auto& block) {
    return block.first < offset && offset < block.second;
  });
}

}  // namespace config_resolver
