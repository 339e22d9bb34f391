#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "base/text.h"
#include "conductor/escalation_file.h"
#include "squad/agent_runs.h"
#include "squad/chat_log.h"
#include "squad/headless_turn.h"
#include "squad_fixture.h"
#include "support/eventually.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using squad_testing::SquadBed;

class SquadCommand : public SquadBed {};

TEST_F(SquadCommand, StartResumeTypeAndPost) {
  auto empty = cvn({"squad", "ls", "--json"});
  EXPECT_EQ(empty.stdout_text, "{\"agents\":[],\"live\":false,\"session\":null}\n");

  auto started = cvn({"squad", "new", "--no-launch", "--yes", "--agents", "2", "add login"});
  ASSERT_EQ(started.exit_code, 0) << started.stdout_text << started.stderr_text;
  EXPECT_NE(started.stdout_text.find("Basing agents on main ("), std::string::npos) << started.stdout_text;
  EXPECT_NE(started.stdout_text.find("\nMembers created. Launch them with: cvn squad resume\n"), std::string::npos);
  ASSERT_EQ(roster()["agents"].size(), 2u) << roster().dump();

  auto listed = nlohmann::json::parse(cvn({"squad", "ls", "--json"}).stdout_text);
  EXPECT_EQ(listed["live"], false);
  EXPECT_EQ(listed["session"], session());
  ASSERT_EQ(listed["agents"].size(), 2u);
  // The squad's own files in a fresh worktree are no agent's work, and a
  // member never launched is not running.
  EXPECT_EQ(listed["agents"][0]["status"], "stopped");
  EXPECT_EQ(listed["agents"][0]["live"], false);
  EXPECT_EQ(listed["agents"][0]["git_status"], "clean");
  EXPECT_EQ(listed["agents"][0]["window"], "login-form");

  auto resumed = cvn({"squad", "resume"});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.stderr_text;
  EXPECT_NE(resumed.stdout_text.find("Resumed squad '" + session() + "' \u2014 2 agent(s) relaunched"),
            std::string::npos)
      << resumed.stdout_text;
  EXPECT_EQ(tmux_.run({"list-windows", "-t", session(), "-F", "#{window_name}"}).stdout_text, "login-form\nsession\n");
  auto live = nlohmann::json::parse(cvn({"squad", "ls", "--json"}).stdout_text);
  EXPECT_EQ(live["live"], true);
  EXPECT_EQ(live["agents"][0]["live"], true) << live.dump();
  EXPECT_EQ(live["agents"][0]["status"], "running") << live.dump();

  // Key names in a message arrive as letters: "C-c" must not stop the agent.
  auto sent = cvn({"squad", "send", "2,1", "check", "Enter", "and", "C-c"});
  ASSERT_EQ(sent.exit_code, 0) << sent.stderr_text;
  EXPECT_EQ(sent.stdout_text, "Sent to 2 agent(s): session, login-form\n");
  EXPECT_TRUE(tmux_.pane_shows(session() + ":session", "check Enter and C-c"));
  EXPECT_TRUE(tmux_.pane_shows(session() + ":login-form", "check Enter and C-c"));

  auto posted = cvn({"squad", "post", "@login-form hi"});
  EXPECT_EQ(posted.stdout_text, "\u2192 login-form: @login-form hi\n");
  EXPECT_TRUE(tmux_.pane_shows(session() + ":login-form", "[chat from human] @login-form hi"));
  auto chat = squad::read_chat(repo_.root());
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].kind, "mention");
  EXPECT_EQ(chat[0].to, "login-form");

  // A closed window is dead until resume restores exactly it.
  tmux_.run({"kill-window", "-t", session() + ":session"});
  auto table = cvn({"squad", "ls"}).stdout_text;
  EXPECT_NE(table.find("  1   \u25cf working login-form"), std::string::npos) << table;
  EXPECT_NE(table.find("  2   \u25cf dead    session"), std::string::npos) << table;
  EXPECT_NE(table.find("dead agent(s) detected \u2014 restore them: cvn squad resume\n"), std::string::npos) << table;
  // A dead window, even the first one, does not keep the message from the
  // live one, and the command says which it could not reach.
  auto partly = cvn({"squad", "send", "2,1", "keep", "going"});
  EXPECT_EQ(partly.exit_code, 1);
  EXPECT_EQ(partly.stdout_text, "Sent to 1 agent(s): login-form\n");
  EXPECT_EQ(partly.stderr_text,
            "Error: send failed for 1 of 2 agent(s): session \u2014 their windows are gone or the session is down; cvn "
            "squad resume restores them\n");
  EXPECT_TRUE(tmux_.pane_shows(session() + ":login-form", "keep going"));
  auto restored = cvn({"squad", "resume"});
  EXPECT_NE(restored.stdout_text.find("Restored 1 dead agent window(s).\n"), std::string::npos) << restored.stdout_text;
  EXPECT_NE(restored.stdout_text.find("This needs an interactive terminal."), std::string::npos);
  EXPECT_EQ(restored.exit_code, 0);

  auto broadcast = cvn({"squad", "broadcast", "stand", "up"});
  EXPECT_EQ(broadcast.stdout_text, "Broadcast to 2 agent(s): stand up\n");
  EXPECT_TRUE(tmux_.pane_shows(session() + ":login-form", "[BROADCAST] stand up"));
  auto newest = squad::read_chat(repo_.root()).back().ts;
  EXPECT_EQ(nlohmann::json::parse(cvn({"squad", "chat", "--since", std::to_string(newest)}).stdout_text)["messages"],
            nlohmann::json::array());

  // An open conflict pauses its member and waits in the listing.
  ASSERT_TRUE(squad::save_escalations(repo_.root(), {squad::Escalation::create("login-form", "conflict", "both?")}));
  EXPECT_NE(cvn({"squad", "ls"}).stdout_text.find("  \u26a0 1 escalation(s) awaiting you \u2014 cvn squad inbox\n"),
            std::string::npos);
  auto roster_out = cvn({"squad", "roster"});
  auto members = nlohmann::json::parse(roster_out.stdout_text)["members"];
  EXPECT_EQ(members[0]["presence"], "paused") << roster_out.stdout_text;
  EXPECT_EQ(members[0]["pending"], nlohmann::json({{"kind", "conflict"}, {"question", "both?"}}));
  EXPECT_EQ(members[1]["presence"], "working");
  EXPECT_EQ(members[1]["task"], "Session");

  // Without a terminal the dashboard only says what it needs, and fails.
  auto tui = cvn({"squad", "tui"});
  EXPECT_EQ(tui.exit_code, 1);
  EXPECT_NE(tui.stderr_text.find("`cvn squad tui` needs an interactive terminal."), std::string::npos);
}

