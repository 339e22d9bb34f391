// Confinement of outside paths to the project root.
#include "base/confine_path.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace base {
namespace {

namespace fs = std::filesystem;

// Builds a real folder tree with one link that leaves the root and one that stays inside, then
// sends a table of paths through confine_to_root and compares each answer with the resolved path
// or the refusal message. Names holding a NUL byte are tried apart from the table, as their
// refusal has a message of its own.
TEST(ConfineToRoot, KeepsPathsInsideAndRefusesTheRest) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "root";
  fs::create_directories(root / "src");
  std::ofstream(root / "src" / "a.rs") << "x";
  fs::create_directories(dir.path() / "outside");
  fs::create_symlink(dir.path() / "outside", root / "escape");
  fs::create_symlink(root / "src", root / "inner_link");
  // The calls get the root as it was made, the expectations its canonical form, so the test also
  // holds where the temporary folder lies behind a link.
  const fs::path real_root = fs::canonical(root);

  struct Case {
    fs::path path;
    std::optional<fs::path> expected;  // none: refused
  };
  // "src/../../root2/x" resolves to a sibling whose name begins with "root", which a plain text
  // prefix check would let through.
  const std::vector<Case> cases = {
      {"src/a.rs", real_root / "src/a.rs"},
      {"./src/../src/a.rs", real_root / "src/a.rs"},
      {"src/not/yet/there.rs", real_root / "src/not/yet/there.rs"},
      {root / "src/a.rs", real_root / "src/a.rs"},
      {"inner_link/a.rs", real_root / "src/a.rs"},
      {".", real_root},
      {"../outside", std::nullopt},
      {"src/../../root2/x", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"escape/file", std::nullopt},
      {"escape", std::nullopt},
  };
  for (const Case& c : cases) {
    auto confined = confine_to_root(root, c.path);
    if (c.expected) {
      ASSERT_TRUE(confined) << c.path << ": " << confined.error().message();
      EXPECT_EQ(*confined, *c.expected) << c.path;
    } else {
      ASSERT_FALSE(confined) << c.path << " gave " << *confined;
      EXPECT_EQ(confined.error().message(), "path is outside the project root");
    }
  }
  // The system would end the path at the NUL, at another file than named.
  for (const std::string named : {std::string("src/a.rs\0.txt", 14), std::string("\0", 1)}) {
    // The explicit lengths keep the NUL in the string.
    auto confined = confine_to_root(root, named);
    ASSERT_FALSE(confined);
    EXPECT_EQ(confined.error().message(), "path holds a NUL byte");
  }
}

}  // namespace
}  // namespace base
