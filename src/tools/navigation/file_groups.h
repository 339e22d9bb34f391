// How the listing tools name and group the files of the node list: the
// group key is a file's base name, so files of the same name in different
// folders share one group (the structure view and the dependency map show
// short keys, not paths).
#pragma once

#include <string_view>

namespace handlers_core {

// The part of `file_path` after its last "/" (the whole path when it holds
// none; the empty text after a trailing "/").
std::string_view file_group_key(std::string_view file_path);

// True when `filter` is empty or `file_path` contains it (bytes, case
// sensitive): the `path` argument of the listing tools. A filter holding
// `*` or `?` is a glob over the project-relative path instead (`*` crosses
// folders, a leading `**/` may match none): agents sent here from a glob
// search pass one, which no path contains.
bool path_passes_filter(std::string_view file_path, std::string_view filter);

}  // namespace handlers_core
