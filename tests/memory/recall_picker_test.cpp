// The recall picker: its key handling and frames as plain values, and the
// whole command in a pseudo-terminal of a tmux server of the test's own.
#include "memory/recall_picker.h"

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "base/process.h"
#include "memory/local_memory.h"
#include "memory/memory_home.h"
#include "memory/project_namespace.h"
#include "support/run_cvn.h"

namespace {

using recall_picker::RecallPickerState;
using recall_picker::Screen;
using terminal::Key;
using terminal::KeyEvent;

KeyEvent ch(char32_t c) { return KeyEvent{.key = Key::Char, .ch = c}; }
KeyEvent key(Key k) { return KeyEvent{.key = k}; }

local_memory::LocalMemoryEntry note(std::string id, std::string text, std::string created) {
  return {std::move(id), std::move(text), {}, std::move(created), "src", {}, "", "", ""};
}

// Gives each test a freshly seeded source namespace and a state on its first screen. The home
// member is constructed before SetUp runs, so the entries are appended after it is in place.
class PickerState : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(local_memory::append_entry("src", note("mem_1", "older", "2025-01-01T00:00:00+00:00")));
    // 50 + 1 + 49 characters with a line break inside: long enough to be cut in the list, where
    // the break must show as a space.
    auto categorised = note("mem_2", std::string(50, 'a') + "\n" + std::string(49, 'b'), "2025-01-02T00:00:00+00:00");
    categorised.category = "todo";
    ASSERT_TRUE(local_memory::append_entry("src", categorised));
    ASSERT_TRUE(local_memory::append_entry("src", note("mem_3", "newest", "2025-01-03T00:00:00+00:00")));
    state.destination = "dst";
    // The second candidate has no entries; it is there so that the namespace cursor has a second
    // row to move to.
    state.candidates = {"src", "empty"};
  }
  // A failed assertion here returns from press alone and the test body goes on. The end of the
  // picker is not seen in the return value but in state.done.
  void press(KeyEvent k) { ASSERT_TRUE(recall_picker::handle_key(state, k)); }

  memory_testing::MemoryHome home;
  RecallPickerState state;
};

TEST_F(PickerState, CursorsMarksAndSelectAll) {
  // The cursor stops at both ends instead of wrapping: Up on row 0 stays at 0, and of the two
  // downward moves below the second has no row left.
  press(key(Key::Up));
  EXPECT_EQ(state.namespace_cursor, 0u);
  press(ch('j'));
  press(key(Key::Down));
  EXPECT_EQ(state.namespace_cursor, 1u);
  press(ch('k'));
  press(key(Key::Enter));
  ASSERT_EQ(state.screen, Screen::Engrams);
  ASSERT_EQ(state.entries.size(), 3u);
  EXPECT_EQ(state.entries[0].id, "mem_3");  // newest first
  press(key(Key::Down));
  press(ch(' '));
  EXPECT_EQ(state.marks, (std::vector<bool>{false, true, false}));
  // With one of three rows marked, the key fills in the rest; pressed again with all rows marked,
  // it clears them.
  press(ch('a'));
  EXPECT_EQ(state.marks, (std::vector<bool>{true, true, true}));
  press(ch('a'));
  EXPECT_EQ(state.marks, (std::vector<bool>{false, false, false}));
  press(key(Key::Down));
  press(key(Key::Down));
  EXPECT_EQ(state.engram_cursor, 2u);
  // Esc on the engram list goes back one screen and leaves the picker running, while Control-C
  // ends it with no result, which stands for nothing imported.
  press(key(Key::Esc));
  EXPECT_EQ(state.screen, Screen::Namespaces);
  EXPECT_FALSE(state.done);
  press(KeyEvent{.key = Key::Char, .ch = 'c', .ctrl = true});
  EXPECT_TRUE(state.done);
  EXPECT_EQ(state.result, std::nullopt);
}

