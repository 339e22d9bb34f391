// The client-integration commands run as the user runs them, in a private
// HOME with a PATH of fakes: `cvn register` (and `cvn mcp register`) over
// the nine clients, `cvn install`/`uninstall` against a fake `claude` that
// records its arguments, `cvn skills sync`, `cvn hooks` and `cvn guard`.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "base/atomic_file.h"
#include "base/process.h"
#include "base/text.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be read gives "<missing>" instead of an error, so a comparison with the
// wanted text fails with a readable message, and an absent file is not mistaken for an empty one.
std::string slurp(const fs::path& file) { return base::read_file(file).value_or("<missing>"); }

// GoogleTest builds a new fixture object for each test, so the folders under dir_ are not shared
// between tests. Within one test every run works on the same home and project, so a later step
// sees what the earlier ones wrote and the steps cannot be freely reordered.
class ClientCommands : public ::testing::Test {
 protected:
  // The three folders must exist before the first run: the project is the working folder, and the
  // tests write straight into the other two. The record at calls() is not made here, because its
  // absence is how a test proves that `claude` never ran.
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(bin());
    fs::create_directories(project());
  }
  fs::path home() const { return dir_.path() / "home"; }
  fs::path bin() const { return dir_.path() / "bin"; }
  fs::path project() const { return dir_.path() / "project"; }
  // The record lies beside home and project, not inside them, so it cannot disturb the checks on
  // what the command left in those folders.
  fs::path calls() const { return dir_.path() / "claude-calls"; }

  // A `claude` that appends its arguments (one line, separated by "|") and
  // exits with FAKE_ADD_STATUS for `mcp add`, FAKE_REMOVE_STATUS for
  // `mcp remove`, printing FAKE_STDERR on standard error. With
  // FAKE_AFTER_REMOVE, `mcp remove` leaves ~/.claude.json as that file.
  void fake_claude() const {
    const fs::path script = bin() / "claude";
    // IFS is changed in a subshell, so the rest of the script keeps the normal one; "$*" then
    // joins the arguments, and `claude mcp remove corvane` is recorded as mcp|remove|corvane.
    // Appending keeps the calls in order. The stream is a temporary that closes at the end of this
    // statement, so the script is complete before anything runs it.
    std::ofstream(script) << "#!/bin/sh\n"
                             "(IFS='|'; printf '%s\\n' \"$*\") >> '" + calls().string() + "'\n"
                             "printf '%s' \"$FAKE_STDERR\" >&2\n"
                             "if [ \"$2\" = remove ] && [ -n \"$FAKE_AFTER_REMOVE\" ]; then\n"
                             "  cp \"$FAKE_AFTER_REMOVE\" \"$HOME/.claude.json\"\n"
                             "fi\n"
                             "if [ \"$2\" = add ]; then exit \"${FAKE_ADD_STATUS:-0}\"; fi\n"
                             "exit \"${FAKE_REMOVE_STATUS:-0}\"\n";
    // The stream creates a plain file; without the execute bit the fake could not be started from
    // the PATH.
    fs::permissions(script, fs::perms(0755));
  }

  // emplace does not replace a key that is already there, so a test that passes its own HOME or
  // PATH keeps it. The fakes' folder comes first, ahead of any real `claude` in the system
  // folders, which stay on the PATH because the fake script itself needs `cp`.
  base::ProcessOutput cvn(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    env.emplace("HOME", home().string());
    env.emplace("PATH", bin().string() + ":/usr/bin:/bin");
    return testing_support::run_cvn({.args = std::move(args), .cwd = project(), .env = std::move(env)});
  }

  testing_support::TempDir dir_;
};

