// Fresh parses and pass languages; see fresh_parse.h.
#include "parse/cfg/fresh_parse.h"

#include <optional>
#include <string>

#include "parse/attribute_macros.h"
#include "parse/grammars.h"
#include "parse/header_language.h"
#include "parse/parse_source_file.h"
#include "parse/parse_time_limit.h"
#include "parse/csharp_preprocessor.h"
#include "parse/rust_macro_traits.h"
#include "parse/ts_grammar_rewrites.h"

namespace cfg {

OwnedTree parse_fresh(parser::Language language, std::string_view source) {
  const TSLanguage* grammar = parser::grammar_for(language);
  if (!grammar || source.size() > parser::kMaxParsedBytes) return nullptr;
  std::uint32_t abi = ts_language_abi_version(grammar);
  if (abi < 13 || abi > 15) return nullptr;
  // As the walker's parse reads C and C++: macros rewritten in place.
  std::optional<std::string> blanked;
  if (language == parser::Language::C || language == parser::Language::Cpp)
    blanked = parser::c_source_for_grammar(source, language);
  if (blanked) source = *blanked;
  TSParser* p = ts_parser_new();
  OwnedTree tree;
  if (ts_parser_set_language(p, grammar)) {
    // Within the same bound as the indexer's parse: a text that runs out
    // of time gives no tree, as one the runtime cannot read.
    parser::ParseDeadline deadline(parser::parse_time_limit());
    tree.reset(deadline.parse(p, nullptr, source));
    // (And TypeScript as the walker reads it, rewritten where the grammar
    // fails; the tree's offsets are the source's.)
    std::optional<std::string> rewritten;
    parser::read_typescript_for_grammar(p, language, source, tree, rewritten, deadline);
    parser::read_csharp_for_grammar(p, language, source, tree, rewritten, deadline);
    parser::read_rust_macro_traits(p, language, source, tree, rewritten, deadline);
  }
  ts_parser_delete(p);
  return tree;
}

TSNode tree_root_for(parser::Language language, std::string_view source, const TSTree* given,
                     OwnedTree& holder) {
  const TSLanguage* grammar = parser::grammar_for(language);
  if (given && grammar && ts_tree_language(given) == grammar) return ts_tree_root_node(given);
  holder = parse_fresh(language, source);
  return holder ? ts_tree_root_node(holder.get()) : TSNode{};
}

parser::Language pass_language(std::string_view file_path, std::string_view source) {
  std::size_t dot = file_path.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? file_path : file_path.substr(dot + 1);
  if (extension.find_first_of("/\\") != std::string_view::npos) extension = {};
  return parser::language_of_source(extension, source);
}

}  // namespace cfg
