// See quote_literal.h.
#include "backend/quote_literal.h"

namespace backend {

// Escapes in one pass over the input, so inserted backslashes are never read again: a'b (3 bytes)
// becomes a\'b (4).
std::string quote_literal(std::string_view text) {
  std::string out;
  // Exact when nothing needs escaping; each escape adds one byte.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace backend
