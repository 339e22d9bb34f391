// Python type stubs (`.pyi`): files that declare a module's names with
// their types, beside the module or in place of a compiled one. The graph
// keeps a stub's declarations for search and signatures, but nothing in a
// stub runs: it makes no calls, and a call links to the definition that
// runs, never to a stub's (the module's own where it ships one; none where
// the stub stands for a compiled module outside the graph). Pure.
#pragma once

#include <string>
#include <string_view>

namespace parser {

// Whether the path names a Python type stub (`.pyi`, any letter case).
bool is_python_stub_path(std::string_view path);

// The module a stub declares, when its path is `m.pyi`: `m.py`, the file
// that runs; "" for any other path.
std::string stub_module_path(std::string_view stub_path);

}  // namespace parser
