// Parses a script's text into its syntax tree (ast.h).
//
// Every failure is "Syntax error at N. expected ..." with N the byte offset
// of the offending token. Nesting is bounded so hostile input cannot exhaust
// the stack.
#pragma once

#include <string_view>

#include "base/error.h"
#include "datalog/ast.h"

namespace datalog {

base::Result<Script> parse_script(std::string_view script);

}  // namespace datalog
