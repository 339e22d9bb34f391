// Keys and modes: a table of key sequences from a starting state to what
// they change, the palette's filter, and message submission.
#include <functional>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "squad/chat_log.h"
#include "squad_ui/run_tui.h"

namespace {

using squad_tui::InputMode;
using squad_tui::ViewMode;
using squad_ui_testing::AppFixture;
using squad_ui_testing::ch;
using squad_ui_testing::key;
using terminal::Key;

using Press = squad_tui::KeyPress;

TEST(KeyHandler, TransitionsTable) {
  struct Case {
    std::string name;
    int agents;
    std::vector<Press> keys;
    std::function<void(const squad_tui::SquadApp&)> expect;
    std::function<void(squad_tui::SquadApp&)> setup = nullptr;
  };
  std::vector<Case> cases = {
      {"no agents: tab, j, digits change nothing", 0, {key(Key::Tab), ch('j'), ch('1')},
       [](const auto& app) { EXPECT_EQ(app.focus, 0u); }},
      {"3 agents: 4 does nothing, 3 focuses the third", 3, {ch('4')}, [](const auto& app) { EXPECT_EQ(app.focus, 0u); }},
      {"digit 3", 3, {ch('3')}, [](const auto& app) {
         EXPECT_EQ(app.focus, 2u);
         EXPECT_EQ(app.loaded_agent, "a2");
       }},
      {"j wraps, k wraps back", 3, {ch('j'), ch('j'), ch('j'), ch('k')},
       [](const auto& app) { EXPECT_EQ(app.focus, 2u); }},
      {"home then up stays at the top", 1, {key(Key::Home), key(Key::Up)},
       [](const auto& app) { EXPECT_EQ(app.scroll, SIZE_MAX); }},
      {"down at 0 stays", 1, {key(Key::Down)}, [](const auto& app) { EXPECT_EQ(app.scroll, 0u); }},
      {"page down from 7", 1, {key(Key::PageDown)}, [](const auto& app) { EXPECT_EQ(app.scroll, 0u); },
       [](auto& app) { app.scroll = 7; }},
      {"d in tree goes to transcript", 1, {ch('g'), ch('d')},
       [](const auto& app) { EXPECT_EQ(app.view, ViewMode::Transcript); }},
      {"d toggles diff", 1, {ch('d')}, [](const auto& app) {
         EXPECT_EQ(app.view, ViewMode::Diff);
         EXPECT_EQ(app.diff_text, "no uncommitted changes");
       }},
      {"G twice returns", 1, {ch('G'), ch('G')}, [](const auto& app) { EXPECT_EQ(app.view, ViewMode::Transcript); }},
      {"G shows the board", 1, {ch('G')}, [](const auto& app) {
         EXPECT_EQ(app.view, ViewMode::Group);
         ASSERT_EQ(app.group_lines.size(), 1u);
         EXPECT_EQ(app.group_lines[0].plain(),
                   "no group messages yet — broadcast (b) or post to @all to start the thread");
       }},
      {"ctrl-c in an input types c", 1, {key(Key::Enter), ch('c', true)}, [](const auto& app) {
         EXPECT_EQ(app.mode, InputMode::Prompt);
         EXPECT_EQ(app.input, "c");
         EXPECT_FALSE(app.quit);
       }},
      {"ctrl-c in normal quits", 1, {ch('c', true)}, [](const auto& app) { EXPECT_TRUE(app.quit); }},
      {"plain f and c do nothing", 1, {ch('f'), ch('c')}, [](const auto& app) {
         EXPECT_EQ(app.mode, InputMode::Normal);
         EXPECT_FALSE(app.quit);
       }},
      {"i keeps the input, escape empties it", 1, {ch('i'), ch('x'), key(Key::Esc), ch('i')}, [](const auto& app) {
         EXPECT_EQ(app.mode, InputMode::Prompt);
         EXPECT_EQ(app.input, "");
       }},
      {"backspace removes a whole character", 1, {ch('b'), ch(U'é'), ch(U'ß'), key(Key::Backspace)},
       [](const auto& app) { EXPECT_EQ(app.input, "é"); }},
      {"palette: s keeps stop and safe", 0, {ch('/'), ch('s')}, [](const auto& app) {
         auto matches = squad_tui::palette_matches(app.palette_query);
         ASSERT_EQ(matches.size(), 2u);
         EXPECT_EQ(matches[0].name, "stop");
         EXPECT_EQ(matches[1].name, "safe");
         EXPECT_TRUE(squad_tui::palette_matches("S").empty());
         EXPECT_EQ(squad_tui::palette_matches("group").size(), 2u);
       }},
      {"palette: down thirteen times stays on quit", 0,
       std::vector<Press>(1, ch('/')), [](const auto&) {}},
      {"palette: typing resets the selection", 0, {ch('/'), key(Key::Down), key(Key::Down), ch('s')},
       [](const auto& app) { EXPECT_EQ(app.palette_sel, 0u); }},
      {"palette: up at 0 stays", 0, {ch('/'), key(Key::Up)}, [](const auto& app) { EXPECT_EQ(app.palette_sel, 0u); }},
      {"palette: escape", 0, {ch('/'), ch('x'), key(Key::Esc)}, [](const auto& app) {
         EXPECT_EQ(app.mode, InputMode::Normal);
         EXPECT_EQ(app.palette_query, "");
       }},
      {"palette: enter with nothing matching only leaves", 0, {ch('/'), ch('z'), key(Key::Enter)},
       [](const auto& app) {
         EXPECT_EQ(app.mode, InputMode::Normal);
         EXPECT_EQ(app.palette_query, "z");
       }},
      {"palette: quit", 0, {ch('/'), ch('q'), key(Key::Enter)}, [](const auto& app) { EXPECT_TRUE(app.quit); }},
      {"palette: add opens the task input", 0, {ch('/'), ch('a'), ch('d'), key(Key::Enter)},
       [](const auto& app) { EXPECT_EQ(app.mode, InputMode::NewAgent); }},
      {"palette: group", 1, {ch('/'), ch('g'), ch('r'), ch('o'), ch('u'), ch('p'), key(Key::Enter)},
       [](const auto& app) { EXPECT_EQ(app.view, ViewMode::Group); }},
      {"search: escape forgets, n without hits nothing", 1,
       {ch('f', true), ch('x'), key(Key::Esc), ch('n')}, [](const auto& app) {
         EXPECT_EQ(app.mode, InputMode::Normal);
         EXPECT_EQ(app.search, "");
         EXPECT_EQ(app.search_hit, 0u);
       }},
      {"search: enter keeps the query", 1, {ch('f', true), ch('x'), key(Key::Enter)}, [](const auto& app) {
         EXPECT_EQ(app.mode, InputMode::Normal);
         EXPECT_EQ(app.search, "x");
         EXPECT_TRUE(app.search_dirty);
       }},
      {"search: n and N wrap over the hits", 1, {ch('N'), ch('N'), ch('n')}, [](const auto& app) {
         EXPECT_EQ(app.search_hit, 3u);
         EXPECT_TRUE(app.search_dirty);
       },
       [](auto& app) {
         app.search = "x";
         app.search_hits = 4;
       }},
      {"escape in normal clears an active search", 1, {key(Key::Esc)}, [](const auto& app) {
         EXPECT_EQ(app.search, "");
         EXPECT_EQ(app.search_hits, 0u);
       },
       [](auto& app) {
         app.search = "x";
         app.search_hits = 4;
       }},
      {"group picker wraps and q leaves", 0, {ch('P'), ch('k'), ch('q')}, [](const auto& app) {
         EXPECT_EQ(app.mode, InputMode::Normal);
         EXPECT_EQ(app.group_sel, 0u);
         ASSERT_EQ(app.groups.size(), 1u);
       }},
      {"group picker: choosing the current folder changes nothing", 0, {ch('P'), key(Key::Enter)},
       [](const auto& app) {
         EXPECT_EQ(app.mode, InputMode::Normal);
         EXPECT_FALSE(app.toast);
       }},
      {"r with no agents shows nothing", 0, {ch('r')}, [](const auto& app) { EXPECT_FALSE(app.toast); }},
      {"m with no agents", 0, {ch('m')}, [](const auto& app) { EXPECT_EQ(app.toast, "no agent to merge"); }},
      {"m with an agent without branch", 1, {ch('m')}, [](const auto& app) {
         EXPECT_EQ(app.toast, "agent has no branch to merge");
         EXPECT_FALSE(app.merge);
       },
       [](auto& app) { app.agents[0].branch.clear(); }},
      {"new repo escape drops the pending task", 0, {key(Key::Esc)}, [](const auto& app) {
         EXPECT_EQ(app.mode, InputMode::Normal);
         EXPECT_FALSE(app.pending_task);
         EXPECT_EQ(app.input, "");
       },
       [](auto& app) {
         app.mode = InputMode::NewRepo;
         app.input = "main";
         app.pending_task = "task";
       }},
  };
  // "/" then Down thirteen times.
  for (int i = 0; i < 13; ++i) cases[17].keys.push_back(key(Key::Down));
  cases[17].expect = [](const auto& app) {
    EXPECT_EQ(app.palette_sel, 12u);
    EXPECT_EQ(squad_tui::palette_matches("")[app.palette_sel].name, "quit");
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    AppFixture fixture;
    for (int i = 0; i < test.agents; ++i) fixture.fake.add("a" + std::to_string(i));
    auto& app = fixture.start();
    if (test.setup) test.setup(app);
    for (const auto& press : test.keys) app.handle_key(press);
    test.expect(app);
  }
}

TEST(KeyHandler, MessagesGoToTheChatAndStartTurns) {
  AppFixture fixture;
  for (auto name : {"a0", "a1", "a2", "a3"}) fixture.fake.add(name);
  fixture.fake.refusing.insert("a2");
  auto& app = fixture.start();
  auto type = [&](std::string_view text) {
    for (char c : text) app.handle_key(ch(static_cast<char32_t>(c)));
    app.handle_key(key(Key::Enter));
  };

  app.handle_key(ch('b'));
  type("  hello all  ");
  EXPECT_EQ(app.toast, "broadcast → 3 agent(s)");
  EXPECT_EQ(app.mode, InputMode::Normal);
  EXPECT_EQ(fixture.fake.runs.size(), 3u);

  app.handle_key(ch('2'));
  app.handle_key(ch('i'));
  type("just you");
  EXPECT_EQ(app.toast, "sent → @a1");
  EXPECT_EQ(fixture.fake.runs.back(), (std::pair<std::string, std::string>{"a1", "just you"}));

  // Blank messages write nothing and start nothing.
  app.handle_key(ch('b'));
  type("   ");
  EXPECT_EQ(app.mode, InputMode::Normal);

  auto chat = squad::read_chat(fixture.root());
  ASSERT_EQ(chat.size(), 2u);
  EXPECT_EQ(chat[0].to, "all");
  EXPECT_EQ(chat[0].text, "hello all");
  EXPECT_EQ(chat[0].from, "human");
  EXPECT_EQ(chat[1].to, "a1");
  EXPECT_EQ(fixture.fake.runs.size(), 4u);
}

TEST(KeyHandler, PromptWithoutAgentsGoesToAllAndBroadcastStillPosts) {
  AppFixture fixture;
  auto& app = fixture.start();
  app.handle_key(key(Key::Enter));
  app.handle_key(ch('x'));
  app.handle_key(key(Key::Enter));
  EXPECT_EQ(app.toast, "sent → @all");
  app.handle_key(ch('b'));
  app.handle_key(ch('y'));
  app.handle_key(key(Key::Enter));
  EXPECT_EQ(app.toast, "broadcast → 0 agent(s)");
  EXPECT_EQ(squad::read_chat(fixture.root()).size(), 2u);
}

TEST(KeyHandler, RunModePaletteCommandsWriteTheFile) {
  AppFixture fixture;
  fixture.fake.add("a0");
  auto& app = fixture.start();
  EXPECT_EQ(app.run_mode, "autonomous");
  for (auto press : {ch('/'), ch('s'), ch('a'), key(Key::Enter)}) app.handle_key(press);
  EXPECT_EQ(app.toast, "run mode → safe (plan only)");
  EXPECT_EQ(fixture.fake.run_mode, "safe");
  EXPECT_EQ(app.run_mode, "safe");
  for (auto press : {ch('/'), ch('a'), ch('u'), key(Key::Enter)}) app.handle_key(press);
  EXPECT_EQ(app.toast, "run mode → autonomous");
  EXPECT_EQ(fixture.fake.run_mode, "autonomous");

  // r and s reach the squad's routines and leave their toasts.
  app.handle_key(ch('r'));
  EXPECT_EQ(app.toast, "running @a0…");
  fixture.fake.refusing.insert("a0");
  app.handle_key(ch('r', true));
  EXPECT_EQ(app.toast, "run failed: budget exhausted");
  app.handle_key(ch('s'));
  EXPECT_EQ(app.toast, "stopped @a0");
  EXPECT_EQ(fixture.fake.stopped, std::vector<std::string>{"a0"});
  fixture.fake.idle.insert("a0");
  app.handle_key(ch('s'));
  EXPECT_EQ(app.toast, "@a0 has no running turn \u2014 nothing stopped");
}

}  // namespace