TEST_F(ClientCommands, RegisterWritesEveryDetectedClientAndTheSecondRunIsAlreadyConfigured) {
  // An empty folder in the home is enough for these three clients to count as installed. The ones
  // without a folder must show up as skipped, not be left out of the report.
  for (const char* folder : {".cursor", ".codex", ".config/zed"}) fs::create_directories(home() / folder);
  // Claude Code is detected here through its file. The text has a layout of its own, so the
  // comparison after the run would notice even a rewrite that kept the same JSON value.
  std::ofstream(home() / ".claude.json") << "{\"mine\": true}";
  auto first = cvn({"register"});
  EXPECT_EQ(first.exit_code, 0) << first.stderr_text;
  // The whole output is compared, which fixes the order of the clients, the column width and the
  // three marks: · for nothing to do, ✓ for written and — for skipped.
  EXPECT_EQ(first.stdout_text,
            "AI clients:\n"
            "  · Claude Code  already configured\n"
            "  ✓ Cursor       created\n"
            "  — Windsurf     not installed (skipped)\n"
            "  — Cline        not installed (skipped)\n"
            "  — OpenCode     not installed (skipped)\n"
            "  — Continue     not installed (skipped)\n"
            "  ✓ Zed          created\n"
            "  ✓ Codex CLI    created\n"
            "  — Gemini CLI   not installed (skipped)\n"
            "\n"
            "Restart your AI client(s) to pick up the change.\n");
  EXPECT_EQ(slurp(home() / ".claude.json"), "{\"mine\": true}");
  // Registration concerns the clients in the home; it must not set up the project it happens to be
  // started from.
  EXPECT_FALSE(fs::exists(project() / ".cvn"));
  EXPECT_FALSE(fs::exists(project() / "CLAUDE.md"));
  // Kept to compare byte for byte after the second run: a repeated registration must neither add a
  // second entry nor lay the file out anew.
  const std::string cursor = slurp(home() / ".cursor/mcp.json");

  // The second run uses the longer spelling on purpose, so one step shows both that the two forms
  // share their behaviour and that repeating is harmless.
  auto second = cvn({"mcp", "register"});
  EXPECT_EQ(second.exit_code, 0) << second.stderr_text;
  EXPECT_NE(second.stdout_text.find("  · Cursor       already configured\n"), std::string::npos) << second.stdout_text;
  EXPECT_NE(second.stdout_text.find("  · Codex CLI    already configured\n"), std::string::npos);
  EXPECT_EQ(slurp(home() / ".cursor/mcp.json"), cursor);

  // A value from ~/.cvn/env counts only when the variable is not set.
  fs::remove_all(home());
  fs::create_directories(home() / ".cvn");
  // This folder is the bait. If the HOME line in the env file won over the real variable, Gemini
  // CLI would be detected under "elsewhere" and the "No supported AI clients" line would not
  // appear. The home was emptied first so that the clients of the earlier runs are not found
  // either.
  fs::create_directories(dir_.path() / "elsewhere/.gemini");
  std::ofstream(home() / ".cvn/env") << "HOME=" << (dir_.path() / "elsewhere").string() << "\n";
  auto hint = cvn({"register"});
  EXPECT_EQ(hint.exit_code, 0);
  EXPECT_NE(hint.stdout_text.find("  No supported AI clients detected.\n"), std::string::npos) << hint.stdout_text;
  // Finding no client is not an error: the exit code is 0 and the closing advice is still printed.
  EXPECT_TRUE(hint.stdout_text.ends_with("\nRestart your AI client(s) to pick up the change.\n"));
}

