// Runs of statement macros with no `;` in a function body; see
// statement_macro_runs.h.
#include "parse/statement_macro_runs.h"

#include <vector>

#include "parse/c_text_scan.h"
#include "parse/comment_blanking.h"
#include "parse/logical_lines.h"

namespace parser {

namespace {

using c_text_scan::is_identifier_byte;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_capital_macro(std::string_view name) {
  if (name.empty() || !(name.front() >= 'A' && name.front() <= 'Z')) return false;
  for (char c : name)
    if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The offsets just past each use's `)` when the line `[begin, end)` of
// `code` holds nothing but two or more uses of capitals' macros
// (`N(UP) N(DOWN)`), each argument list balanced on the line; else none.
std::vector<std::size_t> run_of_uses(std::string_view code, std::size_t begin, std::size_t end) {
  std::vector<std::size_t> closes;
  std::size_t at = begin;
  while (true) {
    while (at < end && is_blank(code[at])) ++at;
    if (at == end) break;
    const std::size_t name = at;
    while (at < end && is_identifier_byte(code[at])) ++at;
    if (!is_capital_macro(code.substr(name, at - name))) return {};
    while (at < end && is_blank(code[at])) ++at;
    if (at == end || code[at] != '(') return {};
    int depth = 0;
    for (; at < end; ++at) {
      if (code[at] == '(') ++depth;
      else if (code[at] == ')' && --depth == 0) break;
      else if (code[at] == ';' || code[at] == '{' || code[at] == '}') return {};
    }
    if (at == end) return {};
    closes.push_back(++at);
  }
  if (closes.size() < 2) return {};
  return closes;
}

}  // namespace

std::optional<std::string> end_statement_macro_runs(std::string_view source) {
  // (Cheap first: a run needs `) ` before a capital.)
  bool candidate = false;
  for (std::size_t at = source.find(") "); at != std::string_view::npos && !candidate; at = source.find(") ", at + 1)) {
    std::size_t next = at + 1;
    while (next < source.size() && is_blank(source[next])) ++next;
    candidate = next < source.size() && source[next] >= 'A' && source[next] <= 'Z';
  }
  if (!candidate) return std::nullopt;
  const std::string code = blank_comments_and_strings(source, CommentStyle::CFamily);
  std::optional<std::string> out;
  // For each open brace, whether it opens a body of statements: after a
  // `)` (a function's head, `switch (x)`), `else` or `do`, or a block
  // inside such a body.
  std::vector<bool> bodies;
  int parens = 0;
  char last = ';';  // the last code byte before the current line
  bool last_line_ran = false;
  for (std::size_t line = 0; line < code.size();) {
    std::size_t first = line;
    while (first < code.size() && is_blank(code[first])) ++first;
    if (first < code.size() && code[first] == '#') {
      line = logical_line_end(code, line) + 1;
      continue;
    }
    std::size_t end = code.find('\n', line);
    if (end == std::string::npos) end = code.size();
    bool ran = false;
    if (parens == 0 && !bodies.empty() && bodies.back() && first > line &&
        (last_line_ran || last == ';' || last == '{' || last == '}' || last == ':' || last == ')')) {
      const std::vector<std::size_t> closes = run_of_uses(code, first, end);
      for (std::size_t i = 0; i < closes.size(); ++i) {
        std::size_t at = closes[i];
        if (i + 1 == closes.size()) {
          // (The line's trailing white space, else the next line's
          // indentation when that line is code, not a directive.)
          if (at >= end || !is_blank(code[at])) {
            at = end + 1;
            std::size_t next_first = at;
            while (next_first < code.size() && is_blank(code[next_first])) ++next_first;
            if (at >= code.size() || !is_blank(code[at]) || (next_first < code.size() && code[next_first] == '#'))
              continue;
          }
        } else if (!is_blank(code[at])) {
          continue;
        }
        if (!out) out.emplace(source);
        (*out)[at] = ';';
        ran = true;
      }
    }
    for (std::size_t at = line; at < end; ++at) {
      const char c = code[at];
      if (c == '(') ++parens;
      else if (c == ')' && parens > 0) --parens;
      else if (c == '{') {
        // The word or byte before the brace, across lines.
        std::size_t before = at;
        while (before > 0 && c_text_scan::is_space(code[before - 1])) --before;
        std::size_t word = before;
        while (word > 0 && is_identifier_byte(code[word - 1])) --word;
        const std::string_view prior = code.substr(word, before - word);
        const char byte = before > 0 ? code[before - 1] : ';';
        const bool in_body = !bodies.empty() && bodies.back();
        bodies.push_back(byte == ')' || prior == "else" || prior == "do" ||
                         (in_body && (byte == '{' || byte == '}' || byte == ';' || byte == ':')));
      } else if (c == '}' && !bodies.empty()) {
        bodies.pop_back();
      }
      if (!is_blank(c)) last = c;
    }
    last_line_ran = ran;
    line = end + 1;
  }
  return out;
}

}  // namespace parser
