// The breaking-change report's file filter; see supported_code_path.h.
#include "tools/source/supported_code_path.h"

#include <string>

namespace mcp {

// Lower-cases a copy of the path and compares its ending, so "src/App.TSX" passes and "main.cpp"
// does not. Anything shorter than ".ts" is refused at once.
bool is_supported_code_path(std::string_view path) {
  if (path.size() < 3) return false;
  std::string lowered(path);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (std::string_view ending : {".ts", ".tsx", ".js", ".jsx", ".mjs", ".cjs", ".rs", ".py", ".go"})
    if (lowered.ends_with(ending)) return true;
  return false;
}

}  // namespace mcp
