// Inline stand-ins for declared functions; see config_alternatives.h.
#include "parse/config_alternatives.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "parse/syntax_readers.h"

namespace parser {

namespace {

// Counts only a whole word: the byte on each side, where there is one, must not be a letter, digit
// or underscore. "static inline int f(void)" matches, "static_assert" and "nonstatic" do not, and
// the search then goes on six bytes further.
bool has_static_word(std::string_view text) {
  auto word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  for (std::size_t at = text.find("static"); at != std::string_view::npos; at = text.find("static", at + 6))
    if ((at == 0 || !word(text[at - 1])) && (at + 6 >= text.size() || !word(text[at + 6]))) return true;
  return false;
}

// The function a declarator declares, through pointer marks and
// parentheses; "" for a variable.
std::string declared_function(TSNode declarator, std::string_view source) {
  // Steps inward one declarator at a time: `char *name(int)` goes from the pointer to the function
  // declarator and yields "name". For a function pointer, `int (*cb)(void)`, the function
  // declarator holds a parenthesized one instead of an identifier, so the answer is "".
  while (!ts_node_is_null(declarator)) {
    const std::string_view kind = ts_node_type(declarator);
    if (kind == "function_declarator") {
      TSNode name = child_by_field(declarator, "declarator");
      return !ts_node_is_null(name) && std::string_view(ts_node_type(name)) == "identifier" ? node_text(name, source)
                                                                                           : std::string();
    }
    if (kind != "pointer_declarator" && kind != "parenthesized_declarator") return {};
    declarator = kind == "pointer_declarator" ? child_by_field(declarator, "declarator")
                                              : ts_node_named_child(declarator, 0);
  }
  return {};
}

}  // namespace

std::vector<std::string> configuration_alternatives(TSNode root, std::string_view source,
                                                    const std::vector<ParsedEntity>& entities,
                                                    const std::vector<std::uint64_t>& left_out) {
  std::set<std::string> statics;
  for (const ParsedEntity& e : entities)
    if (e.kind == NodeKind::Function && !e.parent && e.signature && has_static_word(*e.signature)) statics.insert(e.name);
  std::vector<std::string> found;
  // Without a static function no declaration can match, so the tree walk is spared.
  if (statics.empty()) return found;
  std::vector<TSNode> pending{root};
  while (!pending.empty()) {
    TSNode node = pending.back();
    pending.pop_back();
    const uint32_t count = ts_node_named_child_count(node);
    for (uint32_t i = 0; i < count; ++i) {
      TSNode child = ts_node_named_child(node, i);
      const std::string_view kind = ts_node_type(child);
      // Only directive blocks and linkage or declaration lists are descended into, so a
      // declaration inside a function body is never reached. The prefixes take in the `#ifdef`
      // nodes as well as the `#else` and `#elif` ones nested in them.
      if (kind.starts_with("preproc_if") || kind.starts_with("preproc_el") ||
          kind == "linkage_specification" || kind == "declaration_list") {
        pending.push_back(child);
        continue;
      }
      if (kind != "declaration") continue;
      // The binary search relies on `left_out` being sorted ascending. Rows count from zero, as
      // tree-sitter's do, and only the row a declaration starts on is compared.
      if (std::binary_search(left_out.begin(), left_out.end(), std::uint64_t{ts_node_start_point(child).row})) continue;
      bool is_static = false;
      const uint32_t parts = ts_node_named_child_count(child);
      for (uint32_t k = 0; k < parts; ++k) {
        TSNode part = ts_node_named_child(child, k);
        if (std::string_view(ts_node_type(part)) == "storage_class_specifier" && node_text(part, source) == "static")
          is_static = true;
      }
      if (is_static) continue;
      // Field names are asked for by an index that counts unnamed children such as commas, hence
      // the full child count here. `int f(void), g(void);` has two declarator children, and each
      // is tested.
      const uint32_t all = ts_node_child_count(child);
      for (uint32_t k = 0; k < all; ++k) {
        const char* field = ts_node_field_name_for_child(child, k);
        if (field == nullptr || std::string_view(field) != "declarator") continue;
        std::string name = declared_function(ts_node_child(child, k), source);
        // Several declarations of one function add its name once. Blocks wait on a stack, so names
        // are not necessarily in source order.
        if (!name.empty() && statics.contains(name) && std::find(found.begin(), found.end(), name) == found.end())
          found.push_back(std::move(name));
      }
    }
  }
  return found;
}

}  // namespace parser
