// Rewriting C++ that macros and directives write; see cpp_grammar_rewrites.h.
#include "parse/cpp_grammar_rewrites.h"

#include <array>
#include <utility>
#include <vector>

#include "parse/code_bytes.h"

namespace parser {
namespace {

bool is_identifier_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// A configuration macro's name: capitals, digits and underscores, a capital
// first and an underscore somewhere (`JSON_TRY`, never `T` or `MAX`).
bool is_macro_name(std::string_view word) {
  if (word.size() < 3 || !(word[0] >= 'A' && word[0] <= 'Z')) return false;
  bool underscore = false;
  for (char c : word) {
    if (c == '_') underscore = true;
    else if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9')) return false;
  }
  return underscore;
}

struct Line {
  std::size_t start = 0, end = 0;  // end: the newline's offset, or the text's size
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back({start, end});
    start = end + 1;
  }
  return lines;
}

enum class Directive { None, Opens, Branches, Closes, Other };

// What the directive a line begins does (`#if`, `#ifdef` and `#ifndef`
// open; `#else` and the `#elif`s branch; `#endif` closes).
Directive directive_of(std::string_view text, const Line& line) {
  std::size_t at = line.start;
  while (at < line.end && is_blank(text[at])) ++at;
  if (at == line.end || text[at] != '#') return Directive::None;
  ++at;
  while (at < line.end && is_blank(text[at])) ++at;
  std::size_t end = at;
  while (end < line.end && is_identifier_byte(text[end])) ++end;
  const std::string_view word = text.substr(at, end - at);
  if (word == "if" || word == "ifdef" || word == "ifndef") return Directive::Opens;
  if (word == "else" || word.starts_with("elif")) return Directive::Branches;
  if (word == "endif") return Directive::Closes;
  return Directive::Other;
}

// The last line of the directive that begins at line `first` (a line
// ending with a backslash goes on).
std::size_t directive_end(std::string_view text, const std::vector<Line>& lines, std::size_t first) {
  std::size_t last = first;
  while (last + 1 < lines.size()) {
    std::size_t end = lines[last].end;
    while (end > lines[last].start && (text[end - 1] == '\r' || is_blank(text[end - 1]))) --end;
    if (end == lines[last].start || text[end - 1] != '\\') break;
    ++last;
  }
  return last;
}

void blank(std::string& out, std::size_t from, std::size_t to) {
  for (std::size_t at = from; at < to; ++at)
    if (out[at] != '\n') out[at] = ' ';
}

void blank_lines(std::string& out, const std::vector<Line>& lines, std::size_t first, std::size_t last) {
  blank(out, lines[first].start, lines[last].end);
}

// The first code byte at or after `at` that is no blank or newline.
std::size_t next_code(std::string_view text, const CodeBytes& code, std::size_t at) {
  while (at < text.size() && (!code[at] || is_blank(text[at]) || text[at] == '\n')) ++at;
  return at;
}

// The offset after the bracket that closes the one at `open`, counting
// code bytes only; npos when it never closes.
std::size_t after_closing(std::string_view text, const CodeBytes& code, std::size_t open) {
  const char opening = text[open];
  const char closing = opening == '{' ? '}' : ')';
  int depth = 0;
  for (std::size_t at = open; at < text.size(); ++at) {
    if (!code[at]) continue;
    if (text[at] == opening) ++depth;
    else if (text[at] == closing && --depth == 0) return at + 1;
  }
  return std::string_view::npos;
}

// The word that begins at `at`, empty when none does.
std::string_view word_at(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_identifier_byte(text[end])) ++end;
  return text.substr(at, end - at);
}

bool is_catch_macro(std::string_view word) { return word.ends_with("_CATCH") && is_macro_name(word); }

void write_keyword(std::string& out, std::size_t at, std::size_t size, std::string_view keyword) {
  for (std::size_t i = 0; i < size; ++i) out[at + i] = i < keyword.size() ? keyword[i] : ' ';
}

