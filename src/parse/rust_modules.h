// The modules a Rust file declares (`mod lexer;`, `mod tests { .. }`), and
// what a type's path says of them: a path whose first name is none of the
// file's modules, no `use` binds, and no keyword of the crate leads is
// another crate's (`indexmap::map::OccupiedEntry`), in the 2018 edition
// and in the 2015 one alike (there a bare path is the module's own).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

namespace parser {

// Calls `visit` with each item of the tree under `root`: the file's own,
// then those of each module's body, nested ones included (a function's
// body is no place of items it walks).
void each_rust_item(TSNode root, const std::function<void(TSNode)>& visit);

// Every `mod` item's name in the tree under `root`, nested ones included.
std::vector<std::string> rust_declared_modules(TSNode root, std::string_view source);

// Whose the module path a type is written through is (`indexmap::map` of
// `indexmap::map::OccupiedEntry<..>`), as the file's `imports` (its own
// level's and its modules' and functions') and `modules`
// (rust_declared_modules) tell: the crate's own (a module the file
// declares or a `use` binds, `crate::`, and the standard library's
// crates, whose holders and pointers are read apart), another crate's,
// or, for a name only a `use` path starts from, a module of the crate's
// root in the 2015 edition and another crate in later ones, which the
// crate's files alone tell apart.
enum class RustModuleCrate { Own, Other, Root };
RustModuleCrate rust_module_crate(std::string_view module, const std::vector<std::string>& imports,
                                  const std::vector<std::string>& modules);
// Whether that is another crate's.
bool rust_other_crate_module(std::string_view module, const std::vector<std::string>& imports,
                             const std::vector<std::string>& modules);

}  // namespace parser
