// The names a JavaScript or TypeScript package hands its users: what its
// entry files (`index.ts` and its kin) export, and what their re-exports
// (`export * from './tree'`, `export { Tree } from './tree'`, `export * as
// trees from './tree'`) bring in from other files, followed to any depth.
// A class exported from its own file but never re-exported by an entry is
// the package's own: its members are judged like any other.
//
// Reads the files it follows from disk; holds no state between calls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace handlers_quality {

class PackageInterface {
 public:
  // `files` are the project's stored paths ("./src/index.ts"); those named
  // index.<script ending> are the entries.
  PackageInterface(const std::filesystem::path& root, const std::vector<std::string_view>& files);

  // Whether users of the package reach `name` as `file` (a stored path)
  // exports it.
  bool hands_out(std::string_view file, std::string_view name) const;

 private:
  // By stored path: "*" for a file handed out whole, else the names.
  std::unordered_map<std::string, std::unordered_set<std::string>> handed_;
};

}  // namespace handlers_quality