// `X_TRY { .. } X_CATCH (..) { .. } ..` written as the try block it
// stands for. Returns whether it rewrote the one at `at`.
bool rewrite_try_block(std::string_view text, const CodeBytes& code, std::size_t at, std::size_t size,
                       std::string& out) {
  const std::size_t body = next_code(text, code, at + size);
  if (body >= text.size() || text[body] != '{') return false;
  std::size_t after = after_closing(text, code, body);
  if (after == std::string_view::npos) return false;
  bool caught = false;
  for (;;) {
    const std::size_t word = next_code(text, code, after);
    const std::string_view name = word < text.size() ? word_at(text, word) : std::string_view();
    if (!is_catch_macro(name)) break;
    const std::size_t open = next_code(text, code, word + name.size());
    if (open >= text.size() || text[open] != '(') break;
    const std::size_t close = after_closing(text, code, open);
    if (close == std::string_view::npos) break;
    const std::size_t handler = next_code(text, code, close);
    if (handler >= text.size() || text[handler] != '{') break;
    const std::size_t handled = after_closing(text, code, handler);
    if (handled == std::string_view::npos) break;
    write_keyword(out, word, name.size(), "catch");
    caught = true;
    after = handled;
  }
  if (caught) write_keyword(out, at, size, "try");
  return caught;
}

void rewrite_try_macros(std::string_view text, const CodeBytes& code, std::string& out, bool& changed) {
  for (std::size_t found = text.find("_TRY"); found != std::string_view::npos; found = text.find("_TRY", found + 4)) {
    const std::size_t end = found + 4;
    if (end < text.size() && is_identifier_byte(text[end])) continue;
    std::size_t start = found;
    while (start > 0 && is_identifier_byte(text[start - 1])) --start;
    if (!code[start] || !is_macro_name(text.substr(start, end - start))) continue;
    if (rewrite_try_block(text, code, start, end - start, out)) changed = true;
  }
}

// `JSON_PRIVATE_UNLESS_TESTED:` alone on its line.
bool is_access_macro_line(std::string_view text, const CodeBytes& code, const Line& line,
                          std::size_t& colon) {
  std::size_t at = line.start;
  while (at < line.end && is_blank(text[at])) ++at;
  if (at == line.end || !code[at]) return false;
  const std::string_view word = word_at(text, at);
  if (!is_macro_name(word)) return false;
  colon = at + word.size();
  while (colon < line.end && is_blank(text[colon])) ++colon;
  if (colon >= line.end || text[colon] != ':' || (colon + 1 < line.end && text[colon + 1] == ':')) return false;
  for (std::size_t rest = colon + 1; rest < line.end; ++rest)
    if (code[rest] && !is_blank(text[rest])) return false;
  return true;
}

// Words a declaration's head may begin with, where a word of capitals
// alone on the line above is a macro of attributes or of a template head
// (`NLOHMANN_BASIC_JSON_TPL_DECLARATION` over `class basic_json`,
// `JSON_HEDLEY_WARN_UNUSED_RESULT` over `static basic_json parse(..)`).
bool begins_declaration(std::string_view word) {
  static constexpr std::array<std::string_view, 10> kWords = {"class",     "struct",  "union",    "template", "static",
                                                              "constexpr", "virtual", "explicit", "friend",   "inline"};
  for (std::string_view known : kWords)
    if (word == known) return true;
  return false;
}

// Words that begin a statement, never a declaration's result type.
bool begins_statement(std::string_view word) {
  static constexpr std::array<std::string_view, 14> kWords = {
      "return", "else",  "case",     "goto",      "throw",    "delete",   "new",
      "do",     "while", "co_await", "co_return", "co_yield", "typedef", "sizeof"};
  for (std::string_view known : kWords)
    if (word == known) return true;
  return false;
}

// Whether the line starting at `at` opens a function's head written
// without a leading specifier: a result type, then the name and its
// parenthesis (`bool sax_parse(`, `reference operator[](`,
// `std::size_t size(`), nothing of an expression (`=`, `.`, `->`, `;`)
// before the parenthesis.
bool begins_function_head(std::string_view text, const CodeBytes& code, std::size_t at, std::size_t end) {
  if (!is_identifier_byte(text[at]) || begins_statement(word_at(text, at))) return false;
  int angle = 0;
  bool gap = false;  // a blank, `*` or `&` between words at the top level
  char last = 0;
  for (std::size_t k = at; k < end; ++k) {
    if (!code[k]) continue;
    const char c = text[k];
    if (angle == 0 && is_identifier_byte(c) && (k == at || !is_identifier_byte(text[k - 1]))) {
      const std::string_view word = word_at(text, k);
      if (word == "operator") return gap;
      k += word.size() - 1;
      last = 'a';
      continue;
    }
    if (c == '<') ++angle;
    else if (c == '>' && angle > 0) --angle;
    else if (angle > 0) continue;
    else if (c == '(') return gap && (last == 'a' || last == '>');
    else if (c == '=' || c == ';' || c == '.' || c == '{' || c == '}' || c == ',' ||
             (c == '-' && k + 1 < end && text[k + 1] == '>'))
      return false;
    else if (is_blank(c) || c == '*' || c == '&') gap = true;
    if (!is_blank(c)) last = c;
  }
  return false;
}

