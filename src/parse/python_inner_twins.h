// Python definitions a function makes when it runs that share their name
// with another definition of their file:
//
//     class Quantity: ...                      # the module's attribute
//
//     def build_quantity_class(registry):
//         class Quantity(_Quantity): ...       # the function's own local
//         return Quantity
//
// An import of the module (`from pint.quantity import Quantity`) binds the
// module's attribute, never the function's local, whichever comes last in
// the file. The FILE node keeps the inner one's rows for the calls of
// other files. Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "parse/code_records.h"
#include "parse/python_version_branches.h"

namespace parser {

// The zero-based rows of each def or class made inside a function whose
// name a def or class outside every function of the file also has, in
// source order.
std::vector<RowSpan> python_inner_twins(const std::vector<ParsedEntity>& entities);

// The entry a Python FILE node keeps them in beside its module variables
// ("#inner 2133-2137"), and back; "" for none.
std::string encode_python_inner(const std::vector<RowSpan>& spans);
std::vector<RowSpan> decode_python_inner(std::string_view text);

}  // namespace parser
