// Python type stubs; see python_stub.h.
#include "parse/python_stub.h"

namespace parser {

bool is_python_stub_path(std::string_view path) {
  // The length is tested first, as the index would wrap around on a shorter path.
  if (path.size() < 4 || path[path.size() - 4] != '.') return false;
  constexpr std::string_view kLower = "pyi";
  for (std::size_t i = 0; i < 3; ++i) {
    char c = path[path.size() - 3 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kLower[i]) return false;
  }
  return true;
}

std::string stub_module_path(std::string_view stub_path) {
  if (!is_python_stub_path(stub_path)) return {};
  // Dropping the last letter and rewriting the two before it also settles the case: `M.PYI` gives
  // `M.py`.
  std::string module(stub_path.substr(0, stub_path.size() - 1));
  module.replace(module.size() - 2, 2, "py");
  return module;
}

}  // namespace parser