TEST_F(ClientCommands, InstallAndUninstallRunClaudeWithTheseArguments) {
  fake_claude();
  // The expected `mcp add` call holds the program's resolved path. Without canonical, a build
  // folder reached through a symbolic link would give a different text here.
  const std::string exe = fs::canonical(testing_support::cvn_binary()).string();
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    // Three kinds of value: "-" means `claude` must not have been called at all, an empty text
    // means the calls are not checked in this case, and anything else is the exact record, one
    // line per call.
    std::string calls;
    int status;
    std::string stdout_text, stderr_text;
  };
  const std::string header_local = "\n  Corvane · MCP Install\n\n  scope        current project\n  compression  smart\n\n";
  const std::string tail =
      "  ✓  MCP server   registered (corvane)\n\n  Restart your AI client to activate.\n"
      "  Then: cd your-project && cvn init   (installs per-project hooks)\n\n";
  // An install removes both names, corvane and dedi-divur, before it adds, so three calls are
  // recorded in that order. With --global the scope goes after the name in a remove but after the
  // program in an add, and before the "--" that starts cvn's own arguments. A --redis-port of 6400
  // is passed on as --graph-port 6400; without it the port is 6381.
  const Case cases[] = {
      {{"install"},
       {},
       "mcp|remove|corvane\nmcp|remove|dedi-divur\nmcp|add|corvane|" + exe +
           "|--|--graph-port|6381|mcp|-p|.|--compress|smart\n",
       0, header_local + tail, ""},
      {{"install", "--global", "--redis-port", "6400", "--compress", "toon"},
       {},
       "mcp|remove|corvane|--scope|user\nmcp|remove|dedi-divur|--scope|user\nmcp|add|corvane|" + exe +
           "|--scope|user|--|--graph-port|6400|mcp|-p|.|--compress|toon\n",
       0, "\n  Corvane · MCP Install\n\n  scope        global (all projects)\n  compression  toon\n\n" + tail, ""},
      {{"install"},
       {{"FAKE_ADD_STATUS", "127"}, {"FAKE_STDERR", "sh: 1: node: command not found\n"}},
       "",
       1, header_local + "\n\n", "  ✗  'claude' not found — install the CLI and add it to PATH.\n"},
      {{"install"},
       {{"FAKE_ADD_STATUS", "2"}, {"FAKE_STDERR", "  boom\n"}},
       "",
       1, header_local + "\n\n", "  ✗  Installation failed: boom\n"},
      // A mode no server knows is refused before claude is asked: it would
      // be registered, and every session served smart in silence.
      {{"install", "--compress", "nnoe"},
       {},
       "-",
       1, "", "Error: unknown compression mode 'nnoe': use none, toon, summarize, smart or minify\n"},
      {{"uninstall"},
       {{"FAKE_REMOVE_STATUS", "1"}},
       "mcp|remove|corvane\nmcp|remove|dedi-divur\n",
       0,
       "Uninstalling the Corvane MCP server...\n  Scope: current project\n"
       "\n✓ MCP server was not registered (nothing to remove).\n"
       "\n  ✓  Global hook   none to remove (~/.claude/settings.json)\n\n✓ Memory hooks removed\n",
       ""},
      {{"uninstall", "--global"},
       {},
       "mcp|remove|corvane|--scope|user\nmcp|remove|dedi-divur|--scope|user\n",
       0,
       "Uninstalling the Corvane MCP server...\n  Scope: global\n\n✓ MCP server uninstalled.\n"
       "\nOther AI clients:\n"
       "  · Cursor      no corvane entry\n  · Windsurf    no corvane entry\n  · Cline       no corvane entry\n"
       "  · OpenCode    no corvane entry\n  · Continue    no corvane entry\n  · Zed         no corvane entry\n"
       "  · Codex CLI   no corvane entry\n  · Gemini CLI  no corvane entry\n"
       "\n  ✓  Global hook   none to remove (~/.claude/settings.json)\n\n✓ Memory hooks removed\n",
       ""},
  };
  for (const Case& c : cases) {
    // The fake appends, so without this the calls of earlier cases would be counted in, and the
    // "-" case would find a file that it did not cause. Removing a file that is not there is no
    // error, which covers the first pass.
    fs::remove(calls());
    auto run = cvn(c.args, c.env);
    EXPECT_EQ(run.exit_code, c.status) << c.args[0] << run.stderr_text;
    EXPECT_EQ(run.stdout_text, c.stdout_text) << c.args.size();
    // Standard error is compared whole, so a successful case also proves that it printed nothing
    // there. In the failing add, the fake's "  boom\n" has to come out as "boom": the surrounding
    // blanks are trimmed.
    EXPECT_EQ(run.stderr_text, c.stderr_text);
    if (c.calls == "-") {
      EXPECT_FALSE(fs::exists(calls())) << slurp(calls());
    } else if (!c.calls.empty()) {
      EXPECT_EQ(slurp(calls()), c.calls);
    }
  }
  // The tidy after a good install finds nothing of ours and writes nothing.
  EXPECT_FALSE(fs::exists(home() / ".claude/settings.json"));

  // Output that cannot be written is the command's failure, not a success.
  auto to_full = base::run_process({.argv = {"/bin/sh", "-c", "exec \"$0\" install >/dev/full", testing_support::cvn_binary()},
                                    .cwd = project(),
                                    .set_env = {{"HOME", home().string()}, {"PATH", bin().string() + ":/usr/bin:/bin"}}});
  // The dereferences below need a result, so the test stops here if the shell could not be
  // started.
  ASSERT_TRUE(to_full);
  EXPECT_EQ(to_full->exit_code, 1);
  // Writes to /dev/full fail with "no space left", error 28 on Linux. The shell replaces itself
  // with cvn through exec, so the status and the message are cvn's own and not the shell's.
  EXPECT_EQ(to_full->stderr_text, "Error: failed printing to stdout: No space left on device (os error 28)\n");

  // From here on the PATH is the fakes' folder alone, now without its `claude`. With the system
  // folders still on it, a real `claude` installed on the machine could be found and run.
  fs::remove(bin() / "claude");
  auto missing = testing_support::run_cvn(
      {.args = {"install"}, .cwd = project(), .env = {{"HOME", home().string()}, {"PATH", bin().string()}}});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_TRUE(missing.stderr_text.starts_with("Error: ")) << missing.stderr_text;
  auto nothing = testing_support::run_cvn(
      {.args = {"uninstall"}, .cwd = project(), .env = {{"HOME", home().string()}, {"PATH", bin().string()}}});
  // Without a `claude` to ask, the registration is not reported absent; the
  // hooks are still turned off, and the command fails.
  EXPECT_EQ(nothing.exit_code, 1) << nothing.stderr_text;
  EXPECT_EQ(nothing.stdout_text.find("was not registered"), std::string::npos) << nothing.stdout_text;
  // The two halves of an uninstall are independent: the hooks are removed even though the
  // registration could not be looked at, and the exit code still tells that something is left
  // open.
  EXPECT_NE(nothing.stdout_text.find("✓ Memory hooks removed\n"), std::string::npos) << nothing.stdout_text;
  EXPECT_EQ(nothing.stderr_text,
            "\n  ✗  cannot run claude: program not found — the MCP server registration was not checked; install the "
            "CLI and add it to PATH.\n\n");

  // Nothing to remove creates nothing: an empty home stays empty.
  testing_support::TempDir empty_home;
  // The missing `claude` makes this run fail as well, and that is expected; the point is the home,
  // which must not gain a settings file or folder just because the command looked for one.
  auto clean = testing_support::run_cvn(
      {.args = {"uninstall"}, .cwd = project(), .env = {{"HOME", empty_home.path().string()}, {"PATH", bin().string()}}});
  EXPECT_EQ(clean.exit_code, 1) << clean.stderr_text;
  EXPECT_TRUE(fs::is_empty(empty_home.path()));
}

