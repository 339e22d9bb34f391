// The intent hook entry: installing and removing it beside other entries,
// and the stored script itself, run by Debian's python3 (through sh, as
// the client runs it) with a fake `cvn` on PATH that records its flag.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/process.h"
#include "base/text.h"
#include "integration/intent_hook.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that can't be read comes back as `<missing>`, a text none of the expectations use, so a
// comparison on it fails with a readable reason rather than passing as an empty file.
std::string slurp(const fs::path& file) { return base::read_file(file).value_or("<missing>"); }

// The hook functions take a scope name and no path, so the fixture steers them through process
// state: the working directory decides where "project" writes, HOME where "global" looks. Both
// belong to the whole process, so two of these tests can't run at once in its threads.
class IntentHook : public ::testing::Test {
 protected:
  // The old working directory has to be read before the change, and the new one must exist first.
  // `.claude` is not made here: the write of the settings file creates it.
  void SetUp() override {
    fs::create_directories(project());
    saved_cwd_ = fs::current_path();
    fs::current_path(project());
    env_.set("HOME", (dir_.path() / "home").string());
  }
  // Runs before the members are destroyed, so the process has left the temporary tree by the time
  // `dir_` goes.
  void TearDown() override { fs::current_path(saved_cwd_); }
  fs::path project() const { return dir_.path() / "project"; }
  fs::path settings() const { return project() / ".claude/settings.json"; }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
  fs::path saved_cwd_;
};