// The macro word alone on line `i` (with its own argument list, as in
// `JSON_HEDLEY_NON_NULL(3)`) over a declaration on the next line: the
// offset and size of what the macro writes, or npos.
std::pair<std::size_t, std::size_t> macro_over_declaration(std::string_view text, const CodeBytes& code,
                                                           const std::vector<Line>& lines, std::size_t i) {
  constexpr std::pair<std::size_t, std::size_t> kNone{std::string_view::npos, 0};
  if (i + 1 >= lines.size()) return kNone;
  std::size_t at = lines[i].start;
  while (at < lines[i].end && is_blank(text[at])) ++at;
  if (at == lines[i].end || !code[at]) return kNone;
  const std::string_view word = word_at(text, at);
  if (!is_macro_name(word)) return kNone;
  std::size_t rest = at + word.size();
  bool arguments = false;
  if (rest < lines[i].end && text[rest] == '(') {
    const std::size_t close = after_closing(text, code, rest);
    if (close == std::string_view::npos || close > lines[i].end) return kNone;
    rest = close;
    arguments = true;
  }
  const std::size_t written = rest;
  for (; rest < lines[i].end; ++rest)
    if (code[rest] && !is_blank(text[rest])) return kNone;
  std::size_t next = lines[i + 1].start;
  while (next < lines[i + 1].end && is_blank(text[next])) ++next;
  if (next == lines[i + 1].end || !code[next]) return kNone;
  // A macro with arguments may stand alone in a function's body as a
  // statement; above a head that opens with a result type it writes
  // attributes.
  if (!begins_declaration(word_at(text, next)) &&
      !(arguments && begins_function_head(text, code, next, lines[i + 1].end)))
    return kNone;
  return {at, written - at};
}

// The line's code without its blanks, comments left out (empty for a
// blank or comment line).
std::string line_code(std::string_view text, const CodeBytes& code, const Line& line) {
  std::string kept;
  for (std::size_t at = line.start; at < line.end; ++at)
    if (code[at] && !is_blank(text[at])) kept.push_back(text[at]);
  return kept;
}

bool is_lone_qualifier(std::string_view word) {
  static constexpr std::array<std::string_view, 7> kQualifiers = {"constexpr", "inline",   "static", "explicit",
                                                                  "virtual",   "noexcept", "const"};
  for (std::string_view known : kQualifiers)
    if (word == known) return true;
  return false;
}

// The line of the `#endif` closing the conditional that opens on `first`
// when all it holds are list items (no directive, `;`, `{` or `}`); npos
// otherwise.
std::size_t list_items_conditional_end(std::string_view text, const CodeBytes& code,
                                       const std::vector<Line>& lines, std::size_t first) {
  constexpr std::size_t kMaxLines = 40;
  for (std::size_t k = first + 1; k < lines.size() && k <= first + kMaxLines; ++k) {
    const Directive directive = directive_of(text, lines[k]);
    if (directive == Directive::Closes) return k;
    if (directive != Directive::None) return std::string_view::npos;
    for (char c : line_code(text, code, lines[k]))
      if (c == ';' || c == '{' || c == '}') return std::string_view::npos;
  }
  return std::string_view::npos;
}

// A word of capitals, digits and underscores, a capital first, at least
// three long: how a macro is named, never a type or a template parameter.
bool is_capitals_word(std::string_view word) {
  if (word.size() < 3 || !(word[0] >= 'A' && word[0] <= 'Z')) return false;
  for (char c : word)
    if (!(c >= 'A' && c <= 'Z') && !(c >= '0' && c <= '9') && c != '_') return false;
  return true;
}

