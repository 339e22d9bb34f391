/*
 * Two trees compete on their syntax error counts, and a tie keeps the current one.
 */
#include "parse/reparse_if_fewer_errors.h"

#include "parse/syntax_errors.h"

namespace parser {

void reparse_if_fewer_errors(TSParser* parser, Language language, std::string text, SyntaxTree& tree,
                             std::optional<std::string>& rewritten, ParseDeadline& deadline) {
  SyntaxTree again(deadline.parse(parser, nullptr, text));
  // A parse that yields no tree, as when it is cut short, changes nothing.
  if (!again) return;
  if (count_syntax_errors(language, ts_tree_root_node(again.get())) >=
      count_syntax_errors(language, ts_tree_root_node(tree.get())))
    return;
  tree = std::move(again);
  rewritten = std::move(text);
}

}  // namespace parser
