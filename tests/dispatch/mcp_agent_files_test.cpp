// What `cvn mcp` does to the agent client's files before it serves, over
// its real pipes: CLAUDE.md only when missing, the project hooks only for a
// project that had its `.cvn` folder before this launch and no settings
// file, and stale entries tidied out of the user's settings.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"
#include "workspace/agent_instructions.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string slurp(const fs::path& file) { return base::read_file(file).value_or("<missing>"); }

// Starts the server, waits for its answer to `initialize` (the start-up
// steps are done by then) and ends it.
void serve_once(const fs::path& root, const fs::path& home, bool quiet_review) {
  mcp_testing::McpChild server(root, {{"HOME", home.string()}}, {"--no-watch"}, {.quiet_review = quiet_review});
  server.send(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}}.dump());
  auto answer = server.receive(std::chrono::seconds(30));
  ASSERT_TRUE(answer) << server.stderr_text();
  server.close_stdin();
  EXPECT_EQ(server.wait_exit(), 0) << server.stderr_text();
}

TEST(McpAgentFiles, ClaudeMdAndHooksAppearOnlyUnderTheirConditions) {
  testing_support::TempDir dir;
  const fs::path home = dir.path() / "home";
  fs::create_directories(home);
  struct Case {
    const char* name;
    bool had_cvn, had_claude_md, had_settings;
  };
  const Case cases[] = {
      {"fresh", false, false, false},
      {"workspace", true, true, false},
      {"configured", true, false, true},
  };
  for (const Case& c : cases) {
    const fs::path root = dir.path() / c.name;
    fs::create_directories(root);
    if (c.had_cvn) fs::create_directories(root / ".cvn");
    if (c.had_claude_md) {
      ASSERT_TRUE(base::write_file_atomically(root / "CLAUDE.md", "mine\n"));
    }
    if (c.had_settings) {
      ASSERT_TRUE(base::write_file_atomically(root / ".claude/settings.json", "{\"x\": 1}"));
    }
    // The dead-code review fixture would create `.cvn` before the launch.
    serve_once(root, home, c.had_cvn);

    EXPECT_EQ(slurp(root / "CLAUDE.md"), c.had_claude_md ? "mine\n" : std::string(workspace::CLAUDE_MD_TEMPLATE))
        << c.name;
    const std::string settings = slurp(root / ".claude/settings.json");
    if (c.had_settings) {
      EXPECT_EQ(settings, "{\"x\": 1}") << c.name;
    } else if (c.had_cvn) {
      EXPECT_NE(settings.find(" hook recall-nudge # corvane-hooks"), std::string::npos) << c.name << settings;
    } else {
      EXPECT_FALSE(fs::exists(root / ".claude")) << c.name;
    }
  }
  // A second start of the fresh project: it has `.cvn` now, so it gets the
  // hooks.
  serve_once(dir.path() / "fresh", home, true);
  EXPECT_TRUE(fs::exists(dir.path() / "fresh/.claude/settings.json"));
}

TEST(McpAgentFiles, StaleUserEntriesAreTidiedAtStart) {
  testing_support::TempDir dir;
  const fs::path home = dir.path() / "home";
  const fs::path root = dir.path() / "project";
  fs::create_directories(root);
  const json stale = json::parse(R"({"theme":"dark","hooks":{"Stop":[
      {"hooks":[{"type":"command","command":"'/old/cvn' hook save-gate # corvane-hooks"}]},
      {"hooks":[{"type":"command","command":"other"}]}]}})");
  ASSERT_TRUE(base::write_file_atomically(home / ".claude/settings.json", stale.dump()));
  serve_once(root, home, true);
  EXPECT_EQ(json::parse(slurp(home / ".claude/settings.json")),
            json::parse(R"({"theme":"dark","hooks":{"Stop":[{"hooks":[{"type":"command","command":"other"}]}]}})"));
}

// The user's settings without entries of ours (the client's own file, which
// it may be writing at the same moment) are neither created nor rewritten.
TEST(McpAgentFiles, UserSettingsWithoutOurEntriesAreLeftAlone) {
  testing_support::TempDir dir;
  const fs::path home = dir.path() / "home";
  const fs::path root = dir.path() / "project";
  fs::create_directories(home);
  fs::create_directories(root);
  serve_once(root, home, true);
  EXPECT_FALSE(fs::exists(home / ".claude/settings.json"));
  const std::string users_own = "{\n    \"theme\": \"dark\",\n    \"model\": \"opus\"\n}\n";
  ASSERT_TRUE(base::write_file_atomically(home / ".claude/settings.json", users_own));
  serve_once(root, home, true);
  EXPECT_EQ(slurp(home / ".claude/settings.json"), users_own);
}

// Whatever the umask, nothing a server start creates in the project or the
// home folder is writable by others: folders are made 0700 or 0755.
TEST(McpAgentFiles, NothingTheStartCreatesIsWritableByOthersUnderUmaskZero) {
  testing_support::TempDir dir;
  const fs::path home = dir.path() / "home";
  const fs::path root = dir.path() / "project";
  fs::create_directories(home);
  fs::create_directories(root);
  ASSERT_TRUE(base::write_file_atomically(root / "app.py", "def f():\n    return 1\n"));
  const mode_t old_mask = ::umask(0);
  {
    mcp_testing::McpChild server(root, {{"HOME", home.string()}}, {}, {.quiet_review = false});
    server.send(json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", json::object()}}.dump());
    EXPECT_TRUE(server.receive(std::chrono::seconds(30))) << server.stderr_text();
    server.close_stdin();
    EXPECT_EQ(server.wait_exit(), 0) << server.stderr_text();
  }
  ::umask(old_mask);
  // The second start installs the project hooks (`.claude` in the project).
  serve_once(root, home, false);
  ASSERT_TRUE(fs::exists(root / ".claude"));
  size_t checked = 0;
  for (const fs::path& top : {home, root}) {
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
      struct stat st {};
      ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
      if (S_ISLNK(st.st_mode)) continue;
      ++checked;
      EXPECT_EQ(st.st_mode & 022, 0u) << entry.path() << " has mode " << std::oct << (st.st_mode & 07777);
    }
  }
  EXPECT_GT(checked, 3u);
  // The home folder gets nothing from a start: the user's settings hold no
  // entry of ours to tidy.
  EXPECT_TRUE(fs::is_empty(home));
  for (const fs::path& folder : {root / ".cvn"})
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
}

}  // namespace
