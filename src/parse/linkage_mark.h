// How a stored C++ signature says that its definition is a free function of
// an unnamed namespace: such a function has internal linkage, as a `static`
// one has, so no other file's call can reach it. The cross-file resolver reads the
// linkage from the signature (where `static` is written too), and a
// definition moved into or out of the namespace changes its signature,
// which relinks the calls into it.
//
// The mark is the namespace as written around the head: "namespace { int
// tally(int x)". Readers of the head's words (the declared return type)
// pass over it.
#pragma once

#include <string>
#include <string_view>

namespace parser {

// The signature of a free function inside an unnamed namespace.
std::string with_unnamed_namespace_mark(std::string_view signature);

bool has_unnamed_namespace_mark(std::string_view signature);

// The signature as the definition's head is written, without the mark.
std::string_view without_unnamed_namespace_mark(std::string_view signature);

// A Lua function declared `local` (`local function f(x)`, `local f =
// function(x)`) is stored with its head as written, which starts with
// `local`: only its own file's code sees it by that name, so no call of
// another file reaches it (but through the module it is handed out in).
bool is_lua_local_signature(std::string_view signature);

// A Lua function given as a table constructor's field (`{ get =
// function(self) ... end }`) is stored with that field's head (`get =
// function(self)`): it is reached through the table that holds it, never
// by its name alone from code that cannot tell which table it has.
bool is_lua_field_signature(std::string_view signature);

}  // namespace parser
