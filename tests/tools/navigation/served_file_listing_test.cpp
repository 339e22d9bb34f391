// code_files as the built `cvn mcp` serves it on a project with hidden
// folders and files (.github/, .vscode/, .eslintrc.js, src/.dot.py): the
// listing shows the files the index takes in and no other, also when the
// structure cache on disk was saved by a scan that listed hidden files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <thread>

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

// A restarted server answers from its stored graph while it looks for
// changes (made to take 20 s here, as on a large tree), before its
// structure cache is loaded: the listing then has the form and the files
// it has once the cache is there, so an agent reads one form throughout.
TEST_F(ServedFileListing, TheFirstListingOfARestartedServerHasTheFormOfTheLaterOnes) {
  EXPECT_EQ(served_listing(), kListing);
  // The status lines of this server alone: the log holds the first one's too.
  const fs::path log = root() / ".cvn" / "mcp.log";
  const std::size_t earlier_log = base::read_file(log).value_or("").size();
  mcp_testing::McpChild server(root(),
                               {{"HOME", (dir.path() / "home").string()}, {"CVN_SLOW_CHANGE_CHECK_MS", "20000"}});
  mcp_testing::open_session(server);
  auto status = [&] {
    const std::string logged = base::read_file(log).value_or("");
    return server.stderr_text() + logged.substr(std::min(earlier_log, logged.size()));
  };
  // The answers meanwhile end with the check's notice; what comes before it
  // is the listing.
  auto without_notice = [](const std::string& text) {
    return text.substr(0, text.find("\n\n[The graph is being checked against the tree ("));
  };
  const std::string answered = mcp_testing::call_text(server, 2, "code_files", "{}");
  // The call was answered before the cache was loaded, or it shows nothing.
  EXPECT_EQ(status().find("Structure cache ready"), std::string::npos) << status();
  EXPECT_NE(answered.find("\n[The graph is being checked against the tree ("), std::string::npos) << answered;
  const std::string first = without_notice(answered);
  EXPECT_EQ(first, kListing);
  const std::string paged = without_notice(mcp_testing::call_text(server, 3, "code_files", R"({"limit": 1})"));
  EXPECT_EQ(paged,
            "Files (2 of 2 total, 2 indexed, showing 1-1):\n\n  ✓ src/app.py [Python]\n"
            "\n... 1 more files (use offset=1 to see next page)\n");
  for (int look = 0; look < 1200 && status().find("Structure cache ready") == std::string::npos; ++look)
    std::this_thread::sleep_for(100ms);
  ASSERT_NE(status().find("Structure cache ready"), std::string::npos) << status();
  EXPECT_EQ(mcp_testing::call_text(server, 4, "code_files", "{}"), first);
  EXPECT_EQ(mcp_testing::call_text(server, 5, "code_files", R"({"limit": 1})"), paged);
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0) << server.stderr_text();
}

}  // namespace
