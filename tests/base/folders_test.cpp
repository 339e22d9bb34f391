// Making folders while other processes make the same ones: a folder that
// appears between two looks is no file in the way, and a file in the way is.
#include "base/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(MakeFolders, ManyMakingTheSameFoldersAtOnceAllSucceed) {
  testing_support::TempDir dir;
  for (int round = 0; round < 40; ++round) {
    const fs::path deep = dir.path() / std::to_string(round) / "cfg" / "cvn";
    std::vector<int> failed(12, 0);
    std::vector<std::thread> makers;
    for (std::size_t i = 0; i < failed.size(); ++i)
      makers.emplace_back([&, i] { failed[i] = base::make_folders(deep, fs::perms::owner_all) ? 0 : 1; });
    for (std::thread& maker : makers) maker.join();
    for (std::size_t i = 0; i < failed.size(); ++i) EXPECT_EQ(failed[i], 0) << "round " << round << " maker " << i;
    EXPECT_TRUE(fs::is_directory(deep));
  }
}

TEST(MakeFolders, AFileInTheWayIsNamed) {
  testing_support::TempDir dir;
  std::ofstream(dir.path() / "cfg") << "x";
  auto made = base::make_folders(dir.path() / "cfg" / "cvn", fs::perms::owner_all);
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().one_line().find("is not a folder"), std::string::npos) << made.error().one_line();
}

}  // namespace
