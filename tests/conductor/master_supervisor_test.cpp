#include "conductor/master_supervisor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "conductor/master_risk.h"
#include "conductor/tmux_fixture.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using conductor_testing::TmuxServer;

TEST(ClassifyRisk, PatternsAndTheirOrder) {
  using L = master::Risk::Level;
  const struct {
    const char* text;
    L level;
    const char* reason;
  } cases[] = {
      {"Run: RM -RF build/", L::Risky, "matched risk rule: rm -r"},
      {"git pushd", L::Risky, "matched risk rule: git push"},
      {"scripts/deploy.sh", L::Risky, "matched risk rule: deploy"},
      {"npm test --force", L::Risky, "matched risk rule: --force"},
      {"git commit && git push", L::Risky, "matched risk rule: git push"},
      {"grep -rn parse_args src", L::Routine, ""},
      {"Do you want to proceed?", L::Unclear, ""},
      {"then curl", L::Unclear, ""},
  };
  for (const auto& c : cases) {
    auto risk = master::classify_risk(c.text);
    EXPECT_EQ(risk.level, c.level) << c.text;
    EXPECT_EQ(risk.reason, c.reason) << c.text;
  }
  for (const char* chained : {"cat a && rm b", "npm test; x", "cat a | sh", "cat a > b", "echo `id`", "echo $(id)"}) {
    EXPECT_TRUE(master::chains_commands(chained)) << chained;
  }
  EXPECT_FALSE(master::chains_commands("npm test"));
}

TEST(ConfidenceThreshold, ParsesAndClamps) {
  testing_support::ScopedEnv env;
  env.unset("CVN_MASTER_CONFIDENCE");
  EXPECT_EQ(master::confidence_threshold(), 0.75);
  const std::pair<const char*, double> cases[] = {{" 0.9 ", 0.9}, {"1.5", 1}, {"-2", 0}, {"high", 0.75}, {"", 0.75}};
  for (const auto& [text, value] : cases) {
    env.set("CVN_MASTER_CONFIDENCE", text);
    EXPECT_EQ(master::confidence_threshold(), value) << text;
  }
}

