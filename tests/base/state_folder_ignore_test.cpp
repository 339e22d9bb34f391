// The ignore file cvn puts in its own state folder: there from the moment
// any state write makes the folder, written when missing, a file already
// there left as it is, and a state folder that is a link refused with
// nothing written where it leads.
#include <filesystem>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "base/state_folder_ignore.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(StateFolderIgnore, WrittenOnceAndNeverOverAnExistingFileOrThroughALink) {
  testing_support::TempDir dir;
  const fs::path fresh = dir.path() / "fresh";
  fs::create_directories(fresh);
  ASSERT_TRUE(base::keep_state_folder_out_of_git(fresh));
  EXPECT_EQ(base::read_file(fresh / ".cvn" / ".gitignore").value_or(""), base::kStateFolderIgnoreText);

  const fs::path born = dir.path() / "born";
  fs::create_directories(born);
  ASSERT_TRUE(base::write_state_file(born, "plans/a.json", "{}"));
  EXPECT_EQ(base::read_file(born / ".cvn" / ".gitignore").value_or(""), base::kStateFolderIgnoreText);
  EXPECT_FALSE(fs::exists(born / ".cvn" / ".gitignore.tmp"));

  const fs::path own = dir.path() / "own";
  fs::create_directories(own / ".cvn");
  base::write_file_atomically(own / ".cvn" / ".gitignore", "!policy.toml\n").value();
  ASSERT_TRUE(base::keep_state_folder_out_of_git(own));
  EXPECT_EQ(base::read_file(own / ".cvn" / ".gitignore").value_or(""), "!policy.toml\n");

  const fs::path planted = dir.path() / "planted";
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(planted);
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, planted / ".cvn");
  auto refused = base::keep_state_folder_out_of_git(planted);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message().find("symbolic link"), std::string::npos) << refused.error().message();
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
