// File node ids; see file_node_ids.h.
#include "parse/file_node_ids.h"

#include "parse/file_graph.h"

namespace graph {

std::array<std::string, 2> file_node_ids(std::string_view path) {
  std::string plain = node_id(path, parser::NodeKind::File, path);
  std::string separate = moved_id(plain, id_stem(path), separate_id_stem(path));
  return {std::move(plain), std::move(separate)};
}

bool is_file_node_id(std::string_view id, std::string_view path) {
  if (id == node_id(path, parser::NodeKind::File, path)) return true;
  // The separate stem's hash is only made for an id that may bear it.
  const std::string stem = id_stem(path);
  return id.starts_with(stem) && id.substr(stem.size()).starts_with("__p") && id == file_node_ids(path)[1];
}

}  // namespace graph
