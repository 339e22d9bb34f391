// `cvn conductor` run as a user runs it, on a real repository.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "plan/git_repo.h"
#include "support/run_cvn.h"

namespace {

using plan_testing::GitRepo;

// Each test gets a new repository whose auth/login.py holds login_user and one call to it, from
// check(). Tests reach the command through cvn() and judge it by its exit code and output, and
// some also by what it left in git.
class ConductorCommand : public ::testing::Test {
 protected:
  ConductorCommand() {
    repo_.write("auth/login.py",
                "def login_user(name):\n    return name\n\n\ndef check():\n    return login_user('a')\n");
    repo_.commit_all("code");
  }
  // Callers pass only what follows the subcommand: {"--ci", "main"} becomes conductor -p <root>
  // --ci main. "conductor" has to go in first, because begin() + 1 is a valid position in an empty
  // list, such as the first row of ModeErrors, only after that insert.
  base::ProcessOutput cvn(std::vector<std::string> args) {
    args.insert(args.begin(), "conductor");
    args.insert(args.begin() + 1, {"-p", repo_.root().string()});
    // The providers and the worktree folder are pinned here so that settings in the shell running
    // the tests cannot change the output. FeatureModes compares the no-provider plan text and a
    // path under .conductor/worktrees.
    return testing_support::run_cvn({.args = args,
                                     .cwd = repo_.root(),
                                     .env = {{"CV_TEXT_PROVIDER", "none"}, {"CV_EMBED_PROVIDER", "none"}},
                                     .unset_env = {"CVN_SQUAD_WORKTREE_DIR"}});
  }
  GitRepo repo_;
};

// Each row is a command line that must exit with 1 and print its text after "Error: " on stderr.
// The text is searched for, not compared whole, so a row may give just the start of a message, as
// the -x row does by ending at the repository path. "Critical" is expected back in lower case.
TEST_F(ConductorCommand, ModeErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "cvn conductor requires --ci <base> <head>, --daemon, --suggest, or --plan"},
      {{"--ci", "main"}, "--ci requires <base> and <head> refs"},
      {{"--ci", "main", "main", "--fail-on", "Critical"}, "invalid --fail-on 'critical' (expected low|med|high)"},
      {{"--ci", "--", "-x", "main"}, "git rev-parse -x failed in " + repo_.root().string()},
      // The reason is told, not only that git failed.
      {{"--ci", "main", "no-such-branch"}, "git rev-parse no-such-branch failed in " + repo_.root().string() +
                                               ": no such revision"},
      {{"--swarm-merge"}, "no .conductor/swarm.json \u2014 start a squad first: cvn squad new \"<feature>\""},
  };
  for (const auto& c : cases) {
    auto out = cvn(c.args);
    EXPECT_EQ(out.exit_code, 1) << c.error;
    EXPECT_NE(out.stderr_text.find("Error: " + c.error), std::string::npos) << out.stderr_text;
  }
}

