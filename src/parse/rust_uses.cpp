// See rust_uses.h.
#include "parse/rust_uses.h"

#include <algorithm>
#include <optional>

namespace parser {

namespace {

bool word_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// The path of a `use` line that starts outside the crate and outside the
// standard library (`use a::b::{..};` gives `a::b::{..}`), or none.
std::optional<std::string_view> outside_crate_use(std::string_view text) {
  if (text.starts_with("pub ")) text.remove_prefix(4);
  if (text.starts_with("pub(crate) ")) text.remove_prefix(11);
  if (!text.starts_with("use ")) return std::nullopt;
  text.remove_prefix(4);
  while (!text.empty() && (text.back() == ';' || text.back() == ' ')) text.remove_suffix(1);
  const std::string_view first = text.substr(0, text.find("::"));
  if (first.empty() || first == "crate" || first == "self" || first == "super" || first == "std" || first == "core" ||
      first == "alloc")
    return std::nullopt;
  return text;
}

// `a::b::c` as the folder path `a/b/c`; empty when a step is not a plain word.
std::string slash_path(std::string_view module) {
  std::string path;
  for (std::size_t from = 0; from <= module.size();) {
    const std::size_t to = std::min(module.find("::", from), module.size());
    const std::string_view part = module.substr(from, to - from);
    if (part.empty() || !std::ranges::all_of(part, word_byte)) return {};
    path += (path.empty() ? "" : "/") + std::string(part);
    from = to + 2;
  }
  return path;
}

}  // namespace

namespace {

// Whether the path of one `use` (after `use `) binds `word` as the last
// name of one of its paths, or as a module through `{self, ..}`.
bool use_binds(std::string_view text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const char before = at == 0 ? ' ' : text[at - 1];
    const std::size_t end = at + word.size();
    const char after = end < text.size() ? text[end] : ';';
    if ((before == ':' || before == '{' || before == ' ' || before == ',') &&
        (after == ';' || after == ',' || after == '}' || after == ' ' || text.substr(end).starts_with("::{self")))
      return true;
  }
  return false;
}

// The path of a `use` line (`use a::b;` gives `a::b;`), `::` before it
// dropped, or none.
std::optional<std::string_view> use_path(std::string_view text) {
  if (text.starts_with("pub ")) text.remove_prefix(4);
  if (text.starts_with("pub(crate) ")) text.remove_prefix(11);
  if (!text.starts_with("use ")) return std::nullopt;
  text.remove_prefix(4);
  if (text.starts_with("::")) text.remove_prefix(2);
  return text;
}

bool crate_relative(std::string_view path) {
  return path.starts_with("crate::") || path.starts_with("self::") || path.starts_with("super::");
}

}  // namespace

bool rust_outside_module_named(const std::vector<std::string>& imports, std::string_view word) {
  for (std::string_view line : imports)
    if (const auto path = use_path(line); path && !crate_relative(*path) && use_binds(*path, word)) return true;
  return false;
}

bool rust_crate_module_named(const std::vector<std::string>& imports, std::string_view word) {
  for (std::string_view line : imports)
    if (const auto path = use_path(line); path && crate_relative(*path) && use_binds(*path, word)) return true;
  return false;
}

bool rust_child_module_named(const std::vector<std::string>& imports, std::string_view word) {
  for (std::string_view text : imports) {
    if (text.starts_with("pub ")) text.remove_prefix(4);
    if (text.starts_with("pub(crate) ")) text.remove_prefix(11);
    if (!text.starts_with("use self::")) continue;
    text.remove_prefix(10);
    if (text.starts_with(word) && text.substr(word.size()).starts_with("::")) return true;
  }
  return false;
}

std::string rust_root_use_module(const std::vector<std::string>& imports, std::string_view name) {
  for (std::string_view line : imports) {
    const auto body = outside_crate_use(line);
    if (!body) continue;
    const std::string_view text = *body;
    // The module's own path: `a::de` of `use a::de;`, or of `use
    // a::de::{self, ..}` (one group deep).
    std::string_view module = text;
    if (const std::size_t open = text.find('{'); open != std::string_view::npos) {
      if (!text.ends_with('}') || text.find('{', open + 1) != std::string_view::npos || !text.substr(0, open).ends_with("::"))
        continue;
      const std::string_view group = text.substr(open + 1, text.size() - open - 2);
      bool self_listed = false;
      for (std::size_t from = 0; from <= group.size() && !self_listed;) {
        const std::size_t to = std::min(group.find(',', from), group.size());
        std::string_view item = group.substr(from, to - from);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        self_listed = item == "self";
        from = to + 1;
      }
      if (!self_listed) continue;
      module = text.substr(0, open - 2);
    }
    const std::size_t last = module.rfind("::");
    if ((last == std::string_view::npos ? module : module.substr(last + 2)) != name) continue;
    return slash_path(module);
  }
  return {};
}

std::string rust_root_use_path(const std::vector<std::string>& imports, std::string_view name) {
  for (std::string_view line : imports) {
    const auto body = outside_crate_use(line);
    if (!body) continue;
    const std::string_view text = *body;
    // The path before the name: `a::b::Name` or `a::b::{.., Name, ..}`,
    // one group deep (a nested group or a rename says too little here).
    std::string_view prefix;
    if (const std::size_t open = text.find('{'); open != std::string_view::npos) {
      if (!text.ends_with('}') || text.find('{', open + 1) != std::string_view::npos || !text.substr(0, open).ends_with("::"))
        continue;
      const std::string_view group = text.substr(open + 1, text.size() - open - 2);
      bool listed = false;
      for (std::size_t at = group.find(name); at != std::string_view::npos && !listed; at = group.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        std::size_t next = end;
        while (next < group.size() && group[next] == ' ') ++next;
        listed = (at == 0 || !word_byte(group[at - 1])) && (next >= group.size() || group[next] == ',') &&
                 (at < 2 || group.substr(at - 2, 2) != "::");
      }
      if (!listed) continue;
      prefix = text.substr(0, open - 2);
    } else {
      const std::size_t last = text.rfind("::");
      if (last == std::string_view::npos || text.substr(last + 2) != name) continue;
      prefix = text.substr(0, last);
    }
    return slash_path(prefix);
  }
  return {};
}

std::string rust_root_glob_module(const std::vector<std::string>& imports, std::string_view name) {
  std::string module;
  std::size_t globs = 0;
  for (const std::string& line : imports) {
    std::string_view text = line;
    if (text.starts_with("pub ")) text.remove_prefix(4);
    if (text.starts_with("pub(crate) ")) text.remove_prefix(11);
    if (!text.starts_with("use ")) continue;
    text.remove_prefix(4);
    while (!text.empty() && (text.back() == ';' || text.back() == ' ')) text.remove_suffix(1);
    // (Any `use` naming `name` itself, the crate's, a library's or a
    // rename, is what binds it: a glob gives way to it.)
    if (use_binds(text, name)) return {};
    if (!text.ends_with("::*")) continue;
    // (A glob of the crate's own, `use crate::a::*`, or of the library
    // may bring the name too: no one module then.)
    ++globs;
    if (const auto body = outside_crate_use(line)) module = slash_path(body->substr(0, body->size() - 3));
  }
  return globs == 1 ? module : std::string();
}

}  // namespace parser
