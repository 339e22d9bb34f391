// A Go module's go.mod: the module path its packages are imported by
// (`module github.com/spf13/cobra`), so that `import
// "github.com/spf13/cobra/doc"` of one of its files is the project's own
// folder ./doc/ and not some folder whose path happens to end in /doc/, and
// the modules it takes from a local folder instead (`replace
// example.com/util => ../util`). The file is indexed as a node of its own
// whose return_type keeps what of it the import resolution reads, so a
// change of go.mod reaches the graph as any file's change does (the full
// index, the watcher, a commit's tree alike). Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parse/code_records.h"

namespace parser {

// Whether a stored path (or a bare name) is a go.mod.
bool is_go_module_file(std::string_view path);

// The directives of a go.mod text that say where the module's packages
// lie, in their stored form: "module <path>" and, for each replacement by
// a relative folder, "replace <module path> <folder as written>", joined
// by ";". "" when the text declares neither.
std::string go_module_directives(std::string_view text);

// A module whose packages lie in a folder of the project: import path
// `module` + "/a/b" is the folder `folder` + "a/b/".
struct GoModuleRoot {
  std::string module;
  std::string folder;  // stored form with a trailing "/" ("./", "./tools/")
};

// The roots stored directives of the go.mod at `go_mod_path` (stored form)
// declare: its module at its own folder, each replacement at the folder it
// names relative to it (dropped when that lies above the project's root).
std::vector<GoModuleRoot> go_module_roots(std::string_view go_mod_path, std::string_view directives);

// The folder (stored form, trailing "/") an import path names under the
// root of the longest module path it lies under; "" when it lies under
// none (the standard library, a dependency).
std::string go_import_folder(const std::vector<GoModuleRoot>& roots, std::string_view import_path);

// The parse of a go.mod: its file node alone, holding its directives.
ParsedFile parse_go_module_file(std::string file_path, std::string_view text);

}  // namespace parser