// An add that fails after the old entries were removed puts them back, in
// the scope that was asked for, beside whatever else the client changed in
// its file meanwhile; an add that works leaves the client's file as it made it.
TEST_F(ClientCommands, InstallWhoseAddFailsKeepsTheEarlierRegistration) {
  fake_claude();
  // The client's file lists its projects by path. The key has to be the resolved one, or the
  // entries would sit under a path that the command does not look up when the temporary folder is
  // behind a symbolic link.
  const std::string here = fs::canonical(project()).string();
  const nlohmann::ordered_json old_entry = {{"type", "stdio"}, {"command", "/old/cvn"}, {"args", {"mcp"}}};
  const nlohmann::ordered_json other = {{"command", "other-server"}};
  struct Case {
    std::vector<std::string> args;
    // `before` is the client's file when the install starts; `after_remove` is what the fake puts
    // in its place on `mcp remove`. In the first case numStartups goes from 3 to 4, which stands
    // for a change made by the client itself that a plain restore of the old file would lose.
    nlohmann::ordered_json before, after_remove;
  };
  // The first case keeps its entries under the project, the second at the top level of the file.
  // The second has no dedi-divur entry before, so none may appear after the restore.
  const Case cases[] = {
      {{"install"},
       {{"numStartups", 3},
        {"projects", {{here, {{"mcpServers", {{"corvane", old_entry}, {"dedi-divur", old_entry}, {"x", other}}}}}}}},
       {{"numStartups", 4}, {"projects", {{here, {{"mcpServers", {{"x", other}}}}}}}}},
      {{"install", "--global"},
       {{"mcpServers", {{"corvane", old_entry}}}, {"theme", "dark"}},
       {{"mcpServers", nlohmann::ordered_json::object()}, {"theme", "dark"}}},
  };
  for (const Case& c : cases) {
    // The argument count, 1 or 2, tells in a failure message which case was running.
    SCOPED_TRACE(c.args.size());
    const fs::path after_remove = dir_.path() / "after-remove.json";
    // The fake copies this file on both removes of an install. The second copy changes nothing, so
    // the state that the add meets is the same as after the first.
    ASSERT_TRUE(base::write_file_atomically(after_remove, c.after_remove.dump(2)));
    for (const char* add_status : {"2", "0"}) {
      // The file is written anew for each status, because the run before has already changed it.
      ASSERT_TRUE(base::write_file_atomically(home() / ".claude.json", c.before.dump(2)));
      auto run = cvn(c.args, {{"FAKE_ADD_STATUS", add_status}, {"FAKE_AFTER_REMOVE", after_remove.string()}});
      const auto now = nlohmann::ordered_json::parse(slurp(home() / ".claude.json"));
      if (std::string(add_status) == "0") {
        EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
        // The fake's `mcp add` writes nothing, so after a success the file must equal what the
        // remove left. Any old entry found here would have been put back by cvn without need.
        EXPECT_EQ(now, c.after_remove);
        continue;
      }
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_NE(run.stderr_text.find("  ·  The earlier registration is kept (" + (home() / ".claude.json").string() +
                                     ").\n"),
                std::string::npos)
          << run.stderr_text;
      // The entries are back where they were; the client's own change stays.
      nlohmann::ordered_json expected = c.after_remove;
      // One argument is the plain install, whose entries belong under the project's path; two is
      // the --global one, whose entries belong at the top level.
      if (c.args.size() == 1) {
        // An ordered_json compares its keys in order, and operator[] appends a new key. The
        // restored entries are therefore expected behind the ones that stayed: x, corvane,
        // dedi-divur.
        expected["projects"][here]["mcpServers"]["corvane"] = old_entry;
        expected["projects"][here]["mcpServers"]["dedi-divur"] = old_entry;
      } else {
        expected["mcpServers"]["corvane"] = old_entry;
      }
      EXPECT_EQ(now, expected);
    }
  }

  // A file the client left unreadable is not touched, and the user is told.
  ASSERT_TRUE(base::write_file_atomically(dir_.path() / "broken.json", "{not json"));
  // The install must start from a readable file with an entry in it, otherwise there would be
  // nothing to put back. The file only turns into "{not json" when the fake handles the remove.
  ASSERT_TRUE(base::write_file_atomically(home() / ".claude.json", cases[1].before.dump(2)));
  auto broken = cvn({"install", "--global"},
                    {{"FAKE_ADD_STATUS", "2"}, {"FAKE_AFTER_REMOVE", (dir_.path() / "broken.json").string()}});
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_NE(broken.stderr_text.find("  ✗  The earlier registration could not be put back: "), std::string::npos)
      << broken.stderr_text;
  EXPECT_EQ(slurp(home() / ".claude.json"), "{not json");
}

