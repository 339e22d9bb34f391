// Literate Haskell read as its code; see haskell_literate.h.
#include "parse/haskell_literate.h"

namespace parser {

std::string haskell_literate_code(std::string_view source) {
  std::string code(source);
  bool in_code_block = false;
  std::size_t start = 0;
  while (start < code.size()) {
    std::size_t end = code.find('\n', start);
    if (end == std::string::npos) end = code.size();
    const std::string_view line = std::string_view(code).substr(start, end - start);
    const bool opens = line.starts_with("\\begin{code}");
    const bool closes = line.starts_with("\\end{code}");
    const bool code_line = in_code_block ? !closes : line.starts_with('>');
    if (!code_line) {
      for (std::size_t i = start; i < end; ++i)
        if (code[i] != '\r') code[i] = ' ';
    } else if (!in_code_block) {
      // Only outside a block: between the delimiters a leading `>` is ordinary code.
      code[start] = ' ';
    }
    // Updated after the blanking, so both delimiter lines are themselves blanked as prose.
    if (opens) in_code_block = true;
    if (closes) in_code_block = false;
    start = end + 1;
  }
  return code;
}

}  // namespace parser
