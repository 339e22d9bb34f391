// See bash_source_for_grammar.h.
#include "parse/bash_source_for_grammar.h"

#include <cstddef>

#include "parse/reparse_if_fewer_errors.h"

namespace parser {

namespace {

// What may follow a `$` that starts an expansion: a name, a positional or
// special parameter, `${`, `$(`, `$[`, `$'...'`, `$"..."`; a `$` before a
// blank or a line's end the grammar reads as bash does.
bool starts_expansion(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '{' ||
         c == '(' || c == '[' || c == '@' || c == '*' || c == '#' || c == '?' || c == '!' || c == '-' || c == '$' ||
         c == '\'' || c == '"' || c == ' ' || c == '\t' || c == '\r' || c == '\n' ||
         static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::optional<std::string> bash_source_for_grammar(std::string_view source) {
  std::optional<std::string> out;
  const std::size_t n = source.size();
  for (std::size_t at = 0; at + 1 < n; ++at) {
    const char c = source[at];
    if (c == '\\') {
      ++at;  // an escaped character is plain to the grammar too
    } else if (c == '$') {
      if (source[at + 1] == '$') {
        ++at;  // the shell's pid, `$$`
      } else if (!starts_expansion(source[at + 1])) {
        if (!out) out.emplace(source);
        (*out)[at] = '_';
      }
    } else if (c == '<' && source[at + 1] == '>' && (at == 0 || source[at - 1] != '<')) {
      if (!out) out.emplace(source);
      (*out)[at + 1] = ' ';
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