TEST_F(PickerState, ImportMarksAndAlreadyImportedRows) {
  press(key(Key::Enter));
  // The cursor starts on the newest entry, so this marks mem_3, and that is the row shown as
  // imported in the second half of the test.
  press(ch(' '));
  press(key(Key::Enter));
  EXPECT_TRUE(state.done);
  EXPECT_EQ(state.result, (local_memory::ImportCounts{1, 0}));

  // A second state with the same destination must find the copy made above, so the imported flag
  // comes from what is stored and not from the first state.
  RecallPickerState again;
  again.destination = "dst";
  again.candidates = {"src"};
  ASSERT_TRUE(recall_picker::handle_key(again, key(Key::Enter)));
  ASSERT_TRUE(recall_picker::handle_key(again, ch('a')));
  EXPECT_EQ(again.marks, (std::vector<bool>{false, true, true}));  // the imported one stays unmarked
  // Eight rows hold the title, the header, the three entries in rows 2 to 4 and the key help in
  // the last row, 7.
  terminal::CellBuffer frame(130, 8);
  recall_picker::draw(frame, again);
  // The total still counts the imported row, so the title says 2 of 3 although that third row
  // cannot be marked with the select-all key.
  EXPECT_TRUE(frame.row_text(0).starts_with(" src  →  dst   (2 selected of 3) ")) << frame.row_text(0);
  EXPECT_NE(frame.row_text(1).find(" engrams "), std::string::npos);
  EXPECT_NE(frame.row_text(2).find("▸ [·] 2025-01-03 newest  (imported)"), std::string::npos) << frame.row_text(2);
  // The preview keeps 78 characters before the ellipsis: 50 of a, the space that replaces the line
  // break, and 27 of the 49 b.
  EXPECT_NE(frame.row_text(3).find("[x] 2025-01-02 " + std::string(50, 'a') + " " + std::string(27, 'b') + "…  [todo]"),
            std::string::npos)
      << frame.row_text(3);
  EXPECT_TRUE(frame.at(2, 2).style.reversed);
  EXPECT_EQ(frame.at(4, 3).style.foreground, (terminal::Rgb{46, 158, 91}));
  EXPECT_TRUE(frame.row_text(7).starts_with(" ↑↓ move · Space mark · a all")) << frame.row_text(7);
  ASSERT_TRUE(recall_picker::handle_key(again, ch('q')));
  EXPECT_TRUE(again.done);
}

TEST(TerminalKeys, Decoding) {
  struct Case {
    std::string bytes;
    KeyEvent key;
    size_t used;
  };
  // The byte count matters as much as the key, because the caller must know where the next key
  // starts. "é!" uses two bytes, the UTF-8 length of é, and leaves the exclamation mark. An escape
  // byte with nothing after it is the Esc key, but with [A or OA behind it the three bytes
  // together are one arrow.
  const std::vector<Case> cases = {
      {"\x1b[A", key(Key::Up), 3},        {"\x1b[B", key(Key::Down), 3},  {"\x1bOA", key(Key::Up), 3},
      {"\x1b", key(Key::Esc), 1},         {"\r", key(Key::Enter), 1},     {" ", ch(' '), 1},
      {"\x03", KeyEvent{.key = Key::Char, .ch = 'c', .ctrl = true}, 1},  {"é!", ch(U'é'), 2},
      {"\x1b[5~", key(Key::PageUp), 4},   {"\x7f", key(Key::Backspace), 1},
  };
  for (const auto& c : cases) {
    size_t used = 0;
    auto decoded = terminal::decode_key(c.bytes, used);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, c.key) << c.bytes;
    EXPECT_EQ(used, c.used) << c.bytes;
  }
}

TEST(TerminalCells, RenderUsesTrueColour) {
  terminal::CellBuffer frame(4, 1);
  frame.put_text(0, 0, "ab", terminal::Style{.foreground = terminal::Rgb{1, 2, 3}, .bold = true});
  std::string out = frame.render();
  // The sequence resets, sets bold, then sets the foreground as 38;2;r;g;b. The second reset has
  // to come before the two blank cells that fill the width of 4, or they would inherit the style.
  EXPECT_NE(out.find("\x1b[0;1;38;2;1;2;3mab\x1b[0m  "), std::string::npos);
}

