// See parse_errors.h.
#include "tools/refactor/parse_errors.h"

#include "base/atomic_file.h"
#include "base/text.h"
#include "parse/cfg/fresh_parse.h"
#include "parse/syntax_errors.h"

namespace handlers_refactor {

namespace {

// Decides by the extension alone, with exact case, and so covers fewer files than
// count_syntax_errors_in, which asks pass_language.
std::optional<parser::Language> checked_language(std::string_view path) {
  // Cuts at the last slash first, so a dot in a folder name isn't taken for the start of an
  // extension.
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

}  // namespace

// An empty result means "not checked" and differs from 0, which means the text was parsed and no
// errors were counted.
std::optional<std::uint64_t> count_parse_errors_in(std::string_view path, std::string_view text) {
  auto language = checked_language(path);
  if (!language) return std::nullopt;
  return parser::count_syntax_errors(*language, text);
}

std::optional<std::uint64_t> count_syntax_errors_in(std::string_view path, std::string_view text) {
  const parser::Language language = cfg::pass_language(path, text);
  if (language == parser::Language::Unknown) return std::nullopt;
  return parser::count_syntax_errors(language, text);
}

std::optional<std::uint64_t> count_parse_errors(const std::filesystem::path& path) {
  auto text = base::read_file(path);
  // Bytes that aren't valid UTF-8 are treated like an unreadable file. generic_string then gives
  // forward slashes, which checked_language splits on.
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return count_parse_errors_in(path.generic_string(), *text);
}

}  // namespace handlers_refactor
