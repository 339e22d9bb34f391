// See parse_errors.h.
#include "tools/refactor/parse_errors.h"

#include <tree_sitter/api.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "parse/cfg/fresh_parse.h"

namespace handlers_refactor {

namespace {

std::optional<parser::Language> checked_language(std::string_view path) {
  std::string_view name = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view ext = name.substr(dot + 1);
  using parser::Language;
  if (ext == "py") return Language::Python;
  if (ext == "js" || ext == "mjs" || ext == "cjs" || ext == "jsx") return Language::JavaScript;
  if (ext == "ts") return Language::TypeScript;
  if (ext == "tsx") return Language::Tsx;
  if (ext == "rs") return Language::Rust;
  if (ext == "go") return Language::Go;
  if (ext == "php") return Language::Php;
  return std::nullopt;
}

std::optional<std::uint64_t> count_error_nodes(parser::Language language, std::string_view text) {
  cfg::OwnedTree tree = cfg::parse_fresh(language, text);
  if (!tree) return std::nullopt;
  std::uint64_t count = 0;
  TSTreeCursor cursor = ts_tree_cursor_new(ts_tree_root_node(tree.get()));
  // Pre-order walk with the cursor alone, so deep trees need no stack.
  while (true) {
    TSNode node = ts_tree_cursor_current_node(&cursor);
    if (ts_node_is_error(node) || ts_node_is_missing(node)) ++count;
    if (ts_tree_cursor_goto_first_child(&cursor)) continue;
    bool moved = false;
    while (!moved) {
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        moved = true;
      } else if (!ts_tree_cursor_goto_parent(&cursor)) {
        ts_tree_cursor_delete(&cursor);
        return count;
      }
    }
  }
}

}  // namespace

std::optional<std::uint64_t> count_parse_errors_in(std::string_view path, std::string_view text) {
  auto language = checked_language(path);
  if (!language) return std::nullopt;
  return count_error_nodes(*language, text);
}

std::optional<std::uint64_t> count_syntax_errors_in(std::string_view path, std::string_view text) {
  const parser::Language language = cfg::pass_language(path);
  if (language == parser::Language::Unknown) return std::nullopt;
  return count_error_nodes(language, text);
}

std::optional<std::uint64_t> count_parse_errors(const std::filesystem::path& path) {
  auto text = base::read_file(path);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return count_parse_errors_in(path.generic_string(), *text);
}

}  // namespace handlers_refactor
