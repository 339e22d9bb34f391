// The stored methods of one name and language, and the class a method's
// lines lie in: what the notes on a Ruby `initialize` and on a Python
// property read of the store, by point reads rather than the whole graph.
#pragma once

#include <string_view>
#include <vector>

#include "backend/backend.h"
#include "parse/language.h"

namespace handlers_core {

// The METHOD nodes named `name` in files of `language` that `file_hint`
// matches (all when the hint is empty); none when the store cannot say.
std::vector<backend::NodeRow> methods_named_in(const backend::Backend& graph, std::string_view name,
                                               parser::Language language, std::string_view file_hint);

// The innermost CLASS node of `rows` (one file's nodes) whose lines hold
// `method`; null for none.
const backend::NodeRow* innermost_class_of(const std::vector<backend::NodeRow>& rows, const backend::NodeRow& method);

}  // namespace handlers_core
