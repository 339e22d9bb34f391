// The call linker of one parsed file: for each call, the entity of the file
// it ends at, or, when the file does not define the callee, what the file
// says about it for the cross-file resolver, or that it calls no function at
// all. The evidence is the file's own, read before any match by name:
//   - scope: a name bound by a parameter, local or loop variable of the
//     caller (or of a function around it) is what the variable holds;
//   - receiver: `self.m()`, `this.m()`, a C++ method's implicit `this` and
//     `Class::m` mean the methods of that class and then of its bases;
//   - imports: a name or module the file imports comes from that module;
//   - builtins: a name of the language's library that the file neither
//     defines nor imports is no project function.
// The rules that differ between languages are data (call_rules.h). The
// linker is built once per file and only reads the file's records; safe to
// use from the thread that built it.
#pragma once

#include <functional>
#include <initializer_list>

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "parse/call_evidence.h"
#include "parse/call_rules.h"
#include "parse/code_records.h"
#include "parse/python_branch_twins.h"
#include "parse/python_rebound_names.h"
#include "parse/python_version_branches.h"
#include "parse/rust_closure_types.h"
#include "parse/rust_held.h"
#include "parse/rust_modules.h"

namespace graph {

struct CallLink {
  enum class Kind : unsigned char {
    Target,     // an entity of this file
    Pending,    // another file's, for the cross-file resolver
    NotACall,   // a variable's value or a built-in: no function of the project
  };
  Kind kind = Kind::Pending;
  const parser::ParsedEntity* target = nullptr;  // Target
  parser::CallEvidence evidence;                 // Pending
  // A `super` call the file could not bind: its caller's base class, when
  // the file does not define that class itself.
  std::optional<std::string> super_base;
};

class CallLinker {
 public:
  explicit CallLinker(const parser::ParsedFile& file);

  // The entity a call (or a local) recorded under `scope` at `line` belongs
  // to: of the entities named `scope`, the innermost whose lines hold it,
  // else the one starting last at or before the line (the later on a tie),
  // else the first of them; nullptr when none bears the name (the file
  // itself).
  const parser::ParsedEntity* caller_of(std::string_view scope, std::uint64_t line) const;

  CallLink link(const parser::ParsedCall& call, const parser::ParsedEntity* caller) const;

 private:
  using Entities = std::vector<const parser::ParsedEntity*>;
  using Bindings = std::unordered_map<std::string, std::vector<parser::ImportBinding>>;

  // While a call of `caller` is linked, the names its own imports and those
  // of the functions around it bind (the innermost first) stand over the
  // module's: an import inside a function binds its locals, and the rest of
  // the module never sees them. Restored when the guard ends.
  class ScopedImportsInForce {
   public:
    // `line`: the call's one-based line (0 unknown), which of a function's
    // several imports of one name is in force (ScopedImport::block_end).
    ScopedImportsInForce(const CallLinker& linker, const parser::ParsedEntity* caller, std::uint64_t line);
    ~ScopedImportsInForce();
    ScopedImportsInForce(const ScopedImportsInForce&) = delete;
    ScopedImportsInForce& operator=(const ScopedImportsInForce&) = delete;

   private:
    const CallLinker& linker_;
    // Each name it set, with what the module bound to it before (none: nothing).
    std::vector<std::pair<std::string, std::optional<std::vector<parser::ImportBinding>>>> hidden_;
  };

  CallLink link_in_scope(const parser::ParsedCall& call, const parser::ParsedEntity* caller) const;
  // Python: the method whose object a `self.m()` call of `caller` runs on
  // (`caller` itself, but for a method of a class made inside another
  // method whose own object is named otherwise, `def visit(s, node):`,
  // where `self` is the outer method's).
  const parser::ParsedEntity* python_closure_self_method(const parser::ParsedCall& call,
                                                         const parser::ParsedEntity* caller) const;
  bool declares_parameter(const parser::ParsedEntity& function, std::string_view name) const;

  // The link by names and scopes alone, before overloads and second names
  // are settled.
  CallLink link_as_written(const parser::ParsedCall& call, const parser::ParsedEntity* caller) const;
  // The function a second name stands for (`res.set` of `res.set =
  // res.header = function header`), else the entity itself.
  const parser::ParsedEntity* settled(const parser::ParsedEntity* entity) const;
  // Whether a call passing `count` arguments passes more than `chosen` and
  // every overload beside it in its class takes (no trailing pack).
  bool passes_more_than_every(const parser::ParsedEntity& chosen, std::size_t count) const;
  // JavaScript/TypeScript: of a class's static and instance methods of one
  // name, the one `callee` reaches: the static through the class's own
  // name (`Mat.applyToPoint(m, p)`), the instance one through an object.
  // TypeScript: `this.editor` in a class whose file declares no such
  // field but a base of another file may (`constructor(public editor:
  // Editor)` there): a route through the class for the resolver, which
  // reads the bases' fields; false (and no route) otherwise.
  bool field_of_base_elsewhere(const parser::ParsedEntity* caller, std::string_view field,
                               parser::CallEvidence& route) const;
  // The declared type of `field` of the caller's class or, failing that,
  // of the classes it is nested in, innermost first; "" for none.
  std::string_view enclosing_field_type(const parser::ParsedEntity* caller, std::string_view field) const;
  // Java: `current.entry.getSize()` of a local, or of a field of the
  // caller's class, whose declared class this file holds: the type the
  // fields after it are declared with, each in its holder's class (or a
  // route for the resolver where a class is another file's). False, and
  // nothing set, where the first class is none of this file's.
  bool java_field_chain(const parser::ParsedEntity* caller, std::string_view root, bool root_is_local,
                        std::string_view rest, std::string_view& type, parser::CallEvidence& route) const;
  const parser::ParsedEntity* static_or_instance(const parser::ParsedEntity* method, std::string_view callee,
                                                 const parser::ParsedEntity* caller) const;
  // Ruby: whether `method` is one a bare call in a method of the class
  // `owner` cannot run: a method of another class of this file (not a
  // module, which an includer elsewhere may mix in), once the owner's
  // hierarchy in the file has none of the name. Nesting gives no methods
  // (`Channel#setup_image` is no method of the `RSS10` around it).
  bool ruby_method_of_a_stranger(const parser::ParsedEntity& method, const std::string& owner) const;
  // How many hierarchies of this file's classes and modules define a
  // method `name` (a class whose bases here define it is its base's).
  std::size_t ruby_hierarchies_defining(std::string_view name) const;
  // Ruby: of a class's singleton and instance methods of one name, the one
  // the call runs: the class object's through a constant, `self.class`,
  // or `self` and a bare call in a singleton method; an object's otherwise.
  const parser::ParsedEntity* ruby_singleton_or_instance(const parser::ParsedEntity* method, std::string_view callee,
                                                         const parser::ParsedEntity* caller) const;
  // How well a call with `count` arguments of `kinds` fits the entity's
  // parameters (overload_fit: -1 not at all).
  int fit(const parser::ParsedEntity& entity, std::size_t count, std::string_view kinds) const;
  // C++ `space::name()` where the file's namespace `space` is opened by a
  // macro the file defines (`PUGI__NS_BEGIN`, see macro_namespaces.h),
  // which the grammar cannot see through: its functions lie at the file's
  // top level, held by no namespace. The file's top-level function
  // `name`, where no class of the file is `space`, the file opens no
  // namespace `space` as written and includes no library of that folder
  // (`<space/...>`); nullptr otherwise.
  const parser::ParsedEntity* macro_namespace_function(std::string_view space, std::string_view name) const;
  // Of `chosen` and its overloads (same name, kind and class), the one the
  // call fits best; of those that fit alike, the one whose `const` a C++
  // call on the caller's own object asks for (`caller`'s, a const method's
  // `_p(node)` is `_p(size_t) const`); `chosen` on a tie; nullptr for a
  // constructor called with more arguments than any of the file's takes,
  // where its class lies in another file (the resolver's to answer).
  const parser::ParsedEntity* overload_for(const parser::ParsedEntity* chosen, const parser::ParsedCall& call,
                                           std::string_view kinds,
                                           const parser::ParsedEntity* caller = nullptr) const;
  // The call's argument kinds with each variable's replaced by its
  // declared type's ("@name" to "=kind", "" when undeclared).
  std::string argument_kinds(const parser::ParsedCall& call, const parser::ParsedEntity* caller) const;
  // C++: the kind of an argument that is a field of an object ("m_xf.q",
  // "xf~q", "this~m_p"; "~" after an arrow) or a plain name of no local
  // ("m_xf", a field of the caller's class): "=kind" where this file's
  // classes say, "^Class#field#*field" where the rest of the way lies in
  // another file's class ("*" before a field reached through an arrow),
  // "" when nothing tells.
  std::string cpp_field_argument(const parser::ParsedEntity* caller, std::string_view path) const;
  // Python: what a call of the function `type` gives (`getLogger(...)`):
  // the file's module-level function's declared result, in `type`, or
  // for an imported one the resolver's route through it, in `route`.
  void python_function_result(std::string_view& type, parser::CallEvidence& route) const;
  // Python: the class the fields `hops` of what a call of `function` gives
  // hold (`get_app().layout`), in `type` when the file's classes say, else
  // the resolver's route through them in `route`; nothing when the
  // function's result names no class.
  void python_result_fields(std::string_view function, std::vector<parser::FieldHop> hops, std::string& type,
                            parser::CallEvidence& route) const;
  // Whether a Java file's class `cls` is the platform's: no class of the
  // file, imported from `java.`/`javax.` or one of java.lang's.
  bool java_platform_class(std::string_view cls) const;
  // Whether `cls` is java.util's Map (or AbstractMap) of a Java file
  // importing java.util whole, defining and importing no class of the name.
  bool java_platform_member_holder(std::string_view cls) const;
  // The simple name of the class a Java file's `import static a.b.C.name;`
  // takes `member` from, "" where none (or a platform class's) does.
  std::string_view java_static_import_class(std::string_view member) const;

