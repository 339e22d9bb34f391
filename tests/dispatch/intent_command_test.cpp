// `cvn intent` as the prompt hook runs it: the output of each mode, the
// pre-run on an indexed project, and the fall-back to the routing tag when
// the pre-run cannot answer in time.
#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "dispatch/indexed_project_fixture.h"
#include "support/graph_service_fake.h"

namespace {

namespace fs = std::filesystem;
using report_testing::IndexedProject;
using testing_support::run_cvn;

constexpr const char* kCallersDirective =
    "<cvn-directive>You MUST start by calling code_callers(name=\"helper\"). Reason: you asked for callers. Skip "
    "only if the user explicitly asks for a different approach.</cvn-directive>\n";
constexpr const char* kCallersHint =
    "<cvn-hint>Likely best tool for this query: code_callers(name=\"helper\") — you asked for callers</cvn-hint>\n";

TEST(IntentCommand, EachModePrintsItsOneLine) {
  testing_support::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string stdin_text;
    std::string expected;
  };
  const Case cases[] = {
      {{"who calls helper"}, "",
       R"({"tool":"code_callers","params":{"name":"helper"},"confidence":0.9,"reason":"you asked for callers"})"
       "\n"},
      {{"good morning"}, "", "null\n"},
      {{"-"}, "  who calls helper\n", R"({"tool":"code_callers","params":{"name":"helper"},"confidence":0.9,"reason":"you asked for callers"})"
                                      "\n"},
      // The hook words are exact: another spelling is a prompt like any other.
      {{"Hook"}, "", "null\n"},
      {{"-", "--hint"}, "who calls helper", kCallersHint},
      {{"-", "--hint"}, "good morning", ""},
      {{"-", "--enforce"}, "who calls helper", kCallersDirective},
      {{"-", "--enforce"}, "good morning", ""},
      // 0.9 against the default 0.9: "at least" gives the directive.
      {{"show hotspots", "--enforce"}, "",
       "<cvn-directive>You MUST start by calling code_hotspots(). Reason: you asked for hotspots. Skip only if the "
       "user explicitly asks for a different approach.</cvn-directive>\n"},
      {{"show hotspots", "--enforce", "--threshold", "0.95"}, "",
       "<cvn-hint>Likely best tool for this query: code_hotspots() — you asked for hotspots</cvn-hint>\n"},
      // A plain word may be English: 0.9 without the graph; code's shape is 1.0.
      {{"who calls helper", "--enforce", "--threshold", "1.0"}, "", kCallersHint},
      {{"who calls load_helper", "--enforce", "--threshold", "1.0"}, "",
       "<cvn-directive>You MUST start by calling code_callers(name=\"load_helper\"). Reason: you asked for callers. "
       "Skip only if the user explicitly asks for a different approach.</cvn-directive>\n"},
      // A word standing in for a name is no name: never the directive.
      {{"-", "--enforce"}, "what calls this?",
       "<cvn-hint>Likely best tool for this query: code_callers(name=\"this\") — you asked for callers</cvn-hint>\n"},
      // A tool the pre-run never runs: the directive, nothing run.
      {{"-", "--exec"}, "blast radius of helper",
       "<cvn-directive>You MUST start by calling code_impact(name=\"helper\"). Reason: you asked for blast radius. "
       "Skip only if the user explicitly asks for a different approach.</cvn-directive>\n"},
      // Below the threshold the pre-run is not tried: the hint.
      {{"-", "--exec", "--threshold", "0.95"}, "show hotspots",
       "<cvn-hint>Likely best tool for this query: code_hotspots() — you asked for hotspots</cvn-hint>\n"},
      {{"-", "--exec"}, "good morning", ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"intent"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto out = run_cvn({.args = args, .cwd = dir.path(), .env = {{"HOME", dir.path().string()}},
                        .stdin_data = c.stdin_text});
    EXPECT_EQ(out.exit_code, 0) << c.args[0] << " " << out.stderr_text;
    EXPECT_EQ(out.stdout_text, c.expected) << c.args[0] << " / " << c.stdin_text;
  }
  // Neither a pre-run nor a config was needed for the tools off the list.
  EXPECT_FALSE(fs::exists(dir.path() / ".cvn.json"));
}

TEST(IntentCommand, StandardInputThatIsNotUtf8EndsWithAnError) {
  testing_support::TempDir dir;
  auto out = run_cvn({.args = {"intent", "-", "--enforce"}, .cwd = dir.path(), .env = {{"HOME", dir.path().string()}},
                      .stdin_data = std::string("who calls \xff\xfe")});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.stdout_text, "");
  EXPECT_NE(out.stderr_text.find("not valid UTF-8"), std::string::npos) << out.stderr_text;
}

TEST(IntentCommand, HookWordsInstallAndRemoveTheHook) {
  testing_support::TempDir dir;
  const std::map<std::string, std::string> env = {{"HOME", dir.path().string()}};
  const fs::path settings = dir.path() / ".claude/settings.json";
  for (const char* word : {"install-hook", "install", "hook"}) {
    auto out = run_cvn({.args = {"intent", word}, .cwd = dir.path(), .env = env});
    EXPECT_EQ(out.exit_code, 0) << word << out.stderr_text;
    EXPECT_NE(base::read_file(settings).value_or("").find("# cvn-intent-hook v3"), std::string::npos) << word;
    for (const char* removal : {"uninstall-hook", "remove-hook"}) {
      auto removed = run_cvn({.args = {"intent", removal}, .cwd = dir.path(), .env = env});
      EXPECT_EQ(removed.exit_code, 0) << removal << removed.stderr_text;
      EXPECT_EQ(base::read_file(settings).value_or("").find("cvn-intent-hook"), std::string::npos) << removal;
    }
  }
}