// A member that never ran (made with --no-launch, or added) is started on
// its task; one that has run is continued.
TEST_F(SquadCommand, ResumeStartsAMemberThatNeverRanOnItsTaskAndContinuesTheOthers) {
  const fs::path starts = repo_.temp() / "starts";
  fs::create_directories(starts);
  script("claude", "printf -- '---\\n%s\\n' \"$*\" >> '" + starts.string() + "'/\"$(basename \"$PWD\")\"\nexec cat\n");
  auto started_with = [&](const std::string& window) {
    auto text = base::read_file(starts / window);
    return text ? *text : std::string();
  };
  auto started = [&](const std::string& window, size_t times) {
    return testing_support::eventually([&] {
      std::string text = started_with(window);
      size_t count = 0;
      for (size_t at = text.find("---\n"); at != std::string::npos; at = text.find("---\n", at + 1)) ++count;
      return count >= times;
    });
  };

  ASSERT_EQ(cvn({"squad", "new", "--no-launch", "--yes", "--agents", "2", "add login"}).exit_code, 0);
  ASSERT_EQ(cvn({"squad", "resume"}).exit_code, 0);
  for (const std::string window : {"login-form", "session"}) ASSERT_TRUE(started(window, 1)) << window;
  EXPECT_NE(started_with("login-form").find("\nYour task:\nLogin form\n"), std::string::npos)
      << started_with("login-form");
  EXPECT_NE(started_with("session").find("\nYour task:\nSession\n"), std::string::npos) << started_with("session");

  tmux_.end_session(session());
  ASSERT_EQ(cvn({"squad", "resume"}).exit_code, 0);
  for (const std::string window : {"login-form", "session"}) {
    ASSERT_TRUE(started(window, 2)) << window;
    EXPECT_TRUE(started_with(window).ends_with("\n---\n--continue\n")) << started_with(window);
  }

  // Added to the running squad: its window is restored on its task.
  ASSERT_EQ(cvn({"squad", "add", "Write docs"}).exit_code, 0);
  auto restored = cvn({"squad", "resume"});
  EXPECT_NE(restored.stdout_text.find("Restored 1 dead agent window(s).\n"), std::string::npos) << restored.stdout_text;
  ASSERT_TRUE(started("write-docs", 1));
  EXPECT_NE(started_with("write-docs").find("\nYour task:\nWrite docs\n"), std::string::npos)
      << started_with("write-docs");
}

TEST_F(SquadCommand, APreflightRefusalIsOneLineAndAFailingStatus) {
  ASSERT_EQ(cvn({"squad", "add", "first"}).exit_code, 0);
  auto refused = cvn({"squad", "new", "--yes", "more"}, worktree("first"));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.stderr_text,
            "squad: cannot start here \u2014 already inside a squad worktree (.conductor/worktrees/\u2026) \u2014 run "
            "`cvn squad` from the top-level repo.\n");
  auto blank = cvn({"squad", "new", "   "});
  EXPECT_EQ(blank.exit_code, 1);
  EXPECT_NE(blank.stderr_text.find("provide a feature to build"), std::string::npos);
}

TEST_F(SquadCommand, AgentsAddingAtOnceBothReachTheMainRoster) {
  auto first = cvn({"squad", "add", "first"});
  ASSERT_EQ(first.exit_code, 0) << first.stderr_text;
  EXPECT_NE(first.stdout_text.find("  \u2713 cvn ready in first ("), std::string::npos) << first.stdout_text;
  EXPECT_EQ(first.stdout_text.find("(0 nodes indexed)"), std::string::npos) << first.stdout_text;
  EXPECT_NE(first.stdout_text.find("Added member @first ("), std::string::npos);
  ASSERT_EQ(cvn({"squad", "add", "second"}).exit_code, 0);
  base::ProcessOutput one, two;
  std::thread a([&] {
    one = cvn({"squad", "add", "helper", "one"}, worktree("first"), {{"CVN_SQUAD_WINDOW", "first"}});
  });
  std::thread b([&] {
    two = cvn({"squad", "add", "helper", "two"}, worktree("second"), {{"CVN_SQUAD_WINDOW", "second"}});
  });
  a.join();
  b.join();
  ASSERT_EQ(one.exit_code, 0) << one.stderr_text;
  ASSERT_EQ(two.exit_code, 0) << two.stderr_text;
  auto agents = roster()["agents"];
  ASSERT_EQ(agents.size(), 4u) << agents.dump();
  EXPECT_TRUE(fs::is_directory(worktree("helper-one")));
  EXPECT_FALSE(fs::exists(worktree("first") / ".conductor/swarm.json"));
  EXPECT_EQ(*base::read_file(repo_.root() / ".conductor/invites.json"), R"({"first":1,"second":1})");
  // An agent's post from its worktree reaches the squad's chat too.
  ASSERT_EQ(cvn({"squad", "post", "--from", "first", "done"}, worktree("first")).exit_code, 0);
  EXPECT_EQ(squad::read_chat(repo_.root()).back().from, "first");
  EXPECT_FALSE(fs::exists(worktree("first") / ".conductor/chat.jsonl"));

  // The invite cap and the squad's ceiling.
  ASSERT_TRUE(base::write_file_atomically(repo_.root() / ".conductor/budget.json", R"({"max_members_per_agent":1})"));
  auto capped = cvn({"squad", "add", "more"}, worktree("first"), {{"CVN_SQUAD_WINDOW", "first"}});
  EXPECT_EQ(capped.exit_code, 1);
  EXPECT_NE(capped.stderr_text.find("invite cap reached: @first has already added 1 member(s)"), std::string::npos)
      << capped.stderr_text;
  auto same = cvn({"squad", "add", "first"});
  EXPECT_NE(same.stderr_text.find("a member 'first' already exists"), std::string::npos);
}

TEST_F(SquadCommand, TwoAddsRaceForTheLastPlace) {
  ASSERT_EQ(cvn({"squad", "add", "first"}).exit_code, 0);
  ASSERT_EQ(cvn({"squad", "add", "second"}).exit_code, 0);
  ASSERT_TRUE(base::write_file_atomically(repo_.root() / ".conductor/budget.json", R"({"max_members":3})"));
  base::ProcessOutput one, two;
  std::thread a([&] { one = cvn({"squad", "add", "racer", "one"}); });
  std::thread b([&] { two = cvn({"squad", "add", "racer", "two"}); });
  a.join();
  b.join();
  ASSERT_EQ((one.exit_code == 0) + (two.exit_code == 0), 1) << one.stderr_text << two.stderr_text;
  const auto& loser = one.exit_code == 0 ? two : one;
  std::string lost = one.exit_code == 0 ? "racer-two" : "racer-one";
  EXPECT_NE(loser.stderr_text.find("squad is full: 3 member(s), ceiling is 3"), std::string::npos) << loser.stderr_text;
  EXPECT_EQ(roster()["agents"].size(), 3u);
  EXPECT_FALSE(fs::exists(worktree(lost)));
  EXPECT_EQ(repo_.git({"branch", "--list", "agent/" + lost}), "");
}