  const Entities& named(std::string_view name) const;
  const parser::ParsedEntity* class_named(std::string_view name) const;
  // The class `rest` ("Reader", "A.B") names by its outer classes below
  // the file's top-level class `root` (Python's `FixedBytesColumn.Reader`,
  // of a file whose every column class nests a `Reader`; TypeScript's
  // `Errors.Refused` of a class given to a static field, or of a
  // namespace); none when a step is no class nested directly in the one
  // before.
  const parser::ParsedEntity* nested_class_path(std::string_view root, std::string_view rest) const;
  // A method `cls`'s own body defines by `name`; none when it defines none.
  const parser::ParsedEntity* own_method_of(const parser::ParsedEntity& cls, std::string_view name) const;
  // The class of the file named `name` whose lines hold `inner` (the
  // innermost, when several do), else class_named's.
  const parser::ParsedEntity* class_around(const parser::ParsedEntity* inner, std::string_view name) const;
  // Of several classes of the file named `name` (test methods each defining
  // their own `class Mechanism`), the one the call being linked sees: the
  // last one before the call's line among those at module level or inside
  // a definition that holds the line; nullptr when the name is one class's,
  // no call is being linked or none is seen.
  const parser::ParsedEntity* class_seen_at_call(std::string_view name) const;
  // The class whose methods `self` and an implicit `this` mean in `caller`.
  std::optional<std::string> owner_class(const parser::ParsedEntity* caller) const;
  // Java: the superclass the caller's class writes (its `extends` base),
  // "" for none, for an interface's list, or where the file holds several
  // classes of the caller's class's simple name.
  std::string java_superclass(const parser::ParsedEntity* caller) const;
  // Whether `caller`, or a function it lies in, lies inside another
  // callable of the file (a method of an anonymous or local class, kept
  // under the outer class's name inside one of its methods).
  bool inside_another_callable(const parser::ParsedEntity* caller) const;
  // Java: whether `name` is one of the methods every class inherits from
  // Object (`equals`, `hashCode`, `toString`, ...).
  static bool java_object_method(std::string_view name);
  // JavaScript: the constructor function whose object `this` is in `caller`,
  // that function itself or a function the file gives its prototype
  // (`Parser.prototype.write = function`); none elsewhere.
  std::optional<std::string> constructor_function_of(const parser::ParsedEntity* caller) const;
  // Python: the class whose method `made` calls (`self._query`,
  // `factory.buildProtocol` of a local made by a class, `Cls.make`), so
  // that what it returns is the resolver's to read; none otherwise.
  // Python: what an element of `iterated` ("X" of a local typed "X[]")
  // is, as the file's def or class X says (its result's collection, or
  // the class's `__iter__`'s); "" when the file cannot tell.
  std::string python_iterated_element(const parser::ParsedEntity* owner, std::string_view iterated) const;
  // Python: every local typed as an element of something its file reads
  // as that element, and a collection (python_collection_type) as the
  // built-in `list` or `dict` whose methods are the language's.
  void settle_python_element_types();
  // `y = self.build()` then `y.called()`, of a method of the caller's own
  // class (or a base of this file) that says what it returns: that class
  // when this file defines it with a method `called` of its own (`return
  // self` the caller's own); nothing otherwise, for the resolver's route
  // to read.
  std::optional<std::string> python_own_method_result(const parser::ParsedEntity* caller, std::string_view made,
                                                      std::string_view called) const;
  std::optional<std::pair<std::string, std::string>> python_method_result(const parser::ParsedEntity* caller,
                                                                          std::string_view made) const;
  // `root = self._wadl.by_path("")` of a field the caller's class gives
  // what a method returns (`self._wadl = self._browser.get_wadl(u)`, a
  // field of a class, or `self.make()`): the route through both methods'
  // results, from that class; false when the field holds no such result.
  bool python_field_result_route(const parser::ParsedEntity* caller, std::string_view made,
                                 parser::CallEvidence& route) const;
  // Python: the type `typing.cast(T, v)` (or `cast(T, v)` of `from typing
  // import cast`) says its value has: T as written, a quoted forward
  // reference's text too; "" for any other receiver, a `cast` the file
  // binds itself, and a T that is no plain dotted name (`Optional[T]`).
  std::string_view python_cast_type(const parser::ParsedEntity* caller, std::string_view receiver) const;
  // Python: the class a receiver written as what a pathlib path gives back
  // of a path (`(root / f)`, `root.joinpath(x)`, `root.parent`) holds, as
  // the file names that class ("Path", "pathlib.Path"), where `root` is
  // such a path (a local or parameter of the class, or `Path(x)` made in
  // place); "" otherwise.
  std::string python_path_receiver(const parser::ParsedEntity* caller, std::string_view receiver) const;
  // Python: a local given what one of pathlib's path-giving methods makes
  // of what another class's method returns (`cached =
  // self._chef.cache_dir(n).joinpath(n)`, or of a local given that
  // method's result): the resolver's route through that method's result
  // and then the path method, in `route`; nothing for any other `made`.
  void python_path_method_route(const parser::ParsedEntity* caller, std::string_view made,
                                parser::CallEvidence& route) const;
  // Python: the class `made` of a call `made(...)` makes: a class of the
  // file or a capitalised name as written, but for a module variable of
  // the file that holds one of the file's classes (`Draft7 = Validator`,
  // or `Draft7 = create(...)` of a def that returns a class it defines),
  // which is that class.
  std::string_view python_module_class_name(const parser::ParsedEntity* caller, std::string_view made) const;
  // The entity's enclosing function (nullptr when it is not nested in one).
  const parser::ParsedEntity* enclosing_function(const parser::ParsedEntity* entity) const;
  // The function or class the entity is defined in (nullptr at the
  // module's level): a method of a class made inside a function sees that
  // function's names.
  const parser::ParsedEntity* scope_parent(const parser::ParsedEntity* entity) const;
  bool is_class_method(const parser::ParsedEntity& entity) const;
  bool bound_locally(const parser::ParsedEntity* caller, std::string_view name) const;
  // Whether `name`, a local of `scope`, holds where the call being linked
  // is: not where its every binding is a parameter of a function whose
  // text lies elsewhere (JavaScript, TypeScript).
  bool held_at_call(const parser::ParsedEntity* scope, std::string_view name) const;
  // The function whose names `entity` sees next: its enclosing function,
  // or in Python the function a class holding it was made in.
  const parser::ParsedEntity* function_around(const parser::ParsedEntity* entity) const;
  // A function named `name` nested in the caller or in a function around it.
  const parser::ParsedEntity* defined_in_chain(const parser::ParsedEntity* caller, std::string_view name) const;
  // In a Python class body (the caller is the class), the function of that
  // name the body defined above the call's one-based line.
  const parser::ParsedEntity* bound_in_class_body(const parser::ParsedEntity* caller, std::string_view name,
                                                  std::uint64_t call_line) const;
  bool is_self_receiver(const parser::ParsedEntity* caller, std::string_view receiver) const;
  bool lua_local_on_object(const parser::ParsedEntity& e, const parser::ParsedEntity* caller,
                           std::string_view root) const;
  // JavaScript: the caller, or a function around it, whose `this` the local
  // `receiver` was given (`var self = this`); nullptr when it holds no `this`.
  const parser::ParsedEntity* function_whose_this(const parser::ParsedEntity* caller,
                                                  std::string_view receiver) const;
  // Python: `def infer_unaryop(self: nodes.UnaryOp)` outside any class
  // (set on the class later, `UnaryOp._infer = infer_unaryop`): a function
  // of the caller's own or around it, no method, declares `receiver` a
  // parameter its annotation types.
  bool annotated_plain_self(const parser::ParsedEntity* caller, std::string_view receiver) const;
  // The names their modules give a Python class the file imports as
  // `local` (`Response` of `from m import Response as _Base`), one for each
  // import in the order written (`try: from _c import Context as Base`,
  // `except ImportError: from .py import PyContext as Base`); `local`
  // otherwise.
  std::vector<std::string_view> imported_class_names(std::string_view local) const;
  // Of a Python class's methods of one name (`first` the one found), the
  // one its body binds last at its own level: the body runs top to bottom,
  // and a later def rebinds the name (a placeholder `def _compare(*args)`
  // above the real one).
  const parser::ParsedEntity* rebound_in_class_body(const parser::ParsedEntity* first, const Entities& methods) const;
  // The method `name` of `owner` or of its bases defined in the file; the
  // bases that lie in other files are appended to `elsewhere` (nearest
  // first), the owner itself when the file does not define it. A Python
  // base that is a built-in type (`class Tokens(list)`) is no other file's
  // class: it sets `builtin_base` instead.
  // With `imported`, a Python base the file imports (`logging.Formatter`
  // of `import logging`, a name `from m import Base` binds) goes there as
  // written, not by its last name to `elsewhere`: its module says which
  // class it is.
  const parser::ParsedEntity* method_in_hierarchy(const std::string& owner, std::string_view name,
                                                  std::vector<std::string>& elsewhere,
                                                  bool* builtin_base = nullptr,
                                                  std::vector<std::string>* imported = nullptr) const;
  // The base of `cls` as the file writes it, of its last name `base`, when
  // the file imports it and defines no class of that name.
  std::optional<std::string_view> imported_base(std::string_view cls, std::string_view base) const;
  // The modules (with the path from each) of the method `name` of a base
  // written `written` that the file imports.
  std::vector<parser::ModuleRef> base_modules(std::string_view written, std::string_view name) const;
  // JavaScript: the function the file assigns to the prototype of class
  // `owner` or of one of its bases in the file under `name` (`Runner.
  // prototype.grep = function`), nearest first; none where there is no
  // such function, or two.
  const parser::ParsedEntity* prototype_function(const std::string& owner, std::string_view name) const;
  // JavaScript: the method `name` of the class a module of the project
  // assigns to `module.exports`, where the file binds that module to
  // `base` (`const QueryBuilder = require('../query/querybuilder')`) and
  // defines no class of the name; none otherwise.
  std::vector<parser::ModuleRef> required_class_modules(std::string_view base, std::string_view name) const;
  // The evidence of a method the file's classes of a hierarchy lack: the
  // imported bases by their modules when they are all there is beyond the
  // file, else every class beyond it by name.
  CallLink beyond_file(std::vector<std::string> elsewhere, const std::vector<std::string>& imported,
                       std::string_view name) const;
  // Whether `name`, as this file writes it, is a built-in type other than
  // `object` (which holds no method a call names).
  // `self.Blueprint` of a class nested in the caller's class or a base of
  // it: "Blueprint"; else empty.
  std::string_view python_nested_class_of_self(const parser::ParsedEntity* caller, std::string_view type) const;
  bool builtin_class(std::string_view name) const;
  // The entity named `name` a call can end at, by the language's rules for
  // a bare call or a call on an unknown object; never `caller` itself for
  // the latter.
  const parser::ParsedEntity* entity_for(std::string_view name, const parser::ParsedEntity* caller,
                                         bool member) const;
  // TypeScript: whether `target` is an object literal's function made in
  // another function than the caller's, called on `root`, a parameter or
  // local of the caller of which the file says nothing (no type, no value
  // it was given). That object is
  // not the one the caller was handed (`controller.enqueue()` in a
  // stream's callback is the stream's, not a literal's `enqueue` made
  // elsewhere in the file); the checker types such a name by what is
  // passed in, never by a literal it was not given.
  bool literal_of_other_scope(const parser::ParsedEntity& target, const parser::ParsedEntity* caller,
                              std::string_view root) const;
  // TypeScript: of the file's methods named `name`, the one an object of
  // unknown type most likely runs when the call is made in a method: its
  // own class's or a base's (a builder's `this.min(n).max(m)`, a tree
  // node's `child.set()`), never the caller itself; nullptr when the
  // caller's class has none.
  const parser::ParsedEntity* method_near_caller(const parser::ParsedEntity* caller, std::string_view name) const;
  // The method of the hierarchy the file defines; else the classes of
  // other files to search (decisive), or no call when there are none.
  CallLink hierarchy_link(const std::string& owner, std::string_view name) const;
  // A call of `name` on an object of the TypeScript class `cls` of this
  // file, which declares it abstract (kept as its field "name()"): an
  // heir's override runs, never a method of the name another class of the
  // file holds, so the resolver decides among the heirs. None for any
  // other class.
  std::optional<CallLink> abstract_method_link(std::string_view cls, std::string_view name) const;
  // Java: `new Outer.Inner(..)`, the nested class `Inner` of `Outer` (the
  // file's own, through the import of `Outer`, or the package's class);
  // nullopt when the file says nothing of `Outer`.
  std::optional<CallLink> java_nested_class_link(const parser::CalleeParts& parts) const;
  // Python: what a class body's import binds to `name` where the file's
  // hierarchy from `owner` reaches it before a method of the name.
  const std::vector<parser::ImportBinding>* class_body_import(const std::string& owner, std::string_view name) const;
  // The modules the imports of a name say, decisive; no evidence where
  // every binding is a module (no callable).
  CallLink imported_link(const std::vector<parser::ImportBinding>& bindings, std::string_view name) const;
  CallLink super_link(std::string_view method, const parser::ParsedEntity* caller) const;
  // Ruby's `super` in `caller`: see super_link.
  CallLink ruby_super_link(std::string_view method, const parser::ParsedEntity* caller) const;
  // Python: whether the file holds the whole hierarchy of its class `cls`
  // (no base of another file, no built-in one) and none of it has `name`.
  bool lacks_in_file(std::string_view cls, std::string_view name) const;
  // Whether a Python base written so (`Protocol`, `typing.Generic`) is
  // typing's Protocol or Generic, which hold no method a project's call
  // names: a class over one lacks what its own hierarchy lacks.
  bool typing_marker_base(std::string_view written) const;
  // Python: the module an import in this file would name it by, relative
  // to its package.
  std::string own_module() const;
  // Java: the class a call of a method of the caller's class returns, by
  // the simple name of its declared result type (`split(s)` declared
  // `Iterable<String> split(...)` gives "Iterable"), or the class an object
  // is made of (`new Foo(x)`); "" when the receiver is no such call or the
  // file does not say.
  std::string_view java_call_result(const parser::ParsedEntity* caller, std::string_view receiver) const;
  // Java: the class a type written at `row` names (`Builder`,
  // `Help.ColorScheme.Builder`) among the file's own, as the language
  // scopes it: its first name a class nested in one of the classes around
  // `row` (innermost first) or one of those itself, else a top-level class
  // of the file; each later name a class nested directly in the one
  // before. nullptr when the file holds no such class.
  const parser::ParsedEntity* java_class_at(std::uint64_t row, std::string_view path) const;
  // Java: the method a class is declared in (a local class), within the
  // class around it; nullptr for a member or top-level class.
  const parser::ParsedEntity* java_local_class_method(const parser::ParsedEntity* cls) const;
  // Java: whether `e` is a local class, or a member of one, declared in a
  // method whose lines do not hold `row`: no name there.
  bool java_unseen_local(const parser::ParsedEntity& e, std::uint64_t row) const;
  // Java: the innermost class of the file around `row` (nullptr: none);
  // with `inner`, the innermost whose lines hold that class and more.
  const parser::ParsedEntity* java_class_around(std::uint64_t row, const parser::ParsedEntity* inner = nullptr) const;
  // Java: `new Help.ColorScheme.Builder(x).applySystemProperties().build()`
  // followed through the file's own classes: the class made, each step the
  // class its method there declares it returns, and `name` that last
  // class's own method. nullopt when any step leaves the file's classes
  // (a base's method, a result of another file's class).
  std::optional<CallLink> java_made_chain_link(std::string_view receiver, std::string_view name) const;
  // Java: the method `method` the class `holder` itself declares (its
  // nested classes' methods of the name are theirs), the overload taking
  // `arguments` when several do (-1: not counted); nullptr when none.
  const parser::ParsedEntity* java_own_method(const parser::ParsedEntity* holder, std::string_view method,
                                              int arguments) const;
  // Java: `b.build()` on a local declared as a member class whose simple
  // name several classes share (`ArgGroupSpec.Builder b`, or `Builder b`
  // in a method of ArgGroupSpec): that class's own method when the file
  // holds the class as the language scopes the name, or, for one written
  // with its path and held elsewhere, the call pending on that path;
  // nullopt otherwise (the simple name's search, as before).
  std::optional<CallLink> java_declared_member_link(const parser::ParsedEntity* caller, std::string_view local,
                                                    std::string_view simple, std::string_view name) const;
  // Java: `name` called on the member class a path writes (`Outer.Builder`,
  // simple name `Builder`), as the local's declared path above decides it;
  // `path` empty for a class written by its simple name alone;
  // `path_declared`: the caller's own parameter is declared with it.
  std::optional<CallLink> java_member_path_link(std::string_view path, std::string_view simple,
                                                std::string_view name, bool path_declared = false) const;
  // Java: the object a mocking library's `verify(mock, ..)` or
  // `spy(object)` hands back (`w` of `Mockito.verify(w, times(1))`, of a
  // statically imported `verify(w)`), which is the argument itself; none
  // for any other receiver.
  std::optional<std::string_view> java_mocked_object(std::string_view receiver) const;
  // Java: the path a single-type import names a member class by
  // (`Service.State` of `import p.Service.State;`), its package left off;
  // "" when no such import binds `simple` or it names a top-level class.
  std::string java_imported_member_path(std::string_view simple) const;
  // Java: where the file's imports say a class named alone comes from, for
  // `object`, a local or a field of the caller's class in this file
  // declared with `simple`: the package of a single-type import of it
  // ("org.ietf.jgss"), or, where only star imports can bring it and one of
  // them is the platform's, "*" and the other packages they open, each
  // after a ","; the package the declaration writes, where it writes one.
  // "" where the file defines the class, or the imports say nothing of it.
  std::string java_import_package(const parser::ParsedEntity* caller, std::string_view object, std::string_view simple) const;
  // Java: the package `object`, a local or a field of the caller's class
  // in this file declared with `simple`, writes before its top-level class
  // ("com.x" of `com.x.Y field`); "" for a type named alone or through a
  // member class's path.
  std::string java_written_package(const parser::ParsedEntity* caller, std::string_view object,
                                   std::string_view simple) const;
  // Whether `object`, a local or a field of the caller's class in this
  // file, is declared with `simple` as written, none of `written_marks`
  // (the keys a walker binds beside the name for a type written with a
  // package or a path) bound beside it.
  bool declared_alone(const parser::ParsedEntity* caller, std::string_view object, std::string_view simple,
                      std::initializer_list<std::string_view> written_marks) const;
  // Java: the route to what a chain of calls returns (`doc.body()`,
  // `Jsoup.parse(s).body()`, `getTestClass().getJavaClass()`) from the
  // class its first name or call gives, each later call a method's
  // declared result for the resolver to read; none when the start is
  // unknown or a step is no call.
  void java_result_route(const parser::ParsedEntity* caller, std::string_view receiver,
                         parser::CallEvidence& route) const;
  // C++: the route to what a method of a typed local returns
  // (`app.add_option(...)->required()`), the local's class declared in
  // another file: that class, then the method's declared result for the
  // resolver to read, reached through "->" when `arrow`. None otherwise.
  // PHP: a call on what a method returns (`$this->output()->write()`,
  // `$composer->getPackage()->getName()`, `Factory::create()->run()`): the
  // route from the class the chain starts at through each method's
  // declared return type, for the resolver to follow.
  void php_result_route(const parser::ParsedEntity* caller, std::string_view receiver, parser::CallEvidence& route) const;
  void cpp_result_route(const parser::ParsedEntity* caller, std::string_view receiver, bool arrow,
                        parser::CallEvidence& route) const;
  // C++: the route to what another file's free or static function returns
  // (`helpers::getLogLog().error(...)`, `Registry::instance()->add()`):
  // the function, then its declared result for the resolver to read. None
  // for a class made by the call, a callable local or this file's function.
  void free_result_route(const parser::ParsedEntity* caller, std::string_view function, bool arrow,
                         parser::CallEvidence& route) const;
  // C++: what a call of a method of the caller's own class returns, as
  // that method declares it here (`line()` of `auto line() const ->
  // std::string const&`, `this->ref()`): the type as written, when it is
  // the standard library's or a class of this file; "" otherwise.
  std::string_view own_method_result(const parser::ParsedEntity* caller, std::string_view receiver) const;
  // The class a local of the caller (or of a function around it) holds,
  // as its declaration or construction says; "" when unknown.
  std::string_view typed_local(const parser::ParsedEntity* caller, std::string_view name) const;
  // Java: what a local declared `var` was given where its class is none the
  // declaration names (kJavaVarInitialiser): the call's text, "" for a
  // value nothing declares; nullopt for any other local.
  std::optional<std::string_view> java_var_initialiser(const parser::ParsedEntity* caller, std::string_view name) const;
  // typed_local before a `var`'s mark is left out.
  std::string_view typed_local_as_kept(const parser::ParsedEntity* caller, std::string_view name) const;
  // Whether the caller declares its variable `name` const, and nowhere
  // without (the blocks a binding holds in are not told apart here).
  bool const_local(const parser::ParsedEntity* caller, std::string_view name) const {
    // (A lambda's parameter, `const Token* tok`, where the call stands in
    // its block: as that declaration says.)
    if (auto blocks = block_types_.find(caller); blocks != block_types_.end() && call_line_ != 0)
      if (auto bindings = blocks->second.find(std::string(name)); bindings != blocks->second.end()) {
        const BlockBinding* inner = nullptr;
        for (const BlockBinding& binding : bindings->second)
          if (binding.first_line <= call_line_ && call_line_ <= binding.last_line &&
              (inner == nullptr || binding.first_line >= inner->first_line))
            inner = &binding;
        if (inner != nullptr) return inner->const_object;
      }
    auto names = const_locals_.find(caller);
    if (names == const_locals_.end() || !names->second.contains(std::string(name))) return false;
    auto others = mutable_locals_.find(caller);
    return others == mutable_locals_.end() || !others->second.contains(std::string(name));
  }
  // What `type` (a local's, as the walker kept it) names once an `auto`
  // local's forms are followed in the file: an element of a container the
  // file types (`v[]`), what a function the file defines returns or the
  // class it names (`f()`); another file's function stays "f()", for the
  // resolver. "" when unknown.
  std::string_view deduced_type(const parser::ParsedEntity* caller, std::string_view type, int depth = 0) const;
  // What `object.method()` (`object->method()` with `arrow`) returns, for
  // an object whose class the caller's scope declares: the file's method's
  // declared return type, or `Class::method()` for the resolver to read
  // when another file defines the class; "" when the class is unknown.
  std::string_view method_result(const parser::ParsedEntity* caller, std::string_view object, bool arrow,
                                 std::string_view method, int depth) const;
  // An `auto` local given what a method returns through fields of another
  // local (`auto x = state.store->drop(1)`): the route from that local's
  // class through its fields to the method's result, then `chain` (the
  // call's receiver) after it, into `route`; false when the first local's
  // class is not known.
  bool local_fields_result_route(const parser::ParsedEntity* caller, std::string_view made_by,
                                 const std::vector<parser::FieldHop>& chain, parser::CallEvidence& route) const;
  // The element type of a C++ range-for over a range made in place by
  // `made_by` (`fs::directory_iterator` of `fs::directory_iterator(dir)`):
  // a standard library type for the library's ranges of its own objects,
  // else "" (unknown).
  std::string_view library_range_element(std::string_view made_by) const;
  // The outermost namespace a C++ qualified name starts with, through the
  // file's aliases (`std` for `fs` of `namespace fs = std::filesystem`).
  std::string_view outer_namespace(std::string_view qualified) const;
  // The namespaces a C++ call writes before its name, the file's namespace
  // aliases followed (`start_trace` for `st` of `namespace st =
  // start_trace;`, `a::b` for `ab::b` of `namespace ab = a;`).
  std::string namespace_written(std::string_view qualifier) const;
  // Whether `alias` is a type alias of an object type, or of a union of
  // aliases of them, each declaring `property` as a function of a class.
  bool property_function_of_object_types(std::string_view alias, std::string_view property) const;
  // The method `name` every member of the file's union alias `alias`
  // reaches (`type Maybe<T> = Just<T> | Nothing<T>` of interfaces over the
  // file's `class MaybeImpl`), when it is one and the same; none otherwise.
  const parser::ParsedEntity* method_shared_by_union(std::string_view alias, std::string_view name) const;
  // Whether the caller, up to the call's line, hands `receiver` alone to a
  // test (`isInstance(other)`, `result.isOk(r)`: a function whose name
  // starts with "is"), which may narrow what it holds.
  bool tested_before(const parser::ParsedEntity* caller, std::string_view receiver) const;
  // The class a field of `owner` (or of its bases in the file) holds.
  // `given`: the type arguments, by place, `owner` is written with (a
  // TypeScript `signer: AbstractSigner<JsonRpcApiProvider>`), which a
  // field it declares as its type parameter holds.
  std::string_view field_type(const std::string& owner, std::string_view field,
                              const std::vector<std::string_view>& given = {}) const;
  // TypeScript: the type arguments, by place, that the value `object` (a
  // local, a parameter, `this.x`) of class `cls` was written with, as the
  // walker kept them beside its name; none when it was written without.
  std::vector<std::string_view> ts_value_type_arguments(const parser::ParsedEntity* caller, std::string_view object,
                                                        std::string_view cls) const;
  // Python: what the field `field` of an object of `cls` holds, where its
  // type text is one of the object's own: a chain of its fields
  // (`self._refs = self._repo.refs`, followed as field_chain_type does,
  // so `route` may end in another file) or a class attribute it was made
  // from (`self._impl = self.impl_cls(..)`, the attribute as `cls`, an
  // heir, sets it); field_type's answer otherwise.
  std::string_view python_field_held(std::string_view cls, std::string_view field, parser::CallEvidence& route) const;
  // Whether `found` holds for `cls` or a class of its hierarchy as this
  // file's classes name their bases, nearest first.
  bool any_in_hierarchy(std::string_view cls, const std::function<bool(std::string_view)>& found) const;
  // Whether `cls` or a class of its hierarchy is declared in no class of
  // this file (its fields are then read by the resolver).
  bool base_elsewhere(std::string_view cls) const;
  // Java: whether `field` ("in", "out") is the wrapped stream a platform
  // filter class (FilterInputStream, PrintWriter, ..) declares, that the
  // caller's class reaches through the bases this file names.
  bool java_filter_stream_field(const parser::ParsedEntity* caller, std::string_view field) const;
  // Whether a declared type names one of the runtime's own classes
  // (`Request`, `URL`, `HTMLElement`) that the file neither defines nor
  // imports.
  bool runtime_class(std::string_view type) const;
  // The declared type (as written) of the object reached from an object
  // of class `start` through the fields `hops`, as the file's classes say;
  // "" when a field's type is unknown. When a class on the way lies in
  // another file, "" too, and `route` holds that class and the hops left.
  std::string_view field_chain_type(std::string_view start, std::span<const parser::FieldHop> hops,
                                    parser::CallEvidence& route) const;
  // C#: the class a receiver of names, member reads and element reads
  // holds (`columns[1]` of a `var columns = table.TableInfo.Columns`,
  // `streams[i].Content`, a loop's element of such a chain), each `var`
  // read through its initialiser, a list's or array's element through the
  // field its declaration keeps beside it: into `type` when this file's
  // classes say it, else into `route` for the resolver. False when the
  // receiver is no such chain, or one the rest of the linking reads as
  // well (no element and no `var` on the way).
  bool csharp_chain_receiver(const parser::ParsedEntity* caller, std::string_view receiver, std::string_view& type,
                             parser::CallEvidence& route) const;
  // C#: the argument kind of a chain read passed as an argument (`dir.
  // VirtualAddress` of a `var dir = ..` chain): "=Class" where this file
  // says the member's class, "^Holder#field#..#member" where the resolver
  // reads it through other files' fields, "" where nothing says.
  std::string csharp_chain_kind(const parser::ParsedEntity* caller, std::string_view chain) const;
  // C#: what a value written as an argument is, as an argument kind: a
  // cast's class, a local's, parameter's or field's declared class, a
  // member read from one, a chain (csharp_chain_kind); "" where nothing
  // says.
  std::string csharp_value_kind(const parser::ParsedEntity* caller, std::string_view value) const;
  // C#: the object a call chain returns (`data.Mid (0, 4)`, a bare
  // `GetReader (rid)` of the caller's class), by the results its methods
  // declare: the class into `type` where the chain ends at one, else the
  // route for the resolver. False when nothing says.
  bool csharp_result_receiver(const parser::ParsedEntity* caller, std::string_view call, std::string_view& type,
                              parser::CallEvidence& route) const;
  // Go: the type (as written) of the object reached from one of type
  // `held` through `fields` ("a.b", or "" for the object itself), as the
  // file's structs say; "" when a struct on the way lies in another file
  // or holds no such field of its own, and then `route` holds that type
  // and the fields left.
  // `held` may also be what a local was given: "=a.b" (a field of a
  // local of the caller), "F()" or "pkg.F()" (a function's first result).
  // `fields` may hold method calls too ("URL.Query()": the method's first
  // result).
  // The declaration line of the function type a local function value of
  // the caller is of ("func _(echo.Context) (string, error)"), when the
  // file declares it; "" otherwise.
  std::string go_function_value_results(const parser::ParsedEntity* caller, std::string_view local, int depth) const;
  std::string go_object_type(const parser::ParsedEntity* caller, std::string_view held, std::string_view fields,
                             parser::CallEvidence& route, int depth = 0) const;
  // Whether the file declares `type` as a Go interface.
  bool go_interface(std::string_view type) const;
  // Whether a type of this file embeds an imported package's type
  // (`interface { http.File; io.Writer }`), whose methods only the
  // resolver can tell.
  bool go_embeds_imported(std::string_view type) const;
  // The same for an expression of names and calls as go_call_chain gives
  // it ("r.URL.Query()", "time.Now()"), then `fields`.
  std::string go_expression_type(const parser::ParsedEntity* caller, std::string_view chain, std::string_view fields,
                                 parser::CallEvidence& route, int depth = 0) const;
  // The class whose fields a method's bare names and `this->` reach: a
  // class the file defines apart under its enclosing class's name (`class
  // RedisConnection::Core { ... }`), else owner_class's.
  std::optional<std::string> fields_owner(const parser::ParsedEntity* caller) const;
  // C++: what `(*it)` stands on, for a local or parameter `it` declared
  // as a standard container's iterator (`std::vector<Translator*>::
  // const_iterator it`): the container's element as written; "" for any
  // other receiver.
  std::string_view iterated_element(const parser::ParsedEntity* caller, std::string_view receiver) const;
  // C++: the type of an object reached through elements (`m_links[i]`,
  // `b->m_el[0]`, `basis[1]` of a local array, `this->m_held[0]` of a
  // container of pointers) and fields, from a local, a parameter or a
  // field of the caller's class: the element's type as written, in
  // `type`, when this file's classes say it all, else the route through
  // the class of another file the way reaches, in `route`. Neither when
  // the receiver is of another shape or the way is lost.
  void cpp_indexed_receiver(const parser::ParsedEntity* caller, std::string_view receiver, bool final_arrow,
                            std::string_view& type, parser::CallEvidence& route) const;
  // TypeScript: what the object `receiver` is, as the file's declarations
  // say: a class (as written) in `type`, or, when other files' declarations
  // must say it (what a function or method returns, a callback's parameter
  // typed by its callee), the route to follow in `route`. Neither when
  // nothing declared says.
  void ts_receiver(std::string_view receiver, const parser::ParsedEntity* caller, std::string& type,
                   parser::CallEvidence& route, int depth = 0) const;
  // `type`, a name of the file's alias of one class (`type Writer =
  // ProtobufWriter.ProtobufWriter`) where the file declares no class or
  // interface of it, replaced by that class as the alias writes it;
  // `with_arguments`: an alias giving the class type arguments counts too.
  void ts_alias_class(std::string& type, bool with_arguments) const;
  // ts_receiver before an indexed access type it gives is followed.
  void ts_receiver_as_declared(std::string_view receiver, const parser::ParsedEntity* caller, std::string& type,
                               parser::CallEvidence& route, int depth) const;
  // ts_receiver of an object inside a branch that `guard` tests (the
  // walker's kGuardedBy): what it was before the test, or what the file's
  // guard's type predicate says; another file's guard is left in
  // route.guard for the resolver.
  void ts_guarded_receiver(std::string_view receiver, const parser::ParsedEntity* caller, std::string_view guard,
                           std::string& type, parser::CallEvidence& route, int depth) const;
  // Whether the file binds `name` at its own level (a global variable).
  bool file_binds(std::string_view name) const;
  // The bindings of `name` by the file's imports of types alone (`import
  // type * as Schema from 'effect/Schema'`), which bind no value.
  std::vector<parser::ImportBinding> type_only_bindings(std::string_view name) const;
  // Whether a guard's test narrowed the object `name` holds at the call:
  // its own binding there is the test's, or it is a second name of one
  // that is (`const x = y` of a tested y). A guard met on the way to it
  // (`const first = node.getFirstChild()` of a tested node) tested
  // another object.
  bool guard_tests(const parser::ParsedEntity* caller, std::string_view name, int depth = 0) const;
  // Python: whether the file's module variable `name` holds what a call
  // of `factory` returns (`_relax_case = _make_relax_case()`).
  bool made_by(std::string_view name, const parser::ParsedEntity& factory) const;
  // Go: whether `root` is a name the caller's file does not bind at all
  // (no local, import, variable, function or type of the file), so a
  // package-level variable of another file of its package.
  bool go_unbound(const parser::ParsedEntity* caller, std::string_view root) const;
  // Go: the route through a package-level variable `variable`
  // ("binary.BigEndian", or a name of the caller's own package) and the
  // hops after it ("a.B()"), which the resolver follows from the type the
  // variable's declaration gives.
  static void go_variable_route(std::string_view variable, std::string_view hops, parser::CallEvidence& route);
  // A call of `name` on an object of class `type` (as written); none when
  // the file's own hierarchy of that class says nothing.
  // (`arity`, the arguments the call passes, -1 unknown: a C# extension
  // of the file is taken only where it takes that many.)
  // (C#: with the call's `arguments` and its caller, an overload wanting a
  // number where the call passes an object of a class is none it runs.)
  std::optional<CallLink> typed_link(std::string_view type, std::string_view name, int arity = -1,
                                     const std::vector<std::string>* arguments = nullptr,
                                     const parser::ParsedEntity* caller = nullptr,
                                     std::string_view kinds = {}) const;
  // C#: per argument, the class a local or parameter passed bare is
  // declared with, or the class its kind (argument_kinds) names ("" where
  // none or not known).
  std::vector<std::string> csharp_argument_classes(const std::vector<std::string>& arguments,
                                                   const parser::ParsedEntity* caller,
                                                   std::string_view kinds = {}) const;
  // C#: whether `method` wants a number, a character or a truth value
  // where `classes` (csharp_argument_classes) says an object is passed.
  bool csharp_arguments_rule_out(const parser::ParsedEntity& method, const std::vector<std::string>& classes) const;
  // C#: the extension method of `name` this file writes for class `cls`
  // or the nearest of the bases the file names (`M(this Base b)`) that
  // takes `arity` arguments (-1: any), if any.
  const parser::ParsedEntity* csharp_own_extension(std::string_view cls, std::string_view name, int arity) const;
  // The Lua function a call names by its table (`M.parse`, `self:finish`
  // inside a function of that table); none when it names none of the file.
  const parser::ParsedEntity* lua_table_function(std::string_view callee, const parser::ParsedEntity* caller) const;
  // A Ruby call on a constant (`Gem::Platform.local`): see the definition.
  static bool is_constant_path(std::string_view receiver);
  CallLink ruby_constant_link(std::string_view receiver, std::string_view name) const;
  // An Elixir call on a module (`Path.expand(p)`, an alias, `__MODULE__`,
  // an Erlang `:lists`): see the definition. None when the receiver names
  // no module.
  std::optional<CallLink> elixir_module_link(std::string_view receiver, std::string_view name,
                                             const parser::ParsedEntity* caller, std::size_t arity) const;
  // Of the module's functions of `found`'s name, the one that takes
  // `arity` arguments (Elixir's `f/1` and `f/2` are two functions); when
  // none of them does, `found`, or with `or_none` nothing (unless one
  // keeps no arity).
  const parser::ParsedEntity* elixir_of_arity(const parser::ParsedEntity* found, std::size_t arity,
                                              bool or_none = false) const;
  // A bare Elixir call its own module does not answer: the file's imports,
  // then Kernel (see the definition).
  CallLink elixir_imported_link(std::string_view name, std::size_t arity) const;
  // Whether the file defines a Rust function or inherent method twice in
  // one scope (same name, same type, same enclosing function): variants
  // under exclusive `cfg` attributes, of which the crate's features build
  // one.
  bool rust_cfg_twin(const parser::ParsedEntity& entity) const;
  // Rust: of an item and its `cfg` twins, one an ordinary build makes
  // when `entity` is made by none (`cfg(miri)` beside `cfg(not(miri))`),
  // or the crate's default build when it leaves `entity` out; else
  // `entity` itself. A call from code left out alike keeps its own
  // twin: that code is read as the build that makes it.
  const parser::ParsedEntity* rust_built_twin(const parser::ParsedEntity* entity) const;
  // Whether the caller's declared result names the crate's type `type`
  // (`-> Error`, `Result<T, crate::de::Error>`, a crate's `Result<T>`
  // for Error), not a type parameter's or Self's associated one.
  bool rust_result_names(const parser::ParsedEntity* caller, std::string_view type) const;
  // The file's one type whose impls hold a method of the name (the caller
  // aside), for a value nothing types; null where none does, and where the
  // impls of several types do (`several` set): which of them, if any, the
  // value is, the name alone does not say.
  // What a loop over `collection` (a local, or `Type::field`) hands its
  // name: the element of a slice or a standard sequence; {} otherwise.
  RustHeld rust_loop_element(const parser::ParsedEntity* caller, std::string_view collection) const;
  const parser::ParsedEntity* rust_method_of_one_type(std::string_view name, const parser::ParsedEntity* caller,
                                                      bool& several) const;
  // The first entity of the file named `name` of this kind (a Rust free
  // function, or a method other than `caller`).
  const parser::ParsedEntity* rust_named(std::string_view name, const parser::ParsedEntity* caller,
                                         parser::NodeKind kind) const;
  // The type a Rust receiver holds as the file declares it: a parameter
  // of the caller (`p: &Parser`), a field of the impl's type that the
  // walker names `Type::field`, or what a function or method of the file
  // returns (`parser(s)`, `Type::flags()`).
  RustHeld rust_receiver_type(const parser::ParsedEntity* caller, std::string_view receiver) const;
  // What a file's type alias of a type parameter (`type NodeIndex<Ix> = Ix;`)
  // makes of a value written with it: that parameter; else `held` as it is.
  RustHeld rust_parameter_alias(const parser::ParsedEntity* caller, RustHeld held) const;
  // `Self::NodeId` written in a method of a type whose impls in the file
  // say `type NodeId = NodeIndex<Ix>;` (all alike): "NodeIndex<Ix>".
  // `written` itself otherwise.
  std::string_view rust_associated_type(const parser::ParsedEntity* caller, std::string_view written) const;
  // Whether a Rust method lies in an impl of one of the crate's own traits
  // (`impl DataMap for Graph`, the trait declared in a macro's body or
  // named by a `use` from the crate), not of the library's (`Iterator`,
  // `fmt::Debug`, a trait a `use` brings from another crate).
  bool rust_in_impl_of_crate_trait(const parser::ParsedEntity& method) const;
  RustHeld rust_receiver_type_at(const parser::ParsedEntity* caller, std::string_view receiver) const;
  // The type of a pattern's binding written as "Enum::Variant(N)" or
  // "Struct(N)": that positional field's, as the file declares it.
  // A call of `name` on a value of the caller's type parameter: the
  // method of the trait it is bound by, the file's or another file's;
  // std's or another crate's runs none of the project's.
  // The module a `use` written from the crate's root brings `name` from,
  // by its path or the file's one such glob ("num" of `use num::Zero` or
  // `use num::*`); "" when none does.
  std::string rust_root_module_of(std::string_view name) const;
  // The type the callee a call is handed to (ParsedCall::expected_by_*)
  // declares for that argument; "" when it is not known here.
  std::string rust_parameter_expects(const parser::ParsedCall& call, const parser::ParsedEntity* caller) const;
  CallLink rust_bound_method(const parser::ParsedEntity* caller, std::string_view parameter,
                             std::string_view name) const;
  // Whether a `use` of the file from the crate itself (`crate::`,
  // `self::`, `super::`) names `name`; false when none names it.
  bool rust_used_from_crate(std::string_view name) const;
  // The `use` that names `name`, after its `use ` (`crate::a::B`,
  // `num_traits::{One, Zero}`), if the file has one.
  std::optional<std::string_view> rust_use_naming(std::string_view name) const;
  // `name` is a trait and no type (`Zero` of `use num_traits::Zero`, the
  // prelude's `From`, a trait the file declares): a path call through it
  // runs the impl for a type it does not name.
  bool rust_names_a_trait_only(std::string_view name) const;
  // Whether `trait`'s function `name` gives Self (`Zero::zero`,
  // `From::from`, a trait of the file declared `-> Self`), so that the type
  // its result is given to is the impl's.
  bool rust_trait_function_gives_self(std::string_view trait, std::string_view name) const;
  // Whether `name` may come from a glob `use` of the crate's modules
  // (`use super::plumbing::*`), no `use` writing it out.
  bool rust_globbed_from_crate(std::string_view name) const;
  // The bound of a type parameter (`key` "<C>") that the impl of `type`
  // holding `caller` writes, else the type's first.
  std::string_view rust_impl_bound(const std::string& type, const std::string& key,
                                   const parser::ParsedEntity* caller) const;
  // The further bounds ("B,C" of `where G: A + B + C`) the same impl
  // writes for the parameter whose first bound rust_impl_bound gives; ""
  // when it writes one.
  std::string_view rust_impl_further_bounds(const std::string& type, const std::string& key,
                                            const parser::ParsedEntity* caller) const;
  // `Trait::method(self, ..)`: the method of the impl of that trait for
  // the first argument's type, when the file holds it.
  // With `foreign`, the trait was named through another crate's module.
  const parser::ParsedEntity* rust_trait_path_target(std::string_view trait, std::string_view name,
                                                     const parser::ParsedCall& call, const parser::ParsedEntity* caller,
                                                     bool foreign = false) const;
  RustHeld rust_pattern_field(const parser::ParsedEntity* caller, std::string_view pattern) const;
  // What a call of `method` on a value of `holder` gives: the file's
  // method's declared result, or what an accessor of a holder of values
  // (`lock()`, `borrow()`, `unwrap()`) passes on; nothing known otherwise.
  RustHeld rust_method_result(const RustHeld& holder, std::string_view method,
                              const parser::ParsedEntity* caller = nullptr) const;
  // What `method` gives on a value of the caller's type parameter `parameter`
  // (`graph.visit_map()` under `G: IntoEdges + Visitable`): the result the
  // bounding trait that declares it writes, read here for the file's trait
  // and by the resolver in another file's; nothing when no bound of the
  // crate may declare it.
  std::optional<RustHeld> rust_bound_result(const parser::ParsedEntity* caller, const std::string& parameter,
                                            std::string_view method) const;
  // Whether `receiver` is a field of what a pin projection gives
  // (`this.future` of `let this = self.project();`, `self.project().inner`,
  // through `as_mut()`), where no file's method makes it: the projection
  // the `pin_project!` macro writes, whose fields hold `Pin<&mut T>` or
  // `&mut T` of the struct the macro declares.
  bool rust_pin_projection_field(const parser::ParsedEntity* caller, std::string_view receiver) const;
  // Whether `receiver.name()` is `project()` or `project_ref()` of one of
  // the file's structs that defines no method of the name (`self.as_mut()
  // .project()` of a struct written inside `pin_project!`): the macro's
  // projection, which no file holds.
  bool rust_macro_projection(const parser::ParsedEntity* caller, std::string_view receiver,
                             std::string_view name) const;
  // The traits bounding the caller's type parameter `parameter` (its
  // function's bounds, else its impl's), in the order written; none when
  // it is no bounded parameter of the caller's.
  std::vector<std::string> rust_parameter_bounds(const parser::ParsedEntity* caller,
                                                 const std::string& parameter) const;
  // `Input::Error::from_error(..)` of `Input: Stream`, `<Input as
  // StreamOnce>::Error::empty(..)`: a call through an associated type of
  // a type parameter's bound, handed to the resolver as a way from the
  // bounding traits through the associated type's own bound; nullopt when
  // `receiver` is no such path.
  std::optional<CallLink> rust_associated_type_link(const parser::ParsedEntity* caller,
                                                    std::string_view receiver) const;
  // What a closure's parameter holds by the bound of the function it is
  // handed to (parser::RustClosurePlace).
  RustHeld rust_closure_parameter(const parser::ParsedEntity* caller, const parser::RustClosurePlace& place) const;
  // Whether `held` is written through modules of the crate (`crate::a`, or
  // a module a `use crate::..` names) and of none outside it: its text,
  // handed to the resolver, says which of the crate's types it is.
  bool rust_through_crate_modules(const RustHeld& held) const;
  // Whether a value of `type` reaches its type arguments' methods through
  // `Deref` (a guard of the standard library, the file's type with an
  // `impl Deref`, another file's type of the crate).
  bool rust_derefs_to_arguments(std::string_view type) const;
  // A call of `name` on a value that derefs to one of `arguments` (after
  // `owner`'s own methods, when it names the wrapper): the file's method
  // of one of them, else theirs for the resolver; none of the project when
  // none is a type the project may hold.
  CallLink rust_deref_link(const std::string& owner, const std::vector<std::string>& arguments,
                           std::string_view name) const;
  // A call of a method on a Rust type parameter: the method of the file's
  // trait of that name, else no call of the project.
  CallLink rust_trait_method(std::string_view name) const;
  // Whether a Rust receiver is named like a static (`WORKER_THREAD_STATE`),
  // and whether `name` is one of a `thread_local!` key's accessors.
  static bool rust_static_name(std::string_view receiver);
  static bool rust_thread_local_accessor(std::string_view name);
  // A Rust call through a type path (`Type::name`): see the definition.
  CallLink rust_path_link(std::string_view type, std::string_view name) const;
  // Whether the file writes `method` inside a trait's impl (its marker,
  // `Type::impl::Trait`, spans it), not an inherent impl.
  // A type written through `module` is another crate's (rust_modules.h).
  parser::RustModuleCrate rust_type_module_crate(std::string_view module) const;
  bool rust_other_crate_type(std::string_view module) const;
  bool rust_in_trait_impl(const parser::ParsedEntity& method) const;
  // The method `name` of a class of the file named like `object`, in any
  // letter case (`parser.feed()` of a class Parser).
  const parser::ParsedEntity* method_of_class_named_like(std::string_view object, std::string_view name) const;
  // The function `name` written inside the file's namespace `space`
  // (`namespace Paths { export function join() }`), or none.
  const parser::ParsedEntity* namespace_function(std::string_view space, std::string_view name) const;
  // JavaScript: the one function the file gives its object `holder` at its
  // top level (`internals.name = function`); none for none or several.
  const parser::ParsedEntity* given_to(std::string_view holder, std::string_view name) const;
  // JavaScript: the one function the file gives its module as `exports.name`
  // (or `module.exports.name`) at its top level, else its one top-level
  // function of the name; none when there is no such function or more
  // than one.
  const parser::ParsedEntity* own_export(std::string_view name) const;

