/*
 * Checks the squad's routines by calling them directly, against real git repositories, small shell
 * scripts placed on PATH and, in one test, a tmux server. A test first builds its folders,
 * worktrees or agent list, then calls the routine and compares the returned value or the exact
 * text a user would read. Environment variables belong to the whole process, so tests that change
 * them hold a ScopedEnv, and later steps in a test often rely on what an earlier step left set.
 * Several tests run through a table of cases where the order of rows or of the checks behind them
 * matters.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "conductor/tmux_fixture.h"
#include "plan/git_repo.h"
#include "squad/agent_launch.h"
#include "squad/chat_post.h"
#include "squad/multiplexer.h"
#include "squad/preflight.h"
#include "squad/root_user.h"
#include "squad/squad_worktrees.h"
#include "squad/status_table.h"
#include "squad/worktree_state.h"
#include "support/eventually.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using plan_testing::GitRepo;
using Kind = squad::WorktreeState::Kind;

// Writes a shell script that can be run at path. Callers name folders they have not made, so the
// write has to create them. The assertion leaves this helper and not the calling test, so after a
// failed write the test goes on and fails later.
void executable(const fs::path& path, const std::string& body) {
  ASSERT_TRUE(base::write_file_atomically(path, "#!/bin/sh\n" + body));
  fs::permissions(path, fs::perms::owner_all);
}

// Worktrees that fit more than one state show which one wins: missing, detached, dirty, ahead,
// merged, then clean.
TEST(WorktreeStates, InTheOrderTheyAreTested) {
  GitRepo repo;
  // Makes a worktree beside the repository on a new branch agent/<name>, which starts at the
  // commit the main checkout is on at that moment.
  auto add = [&](const std::string& name) {
    auto path = repo.temp() / name;
    repo.git({"worktree", "add", "-q", "-b", "agent/" + name, path.string()});
    return path;
  };
  // Runs git inside the worktree, so its own branch moves and main stays. The stream is a
  // temporary that closes at the end of its statement, so the text is on disk before git add reads
  // it.
  auto commit = [&](const fs::path& worktree, const std::string& file) {
    std::ofstream(worktree / file) << file << "\n";
    repo.git({"add", file}, worktree);
    repo.git({"commit", "-qm", file}, worktree);
  };
  auto fresh = add("fresh");
  // The squad's own untracked files are not the agent's work.
  for (const char* own : {".mcp.json", "CLAUDE.md", ".cvnignore"}) std::ofstream(fresh / own) << "{}\n";
  // An output stream does not create folders, so they are made first.
  fs::create_directories(fresh / ".claude");
  std::ofstream(fresh / ".claude/settings.local.json") << "{}\n";
  fs::create_directories(fresh / ".conductor");
  std::ofstream(fresh / ".conductor/status.json") << "{}\n";

  auto dirty = add("dirty");
  commit(dirty, "a.txt");
  commit(dirty, "b.txt");
  // Two commits ahead and one file not committed: the state expected below is dirty 1, so dirty
  // wins over ahead and the number counts files, not commits.
  std::ofstream(dirty / "c.txt") << "new\n";
  auto ahead = add("ahead");
  commit(ahead, "d.txt");
  auto picked = add("picked");
  commit(picked, "e.txt");
  // main moves on first, so the picked commit is a new one, not the same.
  repo.write("main.txt", "main\n");
  repo.commit_all("main moves");
  // The inner call gives the hash of the branch's last commit. Picking it puts the same change on
  // main under another hash, so merged has to be found by comparing changes, not hashes.
  repo.git({"cherry-pick", repo.git({"rev-parse", "agent/picked"})});
  auto detached = add("detached");
  // An unsaved file in a detached worktree: detached is expected, so it is tested before dirty.
  std::ofstream(detached / "f.txt") << "unsaved\n";
  repo.git({"checkout", "-q", "--detach"}, detached);

  struct Case {
    fs::path worktree;
    std::string branch;
    squad::WorktreeState state;
    std::string text;
  };
  // The folder of the first row was never made. The fresh branch is two commits behind main by now
  // and still reads as clean, because being behind does not count.
  for (const auto& c : std::vector<Case>{{repo.temp() / "gone", "agent/gone", {Kind::Missing, 0}, "missing"},
                                         {detached, "agent/detached", {Kind::Detached, 0}, "detached"},
                                         {dirty, "agent/dirty", {Kind::Dirty, 1}, "dirty 1"},
                                         {ahead, "agent/ahead", {Kind::Ahead, 1}, "ahead 1"},
                                         {picked, "agent/picked", {Kind::Merged, 0}, "merged"},
                                         {fresh, "agent/fresh", {Kind::Clean, 0}, "clean"}}) {
    auto state = squad::worktree_state(c.worktree, c.branch, "main");
    EXPECT_EQ(state, c.state) << c.worktree;
    EXPECT_EQ(squad::state_text(state), c.text);
  }
  // Five files of the squad's own lie untracked in this worktree, two of them in subfolders, and
  // none is counted.
  EXPECT_EQ(squad::dirty_count(fresh), 0u);
  // A tracked instruction file the agent edits is its work.
  repo.write("CLAUDE.md", "rules\n");
  repo.commit_all("rules");
  std::ofstream(repo.root() / "CLAUDE.md") << "changed\n";
  // The untracked CLAUDE.md in fresh counted for nothing; here git tracks the file, so the change
  // counts as one.
  EXPECT_EQ(squad::dirty_count(repo.root()), 1u);

  // Joins the two committed files with the untracked one, in sorted order.
  EXPECT_EQ(squad::changed_paths(dirty, "main", "agent/dirty"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  // A ref that could read as an option never reaches git.
  EXPECT_FALSE(squad::cherry(repo.root(), "main", "--output=/tmp/x"));
  // The same worktree is ahead 1 against main. With a base that is refused there is no comparison
  // to go by, and the answer falls back to clean.
  EXPECT_EQ(squad::worktree_state(ahead, "agent/ahead", "-x"), (squad::WorktreeState{Kind::Clean, 0}));
}

TEST(SquadWorktrees, PorcelainListingAndStaleFolders) {
  fs::path root = "/r/shop";
  // The format of git worktree list --porcelain, where a blank line closes an entry. The last
  // entry has none, which is how a listing that was cut short looks.
  std::string porcelain =
      "worktree /r/shop\nHEAD 1\nbranch refs/heads/main\n\n"
      "worktree /r/shop/.conductor/worktrees/api\nHEAD 2\nbranch refs/heads/squad/api\n\n"
      "worktree /r/shop/.conductor/worktrees/loose\nHEAD 3\ndetached\n\n"
      "worktree /r/shop/.conductor/worktrees/open\nHEAD 4\nbranch refs/heads/x\n";
  testing_support::TempDir dir;
  // Only existing folders are listed; make them under a real root.
  std::string real = porcelain;
  // Puts the temporary folder in place of the 7 characters of /r/shop until none is left. The loop
  // ends because the new text does not contain the old one.
  for (size_t at; (at = real.find("/r/shop")) != std::string::npos;) real.replace(at, 7, dir.path().string());
  for (const char* name : {"api", "loose", "open"}) fs::create_directories(dir.path() / ".conductor/worktrees" / name);
  auto listed = squad::parse_squad_worktrees(dir.path(), real);
  ASSERT_EQ(listed.size(), 2u);  // the main checkout and the unclosed entry are not listed
  EXPECT_EQ(listed[0].branch, "squad/api");
  // A detached worktree is still listed, without a branch.
  EXPECT_EQ(listed[1].branch, std::nullopt);
  // With no branch to go by, the second agent takes its title from the folder name.
  auto agents = squad::recover_agents(listed);
  EXPECT_EQ(agents[0].window, "api");
  EXPECT_EQ(agents[1].title, "loose");

  fs::path tmp = dir.path() / "tmp";
  // The number in the folder name is a process id. This one is far above what the system hands
  // out, so its owner counts as gone and the folder is stale.
  fs::create_directories(tmp / "cvn-conductor-2147483646-x");
  // The parent of this test is running, so a folder with its id must be kept.
  fs::create_directories(tmp / ("cvn-conductor-" + std::to_string(::getppid()) + "-x"));
  // No process id in the name, so there is nothing to judge it by and it stays.
  fs::create_directories(tmp / "cvn-conductor");
  // A plain file is not listed even though its name fits the pattern; the same holds for the one
  // among the worktrees.
  std::ofstream(tmp / "cvn-conductor-1-file") << "";
  std::ofstream(dir.path() / ".conductor/worktrees/plain-file") << "";
  // The last argument names the worktrees in use: api is left out of the result, while loose and
  // open are stale.
  auto stale = squad::stale_worktrees(dir.path() / ".conductor/worktrees", tmp,
                                      {(dir.path() / ".conductor/worktrees/api").string()});
  EXPECT_EQ(stale,
            (std::vector<fs::path>{dir.path() / ".conductor/worktrees/loose", dir.path() / ".conductor/worktrees/open",
                                   tmp / "cvn-conductor-2147483646-x"}));
}

TEST(StatusTable, ColumnsMarksAndTheEmptySquad) {
  EXPECT_EQ(squad::render_status_table("s", false, {}),
            "\n  No squad in this repo.\n  Start one:  cvn squad new \"<feature>\"\n");
  // The false makes the heading say stopped, whatever the agents' own states are. The last number
  // in a row is the count of changed files, and 0 is shown as a dash.
  auto text = squad::render_status_table("conductor-shop", false,
                                         {{"api", "agent/api", "dirty 3", "review", 1, 2},
                                          {"web-frontend", "b", "clean", "stopped", 2, 0},
                                          {"x", "agent/x", "ahead 12", "working", 3, 0}});
  // Columns are as wide as their longest entry plus two spaces: web-frontend has 12 characters, so
  // AGENT takes 14, and ahead 12 has 8, so WORK takes 10.
  EXPECT_EQ(text,
            "\n\n  Squad  conductor-shop    \u25cb stopped \u00b7 3 agent(s)\n\n"
            "  #   STATUS    AGENT         BRANCH     WORK      CHANGES\n"
            "  1   \u25d0 review  api           agent/api  dirty 3   2 file(s)\n"
            "  2   \u25cb stopped web-frontend  b          clean     \u2014\n"
            "  3   \u25cf working x             agent/x    ahead 12  \u2014\n"
            "\n  attach: cvn squad attach   \u00b7   all-at-once: cvn squad grid   \u00b7   broadcast: cvn squad send "
            "all \"continue\"\n");
}

TEST(Multiplexer, ChoiceLayoutAndAgentCommands) {
  testing_support::TempDir dir;
  testing_support::ScopedEnv env;
  fs::path with_tmux = dir.path() / "tmux-bin";
  fs::path with_zellij = dir.path() / "zellij-bin";
  fs::path with_folder = dir.path() / "folder-bin";
  executable(with_tmux / "tmux", "exit 0\n");
  executable(with_zellij / "zellij", "exit 0\n");
  fs::create_directories(with_folder / "tmux");
  // A null stands for a variable that is not set, which is not the same as an empty one.
  struct Case {
    const char* mux;
    const char* zellij_env;
    const char* tmux_env;
    fs::path path;
    bool zellij;
  };
  // From the top: CVN_MUX is trimmed, read without regard to case, and beats both TMUX and what is
  // installed. An unknown name does not lead to zellij, even with only zellij on PATH. ZELLIJ
  // counts by being set, so 0 will do. With no variable set, the program found on PATH decides.
  for (const auto& c : std::vector<Case>{{" ZELLIJ ", nullptr, "/tmp/t", with_tmux, true},
                                         {"screen", nullptr, "/tmp/t", with_zellij, false},
                                         {nullptr, "0", nullptr, with_tmux, true},
                                         {nullptr, nullptr, nullptr, with_zellij, true},
                                         {nullptr, nullptr, nullptr, with_folder, false}}) {
    // Sets or clears each of the three variables in every round, so no row inherits a value from
    // the one before or from the shell that started the test.
    c.mux ? env.set("CVN_MUX", c.mux) : env.unset("CVN_MUX");
    c.zellij_env ? env.set("ZELLIJ", c.zellij_env) : env.unset("ZELLIJ");
    c.tmux_env ? env.set("TMUX", c.tmux_env) : env.unset("TMUX");
    // PATH is replaced, not extended, so a multiplexer installed on the machine cannot change the
    // result.
    env.set("PATH", c.path.string());
    EXPECT_EQ(squad::mux_is_zellij(), c.zellij) << (c.mux ? c.mux : "-") << " " << c.path;
  }
  // A folder named tmux is not tmux: nothing installed.
  auto missing = squad::require_multiplexer();
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("no terminal multiplexer found"), std::string::npos);

  env.unset("CVN_AGENT_YOLO");
  // A bare known program name gets its default flags. A command that already has arguments, and a
  // blank one, come back unchanged.
  EXPECT_EQ(squad::agent_command("claude"), "claude --continue");
  EXPECT_EQ(squad::agent_command("aider"), "aider --yes");
  EXPECT_EQ(squad::agent_command("aider --model x"), "aider --model x");
  EXPECT_EQ(squad::agent_command("  "), "  ");
  // The quotes in the path are there to check that the layout escapes them.
  std::vector<squad::SwarmAgent> agents = {{"agent/a", "/w/a \"q\"", "Fix it", "fix-it"}};
  EXPECT_EQ(squad::zellij_layout(agents, "claude", false),
            "layout {\n    tab name=\"squad\" {\n        pane cwd=\"/w/a \\\"q\\\"\" command=\"claude\" {\n"
            "            args \"Fix it\"\n        }\n    }\n}\n");
  // Being set is what counts, so 0 turns the flag on as well.
  env.set("CVN_AGENT_YOLO", "0");
  EXPECT_EQ(squad::agent_command("claude"), "claude --continue --dangerously-skip-permissions");
  // Resuming continues a member that has run and starts one that never ran.
  EXPECT_EQ(
      squad::zellij_layout(agents, "claude", true),
      "layout {\n    tab name=\"squad\" {\n        pane cwd=\"/w/a \\\"q\\\"\" command=\"claude\" {\n"
      "            args \"--dangerously-skip-permissions\"\n            args \"Fix it\"\n        }\n    }\n}\n");
  // Once launched, the agent gets --continue in place of its title, so the task is not given a
  // second time.
  agents[0].launched = true;
  EXPECT_EQ(
      squad::zellij_layout(agents, "claude", true),
      "layout {\n    tab name=\"squad\" {\n        pane cwd=\"/w/a \\\"q\\\"\" command=\"claude\" {\n"
      "            args \"--continue\"\n            args \"--dangerously-skip-permissions\"\n        }\n    }\n}\n");
  // A command with arguments is written whole, with no args lines: neither the title nor the flags
  // from CVN_AGENT_YOLO are added, though the variable is still set and the agent still counts as
  // launched.
  EXPECT_EQ(
      squad::zellij_layout(agents, "aider --yes", false),
      "layout {\n    tab name=\"squad\" {\n        pane cwd=\"/w/a \\\"q\\\"\" command=\"aider --yes\"\n    }\n}\n");
}

TEST(AgentLaunch, RootIsAskedOfIdAndHooksReplaceFormerOnes) {
  testing_support::TempDir dir;
  testing_support::ScopedEnv env;
  fs::path bin = dir.path() / "bin";
  // Root is what the id program prints, trimmed, and an id that fails means not root. The scripts
  // use shell built-ins, because PATH holds nothing else here.
  for (auto [answer, root] : std::vector<std::pair<std::string, bool>>{
           {"echo 0", true}, {"echo 1000", false}, {"exit 1", false}, {"echo ' 0 '", true}}) {
    executable(bin / "id", answer + "\n");
    env.set("PATH", bin.string());
    EXPECT_EQ(squad::running_as_root(), root) << answer;
  }
  // The system folders come back because git is needed further down; the script in bin is still
  // found first.
  env.set("PATH", bin.string() + ":/usr/bin:/bin");
  executable(bin / "id", "echo 1000\n");
  env.unset("CVN_AGENT_YOLO");
  // Without consent the variable stays unset. An ordinary user's consent sets it, and so does
  // root's when IS_SANDBOX is set.
  squad::confirm_yolo(false);
  EXPECT_EQ(std::getenv("CVN_AGENT_YOLO"), nullptr);
  squad::confirm_yolo(true);
  ASSERT_NE(std::getenv("CVN_AGENT_YOLO"), nullptr);
  env.unset("CVN_AGENT_YOLO");
  executable(bin / "id", "echo 0\n");
  env.set("IS_SANDBOX", "true");
  squad::confirm_yolo(true);
  EXPECT_NE(std::getenv("CVN_AGENT_YOLO"), nullptr);

  GitRepo repo;
  auto worktree = repo.root();
  fs::create_directories(worktree / ".claude");
  // The settings already hold a hooks object and a key that has nothing to do with hooks. The
  // second must survive the install.
  ASSERT_TRUE(base::write_file_atomically(worktree / ".claude/settings.local.json",
                                          R"({"hooks":{"SessionStart":[]},"enableAllProjectMcpServers":true})"));
  ASSERT_TRUE(squad::install_agent_hooks(worktree, "conductor-shop", "api"));
  auto settings = nlohmann::json::parse(*base::read_file(worktree / ".claude/settings.local.json"));
  EXPECT_EQ(settings["enableAllProjectMcpServers"], true);
  ASSERT_EQ(settings["hooks"].size(), 3u);
  std::string command = settings["hooks"]["Stop"][0]["hooks"][0]["command"];
  EXPECT_TRUE(command.ends_with(" squad _hook --session conductor-shop --agent api --kind stop")) << command;
  // The command starts with a quoted absolute path, so it does not depend on the PATH of the shell
  // that runs the hook.
  EXPECT_TRUE(command.starts_with("'/")) << command;
  EXPECT_EQ(settings["hooks"]["PreToolUse"][0]["hooks"][0]["type"], "command");
  // Inside single quotes a shell has no escape, so the quote is closed, an escaped quote added and
  // the quote opened again: it's becomes 'it'\''s'.
  EXPECT_EQ(squad::shell_quote("/opt/it's/cvn"), "'/opt/it'\\''s/cvn'");
}

TEST(Preflight, RefusalsWarningsAndTheirTexts) {
  GitRepo repo;
  // The folder worktrees has to follow .conductor directly; with another folder in between the
  // path does not count.
  EXPECT_TRUE(squad::in_squad_worktree("/r/.conductor/worktrees/a"));
  EXPECT_FALSE(squad::in_squad_worktree("/r/.conductor/x/worktrees"));
  // With no branch checked out there is no name to base agents on, so the base is HEAD and the
  // first warning gives 12 digits of its hash.
  repo.git({"checkout", "-q", "--detach"});
  auto detached = squad::preflight(repo.root(), {});
  ASSERT_TRUE(detached) << detached.error().message();
  EXPECT_EQ(detached->base_ref, "HEAD");
  EXPECT_EQ(detached->warnings.front(), "basing agents on " + detached->base_commit.substr(0, 12) + " (detached HEAD)");
  // Only Markdown: the no-code warning.
  EXPECT_EQ(detached->warnings.back(),
            "this project has no indexed code yet, so the task breakdown is based only on your description.");
  auto unknown = squad::preflight(repo.root(), {std::string("no-such-ref"), true});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "could not resolve base ref 'no-such-ref' \u2014 does it exist?");
  // A ref that starts with a dash could be read as a git option, so it is refused.
  EXPECT_FALSE(squad::preflight(repo.root(), {std::string("--all"), true}));

  testing_support::TempDir empty;
  auto refused = squad::preflight(empty.path(), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "aborted \u2014 not a git repo. Initialize it yourself: git init && git commit --allow-empty -m \"squad: "
            "init\"");
  testing_support::ScopedEnv env;
  // Git puts these variables above any configured name, so they have to go before the author name
  // can show who made the commit.
  env.unset("GIT_AUTHOR_NAME");
  env.unset("GIT_COMMITTER_NAME");
  // The same folder that was refused above gets a repository and a first commit once the second
  // field is true.
  auto made = squad::preflight(empty.path(), {std::nullopt, true});
  ASSERT_TRUE(made) << made.error().message();
  // The format prints author and subject: squad, then squad: init. A single line means a single
  // commit.
  EXPECT_EQ(repo.git({"log", "--format=%an %s"}, empty.path()), "squad squad: init");

  repo.git({"init", "-q", "--bare", (repo.temp() / "bare.git").string()});
  EXPECT_EQ(squad::preflight(repo.temp() / "bare.git", {}).error().message(),
            "this is a bare git repo \u2014 squad needs a working tree. Run it in a normal checkout.");
}

TEST(ChatPost, Recipients) {
  // A recipient that is given is trimmed and wins over a mention. A blank one gives way to the
  // first mention, and with neither the message goes to all.
  EXPECT_EQ(squad::default_recipient(std::string("  api "), "@web hi"), "api");
  EXPECT_EQ(squad::default_recipient(std::string("  "), "hi @web and @db"), "web");
  EXPECT_EQ(squad::default_recipient(std::nullopt, "hi all"), "all");
}

}  // namespace

namespace {

TEST(MultiplexerInTmux, LaunchSkipsMissingWorktreesAndTheGridJoinsAgentPanes) {
  GitRepo repo;
  testing_support::ScopedEnv env;
  fs::path bin = repo.temp() / "bin";
  // The agent has to outlive the checks, since tmux closes a window when its program ends. The
  // exec leaves sleep as the pane's own process.
  executable(bin / "claude", "exec sleep 60\n");
  env.set("PATH", bin.string() + ":" + std::getenv("PATH"));
  env.unset("CVN_AGENT_YOLO");
  conductor_testing::TmuxServer server(repo.temp() / "tmux");
  fs::create_directories(repo.temp() / "b");
  fs::create_directories(repo.temp() / "c");
  // The first agent's folder is never made, so two of the three are started.
  std::vector<squad::SwarmAgent> agents = {{"agent/a", (repo.temp() / "gone").string(), "A", "a"},
                                           {"agent/b", (repo.temp() / "b").string(), "B", "b"},
                                           {"agent/c", (repo.temp() / "c").string(), "C", "c"}};
  const std::string session = "conductor-grid";
  auto started = squad::launch_tmux(session, repo.root(), agents);
  ASSERT_TRUE(started) << started.error().message();
  EXPECT_EQ(*started, 2u);
  EXPECT_EQ(server.run({"list-windows", "-t", session, "-F", "#{window_name}"}).stdout_text, "b\nc\n");
  EXPECT_TRUE(squad::session_alive(session, false));
  EXPECT_EQ(squad::list_windows(session), (std::vector<std::string>{"b", "c"}));
  // The session is already running, so nothing is started and the value is false. That is a
  // success, not an error.
  EXPECT_FALSE(*squad::ensure_session(session, repo.root(), agents, false));

  auto joined = squad::grid(session, agents);
  ASSERT_TRUE(joined) << joined.error().message();
  EXPECT_EQ(*joined, 2u);
  // With -s the panes of the whole session are listed. Two lines, both grid, mean that the panes
  // were moved and not copied: a window that loses its last pane is gone.
  auto panes = server.run({"list-panes", "-s", "-t", session, "-F", "#{window_name}"}).stdout_text;
  EXPECT_EQ(panes, "grid\ngrid\n");
  // With this option on, what is typed into one pane of the grid goes to the others too.
  EXPECT_EQ(server.run({"show-window-options", "-t", session + ":grid", "synchronize-panes"}).stdout_text,
            "synchronize-panes on\n");
  EXPECT_FALSE(squad::grid("conductor-none", agents));

  // With the missing agent alone nothing can be started, and that is an error instead of an empty
  // session.
  std::vector<squad::SwarmAgent> none = {agents[0]};
  auto refused = squad::launch_tmux("conductor-other", repo.root(), none);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "no launchable agents \u2014 every worktree is missing. Clear this squad: cvn squad kill");
  squad::kill_session(session, false);
  EXPECT_FALSE(squad::session_alive(session, false));

  // The first agent quits at once and its window takes the session along.
  executable(bin / "claude", "[ \"$(basename \"$PWD\")\" = b ] && exit 0\nexec sleep 60\n");
  auto relaunched = squad::launch_tmux(session, repo.root(), agents);
  ASSERT_TRUE(relaunched) << relaunched.error().message();
  EXPECT_EQ(*relaunched, 2u);
  // Both agents count as started, yet one window remains. It is polled for because the window
  // closes in its own time.
  EXPECT_TRUE(testing_support::eventually([&] { return squad::list_windows(session) == std::vector<std::string>{"c"}; }));
  squad::kill_session(session, false);
}

}  // namespace

namespace {

TEST(Selectors, PositionsNamesAndErrors) {
  std::vector<squad::SwarmAgent> agents = {{"", "", "Web", "web"}, {"", "", "Api", "api"}, {"", "", "Db", "db"}};
  struct Case {
    const char* selector;
    std::vector<std::string> windows;
    const char* error;
  };
  // In the first row 2 is the second agent, api is a name and +1 is the first agent. The order
  // asked for and repeats are kept, and empty parts are skipped. Positions start at 1, so 0 and 4
  // are both out of range for three agents. A lone + is no number and is looked up as a name, and
  // one bad part refuses the whole selector.
  for (const auto& c : std::vector<Case>{{" 2, api  ,,+1", {"api", "api", "web"}, nullptr},
                                         {" ALL ", {"web", "api", "db"}, nullptr},
                                         {"0", {}, "agent index 0 out of range (1..3)"},
                                         {"4", {}, "agent index 4 out of range (1..3)"},
                                         {"+", {}, "no agent matches '+'"},
                                         {"web,nope", {}, "no agent matches 'nope'"},
                                         {" , ", {}, "no targets resolved from ' , '"}}) {
    auto resolved = squad::resolve_targets(agents, c.selector);
    if (c.error) {
      ASSERT_FALSE(resolved) << c.selector;
      EXPECT_EQ(resolved.error().message(), c.error);
    } else {
      ASSERT_TRUE(resolved) << c.selector << ": " << resolved.error().message();
      EXPECT_EQ(*resolved, c.windows) << c.selector;
    }
  }
}

}  // namespace