TEST_F(SquadCommand, KillKeepsUncommittedWorkOfADetachedWorktree) {
  ASSERT_EQ(cvn({"squad", "add", "detached"}).exit_code, 0);
  ASSERT_EQ(cvn({"squad", "add", "ahead"}).exit_code, 0);
  ASSERT_EQ(cvn({"squad", "add", "done"}).exit_code, 0);
  repo_.git({"checkout", "-q", "--detach"}, worktree("detached"));
  repo_.write(".conductor/worktrees/detached/work.txt", "unsaved\n");
  repo_.write(".conductor/worktrees/ahead/new.py", "x = 1\n");
  repo_.git({"add", "new.py"}, worktree("ahead"));
  repo_.git({"commit", "-qm", "ahead"}, worktree("ahead"));

  // Branches that do not exist (one that would read as an option among
  // them) are not reported as kept.
  auto edited = roster();
  edited["agents"].push_back({{"title", "ghost"}, {"branch", "-D"}, {"worktree", (repo_.temp() / "gone").string()}});
  edited["agents"].push_back(
      {{"title", "lost"}, {"branch", "agent/lost"}, {"worktree", (repo_.temp() / "gone").string()}});
  ASSERT_TRUE(base::write_file_atomically(repo_.root() / ".conductor/swarm.json", edited.dump(2)));

  auto killed = cvn({"squad", "kill"});
  EXPECT_EQ(killed.stdout_text.find("kept branch -D"), std::string::npos) << killed.stdout_text;
  EXPECT_EQ(killed.stdout_text.find("kept branch agent/lost"), std::string::npos) << killed.stdout_text;
  ASSERT_EQ(killed.exit_code, 0) << killed.stderr_text;
  EXPECT_NE(
      killed.stdout_text.find("killed \u2014 2 worktree(s) removed, 1 kept:\n  ! " + worktree("detached").string()),
      std::string::npos)
      << killed.stdout_text;
  EXPECT_NE(killed.stdout_text.find("Deleted 1 merged branch(es).\n"), std::string::npos);
  EXPECT_NE(killed.stdout_text.find("  \u21b3 kept branch agent/ahead (1 unmerged commit(s))"), std::string::npos);
  EXPECT_EQ(*base::read_file(worktree("detached") / "work.txt"), "unsaved\n");
  EXPECT_FALSE(fs::exists(worktree("done")));
  EXPECT_TRUE(fs::exists(repo_.root() / ".conductor/swarm.json"));

  auto forced = cvn({"squad", "kill", "--force"});
  EXPECT_NE(forced.stdout_text.find("killed \u2014 1 worktree(s) removed.\n"), std::string::npos) << forced.stdout_text;
  // The branch the first kill deleted is not reported again.
  EXPECT_EQ(forced.stdout_text.find("agent/done"), std::string::npos) << forced.stdout_text;
  EXPECT_NE(forced.stdout_text.find("  \u21b3 kept branch agent/ahead (1 unmerged commit(s))"), std::string::npos);
  EXPECT_FALSE(fs::exists(worktree("detached")));
  EXPECT_NE(repo_.git({"branch", "--list", "agent/ahead"}), "");
  EXPECT_FALSE(fs::exists(repo_.root() / ".conductor/swarm.json"));

  // Nothing is left to end: the kill says so and fails, claiming nothing.
  auto again = cvn({"squad", "kill"});
  EXPECT_EQ(again.exit_code, 1) << again.stdout_text;
  EXPECT_NE(again.stderr_text.find("no squad in this repo"), std::string::npos) << again.stderr_text;
  EXPECT_EQ(again.stdout_text.find("killed"), std::string::npos) << again.stdout_text;
}

// Agents the dashboard set running are processes outside the squad's
// session: one that ends when told and one that ignores SIGTERM (its sleeps
// too), both in their worktrees when the squad is killed.
TEST_F(SquadCommand, KillStopsTheAgentsTheDashboardSetRunningBeforeRemovingTheirWorktrees) {
  script("turn-agent",
         "echo '{\"type\":\"system\",\"subtype\":\"init\"}'\n"
         "[ \"$CVN_SQUAD_WINDOW\" = stubborn ] && trap '' TERM\n"
         "while :; do sleep 0.2; done\n");
  testing_support::ScopedEnv env;
  env.set("CLAUDE_BIN", (bin_ / "turn-agent").string());
  std::vector<std::string> windows = {"willing", "stubborn"};
  std::vector<pid_t> pids;
  for (const auto& window : windows) {
    ASSERT_EQ(cvn({"squad", "add", window}).exit_code, 0);
    ASSERT_TRUE(squad::run_agent_headless(repo_.root(), window, ""));
    std::string status = squad::read_agent_status(repo_.root(), window);
    ASSERT_TRUE(status.starts_with("running:")) << status;
    pids.push_back(std::stoi(status.substr(8)));
  }

  auto killed = cvn({"squad", "kill"});
  EXPECT_EQ(killed.exit_code, 0) << killed.stderr_text;
  EXPECT_NE(killed.stdout_text.find("Stopped agent @willing.\nStopped agent @stubborn.\n"), std::string::npos)
      << killed.stdout_text;
  EXPECT_NE(killed.stdout_text.find("killed \u2014 2 worktree(s) removed.\n"), std::string::npos) << killed.stdout_text;
  for (size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(windows[i]);
    EXPECT_TRUE(testing_support::eventually([&] { return ::kill(pids[i], 0) != 0; })) << "the agent still runs";
    EXPECT_FALSE(fs::exists(worktree(windows[i])));
    EXPECT_EQ(squad::read_agent_status(repo_.root(), windows[i]), "done:stopped");
    ::kill(-pids[i], SIGKILL);
    // The turn's completion writes its record last: the test's folder must
    // outlive it.
    EXPECT_TRUE(testing_support::eventually([&] { return fs::exists(squad::agent_meta_path(repo_.root(), windows[i])); }));
  }
}

// `cvn conductor` works on "." unless told otherwise: the agents it launches
// must be the squad's, which `ls` sees and `kill` ends.
TEST_F(SquadCommand, AConductorLaunchFromTheRepositoryIsTheSquadThatKillEnds) {
  auto launched = cvn({"conductor", "--swarm", "add login", "--run", "--launch"});
  ASSERT_EQ(launched.exit_code, 0) << launched.stdout_text << launched.stderr_text;
  EXPECT_NE(launched.stdout_text.find("Agents running in tmux session '" + session() + "'"), std::string::npos)
      << launched.stdout_text;
  auto listed = nlohmann::json::parse(cvn({"squad", "ls", "--json"}).stdout_text);
  EXPECT_EQ(listed["live"], true) << listed.dump();
  ASSERT_EQ(listed["agents"].size(), 2u) << listed.dump();
  EXPECT_EQ(listed["agents"][0]["live"], true) << listed.dump();

  ASSERT_EQ(cvn({"squad", "kill", "--force"}).exit_code, 0);
  EXPECT_TRUE(testing_support::eventually([&] { return !tmux_.run({"has-session", "-t", session()}).success(); }));
  auto sessions = tmux_.run({"list-sessions", "-F", "#{session_name}"}).stdout_text;
  EXPECT_EQ(sessions, "_keep\n") << "no session of agents is left running";
}

// tmux hangs up on a pane's program and no more: an agent that ignores
// SIGHUP would outlive the session and go on working with no window.
TEST_F(SquadCommand, KillEndsAnAgentThatIgnoresTheHangUp) {
  const fs::path pids = repo_.temp() / "agent-pids";
  script("claude", "echo $$ >> '" + pids.string() + "'\ntrap '' HUP TERM INT\nwhile :; do sleep 0.2; done\n");
  auto launched = cvn({"conductor", "--swarm", "add login", "--run", "--launch"});
  ASSERT_EQ(launched.exit_code, 0) << launched.stdout_text << launched.stderr_text;
  std::vector<pid_t> agents;
  ASSERT_TRUE(testing_support::eventually([&] {
    agents.clear();
    auto text = base::read_file(pids);
    if (text) for (auto line : base::split_lines(*text)) agents.push_back(std::stoi(std::string(line)));
    return agents.size() == 2;
  }));

  auto killed = cvn({"squad", "kill", "--force"});
  EXPECT_EQ(killed.exit_code, 0) << killed.stderr_text;
  for (pid_t pid : agents) {
    EXPECT_TRUE(testing_support::eventually([&] { return ::kill(pid, 0) != 0; })) << "agent " << pid << " still runs";
  }
  EXPECT_EQ(tmux_.run({"list-sessions", "-F", "#{session_name}"}).stdout_text, "_keep\n");
}