TEST_F(ConductorCommand, CiOfOneCommitIsCleanInTextAndJson) {
  std::string head = repo_.git({"rev-parse", "HEAD"});
  // main and HEAD name the same commit here, so there is nothing to conflict. The upper-case HIGH
  // must be accepted like high.
  auto text = cvn({"--ci", "main", "HEAD", "--fail-on", "HIGH"});
  EXPECT_EQ(text.exit_code, 0) << text.stderr_text;
  // The text form shortens the base to the first 8 characters of its hash, while the JSON below
  // carries it in full.
  EXPECT_EQ(text.stdout_text, "No semantic conflicts (base " + head.substr(0, 8) + ").\n");
  auto json = cvn({"--ci", "main", "HEAD", "--json"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(json.stdout_text, "{\n  \"base\": \"" + head + "\",\n  \"conflicts\": []\n}\n");
  // Scratch worktrees carry the cvn-conductor- prefix, so a match in git's own list would mean
  // that a run left one registered.
  EXPECT_EQ(repo_.git({"worktree", "list", "--porcelain"}).find("cvn-conductor-"), std::string::npos);
}

// The gate through the command with the report's contract changes: the
// branch changes login_user's signature while main adds a caller of the
// old form, a merge git calls clean.
TEST_F(ConductorCommand, CiFindsACallerOfAChangedSignature) {
  repo_.git({"checkout", "-q", "-b", "feature"});
  // check() is changed together with the signature, which leaves the call that main adds in
  // audit.py as the one still passing a single argument.
  repo_.write("auth/login.py",
              "def login_user(name, password):\n    return name\n\n\ndef check():\n    return login_user('a', 'b')\n");
  repo_.commit_all("signature");
  repo_.git({"checkout", "-q", "main"});
  repo_.write("audit.py", "from auth.login import login_user\n\n\ndef audit():\n    return login_user('z')\n");
  repo_.commit_all("caller");
  // The conflict is reported but ranks below high, so this run exits with 0. The same merge with
  // --fail-on low, further down, exits with 1: the threshold decides the exit code, not whether
  // conflicts are listed.
  auto json = cvn({"--ci", "main", "feature", "--json", "--fail-on", "high"});
  EXPECT_EQ(json.exit_code, 0) << json.stdout_text << json.stderr_text;
  // With exceptions turned off, output that is not JSON gives a discarded value, and the assertion
  // can then print the text instead of the test ending in a throw.
  auto report = nlohmann::json::parse(json.stdout_text, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << json.stdout_text;
  ASSERT_FALSE(report["conflicts"].empty()) << json.stdout_text;
  EXPECT_NE(json.stdout_text.find("login_user"), std::string::npos) << json.stdout_text;
  auto text = cvn({"--ci", "main", "feature", "--fail-on", "low"});
  EXPECT_EQ(text.exit_code, 1) << text.stdout_text << text.stderr_text;
  EXPECT_NE(text.stdout_text.find("login_user"), std::string::npos) << text.stdout_text;
}

// The same merge in C: a header's prototype (and the definition) gains a
// parameter on the branch while main adds a caller passing the old count;
// a second prototype spans two lines and gains one on its second.
// A `static` function of a source file is that file's own, no contract:
// the branch re-signs one whose caller main's graph holds, and it is not
// weighed.
TEST_F(ConductorCommand, CiFindsACallerOfACPrototypeThatGainedAParameter) {
  repo_.write("include/phy.h",
              "struct phy;\n\nint phy_read_status(struct phy *dev);\nint phy_config(struct phy *dev,\n\t       int speed);\n");
  repo_.write("phy/phy.c",
              "#include \"phy.h\"\n\nstatic int clamp(int v)\n{\n\treturn v;\n}\n\n"
              "int phy_read_status(struct phy *dev)\n{\n\treturn clamp(0);\n}\n\n"
              "int phy_config(struct phy *dev,\n\t       int speed)\n{\n\treturn speed;\n}\n");
  // This caller exists before the split and is updated on the branch, so it must not be reported.
  // Only the calls added later in drivers/b.c keep the old argument counts.
  repo_.write("drivers/a.c", "#include \"phy.h\"\n\nint a_poll(struct phy *dev)\n{\n\treturn phy_read_status(dev);\n}\n");
  repo_.commit_all("c code");
  repo_.git({"checkout", "-q", "-b", "feature"});
  repo_.write("include/phy.h",
              "struct phy;\n\nint phy_read_status(struct phy *dev, int force);\nint phy_config(struct phy *dev,\n"
              "\t       int speed, int duplex);\n");
  // clamp goes from one parameter to two along with its only caller. Main still calls clamp(0),
  // which would make a third conflict if static functions were weighed.
  repo_.write("phy/phy.c",
              "#include \"phy.h\"\n\nstatic int clamp(int v, int w)\n{\n\treturn v + w;\n}\n\n"
              "int phy_read_status(struct phy *dev, int force)\n{\n\treturn clamp(0, force);\n}\n\n"
              "int phy_config(struct phy *dev,\n\t       int speed, int duplex)\n{\n\treturn speed + duplex;\n}\n");
  repo_.write("drivers/a.c",
              "#include \"phy.h\"\n\nint a_poll(struct phy *dev)\n{\n\treturn phy_read_status(dev, 0);\n}\n");
  repo_.commit_all("phy_read_status takes force");
  repo_.git({"checkout", "-q", "main"});
  // b_poll passes 1 argument where the branch wants 2, and b_setup passes 2 where it wants 3,
  // which gives one conflict for each prototype.
  repo_.write("drivers/b.c",
              "#include \"phy.h\"\n\nint b_poll(struct phy *dev)\n{\n\treturn phy_read_status(dev);\n}\n\n"
              "int b_setup(struct phy *dev)\n{\n\treturn phy_config(dev, 100);\n}\n");
  repo_.commit_all("b polls");
  auto json = cvn({"--ci", "main", "feature", "--json", "--fail-on", "high"});
  EXPECT_EQ(json.exit_code, 0) << json.stdout_text << json.stderr_text;
  auto report = nlohmann::json::parse(json.stdout_text, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << json.stdout_text;
  // The exact count works with the set below: two conflicts and two distinct symbols mean that
  // neither function is reported twice and clamp is absent. The set also keeps the order of the
  // report out of the test.
  ASSERT_EQ(report["conflicts"].size(), 2u) << json.stdout_text;
  std::set<std::string> symbols;
  for (const auto& conflict : report["conflicts"]) {
    symbols.insert(conflict["symbol"].get<std::string>());
    EXPECT_EQ(conflict["kind"], "BrokenCaller") << json.stdout_text;
  }
  // The second only by its continuation line: the prototype's first line
  // is the same on both sides.
  EXPECT_EQ(symbols, (std::set<std::string>{"phy_read_status", "phy_config"})) << json.stdout_text;
  auto text = cvn({"--ci", "main", "feature", "--fail-on", "low"});
  EXPECT_EQ(text.exit_code, 1) << text.stdout_text << text.stderr_text;
  EXPECT_NE(text.stdout_text.find("phy_read_status"), std::string::npos) << text.stdout_text;
}

// The modes run one after another in the same repository. The --run case comes last because it
// creates a branch and a worktree, which the earlier cases should not find.
TEST_F(ConductorCommand, FeatureModes) {
  // --suggest wins over --plan; lines read one-based.
  auto suggest = cvn({"--suggest", "login", "--plan", "y"});
  EXPECT_EQ(suggest.exit_code, 0) << suggest.stderr_text;
  EXPECT_TRUE(
      suggest.stdout_text.starts_with("Where to build \"login\" (best first):\n"
                                      "  1. login_user \u2014 ./auth/login.py:1  (matches the feature; 1 caller(s))\n"))
      << suggest.stdout_text;
  // A feature that matches nothing gets a sentence in text but an empty array in JSON, so a reader
  // of the JSON can parse it either way.
  auto none = cvn({"--suggest", "zzzqqq"});
  EXPECT_EQ(none.stdout_text, "No suggestions found for: zzzqqq\n");
  EXPECT_EQ(cvn({"--suggest", "zzzqqq", "--json"}).stdout_text, "[]\n");

  // Asking for 0 agents still gives one subtask, which is the whole feature.
  auto decompose = cvn({"--decompose", "add login", "--agents", "0"});
  EXPECT_EQ(decompose.stdout_text,
            "Swarm plan for \"add login\" \u2014 1 subtask(s):\n\n  1. add login\n     Implement: add login\n");

  auto preview = cvn({"--swarm", "add login"});
  EXPECT_EQ(preview.exit_code, 0) << preview.stderr_text;
  EXPECT_TRUE(preview.stdout_text.ends_with(
      "(preview \u2014 re-run with --run to create worktrees + claims, add --launch to start agents)\n"));
  // Without --run the JSON form is a preview too, marked by dry_run. The branch name comes from
  // the title: "add login" becomes agent/add-login, and its worktree folder below is add-login.
  auto plan_json = nlohmann::json::parse(cvn({"--swarm", "add login", "--json"}).stdout_text);
  EXPECT_EQ(plan_json["dry_run"], true);
  EXPECT_EQ(plan_json["items"][0]["branch"], "agent/add-login");

  auto plan = cvn({"--plan", "login"});
  EXPECT_TRUE(plan.stdout_text.starts_with("# Plan: login\n\n_No LLM provider configured")) << plan.stdout_text;

  auto run = cvn({"--swarm", "add login", "--run"});
  EXPECT_EQ(run.exit_code, 0) << run.stderr_text;
  EXPECT_NE(run.stdout_text.find("  \u2713 agent/add-login \u2192 " +
                                 (repo_.root() / ".conductor/worktrees/add-login").string()),
            std::string::npos)
      << run.stdout_text;
  // Git is asked for the branch as well, since the printed check mark alone would not show that it
  // was created.
  EXPECT_TRUE(repo_.branch_exists("agent/add-login"));
}

}  // namespace
