// The records shared by every part of the code graph: the parse result of
// one source file (ParsedFile and its parts), the closed vocabularies
// (NodeKind, HttpMethod, FrameworkRole, EdgeRelation) and the in-memory
// graph records (CodeNode, CodeEdge).
//
// Lines: an entity's start_line/end_line are zero-based rows of the syntax
// tree; a call's line is one-based (row + 1).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/import_bindings.h"
#include "parse/language.h"

namespace parser {

enum class NodeKind : std::uint8_t {
  File, Class, Function, Method, Import, Variable, Interface, Struct, Enum,
  Controller, Service, Repository, Route, Type,
};

// The upper-case label stored as node_type ("FILE", "CLASS", ...).
std::string_view node_kind_label(NodeKind kind);
// Every kind's label, in the order of NodeKind.
const std::array<std::string_view, 14>& node_kind_labels();

// The kinds a call can end at, in every resolver (within a file, across
// files, on either store): what a call runs (a function, a method) or the
// class-like type it constructs. Never a variable, an import or a route,
// nor any node the analysis passes add (blocks, variables, parameters,
// tables...), whose names a call's callee often shares.
inline constexpr std::array<NodeKind, 7> kCallTargetKinds = {
    NodeKind::Function, NodeKind::Method,  NodeKind::Class,     NodeKind::Struct,
    NodeKind::Controller, NodeKind::Service, NodeKind::Repository};
bool is_call_target_kind(NodeKind kind);
// The same test on a stored node_type (a kind's label).
bool is_call_target_type(std::string_view node_type);
// The kinds a call of a file of `language` can end at: a Java interface
// too, since an anonymous class written with one (`new Runnable() { .. }`)
// is a construction of that interface, as javac names it; no other call
// of Java reaches a type's name.
bool is_call_target_kind(NodeKind kind, Language language);
bool is_call_target_type(std::string_view node_type, Language language);
// Kinds that hold methods (classes, structs, enums, interfaces, the
// framework roles, types).
bool is_class_like_kind(NodeKind kind);
// The prefixes of the id an inheritance link holds until its base is tied
// to a type: an extending heir's link is written with the heir's own
// kind's word ("struct_", "service_" of `class MediaService : Service`),
// an implemented base with "interface_" or "trait_". Every reader of
// those links takes them all.
const std::array<std::string_view, 9>& inheritance_placeholder_prefixes();
// Functions and methods.
inline bool is_callable_kind(NodeKind kind) { return kind == NodeKind::Function || kind == NodeKind::Method; }

// The node types whose ids do not name a file: an import text, a table, a
// setting or environment variable, a code owner, a policy rule, an agent,
// a taint sink kind.
// Every file that meets one gives the same node, so the graph holds one of
// it for the whole project.
bool is_project_wide_node_type(std::string_view node_type);

enum class HttpMethod : std::uint8_t { Get, Post, Put, Delete, Patch, Options, Head };

std::string_view http_method_name(HttpMethod method);        // "Get"
std::string_view http_method_upper_name(HttpMethod method);  // "GET"

struct FrameworkRole {
  enum class Kind : std::uint8_t {
    Controller, Service, Repository, Route, Entity, Module, Middleware, Guard, Pipe,
  };
  Kind kind = Kind::Controller;
  HttpMethod method = HttpMethod::Get;  // Route only
  std::string path;                     // Route only

