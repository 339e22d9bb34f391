/*
 * Checks drawing from the cell up: text placed by put_text and read back through at and row_text,
 * the escape bytes made by render, render_changes and sgr, then the layout and the widgets that
 * draw into the same buffer. Frames are small, so expected rows can be written out in full.
 * Positions in a frame are column first and count from 0, while cursor positions in the escape
 * bytes are row first and count from 1.
 */
#include <gtest/gtest.h>

#include "terminal/widgets.h"

namespace {

using terminal::CellBuffer;
using terminal::Rgb;
using terminal::Style;

TEST(CellBuffer, WideCharactersTakeTwoCellsAndNeverHalfFit) {
  CellBuffer frame(5, 1);
  // The result is the number of columns used: 1 for the a and 2 for each wide character, which
  // fills the frame exactly.
  EXPECT_EQ(frame.put_text(0, 0, "a日本", Style{}), 5);
  EXPECT_EQ(frame.row_text(0), "a日本");
  // The first cell of a wide character has width 2, the cell it covers width 0.
  EXPECT_EQ(frame.at(1, 0).width, 2);
  EXPECT_EQ(frame.at(2, 0).width, 0);
  // Only one column left: the wide character is left out, not halved.
  CellBuffer narrow(4, 1);
  // The last argument limits the text to 3 columns, so one is left after "ab" although the frame
  // has two.
  EXPECT_EQ(narrow.put_text(0, 0, "ab日", Style{}, 3), 2);
  EXPECT_EQ(narrow.row_text(0), "ab  ");
  // Overwriting half of a wide character blanks its other half.
  frame.put_text(2, 0, "x", Style{});
  // Column 2 was the covered half of 日, so column 1 turns blank too; 本 in columns 3 and 4 stays.
  EXPECT_EQ(frame.row_text(0), "a x本");
}

TEST(CellBuffer, CombiningMarksJoinTheirCharacterAndControlsAreDropped) {
  CellBuffer frame(6, 1);
  frame.put_text(0, 0, "e\xcc\x81" "\x1b[31mz\x07\t!", Style{});
  // "é" in one cell; escape, bell and the sequence's introducer gone, the tab a blank.
  EXPECT_EQ(frame.at(0, 0).glyph, "e\xcc\x81");
  // The accented e, the four characters [31m and z fill all six columns, so the tab's blank and
  // the ! fall outside the frame.
  EXPECT_EQ(frame.row_text(0), "e\xcc\x81[31mz");
  std::string all = frame.render();
  EXPECT_EQ(all.find('\x07'), std::string::npos);
  EXPECT_EQ(all.find("\x1b[31m"), std::string::npos);
  CellBuffer invalid(3, 1);
  // The literal is split because the a would otherwise be read as one more hex digit of \xff.
  invalid.put_text(0, 0, "\xff" "a\xc2\x9b", Style{});  // a stray byte and a C1 control
  // The stray byte shows as U+FFFD in a cell of its own; the control takes no cell, so the third
  // stays blank.
  EXPECT_EQ(invalid.row_text(0), "\xef\xbf\xbd" "a ");
}

TEST(CellBuffer, RenderChangesWritesOnlyTheChangedRuns) {
  CellBuffer before(10, 3);
  before.put_text(0, 0, "hello", Style{});
  CellBuffer after = before;
  EXPECT_EQ(after.render_changes(before), "");
  after.put_text(2, 1, "ab", Style{.foreground = Rgb{1, 2, 3}});
  after.put_text(8, 2, "z", Style{});
  // Column 2 of row 1 becomes 2;3. Each style starts with a 0, which drops the colour of the run
  // before, and a last reset leaves the terminal plain.
  EXPECT_EQ(after.render_changes(before), "\x1b[2;3H\x1b[0;38;2;1;2;3mab\x1b[3;9H\x1b[0mz\x1b[0m");
  // A wide character replacing two narrow ones is written from its first cell.
  CellBuffer wide = before;
  wide.put_text(0, 0, "h日", Style{});
  // The h is unchanged, so the run starts at column 1, where 日 replaces "el".
  EXPECT_EQ(wide.render_changes(before), "\x1b[1;2H\x1b[0m日\x1b[0m");
  // Another size: the whole frame.
  CellBuffer other(9, 3);
  EXPECT_EQ(other.render_changes(before), other.render());
}

TEST(Style, SgrCoversColoursAndAttributes) {
  using terminal::Color;
  EXPECT_EQ(terminal::sgr(Style{}), "\x1b[0m");
  EXPECT_EQ(terminal::sgr(Style{.foreground = terminal::colors::red, .background = Color::indexed(200), .bold = true,
                                .italic = true, .underline = true, .reversed = true}),
            "\x1b[0;1;3;4;7;31;48;5;200m");
  // An explicit reset colour writes 39, unlike an unset one, which writes no code at all.
  EXPECT_EQ(terminal::sgr(Style{.foreground = Color::reset(), .background = terminal::colors::light_blue}), "\x1b[0;39;104m");
  Style base{.foreground = Rgb{1, 1, 1}, .background = Rgb{2, 2, 2}};
  Style over = base.patched(Style{.foreground = Rgb{9, 9, 9}, .bold = true});
  // Fields set in the patch win and unset ones keep the base: the background stays 2, 2, 2.
  EXPECT_EQ(over, (Style{.foreground = Rgb{9, 9, 9}, .background = Rgb{2, 2, 2}, .bold = true}));
}

TEST(Layout, SplitsByLengthsAndMinimums) {
  using terminal::Constraint;
  using terminal::Rect;
  Rect area{0, 0, 80, 24};
  auto rows = terminal::split_rows(area, {Constraint::length(1), Constraint::min(0), Constraint::length(1)});
  EXPECT_EQ(rows, (std::vector<Rect>{{0, 0, 80, 1}, {0, 1, 80, 22}, {0, 23, 80, 1}}));
  // The parts ask for 2 + 4 + 0 of 11 columns. The spare 5 go to the two minimum parts as 3 and 2,
  // the first taking the odd one, and positions count on from the area's own x of 2.
  auto columns = terminal::split_columns(Rect{2, 3, 11, 5}, {Constraint::min(2), Constraint::length(4), Constraint::min(0)});
  EXPECT_EQ(columns, (std::vector<Rect>{{2, 3, 5, 5}, {7, 3, 4, 5}, {11, 3, 2, 5}}));
  // Too small: the last parts are cut, down to nothing.
  auto cut = terminal::split_rows(Rect{0, 0, 10, 3}, {Constraint::length(2), Constraint::length(2), Constraint::min(1)});
  EXPECT_EQ(cut, (std::vector<Rect>{{0, 0, 10, 2}, {0, 2, 10, 1}, {0, 3, 10, 0}}));
  // No minimum part: the rest stays unused.
  auto fixed = terminal::split_columns(Rect{0, 0, 10, 1}, {Constraint::length(3)});
  EXPECT_EQ(fixed, (std::vector<Rect>{{0, 0, 3, 1}}));
}

TEST(Widgets, BlockTitleBlankAndList) {
  using terminal::Rect;
  CellBuffer frame(12, 5);
  frame.fill(frame.area(), Style{});
  frame.put_text(0, 2, "xxxxxxxxxxxx", Style{});
  terminal::Block().title(terminal::Line(" Agents ")).render(frame, Rect{0, 0, 12, 5});
  EXPECT_EQ(frame.row_text(0), "┌ Agents ──┐");
  // The block draws its border and title and leaves the inside alone: ten of the twelve x's remain
  // until Blank clears them.
  EXPECT_EQ(frame.row_text(2), "│xxxxxxxxxx│");
  terminal::Blank{}.render(frame, Rect{1, 1, 10, 3});
  EXPECT_EQ(frame.row_text(2), "│          │");
  EXPECT_EQ(terminal::Block().inner(Rect{0, 0, 12, 5}), (Rect{1, 1, 10, 3}));

  Style accent{.foreground = Rgb{9, 8, 7}};
  terminal::ListWidget list({"one", "two", "three", "four", "five"});
  // Index 4 is "five". Three rows cannot show all five items, so the list scrolls until the
  // selected one is on the last row, and the others are indented by the symbol's two columns.
  list.select(4).highlight_symbol("▸ ").highlight_style(accent);
  list.render(frame, Rect{1, 1, 10, 3});
  EXPECT_EQ(frame.row_text(1), "│  three   │");
  EXPECT_EQ(frame.row_text(3), "│▸ five    │");
  // Column 9 lies past the text, so this holds only if the highlight covers the whole row.
  EXPECT_EQ(frame.at(9, 3).style, accent);
  EXPECT_EQ(frame.at(9, 2).style, Style{});
}

}  // namespace