// Each template parameter a macro writes whole with a text among its
// arguments (Cppcheck's `template<class T, REQUIRES("T must be an
// arithmetic type", std::is_arithmetic<T> )>`, an `enable_if` default
// behind a macro) written as the unnamed type parameter `class`: the
// grammar reads no parameter there, and it gave up on the class around the
// template.
void rewrite_template_parameter_macros(std::string_view text, const CodeBytes& code, std::string& out,
                                       bool& changed) {
  constexpr std::string_view kTemplate = "template";
  for (std::size_t at = text.find(kTemplate); at != std::string_view::npos; at = text.find(kTemplate, at + 1)) {
    if (!code[at] || (at > 0 && is_identifier_byte(text[at - 1])) ||
        (at + kTemplate.size() < text.size() && is_identifier_byte(text[at + kTemplate.size()])))
      continue;
    std::size_t open = next_code(text, code, at + kTemplate.size());
    if (open >= text.size() || text[open] != '<') continue;
    // Walk the head's parameters at its own depth: `<` and `>` of nested
    // template arguments and brackets of defaults are counted.
    int angles = 1, brackets = 0;
    std::size_t item = open + 1;  // where the current parameter begins
    for (std::size_t i = open + 1; i < text.size() && angles > 0; ++i) {
      if (!code[i]) continue;
      const char c = text[i];
      bool ends = false;
      if (c == '(' || c == '[' || c == '{') {
        ++brackets;
      } else if (c == ')' || c == ']' || c == '}') {
        if (--brackets < 0) break;
      } else if (c == ';') {
        break;
      } else if (brackets == 0 && c == '<') {
        ++angles;
      } else if (brackets == 0 && c == '>') {
        ends = --angles == 0;
      } else if (brackets == 0 && angles == 1 && c == ',') {
        ends = true;
      }
      if (!ends) continue;
      // A parameter ended at `i`: is it `NAME(...)` alone?
      const std::size_t word_at_item = next_code(text, code, item);
      const std::string_view word = word_at(text, word_at_item);
      const std::size_t paren = next_code(text, code, word_at_item + word.size());
      if (is_capitals_word(word) && paren < i && text[paren] == '(') {
        const std::size_t closed = after_closing(text, code, paren);
        // (Only a call passing a text: no parameter declaration holds one,
        // so the grammar surely failed there. One of conditions alone,
        // fmt's `FMT_ENABLE_IF(is_char<Char>::value)`, the grammar reads as
        // a parameter, and what it keeps of it tells overloads apart.)
        const auto passes_text = [&] {
          for (std::size_t b = paren; b < closed; ++b)
            if (text[b] == '"') return true;
          return false;
        };
        if (closed != std::string_view::npos && closed <= i && next_code(text, code, closed) == i && passes_text()) {
          blank(out, word_at_item, closed);
          write_keyword(out, word_at_item, 5, "class");
          changed = true;
        }
      }
      item = i + 1;
    }
  }
}

}  // namespace

std::optional<std::string> rewrite_cpp_for_grammar(std::string_view source) {
  // (Cheap checks first: most files hold none of these.)
  const bool may_try = source.find("_TRY") != std::string_view::npos;
  const bool may_label = source.find(":\n") != std::string_view::npos || source.find(":\r\n") != std::string_view::npos;
  const bool may_directive = source.find("#") != std::string_view::npos;
  const bool may_template = source.find("template") != std::string_view::npos;
  if (!may_try && !may_label && !may_directive && !may_template) return std::nullopt;
  const CodeBytes code = code_bytes(source);
  std::string out(source);
  bool changed = false;
  if (may_try) rewrite_try_macros(source, code, out, changed);
  if (may_template) rewrite_template_parameter_macros(source, code, out, changed);

  const std::vector<Line> lines = lines_of(source);
  char last_code = 0;  // the last code byte of the last line of code seen
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Directive directive = directive_of(source, lines[i]);
    if (directive == Directive::None) {
      std::size_t colon = 0;
      if (may_label && is_access_macro_line(source, code, lines[i], colon)) {
        blank(out, lines[i].start, colon + 1);
        changed = true;
        continue;
      }
      if (const auto [word, size] = macro_over_declaration(source, code, lines, i); word != std::string_view::npos) {
        blank(out, word, word + size);
        changed = true;
        continue;
      }
      const std::string kept = line_code(source, code, lines[i]);
      if (!kept.empty()) last_code = kept.back();
      continue;
    }
    const std::size_t last = directive_end(source, lines, i);
    if (directive == Directive::Opens && last + 2 < lines.size() &&
        is_lone_qualifier(line_code(source, code, lines[last + 1])) &&
        directive_of(source, lines[last + 2]) == Directive::Closes) {
      blank_lines(out, lines, i, last);
      blank_lines(out, lines, last + 2, last + 2);
      changed = true;
      i = last;
      continue;
    }
    if (directive == Directive::Opens && (last_code == ',' || last_code == '<' || last_code == '(')) {
      const std::size_t closes = list_items_conditional_end(source, code, lines, last);
      if (closes != std::string_view::npos) {
        blank_lines(out, lines, i, last);
        blank_lines(out, lines, closes, directive_end(source, lines, closes));
        changed = true;
      }
    }
    i = last;
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace parser
