// Frames drawn from fixture states into an in-memory cell buffer and read
// back row by row: header, agent rows, panel, overlays, the merge dialog's
// action line, wrapping and the search jump.
#include "squad_ui/draw.h"

#include <fstream>
#include <tuple>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "squad_ui/avatar.h"
#include "squad_ui/theme.h"
#include "support/scoped_env.h"
#include "terminal/cell_width.h"

namespace {

using squad_tui::InputMode;
using squad_tui::SquadApp;
using squad_ui_testing::AppFixture;

// Drawing is not read-only: draw() takes the app by reference and writes scroll and search state
// back into it. Two calls on the same app can therefore start from different state, which matters
// when frames are compared. 120 × 40 is the default for tests that don't care about the size.
terminal::CellBuffer frame_of(SquadApp& app, int columns = 120, int rows = 40) {
  terminal::CellBuffer buffer(columns, rows);
  squad_tui::draw(buffer, app);
  return buffer;
}

// Only trailing blanks go. The frame's rows start with a blank of their own, so expected strings
// keep that leading space.
std::string trimmed_row(const terminal::CellBuffer& buffer, int y) {
  std::string row = buffer.row_text(y);
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// The glyphs of cells [x, x + count) of row y (to the end when count is
// absent), trailing blanks removed.
std::string cells(const terminal::CellBuffer& buffer, int y, int x, int count = -1) {
  std::string text;
  // x and count are cells, not bytes or glyphs, and the end is clamped to the buffer, so a count
  // reaching past the right edge reads up to the edge.
  int end = count < 0 ? buffer.columns() : std::min(buffer.columns(), x + count);
  // A cell of width 0 is the second half of a wide glyph. Skipping it makes a two-cell character
  // appear once in the text rather than being followed by a stray filler.
  for (int c = x; c < end; ++c)
    if (buffer.at(c, y).width > 0) text += buffer.at(c, y).glyph;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Column of the first cell of `glyph` on row y, or -1.
int column_of(const terminal::CellBuffer& buffer, int y, std::string_view glyph) {
  // Compares whole cells and returns a cell column, so multi-byte border glyphs don't shift the
  // result as a byte offset in the row's text would.
  for (int x = 0; x < buffer.columns(); ++x)
    if (buffer.at(x, y).glyph == glyph) return x;
  return -1;
}

// Pins the theme for the frame tests. The current theme is reached through static calls and
// outlives a single test, so the constructor sets the variables first and only then reloads it.
// Reloading earlier would take up whatever the shell running the tests had set. env is declared
// before fixture and so is destroyed after it.
class DashboardFrame : public ::testing::Test {
 protected:
  DashboardFrame() {
    env.set("CVN_THEME", "dark");
    env.unset("NO_COLOR");
    squad_tui::Theme::reload_current();
  }
  testing_support::ScopedEnv env;
  AppFixture fixture;
};

TEST_F(DashboardFrame, HeaderCases) {
  struct Case {
    std::string name;
    int agents;
    std::string root;
    std::string branch;
    std::optional<std::string> user, username;
    std::string expected;
  };
  // USER wins over USERNAME when both are set, an empty branch drops the whole "@branch" part, and
  // with neither user variable the name is left out. The root "/" has no last path component, so
  // "~" stands in for the project name. Only a count of one gives the singular "member".
  std::vector<Case> cases = {
      {"one member, USER", 1, "proj", "main", "ann", "bob",
       " CORVANE SQUAD   conductor-proj  1 member  run: autonomous  supervise: manual     proj  @main  ann  theme:dark"},
      {"no member, USERNAME", 0, "proj", "", std::nullopt, "bob",
       " CORVANE SQUAD   conductor-proj  0 members  run: autonomous  supervise: manual     proj  bob  theme:dark"},
      {"root /", 0, "/", "", std::nullopt, std::nullopt,
       " CORVANE SQUAD   conductor-proj  0 members  run: autonomous  supervise: manual     ~  theme:dark"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    testing_support::ScopedEnv users;
    // Both variables are set or unset explicitly in each case, since the account running the tests
    // usually has a USER of its own that would end up in the header.
    test.user ? users.set("USER", *test.user) : users.unset("USER");
    test.username ? users.set("USERNAME", *test.username) : users.unset("USERNAME");
    SquadApp app;
    app.root = test.root == "/" ? std::filesystem::path("/") : fixture.root();
    app.session = "conductor-proj";
    app.run_mode = "autonomous";
    app.branch = test.branch;
    // Only the number of agents matters here, so identical entries will do.
    for (int i = 0; i < test.agents; ++i) app.agents.push_back({"b", "", "a", "a"});
    auto frame = frame_of(app, 160);
    EXPECT_EQ(trimmed_row(frame, 0), test.expected);
  }
  // A fresh app without session or root, so only the end of the header is compared; the part
  // before it depends on defaults this check is not about.
  SquadApp app;
  app.update_available = "9.9.9";
  auto frame = frame_of(app, 200);
  EXPECT_NE(trimmed_row(frame, 0).find("theme:dark   ↑ v9.9.9 available · cvn update"), std::string::npos);
}

TEST_F(DashboardFrame, AgentRows) {
  // Ten agents, one more than the digit keys can reach. The tenth has a 20-letter name, to show
  // that a name is cut to 12 letters and an ellipsis.
  for (int i = 1; i <= 10; ++i) fixture.fake.add(i == 10 ? "abcdefghijklmnopqrst" : "agent" + std::to_string(i));
  fixture.fake.statuses["agent1"] = "running:42";
  auto& app = fixture.start();
  // agent1 gets no stats at all and must show zeros. agent2 has stats with an empty activity, and
  // agent3 an activity long enough to overflow its row.
  app.stats["agent2"] = squad_tui::AgentStats{"", 1500, 0.5, 1, {}};
  app.stats["agent3"] = squad_tui::AgentStats{"calling files", 12, 1.234, 1, {}};
  app.focus = 1;
  auto rows = squad_tui::agent_rows(app);
  ASSERT_EQ(rows.size(), 10u);
  auto plain = [&](size_t i, size_t row) { return rows[i][row].plain(); };
  // The expected glyph comes from the same function the drawing uses, so these checks cover where
  // the badge sits, not which glyph a window gets.
  auto glyph = [&](size_t i) { return std::string(squad_tui::avatar_glyph(app.agents[i].window)); };
  EXPECT_EQ(plain(0, 0), " 1 ● " + std::string(" ") + glyph(0) + "  agent1");
  EXPECT_EQ(plain(0, 1), "   working · 0 tok · $0.00");
  EXPECT_EQ(plain(1, 0), "▎2 ○ " + std::string(" ") + glyph(1) + "  agent2");
  // An empty activity falls back to the state word, figures still shown.
  EXPECT_EQ(plain(1, 1), "   idle · 1.5k tok · $0.50");
  // The uncut text would be 33 cells: 3 of indent, 13 for the activity, then " · 12 tok" and " ·
  // $1.23". Cutting to 26 keeps 25 cells and the ellipsis, so the cost is what drops out.
  EXPECT_EQ(plain(2, 1), "   calling files · 12 tok…");  // cut to 26
  EXPECT_TRUE(plain(8, 0).starts_with(" 9 "));
  EXPECT_TRUE(plain(9, 0).starts_with("   ○"));
  EXPECT_TRUE(plain(9, 0).ends_with(" abcdefghijkl…"));
  // The focused name is White and bold; a search match marks the row.
  EXPECT_TRUE(rows[1][0].spans.back().style.bold);
  EXPECT_EQ(rows[1][0].spans.back().style.foreground, terminal::colors::white);
  EXPECT_TRUE(rows[1][0].spans[3].style.background);
  // Upper case on purpose: the search ignores case. agent2 is also the focused row, so the next
  // check shows that the search mark takes the place of the focus bar in the first cell.
  app.search = "AGENT2";
  rows = squad_tui::agent_rows(app);
  EXPECT_TRUE(rows[1][0].plain().starts_with("⌕2"));
  EXPECT_EQ(rows[1][0].spans.back().style.background, terminal::Color(terminal::Rgb{48, 46, 34}));
  EXPECT_FALSE(rows[0][0].spans.back().style.background);

  // Without colours the badge keeps its glyph and bold, no colours.
  testing_support::ScopedEnv mono;
  // The theme is not reloaded after this, yet the rows lose their colours, so NO_COLOR has to be
  // honoured when rows are built. It stays set for the rest of the test, including the frame drawn
  // below.
  mono.set("NO_COLOR", "1");
  rows = squad_tui::agent_rows(app);
  const auto& badge = rows[0][0].spans[3];
  EXPECT_EQ(badge.text, " " + glyph(0) + " ");
  EXPECT_TRUE(badge.style.bold);
  EXPECT_FALSE(badge.style.foreground);
  EXPECT_FALSE(badge.style.background);

  // 16 rows leave 9 inside the list's border: four agents, and the focused
  // seventh is cut off like the others.
  app.focus = 6;
  // The list's border takes rows 1 and 11, with the input box and key line below it. Each agent
  // needs two rows, so agent4's name is on row 2 + 3 × 2 = 8. Row 10 stays blank, as half an agent
  // is not drawn.
  auto frame = frame_of(app, 120, 16);
  EXPECT_EQ(cells(frame, 1, 0, 28), "┌ Agents (10) ─────────────┐");
  EXPECT_NE(cells(frame, 8, 0, 28).find("agent4"), std::string::npos);
  EXPECT_EQ(cells(frame, 10, 0, 27), "│");
  EXPECT_EQ(cells(frame, 11, 0, 28), "└──────────────────────────┘");
}

TEST_F(DashboardFrame, PanelHeaderViewTitleAndKeyLine) {
  fixture.fake.add("alpha", "squad/alpha");
  fixture.fake.add("beta", "squad/beta");
  fixture.fake.add("gamma", "squad/gamma");
  fixture.fake.statuses["alpha"] = "done:ok";
  for (auto name : {"alpha", "beta", "gamma"}) fixture.escalations.push_back(squad::Escalation::create(name, "question", "?"));
  auto& app = fixture.start();
  // One path uses "/" and the other a backslash: both are reduced to the file name. The header
  // lists them in reverse, so the last entry comes first.
  app.stats["alpha"] = squad_tui::AgentStats{"done", 1234, 0.5, 3, {"src/a.cc", "lib\\b.h"}};
  auto frame = frame_of(app, 220, 30);
  EXPECT_EQ(cells(frame, 1, 28), " @alpha · done · 3 turns · 1.2k tokens · $0.50 · 2 files");
  EXPECT_EQ(cells(frame, 2, 28), " files: b.h · a.cc");
  EXPECT_TRUE(cells(frame, 3, 28).starts_with("┌ ✓ alpha · squad/alpha · transcript "));
  // The count of waiting escalations follows the last key hint. With none left, as at the end of
  // this test, the line must end at "q quit".
  EXPECT_TRUE(trimmed_row(frame, 29).ends_with("q quit  ◆ 3 needs you")) << trimmed_row(frame, 29);
  EXPECT_NE(trimmed_row(frame, 4).find("nothing yet — press Enter to send this agent a prompt, or r to run it"),
            std::string::npos);

  // A roster agent without a branch: two separators with nothing between.
  app.handle_key(squad_ui_testing::ch('2'));
  // Changed on the app's own agent list, and the frame is drawn before the next refresh, so the
  // empty branch is what gets drawn.
  app.agents[1].branch.clear();
  app.view = squad_tui::ViewMode::Tree;
  frame = frame_of(app, 220, 30);
  EXPECT_TRUE(cells(frame, 3, 28).starts_with("┌ ○ beta ·  · tree "));
  EXPECT_EQ(cells(frame, 2, 28), " files touched: none yet");
  fixture.escalations.clear();
  app.refresh();
  frame = frame_of(app, 220, 30);
  EXPECT_TRUE(trimmed_row(frame, 29).ends_with("m merge · / cmds · q quit"));
}

// A run that failed before writing any event does not read as one that
// never ran: the panel says it failed, with the program's last words, and
// changes as soon as the status does.
TEST_F(DashboardFrame, AFailedRunWithoutEventsSaysWhy) {
  fixture.fake.add("alpha");
  auto& app = fixture.start();
  auto frame = frame_of(app, 220, 30);
  EXPECT_NE(trimmed_row(frame, 4).find("nothing yet — press Enter"), std::string::npos) << trimmed_row(frame, 4);

  auto log = squad_tui::run_log_path(fixture.root(), "alpha");
  std::filesystem::create_directories(log.parent_path());
  // The temporary stream is closed at the end of this statement, so the refresh below reads the
  // complete log. Plain words stand both between the JSON lines and after them: the panel must
  // quote the last plain line, not "words of an earlier run" or "claude: starting".
  std::ofstream(log) << "{\"type\":\"other\"}\nwords of an earlier run\n{\"type\":\"other\"}\n"
                        "claude: starting\nError: not logged in \u00b7 run claude login\n";
  // What follows the colon is the reason, shown in parentheses: "failed:exit 3" gives "(exit 3)".
  fixture.fake.statuses["alpha"] = "failed:exit 3";
  app.refresh();
  frame = frame_of(app, 220, 30);
  EXPECT_NE(trimmed_row(frame, 4).find("the last run failed (exit 3): Error: not logged in · run claude login"),
            std::string::npos)
      << trimmed_row(frame, 4);
  EXPECT_NE(trimmed_row(frame, 5).find("its whole output: .conductor/agents/alpha.log"), std::string::npos)
      << trimmed_row(frame, 5);
  EXPECT_TRUE(cells(frame, 1, 28).starts_with(" @alpha · error · 0 turns")) << cells(frame, 1, 28);

  // A refused run never ran: the log's words are not its reason.
  fixture.fake.statuses["alpha"] = "failed:budget";
  app.refresh();
  frame = frame_of(app, 220, 30);
  EXPECT_NE(trimmed_row(frame, 4).find("the last run failed (budget)"), std::string::npos) << trimmed_row(frame, 4);
  // The log still holds the login error from the step above, so this fails if the panel quotes the
  // log for every failed status.
  EXPECT_EQ(trimmed_row(frame, 4).find("not logged in"), std::string::npos) << trimmed_row(frame, 4);
}

// Narrower frames drop the least needed hints whole; the line is never cut.
TEST(KeyHints, FitTheWidthWithoutCuttingAHint) {
  const std::string full =
      " ⇥ next · 1-9 jump · ↑↓ scroll · ^F find · d log/diff · g tree · G group · P switch · b broadcast · a add · "
      "r run · s stop · m merge · / cmds · q quit ";
  // The full line is exactly 151 columns wide, so this is the narrowest width that keeps every
  // hint. At 120 the find, group and switch hints go, with their separators 10 + 10 + 11 = 31
  // columns, which fits exactly.
  EXPECT_EQ(squad_tui::key_hints(151), full);
  EXPECT_EQ(squad_tui::key_hints(120),
            " ⇥ next · 1-9 jump · ↑↓ scroll · d log/diff · g tree · b broadcast · a add · r run · s stop · m merge · / cmds "
            "· q quit ");
  for (int width : {150, 120, 105, 80, 60, 40}) {
    const std::string hints = squad_tui::key_hints(width);
    EXPECT_LE(terminal::text_width(hints), width) << width;
    EXPECT_TRUE(hints.ends_with(" / cmds · q quit ")) << width << hints;
  }
  // The last two hints are never dropped. They need 17 columns, so below that the result is wider
  // than asked for; the loop above can demand a fit because its narrowest width is 40.
  EXPECT_EQ(squad_tui::key_hints(10), " / cmds · q quit ");
}

TEST_F(DashboardFrame, InputBoxByMode) {
  fixture.fake.add("alpha");
  auto& app = fixture.start();
  // Each call draws a new frame, so a change to the app shows in the next check. In 40 rows the
  // input box has its top border on row 36 and its text on row 37; 119 cells leave out the right
  // border.
  auto box = [&] { return cells(frame_of(app), 37, 0, 119); };
  auto border = [&] { return frame_of(app).at(0, 36).style.foreground; };
  auto theme = squad_tui::Theme::current();
  EXPECT_EQ(box(), "│alpha ▸ Enter to reply · b broadcast · d log/diff · g tree · / commands");
  app.toast = "stopped @alpha";
  EXPECT_EQ(box(), "│alpha ▸ stopped @alpha");
  EXPECT_EQ(border(), theme.muted);
  // The toast from the step above is still set, but this mode shows its own placeholder instead.
  // An empty input keeps the border muted; the first typed character turns it to the accent colour
  // and brings the cursor bar.
  app.mode = InputMode::NewAgent;
  EXPECT_EQ(box(), "│+ agent ▸ new agent task — empty lets master pick one");
  EXPECT_EQ(border(), theme.muted);
  app.input = "x";
  EXPECT_EQ(box(), "│+ agent ▸ x▏");
  EXPECT_EQ(border(), theme.accent);
  app.mode = InputMode::Search;
  app.search = "err";
  // Counted from zero but shown from one: index 1 reads as 2. Four of the five lines below match
  // "err" when case is ignored, hence "2/4".
  app.search_hit = 1;
  app.view = squad_tui::ViewMode::Tree;
  app.tree_lines = {"err", "no", "ERR", "error", "an err"};
  EXPECT_EQ(box(), "│search ▸ err   (2/4 · n/N next/prev · Esc close)");
}

TEST_F(DashboardFrame, OverlaysOnEightyColumns) {
  auto& app = fixture.start();
  app.mode = InputMode::Palette;
  auto frame = frame_of(app, 80, 24);
  // 13 commands + 2 border rows, centred: top row (24 - 15) / 2 = 4.
  EXPECT_EQ(column_of(frame, 4, "┌"), 16);
  EXPECT_EQ(column_of(frame, 4, "┐"), 16 + 47);
  EXPECT_EQ(cells(frame, 4, 16, 48), "┌ /_ ──────────────────────────────────────────┐");
  EXPECT_EQ(cells(frame, 5, 16, 47), "│ /run   run the focused agent");
  // Column 17 is the first cell inside the border. The first command is the selected one, marked
  // by its background alone.
  EXPECT_EQ(frame.at(17, 5).style.background, squad_tui::Theme::current().red);

  // With 10 rows the box starts at (10 - 8) / 2 = 1 and has rows 2 to 7 for commands. The sixth,
  // /broadcast, is the last one visible.
  frame = frame_of(app, 80, 10);
  // At most 8 rows high: the first six commands fit between its borders.
  EXPECT_EQ(cells(frame, 1, 16, 1), "┌");
  EXPECT_EQ(cells(frame, 7, 16, 12), "│ /broadcast");
  EXPECT_EQ(cells(frame, 8, 16, 1), "└");

  app.palette_query = "zz";
  frame = frame_of(app, 80, 24);
  // "  no match" in a box 3 rows high.
  EXPECT_EQ(cells(frame, 10, 16, 1), "┌");
  EXPECT_EQ(cells(frame, 11, 16, 47), "│  no match");
  EXPECT_EQ(cells(frame, 12, 16, 1), "└");

  app.mode = InputMode::ThemePicker;
  // The selection and the theme in use are separate: ">" follows theme_sel, "(current)" follows
  // theme_at_open. Here both fall on nord. Index 3 on row 9 puts index 0 on row 6, so two rows
  // come before the list.
  app.theme_sel = 3;
  app.theme_at_open = "nord";
  frame = frame_of(app, 80, 24);
  EXPECT_EQ(cells(frame, 3, 24, 1), "┌");
  EXPECT_EQ(cells(frame, 3, 55, 1), "┐");
  EXPECT_EQ(cells(frame, 4, 24, 32), "│up/down preview · Enter apply │");
  EXPECT_EQ(cells(frame, 9, 24, 32), "│> nord  (current)             │");
  EXPECT_EQ(cells(frame, 8, 24, 32), "│  dracula                     │");

  // The group picker shares this layout. With a single entry the box is 5 rows high, so it starts
  // at (24 - 5) / 2 = 9 and the entry again comes after two rows, on row 12.
  app.open_groups();
  frame = frame_of(app, 80, 24);
  EXPECT_EQ(cells(frame, 9, 24, 1), "┌");
  EXPECT_EQ(cells(frame, 12, 24, 32), "│> proj  (current)             │");
}

TEST_F(DashboardFrame, MergeActionLinePerGateState) {
  auto& app = fixture.start();
  app.mode = InputMode::MergeConfirm;
  app.merge.emplace();
  // A reference into the optional held by the app: the cases below change the dialog in place, and
  // emplacing app.merge again would leave this dangling.
  auto& dialog = *app.merge;
  dialog.window = "alpha";
  dialog.default_branch = "main";
  dialog.current_branch = "feature/very-long-branch-name";
  dialog.ahead = 2;
  // 120 columns: a box 72 wide at column 24, where no line wraps.
  auto lines = [&] {
    auto frame = frame_of(app, 120, 24);
    std::vector<std::string> rows;
    // Finds the dialog's rows by its left border. The agent list has its borders at columns 0 and
    // 27, so a bar at column 24 can only be the dialog's. The 70 cells after it are the inside of
    // the 72-wide box.
    for (int y = 0; y < 24; ++y)
      if (cells(frame, y, 24, 1) == "│") rows.push_back(cells(frame, y, 25, 70));
    return rows;
  };
  struct Case {
    std::string name;
    std::function<void(squad_tui::MergeDialog&)> set;
    std::string gate_line, action;
  };
  // The cases build on one another and must run in this order, as all of them change the same
  // dialog. "armed" keeps the gate set by "conflicts", "unavailable" has to disarm the override
  // again, and the last case keeps the unavailable gate to show that a textual conflict decides
  // the action line whatever the gate says. A reason of 60 letters is cut to 39 and an ellipsis.
  std::vector<Case> cases = {
      {"running", [](auto& d) { d.gate = squad_tui::GateRunning{}; }, "⠇ semantic check…",
       "  [n] cancel   [v] re-check   (waiting on gate)"},
      {"clean", [](auto& d) { d.gate = squad_tui::GateClean{}; }, "✓ no semantic conflicts", "  [y] merge   [n] cancel   [v] re-check"},
      {"conflicts", [](auto& d) { d.gate = squad_tui::GateConflicts{2, std::string(60, 'r')}; },
       "⛔ 2 semantic conflict(s): " + std::string(39, 'r') + "…", "  [y] merge anyway?   [n] cancel   [v] re-check"},
      {"armed", [](auto& d) { d.override_armed = true; }, "⛔ 2 semantic conflict(s): " + std::string(39, 'r') + "…",
       "  [y] confirm override   [n] cancel"},
      {"unavailable", [](auto& d) {
         d.override_armed = false;
         d.gate = squad_tui::GateUnavailable{"timed out"};
       },
       "⚠ semantic check unavailable", "  [y] merge   [n] cancel   [v] re-check"},
      {"textual conflict wins", [](auto& d) { d.conflict_files = 1; }, "⚠ semantic check unavailable",
       "  git conflict — [n] cancel"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    test.set(dialog);
    auto rows = lines();
    ASSERT_EQ(rows.size(), 7u);
    // The current branch is cut to 20 cells: 19 characters of its name and an ellipsis.
    EXPECT_EQ(rows[0], "into: main ↔ feature/very-long-b…   (←→)");
    // conflict_files is an optional, so this asks whether a count is present, not whether it is
    // above zero.
    EXPECT_EQ(rows[1], dialog.conflict_files ? "⛔ 2 commit(s) · textual conflict in 1 file(s)" : "✓ 2 commit(s) · git-clean");
    EXPECT_EQ(rows[2], "⌥ 0 memories fold in");
    EXPECT_EQ(rows[3], "∅ retires worktree + branch");
    EXPECT_EQ(rows[4], test.gate_line);
    EXPECT_EQ(rows[6], test.action);
  }
  // On 80 columns the long reason wraps and the box grows to keep the
  // action line.
  dialog.conflict_files.reset();
  dialog.gate = squad_tui::GateConflicts{2, std::string(60, 'r')};
  {
    auto frame = frame_of(app, 80, 24);
    bool shown = false;
    // How many rows the wrapped reason takes is left open: every row is searched for the action
    // line, inside a 48-wide box whose left border is at column 16.
    for (int y = 0; y < 24; ++y) shown |= cells(frame, y, 17, 46).starts_with("  [y] merge anyway?");
    EXPECT_TRUE(shown);
  }
  dialog.result_lines = std::vector<std::string>{"✓ 2 commit(s) merged → main", "⚠ couldn't switch back to x: y — main is still checked out"};
  dialog.result_ok = true;
  auto frame = frame_of(app, 80, 24);
  // Drawn again at 120 columns, where neither result line wraps. The result takes the place of the
  // branch, gate and action lines.
  auto rows = lines();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], "  [any key] close");
}

TEST_F(DashboardFrame, WrappedRowsFollowTheEndAndTheSearchJumpsToThreeAboveTheBottom) {
  fixture.fake.add("alpha");
  auto& app = fixture.start();
  app.view = squad_tui::ViewMode::Tree;
  // Inner view width at 60 columns: 60 - 28 - 2 = 30; 20 rows leave 12 inside.
  std::vector<squad_tui::StyledLine> lines;
  // Three shapes that wrap differently in 30 cells: indented words that break at blanks, a run of
  // over 70 letters with no blank to break at, and glyphs two cells wide.
  for (int i = 0; i < 30; ++i) {
    std::string text;
    switch (i % 3) {
      case 0: text = "      indented words that wrap over the width " + std::to_string(i); break;
      case 1: text = std::string(70, 'x') + std::to_string(i); break;
      case 2: text = "宽字符宽字符宽字符宽字符宽字符宽字符 " + std::to_string(i); break;
    }
    lines.emplace_back(text);
  }
  lines.emplace_back("the very end");
  app.tree_lines = lines;
  auto frame = frame_of(app, 60, 20);
  // Row 14 is the view's last inner row (rows: header, 2 panel header, border).
  EXPECT_EQ(cells(frame, 14, 29, 30), "the very end");
  // Scroll counts upwards from the end, so 0 means the newest line is at the bottom.
  EXPECT_EQ(app.scroll, 0u);

  app.search = "WIDTH 12";
  // Asks the next draw to scroll to the current match. The draw clears the flag, so later frames
  // leave the scroll position to the user.
  app.search_dirty = true;
  frame = frame_of(app, 60, 20);
  EXPECT_EQ(app.search_hits, 1u);
  EXPECT_FALSE(app.search_dirty);
  // The match's last row sits three rows above the bottom: row 14 - 3.
  EXPECT_EQ(cells(frame, 11, 29, 30), "over the width 12");
  // Column 29 holds the "o" of "over", which is not part of the match: the background covers the
  // row, not just the matched words.
  EXPECT_EQ(frame.at(29, 11).style.background, terminal::Color(terminal::Rgb{74, 68, 40}));

  // A current match past the end after the content shrank is the last one.
  app.search = "x";
  app.search_hit = 12;
  frame = frame_of(app, 60, 20);
  // Hits are lines, not occurrences: the ten lines of x's hold 70 each and count once. Index 12 is
  // therefore pulled back to 9, the last match.
  EXPECT_EQ(app.search_hits, 10u);
  EXPECT_EQ(app.search_hit, 9u);
}

TEST_F(DashboardFrame, TranscriptLines) {
  fixture.fake.add("alpha");
  fixture.fake.statuses["alpha"] = "running:1";
  auto& app = fixture.start();
  using Kind = squad_tui::TranscriptEvent::Kind;
  app.transcript = {{Kind::Started, "agent started", true},
                    {Kind::AssistantText, "word\n```rust\nlet x = 1;\n```\nother", true},
                    {Kind::AssistantText, "```\nplain", true},
                    {Kind::Result, "", true}};
  auto lines = squad_tui::view_lines(app);
  std::vector<std::string> plain;
  for (const auto& line : lines) plain.push_back(line.plain());
  // An opening fence becomes a label row, with "code" when no language is named, code is indented
  // by two, and a closing fence leaves no row. The second block is never closed, yet "✓ done" is
  // drawn as normal text, so an open fence ends with its event. The last row is there because the
  // agent is still running.
  EXPECT_EQ(plain, (std::vector<std::string>{"• agent started", "", "word", " rust", "  let x = 1;", "other", "", " code",
                                             "  plain", "", "✓ done", "⠇ thinking…"}));
  auto theme = squad_tui::Theme::current();
  EXPECT_EQ(lines[3].style.background, theme.code_bg);
  EXPECT_EQ(lines[4].spans[0].style.foreground, theme.code_fg);

  app.transcript.push_back({Kind::Activity, "files", true});
  lines = squad_tui::view_lines(app);
  EXPECT_EQ(lines.back().plain(), "⠇ calling files…");
  EXPECT_EQ(lines.back().spans[0].style.foreground, theme.blue);

  // File headers start with the same characters as added and removed lines, so "+++" and "---"
  // must be recognised before "+" and "-". A lone "-" is a removed empty line and stays red.
  app.diff_text = "+++ b/x\n+added\n-\n@@ -1 +1 @@\n--- a/x";
  app.view = squad_tui::ViewMode::Diff;
  lines = squad_tui::view_lines(app);
  std::vector<terminal::Color> colours;
  // Reads the first span's colour without checking, so every diff line needs at least one span
  // with a foreground set.
  for (const auto& line : lines) colours.push_back(*line.spans[0].style.foreground);
  EXPECT_EQ(colours, (std::vector<terminal::Color>{theme.muted, theme.green, theme.red, theme.blue, theme.muted}));
}

}  // namespace

namespace {

// Frames drawn with the panel's kept lines equal frames drawn afresh, as the
// transcript grows, the search and scroll move and the theme changes.
TEST_F(DashboardFrame, KeptPanelLinesDrawLikeFreshOnes) {
  fixture.fake.add("alpha");
  fixture.fake.statuses["alpha"] = "running:1";
  auto& app = fixture.start();
  auto log = squad_tui::run_log_path(fixture.root(), "alpha");
  std::filesystem::create_directories(log.parent_path());
  // Draws the same state twice, with the kept lines and without. The first draw may move the
  // scroll and search values, so they are saved before it and put back for the second; otherwise
  // the second draw would start from a position already adjusted. The values each draw leaves
  // behind must match too.
  auto same_as_fresh = [&](const std::string& step) {
    SCOPED_TRACE(step);
    auto before = std::make_tuple(app.scroll, app.search_hit, app.search_hits, app.search_dirty);
    auto kept = frame_of(app, 100, 30);
    auto after = std::make_tuple(app.scroll, app.search_hit, app.search_hits, app.search_dirty);
    std::tie(app.scroll, app.search_hit, app.search_hits, app.search_dirty) = before;
    auto memo = app.panel_memo;
    app.panel_memo.reset();
    auto fresh = frame_of(app, 100, 30);
    // Puts back the memo the app had, not the one just built by the fresh draw. The next step then
    // works with lines kept across earlier steps, which is where stale ones would show.
    app.panel_memo = memo;
    for (int y = 0; y < 30; ++y) {
      EXPECT_EQ(kept.row_text(y), fresh.row_text(y)) << "row " << y;
      // Stops at the first differing cell, but only leaves this lambda: the later steps still run.
      // It compares whole cells, so a difference in style alone is caught as well.
      for (int x = 0; x < 100; ++x) ASSERT_EQ(kept.at(x, y), fresh.at(x, y)) << x << "," << y;
    }
    EXPECT_EQ(after, std::make_tuple(app.scroll, app.search_hit, app.search_hits, app.search_dirty));
  };
  std::string text;
  for (int turn = 0; turn < 12; ++turn) {
    // Inside the raw strings \n stays as two characters, a JSON escape that becomes a line break
    // in the message. Only the ordinary "\n" at the end finishes the log line.
    text += R"({"type":"assistant","message":{"content":[{"type":"text","text":"turn )" + std::to_string(turn) +
            R"( **bold** and a long line that wraps over the panel's width more than once, surely\n```sh\nls\n```"},{"type":"tool_use","name":"Read"}]}})" "\n";
    // The file is rewritten with all turns so far, so its earlier bytes stay the same and the log
    // only grows at the end.
    std::ofstream(log, std::ios::trunc) << text;
    app.refresh();
    same_as_fresh("turn " + std::to_string(turn));
    // Moves the tick count between turns, so a row that depends on it must not be taken from the
    // kept lines.
    app.ticks++;
  }
  app.search = "TURN 3";
  app.search_dirty = true;
  same_as_fresh("search jump");
  app.search = "turn";
  // The log has "turn" once in each of its twelve messages, so 40 is past the last match and both
  // draws have to pull it back to the same one.
  app.search_hit = 40;
  same_as_fresh("search past the end");
  app.scroll = 7;
  same_as_fresh("scrolled");
  // Nothing in the app changes here, only the shared theme, so kept lines must notice by
  // themselves that their colours are out of date.
  squad_tui::Theme::set_current("nord");
  same_as_fresh("other theme");
  // The log stays as it is and only the status changes, which must be enough to remove the row
  // shown while the agent runs.
  fixture.fake.statuses["alpha"] = "done:0";
  app.refresh();
  same_as_fresh("done");
  // Drops the "nord" set above, which would otherwise stay the current theme for whatever runs
  // next in this process.
  squad_tui::Theme::reload_current();
}

}  // namespace
