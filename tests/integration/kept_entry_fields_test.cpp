// `cvn register` (which every `cvn init` runs too) on client files whose
// "corvane" entry the user has tuned: an environment variable, a time-out,
// a switch. The built program keeps those fields: an entry whose command
// is already ours is left as it is, byte for byte, and an outdated one
// gets our command with the user's fields beside it.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct TunedEntry {
  const char* client;
  const char* file;  // below HOME; its folder makes the client detected
  const char* text;
  const char* outcome;  // the client's word in the report
  // JSON pointers into the file afterwards and the values they must hold;
  // none for a file that must be left byte for byte.
  std::vector<std::pair<const char*, json>> afterwards;
};

const TunedEntry kEntries[] = {
    {"Gemini CLI", ".gemini/settings.json",
     R"({"theme": "dark", "mcpServers": {"corvane": {"command": "cvn", "args": ["mcp"],)"
     R"( "env": {"CV_COMPRESS": "none"}, "timeout": 600}}})",
     "already configured",
     {}},
    {"OpenCode", ".config/opencode/config.json",
     R"({"mcp": {"corvane": {"type": "local", "command": ["cvn", "mcp"], "enabled": true,)"
     R"( "environment": {"X": "1"}, "timeout": 5000}}})",
     "already configured",
     {}},
    {"Zed", ".config/zed/settings.json",
     R"({"context_servers": {"corvane": {"command": {"path": "cvn", "args": ["mcp"],)"
     R"( "env": {"RUST_LOG": "info"}}, "settings": {"depth": 2}}}})",
     "already configured",
     {}},
    {"Codex CLI", ".codex/config.toml",
     "# mine\n[mcp_servers.corvane]\ncommand = \"cvn\"\nargs = [\"mcp\"]  # as cvn wrote it\n"
     "env = { CV_COMPRESS = \"none\" }\nstartup_timeout_sec = 30\n",
     "already configured",
     {}},
    // Written by an older install at another path: our command comes back,
    // the user's fields stay.
    {"Cursor", ".cursor/mcp.json",
     R"({"mcpServers": {"corvane": {"command": "/opt/old/cvn", "args": ["mcp"],)"
     R"( "env": {"CV_COMPRESS": "none", "CV_TOKEN_FILE": "~/.t"}, "disabled": false}, "gh": {"command": "gh"}}})",
     "added corvane entry",
     {{"/mcpServers/corvane/command", "cvn"},
      {"/mcpServers/corvane/args", json::array({"mcp"})},
      {"/mcpServers/corvane/env", {{"CV_COMPRESS", "none"}, {"CV_TOKEN_FILE", "~/.t"}}},
      {"/mcpServers/corvane/disabled", false},
      {"/mcpServers/gh", {{"command", "gh"}}}}},
    {"Windsurf", ".codeium/windsurf/mcp_config.json",
     R"({"mcpServers": {"corvane": {"command": "cvn", "args": ["mcp", "-v"], "env": "none"}}})",
     "added corvane entry",
     {{"/mcpServers/corvane", {{"command", "cvn"}, {"args", json::array({"mcp"})}, {"env", json::object()}}}}},
};

testing_support::CvnRun register_run(const testing_support::TempDir& dir) {
  fs::create_directories(dir.path() / "bin");
  return {.args = {"register"},
          .cwd = dir.path(),
          .env = {{"HOME", (dir.path() / "home").string()},
                  {"PATH", (dir.path() / "bin").string()},
                  {"CVN_CACHE_ROOT", (dir.path() / "cache").string()},
                  {"CV_NO_DAEMON", "1"}}};
}

// Registers into a home holding `entries` and checks each file and the
// report's line of its client; then a second run must change nothing.
void expect_registered(const std::vector<TunedEntry>& entries) {
  testing_support::TempDir dir;
  const fs::path home = dir.path() / "home";
  for (const TunedEntry& entry : entries) dir.write("home/" + std::string(entry.file), entry.text);
  const testing_support::CvnRun run = register_run(dir);

  const base::ProcessOutput first = testing_support::run_cvn(run);
  ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
  for (const TunedEntry& entry : entries) {
    const std::string file = base::read_file(home / entry.file).value_or("<missing>");
    // The report's line of the client: its name, padding, its outcome.
    const size_t line = first.stdout_text.find(std::string(entry.client) + " ");
    ASSERT_NE(line, std::string::npos) << first.stdout_text;
    const std::string said = first.stdout_text.substr(line, first.stdout_text.find('\n', line) - line);
    EXPECT_NE(said.find(entry.outcome), std::string::npos) << said;
    if (std::string_view(entry.outcome).find("switched off") == std::string_view::npos)
      EXPECT_EQ(said.find("switched off"), std::string::npos) << said;
    if (entry.afterwards.empty()) {
      EXPECT_EQ(file, entry.text) << entry.file;
      continue;
    }
    const json written = json::parse(file, nullptr, false);
    for (const auto& [pointer, value] : entry.afterwards)
      EXPECT_EQ(written.value(json::json_pointer(pointer), json()), value) << entry.file << " " << pointer << "\n" << file;
  }

  // Nothing is left to change.
  const base::ProcessOutput second = testing_support::run_cvn(run);
  EXPECT_EQ(second.stdout_text.find("added"), std::string::npos) << second.stdout_text;
  EXPECT_EQ(second.stdout_text.find("failed"), std::string::npos) << second.stdout_text;
}

TEST(KeptEntryFields, RegisteringAgainKeepsWhatTheUserSetOnTheEntry) {
  expect_registered(std::vector<TunedEntry>(std::begin(kEntries), std::end(kEntries)));
}

// OpenCode's on/off switch is one of the fields cvn writes: a user's
// "enabled": false was turned back on. It stays off, outdated command or
// not, and the report says so; Cursor's "disabled": true is said too.
TEST(KeptEntryFields, AnEntryTheUserSwitchedOffStaysOffAndTheReportSaysSo) {
  const std::vector<std::vector<TunedEntry>> runs = {
      {{"OpenCode", ".config/opencode/config.json",
        R"({"mcp": {"corvane": {"type": "local", "command": ["cvn", "mcp"], "enabled": false}}})",
        "already configured — left switched off",
        {}},
       {"Cursor", ".cursor/mcp.json", R"({"mcpServers": {"corvane": {"command": "/opt/cvn", "args": ["mcp"], "disabled": true}}})",
        "added corvane entry — left switched off",
        {{"/mcpServers/corvane/command", "cvn"}, {"/mcpServers/corvane/disabled", true}}}},
      {{"OpenCode", ".config/opencode/config.json",
        R"({"mcp": {"corvane": {"type": "local", "command": ["/opt/old/cvn", "mcp"], "enabled": false, "timeout": 9}}})",
        "added corvane entry — left switched off",
        {{"/mcp/corvane/command", json::array({"cvn", "mcp"})},
         {"/mcp/corvane/enabled", false},
         {"/mcp/corvane/timeout", 9}}}},
      // A switch of another kind than a boolean false is no choice to keep.
      {{"OpenCode", ".config/opencode/config.json",
        R"({"mcp": {"corvane": {"type": "local", "command": ["/opt/old/cvn", "mcp"], "enabled": "no"}}})",
        "added corvane entry",
        {{"/mcp/corvane/enabled", true}}}},
  };
  for (const auto& entries : runs) expect_registered(entries);
}

}  // namespace
