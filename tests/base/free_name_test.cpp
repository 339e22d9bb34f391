// `first_free_name`: the wanted name, else the first numbered one free; a
// dangling link holds its name too, so a copy never lands through it.
#include <gtest/gtest.h>

#include "base/free_name.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FirstFreeName, TakenNamesAndLinksAreSkipped) {
  testing_support::TempDir dir;
  const fs::path wanted = dir.path() / "config.toml.bak";
  EXPECT_EQ(base::first_free_name(wanted), wanted);
  dir.write("config.toml.bak", "mine");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "config.toml.bak.2");
  EXPECT_EQ(base::first_free_name(wanted), dir.path() / "config.toml.bak.3");
  for (int n = 3; n <= 100; ++n) dir.write("config.toml.bak." + std::to_string(n), "");
  EXPECT_EQ(base::first_free_name(wanted), std::nullopt);
}

}  // namespace
