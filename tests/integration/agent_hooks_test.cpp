// The hook entries cvn keeps in the agent client's settings files: the
// project hooks, the guard and the stored commands the client runs, which
// Debian's sh and python3 run here on hook JSON in both of its shapes.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/process.h"
#include "integration/guard.h"
#include "integration/hooks_command.h"
#include "integration/project_hooks.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/agent_settings.h"
#include "workspace/current_exe_path.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An absent or unreadable file gives the text "<missing>", so a comparison fails with that word in
// its output instead of stopping the test on an empty optional.
std::string read(const fs::path& path) { return base::read_file(path).value_or("<missing>"); }
// The text "<missing>" is not JSON, so parsing throws when the file is absent: a test that gets
// past this line has shown that the file exists and holds valid JSON.
json read_json(const fs::path& path) { return json::parse(read(path)); }

// Runs a stored command the way the client does: sh -c with the hook JSON
// on standard input, Debian's python3 on PATH.
std::string run_stored(const std::string& command, const std::string& input) {
  // The whole stored command is the one argument after -c, so the shell itself undoes the quotes
  // around the executable path and takes the trailing "# corvane-..." marker for a comment.
  auto run = base::run_process({.argv = {"/bin/sh", "-c", command},
                                .set_env = {{"PATH", "/usr/bin:/bin"}},
                                .stdin_data = input,
                                .timeout = std::chrono::seconds(20)});
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns a string. Success is demanded for refusals as well: a block is told by
  // the JSON on standard output, not by the exit status.
  EXPECT_TRUE(run && run->success()) << command;
  return run ? run->stdout_text : "";
}

// Points HOME into a temporary folder, so the global settings these tests write or delete are not
// those of the account running them. The project lies beside that home, not in it, which keeps the
// two settings files apart.
class SettingsHome : public ::testing::Test {
 protected:
  // Only the project folder is made. Neither .claude folder exists yet, nor does home itself, so
  // the tests that write settings count on base::write_file_atomically to create the parent
  // folders.
  void SetUp() override {
    env_.set("HOME", (dir_.path() / "home").string());
    fs::create_directories(project());
  }
  fs::path project() const { return dir_.path() / "project"; }
  fs::path project_settings() const { return project() / ".claude/settings.json"; }
  fs::path global_settings() const { return dir_.path() / "home/.claude/settings.json"; }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
};

// Starts from a file that holds another tool's entry and an unrelated key. Both must come through
// the install, and the other tool's entry must stay first in its list.
TEST_F(SettingsHome, ProjectHooksInstalledTwiceEqualOnceBesideOtherToolsEntries) {
  // nlohmann turns a brace list of pairs that each start with a string into an object, so
  // json::array is spelled out wherever the settings need a list, even for one element.
  const json other = {{"hooks", json::array({{{"type", "command"}, {"command", "other-tool check"}}})},
                      {"matcher", "Read"}};
  base::write_file_atomically(project_settings(), json{{"hooks", {{"PreToolUse", json::array({other})}}},
                                                       {"model", "x"}}
                                                      .dump());
  ASSERT_TRUE(hooks::install_project_hooks(project()));
  // Kept as text, not parsed: the second install has to leave the same bytes, so a duplicate
  // entry, another key order or another indent would each fail the comparison.
  const std::string once = read(project_settings());
  ASSERT_TRUE(hooks::install_project_hooks(project()));
  EXPECT_EQ(read(project_settings()), once);

  const json settings = json::parse(once);
  EXPECT_EQ(settings["model"], "x");
  // The stored commands name the running program, which here is the test binary, so the expected
  // commands are built from the same function instead of a fixed path.
  const std::string exe = hooks::quoted_exe_path();
  EXPECT_EQ(settings["hooks"]["SessionStart"],
            json::array({{{"hooks", json::array({{{"command", exe + " hook recall-nudge # corvane-hooks"},
                                                  {"type", "command"}}})}}}));
  EXPECT_EQ(settings["hooks"]["Stop"][0]["hooks"][0]["command"], exe + " hook save-gate # corvane-hooks");
  const json& pre = settings["hooks"]["PreToolUse"];
  // Eight is the other tool's entry, the recall gate and six blocks. ASSERT stops the test here,
  // because the indexes up to pre[7] below must exist: pre is const, and nlohmann does not check
  // the bounds of a const array.
  ASSERT_EQ(pre.size(), 8u);
  EXPECT_EQ(pre[0], other);
  EXPECT_EQ(pre[1]["matcher"], "Edit|Write|Bash");
  EXPECT_EQ(pre[1]["hooks"][0]["command"], exe + " hook recall-gate # corvane-hooks");
  // The order counts too: i = 0 looks at pre[2], which is Grep, and i = 5 at pre[7], which is
  // Bash.
  const char* blocked[] = {"Grep", "Glob", "Read", "Edit", "Write", "Bash"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(pre[2 + i]["matcher"], blocked[i]);
    EXPECT_EQ(pre[2 + i]["hooks"][0]["command"], exe + " hook block # corvane-hooks");
  }
  EXPECT_EQ(settings["hooks"]["PostToolUse"][0]["matcher"], "Bash");
  EXPECT_EQ(settings["hooks"]["PostToolUse"].size(), 1u);
  EXPECT_TRUE(hooks::has_marked_hooks(settings));
}

