// A source of Latin-1 comments is left out of the graph, as a file that is
// not UTF-8 text must be, and the user is told everywhere they look: the
// index run's summary, the file listing, a lookup of a name it defines,
// `cvn stats` and `cvn doctor`.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(LeftOutFiles, ALatinOneSourceIsNamedWithItsReasonWhereverTheUserLooks) {
  testing_support::TempDir dir;
  const fs::path root = dir.path() / "p";
  dir.write("p/src/good.py", "def ok():\n    return 1\n");
  dir.write("p/src/latin.py", "# caf\xe9 au lait\ndef latin_helper():\n    return 2\n");
  const std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  const std::string summary = "1 file left out of the graph: 1 not valid UTF-8 text (./src/latin.py)";
  {
    mcp_testing::McpChild child(root, env);
    mcp_testing::open_session(child);
    const std::string listing =
        mcp_testing::call_until_found(child, 2, "code_files", "{}", "✓ src/good.py", std::chrono::seconds(60));
    EXPECT_NE(listing.find("  src/latin.py [Python] — left out: not valid UTF-8 text\n"), std::string::npos)
        << listing;
    const std::string lookup = mcp_testing::call_text(child, 3, "code_get", R"({"name": "latin_helper"})");
    EXPECT_NE(lookup.find("'latin_helper' appears in 1 file the index left out as not valid UTF-8 text: "
                          "./src/latin.py. The graph holds none of its code; code_grep reads it. To index it, "
                          "save it as UTF-8."),
              std::string::npos)
        << lookup;
    // A name no left-out file holds gets no note.
    const std::string missing = mcp_testing::call_text(child, 4, "code_get", R"({"name": "nowhere_at_all"})");
    EXPECT_EQ(missing.find("left out"), std::string::npos) << missing;
    child.close_stdin();
    EXPECT_TRUE(child.wait_exit().has_value());
  }
  const std::string run_log = file_text(root / ".cvn/mcp.log");
  EXPECT_NE(run_log.find("Indexing complete: 1 files indexed\n" + summary + "\n"), std::string::npos) << run_log;

  const testing_support::CvnRun base{.cwd = root, .env = env};
  testing_support::CvnRun stats = base;
  stats.args = {"stats"};
  const auto stats_out = testing_support::run_cvn(stats);
  EXPECT_EQ(stats_out.exit_code, 0) << stats_out.stderr_text;
  EXPECT_NE(stats_out.stdout_text.find(summary + "\n"), std::string::npos) << stats_out.stdout_text;

  testing_support::CvnRun doctor = base;
  doctor.args = {"doctor", "--path", root.string()};
  const auto doctor_out = testing_support::run_cvn(doctor);
  EXPECT_NE(doctor_out.stdout_text.find("left out"), std::string::npos) << doctor_out.stdout_text;
  EXPECT_NE(doctor_out.stdout_text.find(summary), std::string::npos) << doctor_out.stdout_text;

  // Saved as UTF-8, the file is indexed on the next start and every
  // mention goes.
  dir.write("p/src/latin.py", "# caf\xc3\xa9 au lait\ndef latin_helper():\n    return 2\n");
  {
    mcp_testing::McpChild child(root, env);
    mcp_testing::open_session(child);
    const std::string listing = mcp_testing::call_until_found(child, 2, "code_files", "{}", "✓ src/latin.py",
                                                              std::chrono::seconds(60));
    EXPECT_EQ(listing.find("left out"), std::string::npos) << listing;
    child.close_stdin();
    EXPECT_TRUE(child.wait_exit().has_value());
  }
  const auto stats_after = testing_support::run_cvn(stats);
  EXPECT_EQ(stats_after.stdout_text.find("left out"), std::string::npos) << stats_after.stdout_text;
}

}  // namespace
