#include "parse/csharp_preprocessor.h"

#include <algorithm>
#include <vector>

#include "parse/reparse_if_fewer_errors.h"

namespace parser {
namespace {

// The directive a line holds (`if`, `elif`, `else`, `endif`, ...), "" for
// a line of code.
std::string_view directive_of(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || line[start] != '#') return {};
  line.remove_prefix(start + 1);
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  std::size_t end = 0;
  while (end < line.size() && line[end] >= 'a' && line[end] <= 'z') ++end;
  return line.substr(0, end);
}

}  // namespace

std::optional<std::string> csharp_first_branches_only(std::string_view source) {
  std::string out(source);
  // One entry per open conditional: whether its current branch is left out.
  std::vector<bool> left_out;
  std::size_t blanked_lines = 0;
  for (std::size_t start = 0; start < out.size();) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view directive = directive_of(std::string_view(out).substr(start, end - start));
    // The conditional directives go too: the grammar reads a conditional
    // as a node of whole statements, which a branch that opens a block
    // without closing it is not.
    bool blank = directive == "if" || directive == "elif" || directive == "else" || directive == "endif";
    if (directive == "if") {
      left_out.push_back(false);
    } else if (directive == "elif" || directive == "else") {
      if (!left_out.empty()) left_out.back() = true;
      ++blanked_lines;
    } else if (directive == "endif") {
      if (!left_out.empty()) left_out.pop_back();
    } else {
      blank = std::find(left_out.begin(), left_out.end(), true) != left_out.end();
    }
    if (blank)
      for (std::size_t i = start; i < end; ++i)
        if (out[i] != ' ' && out[i] != '\t' && out[i] != '\r') out[i] = ' ';
    start = end + 1;
  }
  if (blanked_lines == 0) return std::nullopt;
  return out;
}

void read_csharp_for_grammar(TSParser* parser, Language language, std::string_view source, SyntaxTree& tree,
                             std::optional<std::string>& rewritten, ParseDeadline& deadline) {
  if (language != Language::CSharp || !tree || !ts_node_has_error(ts_tree_root_node(tree.get()))) return;
  std::optional<std::string> text = csharp_first_branches_only(source);
  if (!text) return;
  reparse_if_fewer_errors(parser, language, std::move(*text), tree, rewritten, deadline);
}

}  // namespace parser
