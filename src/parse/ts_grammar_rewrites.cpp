// See ts_grammar_rewrites.h.
#include "parse/ts_grammar_rewrites.h"

#include <cstddef>
#include <functional>
#include <vector>

#include "parse/reparse_if_fewer_errors.h"
#include "parse/ts_signature_lines.h"

namespace parser {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool starts_word(char c) { return is_word_byte(c) && !(c >= '0' && c <= '9'); }

// What the scan meets: a word of code (its offset and length, and the last
// character of code before it, 0 at the start), and an escape inside a
// template literal (its offset, and the offset of the template's opening
// backtick).
struct ScanEvents {
  std::function<void(std::size_t at, std::size_t size, char before)> word;
  std::function<void(std::size_t at, std::size_t opened)> template_escape;
};

// Walks the source as the language's lexer would far enough to tell code
// from comments, strings and templates (a `${...}` inside a template is
// code again, nested templates too). Regular expression literals are not
// told apart: a quote inside one reads as a string to the end of its line
// at most, and the rewritings that use the scan are kept only when the
// parse gains from them.
void scan(std::string_view source, const ScanEvents& events) {
  const std::size_t n = source.size();
  // For each template open around the position: the brace depth of its
  // current `${...}`, and where the template opened.
  struct Open {
    int depth = 0;
    std::size_t opened = 0;
  };
  std::vector<Open> templates;
  bool in_template = false;
  char last_code = 0;
  std::size_t at = 0;
  while (at < n) {
    const char c = source[at];
    if (in_template) {
      if (c == '\\' && at + 1 < n) {
        if (events.template_escape) events.template_escape(at, templates.back().opened);
        at += 2;
      } else if (c == '`') {
        templates.pop_back();
        in_template = false;
        last_code = '`';
        ++at;
      } else if (c == '$' && at + 1 < n && source[at + 1] == '{') {
        templates.back().depth = 0;
        in_template = false;
        last_code = '{';
        at += 2;
      } else {
        ++at;
      }
      continue;
    }
    if (c == '/' && at + 1 < n && source[at + 1] == '/') {
      std::size_t end = source.find('\n', at);
      at = end == std::string_view::npos ? n : end;
      continue;
    }
    if (c == '/' && at + 1 < n && source[at + 1] == '*') {
      std::size_t end = source.find("*/", at + 2);
      at = end == std::string_view::npos ? n : end + 2;
      continue;
    }
    if (c == '\'' || c == '"') {
      std::size_t end = at + 1;
      while (end < n && source[end] != c && source[end] != '\n') end += source[end] == '\\' ? 2 : 1;
      at = end + 1;
      last_code = c;
      continue;
    }
    if (c == '`') {
      templates.push_back({0, at});
      in_template = true;
      ++at;
      continue;
    }
    if (!templates.empty() && c == '{') ++templates.back().depth;
    if (!templates.empty() && c == '}') {
      if (templates.back().depth == 0) {
        in_template = true;
        ++at;
        continue;
      }
      --templates.back().depth;
    }
    if (starts_word(c)) {
      std::size_t end = at;
      while (end < n && is_word_byte(source[end])) ++end;
      if (events.word) events.word(at, end - at, last_code);
      last_code = source[end - 1];
      at = end;
      continue;
    }
    if (!is_blank(c)) last_code = c;
    ++at;
  }
}

// The offset of the first character after the blanks from `at`.
std::size_t after_blanks(std::string_view source, std::size_t at) {
  while (at < source.size() && is_blank(source[at])) ++at;
  return at;
}

// The end of the word at `at` (`at` itself when none starts there).
std::size_t word_end(std::string_view source, std::size_t at) {
  if (at >= source.size() || !starts_word(source[at])) return at;
  while (at < source.size() && is_word_byte(source[at])) ++at;
  return at;
}

// Whether what follows a type parameter's name at `at` goes on with its
// list: `,`, `>`, a default's `=` or its bound's `extends`.
bool continues_type_parameters(std::string_view source, std::size_t at) {
  at = after_blanks(source, at);
  if (at >= source.size()) return false;
  const char c = source[at];
  if (c == ',' || c == '>') return true;
  if (c == '=') return at + 1 >= source.size() || (source[at + 1] != '>' && source[at + 1] != '=');
  return source.substr(at, word_end(source, at) - at) == "extends";
}

void blank(std::string& text, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; ++at)
    if (text[at] != '\n' && text[at] != '\r') text[at] = ' ';
}