class IntentPreRun : public IndexedProject {};

TEST_F(IntentPreRun, RunsTheToolAndHandsOverItsOutput) {
  auto out = testing_support::run_cvn({.args = {"intent", "-", "--exec"}, .cwd = project() / "api", .env = env(),
                                       .stdin_data = "who calls helper"});
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_TRUE(out.stdout_text.starts_with("<cvn-result tool=\"code_callers\">\n")) << out.stdout_text;
  EXPECT_TRUE(out.stdout_text.ends_with("\n</cvn-result>\n")) << out.stdout_text;
  EXPECT_NE(out.stdout_text.find("- list_users (./api/routes.py:7"), std::string::npos) << out.stdout_text;
  EXPECT_NE(out.stdout_text.find("(1 self/same-file caller omitted)"), std::string::npos) << out.stdout_text;
  // The project root was found above the working folder: no config below it.
  EXPECT_FALSE(fs::exists(project() / "api/.cvn.json"));

  // code_get always answers with the signature: header and first line only.
  auto get = testing_support::run_cvn({.args = {"intent", "-", "--exec"}, .cwd = project(), .env = env(),
                                       .stdin_data = "show me the helper function"});
  ASSERT_EQ(get.exit_code, 0) << get.stderr_text;
  EXPECT_EQ(get.stdout_text,
            "<cvn-result tool=\"code_get\">\n// File: ./api/server.py:5-6\n\n   5 | def helper(q):\n</cvn-result>\n");
}

TEST(IntentPreRunRoot, ABareFolderBecomesTheRootAndGetsItsConfig) {
  testing_support::TempDir dir;
  const fs::path bare = dir.path() / "bare";
  fs::create_directories(bare);
  auto out = run_cvn({.args = {"intent", "-", "--exec"}, .cwd = bare,
                      .env = {{"HOME", dir.path().string()}, {"CVN_CACHE_ROOT", (dir.path() / "cache").string()}},
                      .stdin_data = "what does this project do"});
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_TRUE(out.stdout_text.starts_with("<cvn-result tool=\"code_summary\">\n")) << out.stdout_text;
  EXPECT_TRUE(fs::exists(bare / ".cvn.json"));
  EXPECT_TRUE(fs::exists(bare / ".cvnignore"));
}

TEST(IntentPreRunRoot, AGraphServiceSlowerThanItsLimitGivesTheDirective) {
  testing_support::TempDir dir;
  graph_service_testing::FakeGraphService service;
  service.answer_with([](std::string_view, std::size_t) {
    return graph_service_testing::FakeAction::reply(graph_service_testing::statistics_reply())
        .after(std::chrono::milliseconds(5000));
  });
  const fs::path project = dir.path() / "svc";
  dir.write("svc/.cvn.json", R"({"name":"svc","graph_name":"svc","backend":"falkor"})");
  fs::create_directories(project / ".git");
  const auto started = std::chrono::steady_clock::now();
  auto out = run_cvn({.args = {"--graph-host", "127.0.0.1", "--graph-port", std::to_string(service.port()), "intent",
                               "-", "--exec"},
                      .cwd = project,
                      .env = {{"HOME", dir.path().string()}, {"CVN_CACHE_ROOT", (dir.path() / "cache").string()}},
                      .stdin_data = "who calls helper"});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_EQ(out.stdout_text, kCallersDirective);
  EXPECT_GE(service.connections(), 1);
  // It left as soon as the answer was out, not when the service replied
  // (the bound leaves a loaded machine room below the service's 5 s).
  EXPECT_LT(took, std::chrono::milliseconds(4000));
}

TEST(IntentPreRunRoot, AToolSlowerThanItsLimitGivesTheDirective) {
  testing_support::TempDir dir;
  graph_service_testing::FakeGraphService service;
  std::atomic<bool> tool_asked = false;
  // Opening answers at once; every query the tool makes waits far past 2 s.
  service.answer_with([&](std::string_view statement, std::size_t) {
    auto reply = graph_service_testing::FakeAction::reply(graph_service_testing::statistics_reply());
    if (statement.find("INDEX") != std::string_view::npos) return reply;
    tool_asked = true;
    return reply.after(std::chrono::milliseconds(6000));
  });
  const fs::path project = dir.path() / "svc";
  dir.write("svc/.cvn.json", R"({"name":"svc","graph_name":"svc","backend":"falkor"})");
  fs::create_directories(project / ".git");
  const auto started = std::chrono::steady_clock::now();
  auto out = run_cvn({.args = {"--graph-host", "127.0.0.1", "--graph-port", std::to_string(service.port()), "intent",
                               "-", "--exec"},
                      .cwd = project,
                      .env = {{"HOME", dir.path().string()}, {"CVN_CACHE_ROOT", (dir.path() / "cache").string()}},
                      .stdin_data = "who calls helper"});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  EXPECT_EQ(out.stdout_text, kCallersDirective);
  EXPECT_TRUE(tool_asked);
  // The tool's 2 s limit, well before the service's 6 s.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::milliseconds(5000));
}

}  // namespace
