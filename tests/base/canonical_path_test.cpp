/*
 * Checks that an existing path is resolved through links and dots, and that one which cannot be
 * resolved comes back unchanged.
 */
#include "base/canonical_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

TEST(CanonicalOrSame, ResolvesLinksAndDotsOrKeepsThePath) {
  testing_support::TempDir dir;
  auto target = dir.write("real/file.txt", "x");
  std::filesystem::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  EXPECT_EQ(base::canonical_or_same(dir.path() / "link" / "file.txt"), target);
  EXPECT_EQ(base::canonical_or_same(dir.path() / "real" / "." / ".." / "real"), target.parent_path());
  EXPECT_EQ(base::canonical_or_same("no/such/thing"), std::filesystem::path("no/such/thing"));
  // The length 3 keeps the bytes from the NUL on; without it the string would end at "a".
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(base::canonical_or_same(with_nul).native(), with_nul);
}

}  // namespace
