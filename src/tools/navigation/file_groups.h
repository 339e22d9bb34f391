// How the listing tools name the files of the node list: by base name,
// short as the structure view and the dependency map show it, unless
// another file of the graph has that base name too (every package's
// `__init__.py`, `models.py` or `index.js`): such files are named by their
// path under the root, so that each is listed and counted on its own.
#pragma once

#include <string_view>

namespace handlers_core {

// The part of `file_path` after its last "/" (the whole path when it holds
// none; the empty text after a trailing "/").
std::string_view file_group_key(std::string_view file_path);

// The key a listing shows: file_group_key, or when `base_name_shared` the
// path without its "./".
std::string_view file_listing_key(std::string_view file_path, bool base_name_shared);

// True when `filter` is empty or `file_path` contains it (bytes, case
// sensitive): the `path` argument of the listing tools. A filter holding
// `*` or `?` is a glob over the project-relative path instead (`*` crosses
// folders, a leading `**/` may match none): agents sent here from a glob
// search pass one, which no path contains.
bool path_passes_filter(std::string_view file_path, std::string_view filter);

}  // namespace handlers_core
