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

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace parser {

// The segment an unnamed namespace gives a class's scope: members of one
// are names of the namespace around it, and no written qualifier names
// it.
inline constexpr std::string_view kUnnamedNamespace = "(unnamed)";

// The key of the scope's entry among a class node's field types.
constexpr std::string_view class_scope_key() { return "::"; }

// A C++ free function (one no class body holds) written inside a
// namespace keeps it the same way, as an entry under class_scope_key()
// after its declared result in the node's return_type column: "int;:: a::b"
// of `int f()` inside `namespace a::b {`, ":: start_trace" of a `void`
// one. Two functions of one name in two namespaces (`start_trace::mark`,
// `edit_trace::mark`) are then told apart where a call writes the
// namespace. A function the grammar sees in no namespace keeps nothing, as
// a class does: its namespace may be one a macro opens (`FMT_BEGIN_NAMESPACE`),
// so it is never ruled out; nor is a node of an older binary.
std::string with_function_scope(std::string_view result, std::string_view scope);

// The namespace a stored function's return_type text keeps; none where it
// keeps no entry.
std::optional<std::string_view> function_scope(std::string_view stored);

// The declared result part of such a text, without the entry.
std::string_view function_result(std::string_view stored);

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

// The file's `using namespace a::b;` lines ("a::b", the standard
// library's left out) and `using a::T;` lines ("a::T"), each once, in
// order, wherever they stand: each line is read alone, so one inside a
// block comment counts too (rare in practice).
void read_using_lines(std::string_view source, std::vector<std::string>& namespaces,
                      std::vector<std::string>& names);

// The text of CallEvidence::owner_lookup for a type named `type` written
// bare by a caller in `caller_scope`, in a file of these using lines.
std::string owner_lookup_text(std::string_view caller_scope, const std::vector<std::string>& namespaces,
                              const std::vector<std::string>& names, std::string_view type);

// How near C++ finds a class of `scope` from that lookup: the most names
// of its scope that begin the caller's (enclosing_depth), or all of them
// where its scope is one a using line opens or brings the type in from;
// 0 for a class of no known scope; -1 where none reaches it.
int lookup_depth(std::string_view scope, std::string_view lookup);

// A base written bare (`class Progress : public Subject`) is looked up as a
// bare type is, from the namespaces around the heir and through the file's
// using lines: its inheritance marker's node keeps that lookup in its
// return_type column, as ">" and the owner_lookup_text of the base's name
// ("" to store where the heir lies in no namespace and the file has no
// using line, where nothing tells). An older store's marker keeps nothing.
std::string base_lookup_text(std::string_view heir_scope, const std::vector<std::string>& namespaces,
                             const std::vector<std::string>& names, std::string_view base);
std::optional<std::string_view> stored_base_lookup(std::string_view stored);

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
