/*
 * Checks render_markdown, which turns markdown into one Line of styled spans per screen row.
 * plain_rows reduces the lines to their text, so blocks and tables can be compared as strings,
 * while the style tests look at the spans themselves. The last test goes on to draw a line into a
 * CellBuffer, because its claim is about the bytes sent to the terminal and not about the spans.
 */
#include "terminal/markdown.h"

#include <gtest/gtest.h>

#include "terminal/cell_buffer.h"

namespace {

using terminal::Line;
using terminal::Span;
using terminal::Style;

std::vector<std::string> plain_rows(std::string_view markdown) {
  std::vector<std::string> rows;
  // A rule_width of 5 is why a --- line appears as five dashes in the table below.
  for (const Line& line : terminal::render_markdown(markdown, {.rule_width = 5})) rows.push_back(line.plain());
  return rows;
}

TEST(Markdown, BlocksBecomeRows) {
  struct Case {
    std::string markdown;
    std::vector<std::string> rows;
  };
  // A newline inside a paragraph becomes a blank, while two blanks before it start a new row. List
  // items get an empty row between them if the source has one: compare "- a\n- b" with "-
  // loose\n\n- items". Code rows gain two blanks ahead of their own indentation, so "  y();" comes
  // out with four. A named link is followed by its address in brackets; a bare one shows it once.
  const std::vector<Case> cases = {
      {"# Title\n\nSome *soft*\nwrapped text.", {"# Title", "", "Some soft wrapped text."}},
      {"### Third", {"### Third"}},
      {"line one  \nline two", {"line one", "line two"}},
      {"- a\n- b\n  - nested\n- c", {"• a", "• b", "  • nested", "• c"}},
      {"3. three\n4. four", {"3. three", "4. four"}},
      {"- loose\n\n- items", {"• loose", "", "• items"}},
      {"- first para\n\n  second para", {"• first para", "", "  second para"}},
      {"> quoted\n> more\n>\n> again", {"│ quoted more", "│ ", "│ again"}},
      {"> - in a quote\n>   > deeper", {"│ • in a quote", "│   │ deeper"}},
      {"```cpp\nint x;\n  y();\n```\nafter", {"  int x;", "    y();", "", "after"}},
      {"text\n\n---\n\nmore", {"text", "", "─────", "", "more"}},
      {"see [the docs](https://example.com/d) and <https://x.org>", {"see the docs (https://example.com/d) and https://x.org"}},
      {"![logo](img.png)", {"logo (img.png)"}},
      {"use `code` **here**", {"use code here"}},
      {"-\n", {"• "}},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_rows(c.markdown), c.rows) << c.markdown;
}

TEST(Markdown, InlineStyles) {
  // The defaults, which render_markdown also uses when it is given no options, so spans can be
  // compared by style name.
  terminal::MarkdownStyles styles;
  auto lines = terminal::render_markdown("plain *it* **bold** `code` [link](u)");
  ASSERT_EQ(lines.size(), 1u);
  // Plain blanks between styled words are spans of their own, and the address span includes its
  // leading blank and brackets.
  EXPECT_EQ(lines[0].spans, (std::vector<Span>{{"plain ", {}},
                                               {"it", styles.emphasis},
                                               {" ", {}},
                                               {"bold", styles.strong},
                                               {" ", {}},
                                               {"code", styles.code},
                                               {" ", {}},
                                               {"link", styles.link},
                                               {" (u)", styles.address}}));
  auto heading = terminal::render_markdown("## Head *em*");
  ASSERT_EQ(heading.size(), 1u);
  EXPECT_TRUE(heading[0].spans.front().style.bold);
  // Emphasis is laid over the heading's style, so the last span is italic and still bold.
  EXPECT_TRUE(heading[0].spans.back().style.italic);
  EXPECT_TRUE(heading[0].spans.back().style.bold);
}

TEST(Markdown, PipeTablesRowByRow) {
  // Widths come from the text as shown: "long name" makes the first column 9 wide, as its
  // asterisks do not count, and 12345 makes the second 5. The colon at the right of the second
  // rule cell aligns that column right.
  auto rows = plain_rows("Intro\n\n| Name | Size |\n|:-----|-----:|\n| a | 1 |\n| **long name** | 12345 |\n\nAfter");
  EXPECT_EQ(rows, (std::vector<std::string>{"Intro", "", "Name      │  Size", "──────────┼──────", "a         │     1",
                                            "long name │ 12345", "", "After"}));
  // A table in a code block stays code; an escaped pipe stays in its cell.
  EXPECT_EQ(plain_rows("```\n| a | b |\n|---|---|\n```"), (std::vector<std::string>{"  | a | b |", "  |---|---|"}));
  // The centred 1 gets two blanks on each side within the 5 columns of "x | y", and the row that
  // lacks a second cell is filled up with an empty one.
  EXPECT_EQ(plain_rows("| x \\| y | z |\n| :-: | - |\n| 1 |"), (std::vector<std::string>{"x | y │ z", "──────┼──", "  1   │  "}));
  auto header = terminal::render_markdown("| h |\n|---|\n| v |");
  EXPECT_TRUE(header[0].spans[0].style.bold);
}

TEST(Markdown, DeepNestingIsDrawnFlatAndControlsNeverReachTheTerminal) {
  std::string deep(5000, '>');
  deep += " bottom";
  auto lines = terminal::render_markdown(deep);
  ASSERT_FALSE(lines.empty());
  const Line& last = lines.back();
  // Each > opens a quote level, but bars stop at kMaxNesting: one span per drawn level and one for
  // the text.
  EXPECT_EQ(last.spans.size(), static_cast<size_t>(terminal::kMaxNesting) + 1);
  EXPECT_EQ(last.spans.back().text, "bottom");

  std::string nested_list;
  // Item i is indented by 2 * i blanks, one level deeper than the item before. Depth may flatten
  // the drawing but must not lose a row.
  for (int i = 0; i < 200; ++i) nested_list += std::string(static_cast<size_t>(i) * 2, ' ') + "- level\n";
  EXPECT_EQ(terminal::render_markdown(nested_list).size(), 200u);

  auto hostile = terminal::render_markdown("ok \x1b]52;c;ZXZpbA==\x07 \x1b[2J done");
  terminal::CellBuffer frame(60, 1);
  frame.put_line(0, 0, hostile.at(0));
  std::string bytes = frame.render();
  // render writes escape sequences of its own, so the checks look for the openings used in the
  // input and not for any Esc byte.
  EXPECT_EQ(bytes.find("\x1b]"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(bytes.find('\x07'), std::string::npos);
}

}  // namespace
