// Telling C++ (and Java) overloads of one name apart at a call: what a
// signature's parameter list admits, what a call's arguments show of their
// types, and how well the one fits the other. No type checking: literals
// and declared class names are matched against the parameters' written
// types, and an argument nothing is known of fits any parameter.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace parser {

// The parameters of a signature: how many a call must pass (those without
// a default), how many it may (every declared one), whether the last takes
// any number (a C `...`, a pack `A&&... args`, Java's `T... rest`), and
// one kind per declared parameter joined by ",": `"` a string or
// character pointer, `0` an integer, `.` a floating number, `b` bool, `*`
// another pointer, kWideText a text of wide characters (`std::wstring`,
// `L"x"`), else the class it names (its last name, "" none).
inline constexpr std::string_view kWideText = "L\"";
// Two narrower kinds of text: a C++ parameter that is a pointer to
// characters (`const char*`, `tchar const*`), which a string object never
// converts to, and an argument that is a string object a call builds
// (`"x" + name`, `std::to_string(n)`). Either meets what plain text meets
// otherwise (an older store's `"` reads as before).
inline constexpr std::string_view kCharPointer = "\"*";
// A C++ pointer to a const object (`const Token*`), kept apart from `*`,
// a pointer to a mutable one, which binds both.
inline constexpr std::string_view kConstPointee = "*c";
inline constexpr std::string_view kBuiltText = "\"+";
// A C++ parameter that is a reference to an array (`const T (&)[N]`): an
// array as "[]" is, bound by an array or a literal, never by an object of
// a class.
inline constexpr std::string_view kArrayReference = "[]&";
// A null pointer (`nullptr`, `NULL`) written as an argument of a macro's
// use, `EXPECT_EQ(nullptr, p)`: the calls the macro's body hands it to may
// run an overload taking `std::nullptr_t`, which no other argument kind
// tells. Only macro uses keep it; overload fits read it as unknown.
inline constexpr std::string_view kNullPointer = "!0";
// What a stored signature of a `static` method starts with (JavaScript,
// TypeScript and Java: `static applyToPoint(m: MatLike, p: VecLike) ->
// Vec`): a class may hold a static and an instance method of one name,
// which a call through the class and one through an object tell apart,
// and a Java method reference `Type::m` takes its interface's parameters
// one way for a static method and another for an instance one.
inline constexpr std::string_view kStaticSignaturePrefix = "static ";
struct ParameterShape {
  int least = 0;
  int most = 0;
  bool variadic = false;
  std::string kinds;
  // The signature starts with kStaticSignaturePrefix.
  bool static_method = false;
  // Where arguments are unknown, rank overloads taking classes first and
  // those taking arrays last (Java, where most values are objects; a C++
  // argument is as often a number or a text).
  bool unknown_is_object = false;
  // A C++ member function qualified `const` after its list (`const Node*
  // Next() const`): of two overloads that differ only so, the one a const
  // object, or a const method's own call, runs.
  bool const_qualified = false;
  // A C++ function template none of whose parameters names a parameter
  // of its head (its signature starts with the head: GoogleTest's
  // fallback `template <int&... Barrier, typename = void> WillOnce(
  // Action<F>)`): no argument chooses it, and C++ runs an overload that is
  // no template where the arguments fit both alike. (One that deduces its
  // parameters from the arguments, `ContainsRegex(const StringLike<T>&)`
  // beside `ContainsRegex(const RE*)`, may be the only one a call can take
  // where nothing is known of the arguments, and is weighed as before.)
  bool undeduced_template = false;
  // A C++ function template's parameters (by place, the first 32) whose
  // type is one of its head's own type parameters as it is, a reference
  // or a const one (`const T1& lhs`): such a parameter takes an argument
  // of any type as it is. GoogleTest's `EqHelper::Compare(const char*,
  // const char*, const T1&, const T2&)` beside `(.., BiggestInt,
  // BiggestInt)` and `(.., std::nullptr_t, T*)`.
  std::uint32_t deduced_places = 0;
  // Of those taken by a plain reference (`T& v`), the places whose type
  // the head's `enable_if` asks to be text (`std::is_constructible<
  // std::string, T>::value`), which a variable of a number or of a class
  // other than a text never binds, and those whose type it asks not to be
  // const (`!std::is_const<T>::value`), which a text literal never binds:
  // CLI11's `add_option(name, T& description)` beside `add_option(name,
  // AssignTo& variable)`.
  std::uint32_t text_places = 0;
  std::uint32_t mutable_places = 0;
  // A C# extension method, whose `this` parameter least and most leave
  // out (the object a call is made on); a call through its class
  // (`Extensions.Convert (token)`) passes it too, and fits below one
  // that needs no such reading.
  bool extension = false;
};

