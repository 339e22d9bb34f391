// The ids a file's FILE node may bear. The graph builder keys it
// node_id(path, FILE, path); a file whose plain id stem another path holds
// (paths that clean alike: `sound/ac97_codec.h` and `sound/ac97/codec.h`)
// bears the same under graph::separate_id_stem instead. A reader that
// knows a file by its node's key must take either: one that took the plain
// key alone would not see such a file, though the index that wrote it does.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace graph {

// The plain id, then the separate one.
std::array<std::string, 2> file_node_ids(std::string_view path);

// Whether `id` is one of file_node_ids(path).
bool is_file_node_id(std::string_view id, std::string_view path);

}  // namespace graph
