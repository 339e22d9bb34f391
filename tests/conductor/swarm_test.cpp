/*
 * Follows a feature from its description to merged branches: a model's reply is cut into subtasks,
 * these become a plan of branches and worktrees, a launch creates them with their tmux windows,
 * and a merge gate takes the branches back into main. The roster in `.conductor/swarm.json` links
 * the last two stages: `launch_plan` writes it and `swarm_merge` reads the branches from it. Git
 * is run on temporary repositories, while the model is a local HTTP server and the agent a shell
 * script put first on PATH. Much of the output is compared word for word, so a change of wording
 * there must be made here too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "conductor/branch_routines.h"
#include "conductor/feature_planning.h"
#include "conductor/git_helpers.h"
#include "conductor/squad_routines.h"
#include "conductor/swarm_launch.h"
#include "conductor/swarm_merge.h"
#include "conductor/swarm_plan.h"
#include "conductor/tmux_fixture.h"
#include "plan/git_repo.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"

namespace {

using conductor::Subtask;
using plan_testing::GitRepo;
namespace fs = std::filesystem;

// A text model behind the fake Ollama: answers every chat with `content`.
testing_support::FakeReply ollama_reply(const std::string& content) {
  // The JSON library escapes `content`, so replies with quotes, line breaks and code fences pass
  // through unharmed. A braced list of pairs that start with a string becomes an object here, not
  // an array.
  return {200, nlohmann::json({{"message", {{"role", "assistant"}, {"content", content}}}, {"done", true}}).dump()};
}

TEST(Decomposition, RepliesCutAndFallBack) {
  const std::string five = R"([{"title":"a"},{"title":"b"},{"title":"c"},{"title":"d"},{"title":"e"}])";
  // Prose and a code fence around the array are tolerated, but a later `]` spoils an otherwise
  // good array. An entry with a blank or missing title is dropped while its neighbours stay, as
  // "kept" shows. An object that repeats its `title` key gives nothing, and neither does a maximum
  // of 0; with a maximum of 3 the first three of five titles remain.
  struct Case {
    std::string reply;
    std::size_t maximum;
    std::vector<std::string> titles;  // empty: no usable array
  } cases[] = {
      {"Here you go:\n```json\n[{\"title\":\"Parser\",\"symbols\":[\"parse\"]}]\n```\n", 4, {"Parser"}},
      {"[{\"title\":\"x\"}]\nNote: see [docs].", 4, {}},  // "]" in trailing prose
      {five, 3, {"a", "b", "c"}},
      {"[{\"title\":\"   \"},{\"title\":\"kept\"}]", 4, {"kept"}},
      {"[{\"title\":\"   \"}]", 4, {}},
      {"[{\"description\":\"no title\"}]", 4, {}},
      {"[{\"title\":\"a\",\"title\":\"b\"}]", 4, {}},
      {five, 0, {}},
      {"no array here", 4, {}},
  };
  for (const auto& c : cases) {
    auto subtasks = conductor::subtasks_from_reply(c.reply, c.maximum);
    std::vector<std::string> titles;
    for (const auto& s : subtasks) titles.push_back(s.title);
    EXPECT_EQ(titles, c.titles) << c.reply;
  }
  // The title alone is enough for a subtask; absent lists and description come out empty and do
  // not disqualify it.
  auto parsed = conductor::subtasks_from_reply(R"([{"title":"T"}])", 2);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_TRUE(parsed[0].files.empty() && parsed[0].symbols.empty() && parsed[0].description.empty());
}

// Provides one Python function that matches "login" and has one caller, and a JavaScript function
// under `node_modules` that matches as well but must not be suggested.
class PlanningTest : public ::testing::Test {
 protected:
  PlanningTest() {
    env_.set("CV_EMBED_PROVIDER", "none");
    repo_.write("auth/login.py",
                "def login_user(name):\n    return name\n\n\ndef check():\n    return login_user('a')\n");
    repo_.write("node_modules/x/login.js", "function login() {}\n");
    repo_.commit_all("code");
  }
  GitRepo repo_;
  testing_support::ScopedEnv env_;
};

TEST_F(PlanningTest, DecomposeAsksTheModelGroundedOnTheCode) {
  testing_support::FakeHttpServer ollama;
  // The model answers with four subtasks although at most three are asked for, so the size check
  // below shows that the limit is applied to the reply too and not just written into the prompt.
  ollama.on("POST", "/api/chat",
            ollama_reply("Sure! ```json\n[{\"title\":\"Login form\",\"symbols\":[\"login_user\"]},"
                         "{\"title\":\"Session\"},{\"title\":\"Logout\"},{\"title\":\"Extra\"}]\n```"));
  env_.set("CV_TEXT_PROVIDER", "ollama");
  env_.set("OLLAMA_URL", ollama.url());
  auto subtasks = conductor::decompose_feature(repo_.root(), "add login", 3);
  ASSERT_TRUE(subtasks) << subtasks.error().message();
  ASSERT_EQ(subtasks->size(), 3u);
  EXPECT_EQ((*subtasks)[0].symbols, std::vector<std::string>{"login_user"});
  auto requests = ollama.requests();
  // One decomposition costs exactly one request to the model.
  ASSERT_EQ(requests.size(), 1u);
  auto body = nlohmann::json::parse(requests[0].body);
  // Searching the dumped body keeps the checks independent of which message holds the prompt. The
  // dump escapes quotes and line breaks, so the texts looked for contain neither.
  std::string all = body.dump();
  EXPECT_NE(all.find("at most 3 INDEPENDENT subtasks"), std::string::npos);
  EXPECT_NE(all.find("- `login_user` (./auth/login.py)"), std::string::npos) << all;
  EXPECT_EQ(all.find("node_modules"), std::string::npos);  // dependency folders are never suggested

  // A failing model and no model both give the whole feature as one task.
  ollama.on("POST", "/api/chat", testing_support::FakeReply{500, "{}"});
  // The call still succeeds when the server answers 500: the error is replaced by the default
  // subtask, so a caller cannot tell a failing model from a missing one by the result.
  auto failed = conductor::decompose_feature(repo_.root(), "add login", 3);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed, std::vector<Subtask>{conductor::default_subtask("add login")});
  env_.set("CV_TEXT_PROVIDER", "none");
  auto none = conductor::decompose_feature(repo_.root(), "add login", 3);
  ASSERT_TRUE(none);
  ASSERT_EQ(none->size(), 1u);
  EXPECT_EQ((*none)[0].title, "add login");
  EXPECT_EQ((*none)[0].description, "Implement: add login");
}

// Tokens match names and paths whatever their case, and a name defined
// twice in one file is one place (the first), where another file's is
// another.
TEST_F(PlanningTest, KeywordsMatchInAnyCaseAndANameOfAFileIsOnePlace) {
  env_.set("CV_TEXT_PROVIDER", "none");
  repo_.write("web/Forms.py",
              "class LOGINForm:\n    pass\n\n\ndef step():\n    return 1\n\n\ndef step():\n    return 2\n");
  repo_.write("web/other.py", "def step():\n    return 3\n");
  // A def-use variable and an environment variable (a scanning pass's node,
  // stored at its one-based line) are suggested at their rows as well.
  repo_.write("web/env.py", "import os\n\n\ndef read():\n    step_size = 2\n    return os.environ.get('STEP_MODE', step_size)\n");
  repo_.commit_all("forms");
  // The words are lower case while the class is `LOGINForm` and the file `Forms.py`, so a match
  // that heeds case would miss them.
  auto found = conductor::suggest_locations(repo_.root(), "login forms step", 10);
  ASSERT_TRUE(found) << found.error().message();
  std::vector<std::pair<std::string, std::string>> places;
  for (const auto& s : *found) places.emplace_back(s.symbol, s.file);
  // Counts whole pairs of symbol and file. `step` must come up once for Forms.py, although it is
  // defined there twice, and once more for other.py.
  auto count = [&](const std::string& symbol, const std::string& file) {
    return std::count(places.begin(), places.end(), std::pair{symbol, file});
  };
  EXPECT_EQ(count("LOGINForm", "./web/Forms.py"), 1) << found->size();
  EXPECT_EQ(count("step", "./web/Forms.py"), 1);
  EXPECT_EQ(count("step", "./web/other.py"), 1);
  // Rows count from zero: the first `def step` is on the fifth line of Forms.py, row 4, and the
  // second on the ninth, row 8. Row 4 therefore shows which definition was kept.
  for (const auto& s : *found)
    if (s.symbol == "step" && s.file == "./web/Forms.py") EXPECT_EQ(s.line, 4);  // the first definition's row
  auto stepping = conductor::suggest_locations(repo_.root(), "step", 50);
  ASSERT_TRUE(stepping) << stepping.error().message();
  std::map<std::string, std::int64_t> rows;
  for (const auto& s : *stepping)
    if (s.file == "./web/env.py") rows[s.symbol] = s.line;
  EXPECT_EQ(rows, (std::map<std::string, std::int64_t>{{"STEP_MODE", 5}, {"step_size", 4}}));

  // A class's record of its base is no place to build: the class is.
  repo_.write("web/widgets.py", "class Widget:\n    pass\n\n\nclass FancyWidget(Widget):\n    pass\n");
  repo_.commit_all("widgets");
  auto widgets = conductor::suggest_locations(repo_.root(), "widget", 20);
  ASSERT_TRUE(widgets) << widgets.error().message();
  std::set<std::string> named;
  // The names go into a set because the check is about which symbols appear at all, not about
  // their order or how often they come.
  for (const auto& s : *widgets) named.insert(s.symbol);
  EXPECT_TRUE(named.contains("FancyWidget")) << widgets->size();
  for (const auto& name : named) EXPECT_EQ(name.find("::extends::"), std::string::npos) << name;
}

TEST_F(PlanningTest, SuggestionsAndThePlanWithoutAModel) {
  env_.set("CV_TEXT_PROVIDER", "none");
  auto found = conductor::suggest_locations(repo_.root(), "add login", 5);
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_FALSE(found->empty());
  // The best match comes first. Its reason counts one caller, which is the call in `check` within
  // the same file.
  EXPECT_EQ((*found)[0].symbol, "login_user");
  EXPECT_EQ((*found)[0].line, 0);  // the stored row
  EXPECT_EQ((*found)[0].reason, "matches the feature; 1 caller(s)");
  // A request with no usable word succeeds with an empty list; it is not an error.
  EXPECT_TRUE(conductor::suggest_locations(repo_.root(), "UI", 5)->empty());  // no token of 3 bytes

  // Planning without a model still succeeds. The text says that no provider is configured and then
  // shows the code found, so the row 0 seen above appears as `:1` in the heading.
  auto plan = conductor::plan_feature(repo_.root(), "add login");
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->starts_with("# Plan: add login\n\n_No LLM provider configured")) << *plan;
  // Headings read one-based lines.
  EXPECT_NE(plan->find("### `login_user` \u2014 ./auth/login.py:1\n```\ndef login_user(name):"), std::string::npos)
      << *plan;
  // A word that matches nothing still gives a plan, with a remark in place of the code sections.
  auto empty = conductor::plan_feature(repo_.root(), "zzzqqq");
  EXPECT_NE(empty->find("(no closely-related code found)"), std::string::npos);
}

TEST(SwarmPlan, OverlapsWorktreesAndText) {
  testing_support::ScopedEnv env;
  // A value inherited from the shell running the tests would move the worktrees and break the
  // expected paths.
  env.unset("CVN_SQUAD_WORKTREE_DIR");
  // The second subtask claims `parse_config`, which the first holds already, and lists `x` twice.
  // Both names become overlaps, `x` because of its own repetition, and each is listed once. The
  // claims keep both copies of `x`, and the summary counts two collisions.
  std::vector<Subtask> subtasks = {{"Add config", "", {"cfg.py"}, {"parse_config", "load"}},
                                   {"Use config", "", {}, {"parse_config", "x", "x"}},
                                   {"Docs", "", {}, {}}};
  auto plan = conductor::plan_from_subtasks("/repo", "config", subtasks);
  ASSERT_EQ(plan.items.size(), 3u);
  EXPECT_TRUE(plan.dry_run);
  EXPECT_EQ(plan.items[0].branch, "agent/add-config");
  EXPECT_EQ(plan.items[0].worktree, "/repo/.conductor/worktrees/add-config");
  EXPECT_TRUE(plan.items[0].overlaps.empty());
  EXPECT_EQ(plan.items[1].overlaps, (std::vector<std::string>{"parse_config", "x"}));
  EXPECT_EQ(
      conductor::format_swarm_plan(plan),
      "Swarm plan for \"config\" \u2014 3 agent(s) [DRY RUN \u2014 no worktrees/agents created]\n"
      "\n  Agent 1: Add config\n    branch:   agent/add-config\n    worktree: /repo/.conductor/worktrees/add-config\n"
      "    claims:   parse_config, load\n    files:    cfg.py\n"
      "\n  Agent 2: Use config\n    branch:   agent/use-config\n    worktree: /repo/.conductor/worktrees/use-config\n"
      "    claims:   parse_config, x, x\n"
      "    \u26a0 COLLISION: parse_config, x already claimed by an earlier agent\n"
      "\n  Agent 3: Docs\n    branch:   agent/docs\n    worktree: /repo/.conductor/worktrees/docs\n"
      "\n\u26a0 2 symbol collision(s) \u2014 those subtasks must serialize or be re-split.\n");
  // The variable replaces the whole parent folder, `.conductor/worktrees` included, and just the
  // name made from the title is appended: "Add OAuth login" becomes `add-oauth-login`.
  env.set("CVN_SQUAD_WORKTREE_DIR", "/tmp/agents");
  EXPECT_EQ(conductor::plan_from_subtasks("/repo", "f", {{"Add OAuth login", "", {}, {}}}).items[0].worktree,
            "/tmp/agents/add-oauth-login");
  // A value of blanks counts as not set, so the default folder under the repository returns.
  env.set("CVN_SQUAD_WORKTREE_DIR", "   ");
  EXPECT_EQ(conductor::plan_from_subtasks("/repo", "f", {{"A", "", {}, {}}}).items[0].worktree,
            "/repo/.conductor/worktrees/a");
}

TEST(AgentCommand, QuotesThePromptAsOneWord) {
  testing_support::ScopedEnv env;
  env.unset("CVN_AGENT_YOLO");
  // Inside single quotes a shell has no escape, so the apostrophe closes the word, adds `\'` and
  // opens it again: `don't stop` becomes `'don'\''t stop'`. Without this the prompt would break
  // apart in the agent's shell.
  EXPECT_EQ(conductor::agent_command("claude", "don't stop"), "claude 'don'\\''t stop'");
  EXPECT_EQ(conductor::agent_command("aider", "x"), "aider --yes --message 'x'");
  EXPECT_EQ(conductor::agent_command("gemini", "x"), "gemini -p 'x'");
  // A command that is not recognised is kept as written, its own options included, and gets the
  // prompt as its last word.
  EXPECT_EQ(conductor::agent_command("my-agent --fast", "x"), "my-agent --fast 'x'");
  // Being set is enough here, even to an empty string, unlike the worktree folder above, where
  // blanks count as unset. The extra flag goes to `claude`; the `codex` command stays plain.
  env.set("CVN_AGENT_YOLO", "");
  EXPECT_EQ(conductor::agent_command("claude", "x"), "claude --dangerously-skip-permissions 'x'");
  EXPECT_EQ(conductor::agent_command("codex", "x"), "codex 'x'");
  std::string prompt = conductor::agent_prompt("fix-it", "Fix it");
  EXPECT_TRUE(prompt.starts_with("> [!IMPORTANT] **Use Corvane"));
  // The task must come last, after the instructions, and the sender in the post command is the
  // name given as the first argument.
  EXPECT_TRUE(
      prompt.ends_with("cvn squad post --from fix-it \"<message>\". @mention the human as @human when you "
                       "need input, and reply when @mentioned.\n\nYour task:\nFix it"));
}

class LaunchTest : public ::testing::Test {
 protected:
  LaunchTest() : tmux_(repo_.temp() / "tmux") {
    env_.set("CV_EMBED_PROVIDER", "none");
    env_.unset("CVN_SQUAD_WORKTREE_DIR");
    env_.unset("CVN_AGENT_YOLO");
    bin_ = repo_.temp() / "bin";
    fs::create_directories(bin_);
    // The agent: records its arguments, then waits like an agent would.
    std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (repo_.temp() / "argv-").string() +
                         "$(basename \"$PWD\")\"\nexec sleep 60\n";
    // The script writes its arguments to a file named after its working folder: an agent in
    // `worktrees/second` leaves `argv-second`. The sleep keeps its window open while the test
    // looks at it.
    EXPECT_TRUE(base::write_file_atomically(bin_ / "claude", script));
    // Without the execute permission the shell in the tmux window could not run the script as a
    // command.
    fs::permissions(bin_ / "claude", fs::perms::owner_all);
    // The folder is put in front, so this `claude` wins over an installed one, while git, tmux and
    // sh are still found in the rest.
    env_.set("PATH", bin_.string() + ":" + std::getenv("PATH"));
    repo_.write("lib.py", "def f(a):\n    return a\n");
    repo_.commit_all("lib");
  }

  // The feature is always "Feature", even for a plan built under another name. The roster takes
  // its feature from this request, as the test with two launches shows.
  conductor::LaunchRequest request(bool launch) {
    return conductor::LaunchRequest{repo_.root(), "Feature", "claude", "HEAD", 4, launch};
  }

  GitRepo repo_;
  testing_support::ScopedEnv env_;
  conductor_testing::TmuxServer tmux_;
  fs::path bin_;
};

TEST_F(LaunchTest, LaunchesIntoTmuxWritesRosterAndSkipsAFailedWorktree) {
  // The first agent's branch exists already: its worktree fails, and the
  // second agent opens the session.
  repo_.git({"branch", "agent/first"});
  // The apostrophe in the second description has to survive the shell quoting on its way through
  // tmux; the recorded arguments checked below prove that it does.
  auto plan = conductor::plan_from_subtasks(
      repo_.root(), "Feature", {{"First", "", {}, {"f"}}, {"Second", "don't break it", {"lib.py"}, {"g"}}});
  auto report = conductor::launch_plan(request(true), plan);
  // One failed worktree does not fail the launch: the report is a success that carries a line for
  // the failure and one for the agent that started.
  ASSERT_TRUE(report) << report.error().message();
  const std::string session = squad::session_name(repo_.root());
  fs::path second = repo_.root() / ".conductor/worktrees/second";
  // git's own words, trimmed, after the branch.
  EXPECT_NE(report->find("  \u2717 agent/first \u2014 "), std::string::npos) << *report;
  EXPECT_NE(report->find("fatal: a branch named 'agent/first' already exists\n"), std::string::npos) << *report;
  EXPECT_NE(report->find("  \u2713 agent/second \u2192 " + second.string() + "  [agent launched]\n"), std::string::npos)
      << *report;
  EXPECT_TRUE(report->starts_with("Swarm for \"Feature\" \u2014 2 agent(s):\n"));
  EXPECT_NE(report->find("Agents running in tmux session '" + session + "'"), std::string::npos);

  // An exact match, so the session holds no spare shell window beside the agent's.
  auto windows = tmux_.run({"list-windows", "-t", session, "-F", "#{window_name}"}).stdout_text;
  EXPECT_EQ(windows, "second\n");
  // The window's process runs on its own and may not have started the script when `launch_plan`
  // returns, so the test waits for the recorded file.
  ASSERT_TRUE(testing_support::eventually([&] { return fs::exists(repo_.temp() / "argv-second"); }));
  auto argv = *base::read_file(repo_.temp() / "argv-second");
  EXPECT_NE(argv.find("Your task:\ndon't break it"), std::string::npos) << argv;

  auto roster = *base::read_file(repo_.root() / ".conductor/swarm.json");
  // The failed first agent is not in the roster. `{"g"}` becomes an array of one string, and the
  // keys of an object are kept sorted, so the order written here does not affect the dumped text.
  nlohmann::json entry = {{"branch", "agent/second"},
                          {"claims", {"g"}},
                          {"skill", conductor::skill_for_task("Second")},
                          {"status", "todo"},
                          {"title", "Second"},
                          {"tmux", session},
                          {"window", "second"},
                          {"worktree", second.string()}};
  nlohmann::json expected = {{"agents", nlohmann::json::array({entry})}, {"backend", "claude"}, {"feature", "Feature"}};
  // Compares the file's text, not just its values: an indent of two and no line break at the end.
  EXPECT_EQ(roster, expected.dump(2));
  // The status file lies in the agent's own worktree, separate from the shared roster in the main
  // checkout.
  EXPECT_EQ(*base::read_file(second / ".conductor/status.json"),
            "{\n  \"stage\": \"todo\",\n  \"task\": \"Second\",\n  \"todos\": []\n}");
  EXPECT_TRUE(fs::exists(second / ".mcp.json"));
  EXPECT_TRUE(fs::exists(second / "CLAUDE.md"));
  auto settings = nlohmann::json::parse(*base::read_file(second / ".claude/settings.local.json"));
  EXPECT_EQ(settings["enableAllProjectMcpServers"], true);
  // The squad's folder is kept out through the repository's own exclude
  // file, never a line in the user's `.gitignore`.
  EXPECT_FALSE(fs::exists(repo_.root() / ".gitignore"));
  // `value_or` turns a missing exclude file into a failed expectation, where reading through an
  // empty result would not be valid. The leading slash of the pattern ties it to the repository's
  // root.
  EXPECT_NE(base::read_file(repo_.root() / ".git/info/exclude").value_or("").find("/.conductor/\n"),
            std::string::npos);
}

// An agent that quits at once closes the session's only window, and with
// it the session: the agents after it still get their windows.
TEST_F(LaunchTest, AnAgentThatQuitsAtOnceLeavesTheOthersLaunched) {
  // The script tells the agents apart by the name of their worktree folder: in `quitter` it exits
  // at once, elsewhere it sleeps.
  std::string script = "#!/bin/sh\n[ \"$(basename \"$PWD\")\" = quitter ] && exit 0\nexec sleep 60\n";
  ASSERT_TRUE(base::write_file_atomically(bin_ / "claude", script));
  auto plan = conductor::plan_from_subtasks(
      repo_.root(), "Feature", {{"Quitter", "", {}, {"f"}}, {"Second", "", {}, {"g"}}, {"Third", "", {}, {"h"}}});
  auto report = conductor::launch_plan(request(true), plan);
  ASSERT_TRUE(report) << report.error().message();
  for (const char* name : {"second", "third"}) {
    EXPECT_NE(report->find(fmt::format("  \u2713 agent/{} \u2192 {}  [agent launched]\n", name,
                                       (repo_.root() / ".conductor/worktrees" / name).string())),
              std::string::npos)
        << *report;
  }
  const std::string session = squad::session_name(repo_.root());
  // The windows are searched for and not compared as a whole, because the quitter's window may or
  // may not be gone by the time they are listed.
  auto windows = tmux_.run({"list-windows", "-t", session, "-F", "#{window_name}"}).stdout_text;
  EXPECT_NE(windows.find("second\n"), std::string::npos) << windows;
  EXPECT_NE(windows.find("third\n"), std::string::npos) << windows;
  auto roster = nlohmann::json::parse(*base::read_file(repo_.root() / ".conductor/swarm.json"));
  // The quitter is entry 0, since its worktree was made before its process ended. The two after it
  // must name the session even if it had to be opened again.
  EXPECT_EQ(roster["agents"][1]["tmux"], session);
  EXPECT_EQ(roster["agents"][2]["tmux"], session);
}

// A project that commits its `.mcp.json` (as `cvn init` leaves it): the
// agent's copy names the worktree, and neither shows as the agent's change
// nor goes into its commits.
TEST_F(LaunchTest, AnAgentsClientFilesStayOutOfItsChangesAndCommits) {
  repo_.write(".mcp.json", "{\"mcpServers\": {\"mine\": {\"command\": \"x\"}}}\n");
  repo_.commit_all("client config");
  auto plan = conductor::plan_from_subtasks(repo_.root(), "Feature", {{"Solo", "", {}, {}}});
  auto report = conductor::launch_plan(request(false), plan);
  ASSERT_TRUE(report) << report.error().message();
  const fs::path worktree = repo_.root() / ".conductor/worktrees/solo";
  EXPECT_NE(base::read_file(worktree / ".mcp.json")->find(worktree.string()), std::string::npos);
  // The tracked `.mcp.json` now differs from the committed one, so a plain status would list it.
  // Untracked files are left out, which limits the check to changes of tracked files.
  EXPECT_EQ(repo_.git({"-C", worktree.string(), "status", "--porcelain", "--untracked-files=no"}), "");

  repo_.write(".conductor/worktrees/solo/lib.py", "def f(a):\n    return a + 1\n");
  // `-a` stages every modified tracked file git can see, which makes it the commit most likely to
  // sweep up the changed `.mcp.json`.
  repo_.git({"-C", worktree.string(), "commit", "-q", "-a", "-m", "agent work"});
  // The empty format drops the commit header, so the output is the list of files in the commit:
  // lib.py alone.
  EXPECT_EQ(repo_.git({"-C", worktree.string(), "show", "--name-only", "--format=", "HEAD"}), "lib.py");
  // The branch still holds the project's own configuration, without the worktree's path in it.
  EXPECT_EQ(repo_.git({"show", "agent/solo:.mcp.json"}), "{\"mcpServers\": {\"mine\": {\"command\": \"x\"}}}");
}

// Every agent's branch exists already (a second run of the same feature):
// no worktree is made, the launch fails with git's reasons, and the roster
// of the squad already there is kept, not emptied.
TEST_F(LaunchTest, ALaunchThatMakesNoWorktreeFailsAndKeepsTheRoster) {
  repo_.git({"branch", "agent/only"});
  const std::string roster = R"({"agents":[{"branch":"agent/only","title":"Only"}],"feature":"Feature"})";
  ASSERT_TRUE(base::write_file_atomically(repo_.root() / ".conductor/swarm.json", roster));
  auto plan = conductor::plan_from_subtasks(repo_.root(), "Feature", {{"Only", "", {}, {}}});
  auto report = conductor::launch_plan(request(false), plan);
  // Here the result is an error, unlike the launch where one of two agents failed: with no
  // worktree at all there is nothing to report as launched. The message still carries the line per
  // agent and git's reason.
  ASSERT_FALSE(report);
  const std::string message = report.error().message();
  EXPECT_TRUE(message.starts_with("Swarm for \"Feature\" \u2014 1 agent(s):\n  \u2717 agent/only \u2014 ")) << message;
  EXPECT_NE(message.find("fatal: a branch named 'agent/only' already exists\n"), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with("no agent worktree could be created, so nothing was launched; " +
                                repo_.root().string() + "/.conductor/swarm.json is unchanged"))
      << message;
  // Compared as text, so even rewriting the same roster in another layout would be noticed.
  EXPECT_EQ(*base::read_file(repo_.root() / ".conductor/swarm.json"), roster);
}

// A second feature launched while the first squad works on: its agents
// join the roster instead of replacing it; a member whose worktree is gone
// is not carried over.
TEST_F(LaunchTest, ASecondLaunchKeepsTheMembersStillAtWork) {
  auto first = conductor::plan_from_subtasks(repo_.root(), "First", {{"Earlier", "", {}, {}}});
  ASSERT_TRUE(conductor::launch_plan(request(false), first));
  auto roster = nlohmann::json::parse(*base::read_file(repo_.root() / ".conductor/swarm.json"));
  // Adds a member by hand whose worktree folder was never created, which is what a member looks
  // like once its worktree has been deleted.
  roster["agents"].push_back({{"branch", "agent/gone"}, {"title", "Gone"}, {"worktree", (repo_.temp() / "gone").string()}});
  ASSERT_TRUE(base::write_file_atomically(repo_.root() / ".conductor/swarm.json", roster.dump()));

  auto second = conductor::plan_from_subtasks(repo_.root(), "Second", {{"Later", "", {}, {}}});
  ASSERT_TRUE(conductor::launch_plan(request(false), second));
  auto now = nlohmann::json::parse(*base::read_file(repo_.root() / ".conductor/swarm.json"));
  std::vector<std::string> branches;
  for (const auto& agent : now["agents"]) branches.push_back(agent["branch"]);
  // The member whose worktree still exists stays in front and the new one follows; `agent/gone` is
  // dropped.
  EXPECT_EQ(branches, (std::vector<std::string>{"agent/earlier", "agent/later"}));
  EXPECT_EQ(now["feature"], "Feature");
}

TEST_F(LaunchTest, CollisionsAndNoTmux) {
  // Both subtasks claim `s`. The plan itself is still built, and it is the launch that refuses it,
  // before a roster is written.
  auto colliding = conductor::plan_from_subtasks(repo_.root(), "Feature", {{"A", "", {}, {"s"}}, {"B", "", {}, {"s"}}});
  auto refused = conductor::launch_plan(request(true), colliding);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "aborting: 1 symbol collision(s) in the plan \u2014 reduce --agents or re-split (preview with --swarm, no "
            "--run)");
  EXPECT_FALSE(fs::exists(repo_.root() / ".conductor/swarm.json"));

  // No tmux on PATH: worktrees and roster only, every "tmux" null.
  fs::path only_git = repo_.temp() / "only-git";
  // This folder becomes the whole PATH and holds a link to git and nothing else. Worktrees can
  // still be made, but tmux is not found.
  fs::create_directories(only_git);
  fs::create_symlink("/usr/bin/git", only_git / "git");
  env_.set("PATH", only_git.string());
  auto plan = conductor::plan_from_subtasks(repo_.root(), "Feature", {{"Solo", "", {}, {}}});
  // The launch is asked for tmux and still succeeds without it; the report ends with a hint to run
  // it again.
  auto report = conductor::launch_plan(request(true), plan);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(report->find("[agent launched]"), std::string::npos);
  EXPECT_TRUE(report->ends_with("re-run with --launch for tmux)."));
  auto roster = nlohmann::json::parse(*base::read_file(repo_.root() / ".conductor/swarm.json"));
  EXPECT_TRUE(roster["agents"][0]["tmux"].is_null());
}

// Stands in for the pull-request analysis, as in the gate's tests: a
// Python "def" line the diff removes marks that function's contract.
base::Result<std::vector<conductor::ChangedContract>> def_lister(const fs::path& folder, std::string_view base,
                                                                 std::string_view head) {
  // Simpler than the lister of the gate's tests: added lines are not looked at, so a deleted
  // function is listed as "signature_changed" too, and a name removed twice is listed twice.
  auto diff = conductor::run_git(folder, {"diff", "-U0", std::string(base) + ".." + std::string(head)});
  if (!diff || !diff->success()) return base::fail("git diff failed");
  std::vector<conductor::ChangedContract> found;
  static const std::regex def(R"(^-def (\w+)\()");
  std::smatch m;
  for (const auto& line : conductor::split_git_lines(diff->stdout_text)) {
    if (std::regex_search(line, m, def)) found.push_back({m[1], "signature_changed"});
  }
  return found;
}

TEST_F(LaunchTest, SwarmMergeGatesAndMerges) {
  // Three agent branches: a clean one, one that changes f while main calls
  // it twice (Med), and one that conflicts textually with the clean one.
  repo_.write("lib.py", "def f(a):\n    return a\n\n\ndef u1():\n    return f(1)\n\n\ndef u2():\n    return f(2)\n");
  repo_.commit_all("callers");
  // Each branch is cut from main and main is checked out again afterwards, so no branch contains
  // another's commit. `agent/clean` and `agent/textual` therefore both add notes.txt with
  // different text.
  auto branch = [&](const std::string& name, const std::string& file, const std::string& content) {
    repo_.git({"checkout", "-q", "-b", name, "main"});
    repo_.write(file, content);
    repo_.commit_all(name);
    repo_.git({"checkout", "-q", "main"});
  };
  branch("agent/clean", "notes.txt", "clean\n");
  branch("agent/breaks", "lib.py",
         "def f(a, b):\n    return a\n\n\ndef u1():\n    return f(1)\n\n\ndef u2():\n    return f(2)\n");
  branch("agent/textual", "notes.txt", "other\n");
  // The order of the roster is the order in which branches are tried and merged. The entry without
  // a branch leaves no line in the report.
  ASSERT_TRUE(base::write_file_atomically(
      repo_.root() / ".conductor/swarm.json",
      R"({"agents":[{"branch":"agent/clean"},{"title":"no branch"},{"branch":"agent/breaks"},{"branch":"agent/textual"}]})"));
  // `launch_plan` did not write this roster, so the test adds the exclude line for the folder
  // itself. The temporary stream is closed at the end of the statement, which writes the line out
  // before git runs again.
  std::ofstream(repo_.root() / ".git/info/exclude", std::ios::app) << ".conductor/\n";

  // The preview tries each green branch against main as the merges before
  // it leave it, and touches no ref or file of the checkout.
  const std::string refs = repo_.git({"for-each-ref"});
  // At the Med threshold the two callers of `f` on main are enough to hold back `agent/breaks`.
  // `agent/textual` would merge into main as it stands, but not once `agent/clean` has brought its
  // notes.txt.
  auto preview = conductor::swarm_merge(repo_.root(), "main", conductor::ConflictSeverity::Med, false, def_lister);
  ASSERT_TRUE(preview) << preview.error().message();
  EXPECT_EQ(preview->text,
            "Swarm gate vs main (preview \u2014 add --run to merge the green branches):\n"
            "  \u2713 agent/clean \u2014 clean vs main, safe to merge\n"
            "  \u26d4 agent/breaks \u2014 1 conflict(s) vs main: `f` contract changed in `agent/breaks`; `main` has 2 "
            "caller(s) of the prior form\n"
            "  \u2717 agent/textual \u2014 git merge would stop: conflict in notes.txt (vs main after the merges above)\n");
  EXPECT_EQ(repo_.git({"for-each-ref"}), refs);
  EXPECT_EQ(repo_.git({"status", "--porcelain", "--untracked-files=no"}), "");

  // A real run merges into whatever is checked out, so it must refuse while another branch than
  // the target is current.
  repo_.git({"checkout", "-q", "agent/clean"});
  auto elsewhere = conductor::swarm_merge(repo_.root(), "main", conductor::ConflictSeverity::Med, true, def_lister);
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().message(),
            "checkout 'main' before --run (currently on agent/clean) so merges land on the integration branch");
  repo_.git({"checkout", "-q", "main"});

  // Raising the threshold to High lets the Med conflict of `agent/breaks` pass, so two branches
  // are merged. `agent/textual` still counts as blocked, this time through git's failed merge.
  auto run = conductor::swarm_merge(repo_.root(), "main", conductor::ConflictSeverity::High, true, def_lister);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_TRUE(run->text.starts_with("Swarm merge into main \u2014 2 merged, 1 blocked:\n")) << run->text;
  EXPECT_EQ(run->merged, 2u);
  EXPECT_EQ(run->blocked, 1u);
  EXPECT_NE(run->text.find("  \u2713 merged agent/clean\n  \u2713 merged agent/breaks\n  \u2717 agent/textual \u2014 git "
                      "merge failed: "),
            std::string::npos)
      << run->text;
  EXPECT_EQ(repo_.git({"worktree", "list", "--porcelain"}).find("cvn-conductor-"), std::string::npos);
  // A merge still in progress would get in the way of the next run, so it is ended here.
  repo_.git({"merge", "--abort"}, {}, false);

  // Merged once, a branch is in main: the next merge says so rather than
  // count it merged again, in the preview as in the run.
  const std::string head = repo_.git({"rev-parse", "HEAD"});
  // The same call again: the two merged branches are counted apart, and `agent/textual` fails as
  // before, which gives 0 merged, 1 blocked and 2 already in main.
  auto again = conductor::swarm_merge(repo_.root(), "main", conductor::ConflictSeverity::High, true, def_lister);
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->merged, 0u);
  EXPECT_EQ(again->already_merged, 2u);
  EXPECT_TRUE(again->text.starts_with("Swarm merge into main \u2014 0 merged, 1 blocked, 2 already in it:\n"))
      << again->text;
  EXPECT_NE(again->text.find("  = agent/clean \u2014 already in main, nothing to merge\n  = agent/breaks \u2014 "
                             "already in main, nothing to merge\n"),
            std::string::npos)
      << again->text;
  // Branches already in main must not produce new merge commits, so the tip stays where the first
  // run left it.
  EXPECT_EQ(repo_.git({"rev-parse", "HEAD"}), head);
  auto looked = conductor::swarm_merge(repo_.root(), "main", conductor::ConflictSeverity::High, false, def_lister);
  ASSERT_TRUE(looked) << looked.error().message();
  EXPECT_NE(looked->text.find("  = agent/clean \u2014 already in main, nothing to merge\n"), std::string::npos)
      << looked->text;

  // A branch name in the roster that starts with a dash fails the whole call with an error naming
  // it, not just a line for that agent.
  ASSERT_TRUE(base::write_file_atomically(repo_.root() / ".conductor/swarm.json", R"({"agents":[{"branch":"-x"}]})"));
  auto option = conductor::swarm_merge(repo_.root(), "main", conductor::ConflictSeverity::Med, false, def_lister);
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error().message(), "git rev-parse -x failed in " + repo_.root().string());
  ASSERT_TRUE(base::write_file_atomically(repo_.root() / ".conductor/swarm.json", R"({"agents":[]})"));
  EXPECT_EQ(conductor::swarm_merge(repo_.root(), "main", conductor::ConflictSeverity::Med, false, def_lister)
                .error()
                .message(),
            "swarm.json has no agents");
  // A truncated roster is named, with where it breaks.
  ASSERT_TRUE(base::write_file_atomically(repo_.root() / ".conductor/swarm.json", R"({"agents": [)"));
  // The text ends right after the opening bracket, which is its twelfth character, hence column 12
  // in the message.
  EXPECT_EQ(conductor::swarm_merge(repo_.root(), "main", conductor::ConflictSeverity::Med, false, def_lister)
                .error()
                .message(),
            "invalid JSON in .conductor/swarm.json: EOF while parsing a list at line 1 column 12");
}

}  // namespace
