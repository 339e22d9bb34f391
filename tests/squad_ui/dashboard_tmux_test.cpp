// The built cvn's dashboard driven as a person would, in a tmux server of
// the test's own (120×40): moving around, views, search, the run-mode
// commands, a headless run with a fake agent program, merges, the theme
// picker, and the terminal given back on "q" and on SIGTERM.
#include <signal.h>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "base/process.h"
#include "base/text.h"
#include "conductor/tmux_fixture.h"
#include "git_fixture.h"
#include "support/eventually.h"

namespace {

using squad_ui_testing::git;
using squad_ui_testing::SquadRepo;
using squad_ui_testing::write_text;
using testing_support::eventually;

// Prints a stream-json run as the agent client does: start, two replies
// whose parts come as lines of their own under one message id, the result.
constexpr const char* kFakeClaude = R"(#!/bin/sh
echo '{"type":"system","subtype":"init","session_id":"s1"}'
echo '{"type":"assistant","message":{"id":"m1","content":[{"type":"text","text":"editing notes"}]}}'
echo '{"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use","name":"Edit","input":{"file_path":"/x/notes.md"}}]}}'
echo '{"type":"assistant","message":{"id":"m2","content":[{"type":"text","text":"all **safe** here"}]}}'
echo '{"type":"result","subtype":"success","session_id":"s1","total_cost_usd":0.25,"usage":{"input_tokens":1200,"output_tokens":34},"num_turns":2}'
)";