TEST_F(IntentHook, InstallReplacesOlderEntriesAndKeepsOthersAhead) {
  const json books = {{"hooks", json::array({{{"type", "command"}, {"command", "books # cvn-book-hook"}}})}};
  // Entries with earlier version markers, both of which the install must replace. `books` carries
  // a `cvn-` marker too, so a match on that prefix alone would take it out as well.
  const json old = {{"hooks", json::array({{{"type", "command"}, {"command", "python3 -c \"x\" # cvn-intent-hook v1"}}})}};
  const json v2 = {{"hooks", json::array({{{"type", "command"}, {"command", "python3 -c \"y\" # cvn-intent-hook v2"}}})}};
  ASSERT_TRUE(
      base::write_file_atomically(settings(), json{{"hooks", {{"UserPromptSubmit", {books, old, v2}}}}}.dump()));
  testing::internal::CaptureStderr();
  // The second run meets the entry the first one wrote and must replace it, not add another: three
  // entries at the start, two after both runs.
  ASSERT_TRUE(intent::install_intent_hook("project"));
  ASSERT_TRUE(intent::install_intent_hook("project"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Installed UserPromptSubmit intent hook into " + settings().string() +
                "\nSet CV_INTENT_ROUTE=off to disable, or =hint for soft mode (default: enforce).\n"
                "Installed UserPromptSubmit intent hook into " + settings().string() +
                "\nSet CV_INTENT_ROUTE=off to disable, or =hint for soft mode (default: enforce).\n");
  const json written = json::parse(slurp(settings()));
  const json& entries = written["hooks"]["UserPromptSubmit"];
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], books);
  EXPECT_EQ(entries[1], json({{"hooks", json::array({{{"command", intent::intent_hook_command()},
                                                       {"type", "command"}}})}}));
  const std::string command = intent::intent_hook_command();
  EXPECT_EQ(base::split_lines(command).size(), 23u);
  // The script sits inside double quotes for sh, so a bare double quote, `$` or backtick in it
  // would be taken by the shell before Python sees it.
  EXPECT_TRUE(command.starts_with("python3 -c \"\nimport sys, json, subprocess, os\ntry:\n"));
  EXPECT_TRUE(command.ends_with("    print(json.dumps({'additionalContext': out, 'hookSpecificOutput': {'hookEventName': "
                                "'UserPromptSubmit', 'additionalContext': out}}))\n\" # cvn-intent-hook v3"));

  testing::internal::CaptureStderr();
  ASSERT_TRUE(intent::uninstall_intent_hook("project"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Removed UserPromptSubmit intent hook from " + settings().string() + "\n");
  EXPECT_EQ(json::parse(slurp(settings()))["hooks"]["UserPromptSubmit"], json::array({books}));
}

TEST_F(IntentHook, UninstallEdgesAndShapeRefusals) {
  ASSERT_TRUE(base::write_file_atomically(settings(), R"({"hooks": {}, "a": 1})"));
  testing::internal::CaptureStderr();
  // Finding no entry counts as success, yet the file still changes: the empty `hooks` object goes
  // and `a` stays.
  ASSERT_TRUE(intent::uninstall_intent_hook("project"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "No cvn-intent-hook entry found in " + settings().string() + "\n");
  // The user's one-line file stays on one line.
  EXPECT_EQ(slurp(settings()), R"({"a": 1})");

  // Only the intent hook: the whole "hooks" member goes.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(intent::install_intent_hook("project"));
  ASSERT_TRUE(intent::uninstall_intent_hook("project"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(slurp(settings()), R"({"a": 1})");

  const fs::path global = dir_.path() / "home/.claude/settings.json";
  testing::internal::CaptureStderr();
  ASSERT_TRUE(intent::uninstall_intent_hook("global"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Nothing to remove at " + global.string() + "\n");
  EXPECT_FALSE(fs::exists(global));

  // Each text has the wrong type one level deeper: the root, then `hooks`, then the event's list.
  // The install must return an error and leave the file as it was.
  const std::pair<std::string, std::string> refused[] = {
      {"[]", "settings root must be object"},
      {R"({"hooks": []})", "hooks must be object"},
      {R"({"hooks": {"UserPromptSubmit": {}}})", "UserPromptSubmit entry must be array"},
  };
  for (const auto& [text, message] : refused) {
    ASSERT_TRUE(base::write_file_atomically(settings(), text));
    auto result = intent::install_intent_hook("project");
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message(), message);
    EXPECT_EQ(slurp(settings()), text);
  }
  // Scope names are case-sensitive. The file still holds the last refused text, so the message
  // also shows that the scope is judged before the shape of the settings.
  auto unknown = intent::install_intent_hook("Project");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unknown scope 'Project' — expected 'project' or 'global'");
}

TEST_F(IntentHook, TheScriptPicksTheFlagFromTheRouteAndPassesTheOutputOn) {
  const fs::path bin = dir_.path() / "bin";
  const fs::path record = dir_.path() / "record";
  fs::create_directories(bin);
  // The fake prints its flag and the prompt it read back as the tag.
  std::ofstream(bin / "cvn") << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << record.string()
                             << "'\nprintf '  <tag>%s:%s</tag>\\n\\n' \"$3\" \"$(cat)\"\n";
  fs::permissions(bin / "cvn", fs::perms(0755));
  auto run = [&](const std::string& route, const std::string& input) {
    std::map<std::string, std::string> env{{"PATH", bin.string() + ":/usr/bin:/bin"}};
    if (!route.empty()) env["CV_INTENT_ROUTE"] = route;
    // An empty route means the variable is absent, not set to an empty text; the explicit unset
    // keeps a value from the developer's own environment out of the run.
    auto out = base::run_process({.argv = {"/bin/sh", "-c", intent::intent_hook_command()},
                                  .set_env = env,
                                  .unset_env = route.empty() ? std::vector<std::string>{"CV_INTENT_ROUTE"}
                                                             : std::vector<std::string>{},
                                  .stdin_data = input,
                                  .timeout = std::chrono::seconds(20)});
    EXPECT_TRUE(out && out->exit_code == 0);
    return out ? out->stdout_text : "";
  };
  const std::string prompt = json{{"prompt", "who calls processPayment"}}.dump();
  struct Case {
    std::string route, flag;
  };
  // An unset variable and an unknown word such as `loud` both fall back to `--enforce`, and
  // `preflight` gives the same flag as `exec`.
  const Case cases[] = {{"", "--enforce"}, {"hint", "--hint"},        {"enforce", "--enforce"},
                        {"exec", "--exec"}, {"preflight", "--exec"}, {"loud", "--enforce"}};
  for (const Case& c : cases) {
    fs::remove(record);
    // The client reads the context from `hookSpecificOutput`; the
    // top-level key is the earlier form, kept.
    const std::string context = "<tag>" + c.flag + ":who calls processPayment</tag>";
    // The fake pads its tag with two leading spaces and two line ends; the expected context has
    // neither, so the script has to trim what it passes on.
    EXPECT_EQ(json::parse(run(c.route, prompt)),
              json({{"additionalContext", context},
                    {"hookSpecificOutput", {{"hookEventName", "UserPromptSubmit"}, {"additionalContext", context}}}}))
        << c.route;
    // The fake appends, and the file was removed before this case, so one line means one call.
    EXPECT_EQ(slurp(record), "intent - " + c.flag + "\n") << c.route;
  }
  // Silent: route off, no prompt, a blank prompt, input that is not JSON.
  fs::remove(record);
  EXPECT_EQ(run("off", prompt), "");
  EXPECT_EQ(run("", "{}"), "");
  EXPECT_EQ(run("", R"({"prompt": "   "})"), "");
  EXPECT_EQ(run("", "not json"), "");
  EXPECT_FALSE(fs::exists(record));
  // `user_prompt` is read when `prompt` is absent. This comes after the check above because it
  // does run the fake, which creates the record.
  EXPECT_EQ(json::parse(run("", R"({"user_prompt": "x"})"))["additionalContext"], "<tag>--enforce:x</tag>");
}

}  // namespace