  const parser::ParsedFile& file_;
  const parser::CallRules& rules_;
  std::unordered_map<std::string_view, Entities> by_name_;
  // PHP's names ignore case: the entities by lower-cased name.
  std::unordered_map<std::string, Entities> by_folded_name_;
  // The file's classes by lower-cased name (an object named like its class).
  std::unordered_map<std::string, Entities> classes_by_folded_name_;
  // (class, method) to the methods of that name in that class, which
  // include C++ out-of-class definitions `Class::method`.
  std::unordered_map<std::string, Entities> methods_;
  // The C++ out-of-class definitions by their method's name.
  std::unordered_map<std::string_view, Entities> qualified_methods_;
  // A class's bases, as its inheritance markers name them, in order.
  std::unordered_map<std::string_view, std::vector<std::string_view>> bases_;
  // Names bound by variables, per entity (parameters included); those of
  // the file's own scope under nullptr.
  std::unordered_map<const parser::ParsedEntity*, std::unordered_set<std::string>> locals_;
  // JavaScript and TypeScript: the text each function parameter among them
  // holds in (ParsedLocal's held_ span), and the names some other binding
  // holds in the whole scope.
  struct HeldSpan {
    std::uint64_t from_line = 0, to_line = 0;
    std::uint32_t from_column = 0, to_column = 0;
  };
  std::unordered_map<const parser::ParsedEntity*, std::unordered_map<std::string, std::vector<HeldSpan>>>
      parameter_spans_;
  std::unordered_map<const parser::ParsedEntity*, std::unordered_set<std::string>> scope_wide_locals_;
  // Go: the lines each binding of those names holds on, per entity (the
  // last 0: to the scope's end). Outside them (before `peer, ok :=
  // peer.FromContext(ctx)` ends, after the `if` that declared it) the name
  // is still the package's or the outer scope's.
  std::unordered_map<const parser::ParsedEntity*,
                     std::unordered_map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>>>
      go_bound_lines_;
  std::unordered_map<const parser::ParsedEntity*, std::unordered_map<std::string, std::string>> local_types_;
  // C++: the variables of each entity declared const (`const Node* n`),
  // and those declared without (a name may be both, in two blocks).
  std::unordered_map<const parser::ParsedEntity*, std::unordered_set<std::string>> const_locals_;
  // C and C++ parameters and locals declared through a pointer (`const
  // char* name`): their stored type is the pointee's, their argument kind
  // a pointer's. Name -> the pointee's type as written.
  std::unordered_map<const parser::ParsedEntity*, std::unordered_map<std::string, std::string>> pointer_locals_;
  std::unordered_map<const parser::ParsedEntity*, std::unordered_set<std::string>> mutable_locals_;
  // Python: every typed binding of a name, in the file's order: a call
  // takes the last one before it, as the branches of an `if` give one name
  // objects of several classes. (A parameter holds on its own line too:
  // `xs.map((p) => p.a())`.)
  struct TypedBinding {
    std::uint64_t line = 0;
    std::string type;
    bool parameter = false;
  };
  std::unordered_map<const parser::ParsedEntity*, std::unordered_map<std::string, std::vector<TypedBinding>>>
      typed_bindings_;
  // Python: every binding of a name, per entity, in the file's order (its
  // first line, the last line of the assignment making it or 0, its type
  // or ""): a call on an assignment's own lines sees the value bound
  // before it.
  struct PythonBinding {
    std::uint64_t first_line = 0, assigned_through = 0;
    std::string type;
  };
  std::unordered_map<const parser::ParsedEntity*, std::unordered_map<std::string, std::vector<PythonBinding>>>
      python_bindings_;
  // What the name holds on the lines of the assignment around the call
  // (kHidden where nothing earlier types it), or none where no assignment
  // of the name holds the call.
  std::optional<std::string_view> python_value_before_assignment(const parser::ParsedEntity* scope,
                                                                 std::string_view name) const;
  // Bindings that hold in a block of their scope only (ParsedLocal's
  // last_line), per entity and name, in the file's order: a closure's
  // parameter that shares its name with the function's variable, a type
  // switch's variable in each case.
  struct BlockBinding {
    std::uint64_t first_line = 0, last_line = 0;
    std::string type;
    bool literal_parameter = false;
    bool const_object = false;
  };
  std::unordered_map<const parser::ParsedEntity*, std::unordered_map<std::string, std::vector<BlockBinding>>>
      block_types_;
  // The line of the call being linked, which says which block bindings
  // hold (0: none).
  mutable std::uint64_t call_line_ = 0;
  // The function whose call is being linked (nullptr between calls).
  mutable const parser::ParsedEntity* linking_caller_ = nullptr;
  // The column of the call being linked, read on call_column_line_ alone
  // (a reading of the names as they stood on another line has none).
  mutable std::uint32_t call_column_ = 0;
  mutable std::uint64_t call_column_line_ = 0;
  // The innermost definition around each class class_seen_at_call asked
  // about (nullptr: none, a class of the module or of another class).
  mutable std::unordered_map<const parser::ParsedEntity*, const parser::ParsedEntity*> class_scopes_;
  // The first line of the block binding typed_local last gave (0: none of
  // a block): what the binding was given is read as that line saw it
  // before the binding (`s.children` of `for _, s := range s.children` is
  // the outer s's), with only the bindings that began before it.
  mutable std::uint64_t bound_at_ = 0;
  // How deep rust_receiver_type is in reading one receiver.
  mutable int rust_receiver_depth_ = 0;
  mutable bool bound_before_ = false;
  // PHP: the namespace and short name of the class a static call names,
  // as the file reads the name (`App\Util` and `Git` of a written-out
  // `\App\Util\Git::make()`, of an alias, a `use`, or the file's own
  // namespace), which the resolver must not read again through the
  // file's `use` of another class of that short name.
  mutable std::string php_written_space_;
  mutable std::string php_written_class_;
  // The receiver of the call being linked is a class itself (`typeof
  // Foo`, `node.constructor`), whose static methods it runs.
  mutable bool class_object_ = false;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> field_types_;
  // JavaScript: the functions of the file that others are given to as
  // prototype functions (`Parser` of `Parser.prototype.write = function`).
  std::unordered_set<std::string> prototype_owners_;
  // A Rust type's parameters' bounds ("<C>") as each of its impls writes
  // them: (the impl's first line, the trait).
  std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::pair<std::uint64_t, std::string>>>>
      rust_impl_bounds_;
  // Fields a class of the file declares with no type it can read (a
  // TypeScript union of classes), by class.
  std::unordered_map<std::string, std::unordered_set<std::string>> untyped_fields_;
  // Those of them written with a type all the same (TypeScript's union),
  // which no class named like the field overrides.
  std::unordered_map<std::string, std::unordered_set<std::string>> declared_untyped_fields_;
  // Python fields given a chain of the object's fields and nothing typed
  // (`self._refs = self._repo.refs`), by class: the first chain.
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> python_field_chains_;
  // How deep python_field_held is following chains (one field's chain may
  // name another's, or itself).
  mutable int python_chain_depth_ = 0;
  // Rust: how many of the file's type aliases a path call is following
  // (`type Mat = Transform2D<f32>;`), so that aliases naming each other
  // end.
  mutable int rust_alias_depth_ = 0;
  // Fields a class of the file gives an object literal and no type, by
  // class: the literal's first and last lines (ParsedLocal::
  // object_literal_last_line).
  std::unordered_map<std::string, std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>>>
      literal_fields_;
  // Variables the file gives an object literal and no type (`let list =
  // {..}`), by the function binding them (nullptr: the module): the
  // declaration's first line and the literal's last.
  std::unordered_map<const parser::ParsedEntity*,
                     std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>>>
      literal_locals_;
  // `list.split(..)` of such a variable, the one the caller sees by the
  // name: that literal's own function of the name, if it writes one.
  const parser::ParsedEntity* function_of_held_literal(const parser::ParsedEntity* caller,
                                                       std::string_view receiver, std::string_view name) const;
  // Whether `local` holds what a package's function gives, called by a
  // name the file imports from the package (`http2.connect(..)` of `import
  // * as http2 from 'http2'`, `connect(..)` of `import { connect } from
  // 'http2'`).
  bool package_call_result(const parser::ParsedEntity* caller, std::string_view local) const;
  // Whether every import binding `name` is one of a package's (a module
  // path that is no relative one), and there is one.
  bool imported_from_package(std::string_view name) const;
  // What the call that made `local` names (`makeA` or `Cls.make` of
  // `const a = Cls.make()`), empty when a call made it not; the block
  // typed_local last found is left as it was.
  std::string_view call_that_made(const parser::ParsedEntity* caller, std::string_view local) const;
  // `b.open()` of `const b = makeB()`, or `makeB().open()`, where the
  // file's module function makeB returns an object literal: that literal's
  // own function of the name, never another factory's of the key.
  const parser::ParsedEntity* function_of_returned_literal(const parser::ParsedEntity* caller,
                                                           std::string_view receiver, std::string_view name) const;
  // C++: the file's namespace and type aliases (`fs` of `namespace fs =
  // std::filesystem;`), to what they name.
  std::unordered_map<std::string, std::string> aliases_;
  // Python: a method's own object, by its first parameter's name.
  std::unordered_map<const parser::ParsedEntity*, std::string> self_names_;
  // Imported names, with every binding of each, in the file's order; while
  // a call is linked, with its function's own imports over them.
  mutable Bindings imported_;
  // The names bound by imports inside each function or class body (ScopedImport).
  std::unordered_map<const parser::ParsedEntity*, Bindings> scoped_imported_;
  // Where each of those bindings' imports stands, in the same order: its
  // line and the last line of its block (ScopedImport).
  std::unordered_map<const parser::ParsedEntity*,
                     std::unordered_map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>>>
      scoped_import_places_;
  // Python: the names a class body's imports bind, by the class's name.
  std::unordered_map<std::string, Bindings> class_imported_;
  // Python: each class's bases as written (`logging.Formatter`).
  std::unordered_map<std::string, std::vector<std::string>> written_bases_;
  std::vector<std::string> star_modules_;
  // Elixir: the short names the file's `alias` lines give modules.
  std::unordered_map<std::string, std::string> elixir_aliases_;
  const parser::ParsedEntity* file_entity_ = nullptr;
  // A C file's rows of the function definitions a 64-bit Linux build
  // leaves out (its FILE node's "#word32" part), sorted, and whether
  // `entity` is one.
  std::vector<std::uint64_t> narrow_rows_;
  // Python: the rows of the branches of interpreter tests that never run.
  std::vector<parser::RowSpan> untaken_;
  // The names of those branches' module-level defs that the running code
  // binds otherwise (`else: bytes_to_list = list`): what a call outside an
  // untaken branch runs is that binding, never the def.
  std::vector<std::string> rebound_;
  parser::PythonBranchTwins branch_twins_;  // the conditionals whose branches each define a name
  bool is_narrow_twin(const parser::ParsedEntity& entity) const;
  // Types the linker composed (`Class::method()`), kept while it lives.
  mutable std::deque<std::string> made_types_;
};

// The identifier a parameter's declarator names (`*argv[]` names argv,
// `(*cb)(int)` names cb); "" when it holds none.
std::string parameter_identifier(std::string_view declarator);

}  // namespace graph
