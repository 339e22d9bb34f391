// The names a file's import texts bind, and where the imported modules can
// lie in the project. One reading of the import texts serves the linker of
// a file (the caller's evidence) and the cross-file resolver (a module's
// own imports, which re-export names, and the headers a C file includes);
// both read the texts in the form the graph stores them (quotes dropped,
// white space collapsed), so a text read back from the store binds what it
// bound when its file was written.
//
// Pure functions; safe from any thread.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "parse/language.h"

namespace parser {

struct ImportBinding {
  // The name the file binds: "" when the import binds none we can tell (a
  // side-effect import, a require() path, an include), "*" for every
  // public name of the module.
  std::string local;
  // The module as written: "os.path", ".sub", "./map", "net/http",
  // "java.util.List", "linux/string.h".
  std::string module;
  // The member imported: "" for the module itself, "default" for an ES
  // default import, "*" with local "*".
  std::string member;
  // C: `#include "x.h"`, found beside the including file first.
  bool quoted = false;
  // Java: the file's own `package a.b;` (its classes see one another).
  bool own_package = false;
  // An ES default import (`import x from 'm'`, `import {default as x}`):
  // the module's default export, no member of that name. Python's
  // `from m import default` imports the member `default`. (Last: the
  // readers list the fields in this order.)
  bool default_export = false;
  bool operator==(const ImportBinding&) const = default;
};

// The local of a CommonJS module's re-export (`module.exports =
// require('./lib')`, or a name the file binds to a require): calling the
// module calls that module, and its members are that module's. A plain
// require() path binds no name: the module's own exports are not it.
inline constexpr std::string_view kModuleExportsLocal = "module.exports";

// The member of a name bound to what a required module's function makes
// (`const parserStore = require('../parserStore')('db2')`): a call through
// it (`parserStore.get(t)`) runs one of the module's own functions, the
// object its factory returns; calling the name itself runs what the
// factory returns, which no module path names.
inline constexpr std::string_view kFactoryResultMember = "()";

// The member of a binding that a module path starts from: none for the
// module itself, for an ES default export (called by the file's name) and
// for `*`.
inline std::string_view member_of(const ImportBinding& binding) {
  if (binding.default_export || binding.member == "*") return {};
  return binding.member;
}

// Python's `from pkg import log` may import the module pkg.log: its name
// ("pkg.log", ".log" of `from . import log`), "" for a binding of another
// form or language.
std::string python_submodule(Language language, const ImportBinding& binding);

// Member names inside a module joined by "." ("path.abspath"), the empty
// ones left out: the path of a ModuleRef.
std::string joined_path(std::initializer_list<std::string_view> parts);

// The stored form of an import text: quotes, backquotes and control
// characters turned into blanks, white space runs collapsed to one blank.
std::string import_display_text(std::string_view text);
// The stored form of an import text of a file in `language`: the form
// above, but that each path of a Go import group ends with ";" (`import (
// io; log github.com/sirupsen/logrus; )`). Without its quotes a path of
// one word and an alias read alike, and logrus imported as `log` read as
// the standard package log; the semicolon (which Go reads as a line's end)
// keeps every import apart. A text already in a stored form stays as it is.
std::string import_stored_text(Language language, std::string_view text);

// The bindings of one import text (raw or stored form) of a file in
// `language`; none for a language without import rules.
std::vector<ImportBinding> import_bindings(Language language, std::string_view text);
// The same with the names only a type may name too (TypeScript's `import
// type { A }`, `{ type B }`), where the name stands for a type (a base of
// an interface, an `implements`).
std::vector<ImportBinding> type_import_bindings(Language language, std::string_view text);

// Where a module can lie, relative to the importing file's stored path
// ("./pkg/a.py"): stored paths to look up as they are, path tails any
// stored path may end with, and folder tails (every file directly in a
// folder whose path ends with one: a Go package, a Java package). Each list
// is in preference order. Empty when the module is not a project file
// (a Node built-in, a module outside the tree).
struct ModulePaths {
  std::vector<std::string> exact;
  std::vector<std::string> tails;
  std::vector<std::string> folder_tails;
  // Looked in only when none of the above holds the name: a package's own
  // folder, whose package.json may name a main file of any name
  // (safer-buffer's safer.js) that no index candidate above is.
  std::vector<std::string> fallback_folder_tails;
  bool empty() const { return exact.empty() && tails.empty() && folder_tails.empty(); }
};
ModulePaths module_paths(Language language, std::string_view module, std::string_view importer, bool quoted = false);

// The C sources an include text names with a quoted `.c` path beside
// `includer` (`#include "rt.c"`): sources compiled inside the includer's
// unit, which see what it includes before them.
std::vector<std::string> c_included_sources(std::string_view includer, std::string_view include_text);
// The same of one include ("" when it names no source so).
std::string c_included_source(std::string_view includer, const ImportBinding& include);
// Whether a C include's module is a macro that names the header, not a
// path: `#include TRACE_INCLUDE(TRACE_INCLUDE_FILE)`, `#include
// GENL_MAGIC_INCLUDE_FILE` (read as quoted, having no '<').
bool names_header_through_macros(std::string_view module);

// The names a Lua module's function `name` may be written with in its
// file, most likely first: the module hands out a table, whose functions
// are written `function tablex.copy` or `M.copy = function` under the
// table's local name, which the module never tells its importers. Tried:
// the importer's own name for it, the module's last part, the usual `M`
// and `_M`, then a field of a returned table constructor (`copy = function`).
std::vector<std::string> lua_module_member_names(std::string_view module, std::string_view local,
                                                 std::string_view name);

// Whether a stored path is one of the module's files.
bool in_module(const ModulePaths& paths, std::string_view path);

// Java: the full name a file's single-type import gives a simple name
// (`import org.lib.Subject;` of "Subject"), "" where none does; and the
// file's own package ("" where it declares none).
std::string_view java_imported_class(const std::vector<ImportBinding>& bindings, std::string_view name);
std::string_view java_package_of(const std::vector<ImportBinding>& bindings);
// Whether a single-type import's full name ("org.lib.Subject",
// "a.b.Outer.Inner") is of the class `name` (its last part the class's
// own) declared in package `package`.
bool java_import_names(std::string_view imported, std::string_view package, std::string_view name);

// PHP, over one of a file's stored `use` or `namespace` statements: the
// full name (no leading "\") a `use` gives the class named `name` there
// (`use Lib\Rx\Subject;`, `use Lib\Rx\Subject as Base;`, the group
// `use Lib\{Rx\Subject, Other};`), "" where it gives none; `use
// function` and `use const` name no class. And the namespace a
// `namespace App\Ui;` (or braced) statement declares, "" for another.
// PHP's class names are case-insensitive: so is the match.
std::string php_used_class(std::string_view statement, std::string_view name);
std::string php_declared_namespace(std::string_view statement);
// Whether a class `name` declared in namespace `space` ("" for none) is
// the class of the full name a `use` gave (case-insensitively).
bool php_full_name_is(std::string_view used, std::string_view space, std::string_view name);

// A stored path's folder with its trailing "/" ("./a/b/" of "./a/b/c.py").
std::string_view folder_of(std::string_view path);
// A stored path's last part ("c.py" of "./a/b/c.py").
std::string_view file_name_of(std::string_view path);

}  // namespace parser
