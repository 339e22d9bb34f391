// See styled.h.
#include "squad_ui/styled.h"

#include "base/text.h"

namespace squad_tui {

// A byte that starts no sequence still counts as one character, so the loop advances; the last
// clamp covers overshoot.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t taken = 0; at < text.size() && taken < count; ++taken)
    at += std::max<std::size_t>(1, base::utf8_sequence_length(text, at));
  return std::string(text.substr(0, std::min(at, text.size())));
}

}  // namespace squad_tui
