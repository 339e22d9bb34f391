// The .c files watch_bench --tree edits on a tree, and their order: one
// choice, so that c_parse_bench can time the parse of exactly those files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "index/walk_filters.h"
#include "parse/file_graph.h"

namespace bench_tree {

// Every .c file under 64 kB that the index takes, sorted. Only files the
// index takes: an edit below a folder it leaves out (Linux's drivers/target,
// a name build output also goes by) is rightly never seen. Nor a file whose
// path folds into another's id stem (Linux's xt_dscp.c beside xt_DSCP.c):
// one of the two is stored under a stem of its own, where the bench's id
// for the new function would never be found.
inline std::vector<std::filesystem::path> edit_candidates(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  std::vector<fs::path> sources;
  std::map<std::string, int> files_of_stem;
  for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied)) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), root).string();
    if (indexing::should_skip_scan_path(relative, {}) || !indexing::should_index_path(relative, {})) continue;
    ++files_of_stem[graph::id_stem("./" + relative)];
    if (entry.path().extension() == ".c" && entry.file_size() < 64 * 1024) sources.push_back(entry.path());
  }
  std::erase_if(sources, [&](const fs::path& source) {
    return files_of_stem[graph::id_stem("./" + fs::relative(source, root).string())] > 1;
  });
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
