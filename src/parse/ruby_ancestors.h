// The order Ruby looks a method up in a class's bases.
//
//     class Kid < Base
//       include Quiet
//       include Loud
//
// A method Kid does not define is Loud's, else Quiet's, else Base's (and
// up Base's own ancestors): the modules a class includes come before its
// superclass, the last included first, and one `include A, B` searches A
// before B. The walker writes a class's inheritance markers as it meets
// them (the superclass's on the class's own row, first; each include's on
// its statement's row); this puts them in the lookup order. Pure.
#pragma once

#include <string_view>
#include <vector>

#include "parse/code_records.h"

namespace parser {

// The bases of the class or module `name` (each marker's base as written),
// in lookup order, from the file's entities; a class reopened in the file
// gathers the markers of every body.
std::vector<std::string_view> ruby_bases_in_lookup_order(const std::vector<ParsedEntity>& entities,
                                                         std::string_view name);

}  // namespace parser