  static FrameworkRole unit(Kind kind) { return {kind, HttpMethod::Get, {}}; }
  static FrameworkRole route(HttpMethod method, std::string path) {
    return {Kind::Route, method, std::move(path)};
  }
  bool is_route() const { return kind == Kind::Route; }
  bool operator==(const FrameworkRole&) const = default;
};

// The stored text form: the variant name, or for a route
// Route { method: Get, path: "/users" } with debug escapes in the path.
std::string framework_role_text(const FrameworkRole& role);

struct ParsedParameter {
  std::string name;
  std::optional<std::string> type_annotation;
  std::optional<std::string> default_value;
  std::uint64_t start_col = 0;
  std::uint64_t end_col = 0;
  bool operator==(const ParsedParameter&) const = default;
};

struct ParsedDecorator {
  std::string name;
  std::vector<std::string> arguments;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  bool operator==(const ParsedDecorator&) const = default;
};

// The walkers' inheritance markers, "{owner}::{link}::{base}" entities of
// kind Type ("Thread::extends::models.Model"): records of a class's bases,
// no declarations of their own.
inline bool is_inheritance_marker(std::string_view name) {
  return name.find("::extends::") != std::string_view::npos ||
         name.find("::implements::") != std::string_view::npos || name.find("::impl::") != std::string_view::npos;
}

struct ParsedEntity {
  std::string name;
  std::vector<std::string> targets;
  std::vector<ParsedParameter> parameters;
  std::vector<ParsedDecorator> decorators;
  std::optional<std::string> parent;
  std::optional<std::string> return_type;
  std::optional<std::string> signature;
  std::optional<FrameworkRole> framework_role;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint64_t start_col = 0;
  std::uint64_t end_col = 0;
  NodeKind kind = NodeKind::File;
  // Python: type texts the def's signature writes that `parameters` and
  // `return_type` do not keep as written (a defaulted parameter's `x: Fmt
  // = None`, a result `-> Iterator[Node]` kept as a collection's mark):
  // the types the def uses, for its USES_TYPE links alone.
  std::vector<std::string> written_annotations;
  // A JavaScript/TypeScript function kept as a property of an object
  // (`inst.f = () => ...`, `{ f: () => ... }`, `{ f() {} }`): the name is
  // no variable of any scope, so a bare call `f()` never reaches it (only
  // `obj.f()` does). Read by the call linker of its own file.
  bool property_only = false;
  // A JavaScript/TypeScript function given to a variable inside a function
  // (`remove = () => {}` of a `let remove` above, a parameter given an
  // arrow): the variable's declaration is what a bare call of the name
  // runs, never this later value. Read by the call linker of its own file.
  bool reassigned = false;
  // A Python function of the module's level that a later def of the
  // module's own level (under no `if` or `try`) makes again: once the
  // module is loaded the name holds that later one, which is what a call
  // in a function's body runs. Read by the call linker of its own file.
  bool replaced_below = false;
  // A Rust item under a `#[cfg(..)]` no ordinary build meets (`cfg(miri)`,
  // `cfg(all(loom, test))`): never the one of its `cfg` twins a call runs.
  // Read by the call linker of its own file.
  bool unbuilt = false;
  // A Rust item the crate's default build leaves out (a `#[cfg(feature =
  // ..)]` its Cargo.toml's default features settle false, or inside such
  // an item). It stays a node with its calls; of twins a call could reach,
  // the one the default build compiles is taken (rust_features.h).
  bool default_left_out = false;
  // And one of a module left out where the build takes another crate's of
  // its name (clap's own `mod vec_map` beside `use vec_map::VecMap`): the
  // default build's twin lies outside the tree.
  bool default_stand_in = false;
  // A Ruby `module` (kept as a CLASS entity, as a class is): its methods
  // run in whatever classes include it, so a bare call in a class's method
  // may still reach them where no base of the file shows the include.
  // Read by the call linker of its own file.
  bool ruby_module = false;
  // A JavaScript/TypeScript function assigned to `this.name` (`this.clear =
  // function () {}` in a constructor): a member of the object the
  // enclosing method's `this` is, which `this.clear()` in the class
  // reaches. Read by the call linker of its own file.
  bool this_member = false;
  // A JavaScript function assigned to a constructor's prototype
  // (`Aggregate.prototype.exec = function exec() {}`): the constructor's
  // name, whose objects `this` is in it and in the file's other prototype
  // functions of that constructor. Read by the call linker of its own file.
  std::string prototype_owner;
  // A JavaScript/TypeScript function assigned to a property of an object
  // the file names (`Base.color = function (type, str) {}` after `class
  // Base`): that name, through which `Base.color(..)` reaches it. Read by
  // the call linker of its own file.
  std::string property_holder;
  // A JavaScript/TypeScript function given as a named function expression
  // under another holder (`module.exports = function cast() {}`,
  // `exports.merge = function merge() {}`): the expression's own name,
  // which its body sees as that function. Read by the call linker of its
  // own file.
  std::string expression_name;
  // JavaScript/TypeScript: a function an object literal holds as a
  // property, the rows (from 0) of that literal; none for any other.
  // Read by the call linker of its own file.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> object_literal_rows;
  // JavaScript/TypeScript: such a function written as a method or a
  // `function` (`{ inspect() { return this.toJSON() } }`), whose `this` is
  // the literal (an arrow's is the code's around it). Read by the call
  // linker of its own file.
  bool literal_this = false;
  // JavaScript/TypeScript: such a function of the object literal a
  // module-level function returns (`function makeA() { return { open() {}
  // } }`, `const makeA = () => ({ .. })`): that function's name, through
  // whose result (`const a = makeA(); a.open()`) the call reaches this
  // literal's function, never another factory's of the key. "" for any
  // other. Read by the file's graph, which keeps it among the module's
  // variables.
  std::string returned_by;
  // JavaScript/TypeScript: the rows from which a bare name reaches the
  // function, where that is less than its file: the function around its
  // declaration (a helper declared in a callback, `const ack = () => ...`
  // in `Effect.gen(function* () {...})`), or a named function expression's
  // own rows (`suspend(function loop() { ... loop() })`). One file may
  // hold many such helpers of one name; a call reaches the one whose rows
  // hold it. None at the module's level. Read by the call linker of its
  // own file.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> visible_rows;
  // The return type is what the body returns (a Python function with no
  // annotation), not a type the declaration writes.
  bool return_type_inferred = false;
  // C++: the namespaces and classes a class (or a function) is written inside, outermost
  // first, joined by "::" (`a::b::Outer` of `namespace a::b { struct
  // Outer { struct Inner` for Inner; an unnamed namespace is
  // kUnnamedNamespace); "" where none holds it as the grammar reads the
  // file (a namespace a macro opens stays unseen). Two classes of one name
  // are told apart by it where a call writes the type with its namespace.
  std::string cpp_scope;
  // C++: a free function's namespace (its cpp_scope where no class body
  // holds the definition), which its node keeps (parser::
  // with_function_scope); none for one the grammar sees in no namespace,
  // for a method written in its class, and for other languages.
  std::optional<std::string> cpp_namespace;
};

struct ParsedCall {
  std::string caller;
  std::string callee;
  std::vector<std::string> arguments;
  std::uint64_t line = 0;
  // JavaScript and TypeScript: the call's zero-based column on `line`,
  // which tells a call before an arrow on its line from one inside it.
  std::uint32_t column = 0;
  // C++: what each argument shows of its type, joined by "," (a literal's
  // kind, "@" and a variable's name, "" unknown; overload_shapes.h), which
  // tells overloads of one name apart; "" for other languages.
  std::string argument_kinds;
  // C++: an entry of a constructor's initializer list (`: Base(args)`,
  // `d(new Private())`), which the grammar writes as no call: a base
  // class's constructor, or a member's initial value.
  bool base_initializer = false;
  // Rust: the modules a path call names its function through, as written
  // (`take` of `take::new(self)`, `crate::buf::take`), which the callee
  // leaves out; "" for any other call.
  std::string module_path;
  // Rust: a path call through an associated type (`Input::Error::from_error`,
  // `<Input as StreamOnce>::Error::empty`): what the associated type is
  // named on, as written ("Input", "<Input as StreamOnce>"), which the
  // callee ("Error::from_error") leaves out; "" for any other call.
  std::string associated_of;
  // Rust: a path call through one bare name (`Zero::zero()`,
  // `From::from(x)`): the type its result must have, as written where it
  // goes (a `let`'s type, the function's declared result, "Self"); "" when
  // nothing there says.
  std::string expected_type;
  // Rust: such a call handed straight to another call as an argument
  // (`div_rem(u, From::from(x))`, `mem::replace(self, Zero::zero())`),
  // where nothing else says its type: that call's callee as written, the
  // argument's position, and whether it is handed borrowed (`&From::from(x)`
  // fits a parameter `&T`). The linker reads the callee's declared
  // parameter there. "" when not so handed.
  std::string expected_by_callee;
  std::size_t expected_by_argument = 0;
  std::string expected_by_first;  // that call's first argument, as written
  bool expected_borrowed = false;
  // Rust: such a call whose value goes to a place of the type it must
  // have, written as a method call's receiver reads ("BigInt::data" of
  // `self.data` in an impl of BigInt): a compared receiver (`self.data.cmp(
  // &From::from(x))`, a comparison takes `&Self`), a struct literal's field
  // (`Builder { target: Default::default() }` gives "Builder::target"), an
  // assigned field (`self.format = Default::default()`). The linker reads
  // that place's type. "" for none.
  std::string expected_of;
  // Rust: a method call written with type arguments (`s.parse::<u32>()`,
  // `self.downcast_ref::<T>()`), which the callee leaves out. On a value
  // nothing types it is a library generic's far more often than the
  // crate's one method of the name.
  bool method_type_arguments = false;
  // Java: a method reference (`this::back`, `Style::bold`, `Foo::new`),
  // which names the method a functional interface runs; how many
  // arguments that takes the code does not show here.
  bool method_reference = false;
  // Its functional interface's parameter counts where the code around it
  // shows the interface (a cast, a declared variable, a method's result,
  // an argument of a platform method of known shape): see
  // method_reference_fit; 0 where it does not.
  int reference_counts = 0;
  // C and C++: a name written as an argument of a macro's invocation
  // (`TEST_CASE(parses)`), recorded as its own call, which runs only where
  // the macro seen at the call calls that argument (`NAME()` in its body):
  // the macro's name and the argument's place, "TEST_CASE:0"; "" for every
  // other call.
  std::string macro_argument;
  // C: a call written in an argument of a macro of capitals (`DEBUGF("..",
  // strerror(rv))`): the macro and the argument's place, "DEBUGF/1". The
  // call runs only where the macro the caller's file sees keeps that
  // argument (header_macros.h: argument_dropping_macros); "" for any other.
  std::string in_macro_argument;
  // C: a bare name the function reads as a value (`current->pid`), which
  // runs calls only where it is an object-like macro the caller's file
  // sees (value_macro_uses.h); no call of a function of the name.
  bool value_use = false;
  // C++: the macro whose invocation heads the caller's definition
  // (`TEST_F(Suite, Name) { body }`): no call of a function of the name,
  // but what the macro's body calls runs there.
  bool macro_head = false;
  // Python: a bare call of a module variable that holds one function
  // (`_getchar = f` of `from .impl import getchar as f`): that function as
  // the call site reads it ("f", "impl.third"). The linker links the call
  // as if it were written so, while `callee` keeps the written name, which
  // the stored call shows and its site's text matches. "" for any other.
  std::string held_callee;
};

// A name bound in a function (a parameter, a local or loop variable) or at
// file level: a call of that name calls what the variable holds, never a
// function of another file.
struct ParsedLocal {
  std::string scope;  // as a call's caller: the enclosing function's name, or the display path
  // Or "self.x" / "this.x" for a field the method assigns, or (C++)
  // "::x" for a namespace or type alias, its type what the alias names.
  std::string name;
  std::uint64_t line = 0;  // one-based, like a call's
  // The class the variable holds, as written, when the code says: its
  // declared type (`x: Foo`) or the class it was made by (`x = Foo()`,
  // `new Foo()`); "" when it does not.
  std::string type;
  // The last line (one-based) of the block the binding holds in, when it
  // holds in less than its whole scope: a closure's parameter, a Go type
  // switch's variable in one case. Inside, it hides the scope's binding of
  // the name, even with no type of its own; 0: the whole scope.
  std::uint64_t last_line = 0;
  // C++: declared `const` (`const Node* n`): the object it names is const.
  bool const_object = false;
  // C and C++: declared through a pointer (`const char* json = ...`), which
  // `type`, the written type without the declarator's `*`, does not say.
  bool pointer = false;
  // TypeScript and JavaScript: a class's field or a variable given an
  // object literal and no type (`callbacks = { onUpdate: (n) => {} }`,
  // `let list = {..}`): it holds that object, whose functions no class
  // declares; the literal's last line (one-based), 0 for any other binding.
  std::uint64_t object_literal_last_line = 0;
  // Go: a function literal's parameter, bound from its body's first line
  // (see walker_go's bind_named): unlike a name declared on a line, it
  // holds on that line for the right side of a declaration too. So does a
  // JavaScript or TypeScript function's parameter on its function's line.
  bool literal_parameter = false;
  // JavaScript and TypeScript: such a parameter holds only in its
  // function's text, from (held_from_line, held_from_column) to
  // (held_to_line, held_to_column), one-based lines and zero-based
  // columns: `pageWidth((pageWidth) => ..)` calls the module's `pageWidth`.
  // 0 lines: held in the whole scope.
  std::uint64_t held_from_line = 0, held_to_line = 0;
  std::uint32_t held_from_column = 0, held_to_column = 0;
  // TypeScript: a field written with a type the walker keeps as none (a
  // union, `type: StringKeyword | NumberKeyword`): the declarations say
  // what it holds, though no one class, unlike a field written with no
  // type. (Read by the file's call linker only.)
  bool declared_untyped = false;
  // The last line (one-based) of the assignment that binds the name, 0
  // where no assignment does: its right side, on every one of its lines,
  // runs before the name holds the new value (`generator =
  // Point(generator.curve(), ..)` over several lines reads the old one).
  std::uint64_t assigned_through = 0;
};

// An import made inside a function (Python's `def f(): from m import g`):
// the names it binds are locals of that function, seen by its calls and
// those of the functions nested in it, never by the rest of the module.
struct ScopedImport {
  std::string text;
  std::string scope;       // as a call's caller: the enclosing function's name
  std::uint64_t line = 0;  // one-based, like a call's
  // One-based last line of the block the import stands in (an `if`'s
  // body, the function's own): a call after it and within it runs with
  // this import's name, whatever another import of the name elsewhere in
  // the function binds. 0 when not known.
  std::uint64_t block_end = 0;
  // The names it binds as the walker read them, where the text (then the
  // module) does not tell them: Lua's `local quote = tools.quote` of a
  // required `tools`. Empty: read from the text.
  std::vector<ImportBinding> bindings;
};

struct ParsedFile {
  std::string file_path;
  std::vector<ParsedEntity> entities;
  // The imports of the file's own level (and of class bodies).
  std::vector<std::string> imports;
  // Imports inside functions. The file still imports their modules.
  std::vector<ScopedImport> scoped_imports;
  // Python: those of `imports` in a branch the assumed interpreter never
  // runs (python_version_branches.h). The file still imports their
  // modules; a name another import binds too is that import's.
  std::vector<std::string> untaken_imports;
  std::vector<ParsedCall> calls;
  // C: the bare names its functions read as values (ParsedCall::
  // value_use), kept apart from the calls: none of them is a call unless
  // an object-like macro the file sees makes it one (value_macro_uses.h).
  std::vector<ParsedCall> value_uses;
  Language language = Language::Unknown;
  // Names bound by variables, for the call linker (the graph stores none).
  std::vector<ParsedLocal> locals;
  // Imports that bind a name the import text does not show (a require()
  // assigned to a variable); the import texts' own bindings are read from
  // the texts.
  std::vector<ImportBinding> bindings;
  // C++: the namespaces the file's own macros open (macro_namespaces.h).
  std::vector<std::string> macro_namespaces;
  // C++: the namespaces the file's `using namespace` lines open, and the
  // names its `using a::T;` lines bring in ("a::T"), in order, each once
  // (cpp_class_scope.h).
  std::vector<std::string> used_namespaces, used_names;
  // Rust: the modules the file declares, nested ones included
  // (rust_modules.h): a type's path from none of them, nor from a module
  // a `use` binds, leaves the crate. Read by the call linker of its own
  // file.
  std::vector<std::string> rust_modules;
  // Rust: the types the file's item-level macro invocations name first
  // (rust_macro_items.h), read by the call linker of its own file.
  std::vector<std::string> rust_macro_types;
  // Go: the file's build constraint ("!binary_log"), "" for none: its
  // package variables are built only where it holds (go_platform.h).
  std::string go_build;
};

enum class EdgeRelation : std::uint8_t {
  Contains, Calls, Imports, Extends, Implements, HasMethod, HandlesRoute, Injects, UsesType,
  References, DefUse, FlowsTo, ReadsEnvVar, ReadsConfig, ReferencesSecret, TrueBranch,
  FalseBranch, ThrowsTo, ReadsTable, WritesTable, AltersTable, OwnedBy, GovernedBy, Taints,
  AuthoredBy,
};

// The name stored in code_edge.relation ("CALLS", "HAS_METHOD", ...).
std::string_view edge_relation_name(EdgeRelation relation);

struct CodeNode {
  std::string id;
  std::string name;
  std::string node_type;
  std::string file_path;
  std::vector<std::string> decorators;
  std::optional<std::string> signature;
  std::optional<std::string> return_type;
  std::optional<std::string> framework_role;
  std::uint64_t start_line = 0;
  std::uint64_t end_line = 0;
  std::uint64_t start_col = 0;
  std::uint64_t end_col = 0;
};

struct CodeEdge {
  std::string source;
  std::string target;
  std::optional<std::string> target_name;
  std::uint64_t call_line = 0;
  EdgeRelation relation = EdgeRelation::Contains;
  // A `super` call the file could not bind: the base class its caller's
  // class extends, by the name the EXTENDS link gives. Resolution across
  // files may then take only a method of a class of that name.
  std::optional<std::string> super_base;
  // A call the file could not link: what the file says about its callee
  // (encode_call_evidence), for the cross-file resolver. Absent: the plain
  // name match decides.
  std::optional<std::string> call_evidence;
  // A call edge's later calls of the same callee by the same caller,
  // ascending, each after call_line (see parse/repeated_calls.h).
  std::vector<std::uint64_t> later_lines;
};

// A file read for what it settles for others (go.mod, a C# project file):
// one File node spanning the text, `summary` kept as its return type.
ParsedFile settings_file(std::string file_path, Language language, std::string_view text, std::string summary);

}  // namespace parser

namespace graph {

struct EdgeProvenance {
  std::string_view tier;
  double confidence = 0;
  std::string_view extractor;
};

// Tier, confidence and extractor of a stored edge, from its relation name and
// whether its ends lie in different files.
EdgeProvenance edge_provenance(std::string_view relation_name, bool crosses_files);

}  // namespace graph
