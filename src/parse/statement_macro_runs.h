// Lines of a function body that hold nothing but uses of capitals'
// macros, several to a line and no `;` between: Linux's
// `netdev_cmd_to_name` writes the cases of its switch as
//
//     switch (cmd) {
//     N(UP) N(DOWN) N(REBOOT) N(CHANGE) N(REGISTER) N(UNREGISTER)
//     N(CHANGEMTU) N(CHANGEADDR) ...
//     }
//
// with `N(val)` defined as `case NETDEV_##val: return "NETDEV_" #val;`.
// The grammar reads such a run as declarations gone wrong, and its
// recovery takes the whole function along (the function is lost). Ending
// each use with a `;` written over the white space after it makes each an
// empty statement to the grammar, which reads the function as it is.
// Every byte offset, row and column is kept.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace parser {

// The source with a `;` after each use of such a run (over the space
// after it, or the line's trailing white space, or the next line's
// indentation when that line is no directive); uses on lines outside a
// function body (an enum's or a struct's list, a file's top level, an
// argument list over lines) are left as written. None when nothing is
// changed.
std::optional<std::string> end_statement_macro_runs(std::string_view source);

}  // namespace parser
