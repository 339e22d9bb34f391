// The walk of a folder tree on several threads: every folder returned is
// visited once, whichever thread takes it, and a visit that fails leaves
// out only the folders below it.
#include "index/parallel_folder_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

namespace {

using indexing::FolderToWalk;

// A tree of `depth` levels below the root, `width` folders in each.
std::vector<FolderToWalk> children_of(const FolderToWalk& folder, int width, std::size_t depth) {
  std::vector<FolderToWalk> below;
  if (std::count(folder.relative.begin(), folder.relative.end(), '/') + !folder.relative.empty() >=
      static_cast<long>(depth))
    return below;
  for (int i = 0; i < width; ++i) {
    const std::string name = "d" + std::to_string(i);
    const std::string relative = folder.relative.empty() ? name : folder.relative + "/" + name;
    below.push_back({folder.path / name, relative});
  }
  return below;
}

TEST(ParallelFolderWalk, VisitsEveryFolderOnceOnAnyNumberOfThreads) {
  for (std::size_t threads : {1u, 2u, 8u}) {
    std::mutex mutex;
    std::map<std::string, int> visits;
    indexing::walk_folders_in_parallel({{"/t", ""}}, threads, [&](const FolderToWalk& folder) {
      {
        std::lock_guard lock(mutex);
        ++visits[folder.relative];
      }
      return children_of(folder, 4, 4);
    });
    EXPECT_EQ(visits.size(), 1u + 4 + 16 + 64 + 256) << threads << " threads";
    for (const auto& [relative, count] : visits) EXPECT_EQ(count, 1) << relative;
  }
}

TEST(ParallelFolderWalk, AFailedVisitLeavesOutOnlyTheFoldersBelowIt) {
  std::mutex mutex;
  std::map<std::string, int> visits;
  indexing::walk_folders_in_parallel({{"/t", ""}}, 4, [&](const FolderToWalk& folder) {
    {
      std::lock_guard lock(mutex);
      ++visits[folder.relative];
    }
    if (folder.relative == "d1") throw std::runtime_error("unreadable");
    return children_of(folder, 3, 3);
  });
  EXPECT_EQ(visits.size(), 1u + 3 + 9 + 27 - 3 - 9);
  EXPECT_EQ(visits.count("d1"), 1u);
  EXPECT_EQ(visits.count("d1/d0"), 0u);
  EXPECT_EQ(visits.count("d2/d2/d2"), 1u);
}

TEST(ParallelFolderWalk, NothingToWalkReturnsAtOnce) {
  bool visited = false;
  indexing::walk_folders_in_parallel({}, 4, [&](const FolderToWalk&) {
    visited = true;
    return std::vector<FolderToWalk>{};
  });
  EXPECT_FALSE(visited);
}

}  // namespace
