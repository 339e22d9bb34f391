// Types a Rust file makes through one of the crate's macros at item level,
// named as the invocation's first argument: gimli's
// `define_section!(DebugLine, DebugLineOffset, "..")` writes the struct
// `DebugLine` and its impls, which the grammar keeps as tokens. A path
// call through such a name (`DebugLine::from(..)`) runs what the macro
// wrote, never another module's type of the name (read::DebugLine).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace parser {

// The first argument of each macro invocation at the file's level or in a
// module's body (`name!(First, ..)`, `name! { First .. }`), when it is a
// name in capitals' case (`DebugLine`), each once.
std::vector<std::string> rust_macro_named_types(TSNode root, std::string_view source);

}  // namespace parser
