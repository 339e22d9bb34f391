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

#include <set>
#include <string>
#include <string_view>
#include <utility>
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
  // Read from the tree's own imports, no go.mod saying it (see
  // go_root_module_from_imports): a tree built by GOPATH, whose imports of
  // a first element without a dot may be its own folders.
  bool inferred = false;
};

// The roots stored directives of the go.mod at `go_mod_path` (stored form)
// declare: its module at its own folder, each replacement at the folder it
// names relative to it (dropped when that lies above the project's root).
std::vector<GoModuleRoot> go_module_roots(std::string_view go_mod_path, std::string_view directives);

// The folder (stored form, trailing "/") an import path names under the
// root of the longest module path it lies under; "" when it lies under
// none (the standard library, a dependency).
std::string go_import_folder(const std::vector<GoModuleRoot>& roots, std::string_view import_path);

// The module path a tree with no go.mod at its root is imported by, as
// its own imports show it, or "": `imports` are (importer's stored path,
// import path) pairs of every Go file, `folders` the stored folders
// (trailing "/") that hold Go files. Taken only where certain: imports
// `M/sub` name folders `./sub/` of the tree (the longest such tail of each
// import) for one M alone, some file imports M itself, the root folder
// holds Go files and none of its own (but external tests) imports M, and no
// folder of the tree is one M's own tail already names.
std::string go_root_module_from_imports(const std::vector<std::pair<std::string, std::string>>& imports,
                                        const std::set<std::string>& folders);

// The parse of a go.mod: its file node alone, holding its directives.
ParsedFile parse_go_module_file(std::string file_path, std::string_view text);

}  // namespace parser
