// A project opened at a Python package's own folder (pip's, holding
// __init__.py) imports itself by that folder's name: `import pip._internal.x`
// is ./_internal/x.py, a path no tail of the dotted name gives, since every
// stored path starts below that folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "parse/import_bindings.h"

namespace parser {

// The package name of the project's root folder when it holds
// __init__.py; empty otherwise.
std::string python_root_package(const std::filesystem::path& project_root);

// `paths` of the Python `module` with the root package's own files put
// first when the module lies in it (`root_package` itself or below it).
void add_root_package_paths(ModulePaths& paths, std::string_view module, std::string_view root_package);

}  // namespace parser
