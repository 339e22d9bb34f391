// Building and refreshing the dashboard's state over squad files: the
// roster kept through a broken file, focus clamping, run mode, chat toasts,
// agent states and the add-agent paths.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "git_fixture.h"
#include "base/atomic_file.h"
#include "squad/agent_runs.h"
#include "squad/chat_log.h"
#include "squad_ui/draw.h"
#include "squad_ui/squad_ops.h"
#include "squad_ui/theme.h"
#include "support/eventually.h"
#include "support/scoped_env.h"

namespace {

using squad_tui::AgentState;
using squad_tui::InputMode;
using squad_ui_testing::AppFixture;
using squad_ui_testing::write_text;

TEST(DashboardState, RosterFocusAndRunModeAcrossRefreshes) {
  testing_support::TempDir dir;
  auto root = dir.path();
  squad_tui::ScopedSquadOps restore;  // the real routines over real files
  // All but the session's windows: no tmux server of the user's is asked.
  squad_tui::squad_ops().session_windows = [](std::string_view) { return squad_tui::SessionWindows{}; };
  write_text(root / ".conductor" / "swarm.json",
             R"({"agents":[{"title":"one","branch":"b1"},{"title":"two"},{"title":"three"}]})");
  auto app = squad_tui::SquadApp::create(root);
  EXPECT_TRUE(app.agents.empty());  // create reads no roster
  app.refresh();
  ASSERT_EQ(app.agents.size(), 3u);
  EXPECT_EQ(app.run_mode, "autonomous");
  app.focus = 2;

  // A roster that stops parsing keeps the last good list and stays in place.
  write_text(root / ".conductor" / "swarm.json", "{ broken");
  app.refresh();
  EXPECT_EQ(app.agents.size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(root / ".conductor" / "swarm.json"));

  write_text(root / ".conductor" / "swarm.json", R"({"agents":[{"title":"one"}]})");
  write_text(root / ".conductor" / "run_mode", "safe\n");
  app.refresh();
  EXPECT_EQ(app.focus, 0u);
  EXPECT_EQ(app.run_mode, "safe");
  EXPECT_EQ(app.loaded_agent, "one");

  write_text(root / ".conductor" / "swarm.json", R"({"agents":[]})");
  app.focus = 2;
  app.refresh();
  EXPECT_EQ(app.focus, 2u);
  EXPECT_FALSE(app.loaded_agent);
  EXPECT_TRUE(app.transcript.empty());
  EXPECT_TRUE(app.focused_status.empty());
}

TEST(DashboardState, AgentStatesFromStatusesAndEscalations) {
  AppFixture fixture;
  fixture.fake.add("a");
  auto& app = fixture.start();
  struct Case {
    std::string status;
    bool escalated;
    AgentState state;
  };
  for (const auto& test : std::vector<Case>{{"running:12", false, AgentState::Running},
                                            {"running:12", true, AgentState::NeedsYou},
                                            {"done:stopped", false, AgentState::Done},
                                            {"failed:budget", false, AgentState::Failed},
                                            {"runner", false, AgentState::Idle},
                                            {"", false, AgentState::Idle}}) {
    SCOPED_TRACE(test.status);
    fixture.fake.statuses["a"] = test.status;
    fixture.escalations.clear();
    if (test.escalated) fixture.escalations.push_back(squad::Escalation::create("a", "question", "?"));
    app.refresh();
    EXPECT_EQ(app.agent_state(app.agents[0]), test.state);
  }
}

// An agent whose program died in its tmux window took the window with it;
// the dashboard showed it "idle", as if ready for work. In a live session
// that lacks its window it is gone, whatever its last status; a recorded
// run (headless turns need no window) still shows as it stands.
TEST(DashboardState, AnAgentWhoseWindowClosedIsGone) {
  AppFixture fixture;
  fixture.fake.add("a");
  fixture.fake.add("b");
  fixture.fake.windows = std::vector<std::string>{"a", "dashboard"};
  auto& app = fixture.start();
  EXPECT_EQ(app.agent_state(app.agents[0]), AgentState::Idle);
  EXPECT_EQ(app.agent_state(app.agents[1]), AgentState::Gone);
  auto rows = squad_tui::agent_rows(app);
  EXPECT_EQ(rows[1][1].plain(), "   gone · 0 tok · $0.00");
  EXPECT_NE(rows[1][0].plain().find(" ✕ "), std::string::npos) << rows[1][0].plain();
  for (const auto& [status, state] : std::vector<std::pair<std::string, AgentState>>{
           {"running:12", AgentState::Running}, {"done:0", AgentState::Done}, {"failed:exit 1", AgentState::Failed}}) {
    fixture.fake.statuses["b"] = status;
    app.refresh();
    EXPECT_EQ(app.agent_state(app.agents[1]), state) << status;
  }
  // Without a live session a member that was started in it has stopped, as
  // `squad ls` says; one never started there (headless) is idle.
  fixture.fake.statuses.clear();
  fixture.fake.windows.reset();
  fixture.fake.swarm.agents[1].launched = true;
  app.refresh();
  EXPECT_EQ(app.agent_state(app.agents[0]), AgentState::Idle);
  EXPECT_EQ(app.agent_state(app.agents[1]), AgentState::Stopped);
  rows = squad_tui::agent_rows(app);
  EXPECT_EQ(rows[1][1].plain(), "   stopped · 0 tok · $0.00");
  EXPECT_NE(rows[1][0].plain().find(" ○ "), std::string::npos) << rows[1][0].plain();
  // A headless turn of it runs without the session.
  fixture.fake.statuses["b"] = "running:12";
  app.refresh();
  EXPECT_EQ(app.agent_state(app.agents[1]), AgentState::Running);
}

// A turn whose process ended while no dashboard waited for it (the one
// that started it was closed) has nobody to record its end: it must not
// show as working for ever. Killed before its result, it failed.
TEST(DashboardState, ATurnThatEndedUnseenNoLongerShowsAsWorking) {
  testing_support::TempDir dir;
  auto root = dir.path();
  squad_tui::ScopedSquadOps restore;  // the real routines over real files
  // All but the session's windows: no tmux server of the user's is asked.
  squad_tui::squad_ops().session_windows = [](std::string_view) { return squad_tui::SessionWindows{}; };
  write_text(root / ".conductor" / "swarm.json", R"({"agents":[{"title":"a","branch":"b"}]})");
  pid_t turn = ::fork();
  if (turn == 0) {
    ::execlp("sleep", "sleep", "30", nullptr);
    ::_exit(127);
  }
  ASSERT_GT(turn, 0);
  const std::string running = "running:" + std::to_string(turn);
  squad::record_turn_process(root, "a", turn);
  squad::write_agent_status(root, "a", running);
  auto app = squad_tui::SquadApp::create(root);
  app.refresh();
  ASSERT_EQ(app.agents.size(), 1u);
  EXPECT_EQ(app.agent_state(app.agents[0]), AgentState::Running);
  EXPECT_EQ(app.focused_status, running);

  ::kill(turn, SIGKILL);
  ::waitpid(turn, nullptr, 0);
  app.refresh();
  EXPECT_EQ(app.agent_state(app.agents[0]), AgentState::Failed);
  EXPECT_EQ(app.focused_status, "failed:ended unseen (no result in its log)");
  EXPECT_EQ(squad::read_agent_status(root, "a"), app.focused_status);
}

TEST(DashboardState, ChatToastsOnlyForNewMessagesOfOthers) {
  AppFixture fixture;
  auto post = [&](std::string from, std::string text, std::int64_t ts) {
    auto message = squad::ChatMessage::create(from, "all", "message", text);
    message.ts = ts;
    ASSERT_TRUE(squad::append_chat_message(fixture.root(), message));
  };
  post("alpha", "before the dashboard", 100);
  auto& app = fixture.start();
  EXPECT_EQ(app.chat_seen_ts, 100);
  app.poll_chat_toast();
  EXPECT_FALSE(app.toast);

  post("beta", std::string(60, 'x'), 200);
  post("human", "mine", 300);
  app.poll_chat_toast();
  EXPECT_EQ(app.toast, "new · @beta: " + std::string(48, 'x'));
  EXPECT_EQ(app.chat_seen_ts, 300);

  post("system", "alpha joined", 400);
  app.poll_chat_toast();
  EXPECT_EQ(app.toast, "new · squad: alpha joined");

  // The board: you in the accent colour, recipients.
  app.view = squad_tui::ViewMode::Group;
  fixture.fake.add("x");
  app.refresh();
  std::vector<std::string> board;
  for (const auto& line : app.group_lines) board.push_back(line.plain());
  ASSERT_GE(board.size(), 6u);
  EXPECT_TRUE(board[0].ends_with(" alpha → group"));
  EXPECT_EQ(board[1], "  before the dashboard");
  EXPECT_EQ(board[2], "");
  EXPECT_EQ(board[6], "you → group");
  EXPECT_EQ(app.group_lines[6].spans[0].style.foreground, squad_tui::Theme::current().accent);
}

TEST(DashboardState, NoticesFromBackgroundThreadsLeaveTheLastAsToast) {
  AppFixture fixture;
  auto& app = fixture.start();
  auto sender = app.notices.sender();
  sender.send("first");
  sender.send("second");
  app.drain_notices();
  EXPECT_EQ(app.toast, "second");
}

TEST(DashboardState, AddingAnAgentOutsideARepositoryCreatesOneFirst) {
  AppFixture fixture;
  testing_support::ScopedEnv env;
  env.set("HOME", (fixture.base() / "home").string());
  auto root = fixture.base() / "My Project";
  std::filesystem::create_directories(root);
  auto& app = fixture.start();
  app.root = root;
  app.handle_key(squad_ui_testing::ch('a'));
  for (char c : std::string("fix it")) app.handle_key(squad_ui_testing::ch(static_cast<char32_t>(c)));
  app.handle_key(squad_ui_testing::key(terminal::Key::Enter));
  EXPECT_EQ(app.mode, InputMode::NewRepo);
  EXPECT_EQ(app.input, "My-Project");
  EXPECT_EQ(app.pending_task, "fix it");
  app.handle_key(squad_ui_testing::key(terminal::Key::Enter));
  EXPECT_EQ(app.mode, InputMode::Normal);
  EXPECT_FALSE(app.pending_task);
  EXPECT_EQ(squad_ui_testing::git(root, {"rev-parse", "--abbrev-ref", "HEAD"}), "My-Project\n");
  EXPECT_EQ(app.toast, "adding agent: fix it...");
  // The built cvn runs `squad add` there and the roster gets the agent; a
  // successful add sends no notice.
  EXPECT_TRUE(testing_support::eventually([&] {
    auto roster = base::read_file(root / ".conductor" / "swarm.json");
    return roster && roster->find("fix-it") != std::string::npos;
  }, std::chrono::seconds(60)));
  app.drain_notices();
  EXPECT_EQ(app.toast, "adding agent: fix it...");
}

TEST(DashboardState, FailedAddsReportWhatTheChildSaid) {
  struct Case {
    std::string script;
    std::string toast;
  };
  std::vector<Case> cases = {
      {"#!/bin/sh\nexit 2\n", "add failed: cvn squad add exited with exit status: 2"},
      {"#!/bin/sh\necho '' >&2\necho '  squad is full: 3 member(s)  ' >&2\necho later >&2\nexit 1\n",
       "add failed: squad is full: 3 member(s)"},
      {"#!/bin/sh\nkill -9 $$\n", "add failed: cvn squad add exited with signal: 9 (SIGKILL)"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.toast);
    AppFixture fixture;
    auto program = fixture.base() / "fake-cvn";
    write_text(program, test.script);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    squad_tui::squad_ops().own_program = [program]() -> std::optional<std::filesystem::path> { return program; };
    auto& app = fixture.start();
    app.spawn_add_agent("");
    EXPECT_EQ(app.toast, "adding an agent - master will pick its task...");
    EXPECT_TRUE(testing_support::eventually([&] {
      app.drain_notices();
      return app.toast == test.toast;
    })) << app.toast.value_or("");
  }
  AppFixture fixture;
  squad_tui::squad_ops().own_program = []() -> std::optional<std::filesystem::path> { return "/no/such/cvn"; };
  auto& app = fixture.start();
  app.spawn_add_agent("x");
  EXPECT_EQ(app.toast, "add failed: No such file or directory (os error 2)");
}

}  // namespace
