// See rust_uses.h.
#include "parse/rust_uses.h"

namespace parser {

bool rust_outside_module_named(const std::vector<std::string>& imports, std::string_view word) {
  for (std::string_view text : imports) {
    if (text.starts_with("pub ")) text.remove_prefix(4);
    if (!text.starts_with("use ")) continue;
    text.remove_prefix(4);
    if (text.starts_with("::")) text.remove_prefix(2);
    if (text.starts_with("crate::") || text.starts_with("self::") || text.starts_with("super::")) continue;
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
      const char before = at == 0 ? ' ' : text[at - 1];
      const std::size_t end = at + word.size();
      const char after = end < text.size() ? text[end] : ';';
      if ((before == ':' || before == '{' || before == ' ' || before == ',') &&
          (after == ';' || after == ',' || after == '}' || after == ' ' || text.substr(end).starts_with("::{self")))
        return true;
    }
  }
  return false;
}

bool rust_child_module_named(const std::vector<std::string>& imports, std::string_view word) {
  for (std::string_view text : imports) {
    if (text.starts_with("pub ")) text.remove_prefix(4);
    if (text.starts_with("pub(crate) ")) text.remove_prefix(11);
    if (!text.starts_with("use self::")) continue;
    text.remove_prefix(10);
    if (text.starts_with(word) && text.substr(word.size()).starts_with("::")) return true;
  }
  return false;
}

}  // namespace parser
