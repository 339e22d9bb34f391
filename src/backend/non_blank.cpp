// See non_blank.h.
#include "backend/non_blank.h"

#include "backend/white_space.h"

namespace backend {

// Turns absent, empty and all-blank texts into nullopt, testing presence before the dereference.
std::optional<std::string> non_blank(std::optional<std::string> text) {
  if (!text || trim_unicode_white_space(*text).empty()) return std::nullopt;
  return text;
}

}  // namespace backend
