// The script-side wrappers of code mode: one row per `cvn.{ns}.{method}`
// and the tool it calls. The single source of the preamble's wrapper
// objects, the `cvn.search` list, the declarations and the `cvn_run`
// description, so the four can never disagree.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace mcp {

struct CodeModeWrapper {
  std::string_view ns;
  std::string_view method;
  std::string_view tool;
};

// All 69 rows in table order, refused ones included.
std::span<const CodeModeWrapper> code_mode_wrappers();

// The namespaces in byte order of their names (code, conductor, ...).
std::vector<std::string_view> code_mode_namespaces();

// The rows of one namespace, in table order.
std::vector<CodeModeWrapper> code_mode_wrappers_of(std::string_view ns);

}  // namespace mcp