// Each run accounts for the same nine files, split over the four counters, so the runs differ only
// in which counter holds the nine.
TEST_F(ClientCommands, SkillsSyncCreatesKeepsRefreshesAndCountsFailures) {
  auto first = cvn({"skills", "sync"});
  EXPECT_EQ(first.stdout_text, "skills sync: 9 created, 0 refreshed, 0 already present, 0 failed\n");
  // Replacing one created file with the user's own text separates "present" from "unchanged": a
  // plain sync counts it as present and leaves it, and only --force overwrites it.
  ASSERT_TRUE(base::write_file_atomically(project() / ".claude/commands/impact.md", "my own\n"));
  auto second = cvn({"skills", "sync"});
  EXPECT_EQ(second.stdout_text,
            "skills sync: 0 created, 0 refreshed, 9 already present, 0 failed\n"
            "  (run `cvn skills sync --force` to overwrite existing files)\n");
  EXPECT_EQ(slurp(project() / ".claude/commands/impact.md"), "my own\n");
  auto forced = cvn({"skills", "sync", "--force"});
  EXPECT_EQ(forced.stdout_text, "skills sync: 0 created, 9 refreshed, 0 already present, 0 failed\n");
  EXPECT_TRUE(slurp(project() / ".claude/commands/impact.md").starts_with("---\ndescription: What breaks"));

  testing_support::TempDir plain;
  // A plain file named .claude makes it impossible to create folders below it. Unlike a permission
  // bit, this stops root too, so the nine failures also occur when the tests run as root.
  ASSERT_TRUE(base::write_file_atomically(plain.path() / ".claude", "x"));
  auto failed = cvn({"skills", "sync", "--path", plain.path().string()});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.stdout_text, "skills sync: 0 created, 0 refreshed, 0 already present, 9 failed\n");
  // Nine lines, one for each file, and the closing error make ten. The first failure therefore
  // does not end the sync.
  EXPECT_EQ(base::split_lines(failed.stderr_text).size(), 10u) << failed.stderr_text;
  EXPECT_TRUE(failed.stderr_text.ends_with("Error: 9 of the skill and command files could not be written\n"))
      << failed.stderr_text;
  EXPECT_TRUE(failed.stderr_text.starts_with("  ✗ commands/impact.md: Not a directory\n")) << failed.stderr_text;

  // A project folder that is not there is an error, and is not made.
  const fs::path missing = plain.path() / "mistyped";
  auto refused = cvn({"skills", "sync", "--path", missing.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.stdout_text, "");
  EXPECT_EQ(refused.stderr_text, "Error: project folder " + missing.string() + " does not exist\n");
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ClientCommands, HooksCommandStatusOffAndDefault) {
  // When both options are given, --status wins: the state is shown, nothing is switched off, and
  // the home does not even gain a .claude folder.
  auto status = cvn({"hooks", "--status", "--off"});
  EXPECT_EQ(status.exit_code, 0) << status.stderr_text;
  EXPECT_EQ(status.stdout_text,
            "\n"
            "  Global hook (~/.claude/settings.json)   none (init-gated)\n"
            "    Enforcement is per-project — run `cvn init` inside a repo to enable it.\n"
            "\n"
            "  statusLine (~/.claude/settings.json)    not configured\n"
            "    Add to settings.json to surface daemon health in the prompt:\n"
            "      \"statusLine\": { \"type\": \"command\", \"command\": \"cvn daemon line\" }\n"
            "\n"
            "  Project hooks (.claude/settings.json)   not installed\n"
            "    Run `cvn init` to enable.\n"
            "\n");
  EXPECT_FALSE(fs::exists(home() / ".claude"));

  // There are no project hooks to take out, so the line about them is absent; it appears further
  // down, once the project has had some.
  auto off = cvn({"hooks", "--off"});
  EXPECT_EQ(off.stdout_text, "\n  ✓  Global hook   none to remove (~/.claude/settings.json)\n\n");
  EXPECT_FALSE(fs::exists(home() / ".claude"));

  // Stale global entries and a status line; no .cvn.json here.
  ASSERT_TRUE(base::write_file_atomically(
      home() / ".claude/settings.json",
      R"({"statusLine":{"command":"x cvn status y"},"hooks":{"Stop":[{"hooks":[{"type":"command","command":"cvn hook save-gate # corvane-hooks"}]}]}})"));
  // The state has to be asked for before the plain `cvn hooks` below, since that run takes the
  // stale entry out.
  auto stale = cvn({"hooks", "--status"});
  EXPECT_NE(stale.stdout_text.find("stale (will be removed)"), std::string::npos);
  // The status line counts as active although its command is "x cvn status y" and not the
  // suggested `cvn daemon line`: a command of the user's that merely contains a cvn call is
  // accepted.
  EXPECT_NE(stale.stdout_text.find("  statusLine (~/.claude/settings.json)    active\n"
                                   "    cvn daemon line  — renders \"cvn ok vX.Y.Z\" / \"cvn stale 14m\" / \"cvn down\"\n"),
            std::string::npos);
  auto plain = cvn({"hooks"});
  EXPECT_EQ(plain.exit_code, 0) << plain.stderr_text;
  // The missing .cvn.json is a note on standard error and not a failure, so the exit code stays 0
  // and the normal report still goes to standard output.
  EXPECT_EQ(plain.stderr_text,
            "  Note: no .cvn.json found here — run `cvn init` first to enable per-project hooks.\n"
            "        Nothing to install globally (Corvane is fully init-gated).\n\n");
  EXPECT_EQ(plain.stdout_text,
            "\n  ✓  Global file   clean (~/.claude/settings.json — no Corvane hooks)\n\n"
            "  Project hooks (.claude/settings.json)   not installed\n    Run `cvn init` to enable.\n\n"
            "  cvn hooks --off     disable\n  cvn hooks --status  check state\n  cvn init            enable per-project hooks\n\n");
  // Our stale hook goes; the user's one-line layout stays.
  EXPECT_EQ(slurp(home() / ".claude/settings.json"), R"({"statusLine":{"command":"x cvn status y"}})");
  // Without .cvn.json the plain command may tidy the home but must not create anything in the
  // project.
  EXPECT_FALSE(fs::exists(project() / ".claude"));

  // With a project configuration the hooks go into the project.
  std::ofstream(project() / ".cvn.json") << "{}";
  // The presence of .cvn.json is what opens the gate; an empty object in it is enough.
  auto installed = cvn({"hooks"});
  EXPECT_EQ(installed.stderr_text, "");
  EXPECT_NE(installed.stdout_text.find("  ✓  Project hooks installed (.claude/settings.json)\n\n"
                                       "  Project hooks (.claude/settings.json)   active\n"),
            std::string::npos)
      << installed.stdout_text;
  auto removed = cvn({"hooks", "--off"});
  EXPECT_EQ(removed.stdout_text,
            "\n  ✓  Global hook   none to remove (~/.claude/settings.json)\n"
            "  ✓  Project hooks  removed (.claude/settings.json)\n\n");
  EXPECT_EQ(slurp(project() / ".claude/settings.json").find("corvane-hooks"), std::string::npos);

  // An unreadable user file ends the command.
  ASSERT_TRUE(base::write_file_atomically(home() / ".claude/settings.json", "{"));
  auto broken = cvn({"hooks"});
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_TRUE(broken.stderr_text.starts_with("Error: invalid JSON in " + (home() / ".claude/settings.json").string()))
      << broken.stderr_text;
}

// Turning the hooks off takes out our entries and the lists and objects
// that only they filled; the user's entries stay, and so do containers the
// user left empty.
TEST_F(ClientCommands, HooksOffTakesOutOnlyWhatItAdded) {
  // The two entries have the same shape and differ only in the command text, so the removal has to
  // tell them apart by that text and not by where they stand.
  const std::string ours = R"({"hooks":[{"type":"command","command":"cvn hook save-gate # corvane-hooks"}]})";
  const std::string theirs = R"({"hooks":[{"type":"command","command":"my-linter"}]})";
  struct Case {
    std::string before, after;
  };
  // In the first case Stop is emptied by the removal and goes, then hooks goes for the same
  // reason, and only model is left. In the second, Stop survives through the user's linter,
  // SessionStart goes, and PreToolUse stays because it was empty from the start. In the third, the
  // empty Notification keeps hooks alive.
  const Case cases[] = {
      {R"({"model":"x","hooks":{"Stop":[)" + ours + "]}}", R"({"model":"x"})"},
      {R"({"hooks":{"Stop":[)" + ours + "," + theirs + R"(],"SessionStart":[)" + ours + R"(],"PreToolUse":[]}})",
       R"({"hooks":{"Stop":[)" + theirs + R"(],"PreToolUse":[]}})"},
      {R"({"hooks":{"Stop":[)" + ours + R"(],"Notification":{}}})", R"({"hooks":{"Notification":{}}})"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(base::write_file_atomically(home() / ".claude/settings.json", c.before));
    auto off = cvn({"hooks", "--off"});
    EXPECT_EQ(off.exit_code, 0) << off.stderr_text;
    // Both sides are parsed first, so key order and spacing do not count here; the layout is
    // checked separately below.
    EXPECT_EQ(nlohmann::json::parse(slurp(home() / ".claude/settings.json")), nlohmann::json::parse(c.after))
        << c.before;
  }
  // A file with nothing of ours is not rewritten, its empty containers and layout kept.
  const std::string untouched = "{\"hooks\": {\"Stop\": []}}";
  ASSERT_TRUE(base::write_file_atomically(home() / ".claude/settings.json", untouched));
  EXPECT_EQ(cvn({"hooks", "--off"}).exit_code, 0);
  // This one is compared as text, because reading and writing the same JSON again would already
  // break the promise to leave the file alone.
  EXPECT_EQ(slurp(home() / ".claude/settings.json"), untouched);

  // In a project: on, then off, gives back the user's file as it was.
  std::ofstream(project() / ".cvn.json") << "{}";
  // The raw string needs a delimiter of its own: the text contains a closing parenthesis followed
  // by a quote, in "Bash(make:*)", which would end a plain raw string there.
  const auto mine = nlohmann::json::parse(R"json({"permissions":{"allow":["Bash(make:*)"]},"hooks":{"Notification":[]}})json");
  ASSERT_TRUE(base::write_file_atomically(project() / ".claude/settings.json", mine.dump()));
  ASSERT_EQ(cvn({"hooks"}).exit_code, 0);
  // This proves that the hooks really went in. Without it, the final comparison would also hold if
  // neither command had touched the file.
  ASSERT_NE(slurp(project() / ".claude/settings.json").find("corvane-hooks"), std::string::npos);
  EXPECT_EQ(cvn({"hooks", "--off"}).exit_code, 0);
  EXPECT_EQ(nlohmann::json::parse(slurp(project() / ".claude/settings.json")), mine);
}

TEST_F(ClientCommands, GuardArmWritesAndReportsTheProjectFile) {
  // Unlike `cvn hooks`, the guard is armed here without a .cvn.json in the project.
  auto on = cvn({"guard"});
  EXPECT_EQ(on.exit_code, 0) << on.stderr_text;
  EXPECT_TRUE(on.stdout_text.starts_with("Guardian enabled.\n"));
  EXPECT_TRUE(on.stdout_text.ends_with("Run `cvn guard --off` to disable.\n"));
  auto status = cvn({"guard", "--status"});
  EXPECT_TRUE(status.stdout_text.starts_with("Guardian: active\n  Grep        → blocked → use code_grep\n"));
  // This is valid JSON of the wrong kind, so it gets past the parser and must be refused by the
  // check on the top level. The user's text stays as it was.
  ASSERT_TRUE(base::write_file_atomically(project() / ".claude/settings.json", "[]"));
  auto refused = cvn({"guard"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.stderr_text, "Error: settings must be an object\n");
  EXPECT_EQ(slurp(project() / ".claude/settings.json"), "[]");
  // The user's PreToolUse value of another kind was replaced by the guard's list.
  const std::string own = R"({"hooks": {"PreToolUse": {"matcher": "Bash", "command": "mine"}}})";
  // One level deeper, the same rule: an object where the guard needs a list is the user's own
  // value, and the command gives up instead of replacing it.
  ASSERT_TRUE(base::write_file_atomically(project() / ".claude/settings.json", own));
  auto kept = cvn({"guard"});
  EXPECT_EQ(kept.exit_code, 1);
  EXPECT_EQ(kept.stderr_text, "Error: hooks.PreToolUse must be an array\n");
  EXPECT_EQ(slurp(project() / ".claude/settings.json"), own);
}

}  // namespace

namespace {

// A client's settings the user locked with `chmod a-w` were rewritten all
// the same (a rename ignores the file's mode, and root writes anything):
// `cvn register` now reports the client as failed and `cvn guard` fails,
// each naming the file, which keeps its text and its mode.
TEST_F(ClientCommands, ReadOnlySettingsAreReportedAndLeftAsTheyAre) {
  fs::create_directories(home() / ".cursor");
  const fs::path cursor = home() / ".cursor/mcp.json";
  const std::string mine = "{\"mcpServers\": {\"mine\": {\"command\": \"m\"}}}";
  std::ofstream(cursor) << mine;
  // The mode is set after the text is in place, since an ordinary user could not open the file for
  // writing afterwards.
  fs::permissions(cursor, fs::perms(0444));
  // Both forms fail, after the whole report: a client left unwired is no
  // success to a script or a CI check.
  for (std::vector<std::string> args : {std::vector<std::string>{"register"}, {"mcp", "register"}}) {
    auto registered = cvn(args);
    EXPECT_NE(registered.stdout_text.find("  ✗ Cursor       failed — write " + cursor.string() +
                                          ": refusing to write " + cursor.string() + ": it is read-only\n"),
              std::string::npos)
        << registered.stdout_text;
    EXPECT_NE(registered.stdout_text.find("Restart your AI client(s)"), std::string::npos) << registered.stdout_text;
    EXPECT_EQ(registered.exit_code, 1);
    EXPECT_EQ(registered.stderr_text, "Error: Cursor could not be registered (see the ✗ line above)\n");
  }
  EXPECT_EQ(slurp(cursor), mine);
  // The mask drops the set-id and sticky bits, so the plain permission bits alone are compared
  // with 0444. A file replaced through a rename could have kept its text and still lost this mode.
  EXPECT_EQ(fs::status(cursor).permissions() & fs::perms::all, fs::perms(0444));

  const fs::path settings = project() / ".claude/settings.json";
  // The guard has not run in this project yet, so its folder has to be made by hand before a
  // settings file can be put there.
  fs::create_directories(settings.parent_path());
  const std::string hooks = "{\"hooks\": {\"Stop\": [{\"hooks\": [{\"type\": \"command\", \"command\": \"mine\"}]}]}}";
  std::ofstream(settings) << hooks;
  fs::permissions(settings, fs::perms(0444));
  auto guarded = cvn({"guard"});
  EXPECT_EQ(guarded.exit_code, 1) << guarded.stdout_text;
  EXPECT_NE(guarded.stderr_text.find("refusing to write " + settings.string() + ": it is read-only"),
            std::string::npos)
      << guarded.stderr_text;
  EXPECT_EQ(slurp(settings), hooks);
  EXPECT_EQ(fs::status(settings).permissions() & fs::perms::all, fs::perms(0444));
}

}  // namespace