TEST_F(SettingsHome, HookShapesAndRefusals) {
  // A single quote cannot be escaped inside single quotes in sh. The text is closed, an escaped
  // quote is put in, and the text is opened again: '/opt/it' then \' then 's/cvn' join into one
  // word.
  EXPECT_EQ(hooks::quote_for_shell("/opt/it's/cvn"), "'/opt/it'\\''s/cvn'");
  // Without python3 the command ends with status 0 and no output. The two leading spaces do not
  // hide python3 from the check and are kept, which gives three spaces after "exit 0;": one from
  // the prefix and two from the input.
  EXPECT_EQ(hooks::with_python3_check("  python3 -c x"), "command -v python3 >/dev/null 2>&1 || exit 0;   python3 -c x");
  EXPECT_EQ(hooks::with_python3_check("'/x/cvn' hook block"), "'/x/cvn' hook block");

  // An event's value the user wrote that is not a list was replaced by a
  // fresh list, and lost: it is refused as "hooks" of another kind is.
  // The list refused comes after PreToolUse, which must not be half-filled.
  json held = {{"hooks", {{"PreToolUse", json::array()}, {"PostToolUse", {{"not", "an array"}}}}}};
  // add_hook_entries edits its argument in place, so the state before the call has to be copied to
  // show that a refusal leaves no trace, not even in the valid PreToolUse list.
  const json as_held = held;
  auto kept = hooks::add_hook_entries(held, hooks::project_hook_set("cvn"));
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().message(), "hooks.PostToolUse must be an array");
  EXPECT_EQ(held, as_held);

  json empty = json::object();
  // An empty set of entries still creates the "hooks" object, so success with nothing to add is
  // not the same as leaving the settings as they were.
  ASSERT_TRUE(hooks::add_hook_entries(empty, {}));
  EXPECT_EQ(empty, json({{"hooks", json::object()}}));

  const std::pair<std::string, std::string> refusals[] = {
      {"[1]", "settings must be an object"},
      {R"({"hooks": []})", "hooks must be an object"},
      {R"({"hooks": {"Stop": "my-own-script"}})", "hooks.Stop must be an array"},
      {R"({"hooks": {"PreToolUse": {"matcher": "Bash"}}})", "hooks.PreToolUse must be an array"},
  };
  // Each round overwrites the same settings file with valid JSON of a wrong shape. The error must
  // name the part at fault, and the file must keep its exact text.
  for (const auto& [text, message] : refusals) {
    base::write_file_atomically(project_settings(), text);
    auto refused = hooks::install_project_hooks(project());
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error().message(), message);
    EXPECT_EQ(read(project_settings()), text);
  }
}

TEST_F(SettingsHome, ADeletedExecutableFallsBackToTheProgramOnPath) {
  // Linux adds " (deleted)" to the /proc/self/exe link once the running file has been removed or
  // replaced. An empty file is enough here, as the path only has to exist.
  const std::string present = (dir_.path() / "cvn").string();
  base::write_file_atomically(present, "");
  // Three outcomes: with the suffix and a file at the bare path, that path is used; with the
  // suffix and no file there, the name "cvn" is left for PATH to find; without the suffix the text
  // is returned as it is, although /opt/gone/cvn does not exist.
  EXPECT_EQ(hooks::exe_path_from_link_text(present + " (deleted)"), present);
  EXPECT_EQ(hooks::exe_path_from_link_text("/opt/gone/cvn (deleted)"), "cvn");
  EXPECT_EQ(hooks::exe_path_from_link_text("/opt/gone/cvn"), "/opt/gone/cvn");
}

