// Writing the program's results to standard output and notices to standard
// error. A write that fails because the reader went away (a closed pipe)
// raises a panic whose text says "Broken pipe (os error 32)"; the start-up
// panic hook turns that into a quiet exit with status 0, so `cvn list | head`
// behaves like any Unix filter. Other write failures are ignored.
#pragma once

#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/error.h"
#include "base/text.h"

namespace base {

void write_stdout(std::string_view text);
void write_stderr(std::string_view text);
// A notice built with names or texts from outside in it: its control
// characters escaped (see `eprint`), its final line end kept.
void write_stderr_escaped(std::string_view text);

// For commands whose output is their result: any failure to write is an
// error, "failed printing to stdout: {reason}" (a closed pipe still ends
// the process quietly, as above).
Status write_stdout_checked(std::string_view text);

template <typename... A>
void print(fmt::format_string<A...> format, A&&... args) {
  write_stdout(fmt::format(format, std::forward<A>(args)...));
}

namespace detail {

// A value of a notice as standard error shows it: a text with its control
// characters escaped (standard error of a server is its log file, and a
// file name holding a line feed must not start a log line of its own);
// anything else as it is. The format text itself is the program's and
// keeps its line ends.
template <typename T>
decltype(auto) shown_on_stderr(T&& value) {
  if constexpr (std::is_convertible_v<const std::remove_cvref_t<T>&, std::string_view>)
    return escape_controls(std::string_view(value));
  else
    return std::forward<T>(value);
}

}  // namespace detail

template <typename... A>
void eprint(fmt::format_string<A...> format, A&&... args) {
  write_stderr(fmt::vformat(fmt::string_view(format), fmt::make_format_args(detail::shown_on_stderr(args)...)));
}

}  // namespace base