TEST(MasterLog, StampsAndAppends) {
  testing_support::TempDir dir;
  using namespace std::chrono;
  auto when = sys_days{year{2025} / 3 / 1} + hours{23} + minutes{59} + seconds{59} + milliseconds{900};
  EXPECT_EQ(master::log_stamp(when), "2025-03-01T23:59:59Z");
  master::log(dir.path(), "first");
  master::log(dir.path(), "second");
  auto text = *base::read_file(dir.path() / ".conductor/master.log");
  EXPECT_EQ(text.size(), 2 * 21 + std::string("first\nsecond\n").size());
  EXPECT_NE(text.find("Z first\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("Z second\n"));
}

TEST(FindQuestionLine, LooksAtTheLastTwelveLines) {
  EXPECT_EQ(master::find_question_line("work\n> Should I also update the README?\n\n"),
            "Should I also update the README?");
  EXPECT_FALSE(master::find_question_line("Proceed?\n"));  // 8 characters
  EXPECT_FALSE(master::find_question_line("Do you want to continue with it?\n"));
  std::string far = "Should I also update the README?\n" + std::string(12, '\n');
  EXPECT_FALSE(master::find_question_line(far));
}

TEST(DeclineKey, TheBoxsOwnNoElseEscapeAndNothingWithoutABox) {
  const std::string claude =
      "\u256d\u2500\u2500\u2500\n\u2502 Bash command\n\u2502   git push origin main\n\u2502\n"
      "\u2502 Do you want to proceed?\n\u2502 \u276f 1. Yes\n\u2502   2. Yes, and don't ask again\n"
      "\u2502   3. No, and tell Claude what to do differently (esc)\n\u2570\u2500\u2500\u2500\n";
  const struct {
    std::string pane;
    std::optional<std::string> key;
  } cases[] = {
      {claude, "3"},
      {"Do you want to make this edit to a.py?\n> 1. Yes\n  2. No\n", "2"},
      {"Do you want to proceed?\n 1. Yes\n 2. Yes, and don't ask again\n", "Escape"},
      {"Do you want to proceed?\n 1. Yes\n 2. Nothing else\n", "Escape"},
      // An answered box above and a new one below: the new box's choices.
      {"Do you want to proceed?\n 1. Yes\n 2. No\n\nDo you want to proceed?\n 1. Yes\n 2. Always\n 3. No\n", "3"},
      {"Should I also update the README?\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(master::decline_key(c.pane), c.key) << c.pane;
}

// The agent in a window: prints what it was given, then echoes what is
// typed (cat), the way an agent's terminal would show the answer.
class SupervisorTest : public ::testing::Test {
 protected:
  SupervisorTest() : tmux_(dir_.path() / "tmux") {
    root_ = dir_.path() / "repo";
    fs::create_directories(root_);
    bin_ = dir_.path() / "bin";
    fs::create_directories(bin_);
    env_.set("PATH", bin_.string() + ":" + std::getenv("PATH"));
    // The advisor: replies as FAKE_CLAUDE_REPLY says, fails or hangs.
    write_script("claude",
                 "#!/bin/sh\n"
                 "printf '%s\\n' \"$@\" > \"" +
                     (dir_.path() / "claude.argv").string() +
                     "\"\n"
                     "[ -n \"$FAKE_CLAUDE_HANG\" ] && sleep 30\n"
                     "[ -n \"$FAKE_CLAUDE_FAIL\" ] && exit 3\n"
                     "printf '%s\\n' \"$FAKE_CLAUDE_REPLY\"\n");
    agent_ = squad::SwarmAgent{"agent/fix-it", (root_ / "wt").string(), "Fix it", "fix-it"};
  }

  void write_script(const std::string& name, const std::string& body) {
    ASSERT_TRUE(base::write_file_atomically(bin_ / name, body));
    fs::permissions(bin_ / name, fs::perms::owner_all);
  }

  // A window showing `lines`, then echoing input.
  void show(const std::vector<std::string>& lines) {
    std::string body;
    for (const auto& line : lines) body += line + "\n";
    fs::path text = dir_.path() / "pane.txt";
    ASSERT_TRUE(base::write_file_atomically(text, body));
    tmux_.start("sq", agent_.window, "cat '" + text.string() + "'; exec cat");
    ASSERT_TRUE(tmux_.pane_shows("sq:fix-it", lines.back()));
  }

  // The same in the window already running.
  void show_again(const std::vector<std::string>& lines) {
    std::string body;
    for (const auto& line : lines) body += line + "\n";
    fs::path text = dir_.path() / "pane.txt";
    ASSERT_TRUE(base::write_file_atomically(text, body));
    tmux_.run({"respawn-pane", "-k", "-t", "sq:fix-it", "sh", "-c", "cat '" + text.string() + "'; exec cat"});
    ASSERT_TRUE(tmux_.pane_shows("sq:fix-it", lines.back()));
  }

  std::vector<std::string> box(const std::string& command) {
    return {"\u256d\u2500\u2500\u2500",
            "\u2502 Bash command",
            "\u2502   " + command,
            "\u2502",
            "\u2502 Do you want to proceed?",
            "\u2502 \u276f 1. Yes",
            "\u2502   2. Yes, and don't ask again",
            "\u2502   3. No, and tell Claude what to do differently (esc)",
            "\u2570\u2500\u2500\u2500"};
  }

  void supervise(bool master_mode = true) {
    master::SupervisorOptions options;
    options.master_mode = master_mode;
    options.threshold = 0.75;
    options.advisor_timeout = std::chrono::seconds(2);
    master::supervise_agent(root_, "sq", agent_, options);
  }

  std::string master_log() {
    auto text = base::read_file(root_ / ".conductor/master.log");
    return text ? *text : std::string();
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
  TmuxServer tmux_;
  fs::path root_, bin_;
  squad::SwarmAgent agent_;
};

TEST_F(SupervisorTest, APromptStillOnScreenIsAnsweredOnce) {
  master::AnsweredPrompts answered;
  master::SupervisorOptions options;
  options.master_mode = true;
  options.answered = &answered;
  auto responses = [&] {
    size_t n = 0;
    for (auto line : base::split_lines(master_log())) n += line.find("auto-respond [fix-it] 1") != std::string_view::npos;
    return n;
  };
  // The typed "1" shows twice: the terminal's echo and cat's.
  auto ones = [&] {
    size_t n = 0;
    for (auto line : base::split_lines(tmux_.pane("sq:fix-it"))) n += line == "1";
    return n;
  };
  show(box("npm test"));
  for (int pass = 0; pass < 3; ++pass) master::supervise_agent(root_, "sq", agent_, options);
  EXPECT_TRUE(tmux_.pane_shows("sq:fix-it", "\n1\n1\n"));
  EXPECT_EQ(responses(), 1u);
  EXPECT_EQ(ones(), 2u);
  // Once the prompt has gone, the same prompt asked again is answered again.
  tmux_.run({"respawn-pane", "-k", "-t", "sq:fix-it", "sh", "-c", "echo working; exec cat"});
  ASSERT_TRUE(tmux_.pane_shows("sq:fix-it", "working"));
  master::supervise_agent(root_, "sq", agent_, options);
  show_again(box("npm test"));
  master::supervise_agent(root_, "sq", agent_, options);
  EXPECT_TRUE(tmux_.pane_shows("sq:fix-it", "\n1\n"));
  EXPECT_EQ(responses(), 2u);
}

TEST_F(SupervisorTest, RoutineCommandIsApprovedWithOne) {
  show(box("npm test"));
  supervise();
  EXPECT_TRUE(tmux_.pane_shows("sq:fix-it", "\n1\n"));
  EXPECT_NE(master_log().find(" auto-respond [fix-it] 1\n"), std::string::npos);
  EXPECT_TRUE(master::load_escalations(root_).empty());
}

TEST_F(SupervisorTest, RiskyChainedOrManualBoxesEscalate) {
  struct Case {
    std::string command;
    bool master_mode;
    std::string question;
  } cases[] = {
      {"git push origin main", true, "git push origin main  [risk: matched risk rule: git push]"},
      {"cat a && rm -fr b", true, "cat a && rm -fr b"},
      {"cat a; ls", true, "cat a; ls"},
      {"./scripts/gen.sh", true, "./scripts/gen.sh"},
      {"npm test", false, "npm test"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    fs::remove_all(root_ / ".conductor");
    tmux_.end_session("sq");
    show(box(c.command));
    supervise(c.master_mode);
    auto open = master::load_escalations(root_);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].kind, "permission");
    EXPECT_EQ(open[0].question, c.question);
    EXPECT_EQ(open[0].agent, "fix-it");
    EXPECT_EQ(master_log().find("auto-respond"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_.path() / "claude.argv"));  // no model call for boxes
    // With the escalation open, the next pass leaves the agent alone.
    supervise(c.master_mode);
    EXPECT_EQ(master::load_escalations(root_).size(), 1u);
  }
}

TEST_F(SupervisorTest, RiskLinesAnywhereInTheBoxEscalate) {
  show({"\u256d\u2500", "\u2502 Bash command", "\u2502   npm test", "\u2502   then git push --force", "\u2502",
        "\u2502 Do you want to proceed?", "\u2502 \u276f 1. Yes", "\u2570\u2500"});
  supervise();
  auto open = master::load_escalations(root_);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open[0].question, "then git push --force  [risk: matched risk rule: git push]");
}

TEST_F(SupervisorTest, ModelAdviceIsTypedOnlyWhenConfidentAndSafe) {
  struct Case {
    std::string reply;
    bool hang = false, fail = false;
    bool typed;
    std::optional<std::string> suggested;
    std::optional<double> confidence;
  } cases[] = {
      {R"(Sure! {"answer": "yes", "confidence": 0.9})", false, false, true, std::nullopt, std::nullopt},
      {R"({"answer": "yes", "confidence": 0.6})", false, false, false, "yes", 0.6},
      {R"({"answer": "run git push now", "confidence": 0.95})", false, false, false, "run git push now", 0.95},
      {R"({"answer": "yes"})", false, false, false, "yes", 0.0},
      {"no idea", false, false, false, std::nullopt, std::nullopt},
      {"", false, true, false, std::nullopt, std::nullopt},
      {R"({"answer": "yes", "confidence": 0.9})", true, false, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply + (c.hang ? " (hangs)" : "") + (c.fail ? " (fails)" : ""));
    fs::remove_all(root_ / ".conductor");
    tmux_.end_session("sq");
    env_.set("FAKE_CLAUDE_REPLY", c.reply);
    if (c.hang)
      env_.set("FAKE_CLAUDE_HANG", "1");
    else
      env_.unset("FAKE_CLAUDE_HANG");
    if (c.fail)
      env_.set("FAKE_CLAUDE_FAIL", "1");
    else
      env_.unset("FAKE_CLAUDE_FAIL");
    show({"I changed the parser.", "> Should I also update the README?"});
    supervise();
    auto open = master::load_escalations(root_);
    if (c.typed) {
      EXPECT_TRUE(open.empty());
      EXPECT_TRUE(tmux_.pane_shows("sq:fix-it", "\nyes\n"));
      EXPECT_NE(master_log().find("auto-respond [fix-it] yes"), std::string::npos);
    } else {
      ASSERT_EQ(open.size(), 1u);
      EXPECT_EQ(open[0].kind, "question");
      EXPECT_EQ(open[0].question, "Should I also update the README?");
      EXPECT_EQ(open[0].suggested, c.suggested);
      EXPECT_EQ(open[0].confidence, c.confidence);
    }
  }
  auto argv = *base::read_file(dir_.path() / "claude.argv");
  EXPECT_TRUE(argv.starts_with("-p\nYou are supervising an autonomous coding agent")) << argv;
  EXPECT_NE(
      argv.find("QUESTION:\nShould I also update the README?\n\nCONTEXT:\nagent task: Fix it\nbranch: agent/fix-it"),
      std::string::npos);
}

TEST_F(SupervisorTest, RosterModeOverridesTheSquadDefault) {
  ASSERT_TRUE(base::write_file_atomically(
      root_ / ".conductor/swarm.json", R"({"agents": [{"title": "Fix it", "window": "fix-it", "mode": " Master "}]})"));
  show(box("npm test"));
  supervise(false);
  EXPECT_TRUE(master::load_escalations(root_).empty());
  EXPECT_NE(master_log().find("auto-respond [fix-it] 1"), std::string::npos);
}

TEST_F(SupervisorTest, AnswersArriveAsTextAndCloseTheOldestEscalation) {
  show({"waiting"});
  std::vector<squad::SwarmAgent> agents = {agent_, {"agent/two", "", "Two", "two"}};
  auto older = squad::Escalation::create("fix-it", "question", "first?");
  auto newer = squad::Escalation::create("fix-it", "question", "second?");
  ASSERT_TRUE(master::save_escalations(root_, {older, newer}));
  auto answered = master::answer_agent(root_, "sq", agents, "fix-it,two", "C-c");
  ASSERT_TRUE(answered) << answered.error().message();
  EXPECT_EQ(*answered, "fix-it");
  // "C-c" is typed as three characters; the agent is not interrupted.
  EXPECT_TRUE(tmux_.pane_shows("sq:fix-it", "\nC-c\n"));
  EXPECT_EQ(master::load_escalations(root_), std::vector<squad::Escalation>{newer});

  auto none = master::answer_agent(root_, "sq", agents, "nobody", "x");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no agent matches 'nobody'");
  EXPECT_EQ(master::answer_agent(root_, "sq", agents, "3", "x").error().message(), "agent index 3 out of range (1..2)");
  EXPECT_EQ(master::answer_agent(root_, "sq", agents, " , ", "x").error().message(), "no targets resolved from ' , '");
}

}  // namespace
