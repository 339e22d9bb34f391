// What the calls of each language can name, as data read by the one call
// linker of a file (at write time) and the one cross-file resolver: the
// words a receiver uses for the caller's own object, whether a bare name can
// reach a method of the caller's class, what a call on some other object can
// end at, and the built-in names that a file need neither define nor import.
// Languages without a row of their own keep the plain name match.
//
// Plain data built once; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "parse/language.h"

namespace parser {

// What a call by a bare name (no receiver) can end at.
enum class BareCalls : std::uint8_t {
  Anything,       // any entity of the name
  Functions,      // a function or a class, never a method of a class (Python, JavaScript, Go)
  OwnClassFirst,  // the methods of the caller's class and its bases first (implicit this: C++, Java)
};

// What `obj.f()` on an object the file knows nothing about can end at.
enum class MemberCalls : std::uint8_t {
  Anything,  // a method, or a function kept in an object or module (JavaScript, Go)
  Methods,   // only a method of some class (Python, C++, Java)
  Nothing,   // a function pointer in a structure, never a function of that name (C)
};

using NameSet = std::unordered_set<std::string_view>;

struct CallRules {
  // Receivers that name the caller's own object ("self", "this").
  std::vector<std::string_view> self_words;
  // Python: a method's own object is whatever its first parameter is named.
  bool first_parameter_is_self = false;
  BareCalls bare_calls = BareCalls::Anything;
  MemberCalls member_calls = MemberCalls::Anything;
  // What joins a receiver to the called name, longest first.
  std::vector<std::string_view> separators = {"::", "."};
  // JavaScript: a file cannot both import a name and declare it, so a
  // same-named function of the file is some object's property
  // (`res.send = function send`), and the import wins.
  bool imports_before_file_names = false;
  // A module itself can be called (JavaScript's `module.exports =
  // function`); a Python or Go module cannot.
  bool modules_callable = true;
  // Of one file's same-named definitions a module lookup takes the last
  // (Python: the implementation after its `@overload` stubs); JavaScript
  // takes the first (the module's declared function before an object's
  // property assigned a function of that name further down).
  bool last_definition_wins = true;
  // A module's objects hold functions as properties (`Safer.from =
  // function`): a member path not found by its names ends at the module's
  // function named as its last.
  bool properties_hold_functions = false;
  // JavaScript, TypeScript and Python: a call on an object whose type the
  // file cannot tell (`(provider.delegate || Date).now()`, `stream.close()`
  // on a parameter) reaches another file's function only when the caller
  // imports that file, or imports a file that imports it (an operator's
  // `source.subscribe()` reaches Observable through the helper whose
  // callback hands it `source`). A same-named method of a file the caller
  // never sees is another object's, and binding it made false file cycles.
  bool member_calls_need_import = false;
  // PHP, Lua, C# and Ruby: such a call (no import says which file) reaches
  // a method by its name only when the project's other files hold one
  // method of it.
  bool member_name_decides_when_unique = false;
  // C++ and Java: a parameter's or local's declared type names the class
  // of the object it holds (`const Foo& f`, `std::unique_ptr<Foo> p`,
  // `List<?> list`), as declared_class reads it.
  bool typed_declarations = false;
  // C++: a class's node keeps its fields' declared types, so a call
  // through a field of an object of a class another file declares
  // (`state->startup.close()`, `member.m()` in an out-of-class method) is
  // decided by the field's type across files, not by the name alone.
  bool fields_with_classes = false;
  // C++ and Go: a class's or struct's node keeps its fields' declared
  // types (an embedded Go field named by its type), which the resolver
  // follows for calls through fields from other files.
  bool field_types_stored = false;
  // A file's node keeps what each of its top-level variables holds (the
  // class it was made by or declared with), for calls other files make
  // through them: Python `log.status.Print()`, TypeScript's imported
  // `timeoutManager.setTimeout()`, Go's `binary.BigEndian.PutUint32()`.
  bool module_variables_stored = false;
  // Python: a module that defines a name and also imports it by name runs
  // the imported one (`from _warnings import warn` at its end, `try: from
  // gettext import gettext` with the definition as the `except
  // ImportError` fallback, a function importing its own name's namesake);
  // its definition is only the fallback for when the import fails. (A
  // definition after such an import at the same level would win: the
  // stored import texts keep no lines, and that order is rare.) Imports of
  // another platform's modules never replace a definition.
  bool imports_replace_definitions = false;
  // Go: a type's methods are declarations of its package, beside it (any
  // file of the package), not members of the type's node: a call on a
  // variable of `pkg.T` is looked up in package pkg by the method's name.
  bool methods_beside_types = false;
  // Java and C++: a call on a variable declared with a class the project
  // does not hold (`RandomGenerator rnd`, `nlohmann::json j`, a standard
  // library type) goes to none of the project's same-named methods. (A C++
  // alias of a project class, `using Store = DatalogStore`, is no class
  // of the graph either: such calls stay unlinked rather than guessed.)
  bool declared_types_decide = false;
  // Java and C++: functions and methods are overloaded by their
  // parameters, and a call runs the overload its arguments fit: their
  // number, and in C++ the kinds its literals and declared variables show.
  bool overloads_by_arity = false;
  // C++: `::name()` calls the global namespace's `name` (a C library
  // function as often as not), never a method or a namespace's member:
  // `::close(fd_)` inside `File::close` is no recursion.
  bool global_scope_prefix = false;
  // Java's `new Foo` constructs the class Foo.
  std::string_view constructor_prefix;
  // Callees under these prefixes belong to the language's own library
  // (C++ "std::", the compilers' "__builtin_").
  std::vector<std::string_view> builtin_prefixes;
  // Functions, classes and objects that every file sees without an import.
  const NameSet* builtins = nullptr;
  // Methods of the built-in types: called on an object the file knows
  // nothing about, they are most likely the built-in type's own.
  const NameSet* builtin_methods = nullptr;
  // Methods the built-in collections share with collections of projects:
  // called on an object the file knows nothing about, the file's own
  // method of the name, else the built-in one (never another file's).
  const NameSet* collection_methods = nullptr;
  // Modules of another platform than the one cvn runs on: where a module
  // binds one name by several imports under platform tests (os binds
  // path to posixpath or ntpath), these are taken last.
  const NameSet* other_platform_modules = nullptr;
};

const CallRules& call_rules(Language language);

struct ImportBinding;
// Whether `binding` (of the file `file`, of a language with these rules)
// binds `name` over the file's own definition of it.
bool binds_over_definition(const CallRules& rules, const ImportBinding& binding, std::string_view name,
                           std::string_view file);

// The language of a stored file path, by its extension.
Language language_of_path(std::string_view path);

// Whether a stored path is a C or C++ header (.h, .hh, .hpp, .hxx): a file
// that others include, whose own includes reach every includer.
bool is_c_header_path(std::string_view path);

// Whether a lower-cased callee is a name so common across languages and
// libraries (`log`, `error`, `slice`, `get`) that a match by name alone
// would join unrelated code.
bool is_common_call_name(std::string_view folded);
// Whether a name is a function of the C library every C program links
// (`malloc`, `memcpy`, `getopt`): a project's function of that name runs
// only where the caller's files declare it (a test's allocator shim in a
// source of its own, `regress/malloc.c`, or a freestanding test's
// `memcpy`, is no other program's).
bool is_c_library_call_name(std::string_view name);

// A callee as written, cut at its last receiver separator.
struct CalleeParts {
  std::string_view receiver;  // "" for a bare name
  std::string_view name;      // the called name
  std::string_view root;      // the receiver's first segment ("os" of os.path.join)
  std::string_view rest;      // the receiver after its root and a separator ("path")
  // The receiver is a chain of plain names (no call, index, literal or
  // parentheses), so its root names something of the file.
  bool plain_receiver = true;
};
CalleeParts split_callee(std::string_view callee, const CallRules& rules);

// The name a written callee calls, as the pending calls of both stores
// record it: the part after the last "->" (C++), then after the last "::"
// and then after the last ".",
// without Java's `new ` and without type arguments (`Foo<T>` calls Foo);
// a PHP class made by its namespace's path is its last name.
std::string_view short_callee_name(std::string_view written);

// The class of the project a C++ declared type names, for a call on the
// variable through "." or (`arrow`) "->": qualifiers, references and
// namespaces dropped; a smart pointer, optional or expected (any template
// that is no pointer itself) reached through "->" holds its first
// argument's class; a standard library type or `auto` names none ("").
// `standard`, when given, is set when the type is the standard library's.
std::string_view declared_class(std::string_view type, bool arrow, bool* standard = nullptr);

// What calling a C++ field declared as a `std::function<R(Args...)>`
// gives: R as written ("" for any other type, or for `void`).
std::string_view std_function_result(std::string_view type);

// Whether a C++ declared type makes its object const: `const T*`, `const
// T&`, `T const*`, `const T` (not `T* const`, a const pointer to a
// mutable object).
bool declares_const_object(std::string_view type);

// Whether the parameter `name` of a C++ function head (`int f(const Node*
// n, int k)`) is declared so (declares_const_object).
bool parameter_declared_const(std::string_view signature, std::string_view name);

// The class a PHP parameter's declared type names (`OutputInterface`,
// `?\App\Out\Buffer`, `Buffer|null`), by its last name: "" for a type of
// the language (`string`, `array`, `callable`, `self`), a union of several
// classes or an intersection, which say no one class.
std::string_view php_declared_class(std::string_view type);

// The last name of the class a PHP file's `use A\B\Git as GitUtil;` (or
// `use A\{Git as GitUtil}`) gives the alias `cls`, among the file's use
// declarations as written; `cls` itself when no alias names it.
std::string_view php_imported_class(std::string_view cls, const std::vector<std::string>& imports);

// The namespace of the one class named `cls` that a PHP file imports
// under another name (`use App\Other\Git as OtherGit;`: "App\Other"),
// which a local made by `new OtherGit()` holds; "" where none, or
// several, or a `use` under its own name, import a class of that name.
std::string php_aliased_namespace(std::string_view cls, const std::vector<std::string>& imports);

// The namespace a PHP file declares (`namespace App\Out;`: "App\Out"),
// "" for none, among its import texts.
std::string php_file_namespace(const std::vector<std::string>& imports);

// The full name, without its leading `\`, of the class a PHP file writes
// as `written` (`String_`, `Scalar\String_`, `\Ast\Scalar\String_`):
// through the `use` that imports its first name, else within the file's
// namespace, as the language resolves a class name.
std::string php_full_class_name(std::string_view written, const std::vector<std::string>& imports);

// What a stored PHP signature (`public static make(Foo $f = null): ?Bar`)
// declares its function returns ("?Bar"); nullopt when it declares none.
std::optional<std::string_view> php_signature_return_type(std::string_view signature);

// The return type a C or C++ definition's head (its stored signature)
// declares for the function `name`, as written: the text before the name
// with `template <...>`, attributes and specifiers such as `static` or
// `inline` dropped (`Result<Store>` of `static Result<Store>
// Store::open(const Path& p)`), the type after the arrow of a trailing
// `auto f() -> T`; "" when the head names none (a constructor, a bare
// `auto`).
std::string_view declared_return_type(std::string_view signature, std::string_view name);

// The simple name of the class a Java declared type names (`Element` of
// `org.jsoup.nodes.Element`, `List` of `List<Element>`); "" for an array,
// whose methods are the language's, or anything that is no type name.
std::string_view java_class_name(std::string_view type);
// What a chain of the platform's methods without arguments on an object
// of the platform's class `cls` returns, as the platform declares it
// ("Date" of `Calendar` and "getTime", "long" of "getTime:0.getTime:0"),
// for the commonest methods whose results are handed to overloads; ""
// for a method the table does not hold or a step with arguments.
std::string java_platform_result_chain(std::string_view cls, std::string_view methods);
// The path of classes a Java declared type names a member class by
// (`JsonMapper.Builder` of `JsonMapper.Builder` or of
// `com.x.JsonMapper.Builder<T>`: a package's lower-case names left off);
// "" for a class named by its simple name alone, or anything else.
std::string java_member_class_path(std::string_view type);
// Added to a Java local's name, the key its declared type's path is kept
// under when written through the classes a member class is nested in
// (`ArgGroupSpec.Builder` of `ArgGroupSpec.Builder b`); the name alone
// keeps the simple one.
inline constexpr std::string_view kJavaTypePathSuffix = "::";
// Added to a Java local's (or field's) name, the key that says its type
// is written with a package of the project's or a library's (`org.jsoup.
// nodes.Document d`, the package as the value): the file's imports do not
// say what such a simple name is.
inline constexpr std::string_view kJavaTypePackageSuffix = "#";
// A C# call's written namespace (CallEvidence::written_namespace) where
// the object is a local, a parameter or a field of the caller's file
// declared with a class named alone: the class is the one that file's
// namespaces bring into sight.
inline constexpr std::string_view kCSharpNamedAlone = "using";
// Added to a Java local's (or field's) name, the key the one type argument
// of its declared type is kept under, when it is a class named simply
// (`Waiter` of `PooledObject<Waiter> obj`): what a method returning the
// class's type parameter gives.
inline constexpr std::string_view kJavaTypeArgumentSuffix = "<>";
// What a Java local declared `var` keeps when its initialiser makes no
// class it names (`var b = parser.accepts("a")`): this mark, then the
// initialiser's text for the linker to follow as a chain of calls, or
// nothing after it (a loop's element, a lambda's parameter) when no
// declaration says what the value is.
inline constexpr std::string_view kJavaVarInitialiser = "\x02";
// A C# list's or array's element, kept as a field of its own beside the
// field or local that holds it ("Columns[]" of `IList<ColumnInfo>
// Columns`): what indexing or iterating it gives.
inline constexpr std::string_view kCSharpElementSuffix = "[]";
// Added to a C# local's (or field's) name, the key that says its type is
// written with a namespace or an alias (`App.Model.Subject s`, `var s = new
// global::Lib.Subject()`): which class that is, the file's `using`
// directives do not decide.
inline constexpr std::string_view kCSharpTypeQualifiedSuffix = "::";
// What a Lua local given one of its file's table functions (`local
// xml_escape = _M.xml_escape`) keeps as its type: this mark, then the
// function's name as its file declares it (`_M.xml_escape`), which a bare
// call of the local runs.
inline constexpr std::string_view kLuaFunctionAlias = "\x03";
// The name a Rust function's bounds on associated types (`<I as
// InputIter>::Item: AsChar`, `I::Item: Copy`) are kept under, as a type
// parameter's are under its own: a value no declaration types may be such
// an item, whose methods those traits declare.
inline constexpr std::string_view kRustItemBounds = "?";
// The type a Rust loop's name is bound with: this and the collection it
// walks as the walker names it ("in v", "in Set::items"), whose element
// the linker reads in the collection's declared type.
inline constexpr std::string_view kRustElementOf = "in ";
// The type a Rust `let` copying another name is bound with (`let mut end
// = start;` is "= start"): whatever that name holds at the `let`.
inline constexpr std::string_view kRustCopyOf = "= ";
// The type each name of a Rust `let (a, b) = v.split_at_mut(i);` is bound
// with: this and the value split, as the walker names receivers; a half of
// a slice, a Vec or a str is a slice or a str again, whatever the crate's
// methods of the names called on it.
inline constexpr std::string_view kRustHalfOf = "half ";

// What an element of a C++ container of the written type is: the first
// argument of a standard sequence or set (`std::vector<Node>`,
// `const std::span<const Item>&`), the pointee of a pointer; "" for a map,
// a class of the project or anything else.
std::string_view element_type(std::string_view container);

// What `x[i]` gives for a C++ object `x` of the written type: the pointee
// of a pointer (an array, which the walker keeps as one), an element of a
// standard sequence, a standard map's value, and the one argument of a
// project's container template (`btAlignedObjectArray<btVector3>`), whose
// `operator[]` gives its element by the custom every such container
// keeps; "" for anything else (a template of several arguments, a class
// whose own `operator[]` says what it gives).
std::string_view indexed_element_type(std::string_view container);

// The hop of a C++ route that takes an element out of what the route
// reached so far (`m_links[i]` of a field `btAlignedObjectArray<Link>
// m_links` in another file's class), read with indexed_element_type.
constexpr std::string_view cpp_indexed_hop() { return "[]"; }

// A second name of a function (JavaScript's `res.set = res.header =
// function header`, `module.exports = typeofrequest`) is an entity whose
// signature names the function it stands for: "set = header". A call of
// the second name ends at that function of the same file.
std::string alias_signature(std::string_view alias, std::string_view target);
// The function an entity of this name and signature stands for; "" when
// it is no second name.
std::string_view alias_target(std::string_view name, std::string_view signature);

// A Ruby method of the class object itself (`def self.find`, `def
// Gem.dir`, a `def` in `class << self`) carries a signature of this
// prefix and its name ("self.find"): `Foo.find` and `self.class.find`
// run it, an object of the class runs its instance method of the name.
inline constexpr std::string_view kRubySingletonPrefix = "self.";
inline bool is_ruby_singleton_signature(std::string_view signature) {
  return signature.starts_with(kRubySingletonPrefix);
}

// The receiver type of a Go method's signature: "Mutex" of "func (m
// *Mutex) Lock()", "List" of "func (l *List[T]) Len() int"; "" for a
// function.
std::string go_receiver_type(std::string_view signature);

// The named type a Go function's signature returns first (or at `index`),
// without its pointer mark: "Request" of "func NewRequest(method string)
// (*Request, error)", "bufio.Reader" of "func f() *bufio.Reader", "File"
// at 1 of "func Pipe() (r *File, w *File, err error)"; "" for none, or
// for a slice, map, channel or function type.
std::string go_result_type(std::string_view signature, std::size_t index = 0);

// A Go type as written, as a plain named one: "Request" of "*Request",
// "bufio.Reader" of "*bufio.Reader", "List" of "List[K]"; a collection of
// one by what its parts give: "[]ast.Field" of "[]*ast.Field" (a slice or
// array), "[Key]Value" of "map[Key]*Value" ("[]Value" for a key of no
// named type), "[<-]Event" of "chan Event", nested for a collection of
// collections; "" for a function type, or a collection of none.
std::string plain_go_type(std::string_view written);

// The hop after a Go chain that stands for an element of the collection
// it gives ("=s.fields.[]" of `for _, f := range s.fields`, "=ch.[]" of
// `v := <-ch`); the collection's own type is written "[..]T". A named
// collection type (`type byName []os.FileInfo`) keeps its declared one as
// its field of this name.
constexpr std::string_view go_element_hop() { return "[]"; }
// The hop for what a range loop's first name gives: a map's key, a
// channel's element (a slice's index is no named type).
constexpr std::string_view go_key_hop() { return "[k]"; }
// The key part of a channel's type, "[<-]T".
constexpr std::string_view go_channel_mark() { return "[<-]"; }
// The element type of a collection type "[..]T": "T"; none for no
// collection.
std::optional<std::string_view> go_element_type(std::string_view collection);
// What a range loop's first name holds over a collection type: a map's
// key type, a channel's element; none for a slice's index, or no
// collection.
std::optional<std::string_view> go_key_type(std::string_view collection);

// The first hop of a route whose holder is a package-level variable
// rather than a type ("binary.BigEndian" of `binary.BigEndian.Uint32()`,
// "encodeStatePool" of another file of the caller's package): the type
// is what the variable holds, as the package file declaring it says.
constexpr std::string_view go_variable_hop() { return "="; }

// Every result of a Go signature in order, as go_result_type gives each
// (the last ones that give "" left out).
std::vector<std::string> go_result_types(std::string_view signature);

// A result of a Go call other than its first, as a hop after the call in
// a chain the walker keeps ("=os.Pipe().1" for `r, w, err := os.Pipe()`'s
// w): the result's index, or none for any other hop.
std::optional<std::size_t> go_result_hop(std::string_view hop);

// A generic type's parameter at `index` (from 0), as the field its type's
// node keeps the parameter's constraint under ("#1"): a value of the
// parameter has only the constraint's methods.
std::string go_constraint_field(std::size_t index);
bool is_go_constraint_field(std::string_view name);
// The type of a value of a type parameter that a method of a generic type
// another file of the package declares names in its receiver (`E` of
// `func (s *Set[A, E]) Add(v E)`): "Set#1", the type and the parameter's
// field, so the resolver reads the constraint there. No Go type is
// written so.
std::string go_type_parameter(std::string_view type, std::size_t index);
// The type and the constraint's field of a text go_type_parameter made;
// none for any other type.
std::optional<std::pair<std::string_view, std::string_view>> go_type_parameter_of(std::string_view written);

// A Go expression of names and calls with its arguments dropped:
// "time.Now().UTC" of `time.Now().UTC`, "r.URL.Query()" of
// `r.URL.Query()`, "NewReader()" of `NewReader(strings.NewReader("x"))`;
// an element by an index as the element hop ("s.pools.[]" of
// `s.pools[i]`), a parenthesised pointer as itself ("p" of `(*p)`); ""
// for any other expression (a slice of a slice, a literal, a conversion of
// a parenthesised type).
std::string go_call_chain(std::string_view text);
// Whether `word` is one of Go's keywords, which no package is named (the
// `go` of github.com/json-iterator/go, whose package is jsoniter).
bool is_go_keyword(std::string_view word);
// Whether the text between a Go index's brackets reads as type arguments
// (`Item`, `pkg.Item, int`, `*T`), so that `F[Item](x)` calls an instance
// of the generic F rather than an element of F.
bool go_type_arguments(std::string_view inside);

// Whether `text` is made of identifier characters only (non-ASCII bytes
// count as such).
bool is_identifier(std::string_view text);
// Whether the last part of a dotted name reads as a Python class's, as
// classes are named: capitalised after any leading underscores (`Foo`,
// `mod._Property`).
bool python_class_name(std::string_view dotted);
// A Python field's type text for the chain of the object's fields it was
// given, where nothing types that chain: "\x1cself._repo.refs" of
// `self._refs = self._repo.refs`, two names or more after `self`. What it
// holds is what the chain reaches on the same object, which only the
// linker follows. (Marked apart from the text of a call, `self.a.make`
// of `self.x = self.a.make()`.) No class name, so readers that want a
// class find none.
constexpr std::string_view python_chain_mark() { return "\x1c"; }
// Whether a Python type text is such a chain.
bool python_self_chain(std::string_view type);
// Whether a Python decorator makes its method an attribute read without a
// call (`@property`, `@cached_property`, `@functools.cached_property`):
// the attribute holds what the getter returns.
bool python_property_decorator(std::string_view name);
// Whether a Python method name is a special method's (`__len__`,
// `__getitem__`): one the language calls for an operator or a built-in
// function, defined on every type that supports it.
bool python_special_method(std::string_view name);
// Whether a Python type text the walker keeps names a built-in type of
// values (`list`, `dict`, `str`, `int`) or a built-in function that gives
// one (`sorted`, `open`, `len`): never an object of the project's classes.
bool python_builtin_value_type(std::string_view type);
// What a Python method's node keeps as its return type when it returns
// the object it was called on (`return self`, `-> Self`): no name a class
// can have, so that readers take it for no class.
std::string_view python_self_type();
// What a Python class's node keeps for a field it sets to a value of no
// known class, where an unset attribute would be read otherwise (a class
// with `__getattr__`): no name a class can have.
std::string_view python_no_class_type();
// What a Python class's node keeps for an attribute its methods set
// (`self.dispatch = lru_cache()(self._dispatch)`) where nothing says what
// it holds: a call of it on an object of the class runs that value, never
// another class's method of the name, while a route through it learns no
// class from it. No name a class can have.
std::string_view python_set_field_type();
// What a Python type text that the walker keeps for a collection reads as:
// "[]Foo" for `list[Foo]`, `Iterator[Foo]` and the other sequences and
// iterables of one element type, "{}V" for `dict[str, V]` and the other
// mappings (V itself may be one: "{}[]Rule" of `dict[str, list[Rule]]`).
// Neither is a class name, so readers that want a class find none; the
// walker and the linker take elements out of them.
constexpr std::string_view python_sequence_mark() { return "[]"; }
constexpr std::string_view python_mapping_mark() { return "{}"; }
bool python_collection_type(std::string_view type);
// A Python type text for what a field of a class another file defines
// holds, which only the resolver can read there: "\x1eListExpr.items" of
// `o.items`, `o: ListExpr` an imported class; further hops follow, a
// field's name, python_iterated_hop for an element a loop or a
// comprehension takes out of it, python_indexed_hop for one an index
// does (`o.items[0]`). No class name, so readers that want a class find
// none.
constexpr std::string_view python_field_mark() { return "\x1e"; }
constexpr std::string_view python_iterated_hop() { return "[of]"; }
constexpr std::string_view python_indexed_hop() { return "[i]"; }
// What a Python function's node keeps as its return type when what it
// returns is what a function of a module it imports whole gives (`return
// logging.getLogger(name)`, or a local bound so): "\x1dlogging.getLogger",
// the called function as written (the module's path), which only the
// resolver can tell to lie outside the project. No class name, so
// readers that want a class find none.
constexpr std::string_view python_module_call_mark() { return "\x1d"; }
// A Python field's type text when the field is given a module the
// class's file imports (`self.helpers: Any = helpers` of `from . import
// helpers`): "(module)helpers", the name that file binds it by. A call through
// the field (`state.md.helpers.parseLinkDestination(..)` in another file)
// runs that module's function, which only the resolver finds, through the
// imports of the file the field is set in. No class name, so readers that
// want a class find none.
constexpr std::string_view python_module_field_mark() { return "(module)"; }
// A Python type text for one of several classes, where a property's
// getter gives a class object in each branch (`return gzmq.Context` or
// `return zmq.Context`, the second a base of the first): "(either)
// gzmq.Context|zmq.Context", or of a field given what a method of it
// returns, "(either)gzmq.Context.instance|zmq.Context.instance". Only the
// resolver can tell whether every one of them runs the same def. No class
// name, so readers that want a class find none.
constexpr std::string_view python_either_mark() { return "(either)"; }
// The alternatives of such a text, none for any other.
std::vector<std::string_view> python_either_types(std::string_view type);
// A Python module variable's type text where the module names a union of
// classes (`Stream = Union[Reader, Writer]`, `Piped = Reader | Writer`):
// "(union)Reader|Writer", each member as the module writes it. An object
// another file declares with that name (`s: Stream`) is one member's or
// another's, so a method the first of them has in its hierarchy is the
// one a call on it reaches. No class name, so readers that want a class
// find none.
constexpr std::string_view python_union_alias_mark() { return "(union)"; }
// The members of such a text, none for any other.
std::vector<std::string_view> python_union_alias_members(std::string_view type);
// A Python call's held callee (ParsedCall::held_callee) where `self.m()`
// runs a def a method of the class nests and sets on the object (`def
// strip(path): ..` then `self.strip = strip` in `__init__`):
// "(own)strip@12", the def's name and its zero-based first row, for the
// file's linker alone; no name a call can have.
constexpr std::string_view python_own_function_mark() { return "(own)"; }
// What a Python function's node keeps as its return type when every
// return gives a tuple of the same fixed parts (`return resp, environ`):
// "()Response,Environ", each part's class or "" where nothing says, so that
// `a, b = f()` types each name apart. No class name, so readers that want
// a class find none.
constexpr std::string_view python_parts_mark() { return "()"; }
// The hop of a route that takes part `index` out of such a result: "[#0]".
std::string python_part_hop(std::size_t index);
// The index a hop written by python_part_hop takes, or nothing.
std::optional<std::size_t> python_part_index(std::string_view hop);
// The class part `index` of a parts text holds; "" where it says none or
// `type` is no parts text.
std::string python_part_of(std::string_view type, std::size_t index);
// The text for `hop` of what `held` holds, `held` a class of another file
// (by its last dotted part) or such a text already; "" for anything else.
std::string python_field_text(std::string_view held, std::string_view hop);
// A Python local's type "X[]": an element of what X holds (`for x in
// self.rows()`), which the file's linker reads from what the def or class
// X names gives when iterated; no class by itself.
bool python_iterated_type(std::string_view type);

// C#: the type an extension method must be written for (`string` for
// `this string format`, `Type`) when a call of `method` on an object of
// the platform type `type` (a text, a `System.Type`) can only be such an
// extension: the type itself has no method of the name. None for other
// platform types, whose methods are not listed here, and for a method
// the type has (`Trim`, `GetMethod`, `ToString`), which comes first.
std::optional<std::string_view> csharp_extensible_platform_type(std::string_view type, std::string_view method);

// C#: whether the platform type `type` (by its simple name: a stream, a
// reader or writer, a text builder, a collection interface or class) has
// an instance method `method` of its own, which a call on an object
// declared with the type runs before any extension of the name the
// project writes (`writer.Write (bytes, 0, 8)` of a `BinaryWriter` is the
// platform's, not `Write (this BinaryWriter w, ..)`). False for a type
// not listed here.
bool csharp_platform_type_has_method(std::string_view type, std::string_view method);

// C#: the interfaces and bases a platform type derives from that a
// project's extensions are written for (`KeyedCollection` is an `IList`,
// an `ICollection` and an `IEnumerable`; `XmlElement` an `XmlNode`), by
// simple name, nearest first; none for a type not listed here.
std::vector<std::string_view> csharp_platform_supertypes(std::string_view type);

// C#: whether `method` is one of the query operators System.Linq gives
// every sequence (`Where`, `Select`, `Any`, `ToList`, ...), which a call
// on a platform sequence runs unless an extension of the name is declared
// in a namespace around the caller's (C# looks there before the
// namespaces a `using` opens).
bool csharp_linq_operator(std::string_view method);
// The simple name of the type a C# extension method's signature extends
// (`IList` of `M<T>(this ThreadSafe.IList<T> list, int i)`), "" for a
// signature that is no extension's.
std::string_view csharp_extended_type(std::string_view signature);
// Whether `text` is a C# string literal as a whole (`"x"`, `@"x"`, `$"x"`).
bool csharp_string_literal(std::string_view text);
// C#: the namespaces a file declares and those its `using` directives
// open, read from its import texts ("namespace TagLib.Mpeg4", "using
// System.Xml;"): which of several classes of one simple name the file sees
// (`File` in TagLib.Mpeg4 is TagLib's, never TagLib.Ogg's). A `global
// using` opens its namespace to every file of the project: kept apart.
struct CSharpScopes {
  std::vector<std::string> declared, opened, opened_globally;
  // Those the project file above it opens (csharp_project_file.h), and for
  // a base list every file's `global using` too: seen as written, never
  // read within the file's namespace, and no sign of its own that it uses
  // a library.
  std::vector<std::string> opened_by_project;
  // The names of `using Alias = Ns.Class;` directives.
  std::vector<std::string> aliases;
};
void add_csharp_scope(CSharpScopes& scopes, std::string_view import_text);
// Whether a file of scopes `from` sees a class of a file of scopes `in`
// by its simple name: the class's namespace is the file's own, one around
// it or one it opens, or the global one. True where either file's
// namespace is not one known name (several declared).
bool csharp_scope_sees(const CSharpScopes& from, const CSharpScopes& in);
// Whether a `using` of `opened` in a file of scopes `from` opens the
// namespace `space`: as written, or read within a namespace around it.
bool csharp_opens(const CSharpScopes& from, std::string_view opened, std::string_view space);

}  // namespace parser