// An agent saves its work when told to stop (the hang-up of its window, or
// SIGTERM): that save must land in a worktree the kill keeps, never go with
// a worktree it judged clean a moment before.
TEST_F(SquadCommand, KillStopsTmuxAgentsBeforeJudgingTheirWorktrees) {
  const fs::path ready = repo_.temp() / "agents-ready";
  script("claude", "trap 'echo saved > rescued.txt; exit 0' HUP TERM\necho up >> '" + ready.string() +
                       "'\nwhile :; do sleep 0.1; done\n");
  auto launched = cvn({"conductor", "--swarm", "add login", "--run", "--launch"});
  ASSERT_EQ(launched.exit_code, 0) << launched.stdout_text << launched.stderr_text;
  ASSERT_TRUE(testing_support::eventually([&] {
    auto text = base::read_file(ready);
    return text && base::split_lines(*text).size() == 2;
  }));

  auto killed = cvn({"squad", "kill"});
  EXPECT_EQ(killed.exit_code, 0) << killed.stderr_text;
  EXPECT_NE(killed.stdout_text.find("0 worktree(s) removed, 2 kept:\n"), std::string::npos) << killed.stdout_text;
  for (const std::string window : {"login-form", "session"}) {
    SCOPED_TRACE(window);
    EXPECT_EQ(base::read_file(worktree(window) / "rescued.txt").value_or("lost"), "saved\n");
    EXPECT_NE(killed.stdout_text.find("  ! " + worktree(window).string()), std::string::npos) << killed.stdout_text;
  }
  EXPECT_TRUE(fs::exists(repo_.root() / ".conductor/swarm.json"));
  EXPECT_EQ(tmux_.run({"list-sessions", "-F", "#{session_name}"}).stdout_text, "_keep\n");
}

// Run from a window of the squad's own session, the kill cannot end the
// session first: it ends the agents' windows, judges their worktrees once
// the agents are gone, and ends its own window last, with the session.
TEST_F(SquadCommand, AKillFromInsideTheSessionEndsItsOwnWindowLast) {
  const fs::path ready = repo_.temp() / "agents-ready";
  script("claude", "trap 'echo saved > rescued.txt; exit 0' HUP TERM\necho up >> '" + ready.string() +
                       "'\nwhile :; do sleep 0.1; done\n");
  ASSERT_EQ(cvn({"conductor", "--swarm", "add login", "--run", "--launch"}).exit_code, 0);
  ASSERT_TRUE(testing_support::eventually([&] {
    auto text = base::read_file(ready);
    return text && base::split_lines(*text).size() == 2;
  }));
  // The window runs cvn with this test's environment; tmux gives it TMUX.
  const fs::path output = repo_.temp() / "kill-output";
  std::vector<std::string> args = {"new-window", "-d", "-t", session(), "-n", "caller", "-c", repo_.root().string()};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).starts_with("TMUX")) continue;
    args.insert(args.end(), {"-e", *variable});
  }
  args.insert(args.end(), {"sh", "-c",
                           "'" + testing_support::cvn_binary() + "' squad kill > '" + output.string() +
                               "' 2>&1; sleep 60"});
  ASSERT_TRUE(tmux_.run(args).success());

  ASSERT_TRUE(testing_support::eventually([&] { return !tmux_.run({"has-session", "-t", session()}).success(); },
                                          std::chrono::seconds(60)));
  std::string said = base::read_file(output).value_or("");
  EXPECT_NE(said.find("0 worktree(s) removed, 2 kept:\n"), std::string::npos) << said;
  EXPECT_NE(said.find("Killing the session you are inside"), std::string::npos) << said;
  for (const std::string window : {"login-form", "session"}) {
    SCOPED_TRACE(window);
    EXPECT_EQ(base::read_file(worktree(window) / "rescued.txt").value_or("lost"), "saved\n");
  }
}

// An agent that runs the kill itself can still write while the kill works:
// its worktree is kept unjudged, for a later kill, and the others' are
// judged once their agents are gone.
TEST_F(SquadCommand, AKillRunByAnAgentKeepsThatAgentsWorktree) {
  const fs::path ready = repo_.temp() / "agents-ready";
  const fs::path output = repo_.temp() / "kill-output";
  script("claude", "trap 'echo saved > rescued.txt; exit 0' HUP TERM\necho up >> '" + ready.string() +
                       "'\nif [ \"${PWD##*/}\" = session ]; then\n  while [ \"$(wc -l < '" + ready.string() +
                       "')\" -lt 2 ]; do sleep 0.1; done\n  (cd '" + repo_.root().string() + "' && '" +
                       testing_support::cvn_binary() + "' squad kill > '" + output.string() +
                       "' 2>&1)\nfi\nwhile :; do sleep 0.1; done\n");
  ASSERT_EQ(cvn({"conductor", "--swarm", "add login", "--run", "--launch"}).exit_code, 0);

  ASSERT_TRUE(testing_support::eventually([&] { return !tmux_.run({"has-session", "-t", session()}).success(); },
                                          std::chrono::seconds(60)));
  std::string said = base::read_file(output).value_or("");
  EXPECT_NE(said.find("0 worktree(s) removed, 2 kept:\n"), std::string::npos) << said;
  EXPECT_NE(said.find(worktree("session").string() + " \u2014 agent @session runs this kill in its window"),
            std::string::npos)
      << said;
  EXPECT_EQ(base::read_file(worktree("login-form") / "rescued.txt").value_or("lost"), "saved\n");
  EXPECT_TRUE(fs::is_directory(worktree("session")));
}

// A launch stopped with Ctrl-C while git checks a worktree out (a slow
// checkout hook) has made worktrees, branches and a running agent already:
// the roster lists them, so `ls` shows them and `kill` takes them away.
TEST_F(SquadCommand, ALaunchStoppedMidwayLeavesWhatItMadeToTheSquad) {
  const fs::path reached = repo_.temp() / "checkout-of-session-reached";
  const fs::path go_on = repo_.temp() / "checkout-of-session-may-end";
  ASSERT_TRUE(base::write_file_atomically(
      repo_.root() / ".git/hooks/post-checkout",
      "#!/bin/sh\ncase \"$(basename \"$(pwd)\")\" in session)\n  : > '" + reached.string() + "'\n  while [ ! -e '" +
          go_on.string() + "' ]; do sleep 0.05; done ;;\nesac\n"));
  fs::permissions(repo_.root() / ".git/hooks/post-checkout", fs::perms::owner_all);

  std::atomic<int> group{0};
  std::thread launch([&] {
    base::ProcessRequest request;
    request.argv = {testing_support::cvn_binary(), "conductor", "--swarm", "add login", "--run", "--launch"};
    request.cwd = repo_.root();
    request.timeout = std::chrono::seconds(120);
    request.on_started = [&](int pid) { group = pid; };
    (void)base::run_process(request);
  });
  bool stopped_in_hook = testing_support::eventually([&] { return fs::exists(reached); }, std::chrono::seconds(90));
  // Ctrl-C reaches the whole foreground group: cvn, git and the hook.
  if (stopped_in_hook) ::kill(-group.load(), SIGINT);
  ASSERT_TRUE(base::write_file_atomically(go_on, ""));
  launch.join();
  ASSERT_TRUE(stopped_in_hook);
  ASSERT_TRUE(fs::is_directory(worktree("session"))) << "git leaves the worktree of a stopped checkout";

  auto listed = nlohmann::json::parse(cvn({"squad", "ls", "--json"}).stdout_text);
  EXPECT_EQ(listed["live"], true) << listed.dump();
  ASSERT_EQ(listed["agents"].size(), 2u) << listed.dump();
  EXPECT_EQ(listed["agents"][0]["window"], "login-form");
  EXPECT_EQ(listed["agents"][0]["live"], true) << listed.dump();
  EXPECT_EQ(listed["agents"][1]["window"], "session");

  auto killed = cvn({"squad", "kill", "--force"});
  EXPECT_NE(killed.stdout_text.find("2 worktree(s) removed."), std::string::npos) << killed.stdout_text;
  EXPECT_FALSE(fs::exists(worktree("login-form")));
  EXPECT_FALSE(fs::exists(worktree("session")));
  EXPECT_TRUE(testing_support::eventually([&] { return !tmux_.run({"has-session", "-t", session()}).success(); }));
  EXPECT_EQ(repo_.git({"branch", "--list", "agent/*"}), "") << "the branches held no work of their own";
}