class DashboardInTmux : public ::testing::Test {
 protected:
  DashboardInTmux() {
    auto bin = repo.base() / "bin";
    write_text(bin / "claude", kFakeClaude);
    write_text(bin / "id", "#!/bin/sh\necho 1000\n");
    std::filesystem::permissions(bin / "claude", std::filesystem::perms::owner_all);
    std::filesystem::permissions(bin / "id", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(home());
    tmux.run({"set-option", "-g", "remain-on-exit", "on"});
  }

  std::filesystem::path home() const { return repo.base() / "home"; }

  // With `status_file` the dashboard runs under sh, which writes its exit
  // status there; without, the pane's process is the dashboard itself.
  void start(std::optional<std::filesystem::path> status_file = std::nullopt, int columns = 120) {
    std::string path = (repo.base() / "bin").string() + ":" + std::getenv("PATH");
    std::vector<std::string> prefix;
    // The shell also records the terminal's modes once the dashboard ended.
    if (status_file)
      prefix = {"sh", "-c", "\"$@\"; echo $? > " + status_file->string() + "; stty -a > " + status_file->string() + ".stty",
                "sh"};
    std::vector<std::string> args = {"new-session", "-d", "-s", "dash", "-x", std::to_string(columns), "-y", "40", "-c", repo.root().string()};
    args.insert(args.end(), prefix.begin(), prefix.end());
    std::vector<std::string> command = {"env",
                         "HOME=" + home().string(), "PATH=" + path, "CLAUDE_BIN=" + (repo.base() / "bin" / "claude").string(),
                         "CVN_THEME=dark", "TERM=xterm-256color", "USER=tester", "GIT_AUTHOR_NAME=Tester",
                         "GIT_AUTHOR_EMAIL=tester@example.invalid", "GIT_COMMITTER_NAME=Tester",
                         "GIT_COMMITTER_EMAIL=tester@example.invalid", CVN_BINARY, "squad", "tui"};
    args.insert(args.end(), command.begin(), command.end());
    auto ran = tmux.run(args);
    ASSERT_TRUE(ran.success()) << ran.stderr_text;
    ASSERT_TRUE(shows("CORVANE SQUAD")) << screen();
  }

  std::string screen() const { return tmux.pane("dash"); }
  bool shows(const std::string& text) const {
    return eventually([&] { return screen().find(text) != std::string::npos; });
  }
  void keys(std::vector<std::string> keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "dash"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux.run(args);
  }
  void type(const std::string& text) const { tmux.run({"send-keys", "-t", "dash", "-l", text}); }
  std::string query(const std::string& format) const {
    return std::string(base::trim_white_space(tmux.run({"display", "-p", "-t", "dash", format}).stdout_text));
  }

  SquadRepo repo;
  conductor_testing::TmuxServer tmux{repo.base() / "tmux"};
};

TEST_F(DashboardInTmux, MovesAroundViewsSearchRunModeAndQuits) {
  repo.add_agent("alpha", "b.txt", "alpha\n");
  auto beta = repo.add_agent("beta", "c.txt", "beta\n");
  write_text(beta.worktree / "c.txt", "uncommitted\n");
  auto status = repo.base() / "status";
  start(status);
  EXPECT_TRUE(shows("2 members")) << screen();
  // The key line fits 120 columns instead of being cut mid-word.
  EXPECT_TRUE(shows("m merge · / cmds · q quit")) << screen();
  EXPECT_TRUE(shows("alpha · squad/alpha · transcript"));
  keys({"j"});
  EXPECT_TRUE(shows("beta · squad/beta · transcript")) << screen();
  keys({"d"});
  EXPECT_TRUE(shows("beta · squad/beta · diff")) << screen();
  EXPECT_TRUE(shows("+uncommitted"));
  keys({"g"});
  EXPECT_TRUE(shows("beta · squad/beta · tree"));
  keys({"G"});
  EXPECT_TRUE(shows("beta · squad/beta · group"));
  EXPECT_TRUE(shows("no group messages yet"));

  keys({"C-f"});
  type("alp");
  EXPECT_TRUE(shows("search ▸ alp")) << screen();
  EXPECT_TRUE(shows("│⌕1 ")) << screen();
  // An Esc followed at once by "/" reads as Alt+/ (as in every terminal):
  // wait until the search has closed.
  keys({"Escape"});
  EXPECT_TRUE(eventually([&] { return screen().find("│⌕1 ") == std::string::npos; })) << screen();

  keys({"/"});
  type("safe");
  keys({"Enter"});
  EXPECT_TRUE(shows("run mode → safe (plan only)")) << screen();
  EXPECT_TRUE(shows("run: safe"));
  EXPECT_EQ(base::trim_white_space(base::read_file(repo.root() / ".conductor" / "run_mode").value_or("")), "safe");

  EXPECT_EQ(query("#{alternate_on}"), "1");
  keys({"q"});
  EXPECT_TRUE(eventually([&] { return query("#{pane_dead}") == "1"; }));
  EXPECT_EQ(query("#{alternate_on}"), "0");
  EXPECT_TRUE(eventually([&] {
    return base::read_file(status.string() + ".stty").value_or("").find("icanon") != std::string::npos;
  }));
  EXPECT_EQ(base::read_file(status).value_or(""), "0\n");
  // Raw mode is gone: line editing and echo are back.
  auto modes = base::read_file(status.string() + ".stty").value_or("");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
  EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
}

TEST_F(DashboardInTmux, RunsTheFocusedAgentFromWorkingToDone) {
  repo.add_agent("alpha", "b.txt", "alpha\n");
  start();
  keys({"r"});
  EXPECT_TRUE(shows("running @alpha…")) << screen();
  EXPECT_TRUE(shows("✓ alpha")) << screen();
  EXPECT_TRUE(shows("done · 1.2k tok · $0.25")) << screen();
  EXPECT_TRUE(shows("files: notes.md"));
  EXPECT_TRUE(shows("✓ done"));
  // The tree counts the turns the header counts.
  EXPECT_TRUE(shows("done · 2 turns")) << screen();
  keys({"g"});
  EXPECT_TRUE(shows("2 turns · 1 tool calls")) << screen();
  // Nothing is running any more: stopping signals nothing and says so.
  keys({"s"});
  EXPECT_TRUE(shows("@alpha has no running turn — nothing stopped")) << screen();
}

TEST_F(DashboardInTmux, MergesACleanBranchAndOffersOnlyCancelOnAConflict) {
  auto clean = repo.add_agent("alpha", "b.txt", "alpha\n");
  // What cvn writes into every agent worktree is not the agent's work.
  for (const char* own : {".mcp.json", "CLAUDE.md", ".claude/settings.local.json", ".cvn.json", ".cvnignore", ".cvn/state.json"})
    write_text(clean.worktree / own, "{}\n");
  repo.add_agent("clash", "a.txt", "clash\n");
  write_text(repo.root() / "a.txt", "main moved\n");
  git(repo.root(), {"commit", "-qam", "main moves"});
  start();
  keys({"2", "m"});
  EXPECT_TRUE(shows("textual conflict in 1 file(s)")) << screen();
  EXPECT_TRUE(shows("git conflict — [n] cancel"));
  keys({"y"});
  keys({"n"});
  EXPECT_TRUE(eventually([&] { return screen().find("merge @clash") == std::string::npos; }));

  keys({"1", "m"});
  EXPECT_TRUE(shows("merge @alpha")) << screen();
  // The semantic check indexes both sides; once it answers, "y" merges.
  EXPECT_TRUE(eventually([&] { return screen().find("[y] merge") != std::string::npos; }, std::chrono::seconds(60)))
      << screen();
  keys({"y"});
  EXPECT_TRUE(shows("✓ 1 commit(s) merged → main")) << screen();
  EXPECT_TRUE(shows("∅ worktree + branch retired"));
  // The check's indexing reports went to the log, not onto the frame.
  EXPECT_EQ(screen().find("ndexing"), std::string::npos) << screen();
  EXPECT_NE(base::read_file(repo.root() / ".conductor" / "dashboard.log").value_or("").find("ndexing"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(clean.worktree));
  keys({"x"});
  EXPECT_TRUE(shows("1 member "));
  keys({"q"});
}

TEST_F(DashboardInTmux, FailedSwitchBackNamesTheBranchLeftCheckedOut) {
  repo.add_agent("alpha", "b.txt", "alpha\n");
  git(repo.root(), {"checkout", "-q", "-b", "mine"});
  write_text(repo.root() / "block.txt", "mine\n");
  git(repo.root(), {"add", "block.txt"});
  git(repo.root(), {"commit", "-qm", "mine tracks block"});
  auto hooks = repo.base() / "hooks";
  write_text(hooks / "post-merge", "#!/bin/sh\necho untracked > block.txt\n");
  std::filesystem::permissions(hooks / "post-merge", std::filesystem::perms::owner_all);
  git(repo.root(), {"config", "core.hooksPath", hooks.string()});
  start();
  keys({"m"});
  EXPECT_TRUE(eventually([&] { return screen().find("[y] merge") != std::string::npos; }, std::chrono::seconds(60)))
      << screen();
  keys({"y"});
  EXPECT_TRUE(shows("⚠ couldn't switch back to mine:")) << screen();
  EXPECT_TRUE(shows("— main is still checked")) << screen();
}

TEST_F(DashboardInTmux, ThemePickerWritesTheFileAndSigtermGivesTheTerminalBack) {
  start();
  keys({"/"});
  type("theme");
  keys({"Enter"});
  EXPECT_TRUE(shows("up/down preview · Enter apply · Esc cancel")) << screen();
  EXPECT_TRUE(shows("> dark  (current)"));
  keys({"j"});
  EXPECT_TRUE(shows("> light"));
  keys({"Enter"});
  EXPECT_TRUE(shows("theme applied: light — applied live")) << screen();
  auto written = base::read_file(home() / ".cvn" / "theme.toml").value_or("");
  EXPECT_NE(written.find("base = \"light\""), std::string::npos) << written;

  EXPECT_EQ(query("#{alternate_on}"), "1");
  auto pid = std::stoi(query("#{pane_pid}"));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_TRUE(eventually([&] { return query("#{pane_dead}") == "1"; }));
  EXPECT_EQ(query("#{alternate_on}"), "0");
}

TEST_F(DashboardInTmux, ANewerReleaseInTheUpdateCacheShowsOnTheNextIdleTick) {
  start(std::nullopt, 180);
  EXPECT_TRUE(shows("theme:dark"));
  EXPECT_EQ(screen().find("available · cvn update"), std::string::npos);
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  write_text(home() / ".cvn" / "version_check.json",
             R"({"last_check":)" + std::to_string(now.count()) + R"(,"latest_seen":"99.0.0"})");
  EXPECT_TRUE(shows("theme:dark   ↑ v99.0.0 available · cvn update")) << screen();
}

// It ran nothing: a failing status, so a script does not take it for done.
TEST(DashboardWithoutTerminal, PrintsTheRefusalAndFails) {
  base::ProcessRequest request;
  request.argv = {CVN_BINARY, "squad", "tui"};
  auto ran = base::run_process(request);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->exit_code, 1);
  EXPECT_EQ(ran->stderr_text,
            "Error: `cvn squad tui` needs an interactive terminal.\nRun it in your terminal, or use `cvn squad new "
            "--no-launch` and the desktop app.\n");
  EXPECT_EQ(ran->stdout_text, "");
}

}  // namespace

