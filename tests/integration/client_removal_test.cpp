// Taking the "corvane" entry out of every client file cvn writes, against a
// private HOME holding the user's own settings: register then uninstall
// gives the user's bytes back, a file without the entry is never written, a
// file that does not read is refused as it is, and `cvn uninstall --global`
// reports each client and leaves the doctor seeing no entry.
#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "integration/clients.h"
#include "integration/codex_config.h"
#include "integration/install_all.h"
#include "support/run_cvn.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using install::ConfigState;
using install::RemoveOutcome;

std::string read(const fs::path& path) { return base::read_file(path).value_or("<missing>"); }

constexpr const char* kClinePath =
    ".config/Code/User/globalStorage/saoudrizwan.claude-dev/settings/cline_mcp_settings.json";

class ClientRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", home().string());
    fs::create_directories(dir_.path() / "bin");
    env_.set("PATH", (dir_.path() / "bin").string());
  }
  fs::path home() const { return dir_.path() / "home"; }
  void write(const fs::path& relative, const std::string& text) const {
    fs::create_directories((home() / relative).parent_path());
    std::ofstream(home() / relative, std::ios::binary) << text;
  }
  const install::ClientInstaller& installer(std::string_view name) {
    if (installers_.empty()) installers_ = install::all_installers();
    for (const auto& one : installers_)
      if (one->name() == name) return *one;
    throw std::runtime_error("no installer");
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
  std::vector<std::unique_ptr<install::ClientInstaller>> installers_;
};

