#include "parse/macro_words.h"

namespace parser {

bool is_macro_word(std::string_view word) {
  int capitals = 0;
  for (char c : word) {
    if (c >= 'A' && c <= 'Z') {
      ++capitals;
    } else if (!(c == '_' || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return capitals >= 2 && !(word[0] >= '0' && word[0] <= '9');
}

}  // namespace parser