// The self-update's call: not run as `cvn hooks`, so silent, yet the
// project with a configuration gets its hooks.
TEST_F(SettingsHome, TheHooksCommandRunSilentlyStillInstallsTheProjectHooks) {
  base::write_file_atomically(project() / ".cvn.json", "{}");
  // The command is given no folder and works on the current directory, which belongs to the whole
  // test process and so has to be put back.
  const fs::path saved = fs::current_path();
  fs::current_path(project());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto ran = hooks::run_hooks_command(false, false);
  const std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
  // Restored before the first ASSERT, which would return from the test and leave later tests
  // running in a temporary folder. Both captures are ended before it for the same reason.
  fs::current_path(saved);
  ASSERT_TRUE(ran);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_TRUE(hooks::has_marked_hooks(read_json(project_settings())));
  EXPECT_FALSE(fs::exists(global_settings()));
}

// Every server start tidies the user's settings: a file without entries of
// ours, or none at all, is left exactly as it was (the client writes it too).
TEST_F(SettingsHome, GlobalEntriesAreRemovedAndTheFileKeptOtherwise) {
  // With no file at all, the check says no and the removal succeeds without creating one.
  EXPECT_FALSE(hooks::global_hooks_present());
  ASSERT_TRUE(hooks::remove_global_hooks());
  EXPECT_FALSE(fs::exists(global_settings()));
  // "theme" stands before "model" and the indent is four spaces. nlohmann's json sorts its keys,
  // so reading and dumping the file again would show up in the comparison below.
  const std::string users_own = "{\n    \"theme\": \"dark\",\n    \"model\": \"opus\"\n}\n";
  base::write_file_atomically(global_settings(), users_own);
  ASSERT_TRUE(hooks::remove_global_hooks());
  EXPECT_EQ(read(global_settings()), users_own);

  json stale;
  ASSERT_TRUE(hooks::add_hook_entries(stale, {}) ? false : true);  // null root refused
  stale = json::object();
  // The entries carry another path than the running program's, as an earlier install elsewhere
  // would leave them. They still have to be found and removed.
  ASSERT_TRUE(hooks::add_hook_entries(stale, hooks::project_hook_set("'/old/cvn'")));
  base::write_file_atomically(global_settings(), stale.dump(2));
  EXPECT_TRUE(hooks::global_hooks_present());
  ASSERT_TRUE(hooks::remove_global_hooks());
  // The lists and the object that only the stale entries filled go with them.
  EXPECT_EQ(read_json(global_settings()), json::object());
  EXPECT_FALSE(hooks::global_hooks_present());
}

TEST_F(SettingsHome, DeletedExecutablePathsAreRepairedAsTextOnlyWhenStillJson) {
  // An uneven line break and "b" before "a" are there to be kept: the repair may take out only the
  // " (deleted)" text, which a parse and dump of the file could not manage.
  const std::string kept_layout =
      "{\"hooks\":{\"Stop\":[{\"hooks\":[{\"type\":\"command\",\n"
      "   \"command\":\"'/opt/x/cvn (deleted)' hook save-gate # corvane-hooks\"}]}]}, \"b\": 1, \"a\": 2}";
  base::write_file_atomically(project_settings(), kept_layout);
  // The suffix right after a backslash: removing it leaves an open string.
  const std::string breaks = "{\"k\": \"x\\ (deleted)\"}";
  // Cutting the suffix here would give {"k": "x\"}, where the backslash escapes the closing quote
  // and the string no longer ends. The result is not JSON, so the file has to stay as it was.
  base::write_file_atomically(dir_.path() / "home/.claude/settings.local.json", breaks);
  hooks::repair_deleted_exe_paths(project());
  EXPECT_EQ(read(project_settings()),
            "{\"hooks\":{\"Stop\":[{\"hooks\":[{\"type\":\"command\",\n"
            "   \"command\":\"'/opt/x/cvn' hook save-gate # corvane-hooks\"}]}]}, \"b\": 1, \"a\": 2}");
  EXPECT_EQ(read(dir_.path() / "home/.claude/settings.local.json"), breaks);
  hooks::repair_deleted_exe_paths(std::nullopt);  // nothing to do, nothing fails
}

