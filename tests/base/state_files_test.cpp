// The files cvn keeps under a project's `.cvn`: a link planted anywhere on
// the way (the folder itself, a folder inside it, the file) is refused by
// every kind of access with an error naming it, and nothing outside the
// project is read or changed; what is created gets 0700 and 0600 whatever
// the umask. Also the escaping of logged texts and folder making.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/state_files.h"
#include "base/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Exercises the state file calls on real temporary folders and judges them by what ends up on
// disk: contents, link targets and permission bits. The link test pairs each planted link with
// each access in a fresh folder, so no pair sees what an earlier one left. mode_of uses lstat, so
// a link would report its own mode and not its target's, and masks with 07777 to drop the file
// type bits, which makes results comparable with 0700 or 0600.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the umask for one scope.
struct Umask {
  // umask returns the mask it replaces, so this one call both sets the new mask and saves what the
  // destructor puts back. The mask belongs to the whole process, so scopes must end in reverse
  // order of their start.
  explicit Umask(mode_t mask) : old(::umask(mask)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

TEST(StateFiles, ALinkAnywhereOnTheWayIsRefusedByEveryAccess) {
  struct Plant {
    std::string what;
    std::function<void(const fs::path& root, const fs::path& outside)> make;
    std::string refused;  // the path the error names, relative to the root
  };
  const std::vector<Plant> plants = {
      {"the folder", [](auto& root, auto& outside) { fs::create_directory_symlink(outside, root / ".cvn"); }, ".cvn"},
      {"a folder inside",
       [](auto& root, auto& outside) {
         fs::create_directories(root / ".cvn");
         fs::create_directory_symlink(outside, root / ".cvn" / "logs");
       },
       ".cvn/logs"},
      {"the file",
       [](auto& root, auto& outside) {
         fs::create_directories(root / ".cvn" / "logs");
         fs::create_symlink(outside / "secret", root / ".cvn" / "logs" / "app.log");
       },
       ".cvn/logs/app.log"},
      {"a dangling file link",
       [](auto& root, auto& outside) {
         // The target does not exist, so an open with O_CREAT that followed the link would make
         // `new-file` in the outside folder, and the entry count below would become 2.
         fs::create_directories(root / ".cvn" / "logs");
         fs::create_symlink(outside / "new-file", root / ".cvn" / "logs" / "app.log");
       },
       ".cvn/logs/app.log"},
  };
  const fs::path rel = "logs/app.log";
  using Access = std::function<base::Status(const fs::path&)>;
  const std::vector<std::pair<std::string, Access>> accesses = {
      {"append", [&](auto& root) { return base::append_state_file(root, rel, "line\n"); }},
      {"write", [&](auto& root) { return base::write_state_file(root, rel, "text"); }},
      {"read",
       [&](auto& root) -> base::Status {
         // The text itself is dropped: the wrapper only passes on success or the error, so that
         // every access fits the one signature.
         auto text = base::read_state_file(root, rel);
         if (!text) return std::unexpected(text.error());
         return {};
       }},
      {"open",
       [&](auto& root) -> base::Status {
         auto fd = base::open_state_file(root, rel, O_RDWR | O_CREAT);
         if (!fd) return std::unexpected(fd.error());
         ::close(*fd);
         return {};
       }},
      {"path",
       [&](auto& root) -> base::Status {
         // This call only yields a path, yet it must refuse a link too, since a caller would go on
         // to use the path.
         auto path = base::state_path(root, rel);
         if (!path) return std::unexpected(path.error());
         return {};
       }},
  };
  for (const Plant& plant : plants) {
    for (const auto& [name, access] : accesses) {
      testing_support::TempDir dir;
      const fs::path root = dir.path() / "project";
      const fs::path outside = dir.path() / "home";
      fs::create_directories(root);
      dir.write("home/secret", "ssh-ed25519 AAAA user\n");
      plant.make(root, outside);
      auto done = access(root);
      // Must stop the test here, because error() may not be called on a result that holds a value.
      ASSERT_FALSE(done) << plant.what << " / " << name;
      // The error has to name the link itself and not the file asked for: with `.cvn/logs`
      // planted, the request is for `logs/app.log` but the message names `.cvn/logs`.
      EXPECT_NE(done.error().one_line().find("refusing " + (root / plant.refused).string() + ": it is a symbolic link"),
                std::string::npos)
          << plant.what << " / " << name << ": " << done.error().one_line();
      EXPECT_EQ(*base::read_file(outside / "secret"), "ssh-ed25519 AAAA user\n") << plant.what << " / " << name;
      size_t entries = 0;
      // The walk is recursive, so folders made through a link count as well: a followed `.cvn`
      // link could leave `logs` and `logs/app.log` beside `secret`, 3 entries in place of 1.
      for (auto& entry : fs::recursive_directory_iterator(outside)) (void)entry, ++entries;
      EXPECT_EQ(entries, 1u) << plant.what << " / " << name << ": something was made outside";
    }
  }
}

TEST(StateFiles, CreatedFoldersAndFilesAreTheUsersOnlyWhateverTheUmask) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  fs::create_directories(root);
  // A zero mask removes no bits, so a file or folder created with wide permissions would keep them
  // and show below. The project folder is made before this, as its own mode is not under test.
  Umask open_to_all(0);
  ASSERT_TRUE(base::append_state_file(root, "logs/app.log", "one\n"));
  ASSERT_TRUE(base::append_state_file(root, "logs/app.log", "two\n"));
  ASSERT_TRUE(base::write_state_file(root, "deep/er/state.json", "{}"));
  EXPECT_EQ(*base::read_state_file(root, "logs/app.log"), "one\ntwo\n");
  EXPECT_EQ(mode_of(root / ".cvn"), 0700u);
  EXPECT_EQ(mode_of(root / ".cvn" / "logs"), 0700u);
  EXPECT_EQ(mode_of(root / ".cvn" / "deep" / "er"), 0700u);
  EXPECT_EQ(mode_of(root / ".cvn" / "logs" / "app.log"), 0600u);
  EXPECT_EQ(mode_of(root / ".cvn" / "deep" / "er" / "state.json"), 0600u);
  // The returned path is the full one, with `.cvn` put between the root and the relative part.
  auto folder = base::make_state_folder(root, "objects/aa");
  ASSERT_TRUE(folder);
  EXPECT_EQ(*folder, root / ".cvn" / "objects" / "aa");
  EXPECT_EQ(mode_of(*folder), 0700u);

  // A missing file reads as missing, with the usual words; nothing is made.
  auto missing = base::read_state_file(root, "none/such.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().one_line(), "reading " + (root / ".cvn/none/such.json").string() + ": No such file or directory");
  EXPECT_FALSE(fs::exists(root / ".cvn" / "none"));
  // A path that climbs out is not a state file at all.
  EXPECT_FALSE(base::state_path(root, "../outside"));
}

// A project folder removed (or renamed) while a server still runs: its
// state is not written, and the folder is not made again with a `.cvn`
// in it by every access that creates.
TEST(StateFiles, AProjectFolderThatIsGoneIsNotMadeAgain) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "project";
  using Write = std::function<bool()>;
  // The calls return different result types; each wrapper reduces its own to whether it succeeded.
  const std::pair<const char*, Write> writes[] = {
      {"write", [&] { return base::write_state_file(root, "structure.json", "{}").has_value(); }},
      {"append", [&] { return base::append_state_file(root, "mcp.log", "line\n").has_value(); }},
      {"folder", [&] { return base::make_state_folder(root, "plans").has_value(); }},
      {"open", [&] {
         auto fd = base::open_state_file(root, "daemon.log", O_WRONLY | O_APPEND | O_CREAT);
         if (fd) ::close(*fd);
         return fd.has_value();
       }},
  };
  for (const auto& [what, write] : writes) {
    EXPECT_FALSE(write()) << what;
    // Checked after each call and not once at the end, so the message names the call that made the
    // folder.
    EXPECT_FALSE(fs::exists(root)) << what << " made the project folder again";
  }
  // The same calls must succeed once the folder exists, which shows that the refusals came from
  // the missing folder and not from the arguments.
  fs::create_directories(root);
  for (const auto& [what, write] : writes) EXPECT_TRUE(write()) << what;
}

TEST(StateFiles, MakeFoldersGivesEveryNewFolderItsModeWhateverTheUmask) {
  testing_support::TempDir dir;
  // The two masks fail in opposite ways: 0 would let extra bits through, while 077 would cut a
  // requested 0755 down to 0700. The decimal mask in the name gives the rounds separate folders,
  // `mask0` and `mask63`.
  for (mode_t mask : {mode_t{0}, mode_t{077}}) {
    Umask umask(mask);
    const fs::path base_folder = dir.path() / ("mask" + std::to_string(mask));
    ASSERT_TRUE(base::make_folders(base_folder / "a" / "b", base::kPrivateFolderMode));
    // The trailing slash makes the last path element empty; the folder `d` must still get the
    // requested mode. The parent exists by now, so it keeps the 0700 of the first call.
    ASSERT_TRUE(base::make_folders(base_folder / "c" / "d/", base::kProjectFolderMode));
    EXPECT_EQ(mode_of(base_folder), 0700u);
    EXPECT_EQ(mode_of(base_folder / "a" / "b"), 0700u);
    EXPECT_EQ(mode_of(base_folder / "c" / "d"), 0755u);
    // An existing folder keeps its mode.
    ::chmod((base_folder / "a").c_str(), 0750);
    ASSERT_TRUE(base::make_folders(base_folder / "a", base::kPrivateFolderMode));
    EXPECT_EQ(mode_of(base_folder / "a"), 0750u);
  }
  dir.write("file", "x");
  // The error gives both the folder asked for and the part of the path that stands in the way.
  auto over_a_file = base::make_folders(dir.path() / "file" / "sub", base::kPrivateFolderMode);
  ASSERT_FALSE(over_a_file);
  EXPECT_EQ(over_a_file.error().one_line(),
            "creating " + (dir.path() / "file" / "sub").string() + ": " + (dir.path() / "file").string() + " is not a folder");
}

TEST(LogText, ControlCharactersAreEscapedAndEverythingElseKept) {
  struct Case {
    std::string given, shown;
  };
  // The NUL case passes its length, 5, because construction from a plain literal would stop at the
  // NUL. The bytes C2 9B are one code point, U+009B, and come out as one escape. Backslashes are
  // kept single, so the escaped text cannot always be turned back into the original.
  for (const Case& c : {Case{"plain/path.py", "plain/path.py"},
                        Case{"z\nssh-ed25519 AAAA evil\n#.py", "z\\nssh-ed25519 AAAA evil\\n#.py"},
                        Case{"a\rb\tc", "a\\rb\\tc"},
                        Case{std::string("nul\0x", 5), "nul\\0x"},
                        Case{"esc\x1b[31mred\x7f", "esc\\u{1b}[31mred\\u{7f}"},
                        Case{"c1\xc2\x9b" "2J", "c1\\u{9b}2J"},
                        Case{"caf\xc3\xa9 \"q\" back\\slash", "caf\xc3\xa9 \"q\" back\\slash"}})
    EXPECT_EQ(base::escape_controls(c.given), c.shown) << c.given;
}

}  // namespace