namespace {

// An agent whose program died was shown "idle", ready for work. Its window
// either stays with a dead pane (remain-on-exit, as here) or closes: both
// now read "gone", while the agent still running reads idle.
TEST_F(DashboardInTmux, AnAgentWhoseProgramDiedShowsGone) {
  repo.add_agent("alpha", "b.txt", "alpha\n");
  repo.add_agent("beta", "c.txt", "beta\n");
  repo.add_agent("gamma", "d.txt", "gamma\n");
  ASSERT_TRUE(tmux.run({"new-session", "-d", "-s", "conductor-proj", "-n", "alpha", "sleep", "3600"}).success());
  ASSERT_TRUE(tmux.run({"new-window", "-t", "conductor-proj", "-n", "beta", "sh", "-c", "exit 3"}).success());
  ASSERT_TRUE(tmux.run({"new-window", "-t", "conductor-proj", "-n", "gamma", "sleep", "3600"}).success());
  start();
  EXPECT_TRUE(shows("gone · 0 tok")) << screen();
  auto count = [](const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(screen(), "idle · 0 tok"), 2u) << screen();
  EXPECT_EQ(count(screen(), "gone · 0 tok"), 1u) << screen();
  ASSERT_TRUE(tmux.run({"kill-window", "-t", "conductor-proj:gamma"}).success());
  EXPECT_TRUE(eventually([&] { return count(screen(), "gone · 0 tok") == 2; })) << screen();
  EXPECT_EQ(count(screen(), "idle · 0 tok"), 1u) << screen();
  tmux.run({"kill-session", "-t", "conductor-proj"});
}

// A turn outlives the dashboard that started it: closed mid-turn, nobody
// waited for the agent's end. Its spend went uncounted by the budget, its
// session was lost to the next turn, and it read "ended" for ever. The next
// look settles it from its log, and the next turn resumes its session.
TEST_F(DashboardInTmux, ATurnThatOutlivedItsDashboardIsSettledAndResumed) {
  repo.add_agent("alpha", "b.txt", "alpha\n");
  const auto go = repo.base() / "go";
  const auto args = repo.base() / "args";
  write_text(repo.base() / "bin" / "claude",
             "#!/bin/sh\necho \"$*\" >> '" + args.string() + "'\nwhile [ ! -e '" + go.string() +
                 "' ]; do sleep 0.1; done\n"
                 "echo '{\"type\":\"result\",\"subtype\":\"success\",\"session_id\":\"s1\",\"total_cost_usd\":0.25}'\n");
  start();
  keys({"r"});
  EXPECT_TRUE(shows("running @alpha…")) << screen();
  keys({"q"});
  EXPECT_TRUE(eventually([&] { return query("#{pane_dead}") == "1"; })) << screen();
  const auto status = repo.root() / ".conductor/agents/alpha.status";
  EXPECT_TRUE(base::read_file(status).value_or("").starts_with("running:"));
  write_text(go, "");
  // The agent program ends with no dashboard to see it.
  const auto log = repo.root() / ".conductor/agents/alpha.log";
  ASSERT_TRUE(eventually([&] { return base::read_file(log).value_or("").find("\"result\"") != std::string::npos; }));

  tmux.run({"kill-session", "-t", "dash"});
  start();
  EXPECT_TRUE(shows("$0.25")) << screen();
  EXPECT_EQ(base::read_file(status).value_or(""), "done:ended unseen");
  auto spend = base::read_file(repo.root() / ".conductor/spend.json").value_or("");
  EXPECT_NE(spend.find("\"total_usd\":0.25"), std::string::npos) << spend;
  keys({"r"});
  EXPECT_TRUE(eventually([&] { return base::read_file(args).value_or("").find("--resume s1") != std::string::npos; }))
      << base::read_file(args).value_or("");
  EXPECT_TRUE(eventually([&] { return base::read_file(status).value_or("") == "done:0"; }));
}

}  // namespace
