// What `write_file_atomically` does with symbolic links and modes: a link
// whose target lies inside the caller's folder is written through and
// stays a link; a link leading out of it (or any link, when no folder is
// named) is refused and nothing outside changes; a mode that cannot be set
// is an error that leaves the old file; a pipe is written into, never
// replaced by a file.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

size_t entries_in(const fs::path& folder) {
  size_t count = 0;
  for (auto& entry : fs::directory_iterator(folder)) (void)entry, ++count;
  return count;
}

TEST(AtomicFileLinks, ALinkInsideTheFolderIsWrittenThroughAndStaysALink) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  dir.write("project/docs/AGENTS.md", "old");
  fs::create_directory_symlink("docs", root / "docs-link");
  fs::create_symlink("docs/AGENTS.md", root / "CLAUDE.md");
  // A chain: a link to a link to the file.
  fs::create_symlink("CLAUDE.md", root / "chain.md");

  ASSERT_TRUE(base::write_file_atomically(root / "CLAUDE.md", "new", {.links_within = root}));
  EXPECT_TRUE(fs::is_symlink(root / "CLAUDE.md"));
  EXPECT_EQ(*base::read_file(root / "docs" / "AGENTS.md"), "new");

  ASSERT_TRUE(base::write_file_atomically(root / "chain.md", "newer", {.links_within = root}));
  EXPECT_TRUE(fs::is_symlink(root / "chain.md"));
  EXPECT_EQ(*base::read_file(root / "docs" / "AGENTS.md"), "newer");
  EXPECT_EQ(entries_in(root / "docs"), 1u);  // no temporary sibling left

  // A plain file under a linked folder that stays inside is fine too.
  ASSERT_TRUE(base::write_file_atomically(root / "docs-link" / "notes.md", "n", {.links_within = root}));
  EXPECT_EQ(*base::read_file(root / "docs" / "notes.md"), "n");
}

TEST(AtomicFileLinks, ALinkLeadingOutsideIsRefusedAndNothingOutsideChanges) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  fs::create_directories(root);
  const fs::path keys = dir.write("home/.ssh/authorized_keys", "ssh-ed25519 AAAA user\n");
  fs::create_symlink(keys, root / "CLAUDE.md");
  fs::create_directory_symlink(dir.path() / "home" / ".ssh", root / ".cvn");
  // A dangling link out of the folder must not create a file there either.
  fs::create_symlink(dir.path() / "home" / "new-file", root / "dangling.md");

  struct Case {
    fs::path target;
    std::string names;
  };
  for (const Case& c : {Case{root / "CLAUDE.md", "symbolic link to " + keys.string()},
                        Case{root / ".cvn" / "authorized_keys", "outside"},
                        Case{root / "dangling.md", "symbolic link"}}) {
    auto written = base::write_file_atomically(c.target, "replaced", {.links_within = root});
    ASSERT_FALSE(written) << c.target;
    EXPECT_NE(written.error().one_line().find(c.target.string()), std::string::npos) << written.error().one_line();
    EXPECT_NE(written.error().one_line().find(c.names), std::string::npos) << written.error().one_line();
  }
  EXPECT_EQ(*base::read_file(keys), "ssh-ed25519 AAAA user\n");
  EXPECT_EQ(entries_in(dir.path() / "home" / ".ssh"), 1u);
  EXPECT_FALSE(fs::exists(dir.path() / "home" / "new-file"));
  EXPECT_TRUE(fs::is_symlink(root / "CLAUDE.md"));
}

TEST(AtomicFileLinks, WithoutAFolderALinkIsRefusedNotReplaced) {
  testing_support::TempDir dir;
  const fs::path real = dir.write("real.json", "{}");
  fs::create_symlink(real, dir.path() / "state.json");
  auto written = base::write_file_atomically(dir.path() / "state.json", "[]");
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().one_line().find("symbolic link"), std::string::npos);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "state.json"));
  EXPECT_EQ(*base::read_file(real), "{}");
}

int failing_mode_setter(int, mode_t) {
  errno = EPERM;
  return -1;
}

TEST(AtomicFileLinks, AModeThatCannotBeSetIsAnErrorAndKeepsTheOldFile) {
  testing_support::TempDir dir;
  const fs::path secret = dir.write("token", "old");
  base::set_mode_setter_for_testing(failing_mode_setter);
  auto written = base::write_file_atomically(secret, "new", {.mode = fs::perms(0600)});
  // Without an explicit mode the old one is only kept where possible.
  auto kept = base::write_file_atomically(dir.path() / "plain", "text");
  base::set_mode_setter_for_testing(nullptr);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().one_line().find("setting the mode 600"), std::string::npos) << written.error().one_line();
  EXPECT_EQ(*base::read_file(secret), "old");
  EXPECT_TRUE(kept);
  EXPECT_EQ(entries_in(dir.path()), 2u);
}

// `cvn export -o /dev/null` as root once replaced /dev/null with a regular
// file. A FIFO shows the same road without touching the machine's devices:
// it must stay a FIFO, its reader must get the text, and no sibling is left.
TEST(AtomicFileLinks, APipeIsWrittenIntoAndStaysAPipe) {
  testing_support::TempDir dir;
  const fs::path pipe = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
  auto reader = std::async(std::launch::async, [&] { return base::read_file(pipe); });
  const std::string_view parts[] = {"first ", "second"};
  ASSERT_TRUE(base::write_file_atomically(pipe, parts));
  auto read = reader.get();
  ASSERT_TRUE(read) << read.error().one_line();
  EXPECT_EQ(*read, "first second");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(entries_in(dir.path()), 1u);

  // A folder is refused, not replaced, and leaves nothing beside it.
  fs::create_directory(dir.path() / "folder");
  auto over_folder = base::write_file_atomically(dir.path() / "folder", "text");
  ASSERT_FALSE(over_folder);
  EXPECT_NE(over_folder.error().one_line().find("it is a folder"), std::string::npos) << over_folder.error().one_line();
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  EXPECT_EQ(entries_in(dir.path()), 2u);
}

}  // namespace

namespace {

// A rename replaces a file whatever its mode, and as root even an open for
// writing succeeds: a settings file the user locked with `chmod a-w` was
// rewritten (its read-only mode restored on the new content). It is now
// refused with the reason, its text kept and nothing left beside it; a file
// with any write bit is written as before.
TEST(AtomicFileLinks, AFileWithoutWriteBitsIsRefusedAndKept) {
  testing_support::TempDir dir;
  const fs::path locked = dir.write("settings.json", "{\"mine\": 1}");
  for (fs::perms mode : {fs::perms(0444), fs::perms(0400), fs::perms(0)}) {
    fs::permissions(locked, mode);
    auto written = base::write_file_atomically(locked, "{}");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().one_line(), "refusing to write " + locked.string() + ": it is read-only");
    fs::permissions(locked, fs::perms(0600));
    EXPECT_EQ(*base::read_file(locked), "{\"mine\": 1}");
    EXPECT_EQ(entries_in(dir.path()), 1u);
  }
  fs::permissions(locked, fs::perms(0464));
  ASSERT_TRUE(base::write_file_atomically(locked, "{}"));
  EXPECT_EQ(*base::read_file(locked), "{}");
}

}  // namespace