namespace {

TEST(DashboardEvents, WheelScrollsThreeAndReleasesAreIgnored) {
  squad_ui_testing::AppFixture fixture;
  fixture.fake.add("a0");
  fixture.fake.add("a1");
  auto& app = fixture.start();
  using terminal::MouseEvent;
  for (int i = 0; i < 3; ++i) squad_tui::apply_event(app, MouseEvent{MouseEvent::Kind::WheelUp});
  EXPECT_EQ(app.scroll, 9u);
  app.scroll = 2;
  squad_tui::apply_event(app, MouseEvent{MouseEvent::Kind::WheelDown});
  EXPECT_EQ(app.scroll, 0u);
  squad_tui::apply_event(app, MouseEvent{MouseEvent::Kind::Press});
  squad_tui::apply_event(app, terminal::PasteEvent{"jjj"});
  EXPECT_EQ(app.focus, 0u);

  terminal::KeyEvent j{terminal::Key::Char, 'j'};
  j.kind = terminal::KeyKind::Release;
  squad_tui::apply_event(app, j);
  EXPECT_EQ(app.focus, 0u);
  j.kind = terminal::KeyKind::Repeat;
  squad_tui::apply_event(app, j);
  squad_tui::apply_event(app, j);
  EXPECT_EQ(app.focus, 0u);  // two repeats: there and back
  squad_tui::apply_event(app, terminal::KeyEvent{terminal::Key::BackTab});
  EXPECT_EQ(app.focus, 1u);
}

}  // namespace
