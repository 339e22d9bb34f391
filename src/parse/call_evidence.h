// What a caller's file says about one of its calls that it could not link
// itself: the modules the callee is imported from, the class whose methods
// are meant (the caller's own for self/this, a qualifier's), and whether
// that evidence alone decides. The file's linker makes it when the file is
// written; it travels with the pending call, in one text, to the cross-file
// resolver of either store. An empty text is a call with no evidence, which
// the plain name match decides (the form every older writer left).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parser {

// A module the callee comes from, and the names to follow inside it.
struct ModuleRef {
  std::string module;  // as the file imports it ("os", ".sub", "./map", "a/b/pkg")
  std::string path;    // member names inside it joined by "." ("path.abspath"); "" the module itself
  std::string local;   // the name the file calls it by (a called module's own function bears it)
  bool operator==(const ModuleRef&) const = default;
};

// One field on the way from an object to the one a call is made on, and
// whether the call goes on from it through "->" (a pointer's or smart
// pointer's pointee) rather than ".".
//
// TypeScript routes take two more steps, on what another file declares:
// `Returns`, the return type of the method `name` of the class reached so
// far (`source.subscribe(...).unsubscribe()`), or of the function the
// route starts at when `name` is ""; and `Argument`, the type of parameter
// `parameter` of the function passed as argument `argument` to that method
// (`constructor` for `new C(...)`) or function: the callback's parameter
// typed by its callee (`new Observable((destination) => ...)`). A
// `Returns` step may count the arguments of its call in `argument` (Java:
// `outputSettings()` beside the setter `outputSettings(OutputSettings)`,
// which returns another class); -1 when uncounted. A C# `Returns` step of
// a call passing one argument may say, in `given`, what that argument is
// (an argument kind, overload_shapes.h: "=Expr", "^Absy#Type"): where the
// method returns its own type parameter that its parameter is declared
// with (`T NonNull<T>(T t)`), the object is that argument's.
struct FieldHop {
  enum class Kind : unsigned char { Field, Returns, Argument };
  std::string name;
  bool arrow = false;
  Kind kind = Kind::Field;
  int argument = -1;
  int parameter = -1;
  std::string given;
  bool operator==(const FieldHop&) const = default;
};

