// A callee text of bounded length. A call's callee is the text of what it
// calls, receiver included, so in a chain `a.b().c()...` each call holds the
// whole chain before it: a generated file with a chain of 20,000 calls made
// 20,000 texts of up to 80 KB (gigabytes, and minutes of linking). A text
// over the bound keeps its head and its tail, cut where a member access
// begins at the outer level, so it stays a chain of the same form rooted
// where the original was (`a.b().c()` + `.y().z` is `a.b().c().y().z`):
// what a receiver's type follows is the root and the last links, which a
// builder's methods or a fluent interface pass along unchanged. A text with
// no such place to cut is an expression no call target can come from (a
// function written in place and called); it keeps its first bytes.
// Pure; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace parser {

inline constexpr std::size_t kMaxCalleeBytes = 2048;

std::string bounded_callee(std::string_view callee);

}  // namespace parser
