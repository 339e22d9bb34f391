// The .c files watch_bench --tree edits on a tree, and their order: one
// choice, so that c_parse_bench can time the parse of exactly those files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "index/directory_scan.h"
#include "parse/file_graph.h"

namespace bench_tree {

// Every .c file under 64 kB that the index takes, sorted. Only files the
// index takes, by its own walk: an edit below a folder it leaves out
// (Linux's drivers/target, a name build output also goes by; a folder the
// tree's .gitignore names, as its "tags" for ctags files takes in
// tools/testing/selftests/arm64/tags) is rightly never seen. Nor a file
// whose path folds into another's id stem (Linux's xt_dscp.c beside
// xt_DSCP.c): one of the two is stored under a stem of its own, where the
// bench's id for the new function would never be found.
inline std::vector<std::filesystem::path> edit_candidates(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const indexing::ScanResult scanned = indexing::scan_tree(root, indexing::WalkOptions{});
  std::map<std::string, int> files_of_stem;
  for (const indexing::WalkedFile& file : scanned.walked) ++files_of_stem[graph::id_stem(file.key)];
  std::vector<fs::path> sources;
  for (const indexing::WalkedFile& file : scanned.walked)
    if (file.disk_path.extension() == ".c" && file.stamp.size < 64 * 1024 && files_of_stem[graph::id_stem(file.key)] == 1)
      sources.push_back(file.disk_path);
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
