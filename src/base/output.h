// Writing the program's results to standard output and notices to standard
// error. A write that fails because the reader went away (a closed pipe)
// raises a panic whose text says "Broken pipe (os error 32)"; the start-up
// panic hook turns that into a quiet exit with status 0, so `cvn list | head`
// behaves like any Unix filter. Other write failures are ignored.
#pragma once

#include <string_view>

#include <fmt/format.h>

#include "base/error.h"

namespace base {

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);

// For commands whose output is their result: any failure to write is an
// error, "failed printing to stdout: {reason}" (a closed pipe still ends
// the process quietly, as above).
Status write_stdout_checked(std::string_view text);

template <typename... A>
void print(fmt::format_string<A...> format, A&&... args) {
  write_stdout(fmt::format(format, std::forward<A>(args)...));
}

template <typename... A>
void eprint(fmt::format_string<A...> format, A&&... args) {
  write_stderr(fmt::format(format, std::forward<A>(args)...));
}

}  // namespace base