// The user's own file, in a layout of their own (tabs, key order, no final
// line end, other servers, a byte-order mark), survives the round trip
// byte for byte; a file cvn created is gone again.
TEST_F(ClientRemoval, RegisterThenUninstallGivesEveryClientsFileBackByteForByte) {
  struct Case {
    const char* client;
    const char* file;
    std::string user_text;  // empty: no file before the install
    std::string after = "=";  // "=": the user's text
  };
  const Case cases[] = {
      {"Cursor", ".cursor/mcp.json", "{\n\t\"mcpServers\": {\n\t\t\"zeta\": {\"command\": \"z\"},\n\t\t\"alpha\": {}\n\t}\n}"},
      {"Windsurf", ".codeium/windsurf/mcp_config.json", R"({"theme":"dark","mcpServers":{"keep":{"command":"k"}}})"},
      {"Cline", kClinePath, "\xEF\xBB\xBF{\n  \"mcpServers\": {\n    \"other\": {\"disabled\": true}\n  }\n}\n"},
      {"OpenCode", ".config/opencode/config.json", "{\n  \"$schema\": \"https://opencode.ai/config.json\"\n}\n"},
      {"Continue", ".continue/mcpServers/corvane.json", ""},
      {"Zed", ".config/zed/settings.json", "{\n  \"vim_mode\": true,\n  \"ui_font_size\": 16\n}\n"},
      {"Codex CLI", ".codex/config.toml",
       "# mine\nmodel = \"o3\"  # the good one\n\n[mcp_servers.other]\ncommand = \"other\"\n"},
      {"Codex CLI", ".codex/config.toml", "[mcp_servers.before]\ncommand = \"b\"\n\n# the next one\n[profiles.x]\nm = 1\n"},
      {"Gemini CLI", ".gemini/settings.json", ""},
      // An empty container the user kept is not told apart from one the
      // install made: it goes, and nothing else changes.
      {"Gemini CLI", ".gemini/settings.json", "{\n    \"theme\": \"x\",\n    \"mcpServers\": {}\n}\n",
       "{\n    \"theme\": \"x\"\n}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client) + " " + c.user_text);
    fs::remove_all(home());
    // The client's folder: what detection and Cline's user folder need.
    fs::create_directories((home() / c.file).parent_path());
    if (!c.user_text.empty()) write(c.file, c.user_text);
    const auto& one = installer(c.client);
    const auto installed = one.install();
    ASSERT_NE(installed.kind, install::InstallOutcome::Kind::Failed) << installed.message;
    ASSERT_EQ(one.is_configured(), ConfigState::present());
    EXPECT_EQ(one.uninstall(), RemoveOutcome::removed());
    if (c.user_text.empty()) {
      EXPECT_FALSE(fs::exists(home() / c.file)) << read(home() / c.file);
    } else {
      EXPECT_EQ(read(home() / c.file), c.after == "=" ? c.user_text : c.after);
    }
    EXPECT_NE(one.is_configured(), ConfigState::present());
    // Once more: nothing left to take out, and nothing written.
    EXPECT_EQ(one.uninstall(), RemoveOutcome::not_present());
  }
}

// Files cvn must not write: no entry (the file keeps even its time), a file
// that does not read, a Zed file with comments around our entry, a Codex
// entry written as an inline table. Each is left byte for byte.
TEST_F(ClientRemoval, FilesWithoutTheEntryOrThatDoNotReadAreLeftAsTheyAre) {
  struct Case {
    const char* client;
    const char* file;
    std::string text;
    RemoveOutcome::Kind kind;
    std::string said;  // part of the failure message
  };
  const Case cases[] = {
      {"Cursor", ".cursor/mcp.json", "{\n  \"mcpServers\": {\"other\": {}}\n}\n", RemoveOutcome::Kind::NotPresent, ""},
      {"Cursor", ".cursor/mcp.json", "{\"mcpServers\": [\"corvane\"]}", RemoveOutcome::Kind::NotPresent, ""},
      {"Windsurf", ".codeium/windsurf/mcp_config.json", "{\"mcpServers\": {\"corvane\": {}},}",
       RemoveOutcome::Kind::Failed, "invalid JSON"},
      {"Zed", ".config/zed/settings.json",
       "{\n  // mine\n  \"context_servers\": {\"corvane\": {\"command\": {\"path\": \"cvn\"}}}\n}\n",
       RemoveOutcome::Kind::Failed, "by hand"},
      {"Zed", ".config/zed/settings.json", "{\n  // no servers here\n  \"vim_mode\": true\n}\n",
       RemoveOutcome::Kind::NotPresent, ""},
      {"Codex CLI", ".codex/config.toml", "mcp_servers.corvane = { command = \"cvn\", args = [\"mcp\"] }\n",
       RemoveOutcome::Kind::Failed, "by hand"},
      {"Codex CLI", ".codex/config.toml", "[mcp_servers.corvane\ncommand = 1\n", RemoveOutcome::Kind::Failed, "parse"},
      {"Gemini CLI", ".gemini/settings.json", "[]", RemoveOutcome::Kind::NotPresent, ""},
  };
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client) + " " + c.text);
    write(c.file, c.text);
    fs::last_write_time(home() / c.file, old_time);
    const RemoveOutcome outcome = installer(c.client).uninstall();
    EXPECT_EQ(outcome.kind, c.kind) << outcome.message;
    EXPECT_NE(outcome.message.find(c.said), std::string::npos) << outcome.message;
    if (c.kind == RemoveOutcome::Kind::Failed) {
      EXPECT_NE(outcome.message.find((home() / c.file).string()), std::string::npos) << outcome.message;
    }
    EXPECT_EQ(read(home() / c.file), c.text);
    EXPECT_EQ(fs::last_write_time(home() / c.file), old_time);
  }
  // A home without any client file gains nothing.
  fs::remove_all(home());
  fs::create_directories(home());
  for (const auto& [outcome, name] : install::uninstall_all_clients())
    EXPECT_EQ(outcome, RemoveOutcome::not_present()) << name;
  EXPECT_TRUE(fs::is_empty(home()));
}

// The user's keys inside a Codex table beside ours, sub-tables of the
// entry, and the comment that introduces the next table.
TEST_F(ClientRemoval, CodexLosesOnlyTheEntrysSectionsAndALinkedFileKeepsItsLink) {
  const std::string text =
      "model = \"o3\"\n"
      "\n"
      "[mcp_servers.corvane]\n"
      "command = \"cvn\"\n"
      "args = [\"mcp\"]\n"
      "\n"
      "[mcp_servers.corvane.env]\n"
      "A = \"1\"\n"
      "\n"
      "# tools I use\n"
      "[mcp_servers.other]\n"
      "command = \"o\"\n";
  EXPECT_EQ(install::codex::remove_entry_text(text),
            "model = \"o3\"\n\n# tools I use\n[mcp_servers.other]\ncommand = \"o\"\n");

  // A file that is a link into the user's dotfiles stays a link, emptied.
  write("dotfiles/codex.toml", "[mcp_servers.corvane]\nargs = [\"mcp\"]\ncommand = \"cvn\"\n");
  fs::create_directories(home() / ".codex");
  fs::create_symlink(home() / "dotfiles/codex.toml", home() / ".codex/config.toml");
  EXPECT_EQ(installer("Codex CLI").uninstall(), RemoveOutcome::removed());
  EXPECT_TRUE(fs::is_symlink(home() / ".codex/config.toml"));
  EXPECT_EQ(read(home() / "dotfiles/codex.toml"), "");
}