// Where the line holding the offset `at` starts.
std::size_t start_of_line(std::string_view source, std::size_t at) {
  if (at == 0) return 0;
  const std::size_t newline = source.rfind('\n', at - 1);
  return newline == std::string_view::npos ? 0 : newline + 1;
}

// Whether the statement a template opening at `opened` belongs to is a
// type alias: the last line before it that starts at its first column
// (where a formatter puts a statement of the module) opens with `type`,
// after `export` or `declare`.
bool in_type_alias(std::string_view source, std::size_t opened) {
  std::size_t line = start_of_line(source, opened);
  for (int lines = 0; lines < 64; ++lines) {
    if (line < source.size() && !is_blank(source[line])) {
      std::size_t at = line;
      for (;;) {
        const std::size_t end = word_end(source, at);
        const std::string_view word = source.substr(at, end - at);
        if (word != "export" && word != "declare")
          return word == "type" && end < source.size() && is_blank(source[end]);
        at = after_blanks(source, end);
      }
    }
    if (line == 0) return false;
    line = start_of_line(source, line - 1);
  }
  return false;
}

}  // namespace

std::optional<std::string> ts_variance_blanked(std::string_view source) {
  std::optional<std::string> out;
  scan(source, {.word =
                    [&](std::size_t at, std::size_t size, char before) {
                      const std::string_view word = source.substr(at, size);
                      if ((word != "in" && word != "out") || (before != '<' && before != ',')) return;
                      std::size_t name = after_blanks(source, at + size);
                      if (name == at + size) return;
                      std::size_t name_end = word_end(source, name);
                      // (`in out T`: both words are modifiers.)
                      if (word == "in" && source.substr(name, name_end - name) == "out" &&
                          after_blanks(source, name_end) > name_end) {
                        name = after_blanks(source, name_end);
                        name_end = word_end(source, name);
                      }
                      if (name_end == name || !continues_type_parameters(source, name_end)) return;
                      if (!out) out.emplace(source);
                      blank(*out, at, name);
                    },
                .template_escape = {}});
  return out;
}

std::optional<std::string> ts_template_type_escapes_blanked(std::string_view source) {
  std::optional<std::string> out;
  // The last template asked about, and whether it is a type alias's.
  std::size_t asked = std::string_view::npos;
  bool alias = false;
  scan(source, {.word = {},
                .template_escape =
                    [&](std::size_t at, std::size_t opened) {
                      if (opened != asked) {
                        asked = opened;
                        alias = in_type_alias(source, opened);
                      }
                      if (!alias) return;
                      if (!out) out.emplace(source);
                      blank(*out, at, at + 2);
                    }});
  return out;
}

void read_typescript_for_grammar(TSParser* parser, Language language, std::string_view source, SyntaxTree& tree,
                                 std::optional<std::string>& rewritten, ParseDeadline& deadline) {
  if ((language != Language::TypeScript && language != Language::Tsx) || !tree ||
      !ts_node_has_error(ts_tree_root_node(tree.get())))
    return;
  std::optional<std::string> text = ts_signature_lines_separated(source);
  if (std::optional<std::string> blanked = ts_variance_blanked(text ? *text : source)) text = std::move(blanked);
  if (std::optional<std::string> blanked = ts_template_type_escapes_blanked(text ? *text : source))
    text = std::move(blanked);
  if (!text) return;
  reparse_if_fewer_errors(parser, language, std::move(*text), tree, rewritten, deadline);
}

}  // namespace parser
