// The definition a second name stands for, where the graph has no node of
// that name: an import or export that names another module's definition
// so (`from .util import helper as default_helper`, `export {
// getIconByMime as getFileTypeIcon }`, `use m::Parser as P`), or a
// default import (`import getFileTypeIcon from './getFileTypeIcon'`),
// which binds whatever that module exports as its default (`export
// default function getIconByMime`). Without this, code_get of such a name
// answers "not found", or shows the whole module whose file is named like
// it. The lines are found by rg over the project's Python, script and Rust
// files, with an explicit argument list and a time-out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace handlers_core {

struct SecondName {
  std::string target;      // the definition's own name: "getIconByMime"
  std::string file;        // stored path of the module it is taken from ("./src/icons.ts"); "" when not told
  std::string written_at;  // where the second name is given: "./src/use.ts:1"
  bool default_export = false;
};

// The first second name of `name` (an identifier; any other text has none)
// that the project's files give, in path order: one whose definition
// another name stands for, never `name` itself. None when no file gives
// one, a module is imported whole (`import numpy as np`, `import * as
// ns`), or a default import's module names no definition as its default.
std::optional<SecondName> second_name_of(const std::filesystem::path& root, std::string_view name);

}  // namespace handlers_core
