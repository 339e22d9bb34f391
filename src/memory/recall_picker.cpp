/*
 * Runs a two-screen terminal picker: recall_import gathers the candidates, then loops over drawing
 * a frame, reading one key and passing it to handle_key until `done` is set or a step fails. The
 * loop's whole state sits in one RecallPickerState, which handle_key changes and draw only reads.
 * Opening a candidate fills its notes, marks and imported ids together, so `marks` runs parallel
 * to `entries` by index. The outcome is printed only after the screen session has been restored.
 */
#include "memory/recall_picker.h"

#include <algorithm>

#include "base/output.h"
#include "base/text.h"
#include "memory/recall_cli.h"
#include "terminal/screen_session.h"

namespace recall_picker {
namespace {

using terminal::Key;
using terminal::Rgb;
using terminal::Style;

constexpr Rgb kText{230, 226, 218};
constexpr Rgb kGrey{105, 115, 125};
constexpr Rgb kGreen{46, 158, 91};
constexpr Rgb kAccent{233, 161, 95};

// Looks the note up in a snapshot of the destination's source ids, taken when the candidate was
// opened.
bool is_imported(const RecallPickerState& state, std::size_t i) {
  return state.already_imported.contains(state.entries[i].id);
}

// Fills everything the second screen reads before switching to it. Opening a candidate again after
// Esc starts afresh, so earlier marks are gone.
void open_candidate(RecallPickerState& state) {
  if (state.namespace_cursor >= state.candidates.size()) return;
  state.chosen = state.candidates[state.namespace_cursor];
  // A namespace that cannot be loaded shows as an empty list instead of ending the picker.
  auto loaded = local_memory::load_entries(state.chosen);
  state.entries = loaded ? std::move(*loaded) : std::vector<local_memory::LocalMemoryEntry>{};
  // Sorting must come before any mark is set: marks are held by position and would point at other
  // notes after a reorder.
  recall_cli::sort_newest_first(state.entries);
  state.marks.assign(state.entries.size(), false);
  state.engram_cursor = 0;
  state.already_imported = local_memory::existing_source_ids(state.destination);
  state.screen = Screen::Engrams;
}

// Toggles: if every note not yet imported is marked, all marks are cleared, else all of those are
// marked. With three notes, the second imported and only the first marked, one press marks 1 and
// 3, the next clears both.
void select_all(RecallPickerState& state) {
  bool all_marked = true;
  for (std::size_t i = 0; i < state.entries.size(); ++i)
    if (!is_imported(state, i) && !state.marks[i]) all_marked = false;
  // Either branch drops a mark that Space had put on an already imported note.
  for (std::size_t i = 0; i < state.entries.size(); ++i) state.marks[i] = all_marked ? false : !is_imported(state, i);
}

base::Status import_marked(RecallPickerState& state) {
  std::vector<local_memory::LocalMemoryEntry> marked;
  for (std::size_t i = 0; i < state.entries.size(); ++i)
    if (state.marks[i]) marked.push_back(state.entries[i]);
  // Set before the import runs, so the picker ends whether it succeeds, fails or has nothing to
  // do. With no marks `result` stays empty.
  state.done = true;
  if (marked.empty()) return {};
  auto counts = local_memory::import_entries(state.chosen, state.destination, marked);
  if (!counts) return base::fail(counts.error());
  state.result = *counts;
  return {};
}

std::string header_text(const RecallPickerState& state) {
  if (state.screen == Screen::Namespaces)
    return fmt::format(" import into  {}  — pick a source corvelle ", state.destination);
  // Counts marks, including those on already imported notes, so the number can be higher than what
  // the import adds.
  std::size_t selected = static_cast<std::size_t>(std::count(state.marks.begin(), state.marks.end(), true));
  return fmt::format(" {}  →  {}   ({} selected of {}) ", state.chosen, state.destination, selected,
                     state.entries.size());
}

}  // namespace

base::Status handle_key(RecallPickerState& state, const terminal::KeyEvent& key) {
  // Ctrl+C arrives here as an ordinary key event and is tested first, so it quits from both
  // screens.
  if (key.key == Key::Char && key.ctrl && key.ch == 'c') {
    state.done = true;
    return {};
  }
  bool on_names = state.screen == Screen::Namespaces;
  // A reference, so the movement code below serves whichever list is showing.
  std::size_t& cursor = on_names ? state.namespace_cursor : state.engram_cursor;
  std::size_t count = on_names ? state.candidates.size() : state.entries.size();
  bool up = key.key == Key::Up || (key.key == Key::Char && !key.ctrl && key.ch == 'k');
  bool down = key.key == Key::Down || (key.key == Key::Char && !key.ctrl && key.ch == 'j');
  if (up) {
    if (cursor > 0) --cursor;
  } else if (down) {
    // Written as an addition because `count - 1` would wrap around on an empty list.
    if (cursor + 1 < count) ++cursor;
  } else if (key.key == Key::Enter) {
    if (on_names) {
      open_candidate(state);
      return {};
    }
    return import_marked(state);
  } else if (key.key == Key::Esc) {
    // Esc leaves the picker from the first screen but only steps back from the second.
    if (on_names)
      state.done = true;
    else
      state.screen = Screen::Namespaces;
  } else if (key.key == Key::Char && !key.ctrl) {
    if (key.ch == 'q') {
      state.done = true;
    } else if (!on_names && key.ch == ' ') {
      // The bound matters for an empty list, where the cursor is 0 and there is no mark to flip.
      if (state.engram_cursor < state.marks.size()) state.marks[state.engram_cursor] = !state.marks[state.engram_cursor];
    } else if (!on_names && key.ch == 'a') {
      select_all(state);
    }
  }
  return {};
}

void draw(terminal::CellBuffer& frame, const RecallPickerState& state) {
  const int width = frame.columns();
  const int height = frame.rows();
  Style text_style{.foreground = kText};
  Style grey{.foreground = kGrey};
  frame.put_text(0, 0, header_text(state), text_style, width);
  // Row 0 holds the header and the last row the key help. With 24 rows the box takes rows 1 to 22
  // and shows 20 lines between its borders.
  const int list_height = std::max(3, height - 2);
  bool on_names = state.screen == Screen::Namespaces;
  frame.draw_box(0, 1, width, list_height, on_names ? " corvane " : " engrams ");
  const int visible = std::max(0, list_height - 2);
  const int inner = std::max(0, width - 2);
  std::size_t cursor = on_names ? state.namespace_cursor : state.engram_cursor;
  std::size_t count = on_names ? state.candidates.size() : state.entries.size();
  // Scrolls just far enough to keep the cursor on the last visible line: with 20 lines, cursor 19
  // starts at entry 0 and cursor 20 at entry 1.
  std::size_t first = cursor >= static_cast<std::size_t>(visible) && visible > 0 ? cursor - visible + 1 : 0;
  for (std::size_t i = first; i < count && static_cast<int>(i - first) < visible; ++i) {
    int y = 2 + static_cast<int>(i - first);
    bool highlighted = i == cursor;
    int x = 1;
    int end = 1 + inner;
    if (highlighted) x = frame.put_text(x, y, "▸ ", text_style, end - x);
    if (on_names) {
      Style style = highlighted ? Style{.foreground = kAccent, .bold = true} : text_style;
      frame.put_text(x, y, state.candidates[i], style, end - x);
      continue;
    }
    const auto& entry = state.entries[i];
    bool imported = is_imported(state, i);
    bool marked = state.marks[i];
    Style mark_style{.foreground = imported ? kGrey : marked ? kGreen : kText};
    x = frame.put_text(x, y, fmt::format("[{}] ", imported ? "·" : marked ? "x" : " "), mark_style, end - x);
    const std::string& created = entry.created_at;
    // Shows the date part only, "2024-05-01" of "2024-05-01T09:30". The test on byte 10 refuses a
    // cut inside a UTF-8 character; such text, or a shorter one, gets no date.
    if (created.size() >= 10 && (created.size() == 10 || (static_cast<unsigned char>(created[10]) & 0xC0) != 0x80))
      x = frame.put_text(x, y, created.substr(0, 10) + " ", grey, end - x);
    x = frame.put_text(x, y, base::one_line_preview(entry.text, 78), mark_style, end - x);
    if (!entry.category.empty()) x = frame.put_text(x, y, "  [" + entry.category + "]", grey, end - x);
    if (imported) x = frame.put_text(x, y, "  (imported)", grey, end - x);
    if (highlighted) {
      // Runs after the row's text is written, because it reads each cell's style back and adds
      // reversal, so the differing colours survive. It stops at `x`, where the text ends.
      for (int column = 1; column < x; ++column) {
        Style reversed = frame.at(column, y).style;
        reversed.reversed = true;
        frame.fill_row_style(y, column, column + 1, reversed);
      }
    }
  }
  frame.put_text(0, height - 1,
                 on_names ? " ↑↓ move · Enter open · q quit "
                          : " ↑↓ move · Space mark · a all · Enter import · Esc back · q quit ",
                 Style{}, width);
}

base::Status recall_import(const std::optional<std::string>& destination) {
  RecallPickerState state;
  if (destination) {
    state.destination = *destination;
  } else {
    auto current = recall_cli::current_project_name();
    if (!current) return base::fail(current.error());
    state.destination = *current;
  }
  auto names = recall_cli::local_corvelles();
  if (!names) return base::fail(names.error());
  for (auto& name : *names)
    if (name != state.destination) state.candidates.push_back(std::move(name));
  // Tested before the terminal check, so this message also appears when output is piped.
  if (state.candidates.empty()) {
    base::print("(no other corvane to import from — see `cvn recall list`)\n");
    return {};
  }
  if (!terminal::stdin_and_stdout_are_terminals())
    return base::fail(
        "`cvn recall import` without --from needs an interactive terminal.\nPass --from <corvelle> to import "
        "non-interactively.");
  auto session = terminal::ScreenSession::start();
  if (!session) return base::fail(session.error());
  base::Status outcome;
  while (!state.done) {
    // The size is read again for each frame, so a resized window is picked up at the next key.
    auto size = terminal::terminal_size();
    terminal::CellBuffer frame(size.columns, size.rows);
    draw(frame, state);
    // Failures in this loop break instead of returning, so that the restore below is reached.
    if (auto ok = terminal::write_out(frame.render()); !ok) {
      outcome = ok;
      break;
    }
    auto key = terminal::read_key();
    if (!key) {
      outcome = base::fail(key.error());
      break;
    }
    if (auto ok = handle_key(state, *key); !ok) {
      outcome = ok;
      break;
    }
  }
  // Comes before any result is printed or failure returned. A failed restore is only reported and
  // does not change the outcome.
  if (auto shown = session->restore(); !shown) base::eprint("Failed to show the cursor: {}\n", shown.error().one_line());
  if (!outcome) return outcome;
  // Set only by a successful import, so quitting and pressing Enter with no marks both end in
  // "(nothing imported)".
  if (state.result) {
    std::string suffix =
        state.result->skipped == 0 ? "" : fmt::format(" ({} already imported, skipped)", state.result->skipped);
    base::print("imported {} engram(s) from '{}' → '{}'{}\n", state.result->imported, state.chosen, state.destination,
                suffix);
  } else {
    base::print("(nothing imported)\n");
  }
  return {};
}

}  // namespace recall_picker