struct CallEvidence {
  // Where the callee is looked up first, in order.
  std::vector<ModuleRef> modules;
  // A class whose methods (in other files) may hold the callee.
  std::string owner;
  // The classes to try after the owner, nearest first (the caller's class's
  // bases as its file names them).
  std::vector<std::string> bases;
  // Only this evidence may give the call a target: when it finds nothing
  // the call stays unlinked rather than going to a same-named stranger.
  bool decisive = false;
  // Called on an object the file knows nothing about (`obj.f()`): the
  // language's rules say which kinds of target that can reach.
  bool member = false;
  // The owner is only the object's name (`parser.feed()`): a class of that
  // name in any letter case is meant, when there is one.
  bool loose_owner = false;
  // C++ `::f()`: only a global function (none of a class or namespace).
  bool global = false;
  // C++ `lib::f()`, the namespace `lib` the only entry of `modules`: when
  // the caller's file includes `<lib/...>` (itself or through its
  // headers) and the project holds none of those headers, the function is
  // the library's.
  bool outside = false;
  // The name stands where a type goes (a class's base): a type of any
  // kind answers it (an interface, a type alias), not only what a call
  // runs.
  bool type_named = false;
  // Go: a bare name the file does not define, which only a function of
  // the caller's own package can answer (the resolver keeps to its
  // folder): no guess by name alone, even for a name as common as
  // `Default` or `Error`.
  bool own_package = false;
  // C++: a bare call of a capitalised name as common as `Log` or `Slice`
  // (is_common_call_name), which the match by name alone leaves out: only
  // a definition the caller's file includes (itself or through its
  // headers), or one of a source implementing such a header, answers it.
  bool included_only = false;
  // C++: a bare call of a name too short to say anything alone (`Gt(5)`,
  // two letters), made in a free function written inside a namespace: the
  // caller's namespace says which function it is, so only a free function
  // of that namespace, or of one enclosing it, answers it (the innermost
  // that declares the name, as C++ looks it up).
  bool enclosing_namespace = false;
  // C++: the call on an object of the declared class `owner` goes through
  // "->" (`p->draw()`), which a smart pointer passes to its pointee: where
  // `owner` is an alias (`using WidgetPtr = std::shared_ptr<Widget>`), the
  // class it runs on.
  bool arrow = false;
  // C++: the object `owner` names is a variable declared const (`const
  // Node* n`, `const Node& n`, `Node const* n`), or one declared without
  // (`mutable_object`): of a method's overloads differing only in a
  // `const` qualifier, the one that object runs. Neither: not known (an
  // object reached through fields or a call).
  bool const_object = false;
  bool mutable_object = false;
  // C++: the object's declared type names its class bare (`Iterator*
  // iter`, no `Outer::` before it): outside `Outer`, a class nested in it
  // (`SkipList<K, C>::Iterator`) is not the one meant. Not set: unknown,
  // or written qualified (`Table::Iterator iter_`), as an older store's
  // evidence is.
  bool bare_owner = false;
  // C++: the class the owner's declared type is written within, where the
  // owner may be that class's member alias (`BasicIo` of `BasicIo::AutoPtr
  // io`, beside `Image::AutoPtr` and a dozen more of the name): the alias
  // of that class is the one meant. "" when written otherwise.
  std::string owner_scope;
  // C++: where a type written bare (`Array array;`) is looked up, for an
  // owner_scope left empty: the scope the caller is written in (`Poco::
  // JSON::Query` of a method of Query in `namespace Poco { namespace JSON
  // {`), then each namespace a `using namespace` of the file opens, each
  // "=" before it ("=Poco::JSON"), joined by ",". Of classes of the
  // owner's name in several namespaces, the one C++ finds from there.
  // "" when the caller lies in no namespace and the file opens none.
  std::string owner_lookup;
  // C++ `a::b::f()` of a name the caller's file does not define: the
  // namespaces written before it, whole ("a::b"; a namespace alias of the
  // file followed to what it names, `st::f()` of `namespace st =
  // start_trace;` as "start_trace"; "::a" where written from the global
  // one). Of free functions of the name in several namespaces, those of
  // that one. Java: where the caller's file imports the owner's class
  // from (CallLinker::java_import_package): the package of a single-type
  // import, or "*" and the project's packages its star imports open, one of
  // them being the platform's. "" for any other call, and in an older
  // store's evidence.
  std::string written_namespace;
  // The name is a type a declaration writes (a parameter's, a return's, a
  // field's), no call: only a type answers it, its link is a USES_TYPE
  // one, and in C and C++ only a type in a header the caller's file
  // includes (itself or through its headers) is the one meant.
  bool type_use = false;
  // Python: `obj.f()` on an object nothing types, where the caller's own
  // file holds a method `f`: that one is meant only when the file sees no
  // method of the name in any other file (of a test's fake stream and the
  // real one, either may be the object); the resolver decides.
  bool own_method = false;
  // Rust: the owner and the bases name traits, the bounds of a type
  // parameter the call is made on (`input.checkpoint()` of `Input:
  // Stream`): only a trait of the name answers, never a struct or enum of
  // the crate that bears it (combine's `buffered::Stream` beside its trait
  // `Stream`), whose own impls are not what a bound says runs.
  bool trait_owner = false;
  // C++: an entry of a constructor's initializer list (ParsedCall::
  // base_initializer); `owner` is the constructor's class. Only a base of
  // that class is called so.
  bool base_initializer = false;
  // Python `super().m()` in a class of several bases reaching other
  // files: each entry of `modules` (several in a row for one base bound
  // in two places; a base of the caller's file through its own module) is
  // one base's, in the order written. A base the project holds, its whole
  // hierarchy included, that lacks the method hands the call on to the
  // next; any other base ends the search, since it may define the method
  // itself.
  bool base_chain = false;
  // Java: a method reference (`reader::readLine`), which passes no
  // arguments the callee's overloads could be told apart by: of several,
  // none is meant with certainty. Says nothing of where on its own.
  bool method_reference = false;
  // And what its functional interface takes (ParsedCall::reference_counts):
  // the one overload answering it is meant.
  int reference_counts = 0;
  // Ruby: the call is made through the class object (`Gem::Platform.local`):
  // of the owner's singleton and instance methods of the name, the
  // singleton one runs.
  bool through_class = false;
  // C++: a bare call in a member of a class whose own file holds no member
  // of the name in the class or in any base the file defines; the owner
  // and bases (when any) are the classes of the hierarchy elsewhere. Where
  // those hold none either, the name is no member at all: a free or
  // namespace function, never another class's method.
  bool bare_in_class = false;
  // Java: a bare call in a class nested in another of the caller's file,
  // whose hierarchy (the owner and bases) goes on in other files, where an
  // enclosing class of the file defines a method of the name. Java takes
  // the nested class's inherited member first, then the enclosing
  // class's: where the owner's hierarchy lies whole in the project and
  // holds none, the enclosing classes of the caller's file are searched.
  bool enclosing_after = false;
  // C++: the object is a field of the caller's own object named bare in
  // the caller (`m_transform.getOrigin()`, the route's one hop): of a
  // method's `const` twins, the one the caller's `this` and the field's
  // declaration make it run.
  bool own_field = false;
  // How many arguments the call passes, where the language tells overloads
  // apart by it (Java, C++); -1 when not counted. Says nothing on its own:
  // a call with no other evidence stays the plain name match's (a C++
  // call keeps its count even so, for the choice among one file's
  // overloads: names_no_place).
  int arity = -1;
  // C++: what the arguments show of their types, one item per argument
  // joined by "," (overload_shapes.h): a literal's kind, "=" and a
  // variable's declared kind, "" unknown. Kept with a counted call only.
  std::string argument_kinds;
  // C++: the call is made on an object reached through fields from an
  // object of class `holder`, which another file declares (`state->
  // startup.close()` with `State* state`; `member.m()` in a method of a
  // class of a header). The resolver reads the fields' declared types with
  // the class; when it finds them, the last one's class decides, before
  // the rest of the evidence. A TypeScript route may start at a function
  // instead, whose name `holder` gives with "()" after it; a C++ one, at
  // the function `holder` when call_result_hop() is the first hop (its
  // arrow: whether the call goes on from the result through "->"). Go:
  // `holder` is a type as the caller's file writes it (`Request`,
  // `http.Request`), the fields possibly none (a call on a variable of a
  // type of the caller's own package); the resolver follows each field's
  // type in the file that declares it.
  std::string holder;
  std::vector<FieldHop> fields;
  // TypeScript: the object is tested by the function `guard` of the module
  // `guard_module` (as the caller's file imports it) (`if (isMap(x))
  // x.get()`): when the function's declared result is a type predicate on
  // its first parameter (or the module's variable of that name is written
  // with such a function type), that type's class holds the method,
  // before the rest of the evidence (which says what the object is when
  // the function is a plain boolean test). A route whose holder is
  // kGuardedBy ("?") starts at that type (`thing.data_.get()`), and is
  // no route when the guard says nothing.
  std::string guard;
  std::string guard_module;
  // C and C++: a name handed to a macro (ParsedCall::macro_argument,
  // "TEST_CASE:0"): the call runs only where the macro the caller's file
  // sees (itself or through its headers) calls that argument; elsewhere
  // it is no call, whatever the rest of the evidence finds.
  std::string macro_gate;
  // C: a bare name a function reads as a value (`current->pid`), which is
  // a call only where the caller's file sees it defined as an object-like
  // macro whose body calls (`#define current get_current()`): then it is
  // each call of that body; elsewhere (a local, a field, a global of
  // another file) it is nothing, never a function of the name.
  bool value_use = false;
  // C++: the head of a definition a macro makes (`TEST_F(Suite, Name) {
  // body }`, the test function): what the body of the macro the caller's
  // file sees calls runs there (a fixture's registration, the runner's
  // constructor); never a function of the macro's name.
  bool macro_head = false;
  // With a gate: the id of the caller's own file's entity the file found
  // for the name, which is the call's target once the gate lets it pass.
  std::string macro_target;

