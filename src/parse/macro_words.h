// How C and C++ macros are named, for the readers that tell a macro in a
// declaration's head or a class body from the code around it.
#pragma once

#include <string_view>

namespace parser {

// Capitals, digits and underscores, two capitals at least, no digit first:
// how export, visibility, inline and class-body macros are named
// (`LEVELDB_EXPORT`, `GTEST_API_`, `ZMQ_FINAL`), never a member function.
bool is_macro_word(std::string_view word);

}  // namespace parser