// The picker in a real pseudo-terminal: tmux on a socket of its own.
class PickerInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns before socket_ is set. TearDown still runs after a skip, and the empty name
    // tells it that there is no server to stop.
    if (!base::program_on_path("tmux")) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::create_directories(project());
    ASSERT_TRUE(local_memory::append_entry("src", note("mem_1", "first note", "2025-01-01T00:00:00+00:00")));
    ASSERT_TRUE(local_memory::append_entry("src", note("mem_2", "second note", "2025-01-02T00:00:00+00:00")));
    socket_ = "cvn-picker-" + std::to_string(::getpid());
    // The session starts with a placeholder command so that remain-on-exit can be set before the
    // picker runs. The respawn then replaces the placeholder with the picker, whose last output
    // and exit status stay readable after it has ended.
    ASSERT_TRUE(tmux({"new-session", "-d", "-s", "t", "-x", "100", "-y", "20", "sleep 120"}).success());
    ASSERT_TRUE(tmux({"set-option", "-t", "t", "remain-on-exit", "on"}).success());
    // The working directory decides the destination namespace, and HOME lets the child process
    // find the entries that were appended above.
    ASSERT_TRUE(tmux({"respawn-pane", "-k", "-t", "t", "-c", project().string(), "-e", "HOME=" + home.home.path().string(),
                      "-e", "OLLAMA_URL=http://127.0.0.1:9", testing_support::cvn_binary(), "recall", "import"})
                    .success());
  }
  void TearDown() override {
    if (!socket_.empty()) tmux({"kill-server"});
  }
  std::filesystem::path project() const { return home.home.path() / "work" / "dst"; }
  // Keeps the server apart from the user's own: a separate socket name and directory, no
  // configuration file, and no TMUX variable from an enclosing session. A run that fails or times
  // out yields a default ProcessOutput, so callers judge by success() or by the text.
  base::ProcessOutput tmux(std::vector<std::string> args) {
    base::ProcessRequest request;
    request.argv = {"tmux", "-L", socket_, "-f", "/dev/null"};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.unset_env = {"TMUX"};
    request.set_env = {{"TMUX_TMPDIR", home.home.path().string()}};
    request.timeout = std::chrono::seconds(10);
    return base::run_process(request).value_or(base::ProcessOutput{});
  }
  // Reads up to 200 lines of history besides the visible part, so a message that has scrolled up
  // is still found.
  std::string screen() { return tmux({"capture-pane", "-p", "-S", "-200", "-t", "t"}).stdout_text; }
  std::string pane(const std::string& format) {
    auto text = tmux({"display-message", "-p", "-t", "t", format}).stdout_text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  // Polls up to 100 times with 100 ms pauses, so it gives up after 10 seconds plus the time the
  // tmux calls take.
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // Success means that tmux accepted the keys, not that the picker has handled them. Tests
  // therefore wait for the resulting screen before they send more or check anything.
  void keys(std::vector<std::string> names) {
    std::vector<std::string> args = {"send-keys", "-t", "t"};
    args.insert(args.end(), names.begin(), names.end());
    ASSERT_TRUE(tmux(args).success());
  }

  memory_testing::MemoryHome home;
  std::string socket_;
};

TEST_F(PickerInTmux, MarkAndImportThenTheTerminalIsBack) {
  ASSERT_TRUE(wait_for("pick a source corvelle")) << screen();
  EXPECT_EQ(pane("#{alternate_on}"), "1");
  keys({"Enter"});
  ASSERT_TRUE(wait_for("(0 selected of 2)")) << screen();
  // The list is newest first, so one step down reaches mem_1, "first note", which is the text
  // expected in the copy at the end.
  keys({"Down", "Space"});
  ASSERT_TRUE(wait_for("(1 selected of 2)")) << screen();
  keys({"Enter"});
  const std::string destination = local_memory::path_namespace(project());
  ASSERT_TRUE(wait_for("imported 1 engram(s) from 'src' → '" + destination + "'")) << screen();
  // The summary must be on the normal screen: the alternate one used for drawing has been left by
  // then.
  EXPECT_EQ(pane("#{alternate_on}"), "0");
  auto copies = local_memory::load_entries(destination);
  ASSERT_TRUE(copies);
  ASSERT_EQ(copies->size(), 1u);
  EXPECT_EQ(copies->front().text, "first note");
}

TEST_F(PickerInTmux, EscAndControlCEndWithoutImporting) {
  ASSERT_TRUE(wait_for("pick a source corvelle")) << screen();
  keys({"Enter"});
  ASSERT_TRUE(wait_for("(0 selected of 2)")) << screen();
  keys({"a"});
  ASSERT_TRUE(wait_for("(2 selected of 2)")) << screen();
  // Two rows are marked at this point, so leaving also proves that marks alone import nothing.
  // Waiting for the first screen keeps the escape byte apart from the Control-C that follows.
  keys({"Escape"});
  ASSERT_TRUE(wait_for("pick a source corvelle")) << screen();
  keys({"C-c"});
  ASSERT_TRUE(wait_for("(nothing imported)")) << screen() << pane("dead=#{pane_dead} status=#{pane_dead_status} signal=#{pane_dead_signal} alt=#{alternate_on}");
  EXPECT_EQ(pane("#{alternate_on}"), "0");
  // A namespace that was never written to loads as an empty list and not as an error, so the
  // result can be dereferenced here.
  EXPECT_TRUE(local_memory::load_entries(local_memory::path_namespace(project()))->empty());
}

}  // namespace
