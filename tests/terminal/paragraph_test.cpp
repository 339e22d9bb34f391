/*
 * Checks line wrapping in three forms that must agree: wrap_line gives the rows, wrapped_row_count
 * their number, and Paragraph draws them into a CellBuffer. The wrap tests compare rows as text
 * and spans; the paragraph test reads whole frames back with rows_of, where each row is padded
 * with blanks to the frame's width. Scrolling, alignment and background are checked on the same
 * kind of frame.
 */
#include <gtest/gtest.h>

#include "terminal/widgets.h"

namespace {

using terminal::CellBuffer;
using terminal::Line;
using terminal::Paragraph;
using terminal::Rect;
using terminal::Style;
using terminal::Text;

std::vector<std::string> rows_of(const CellBuffer& frame) {
  std::vector<std::string> rows;
  for (int y = 0; y < frame.rows(); ++y) rows.push_back(frame.row_text(y));
  return rows;
}

// The wrapper's rows at a width, drawn and counted: a count always equals
// the rows a paragraph draws, which the dashboard's scrolling relies on.
TEST(Wrap, TableOfLinesGivesTheRowsDrawnAndCounted) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::string> rows;
  };
  // Blanks at a break do not start the next row. A word too wide for a row is cut, and it begins
  // behind the text already there: "ab cdefghijkl" at 5 gives "ab cd" first. "   indented" needs
  // 11 columns, so at 10 the indent keeps a row of its own. Five columns hold two wide characters,
  // with one column left over. Width 0 leaves the text on one row.
  const std::vector<Case> cases = {
      {"hello world", 20, {"hello world"}},
      {"hello world", 5, {"hello", "world"}},
      {"hello world", 8, {"hello", "world"}},
      {"   indented text here", 12, {"   indented", "text here"}},
      {"   indented text here", 10, {"   ", "indented", "text here"}},
      {"    four", 4, {"    ", "four"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"ab cdefghijkl", 5, {"ab cd", "efghi", "jkl"}},
      {"a  b", 2, {"a", "b"}},
      {"日本語テキスト", 5, {"日本", "語テ", "キス", "ト"}},
      {"ab 日本", 4, {"ab", "日本"}},
      {"", 5, {""}},
      {"x", 0, {"x"}},
      {"tail   ", 4, {"tail"}},
  };
  for (const auto& c : cases) {
    Line line(c.text);
    std::vector<std::string> wrapped;
    for (const Line& row : terminal::wrap_line(line, c.width)) wrapped.push_back(row.plain());
    // Wrapped rows may keep blanks at a break; what is seen is what counts.
    for (auto& row : wrapped) {
      while (!row.empty() && row.back() == ' ' && row.find_first_not_of(' ') != std::string::npos) row.pop_back();
    }
    EXPECT_EQ(wrapped, c.rows) << '"' << c.text << "\" at " << c.width;
    // The trimming above shortens rows but removes none, so the size of the expected list is also
    // the right count. An empty line counts as one row.
    EXPECT_EQ(terminal::wrapped_row_count(line, c.width), static_cast<int>(c.rows.size())) << c.text;
  }
}

TEST(Wrap, KeepsSpanStylesAcrossRows) {
  Style red{.foreground = terminal::colors::red};
  Line line(std::vector<terminal::Span>{{"one ", {}}, {"two three", red}});
  // "one two" is exactly 7 wide. The break falls inside the second span, so both halves must carry
  // its style, and the blank at the break is gone from either row.
  auto rows = terminal::wrap_line(line, 7);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].spans, (std::vector<terminal::Span>{{"one ", {}}, {"two", red}}));
  EXPECT_EQ(rows[1].spans, (std::vector<terminal::Span>{{"three", red}}));
}

TEST(Paragraph, WrapsScrollsAlignsAndCountsWhatItDraws) {
  Text text = Text::from_plain("first line is long\n\n  second\nthird");
  Paragraph wrapped = Paragraph(text).wrap();
  EXPECT_EQ(wrapped.line_count(8), terminal::wrapped_row_count(text, 8));
  // "first line" is 10 wide, so the first line takes three rows; the empty line takes one, "
  // second" fits in exactly 8, and "third" makes six.
  EXPECT_EQ(wrapped.line_count(8), 6);
  CellBuffer frame(8, 8);
  wrapped.render(frame, frame.area());
  EXPECT_EQ(rows_of(frame), (std::vector<std::string>{"first   ", "line is ", "long    ", "        ", "  second", "third   ",
                                                      "        ", "        "}));
  CellBuffer scrolled(8, 3);
  // The scroll counts wrapped rows, not source lines: 2 skips "first" and "line is", both from the
  // first line.
  Paragraph(text).wrap().scroll(2).render(scrolled, scrolled.area());
  EXPECT_EQ(rows_of(scrolled), (std::vector<std::string>{"long    ", "        ", "  second"}));
  // Counted first (the rows kept), then drawn: the same rows.
  Paragraph counted = Paragraph::borrowing(text).wrap();
  EXPECT_EQ(counted.line_count(8), 6);
  CellBuffer after_count(8, 3);
  counted.scroll(2).render(after_count, after_count.area());
  EXPECT_EQ(rows_of(after_count), rows_of(scrolled));
  EXPECT_EQ(counted.line_count(3), terminal::wrapped_row_count(text, 3));  // another width counts again

  CellBuffer plain(6, 2);
  Paragraph(Text::from_plain("abcdefgh\nxy")).alignment(terminal::Alignment::Right).render(plain, plain.area());
  // Without wrap() a long line is cut at the area's width, and right alignment still keeps its
  // start. The short line gets 6 - 2 = 4 blanks in front.
  EXPECT_EQ(rows_of(plain), (std::vector<std::string>{"abcdef", "    xy"}));
  // Unwrapped, the count is the number of source lines, however narrow the width.
  EXPECT_EQ(Paragraph(Text::from_plain("abcdefgh\nxy")).line_count(3), 2);

  CellBuffer centred(7, 1);
  Style back{.background = terminal::Rgb{5, 5, 5}};
  Paragraph(Text{{Line("ab")}}).alignment(terminal::Alignment::Center).style(back).render(centred, Rect{0, 0, 7, 1});
  // Five columns are spare, which splits into 2 on the left and 3 on the right.
  EXPECT_EQ(centred.row_text(0), "  ab   ");
  EXPECT_EQ(centred.at(2, 0).style, back);  // the paragraph's background under the text
  // Column 6 is past the text, so the background has to fill the whole area.
  EXPECT_EQ(centred.at(6, 0).style, back);
}

}  // namespace
