// Calls a macro makes of the names its invocation passes: Cppcheck's tests
// list their cases as `TEST_CASE(parses);` in `run()`, where `fixture.h`
// defines `#define TEST_CASE(NAME) do { if (prepareTest(#NAME)) { NAME(); }
// } while (false)`. The walker sees a call of `TEST_CASE` only; the call
// that runs is `parses()`. Which macro the call sees is another file's to
// say, so each name passed to a macro-like invocation is recorded as a
// call of its own, marked with the macro and the argument's place, and
// the resolver links it only where the macro seen there calls that
// argument (header_macros.h, argument_calling_macros). Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parse/code_records.h"

namespace parser {

// Appends, for each call of `calls` made in a function whose callee is
// written as a macro is (a name without a lower-case letter), or is one
// of `own_calling` ("NAME:place", the file's own argument_calling_macros:
// Linux's `indirect_call_gro_receive_l4(tcp6_gro_receive, ..)` is
// written as a function is), or whose invocation's result is called
// (`guard(mutex)(&lock)`, a name its macro may paste) or that a statement
// follows as a loop's body does (`scoped_guard(mutex, &lock) { .. }`, its
// macro a `for` whose head pastes the name; not a `for_each` loop's, whose
// macro is read as a loop), and for each
// argument of its invocations on that line of `source` that is a bare
// name with one (a function's, as functions are written, never a
// constant's), a call of that name from the same caller at the line the
// argument is written on, its `macro_argument` set.
void add_macro_argument_calls(std::vector<ParsedCall>& calls, std::string_view source, std::string_view file_path,
                              const std::vector<std::string>& own_calling = {});

// C: marks each call written inside an argument of a call of a macro of
// capitals by the same caller (ParsedCall::in_macro_argument), where the
// name is written so once on its line.
void mark_calls_in_macro_arguments(std::vector<ParsedCall>& calls, std::string_view source);

}  // namespace parser
