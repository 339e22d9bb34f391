// code_files as the built `cvn mcp` serves it on a project with hidden
// folders and files (.github/, .vscode/, .eslintrc.js, src/.dot.py): the
// listing shows the files the index takes in and no other, also when the
// structure cache on disk was saved by a scan that listed hidden files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <fstream>

#include "base/atomic_file.h"
#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kListing =
    "Files (2 of 2 total, 2 indexed, showing 1-2):\n\n"
    "  ✓ src/app.py [Python]\n"
    "  ✓ tools/b.ts [TypeScript]\n";

class ServedFileListing : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("project/src/app.py", "def main():\n    return helper()\n\n\ndef helper():\n    return 1\n");
    dir.write("project/tools/b.ts", "export const b = 2;\n");
    // Source by its name, every one below or named by a hidden component.
    dir.write("project/.github/workflows/check.py", "def ci():\n    pass\n");
    dir.write("project/.vscode/tasks.js", "module.exports = {};\n");
    dir.write("project/.eslintrc.js", "module.exports = {};\n");
    dir.write("project/src/.dot.py", "def dot():\n    pass\n");
    dir.write("project/src/.hidden/x.py", "def hidden():\n    pass\n");
    dir.write("project/tools/.config/a.ts", "export const a = 1;\n");
    dir.write("project/.husky/pre-commit", "#!/bin/sh\necho hi\n");
  }

  fs::path root() const { return dir.path() / "project"; }

  // The fast listing once the start-up index has written the graph.
  std::string served_listing() {
    mcp_testing::McpChild server(root(), {{"HOME", (dir.path() / "home").string()}});
    mcp_testing::open_session(server);
    std::string listing = mcp_testing::call_until_found(server, 2, "code_files", "{}", "2 indexed");
    server.close_stdin();
    EXPECT_EQ(server.wait_exit(), 0) << server.stderr_text();
    return listing;
  }

  testing_support::TempDir dir;
};

TEST_F(ServedFileListing, ListsOnlyWhatTheIndexTakesIn) {
  EXPECT_EQ(served_listing(), kListing);
}

// A cache saved before: its hidden entries are dropped on the next start,
// the other files keep their marks.
TEST_F(ServedFileListing, ACacheListingHiddenFilesIsScannedAgain) {
  EXPECT_EQ(served_listing(), kListing);
  const fs::path saved = root() / ".cvn" / "structure.json";
  auto text = base::read_file(saved);
  ASSERT_TRUE(text.has_value());
  nlohmann::json cache = nlohmann::json::parse(*text);
  ASSERT_TRUE(cache["files"].contains("./src/app.py")) << *text;
  // Listed as they are on disk, so that no entry looks changed.
  for (const char* hidden : {"./.github/workflows/check.py", "./src/.dot.py"}) {
    struct stat info {};
    ASSERT_EQ(::stat((root() / hidden).c_str(), &info), 0) << hidden;
    nlohmann::json entry = cache["files"]["./src/app.py"];
    entry["path"] = hidden;
    entry["size"] = info.st_size;
    entry["modified"] = info.st_mtim.tv_sec;
    entry["is_indexed"] = false;
    cache["files"][hidden] = entry;
  }
  std::ofstream(saved) << cache.dump(2);

  EXPECT_EQ(served_listing(), kListing);
}

}  // namespace
