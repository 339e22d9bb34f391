// The one form of every file path stored in the structure cache, the index
// state and the keys derived from them: relative to the project root with a
// "./" prefix ("./src/a.py"), whatever the process's working directory.
//
// The indexing code converts once where a path enters (the walk, file-system
// events, user input) and passes keys read from older documents through
// here, so that documents written in the older forms (root-joined
// "/home/u/p/src/a.py", bare root-relative "src/a.py") keep matching.
// Pure text work: nothing is looked up on disk.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace indexing {

// `path` absolute and under `root`: "./" and the remainder ("." for the root
// itself). Absolute outside the root: the whole path, unchanged. Relative:
// taken as relative to the root, lexically normalised, with "./" prefixed;
// one that climbs out of the root ("../x") is returned normalised without
// the prefix. A path relative to some other working directory must be made
// absolute by the caller first. `root` is expected to be absolute.
std::string stored_path_form(std::string_view path, const std::filesystem::path& root);

}  // namespace indexing