TEST_F(SquadCommand, CleanSparesALiveProcessScratchWorktree) {
  ASSERT_EQ(cvn({"squad", "add", "kept"}).exit_code, 0);
  fs::path tmp = repo_.temp() / "tmp";
  fs::path live = tmp / ("cvn-conductor-" + std::to_string(::getpid()) + "-1-0-HEAD");
  fs::path dead = tmp / "cvn-conductor-2147483646-1-0-HEAD";
  fs::path orphan = worktree("orphan");
  for (const auto& folder : {live, dead, orphan, tmp / "cvn-conductorX"}) fs::create_directories(folder);
  std::map<std::string, std::string> env = {{"TMPDIR", tmp.string()}};

  auto aborted = cvn({"squad", "clean"}, {}, env, "yep\n");
  EXPECT_NE(aborted.stdout_text.find("Aborted \u2014 nothing removed.\n"), std::string::npos) << aborted.stdout_text;
  EXPECT_TRUE(fs::exists(dead));

  auto cleaned = cvn({"squad", "clean", "--yes"}, {}, env);
  ASSERT_EQ(cleaned.exit_code, 0) << cleaned.stderr_text;
  EXPECT_NE(cleaned.stdout_text.find("These 2 stale worktree(s)"), std::string::npos) << cleaned.stdout_text;
  EXPECT_NE(cleaned.stdout_text.find("Cleaned 2 stale worktree(s); ran git worktree prune.\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(live));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_TRUE(fs::exists(worktree("kept")));

  // A roster that does not read asks even with --yes.
  fs::create_directories(orphan);
  ASSERT_TRUE(base::write_file_atomically(repo_.root() / ".conductor/swarm.json", "{broken"));
  auto asked = cvn({"squad", "clean", "--yes"}, {}, env, "Y\n");
  EXPECT_NE(asked.stdout_text.find("swarm.json is unreadable"), std::string::npos) << asked.stdout_text;
  EXPECT_NE(asked.stdout_text.find("Cleaned "), std::string::npos);
}

TEST_F(SquadCommand, ZellijGetsTextAfterDoubleDash) {
  ASSERT_EQ(cvn({"squad", "add", "first"}).exit_code, 0);
  fs::path calls = repo_.temp() / "zellij-calls";
  script("zellij", "printf '%s\\n' \"$*\" >> '" + calls.string() +
                       "'\n[ \"$1\" = list-sessions ] && printf '\\033[32;1m" + session() +
                       "\\033[m [Created]\\n'\nexit 0\n");
  std::map<std::string, std::string> env = {{"CVN_MUX", " ZELLIJ "}};
  auto refused = cvn({"squad", "send", "1", "hi"}, {}, env);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.stderr_text.find("zellij can only broadcast to all agents"), std::string::npos);
  auto sent = cvn({"squad", "send", "all", "--", "-x", "hi"}, {}, env);
  ASSERT_EQ(sent.exit_code, 0) << sent.stderr_text;
  EXPECT_EQ(sent.stdout_text, "Broadcast to 1 agent(s) on zellij.\n");
  auto recorded = *base::read_file(calls);
  EXPECT_NE(recorded.find("-s " + session() + " action write-chars -- -x hi\n"), std::string::npos) << recorded;
  EXPECT_NE(recorded.find("-s " + session() + " action write 13\n"), std::string::npos);

  // A stopped zellij squad is opened with its layout: the member, added and
  // never run, is started on its task; opened again, it is continued.
  script("zellij", "printf '%s\\n' \"$*\" >> '" + calls.string() + "'\nexit 0\n");
  auto opened = cvn({"squad", "resume"}, {}, env);
  ASSERT_EQ(opened.exit_code, 0) << opened.stderr_text;
  EXPECT_EQ(opened.stdout_text, "Opening zellij session '" + session() + "' with 1 agents (Ctrl-o d to detach)\u2026\n");
  fs::path layout = repo_.root() / ".conductor" / (session() + ".kdl");
  EXPECT_NE(base::read_file(calls)->find("--session " + session() + " --new-session-with-layout " + layout.string()),
            std::string::npos);
  EXPECT_NE(base::read_file(layout)->find("command=\"claude\" {\n            args \"first\"\n"), std::string::npos)
      << *base::read_file(layout);
  ASSERT_EQ(cvn({"squad", "resume"}, {}, env).exit_code, 0);
  EXPECT_NE(base::read_file(layout)->find("command=\"claude\" {\n            args \"--continue\"\n"), std::string::npos)
      << *base::read_file(layout);
}

TEST_F(SquadCommand, GatesAndAMissingAgentProgram) {
  fs::path only_git = repo_.temp() / "only-git";
  fs::create_directories(only_git);
  fs::create_symlink("/usr/bin/git", only_git / "git");
  std::map<std::string, std::string> env = {{"PATH", only_git.string()}};
  auto gated = cvn({"squad", "attach"}, {}, env);
  EXPECT_EQ(gated.exit_code, 1);
  EXPECT_NE(gated.stderr_text.find("no terminal multiplexer found"), std::string::npos) << gated.stderr_text;
  EXPECT_EQ(cvn({"squad", "ls"}, {}, env).exit_code, 0);
  // Without a terminal they do nothing: said, and a failing status.
  for (const char* word : {"attach", "grid"}) {
    auto refused = cvn({"squad", word});
    EXPECT_EQ(refused.exit_code, 1) << word;
    EXPECT_EQ(refused.stdout_text,
              "This needs an interactive terminal. Run it in your terminal, or use `cvn squad new --no-launch` and "
              "open the desktop app.\n");
  }

  ASSERT_TRUE(base::write_file_atomically(repo_.root() / ".conductor/swarm.json",
                                          R"({"agents":[],"backend":"no-such-agent --fast"})"));
  auto missing = cvn({"squad", "new", "--no-launch", "--yes", "x"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.stderr_text.find("agent backend 'no-such-agent --fast' not found on PATH"), std::string::npos)
      << missing.stderr_text;
}

}  // namespace

namespace {

class SquadAsRoot : public squad_testing::SquadBed {};

// The agent program refuses to skip its prompts for root unless IS_SANDBOX
// is set: root is asked, and only "y" or "Y" sets it.
TEST_F(SquadAsRoot, TheYoloQuestionTakesOnlyAYes) {
  script("id", "echo 0\n");
  ASSERT_EQ(cvn({"squad", "add", "first"}).exit_code, 0);
  auto kept = cvn({"squad", "resume", "--yolo"}, {}, {}, "yes\n");
  ASSERT_EQ(kept.exit_code, 0) << kept.stderr_text;
  EXPECT_NE(kept.stderr_text.find("\u26a0 Running as root"), std::string::npos);
  EXPECT_NE(kept.stdout_text.find("\u2192 Keeping permissions on; agents will prompt normally.\n"), std::string::npos);
  auto panes = [&] {
    return tmux_.run({"list-panes", "-s", "-t", session(), "-F", "#{pane_start_command}"}).stdout_text;
  };
  EXPECT_EQ(panes().find("--dangerously-skip-permissions"), std::string::npos) << panes();
  tmux_.end_session(session());

  auto allowed = cvn({"squad", "resume", "--yolo"}, {}, {}, " Y \n");
  ASSERT_EQ(allowed.exit_code, 0) << allowed.stderr_text;
  EXPECT_NE(allowed.stdout_text.find("\u2192 IS_SANDBOX=1 set; agents will auto-accept.\n"), std::string::npos);
  EXPECT_NE(panes().find("claude --continue --dangerously-skip-permissions"), std::string::npos) << panes();
}

}  // namespace

namespace {

class DeadSquad : public squad_testing::SquadBed {};

TEST_F(DeadSquad, NewResumesItWithoutAnAnswerAndCleansItWithYes) {
  ASSERT_EQ(cvn({"squad", "add", "old", "work"}).exit_code, 0);
  auto resumed = cvn({"squad", "new", "fresh"});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.stderr_text;
  EXPECT_NE(resumed.stdout_text.find("Not an interactive terminal \u2014 skipping. To do it yourself: git worktree "
                                     "prune\n"),
            std::string::npos)
      << resumed.stdout_text;
  EXPECT_NE(resumed.stdout_text.find("Found an existing squad (1 agent(s)) with no live session \u2014 resuming it.\n"
                                     "For a fresh squad for \"fresh\": cvn squad kill, then cvn squad new again.\n"),
            std::string::npos);
  EXPECT_TRUE(tmux_.run({"has-session", "-t", session()}).success());
  tmux_.end_session(session());

  // The roster lost: resume rebuilds the member from its worktree.
  fs::remove(repo_.root() / ".conductor/swarm.json");
  auto recovered = cvn({"squad", "resume"});
  EXPECT_NE(recovered.stdout_text.find("Recovered 1 agent(s) from surviving worktrees"), std::string::npos)
      << recovered.stdout_text << recovered.stderr_text;
  EXPECT_EQ(tmux_.run({"list-windows", "-t", session(), "-F", "#{window_name}"}).stdout_text, "old-work\n");
  tmux_.end_session(session());

  ASSERT_EQ(cvn({"squad", "add", "old", "work", "again"}).exit_code, 0);
  tasks({"Fresh one"});
  auto fresh = cvn({"squad", "new", "--no-launch", "--yes", "fresh"});
  ASSERT_EQ(fresh.exit_code, 0) << fresh.stderr_text;
  EXPECT_NE(fresh.stdout_text.find("Cleaned up 2 stale worktree(s) \u2014 starting fresh.\n"), std::string::npos)
      << fresh.stdout_text;
  EXPECT_FALSE(fs::exists(worktree("old-work")));
  auto agents = roster()["agents"];
  ASSERT_EQ(agents.size(), 1u) << agents.dump();
  EXPECT_EQ(agents[0]["window"], "fresh-one");
}

// Members rebuilt from surviving worktrees go back into the roster: a later
// add keeps them beside the new member, clean leaves their worktrees alone
// and kill removes every one.
TEST_F(DeadSquad, ResumedMembersStayInTheRosterForAddAndKill) {
  ASSERT_EQ(cvn({"squad", "add", "old", "work"}).exit_code, 0);
  fs::remove(repo_.root() / ".conductor/swarm.json");
  auto recovered = cvn({"squad", "resume"});
  ASSERT_EQ(recovered.exit_code, 0) << recovered.stderr_text;
  EXPECT_EQ(recovered.stderr_text.find("warning"), std::string::npos) << recovered.stderr_text;
  auto agents = roster()["agents"];
  ASSERT_EQ(agents.size(), 1u) << agents.dump();
  EXPECT_EQ(agents[0]["window"], "old-work");
  EXPECT_EQ(agents[0]["branch"], "agent/old-work");
  EXPECT_EQ(agents[0]["tmux"], session()) << "the relaunch is recorded on the written member";
  tmux_.end_session(session());

  ASSERT_EQ(cvn({"squad", "add", "second", "task"}).exit_code, 0);
  agents = roster()["agents"];
  ASSERT_EQ(agents.size(), 2u) << agents.dump();
  EXPECT_EQ(agents[1]["window"], "second-task");
  // Clean takes a worktree the roster does not hold for stale and removes it.
  EXPECT_EQ(cvn({"squad", "clean", "--yes"}).stdout_text,
            "Nothing to clean \u2014 no stale squad/conductor worktrees found.\n");
  EXPECT_TRUE(fs::exists(worktree("old-work")));

  auto killed = cvn({"squad", "kill", "--force"});
  ASSERT_EQ(killed.exit_code, 0) << killed.stderr_text;
  EXPECT_NE(killed.stdout_text.find("2 worktree(s) removed."), std::string::npos) << killed.stdout_text;
  EXPECT_FALSE(fs::exists(worktree("old-work")));
  EXPECT_FALSE(fs::exists(worktree("second-task")));
}

// The clean-up of a dead squad cannot be undone: when the fresh launch then
// fails (its branch is the dead member's, kept), the failure says what is
// already gone instead of claiming the roster unchanged.
TEST_F(DeadSquad, ALaunchFailingAfterTheCleanUpSaysWhatItRemoved) {
  ASSERT_EQ(cvn({"squad", "add", "old", "work"}).exit_code, 0);
  tasks({"Old work"});
  auto failed = cvn({"squad", "new", "--no-launch", "--yes", "fresh"});
  EXPECT_NE(failed.exit_code, 0) << failed.stdout_text;
  EXPECT_NE(failed.stderr_text.find("a branch named 'agent/old-work' already exists"), std::string::npos)
      << failed.stderr_text;
  EXPECT_EQ(failed.stderr_text.find("swarm.json is unchanged"), std::string::npos) << failed.stderr_text;
  EXPECT_NE(failed.stderr_text.find("no agent worktree could be created, so nothing was launched; no roster was "
                                    "written (" + repo_.root().string() + "/.conductor/swarm.json)\n"
                                    "Already done before this failure: the dead squad's 1 worktree(s) were removed (" +
                                    worktree("old-work").string() +
                                    ") and .conductor/swarm.json deleted; their branches are kept: agent/old-work"),
            std::string::npos)
      << failed.stderr_text;
  EXPECT_FALSE(fs::exists(repo_.root() / ".conductor/swarm.json"));
  EXPECT_FALSE(repo_.git({"rev-parse", "--verify", "refs/heads/agent/old-work"}).empty());
}

// A --base that names no single commit used to be found out only after the
// dead squad's worktrees were removed; a range ("a..b") also passed the
// check and left git two lines to branch from.
TEST_F(DeadSquad, ABaseThatNamesNoCommitIsRefusedBeforeTheCleanUp) {
  ASSERT_EQ(cvn({"squad", "add", "old", "work"}).exit_code, 0);
  const auto roster_before = roster();
  for (std::string base : {"no-such-branch", "main..HEAD"}) {
    auto refused = cvn({"squad", "new", "--no-launch", "--yes", "--base", base, "fresh"});
    EXPECT_EQ(refused.exit_code, 1) << base;
    EXPECT_EQ(refused.stderr_text,
              "squad: cannot start here \u2014 could not resolve base ref '" + base + "' \u2014 does it exist?\n")
        << base;
    EXPECT_TRUE(fs::exists(worktree("old-work"))) << base;
    EXPECT_EQ(roster(), roster_before) << base;
  }
}

// "Yes" (the default answer) never removes what an agent left uncommitted:
// such a squad is resumed, its work in place. With --no-launch (the
// headless launch of the workflow tools) nothing is started: the old squad
// is left as it was and the command fails, since no squad for the feature
// was made.
TEST_F(DeadSquad, YesKeepsAWorktreeThatHoldsUncommittedWork) {
  ASSERT_EQ(cvn({"squad", "add", "old", "work"}).exit_code, 0);
  ASSERT_TRUE(base::write_file_atomically(worktree("old-work") / "draft.py", "def draft():\n    pass\n"));
  tasks({"Fresh one"});
  const std::string roster_before = *base::read_file(repo_.root() / ".conductor/swarm.json");
  auto refused = cvn({"squad", "new", "--no-launch", "--yes", "fresh"});
  EXPECT_NE(refused.exit_code, 0) << refused.stdout_text;
  EXPECT_NE(refused.stdout_text.find("1 of the dead squad's worktree(s) hold uncommitted work, so they are not cleaned "
                                     "up: " + worktree("old-work").string() + "\n"),
            std::string::npos)
      << refused.stdout_text;
  EXPECT_NE(refused.stderr_text.find("Found an existing squad (1 agent(s)) with no live session; with --no-launch it "
                                     "is not resumed, and no squad for \"fresh\" was made.\nBring it back: cvn "
                                     "squad resume"),
            std::string::npos)
      << refused.stderr_text;
  EXPECT_FALSE(tmux_.run({"has-session", "-t", session()}).success());
  EXPECT_EQ(*base::read_file(repo_.root() / ".conductor/swarm.json"), roster_before);

  auto kept = cvn({"squad", "new", "--yes", "fresh"});
  ASSERT_EQ(kept.exit_code, 0) << kept.stderr_text;
  EXPECT_NE(kept.stdout_text.find("with no live session \u2014 resuming it.\n"), std::string::npos) << kept.stdout_text;
  EXPECT_EQ(*base::read_file(worktree("old-work") / "draft.py"), "def draft():\n    pass\n");
  EXPECT_EQ(roster()["agents"][0]["window"], "old-work");
  tmux_.end_session(session());
}

}  // namespace

namespace {

class SquadMerge : public squad_testing::SquadBed {};

TEST_F(SquadMerge, OnlyYesLandsTheBranches) {
  ASSERT_EQ(cvn({"squad", "add", "extra"}).exit_code, 0);
  repo_.write(".conductor/worktrees/extra/extra.py", "def extra():\n    return 2\n");
  repo_.git({"add", "extra.py"}, worktree("extra"));
  repo_.git({"commit", "-qm", "extra"}, worktree("extra"));
  std::string before = repo_.git({"rev-parse", "main"});
  auto preview = cvn({"squad", "merge"});
  ASSERT_EQ(preview.exit_code, 0) << preview.stderr_text;
  EXPECT_NE(preview.stdout_text.find("agent/extra"), std::string::npos) << preview.stdout_text;
  // The preview names this command's own flag.
  EXPECT_NE(preview.stdout_text.find("(preview \u2014 add --yes to merge the green branches):"), std::string::npos)
      << preview.stdout_text;
  EXPECT_EQ(repo_.git({"rev-parse", "main"}), before);
  auto merged = cvn({"squad", "merge", "--yes"});
  ASSERT_EQ(merged.exit_code, 0) << merged.stderr_text;
  EXPECT_NE(merged.stdout_text.find("merged agent/extra"), std::string::npos) << merged.stdout_text;
  EXPECT_TRUE(fs::exists(repo_.root() / "extra.py"));
}

// Two members change the same line: the second merge stops on the
// conflict. It is aborted, so the user's checkout is not left mid-merge,
// the member after it still lands, and the user's own uncommitted edit of
// another file is kept.
TEST_F(SquadMerge, AConflictingBranchIsAbortedAndTheNextStillLands) {
  for (const std::string name : {"first", "second", "third"}) ASSERT_EQ(cvn({"squad", "add", name}).exit_code, 0);
  for (const std::string name : {"first", "second"}) {
    repo_.write(".conductor/worktrees/" + name + "/app/login.py", "def login_user(name):\n    return '" + name + "'\n");
    repo_.git({"commit", "-qam", name}, worktree(name));
  }
  repo_.write(".conductor/worktrees/third/extra.py", "def extra():\n    return 3\n");
  repo_.git({"add", "extra.py"}, worktree("third"));
  repo_.git({"commit", "-qm", "third"}, worktree("third"));
  repo_.write("notes.txt", "mine\n");
  repo_.git({"add", "notes.txt"});
  repo_.git({"commit", "-qm", "notes"});
  repo_.write("notes.txt", "mine, not saved yet\n");

  auto merged = cvn({"squad", "merge", "--yes"});
  EXPECT_EQ(merged.exit_code, 1) << merged.stdout_text << merged.stderr_text;
  EXPECT_NE(merged.stdout_text.find("2 merged, 1 blocked"), std::string::npos) << merged.stdout_text;
  EXPECT_NE(merged.stdout_text.find("  \u2717 agent/second \u2014 git merge failed: CONFLICT (content): Merge conflict "
                                    "in app/login.py (merge aborted; the checkout is as it was)\n"),
            std::string::npos)
      << merged.stdout_text;
  EXPECT_NE(merged.stdout_text.find("merged agent/third"), std::string::npos) << merged.stdout_text;
  EXPECT_FALSE(fs::exists(repo_.root() / ".git/MERGE_HEAD")) << "the checkout was left mid-merge";
  EXPECT_EQ(base::read_file(repo_.root() / "app/login.py").value_or(""), "def login_user(name):\n    return 'first'\n");
  EXPECT_EQ(base::read_file(repo_.root() / "notes.txt").value_or(""), "mine, not saved yet\n");
  EXPECT_EQ(repo_.git({"status", "--porcelain", "--untracked-files=no"}), " M notes.txt");
}

// A merge the user has in progress is theirs: the squad's merge refuses
// before merging anything, and the user's half-done resolution stays.
TEST_F(SquadMerge, AMergeTheUserHasInProgressIsLeftToThem) {
  ASSERT_EQ(cvn({"squad", "add", "extra"}).exit_code, 0);
  repo_.write(".conductor/worktrees/extra/extra.py", "def extra():\n    return 2\n");
  repo_.git({"add", "extra.py"}, worktree("extra"));
  repo_.git({"commit", "-qm", "extra"}, worktree("extra"));
  repo_.git({"checkout", "-q", "-b", "mine"});
  repo_.write("app/login.py", "def login_user(name):\n    return 'mine'\n");
  repo_.git({"commit", "-qam", "mine"});
  repo_.git({"checkout", "-q", "main"});
  repo_.write("app/login.py", "def login_user(name):\n    return 'main'\n");
  repo_.git({"commit", "-qam", "main"});
  repo_.git({"merge", "-q", "mine"}, {}, /*must_succeed=*/false);
  ASSERT_TRUE(fs::exists(repo_.root() / ".git/MERGE_HEAD"));
  repo_.write("app/login.py", "def login_user(name):\n    return 'resolved by hand'\n");
  const std::string head = repo_.git({"rev-parse", "HEAD"});

  auto merged = cvn({"squad", "merge", "--yes"});
  EXPECT_EQ(merged.exit_code, 1);
  EXPECT_NE(merged.stderr_text.find("a merge is already in progress in "), std::string::npos) << merged.stderr_text;
  EXPECT_TRUE(fs::exists(repo_.root() / ".git/MERGE_HEAD")) << "the user's merge was aborted";
  EXPECT_EQ(base::read_file(repo_.root() / "app/login.py").value_or(""),
            "def login_user(name):\n    return 'resolved by hand'\n");
  EXPECT_EQ(repo_.git({"rev-parse", "HEAD"}), head);
  EXPECT_FALSE(fs::exists(repo_.root() / "extra.py"));
}

// An agent's `git add -A` leaves the squad's files of its worktree out (the
// client files naming the worktree, cvn's state), and the patterns the user
// ignores everywhere still hold there. The main checkout sees nothing of it:
// its status, its own untracked `.mcp.json` and its excludes are as they were.
TEST_F(SquadMerge, AnAgentsAddAllLeavesTheSquadsFilesOut) {
  const fs::path users_ignores = repo_.temp() / "my-ignores";
  ASSERT_TRUE(base::write_file_atomically(users_ignores, "*.log\n"));
  repo_.git({"config", "--global", "core.excludesFile", users_ignores.string()});
  repo_.write(".mcp.json", "{}\n");
  ASSERT_EQ(cvn({"squad", "add", "extra"}).exit_code, 0);
  ASSERT_TRUE(fs::exists(worktree("extra") / ".mcp.json"));
  ASSERT_TRUE(fs::exists(worktree("extra") / "CLAUDE.md"));
  const std::string main_status = repo_.git({"status", "--porcelain", "--untracked-files=all"});
  EXPECT_NE(main_status.find("?? .mcp.json"), std::string::npos) << main_status;

  repo_.write(".conductor/worktrees/extra/extra.py", "def extra():\n    return 2\n");
  repo_.write(".conductor/worktrees/extra/build.log", "noise\n");
  repo_.git({"add", "-A"}, worktree("extra"));
  repo_.git({"commit", "-qm", "extra"}, worktree("extra"));
  EXPECT_EQ(repo_.git({"show", "--name-only", "--format=", "HEAD"}, worktree("extra")), "extra.py");
  EXPECT_EQ(repo_.git({"status", "--porcelain"}, worktree("extra")), "");

  EXPECT_EQ(repo_.git({"status", "--porcelain", "--untracked-files=all"}), main_status);
  EXPECT_EQ(repo_.git({"config", "--get", "core.excludesFile"}), users_ignores.string());
  auto merged = cvn({"squad", "merge", "--yes"});
  EXPECT_EQ(merged.exit_code, 0) << merged.stdout_text << merged.stderr_text;
  EXPECT_TRUE(fs::exists(repo_.root() / "extra.py"));
  EXPECT_EQ(base::read_file(repo_.root() / ".mcp.json").value_or(""), "{}\n");
}

// A member made before its worktree had an exclude file of its own (an older
// cvn) gets one when the squad is resumed.
TEST_F(SquadMerge, ResumeKeepsTheSquadsFilesOutOfAnOlderMembersCommits) {
  ASSERT_EQ(cvn({"squad", "add", "extra"}).exit_code, 0);
  const std::string own_config = repo_.git({"rev-parse", "--git-path", "config.worktree"}, worktree("extra"));
  repo_.git({"config", "--file", own_config, "--unset", "core.excludesFile"}, worktree("extra"));
  ASSERT_NE(repo_.git({"status", "--porcelain"}, worktree("extra")), "") << "the squad's files show again";

  ASSERT_EQ(cvn({"squad", "resume"}).exit_code, 0);
  repo_.write(".conductor/worktrees/extra/extra.py", "def extra():\n    return 2\n");
  repo_.git({"add", "-A"}, worktree("extra"));
  repo_.git({"commit", "-qm", "extra"}, worktree("extra"));
  EXPECT_EQ(repo_.git({"show", "--name-only", "--format=", "HEAD"}, worktree("extra")), "extra.py");
}

// An agent that forces everything in (`git add -A --force`) still takes the
// squad's files along. The merge holds such a branch back with the reason
// and a failing status; the user's own untracked `.mcp.json` and the base
// stay as they were.
TEST_F(SquadMerge, ABranchCarryingTheSquadsOwnFilesIsHeldBack) {
  const std::string users = "{\"mcpServers\": {\"mine\": {\"command\": \"my-server\"}}}\n";
  repo_.write(".mcp.json", users);
  ASSERT_EQ(cvn({"squad", "add", "extra"}).exit_code, 0);
  ASSERT_TRUE(fs::exists(worktree("extra") / ".mcp.json"));
  repo_.write(".conductor/worktrees/extra/extra.py", "def extra():\n    return 2\n");
  repo_.git({"add", "-A", "--force"}, worktree("extra"));
  repo_.git({"commit", "-qm", "extra"}, worktree("extra"));
  std::string before = repo_.git({"rev-parse", "main"});

  auto preview = cvn({"squad", "merge"});
  EXPECT_EQ(preview.exit_code, 0) << preview.stderr_text;
  EXPECT_EQ(preview.stdout_text.find("safe to merge"), std::string::npos) << preview.stdout_text;
  auto merged = cvn({"squad", "merge", "--yes"});
  EXPECT_EQ(merged.exit_code, 1) << merged.stdout_text << merged.stderr_text;
  EXPECT_NE(merged.stdout_text.find("0 merged, 1 blocked"), std::string::npos) << merged.stdout_text;
  EXPECT_NE(merged.stdout_text.find("agent/extra \u2014 commits files the squad wrote into its worktree (.claude/"
                                    "settings.local.json, .conductor/, .cvn.json, "),
            std::string::npos)
      << merged.stdout_text;
  EXPECT_NE(merged.stdout_text.find(".mcp.json, CLAUDE.md); remove them"), std::string::npos) << merged.stdout_text;
  EXPECT_EQ(repo_.git({"rev-parse", "main"}), before);
  EXPECT_EQ(base::read_file(repo_.root() / ".mcp.json").value_or(""), users);

  // Once the branch drops them, it merges, and the user's file is still theirs.
  repo_.git({"rm", "-r", "-q", "--cached", "--ignore-unmatch", "--", ".mcp.json", ".claude", ".conductor", ".cvn", ".cvn.json",
             ".cvnignore", "CLAUDE.md"},
            worktree("extra"));
  repo_.git({"commit", "-qm", "drop the squad's files"}, worktree("extra"));
  auto again = cvn({"squad", "merge", "--yes"});
  EXPECT_EQ(again.exit_code, 0) << again.stdout_text << again.stderr_text;
  EXPECT_TRUE(fs::exists(repo_.root() / "extra.py"));
  EXPECT_EQ(base::read_file(repo_.root() / ".mcp.json").value_or(""), users);
}

}  // namespace
