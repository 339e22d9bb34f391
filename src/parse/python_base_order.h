// The order a Python class writes its bases in, kept beside its fields.
//
//     class MultiDiGraph(MultiGraph, DiGraph): ...
//
// A method the class does not define is the first base's in that order
// (its MRO), so `MultiDiGraph().add_edges_from()` runs MultiGraph's, not
// DiGraph's. The store's links of a class to its bases come back in no
// written order, so the class's node keeps the order as one entry of its
// field list ("#bases MultiGraph,DiGraph", a name no field has), which
// the resolver reads with the fields. Pure.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parser {

// The field list's entry name of the bases' order.
std::string_view python_base_order_field();

// The entry's text for bases by the names their links keep (each one's
// last name), in the order written; "" for fewer than two.
std::string encode_python_base_order(const std::vector<std::string_view>& bases);

// `bases` (names as their links keep them) put in the order the entry of
// the class's field list `fields` gives; a name it does not list keeps
// its place after those it does, and no entry changes nothing.
void order_python_bases(std::string_view fields, std::vector<std::string>& bases);

}  // namespace parser
