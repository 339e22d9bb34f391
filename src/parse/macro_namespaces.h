// The namespaces a C++ file's macros open. Projects that must build with
// and without a namespace, or with a versioned inline one, open it through
// a macro (`#define PUGI__NS_BEGIN namespace pugi { namespace impl {`,
// fmt's `FMT_BEGIN_DETAIL_NAMESPACE`); the grammar cannot see through the
// macro's use, so the functions it holds lie at the file's top level,
// held by no namespace. The file's linker reads these names to take a
// call written `impl::f()` for the file's own top-level `f`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace parser {

// The names after `namespace` in the bodies of the file's `#define` lines
// (continuation lines joined), in order, each once: "pugi" and "impl" of
// `#define PUGI__NS_BEGIN namespace pugi { namespace impl {`, "a" and "b"
// of `namespace a::b {`. Only lines that start with `#` are read.
std::vector<std::string> macro_namespaces(std::string_view source);

}  // namespace parser
