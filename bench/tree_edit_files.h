// The .c files watch_bench --tree edits on a tree, and their order: one
// choice, so that c_parse_bench can time the parse of exactly those files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "index/walk_filters.h"

namespace bench_tree {

// Every .c file under 64 kB that the index takes, sorted. Only files the
// index takes: an edit below a folder it leaves out (Linux's drivers/target,
// a name build output also goes by) is rightly never seen.
inline std::vector<std::filesystem::path> edit_candidates(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied))
    if (entry.is_regular_file() && entry.path().extension() == ".c" && entry.file_size() < 64 * 1024) {
      const std::string relative = fs::relative(entry.path(), root).string();
      if (!indexing::should_skip_scan_path(relative, {}) && indexing::should_index_path(relative, {}))
        sources.push_back(entry.path());
    }
  std::sort(sources.begin(), sources.end());
  return sources;
}

// The file edited in `round` of a run that starts at `first`: a stride
// prime to any tree's count spreads the edits over the tree.
inline const std::filesystem::path& edited_in_round(const std::vector<std::filesystem::path>& sources,
                                                    std::size_t round, std::size_t first) {
  return sources[(round * 7919 + first) % sources.size()];
}

}  // namespace bench_tree
