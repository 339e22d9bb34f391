// The classes a Python class's body defines, kept beside its fields.
//
//     class Exchange:
//         class Bind: ...
//     class Queue:
//         class Bind: ...
//
// The graph keeps a nested class by its own name, as a class of its file,
// so `methods.Exchange.Bind(..)` could not tell Exchange's `Bind` from
// Queue's. The outer class's node lists the classes its body holds, by
// name and start row, as one entry of its field list ("#nested
// Bind:5,BindOk:12", a name no field has), which the resolver reads with
// the fields. Pure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parser {

// The field list's entry name of the nested classes.
std::string_view python_nested_classes_field();

// The entry's text for classes by name and start row, in the order given;
// "" for none.
std::string encode_python_nested_classes(const std::vector<std::pair<std::string_view, std::uint64_t>>& nested);

// The entry's text in a class's whole field list `fields` ("" where it
// has none).
std::string_view python_nested_classes_entry(std::string_view fields);

// Whether the entry's text `listed` holds the class `name` at `row`; with
// `row` 0 (a node whose id keeps no row: the only class of its name in
// its file), the name alone decides.
bool python_nested_class_listed(std::string_view listed, std::string_view name, std::uint64_t row);

}  // namespace parser
