// The names of a Python class's properties, kept beside its fields.
//
//     class BaseTest:
//         @property
//         def Context(self):
//             return zmq.Context
//
// `self.Context()` in an heir reads the attribute, which runs the getter,
// and then calls what the getter gave: the getter is never the call's
// target. The store's nodes keep no decorators, so the class's node keeps
// its properties as one entry of its field list ("#properties
// Context,loop", a name no field has), which the resolver reads with the
// fields. Pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace parser {

// The field list's entry name of the properties.
std::string_view python_property_field();

// The entry's text for these property names, in the order given; "" for
// none.
std::string encode_python_properties(const std::vector<std::string_view>& names);

// Whether the class's field list `fields` (as encode_field_types writes
// it) names `name` among its properties.
bool python_property_listed(std::string_view fields, std::string_view name);

}  // namespace parser
