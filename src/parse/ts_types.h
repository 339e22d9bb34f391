// TypeScript types as written, read as far as a call's receiver needs
// them: the class a type names, and the parameter and return types of a
// stored signature ("name(a: A, b: (x: X) => void) -> R", as
// build_signature writes it) or of a function type. Text only: nothing
// here infers what the checker would.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/overload_shapes.h"

namespace parser {

// The class a type names: `Foo` of `Foo`, `Foo<T>`, `ns.Foo`'s `Foo`,
// `Foo | null | undefined`; "" for a primitive, a function or object type,
// an array, or a union of several classes.
std::string_view ts_type_class(std::string_view type);

// An indexed access type, `Options<T>['form']`: the class its object
// names (ts_type_class's) and the property it picks; none for any other
// type, or a key that is no quoted name. A key may also name a parameter
// of a function-typed property, `Def['code(0)']`, as ts_parameter_key
// writes it.
std::optional<std::pair<std::string_view, std::string_view>> ts_indexed_access(std::string_view type);

// A function of an object literal a module variable holds (`const
// debugLogger = { warn: () => .. }`), kept among the module's variables
// under "debugLogger.warn" with the function's zero-based row ("@9"), so
// that a call through that variable from another file reaches that
// literal's function, never another literal's of the same key. A
// function of the literal a module's function returns is kept so under
// that function's call ("makeA().open").
std::string literal_function_field(std::string_view holder, std::string_view key);
std::string literal_function_row_text(std::uint64_t row);
// The row such a field's value names; none for any other value.
std::optional<std::uint64_t> literal_function_row(std::string_view value);

// The field name under which a function-typed property's declared
// parameter is kept beside its holder's fields: `code(0)` for the first
// parameter of `code: (cxt: KeywordCxt) => void`.
std::string ts_parameter_key(std::string_view property, int position);
// Whether a field name is one ts_parameter_key writes.
bool is_ts_parameter_key(std::string_view key);
// The field name under which the class a function-typed property's
// declared result names is kept beside its holder's fields: `getNode(=>)`
// for `getNode: () => TextNode`. is_ts_parameter_key says yes to it too.
std::string ts_property_result_key(std::string_view property);
// The field a property written as a string literal type (`type: 'text'`)
// is kept under, holding the string without its quotes: "type(=)".
// is_ts_parameter_key says yes to it too.
std::string ts_property_literal_key(std::string_view property);

// The field name under which an interface keeps a method it declares
// itself (`getClock(): number`, which has no node of its own): `getClock(:)`.
// A call through the interface of a name it does not declare so is a
// base's member, perhaps a package's.
std::string ts_signature_key(std::string_view method);
bool is_ts_signature_key(std::string_view key);

// `readonly provider!: P` of `class AbstractSigner<P extends Provider>`:
// the field keeps its parameter's bound as its type, and beside it the
// parameter's place under ts_parameter_field_key ("provider<>" = "0"), as
// a method declared to return the parameter keeps it ("top()<>" = "1").
// `class JsonRpcSigner extends AbstractSigner<JsonRpcApiProvider>` keeps
// each type argument of its base under ts_base_argument_key
// ("<AbstractSigner>0" = "JsonRpcApiProvider"), so the inherited field,
// read through the heir, holds the heir's argument. A value written with
// type arguments (`signer: AbstractSigner<JsonRpcApiProvider>`) keeps them
// the same way after its name ("signer<AbstractSigner>0").
std::string ts_parameter_field_key(std::string_view field);
std::string ts_base_argument_key(std::string_view base, std::size_t position);
// Whether a field name is one of those keys.
bool is_ts_type_argument_key(std::string_view key);

// The class an object a function returns is, when a method is called on
// it: ts_type_class's, or the one class of a union whose other members
// are booleans (`boolean | BNode<K, V>`: no boolean has a method to call);
// of a `Promise<T>`, T's, what awaiting the result gives.
std::string_view ts_result_class(std::string_view type);
// What a `Promise<T>` or `PromiseLike<T>` (null or undefined beside it)
// resolves to: T as written; none for any other type.
std::optional<std::string_view> ts_promised_type(std::string_view type);

// Whether the language's generic type `name` keeps the members of its
// first type argument (`Readonly<Foo>`, `Exclude<TeardownLogic, void>`).
bool ts_keeps_argument_members(std::string_view name);
// The mark of a base written as a module's namespace (`Pick<typeof
// Query, 'defOf'>` of `import * as Query`), before the namespace's name:
// its members are that module's exports.
inline constexpr std::string_view kTypeofBase = "typeof ";

// Types the TypeScript library declares that are no value of the language
// (`MapIterator<K>`, `IterableIterator<T>`, `ReadonlyMap<K, V>`): an object
// of one runs the library's methods.
bool ts_library_type(std::string_view name);
// Whether `name` is one of the browser's types (`HTMLElement`, `Node`,
// `DOMTokenList`, `KeyboardEvent`, `Selection`), which every file sees with
// no import: the names alone, to be read only where the project holds no
// type of the name (a project's `ListElement` is no browser's).
bool ts_dom_type(std::string_view name);
// Whether `name` is a class of the runtime's that a comment or annotation
// declares an object with when it means that class and nothing else
// (`Request`, `URL`, `Headers`, `HTMLElement`, `KeyboardEvent`, `Element`):
// the engine's and Node's globals but `Object` and `Function` (how
// JavaScript comments say "some object"; the library's iterators, whose
// members hold their type arguments, are not listed), and of the browser's the
// document's own and those its families name, not `Node` or `Text`, which
// are as often a syntax tree's. The name alone: to be read only where
// neither the file nor the project has a class of the name.
bool ts_runtime_class(std::string_view name);
// Whether a type as written is a class's name alone (`Writer`,
// `ProtobufWriter.ProtobufWriter`, `Box<T>`): no union, object, function
// or array type.
bool ts_class_name_only(std::string_view type);

// Whether a type text is an array or a tuple (`Foo[]`, `Array<Foo>`,
// `readonly Foo[]`, `[T, ...Array<T>]`): an object of it runs the
// library's Array methods, whatever an alias calls it.
bool ts_array_type(std::string_view type);

// Whether an alias's type (`WeakMap<Q, R>`, `Set<() => void>`, `Foo[]`)
// is an array or names only the language's own classes, whose methods
// run: globals of the language or library types, none of which
// `project_class` says the project holds a class of.
bool ts_library_alias(std::string_view aliased, const std::function<bool(std::string_view)>& project_class);
// `ReturnType<typeof createAdapter>`: the function whose result the type
// names ("createAdapter"); nullopt for any other type.
std::optional<std::string_view> ts_returned_function(std::string_view aliased);

// "Clock.get()", the result an arrow writing none keeps when its body
// hands on a call of its class's field (`timer = (t) => this.#clock.get(t)`
// of `#clock: Clock`): the class as the arrow's file names it and the
// method; none for any other text, a written type included.
std::optional<std::pair<std::string_view, std::string_view>> ts_forwarded_result(std::string_view type);

// Whether `name` is a method every JavaScript Map and Set has (`get`,
// `set`, `has`, `delete`, `add`, `clear`, `values`, `keys`, `entries`,
// `forEach`): on an object nothing types, most likely the library's own.
bool ts_collection_method_name(std::string_view name);

// What a method of one of the language's own collections gives, by the
// collection's type arguments: the value type of `get` on a
// `Map<K, V>` (`WeakMap`, `ReadonlyMap`), the element type of an
// `Array<T>`'s `at`, `pop`, `shift`, `find` and `findLast`; none for any
// other type or method. `name` is the collection's class as the type
// names it, for the caller to check that the file gives it no class of
// its own.
std::optional<std::string_view> ts_collection_result(std::string_view type, std::string_view method,
                                                     std::string_view* name = nullptr);

// What iterating an array, a Set or an iterable as written gives (`Foo`
// of `Foo[]`, `readonly Foo[]`, `Array<Foo>`, `Set<Foo>`, `ReadonlySet<Foo>
// | undefined`, `IterableIterator<Foo>`); none for any other type (a Map's
// entries are pairs).
std::optional<std::string_view> ts_element_type(std::string_view type);

// The classes a union names, each member as ts_type_class reads it
// (`Subscription | Unsubscribable | (() => void) | void` gives
// Subscription and Unsubscribable).
std::vector<std::string_view> ts_union_classes(std::string_view type);

// The items of a list written between brackets, split at its top-level
// commas (none inside (), <>, [] or {}; the ">" of "=>" closes nothing).
std::vector<std::string_view> ts_top_level_items(std::string_view list);

// The two sides of the first top-level `op` of an expression text (`a ??
// b`, `x as T`: written with blanks around it, as formatters write them),
// trimmed; none when no bracket level 0 holds it. Quoted text and what
// (), [] or {} enclose are skipped.
std::optional<std::pair<std::string_view, std::string_view>> ts_expression_sides(std::string_view expression,
                                                                                 std::string_view op);

// The declared type of the argument at `index` of a stored signature (the
// `this` pseudo-parameter takes no argument); none when it has no type.
std::optional<std::string_view> ts_signature_parameter_type(std::string_view signature, std::size_t index);
// The declared return type of a stored signature.
std::optional<std::string_view> ts_signature_return_type(std::string_view signature);
// The type of parameter `index` of a function type
// (`(this: Observable<T>, subscriber: Subscriber<T>) => TeardownLogic`,
// with any parentheses, `| undefined` or `| null` around it).
std::optional<std::string_view> ts_function_type_parameter(std::string_view type, std::size_t index);
// A function type as a stored signature reads it (`<A>(f: (x: X) => A) =>
// A` gives "(f: (x: X) => A) -> A"), for a value declared with one; none
// for any other type.
std::optional<std::string> ts_function_type_signature(std::string_view type);
// The result of a function type (`() => TextNode`, `<T>(x: T) => T`, with
// any parentheses, `| undefined` or `| null` around it); none for any
// other type.
std::optional<std::string_view> ts_function_type_result(std::string_view type);
// The members of a union as written, each trimmed, `null` and
// `undefined` left out (`TextPointType | ElementPointType | null` gives
// the two aliases); the type itself when it is no union.
std::vector<std::string_view> ts_union_members(std::string_view type);

// The declared type of the member `member` of an object type written out
// (`{ buffer: T[]; subs: Subscription }` gives `Subscription` for subs);
// none for any other type, or a member it does not declare a type for.
std::optional<std::string_view> ts_object_member_type(std::string_view type, std::string_view member);

// The type a type guard says its first parameter is when it returns true,
// read from its stored signature (`isMap(thing: any) -> thing is
// ObservableMap<K, V>` gives `ObservableMap<K, V>`) or from a function
// type (`(thing: any) => thing is ObservableMap<K, V>`); none for any
// other result, `asserts` included (that narrows after the call, not
// inside a branch).
std::optional<std::string_view> ts_guarded_type(std::string_view written);

// A callback's parameter that declares no type is typed by its callee:
// parameter `parameter` of the function passed as argument `argument` to
// the function `callee` (or to the constructor of the class `callee`, for
// `new`). The walker records it as the local's type in this text form,
// which no written type takes, for the call linker to follow.
struct CallbackOrigin {
  std::string callee;
  bool constructed = false;
  int argument = 0;
  int parameter = 0;
};
std::string encode_callback_origin(const CallbackOrigin& origin);

// The parameter of the callback an array's own method (`forEach`, `map`,
// `reduce`...) hands each element to: 0, `reduce`'s 1; none for a method
// that is no array's.
std::optional<int> array_callback_element(std::string_view method);

// What a loop variable of `for (const x of xs)` holds, as the walker
// records it: "xs" with this suffix, an element of whatever xs is.
inline constexpr std::string_view kIteratedElement = "[of]";
// A route's hop to what a collection's `forEach` hands its callback
// first: an array's or a Set's element, a Map's value (iterating a Map
// gives its entries instead).
inline constexpr std::string_view kForEachValue = "[each]";
std::optional<std::string_view> ts_for_each_value(std::string_view type);
// What a local given a name or a chain of fields holds (`const w =
// tx.writes`), as the walker records it: this prefix, then the
// expression, which the call linker reads as it reads a call's receiver.
inline constexpr std::string_view kHeldExpression = "=";
std::optional<CallbackOrigin> decode_callback_origin(std::string_view type);
// What a local holds inside a branch that a call of a function of the
// file's scope guards (`if (isMap(x)) { x.get() }`, and after `if
// (!isMap(x)) return`), as the walker records it: this prefix, then the
// function's name. Only a guard whose declared result is a type predicate
// on that argument says what x is there; any other leaves x as it was.
inline constexpr std::string_view kGuardedBy = "?";
// What a local holds inside a branch that tests one of its properties
// against a string (`while (point.type === 'element')`): kGuardedBy, then
// "=", the property, "=" and the string ("?=type=element"). A route takes
// it as the hop "[=type=element]": of a union of object types, the one
// member whose property is written as that literal; of anything else, the
// object as it was. A test saying the property is anything but the string
// (`point.type !== 'element'`, the else of `===`) writes "!" for the
// second "=" ("?=type!element"): the one member whose literal differs,
// when every member writes one.
inline constexpr std::string_view kDiscriminant = "=";

}  // namespace parser
