// Supervision through the built `cvn squad`: one master per squad, its
// stop, hook events reaching the listener over the private socket, the
// conflict scan run twice, and the mode setters on good and bad rosters.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "base/atomic_file.h"
#include "conductor/escalation_file.h"
#include "conductor/tmux_fixture.h"
#include "squad/conflict_scan.h"
#include "squad/master_events.h"
#include "squad/master_process.h"
#include "squad/supervision_mode.h"
#include "workspace/daemon_files.h"
#include "base/text.h"
#include "agent_squad_fixture.h"
#include "support/eventually.h"
#include "support/run_cvn.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

// The program has to declare this itself. Passing it to the spawn hands the child the variables as
// the tests have set them by then.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using squad_testing::read_json;
using testing_support::eventually;

// A missing or unreadable file reads as empty, so polling can begin before the file exists. Tests
// that care about the difference ask fs::exists.
std::string file_text(const fs::path& path) {
  auto text = base::read_file(path);
  return text ? *text : std::string();
}

// Counts line breaks, so a missing file has 0 lines and a last line without its break is not
// counted.
size_t line_count(const fs::path& path) {
  std::string text = file_text(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The built cvn left running (the master's loop), its output in a file.
class Background {
 public:
  // Starts the program and returns at once, unlike run_cvn, which waits for the end. The child
  // copies the environment here, so variables must be set before this point.
  Background(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& output) : output_(output) {
    std::vector<std::string> argv = {testing_support::cvn_binary()};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers lead into the strings of argv, which must not change until the spawn is done.
    // The null pointer marks the end of the list.
    std::vector<char*> words;
    for (auto& word : argv) words.push_back(word.data());
    words.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order they were added: standard error can copy descriptor 1 only
    // after that one has been opened on the file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The function returns the error number itself, and 0 means the child was started.
    EXPECT_EQ(::posix_spawn(&pid_, words[0], &actions, nullptr, words.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
  // A test that stops early must not leave a master running. A child already waited for is left
  // alone, because its number may belong to another process by then.
  ~Background() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  std::string output() const { return file_text(output_); }
  // Asks without blocking, so it can be polled. The wait that finds the child ended also removes
  // it and a second one would fail, so the answer is kept in ended_.
  bool ended() {
    if (!ended_ && ::waitpid(pid_, nullptr, WNOHANG) == pid_) ended_ = true;
    return ended_;
  }

 private:
  // Negative until the spawn fills it in. The destructor tests for this, since a kill with -1
  // would go to all processes the user may signal.
  pid_t pid_ = -1;
  fs::path output_;
  bool ended_ = false;
};

// Gives each test a squad of two agents, web and api, with a home and a tmux folder of its own.
// The commands run as separate processes and find these through the environment; the tests then
// read the files the commands leave.
class Supervision : public ::testing::Test {
 protected:
  // HOME decides where the pid file and the socket lie, and TMUX_TMPDIR which tmux server is
  // found. TMUX has to go because it would lead to the server the developer is sitting in. One
  // second is the pause between the master's passes.
  Supervision() {
    fs::create_directories(home_);
    fs::create_directories(tmux_);
    env_.set("HOME", home_.string());
    env_.set("TMUX_TMPDIR", tmux_.string());
    env_.unset("TMUX");
    env_.set("CVN_MUX", "tmux");
    env_.set("CVN_MASTER_POLL_SECS", "1");
  }
  // Runs one squad command in the squad's folder and waits for it. The input becomes its standard
  // input.
  base::ProcessOutput squad(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "squad");
    return testing_support::run_cvn({.args = args, .cwd = squad_.root(), .stdin_data = input});
  }

  // Members are built in this order: home_ and tmux_ need the path of dir_. They are destroyed in
  // reverse, so the variables are restored before the folders go.
  testing_support::TempDir dir_;
  fs::path home_ = dir_.path() / "home";
  fs::path tmux_ = dir_.path() / "tmux";
  testing_support::ScopedEnv env_;
  squad_testing::Squad squad_{{"web", "api"}};
};

TEST_F(Supervision, OneMasterPerSquadAndItsStop) {
  // The session is named after the squad's folder, so the tests can work out the name the command
  // uses.
  std::string session = "conductor-" + squad_.root().filename().string();
  Background master({"squad", "master", "start"}, squad_.root(), dir_.path() / "master.out");
  ASSERT_TRUE(eventually([&] { return master.output().find("Master supervisor watching 2 agent(s)") != std::string::npos; }))
      << master.output();
  EXPECT_NE(master.output().find("in '" + session + "' (mode: manual). Ctrl-C to stop."), std::string::npos);
  auto pid_file = squad::master_pid_path(session);
  EXPECT_EQ(pid_file.parent_path(), home_ / ".cvn" / "run");
  // The file holds the number of the spawned process itself, so the command stays in the
  // foreground and does not fork.
  EXPECT_EQ(file_text(pid_file), std::to_string(master.pid()));
  // The folder and, below, the socket are open to their owner alone, so other users cannot send
  // events.
  EXPECT_EQ(fs::status(pid_file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  auto socket = squad::master_socket_path(session);
  // The socket is polled for, because the line printed above does not prove that it exists yet.
  ASSERT_TRUE(eventually([&] { return fs::is_socket(socket); }));
  EXPECT_EQ(fs::status(socket).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // Each member's worktree relays its events to this supervisor.
  auto settings = read_json(squad_.worktree("web") / ".claude/settings.local.json");
  EXPECT_TRUE(settings["hooks"].contains("PreToolUse")) << settings.dump();

  // Finding a master at work is not an error: the second start says so, exits with 0 and leaves
  // the first one running.
  auto second = squad({"master", "start"});
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.stdout_text, "Master supervisor already running for '" + session + "'.\n");
  EXPECT_TRUE(squad({"master", "status"}).stdout_text.starts_with("Master supervisor: running\n"));

  auto stopped = squad({"master", "stop"});
  EXPECT_EQ(stopped.stdout_text, "Master supervisor stopped (pid " + std::to_string(master.pid()) + ").\n");
  // Polling also collects the ended child, so the destructor has nothing left to kill.
  EXPECT_TRUE(eventually([&] { return master.ended(); }));
  EXPECT_FALSE(fs::exists(pid_file));
  EXPECT_TRUE(squad({"master", "status"}).stdout_text.starts_with("Master supervisor: stopped\n"));

  // The socket a stopped master left is replaced by the next one.
  Background again({"squad", "master", "start"}, squad_.root(), dir_.path() / "again.out");
  ASSERT_TRUE(eventually([&] { return again.output().find("watching") != std::string::npos; })) << again.output();
  // Trouble with the socket would not stop the master, so the text it prints is the place to look
  // for it.
  EXPECT_EQ(again.output().find("event socket unavailable"), std::string::npos) << again.output();
  squad({"master", "stop"});
  EXPECT_TRUE(eventually([&] { return again.ended(); }));
}

TEST_F(Supervision, AHookEventMakesTheRunningMasterLookAtThatAgent) {
  conductor_testing::TmuxServer server(tmux_);
  std::string session = "conductor-" + squad_.root().filename().string();
  // The pane runs cat, which repeats what is typed, so a test can make an agent say something.
  server.start(session, "web", "cat");
  // One pass at start, then none for an hour: what follows is the event's.
  env_.set("CVN_MASTER_POLL_SECS", "3600");
  Background master({"squad", "master", "start"}, squad_.root(), dir_.path() / "master.out");
  ASSERT_TRUE(eventually([&] { return master.output().find("watching") != std::string::npos; })) << master.output();
  ASSERT_TRUE(eventually([&] { return fs::is_socket(squad::master_socket_path(session)); }));
  // With -l the text is typed letter by letter. Enter is sent apart, because there it would come
  // out as the word.
  server.run({"send-keys", "-t", session + ":web", "-l", "Which database should I use here?"});
  server.run({"send-keys", "-t", session + ":web", "Enter"});
  // The question has to be on the screen before the event is sent, or the master would look too
  // early and, with no further pass for an hour, find nothing.
  ASSERT_TRUE(server.pane_shows(session + ":web", "use here?"));
  EXPECT_TRUE(squad::load_escalations(squad_.root()).empty());

  // The event carries just the agent and the kind. The question below can only come from the
  // master reading the pane.
  auto hook = squad({"_hook", "--session", session, "--agent", "web", "--kind", "notification"}, "{}");
  EXPECT_EQ(hook.exit_code, 0);
  ASSERT_TRUE(eventually([&] { return squad::load_escalations(squad_.root()).size() == 1; })) << master.output();
  auto escalation = squad::load_escalations(squad_.root()).front();
  EXPECT_EQ(escalation.agent, "web");
  EXPECT_EQ(escalation.kind, "question");
  EXPECT_EQ(escalation.question, "Which database should I use here?");
  squad({"master", "stop"});
  EXPECT_TRUE(eventually([&] { return master.ended(); }));
}

TEST_F(Supervision, APidFileCountsOnlyForALiveSupervisorOfOurs) {
  std::string session = "conductor-" + squad_.root().filename().string();
  auto pid_file = squad::master_pid_path(session);
  fs::create_directories(pid_file.parent_path());
  // A live process that is not a supervisor. If sleep cannot be started the child leaves at once,
  // so it does not go on running the test.
  pid_t sleeper = ::fork();
  if (sleeper == 0) {
    ::execlp("sleep", "sleep", "30", nullptr);
    ::_exit(127);
  }
  // 0 and -1 would mean groups of processes to kill, 1 is alive but not ours, x is no number, and
  // the last is a real process of another program. Being alive is therefore not enough for a pid
  // file to count.
  for (const std::string& text : std::vector<std::string>{"0", "-1", "1", "x", std::to_string(sleeper) + "\n"}) {
    SCOPED_TRACE(text);
    std::ofstream(pid_file) << text;
    EXPECT_FALSE(squad::pid_alive(pid_file));
    auto stop = squad({"master", "stop"});
    EXPECT_EQ(stop.stdout_text, "No master supervisor running for '" + session + "'.\n");
    EXPECT_FALSE(fs::exists(pid_file)) << "a stale file goes";
  }
  EXPECT_EQ(::kill(sleeper, 0), 0) << "the stranger the stale file named survives";
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

TEST_F(Supervision, HookEventsReachTheListener) {
  // The callback adds events while the test is polling, so the list is guarded by this lock.
  std::mutex mutex;
  std::vector<squad::HookEvent> seen;
  ASSERT_TRUE(squad::start_master_event_socket("conductor-t1", [&](const squad::HookEvent& event) {
    std::lock_guard lock(mutex);
    seen.push_back(event);
  }));
  auto count = [&] {
    std::lock_guard lock(mutex);
    return seen.size();
  };
  // The hook gets the agent and the kind as arguments and JSON on its standard input, and prints
  // nothing. The tool name in that input does not show up in the event.
  auto hook = testing_support::run_cvn({.args = {"squad", "_hook", "--session", "conductor-t1", "--agent", "web",
                                                 "--kind", "pretooluse"},
                                        .cwd = squad_.root(),
                                        .stdin_data = R"({"tool_name":"Bash"})"});
  EXPECT_EQ(hook.exit_code, 0);
  EXPECT_EQ(hook.stdout_text, "");
  ASSERT_TRUE(eventually([&] { return count() == 1; }));
  EXPECT_EQ(seen[0], (squad::HookEvent{"web", "pretooluse", std::nullopt}));

  // On one connection: a blank agent is ignored, a runaway line and one
  // that does not read are skipped, and the next good line still counts.
  auto fd = workspace::daemon::connect_unix(squad::master_socket_path("conductor-t1"));
  ASSERT_TRUE(fd);
  std::string lines = "{\"agent\":\"  \",\"kind\":\"stop\"}\n" + std::string(master::kMaxHookLineBytes + 10, 'x') +
                      "\nnot json\n{\"agent\":\" api \",\"kind\":\"stop\"}\n";
  // The flag makes a closed connection show up as a failed send instead of a signal that would end
  // the test program.
  ASSERT_EQ(::send(*fd, lines.data(), lines.size(), MSG_NOSIGNAL), static_cast<ssize_t>(lines.size()));
  ::close(*fd);
  // One event from the hook command and one from this connection. The name arrives trimmed.
  ASSERT_TRUE(eventually([&] { return count() == 2; }));
  EXPECT_EQ(seen[1].agent, "api");

  // A session name that is no plain name never reaches a path.
  EXPECT_EQ(squad({"_hook", "--session", "../x", "--agent", "a", "--kind", "stop"}).exit_code, 0);
  // Without a listener the relay is silent and succeeds.
  auto none = squad({"_hook", "--session", "conductor-none", "--agent", "a", "--kind", "stop"});
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(none.stdout_text + none.stderr_text, "");
}

TEST_F(Supervision, OnlyASocketIsReplaced) {
  auto path = squad::master_socket_path("conductor-t2");
  // No master has run in this home, so the folder for the socket does not exist yet.
  fs::create_directories(path.parent_path());
  // A plain file stands where the socket should go. Starting has to fail and leave its content as
  // it was.
  std::ofstream(path) << "keep me";
  EXPECT_FALSE(squad::start_master_event_socket("conductor-t2", [](const squad::HookEvent&) {}));
  EXPECT_EQ(file_text(path), "keep me");
}

TEST_F(Supervision, ConflictsTwicePostOnceAndLogTwice) {
  // Both agents change README.md, and each adds a file of its own. Only the shared path is a
  // conflict, so web.txt and api.txt must not be reported.
  for (const char* window : {"web", "api"}) {
    std::ofstream(squad_.worktree(window) / "README.md") << "edited by " << window << "\n";
    std::ofstream(squad_.worktree(window) / (std::string(window) + ".txt")) << "own\n";
  }
  // A pending question of web's gives way to the conflict.
  ASSERT_TRUE(squad::save_escalations(squad_.root(), {squad::Escalation::create("web", "permission", "run ls?")}));

  std::string expected =
      "1 conflict(s) detected:\n  web \u2a2f api \u2014 README.md\n\nInvolved agents are paused. Resolve, then "
      "reassign or: cvn squad answer <agent> \"...\"\n";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    auto out = squad({"conflicts"});
    EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
    EXPECT_EQ(out.stdout_text, expected);
    // The log gains a line with each scan, 1 and then 2. The chat, checked after the loop, still
    // has the single line of the first scan.
    EXPECT_EQ(line_count(squad_.conductor() / "master.log"), static_cast<size_t>(round));
  }
  // The log writes a plain x between the names where the printed text has a cross sign.
  EXPECT_NE(file_text(squad_.conductor() / "master.log").find("conflict web x api \u2014 README.md\n"),
            std::string::npos);
  auto chat = file_text(squad_.conductor() / "chat.jsonl");
  EXPECT_EQ(line_count(squad_.conductor() / "chat.jsonl"), 1u) << chat;
  EXPECT_NE(chat.find("conflict: agents 'web' and 'api' are both editing README.md"), std::string::npos);
  auto escalations = squad::load_escalations(squad_.root());
  // One for each agent. The permission question of web has been replaced, and the second scan has
  // not added the same conflict again.
  ASSERT_EQ(escalations.size(), 2u);
  for (const auto& escalation : escalations) EXPECT_EQ(escalation.kind, "conflict");
  EXPECT_NE(squad({"inbox"}).stdout_text.find("  [web] conflict \u2014 conflict: agents 'web'"), std::string::npos);
}

TEST(SupervisionMode, AnAgentsOwnWordOverridesTheDefault) {
  testing_support::TempDir dir;
  // What one agent entry should give under a squad default of master and of manual.
  struct Case {
    json mode;  // null: no "mode" key
    squad::SupervisionMode under_master;
    squad::SupervisionMode under_manual;
  };
  using M = squad::SupervisionMode;
  // Case and blanks around the word do not matter, but it has to match whole: masterly counts as
  // manual even under a master default. A value that is not text, like 5, is treated as if the key
  // were absent, and the default decides.
  const Case cases[] = {
      {"master", M::Master, M::Master},  {" Master ", M::Master, M::Master},
      {"masterly", M::Manual, M::Manual}, {"manual", M::Manual, M::Manual},
      {5, M::Master, M::Manual},          {nullptr, M::Master, M::Manual},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode.dump());
    json entry = {{"title", "Add dark mode"}};  // no window: found by the slug of its title
    if (!c.mode.is_null()) entry["mode"] = c.mode;
    // The default is read as loosely as the agent's own word, so the blank after Master does no
    // harm.
    for (const char* fallback : {"Master ", "manual"}) {
      fs::create_directories(dir.path() / ".conductor");
      squad_testing::write_json(dir.path() / ".conductor/swarm.json",
                                {{"master_mode", fallback}, {"agents", json::array({entry})}});
      EXPECT_EQ(squad::effective_mode(dir.path(), "add-dark-mode"),
                std::string(fallback) == "manual" ? c.under_manual : c.under_master);
    }
  }
}

TEST_F(Supervision, AMasterPassWithoutTmuxStillScansForConflicts) {
  for (const char* window : {"web", "api"}) std::ofstream(squad_.worktree(window) / "README.md") << window << "\n";
  // Runs a single pass in this process, without the loop, pid file or socket. The session does not
  // exist, so there are no panes to read, yet the conflict is logged and raised for both agents.
  squad::master_pass(squad_.root(), "conductor-none", squad::load_swarm(squad_.root()).agents);
  EXPECT_EQ(line_count(squad_.conductor() / "master.log"), 1u);
  EXPECT_EQ(squad::load_escalations(squad_.root()).size(), 2u);
}

TEST_F(Supervision, AnAnswerThatCannotBeTypedKeepsTheQuestion) {
  // No tmux server runs: the answer cannot reach the agent.
  ASSERT_TRUE(squad::save_escalations(squad_.root(), {squad::Escalation::create("web", "question", "which db?")}));
  // Three ways to answer, naming the agent by window or by position: 1 is web. The question is
  // still there after each one, so the next command has something to answer.
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"answer", "web", "use", "sqlite"}, {"approve", "1"}, {"deny", "web"}}) {
    SCOPED_TRACE(command.front());
    auto out = squad(command);
    EXPECT_EQ(out.exit_code, 1);
    EXPECT_EQ(out.stdout_text, "");
    EXPECT_NE(out.stderr_text.find("cannot deliver the answer to 'web'"), std::string::npos) << out.stderr_text;
    EXPECT_EQ(squad::load_escalations(squad_.root()).size(), 1u);
  }
  // An answer that was not delivered is not logged as given.
  EXPECT_FALSE(fs::exists(squad_.conductor() / "master.log"));
}

// A corrupt roster is moved aside; one found corrupt later must not land
// on the earlier backup, the only copy of what it listed.
TEST_F(Supervision, EachCorruptRosterKeepsItsOwnBackup) {
  const fs::path roster = squad_.conductor() / "swarm.json";
  // Two different broken texts, so the backups can be told apart. The second is written to the
  // place the first was moved from.
  for (const std::string text : {"{\"agents\": [", "{\"agents\": [{"}) {
    std::ofstream(roster, std::ios::trunc) << text;
    auto out = squad({"ls"});
    EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
    EXPECT_NE(out.stderr_text.find("was corrupt"), std::string::npos) << out.stderr_text;
  }
  // The first backup takes the plain .bak name; the second finds it taken and gets .bak.1.
  EXPECT_EQ(*base::read_file(squad_.conductor() / "swarm.json.bak"), "{\"agents\": [");
  EXPECT_EQ(*base::read_file(squad_.conductor() / "swarm.json.bak.1"), "{\"agents\": [{");
}

// The agent's three-choice box: "2" would approve for good; deny picks the
// box's own "No". Without a box nothing is typed.
TEST_F(Supervision, DenyPicksTheBoxsOwnNoAndTypesNothingWithoutABox) {
  conductor_testing::TmuxServer server(tmux_);
  const std::string session = "conductor-" + squad_.root().filename().string();
  const fs::path box = dir_.path() / "box.txt", got = dir_.path() / "got.txt";
  std::ofstream(box) << "\u256d\u2500\u2500\u2500\n\u2502 Bash command\n\u2502   git push origin main\n\u2502\n"
                        "\u2502 Do you want to proceed?\n\u2502 \u276f 1. Yes\n\u2502   2. Yes, and don't ask again\n"
                        "\u2502   3. No, and tell Claude what to do differently (esc)\n\u2570\u2500\u2500\u2500\n";
  // The pane shows the box, reads one line, writes it to a file without a line break and then
  // stays open. The file thus holds exactly what was typed, and read returns only once Enter has
  // come too.
  server.start(session, "web", "cat '" + box.string() + "'; read -r answer; printf '%s' \"$answer\" > '" + got.string() +
                                   "'; exec cat");
  // Waits for the last choice, so the whole box is on the screen before deny reads it.
  ASSERT_TRUE(server.pane_shows(session + ":web", "3. No, and tell"));
  ASSERT_TRUE(squad::save_escalations(squad_.root(), {squad::Escalation::create("web", "permission", "git push")}));
  auto denied = squad({"deny", "web"});
  EXPECT_EQ(denied.exit_code, 0) << denied.stderr_text;
  EXPECT_EQ(denied.stdout_text, "Denied 'web'.\n");
  // The No is third in this box, so 3 has to be typed. It is polled for because the shell writes
  // the file after the command has returned.
  EXPECT_TRUE(eventually([&] { return file_text(got) == "3"; })) << file_text(got);
  EXPECT_TRUE(squad::load_escalations(squad_.root()).empty());
  EXPECT_NE(file_text(squad_.conductor() / "master.log").find("human-deny [web]"), std::string::npos);

  // A second window for api, with ordinary text and no box.
  server.run({"new-window", "-t", session, "-n", "api", "sh", "-c", "echo 'working on it'; exec cat"});
  ASSERT_TRUE(server.pane_shows(session + ":api", "working on it"));
  auto nothing = squad({"deny", "api"});
  EXPECT_EQ(nothing.exit_code, 1);
  EXPECT_EQ(nothing.stderr_text, "Error: no approval box on 'api''s screen \u2014 nothing typed\n");
  // The screen is unchanged, so nothing was typed. Trimming removes the empty rest of the pane.
  EXPECT_EQ(base::trim_white_space(server.pane(session + ":api")), "working on it");
}

// Approve types "1" only into a window that shows an approval box; a
// window asking nothing gets nothing and the question stays open.
TEST_F(Supervision, ApproveTypesOnlyIntoAnApprovalBox) {
  conductor_testing::TmuxServer server(tmux_);
  const std::string session = "conductor-" + squad_.root().filename().string();
  const fs::path box = dir_.path() / "box.txt", got = dir_.path() / "got.txt";
  std::ofstream(box) << "\u256d\u2500\u2500\u2500\n\u2502 Bash command\n\u2502   npm test\n\u2502\n"
                        "\u2502 Do you want to proceed?\n\u2502 \u276f 1. Yes\n"
                        "\u2502   2. No, and tell Claude what to do differently (esc)\n\u2570\u2500\u2500\u2500\n";
  // This window shows no box, although a permission question for web is open. The record alone
  // must not be enough to type something.
  server.start(session, "web", "echo 'working on it'; exec cat");
  ASSERT_TRUE(server.pane_shows(session + ":web", "working on it"));
  ASSERT_TRUE(squad::save_escalations(squad_.root(), {squad::Escalation::create("web", "permission", "npm test")}));
  auto nothing = squad({"approve", "web"});
  EXPECT_EQ(nothing.exit_code, 1);
  EXPECT_EQ(nothing.stdout_text, "");
  EXPECT_EQ(nothing.stderr_text, "Error: no approval box on 'web''s screen \u2014 nothing typed\n");
  EXPECT_EQ(base::trim_white_space(server.pane(session + ":web")), "working on it");
  EXPECT_EQ(squad::load_escalations(squad_.root()).size(), 1u);
  // A refused approval leaves the question open and writes nothing to the log.
  EXPECT_FALSE(fs::exists(squad_.conductor() / "master.log"));

  server.run({"new-window", "-t", session, "-n", "api", "sh", "-c",
              "cat '" + box.string() + "'; read -r answer; printf '%s' \"$answer\" > '" + got.string() + "'; exec cat"});
  ASSERT_TRUE(server.pane_shows(session + ":api", "2. No, and tell"));
  // There is no recorded question for api. The box on its screen is enough.
  auto approved = squad({"approve", "api"});
  EXPECT_EQ(approved.exit_code, 0) << approved.stderr_text;
  EXPECT_EQ(approved.stdout_text, "Approved 'api'.\n");
  EXPECT_TRUE(eventually([&] { return file_text(got) == "1"; })) << file_text(got);
  EXPECT_NE(file_text(squad_.conductor() / "master.log").find("human-approve [api]"), std::string::npos);
  EXPECT_EQ(squad::load_escalations(squad_.root()).size(), 1u) << "the web question is not api's";
}

TEST_F(Supervision, ModeSettersLeaveABadRosterAlone) {
  auto roster = squad_.conductor() / "swarm.json";
  // The word is read without regard to case and stored in lower case.
  EXPECT_EQ(squad({"mode", "MASTER"}).stdout_text, "Squad mode \u2192 master\n");
  EXPECT_TRUE(squad::default_is_master(squad_.root()));
  // The target is a position counted from 1, so 2 is api.
  EXPECT_EQ(squad({"mode", "manual", "2"}).stdout_text, "Agent 'api' mode \u2192 manual\n");
  EXPECT_EQ(read_json(roster)["agents"][1]["mode"], "manual");
  EXPECT_EQ(read_json(roster)["feature"], "f") << "other keys stay";
  // web has no mode of its own and follows the default just set, while api keeps its own word
  // against it.
  EXPECT_EQ(squad::effective_mode(squad_.root(), "web"), squad::SupervisionMode::Master);
  EXPECT_EQ(squad::effective_mode(squad_.root(), "api"), squad::SupervisionMode::Manual);

  // The command refuses the word, whereas the same text found in a roster is read as manual.
  auto bad = squad({"mode", "masterly"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.stderr_text, "Error: mode must be 'master' or 'manual', got 'masterly'\n");
  EXPECT_NE(squad({"mode", "master", "nobody"}).stderr_text.find("no agent matches 'nobody'"), std::string::npos);

  std::ofstream(roster) << "{ not json";
  // Both setters rewrite the whole file from what they read, so with an unreadable roster they
  // have to fail before writing.
  EXPECT_FALSE(squad::set_default_mode(squad_.root(), squad::SupervisionMode::Master));
  auto agent = squad::set_agent_mode(squad_.root(), "web", squad::SupervisionMode::Master);
  ASSERT_FALSE(agent);
  EXPECT_TRUE(agent.error().message().starts_with("no swarm.json \u2014 start a squad first"));
  EXPECT_EQ(file_text(roster), "{ not json") << "a roster that does not parse is never replaced";

  // A missing roster is a different case from a broken one: setting the default creates a file
  // with an empty list of agents.
  fs::remove(roster);
  ASSERT_TRUE(squad::set_default_mode(squad_.root(), squad::SupervisionMode::Manual));
  EXPECT_EQ(read_json(roster), (json{{"agents", json::array()}, {"master_mode", "manual"}}));
  // The roster now reads but lists nobody, so the error is about the agent and no longer about the
  // file.
  EXPECT_EQ(squad::set_agent_mode(squad_.root(), "web", squad::SupervisionMode::Master).error().message(),
            "no agent window 'web' in this squad");
}

}  // namespace