// The shape of `signature`'s parameter list (the text after the name's
// "("); least = most = -1 when it shows none.
//
// With `exact_primitives` (Java, whose primitives are of fixed sizes and
// whose overloads of one arity often differ by nothing else: `append(
// buffer, name, byte)` beside `(.., char)` and `(.., int)`), a primitive
// type keeps its name after its letter ("0byte", "0char", "0int",
// "0long", ".float", ".double"): a declared argument of the same type is
// the match, one the language widens to it a close one.
ParameterShape parameter_shape(std::string_view signature, bool exact_primitives = false);

// The shape of a C# method's parameter list as a call sees it: a
// parameter with a default (`bool mostSignificantByteFirst = true`) may be
// left out, a trailing `params T[] rest` takes any number of arguments,
// none included, and an extension method's `this Foo f` is the object the
// call is made on, no argument. Only counts are weighed (no kinds): C#
// calls carry no argument kinds, and a parameter's kind would rank
// overloads on nothing the call shows.
ParameterShape csharp_parameter_shape(std::string_view signature);

// The declared types of a C# signature's parameters as written, an
// extension's `this` one left out (`ReadString(this IBinaryReader r,
// Encoding e)` gives "Encoding").
std::vector<std::string> csharp_parameter_types(std::string_view signature);
// A C# type that a value of a class or an enum never converts to
// (barring an `implicit operator` of its own): a number, a character, a
// truth value.
bool csharp_plain_value_type(std::string_view type);
// The class a C# argument's kind names ("=RVA?" gives "RVA"), "" where it
// names none (unknown, a number's letter or the platform's name of one,
// `Int32`, a text, a type parameter).
std::string csharp_kind_class(std::string_view kind);

// The first bound of the type parameter `type` of a Java generic method
// whose signature writes its bounded type parameters after the name
// (`notEmpty<T extends Map<?, ?>>(map: T)`: "Map<?, ?>" for "T"); "" when
// `type` is none of them.
std::string_view type_parameter_bound(std::string_view signature, std::string_view type);

// The kind a declared type has, in the letters above ("const
// nlohmann::json&" gives "json", "std::string" `"`).
std::string type_kind(std::string_view type, bool exact_primitives = false);

// Where an arithmetic operand's kind stands in Java's binary numeric
// promotion: an int (a byte, short, char or int, literal or cast) 1, a
// long 2, a float 3, a double 4; 0 for a kind that shows no number. A
// cast's or a declared name's kind ("=0long") counts as its type's.
int java_promotion_rank(std::string_view kind);

// The kind of one argument as a call writes it, in the same letters, for
// the texts a literal has (`"x"`, `'c'`, `42`, `1.5`, `true`); "" for
// anything else.
std::string literal_kind(std::string_view argument);

