// Copies of one header in one tree: a library's headers and its
// amalgamation (nlohmann's `include/` and `single_include/`), a vendored
// copy beside the original. A C++ file's build puts one include folder on
// its path, and the compiler takes the first copy found there; a file
// that saw every copy had its calls go to whichever class came first. See
// call_target_state.h.
#include <algorithm>
#include <string>
#include <vector>

#include "parse/import_bindings.h"
#include "store/call_target_state.h"

namespace call_targets {
namespace {

// The folder a header lies below as an include names it: `./include` of
// `./include/nlohmann/json.hpp` for `/nlohmann/json.hpp`.
std::string_view include_root(std::string_view header, std::string_view tail) {
  return header.substr(0, header.size() - tail.size());
}

bool holds(std::string_view folder, std::string_view file) {
  return file.size() > folder.size() && file.starts_with(folder) && file[folder.size()] == '/';
}

}  // namespace

void Resolver::State::keep_build_copies(std::vector<std::uint32_t>& copies, std::string_view includer,
                                        std::string_view tail) {
  // (C trees, Linux's among them, put several include folders on one path
  // on purpose, `include/` and `include/uapi/`: they are left as they were.)
  if (!is_cpp_source(includer)) return;
  auto keep_only = [&](auto&& kept_root) {
    std::vector<std::uint32_t> kept;
    for (std::uint32_t copy : copies)
      if (kept_root(include_root(header_paths()[copy], tail))) kept.push_back(copy);
    if (kept.empty() || kept.size() == copies.size()) return false;
    copies = std::move(kept);
    return true;
  };
  // The library's own headers include their siblings through its folder.
  if (keep_only([&](std::string_view root) { return holds(root, includer); })) return;
  // A copy nearer the includer than the others (a project's vendored copy
  // beside the code using it).
  std::size_t nearest = 0;
  for (std::uint32_t copy : copies) nearest = std::max(nearest, shared_folders(header_paths()[copy], includer));
  std::vector<std::uint32_t> near;
  for (std::uint32_t copy : copies)
    if (shared_folders(header_paths()[copy], includer) == nearest) near.push_back(copy);
  if (near.size() < copies.size()) {
    copies = std::move(near);
    return;
  }
  // The include folder the build must put on the path: one the headers'
  // own includes can only mean.
  if (!sole_include_roots_read) {
    sole_include_roots_read = true;
    for (const std::string& header : header_paths()) {
      const ImportsByFile::Bindings* found = imports.find(header);
      if (found == nullptr) continue;
      for (const ImportBinding& include : *found) {
        const parser::ModulePaths paths = parser::module_paths(parser::Language::C, include.module, header, include.quoted);
        if (paths.tails.empty() || std::ranges::any_of(paths.exact, [&](const std::string& exact) {
              return std::binary_search(header_paths().begin(), header_paths().end(), exact);
            }))
          continue;
        auto named = headers_by_name().find(file_name_of(include.module));
        if (named == headers_by_name().end()) continue;
        std::string_view root;
        bool sole = true;
        for (std::uint32_t index : named->second) {
          const std::string_view path = header_paths()[index];
          if (!path.ends_with(paths.tails.front()) || !build_tree(path).empty()) continue;
          const std::string_view here = include_root(path, paths.tails.front());
          if (!root.empty() && here != root) sole = false;
          root = here;
        }
        if (sole && !root.empty()) sole_include_roots.emplace(root);
      }
    }
  }
  keep_only([&](std::string_view root) { return sole_include_roots.contains(root); });
}

}  // namespace call_targets
