// The type a Rust method's impl block is for, read from the file's text:
// an inherent impl (`impl<K, V> IndexMap<K, V> { ... }`) is no node of the
// graph, so `IndexMap::insert_full` names a method only this text ties to
// its type. Pure over the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace parser {

// The last name of the self type of the impl block whose body directly
// holds `row` (zero-based): "IndexMap" of `impl<K, V, S> IndexMap<K, V, S>`
// and of `impl<K, V> fmt::Debug for IndexMap<K, V>`. "" when the row lies
// in no impl block's body (a free function, a trait's, one in a function).
std::string rust_impl_type_at(std::string_view text, std::int64_t row);

}  // namespace parser
