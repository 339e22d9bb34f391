// The names C and C++ give numbers and characters without any project's
// help: the built-in arithmetic types and the standard library's integer
// typedefs of <cstdint> and <cstddef>.
#pragma once

#include <string_view>

namespace parser {

// Whether `name` (one word, no `std::`) is such a type: `int`, `double`,
// `size_t`, `uint64_t`, `int_fast16_t`, `char32_t`, ... Written as a call,
// `uint64_t(x)` converts a value; it runs no function of the project.
bool is_cpp_number_type(std::string_view name);

}  // namespace parser