// The command as a user runs it: a project's uninstall names the clients
// still holding the entry and leaves them; --global takes them out, says so
// per client, and the doctor then finds no entry.
TEST_F(ClientRemoval, UninstallGlobalRemovesEveryClientsEntryAndTheDoctorSeesNone) {
  const fs::path bin = dir_.path() / "bin";
  std::ofstream(bin / "claude") << "#!/bin/sh\nexit 0\n";
  fs::permissions(bin / "claude", fs::perms(0755));
  const std::string cursor_text = "{\n  \"mcpServers\": {\n    \"mine\": {\"command\": \"m\"}\n  }\n}\n";
  write(".cursor/mcp.json", cursor_text);
  fs::create_directories(home() / ".gemini");
  write(".config/zed/settings.json", "{\n  // mine\n  \"context_servers\": {\"corvane\": {}}\n}\n");
  const fs::path project = dir_.path() / "project";
  fs::create_directories(project);
  const std::map<std::string, std::string> env{{"HOME", home().string()}, {"PATH", bin.string() + ":/usr/bin:/bin"},
                                               {"CVN_CACHE_ROOT", (dir_.path() / "cache").string()}};
  // Zed's commented file is refused by the register too; the rest take it.
  auto registered = testing_support::run_cvn({.args = {"register"}, .cwd = project, .env = env});
  ASSERT_NE(registered.stdout_text.find("✓ Cursor"), std::string::npos) << registered.stdout_text;

  auto local = testing_support::run_cvn({.args = {"uninstall"}, .cwd = project, .env = env});
  EXPECT_EQ(local.exit_code, 0) << local.stderr_text;
  EXPECT_NE(local.stdout_text.find("Cursor, Zed, Gemini CLI still hold the corvane entry user-wide"),
            std::string::npos)
      << local.stdout_text;
  EXPECT_NE(read(home() / ".cursor/mcp.json"), cursor_text);

  auto global = testing_support::run_cvn({.args = {"uninstall", "--global"}, .cwd = project, .env = env});
  EXPECT_EQ(global.exit_code, 1) << global.stdout_text;
  EXPECT_NE(global.stdout_text.find("  ✓ Cursor      removed corvane entry\n"), std::string::npos)
      << global.stdout_text;
  EXPECT_NE(global.stdout_text.find("  ✓ Gemini CLI  removed corvane entry\n"), std::string::npos);
  EXPECT_NE(global.stdout_text.find("  · Windsurf    no corvane entry\n"), std::string::npos);
  EXPECT_NE(global.stdout_text.find("  ✗ Zed         failed — "), std::string::npos);
  EXPECT_NE(global.stderr_text.find("could not be removed from Zed"), std::string::npos) << global.stderr_text;
  EXPECT_EQ(read(home() / ".cursor/mcp.json"), cursor_text);
  EXPECT_FALSE(fs::exists(home() / ".gemini/settings.json"));

  // The Zed entry taken out by hand, the doctor finds no client wired.
  write(".config/zed/settings.json", "{\n  // mine\n}\n");
  auto doctor = testing_support::run_cvn({.args = {"doctor"}, .cwd = project, .env = env});
  EXPECT_NE(doctor.stdout_text.find("Cursor: no corvane entry in"), std::string::npos) << doctor.stdout_text;
  EXPECT_NE(doctor.stdout_text.find("Gemini CLI: config file not created yet"), std::string::npos);
  EXPECT_EQ(doctor.stdout_text.find("corvane entry present"), std::string::npos) << doctor.stdout_text;
}

}  // namespace