  bool empty() const {
    return modules.empty() && owner.empty() && bases.empty() && !decisive && !member && !loose_owner && !global &&
           !outside && !own_package && !type_use && !own_method && !base_initializer && !base_chain && !through_class &&
           holder.empty() && guard.empty() && macro_gate.empty() && !included_only && !value_use && !macro_head &&
           !enclosing_namespace && !trait_owner;
  }
  bool operator==(const CallEvidence&) const = default;
};

// One text for the pending call; "" for empty evidence.
std::string encode_call_evidence(const CallEvidence& evidence);
// Whether a text made by encode_call_evidence says nothing of where the
// callee is: "", or only how many arguments the call passes and of what
// kinds (a C++ call of a name another file defines). Such a call is a
// match by name, which the common-name filters still judge.
bool names_no_place(std::string_view text);
// Whether a text made by encode_call_evidence is a type's use (type_use),
// read from its flags alone.
bool is_type_use(std::string_view text);
// Likewise, whether it is a bare name's use as a value (value_use).
bool is_value_use(std::string_view text);
// The text every encoded evidence of a call through fields or on an object
// a guard tests holds, and no other does: a class's fields or a function's
// declared result that change mark those calls due again.
std::string_view field_route_mark();
// The first hop of a route that starts at what a function returns rather
// than at an object of a class (`auto x = make(); x.run()`: holder
// `make`, hops "()" then the fields after it): the function's declared
// return type is the type of the object the hops go on from.
std::string_view call_result_hop();

// A C++ class's fields and their declared types as written, one text kept
// with the class's node ("name type" split by ";", which no declared type
// holds; the store keeps no control characters), for calls through them
// from other files; "" when none.
std::string encode_field_types(const std::vector<std::pair<std::string, std::string>>& fields);
// The (name, type) pairs of a text made by encode_field_types.
std::vector<std::pair<std::string_view, std::string_view>> decode_field_types(std::string_view text);

// The evidence of a text made by encode_call_evidence; a text of another
// form (or "") gives empty evidence, so the plain name match decides.
CallEvidence decode_call_evidence(std::string_view text);

}  // namespace parser
