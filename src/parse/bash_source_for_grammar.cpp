// See bash_source_for_grammar.h.
#include "parse/bash_source_for_grammar.h"

#include <cstddef>
#include <vector>

#include "parse/reparse_if_fewer_errors.h"

namespace parser {

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// What may follow a `$` that starts an expansion: a name, a positional or
// special parameter, `${`, `$(`, `$[`, `$'...'`, `$"..."`; a `$` before a
// blank or a line's end the grammar reads as bash does.
bool starts_expansion(char c) {
  return is_name_char(c) || c == '{' || c == '(' || c == '[' || c == '@' || c == '*' || c == '#' || c == '?' ||
         c == '!' || c == '-' || c == '$' || c == '\'' || c == '"' || c == ' ' || c == '\t' || c == '\r' ||
         c == '\n' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether the text before `at` ends an expansion or a quoted word: `$MIME`,
// `${x}`, `"$x"`. The grammar reads no escaped character right after one
// in a case pattern (`$MIME\;*)`), and takes the rest of the script for
// one error.
bool ends_expansion(std::string_view source, std::size_t at) {
  if (at == 0) return false;
  if (source[at - 1] == '}') return true;
  // (A quote closing a word, `"$x"`, not one opening it.)
  if (source[at - 1] == '"') return at >= 2 && (is_name_char(source[at - 2]) || source[at - 2] == '}');
  std::size_t start = at;
  while (start > 0 && is_name_char(source[start - 1])) --start;
  return start < at && start > 0 && source[start - 1] == '$';
}

// Whether a word starting at `at` stands where a command does: at a line's
// start, after `;`, `&`, `|`, `(`, `{`, `!`, or after a keyword that a
// command follows.
bool starts_command(std::string_view source, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && is_blank(source[before - 1])) --before;
  if (before == 0) return true;
  const char c = source[before - 1];
  if (c == '\n' || c == ';' || c == '&' || c == '|' || c == '(' || c == '{' || c == '!') return true;
  if (before == at) return false;
  std::size_t word = before;
  while (word > 0 && is_name_char(source[word - 1])) --word;
  const std::string_view keyword = source.substr(word, before - word);
  return (word == 0 || !is_name_char(source[word - 1])) &&
         (keyword == "if" || keyword == "elif" || keyword == "then" || keyword == "else" || keyword == "do" ||
          keyword == "while" || keyword == "until");
}

// The escaped parentheses and comparisons of the test `[ ... ]` opening at
// `at` (`[ \\( -h "$a" -a -d "$a" \\) -o ... ]`, `[ "$a" \\< "$b" ]`): the
// grammar's reading of a test takes them unescaped, as the test command
// reads them. Its `]` ends it, after a blank and before a blank or an
// operator; a line ends it unless escaped; none when it never ends.
std::vector<std::size_t> escaped_test_operators(std::string_view source, std::size_t at) {
  const std::size_t n = source.size();
  std::vector<std::size_t> escapes;
  for (std::size_t i = at + 1; i < n; ++i) {
    const char c = source[i];
    if (c == '\n') return {};
    if (c == '\\' && i + 1 < n) {
      const char next = source[i + 1];
      if ((next == '(' || next == ')' || next == '<' || next == '>') && is_blank(source[i - 1])) escapes.push_back(i);
      ++i;
    } else if (c == '\'') {
      const std::size_t close = source.find('\'', i + 1);
      if (close == std::string_view::npos) return {};
      i = close;
    } else if (c == '"') {
      for (++i; i < n && source[i] != '"'; ++i)
        if (source[i] == '\\') ++i;
      if (i >= n) return {};
    } else if (c == ']' && is_blank(source[i - 1])) {
      const char after = i + 1 < n ? source[i + 1] : '\n';
      if (is_blank(after) || after == '\n' || after == '\r' || after == ';' || after == '&' || after == '|' ||
          after == ')')
        return escapes;
    }
  }
  return {};
}

}  // namespace

std::optional<std::string> bash_source_for_grammar(std::string_view source) {
  std::optional<std::string> out;
  const std::size_t n = source.size();
  auto write = [&](std::size_t at, char c) {
    if (!out) out.emplace(source);
    (*out)[at] = c;
  };
  for (std::size_t at = 0; at + 1 < n; ++at) {
    const char c = source[at];
    if (c == '\\') {
      // An escaped character is plain to the grammar too, but for one
      // right after an expansion: both become plain word characters (not a
      // line's continuation, nor a `'` that may close a quoted text, where
      // the backslash is a plain one).
      const char next = source[at + 1];
      if (next >= ' ' && next <= '~' && next != '\'' && ends_expansion(source, at)) {
        write(at, '_');
        write(at + 1, '_');
      }
      ++at;
    } else if (c == '$') {
      if (source[at + 1] == '$') {
        ++at;  // the shell's pid, `$$`
      } else if (!starts_expansion(source[at + 1])) {
        write(at, '_');
      }
    } else if (c == '<' && source[at + 1] == '>' && (at == 0 || source[at - 1] != '<')) {
      write(at + 1, ' ');
    } else if (c == '[' && is_blank(source[at + 1]) && starts_command(source, at)) {
      for (std::size_t escape : escaped_test_operators(source, at)) write(escape, ' ');
    }
  }
  return out;
}

void read_bash_for_grammar(TSParser *parser, Language language, std::string_view source, SyntaxTree &tree,
                           std::optional<std::string> &rewritten, ParseDeadline &deadline) {
  if (language != Language::Bash || !tree || !ts_node_has_error(ts_tree_root_node(tree.get()))) return;
  std::optional<std::string> text = bash_source_for_grammar(source);
  if (!text) return;
  reparse_if_fewer_errors(parser, language, std::move(*text), tree, rewritten, deadline);
}

}  // namespace parser