// How well a call with `arity` arguments whose kinds (joined by ",", ""
// for unknown) are `argument_kinds` fits a shape: -1 when it cannot (too
// few or too many arguments, a literal no parameter of that kind takes),
// else higher the closer: exact kinds count, and a list without a
// trailing pack ranks above one with it (a non-template, non-variadic
// overload wins a tie in C++, a fixed-arity method in Java); then, for a
// shape that says so, one taking classes where the arguments are unknown,
// and last one taking an array there.
int overload_fit(const ParameterShape& shape, int arity, std::string_view argument_kinds);
// Whether a Java overload of `shape` that the call fits may yet be beaten
// by one of a base class: every argument's kind is known, and one of them
// only converts to its parameter (an object handed to a parameter of its
// base or Object, a `long[]` to `Object`, a pack gathering the arguments).
// Java weighs every overload the class and its bases declare, so `super.
// appendDetail(buffer, name, array)` of a `long[] array` runs the base's
// `(.., long[])`, not the superclass's own `(.., Object)`. False where an
// argument's kind is unknown: nothing says a base's is closer.
bool java_closer_overload_possible(const ParameterShape& shape, int arity, std::string_view argument_kinds);
// What overload_fit gives where the count of arguments cannot fit, below
// the -1 of a list whose kinds rule the arguments out.
inline constexpr int kCountUnfit = -2;
// A Java method reference's functional interface, as the parameter counts
// its one abstract method may take: bit n of the low byte for a static
// method or a constructor taking n, of the high byte for an instance
// method (one fewer for `Type::m`, whose first parameter is the object).
// 0 where the code does not show the interface.
inline constexpr int kReferenceInstanceShift = 8;
// How a method of `shape` answers such a reference: 2 taking that many
// parameters, 1 only through its varargs, 0 not at all (nor an unknown
// shape). Of overloads, the one best answer is what Java binds. A static
// method answers the static counts, any other the instance ones; a
// constructor's reference (`Type::new`), which sets no instance count,
// is answered by the static ones. (A store written before Java's
// signatures marked `static` reads every method as an instance one until
// its file is indexed again.)
int method_reference_fit(const ParameterShape& shape, int reference_counts);

// What overload_fit adds for a list without a trailing pack: a variadic
// overload that fits alike ranks this much lower. Half of it marks an
// argument met through its class's bases; thirty-seconds below that, how
// near the arguments' types are, summed (a platform class's type, a
// project class's base); the unknown arguments' weights stay below those.
inline constexpr int kFixedListBonus = 1024;

// After a class's kind ("=b2Rot?"): a C++ argument reached as a field
// (`m_xf.q`), whose declared type keeps no `*` of its declarator: an
// object of that class or a pointer to one, never taken for a class it
// could convert to.
inline constexpr char kFieldOfClass = '?';

// An argument's kind that only another file can say: "^Class.method", what
// that class's method declares it returns (a Java `p.currentToken()`), or
// "^Class", a constant of the class, of that class when it is an enum
// (`Feature.ALLOW_COMMENTS`), or "^Class()", a C++ object made in place
// (`append(String(data))`), of that class when the project holds one; the
// resolver replaces it before any overload is weighed.
inline constexpr char kDeferredResult = '^';
// The argument kind of a C++ field declared with `type`: "=" and its
// kind, a class's marked kFieldOfClass; "" when the type says nothing.
std::string field_kind(std::string_view type);

// `kinds` with each such argument unknown ("").
std::string without_deferred_results(std::string_view kinds);

// A Java object's kind with the classes and interfaces of the project
// above its class ("=DateTime|AbstractInstant|Instant|"), which only the
// resolver reads: an interface it implements then fits, and one it does
// not never does. `closed` says every base was the project's (a library
// base's own bases are unknown, so any class may still fit).
std::string kind_with_bases(std::string_view cls, const std::vector<std::string>& bases, bool closed);

// The supertypes the Java platform table knows of one of its classes
// (`InputStream`: Closeable, AutoCloseable), by simple name; none for a
// class it does not hold. A project class over such a library base lists
// them with its own bases.
std::vector<std::string_view> platform_supertypes(std::string_view name);
// Whether the Java platform table holds the class at all (`Map`, whose
// own supertypes it lists as none).
bool platform_class_known(std::string_view name);

}  // namespace parser
