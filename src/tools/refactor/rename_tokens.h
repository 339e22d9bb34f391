// Every whole-word occurrence of a name in one source file, placed in the
// file's syntax tree: an identifier token (and where it stands: a member
// after ".", a keyword argument, a key, inside an import, bound by an
// enclosing function's parameters or assignments), or a mention inside a
// comment or a string. The rename reads this to edit only the tokens that
// are the symbol and to say what it left.
//
// Pure; each call parses with a parser of its own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/language.h"

namespace handlers_refactor {

enum class TokenRole {
  Bare,     // an identifier standing for itself: `load(...)`, `x = load`
  Member,   // the property of a member access: `obj.load`
  Keyword,  // a keyword argument's or an object key's name: `f(load=1)`, `{load: 1}`
  Comment,
  String,
  Other,    // part of a longer token or of no identifier (a keyword, an operator)
};

struct NameToken {
  std::size_t offset = 0;  // byte offset in the file
  std::uint64_t row = 0;   // zero-based
  std::uint64_t column = 0;  // byte column in its line
  TokenRole role = TokenRole::Other;
  std::string receiver;  // Member: the object's text (`self`, `this`, `os.path`)
  // Bare: a parameter, assignment or inner definition of an enclosing
  // function binds the name, so this use is that local, not a symbol of
  // the file or of another.
  bool bound_locally = false;
  // The rows of the innermost function that binds it, when bound_locally.
  std::int64_t binding_start = 0, binding_end = 0;
  // Inside an import or export statement, or the name a CommonJS
  // `const load = require("./a")` binds; `import_module` is the module it
  // names ("./a", ".utils", "pkg.mod"), empty when none.
  bool in_import = false;
  std::string import_module;
  // The name is the local alias of an import (`import { x as load }`,
  // `from m import x as load`, `const load = require("./a")`): it binds a
  // symbol of this file.
  bool import_alias = false;
  // The imported name of an import that gives it an alias (`load` of
  // `from m import load as other`): the file binds the alias to the
  // symbol, never the bare name, which may well be another symbol there.
  bool imported_under_alias = false;
  // Inside a definition whose name this token is (`def load`, `class load`,
  // `load() {}` in a class body).
  bool definition_name = false;
  // Of a definition's name: the members it is written inside, outermost
  // first, up to the declaration, class or interface holding them
  // (`delegate` for `setInterval` of `interface P { delegate: {
  // setInterval: F } }`, none for P's own `setInterval`). A member of a
  // nested object type is another member than one of the outer type.
  std::vector<std::string> member_path;
  // The name of a Rust fn in an impl or trait block: a method of that
  // type, called through it (`x.load()`, `T::load`), no name of the module.
  bool impl_method_name = false;
  // The name a C++ class body declares or defines a member under (`int
  // stop;`, `void stop();`, `bool stop() const { ... }`).
  bool member_declaration = false;
  // The name a variable declaration or an assignment binds (`const load =`,
  // `load = x`): in a file other than the symbol's, another symbol.
  bool declares_variable = false;
  // Comment: a documentation link to the name (`{@link load}`).
  bool doc_link = false;
  // String: a Python string that is exactly the name, listed in the
  // module's `__all__` (`__all__ = ["load"]`, `__all__ += [...]`,
  // `__all__.append("load")`): the export list names the symbol, and a
  // star import fails on an entry the module no longer binds.
  bool export_list_entry = false;
  // The innermost class around the token and the words its base list holds
  // (`class B(A, mixins.M)` gives "A", "mixins", "M"): whose override of a
  // method of the name this is.
  std::string class_name;
  bool in_function = false;  // inside a function or method, not a class body alone
  // The first row of the innermost function or method around the token,
  // -1 when none: which caller's calls it is among.
  std::int64_t function_start = -1;
  std::vector<std::string> class_bases;
};

// The modules a file takes every name of: `from .loader import *`,
// `export * from "./map"`. A line scan (such imports stand alone on theirs).
std::vector<std::string> star_import_modules(std::string_view text);

// A name a file binds a whole module to: `import pkg.mod as m`, `from pkg
// import mod as m`, `from . import mod as m`, `import * as m from "./mod"`.
// `module` is written as an import of the name would be ("pkg.mod",
// ".mod", "./mod"); it may as well name a symbol (`from m import load as
// l`), which then names no file.
struct ModuleAlias {
  std::string alias;
  std::string module;
  friend bool operator==(const ModuleAlias&, const ModuleAlias&) = default;
};

// The module aliases a file's imports bind, at any depth (an import inside
// a function too). A line scan, like star_import_modules.
std::vector<ModuleAlias> module_aliases(std::string_view text);

// The variables a file binds to a new object of a class, to the class's
// name (`const immer = new Immer()`, `let d: D = new pkg.D(1)`, Python's
// `loader = Loader()`): the object whose members are that class's. A name
// bound to objects of two classes in the file is left out. A line scan.
std::map<std::string, std::string> constructed_variables(std::string_view text);

// None when the language has no grammar or the text does not parse.
std::optional<std::vector<NameToken>> name_tokens(parser::Language language, std::string_view text,
                                                  std::string_view name);

}  // namespace handlers_refactor