TEST_F(SettingsHome, GuardInstallsOnceAfterOtherEntriesReportsAndTurnsOff) {
  // Puts seven entries into PreToolUse, the recall gate and six blocks, so the guard's own entries
  // must start at index 7.
  ASSERT_TRUE(hooks::install_project_hooks(project()));
  testing::internal::CaptureStdout();
  // The first flag turns the guard off and the second only reports, as the calls further down
  // show. With both false it installs, and the second call must add nothing.
  ASSERT_TRUE(guard::guard_install(false, false, project()));
  ASSERT_TRUE(guard::guard_install(false, false, project()));
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Guardian enabled.\n  Grep        → blocked"));
  json settings = read_json(project_settings());
  // This reference points into settings, so it holds only until settings is assigned again after
  // the guard is turned off. Later checks index settings directly.
  const json& pre = settings["hooks"]["PreToolUse"];
  // Seven project entries and one set of six from the guard. A second install that did not
  // recognise its own entries would make nineteen.
  ASSERT_EQ(pre.size(), 7u + 6u);
  const char* order[] = {"Grep", "Glob", "Read", "Edit", "Write", "Bash"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(pre[7 + i]["matcher"], order[i]);
    EXPECT_TRUE(pre[7 + i]["hooks"][0]["command"].get<std::string>().ends_with(" # corvane-guard"));
  }
  EXPECT_EQ(pre[10]["hooks"][0]["command"], pre[11]["hooks"][0]["command"]);  // Write runs Edit's command

  testing::internal::CaptureStdout();
  ASSERT_TRUE(guard::guard_install(true, true, project()));  // status wins
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Guardian: active\n"
            "  Grep        → blocked → use code_grep\n"
            "  Glob        → blocked → use code_files\n"
            "  Read        → blocked (code files only) → use code_get\n"
            "  Edit        → blocked (code files only) → use code_apply_batch\n"
            "  Write       → blocked (code files only) → use code_apply_batch\n"
            "  Bash        → guarded (grep/rg/find/ls/cat/git diff/git log/cargo build/test/clippy)\n");

  testing::internal::CaptureStdout();
  ASSERT_TRUE(guard::guard_install(true, false, project()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Guardian disabled. Built-in tools restored.\n");
  // The project hooks' redirect of the same tools goes too (it kept every
  // one of them blocked after "restored"); their memory gates stay.
  settings = read_json(project_settings());
  // Of the thirteen entries twelve go, the guard's six and the project's six blocks, which leaves
  // the recall gate alone in the list.
  ASSERT_EQ(settings["hooks"]["PreToolUse"].size(), 1u);
  EXPECT_TRUE(settings["hooks"]["PreToolUse"][0]["hooks"][0]["command"].get<std::string>().find(" hook recall-gate ") !=
              std::string::npos);
  EXPECT_TRUE(hooks::has_marked_hooks(settings));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(guard::guard_install(false, true, project()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Guardian: inactive\n  Run `cvn guard` to enable.\n");
  // The project hooks alone block the tools: that is reported as active.
  ASSERT_TRUE(hooks::install_project_hooks(project()));
  testing::internal::CaptureStdout();
  // No entry with the guard's marker is left in the file at this point, so "active" can only come
  // from the project hooks' blocks.
  ASSERT_TRUE(guard::guard_install(false, true, project()));
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("Guardian: active\n  Grep        → blocked"));

  // A matcher of its own gets the generic line; none at all gives "?".
  settings["hooks"]["PreToolUse"] = json::array(
      {{{"matcher", "Grep|Glob"}, {"hooks", json::array({{{"command", "x # corvane-guard"}}})}},
       {{"hooks", json::array({{{"command", "y # corvane-guard"}}})}}});
  // settings still holds the file as read after the guard was turned off. Writing it replaces the
  // project hooks installed since, so the report sees these two entries alone in PreToolUse.
  base::write_file_atomically(project_settings(), settings.dump());
  testing::internal::CaptureStdout();
  ASSERT_TRUE(guard::guard_install(false, true, project()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Guardian: active\n  Grep|Glob  → blocked (corvane-managed)\n  ?  → blocked (corvane-managed)\n");

  // A folder without .claude: asking for the status must not create one, while turning the guard
  // off does write a settings file, holding an empty object.
  testing_support::TempDir bare;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(guard::guard_install(false, true, bare.path()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Guardian: inactive\n  Run `cvn guard` to enable.\n");
  EXPECT_FALSE(fs::exists(bare.path() / ".claude"));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(guard::guard_install(true, false, bare.path()));
  // The text does not matter here, but the capture has to be ended, or the output would stay
  // redirected after this test.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read(bare.path() / ".claude/settings.json"), "{}");
}

TEST(GuardCommands, StoredCommandsDecideOnBothHookShapes) {
  std::map<std::string, std::string> commands;
  // Keyed by matcher so that a case can pick its command by tool name. A name that is not there
  // would give an empty command, whose empty output then fails to parse as JSON.
  for (const auto& [matcher, command] : guard::guard_commands()) commands[matcher] = command;
  const std::string read_reason =
      "Corvane is active — use code_get(name=...) instead of Read for code files. code_get fetches by symbol name, "
      "far fewer tokens.";
  auto bash_reason = [](const std::string& suggestion) {
    return "Corvane is active — use " + suggestion + " instead. Stays in graph context, no subprocess overhead.";
  };
  struct Case {
    std::string tool, field, value;
    std::string reason;  // empty: allowed
  };
  // The pairs mark the edges. src/lib.rs is blocked but src/LIB.RS is not, so the extension's case
  // counts. "ls src/main.rs" is blocked while "ls src" passes. A search after "cd app &&" is
  // caught, after "cd a; cd b;" it is not, and leading spaces do not hide "git log".
  const Case cases[] = {
      {"Read", "file_path", "src/lib.rs", read_reason},
      {"Read", "file_path", "README.md", ""},
      {"Read", "file_path", "Makefile", ""},
      {"Read", "file_path", "src/LIB.RS", ""},
      {"Write", "file_path", "app/main.py",
       "Corvane is active — use code_apply_batch instead of Edit for code files. Pass all edits as an array with "
       "file+old+new per edit. Validates before writing, atomic across all files."},
      {"Bash", "command", "cd app && rg foo", bash_reason("code_grep(pattern=\"...\")")},
      {"Bash", "command", "cd a; cd b; rg foo", ""},
      {"Bash", "command", "git status", ""},
      {"Bash", "command", "cargo check", bash_reason("code_build()")},
      {"Bash", "command", "ls src/main.rs", bash_reason("code_files(path=\"...\")")},
      {"Bash", "command", "ls src", ""},
      {"Bash", "command", "  git log -3", bash_reason("code_changelog(\"...\")")},
  };
  for (const Case& c : cases) {
    const json nested = {{"tool_name", c.tool}, {"tool_input", {{c.field, c.value}}}};
    // The second shape has the tool's fields at the top level and no tool name, so a command
    // cannot rely on tool_name to know which tool it was stored for.
    const json flat = {{c.field, c.value}};
    for (const json& input : {nested, flat}) {
      const json decision = json::parse(run_stored(commands[c.tool], input.dump()));
      if (c.reason.empty()) {
        // The whole object is compared, so an allowed call must not carry a reason or any other
        // key.
        EXPECT_EQ(decision, json({{"decision", "allow"}})) << c.value << " " << input.dump();
      } else {
        EXPECT_EQ(decision, json({{"decision", "block"}, {"reason", c.reason}})) << c.value << " " << input.dump();
      }
    }
  }
  // Grep and Glob always block; input that is not JSON allows the rest.
  EXPECT_EQ(json::parse(run_stored(commands["Grep"], "{}"))["reason"],
            "Corvane is active — use code_grep(pattern=\"...\") instead of Grep. Structured graph lookup, no token "
            "waste.");
  // Empty input is not JSON either, yet Glob still blocks: its answer does not depend on what the
  // client sends.
  EXPECT_EQ(json::parse(run_stored(commands["Glob"], ""))["decision"], "block");
  for (const char* tool : {"Read", "Edit", "Bash"})
    EXPECT_EQ(json::parse(run_stored(commands[tool], "not json")), json({{"decision", "allow"}})) << tool;
}

}  // namespace
