// Where a C++ class is written: the namespaces (and classes) around it.
// Two classes of one name in two namespaces (a generator's interface
// `grpc_generator::Service` beside a schema's generated `reflection::
// Service`) are one name to a match by name; a call on an object whose
// type is written with its namespace (`const grpc_generator::Service* s;
// s->name()`) means the one of that namespace. The scope rides with the
// class's node among its field types (one entry under class_scope_key(),
// which no field bears and older readers pass over), so a class in no
// namespace, the whole of a C tree included, stores nothing more.
#pragma once

#include <string>
#include <string_view>

namespace parser {

// The segment an unnamed namespace gives a class's scope: members of one
// are names of the namespace around it, and no written qualifier names
// it.
inline constexpr std::string_view kUnnamedNamespace = "(unnamed)";

// The key of the scope's entry among a class node's field types.
constexpr std::string_view class_scope_key() { return "::"; }

// Whether a type written with `qualifier` before its name (`grpc_generator`
// of `grpc_generator::Service`, `a::b` of `a::b::T`) may name a class
// written inside `scope` (ParsedEntity::cpp_scope): each of the
// qualifier's names is one of the scope's, in the same order. Inline
// namespaces (`a::T` of `a::v1::T`), the classes a nested class lies in
// and the namespaces around the caller's own (`b::T` written inside `a`)
// may stand between or before them. A leading "::" (the global namespace)
// is passed over. True for an empty qualifier or scope: nothing tells.
bool qualifier_names_scope(std::string_view qualifier, std::string_view scope);

// How deep a class written inside `scope` encloses a name written bare
// inside `context` (the scope of the class whose member declares the
// type, the class itself last): C++ looks the name up in `context`, then
// in each scope around it, so the deeper the class's scope the nearer.
// The number of names of `scope` where they begin `context`; 0 for a class
// of no known scope; -1 where `scope` is not around `context` at all.
int enclosing_depth(std::string_view scope, std::string_view context);

// The qualifier a C++ type as written puts before its class's name
// (`grpc_generator` of `const grpc_generator::Service*`, `a::b` of
// `::a::b::T&`); "" for a type named bare or through template arguments
// (`std::unique_ptr<a::T>`).
std::string_view written_qualifier(std::string_view type);

// The qualifier written before the class name `cls` where the type text
// `type` names it qualified, inside template arguments too (`gen` of
// `std::unique_ptr<const gen::Method>` for Method); "" otherwise.
std::string_view qualifier_before(std::string_view type, std::string_view cls);

}  // namespace parser
