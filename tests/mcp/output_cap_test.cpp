// The byte cap on tool output: cut on a character boundary, back to the
// last line break, with the truncation note.
#include "mcp/output_cap.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string note(size_t shown, size_t total, std::string line_part = "") {
  return "\n\n--- OUTPUT TRUNCATED (" + std::to_string(shown) + " chars shown of " + std::to_string(total) +
         line_part + ") --- Use more specific queries to reduce output.";
}

std::string cut_line(size_t kept, size_t length) {
  return "; its last line is cut after " + std::to_string(kept) + " of its " + std::to_string(length) + " bytes";
}

TEST(OutputCap, CutsBackToTheLastLineBreak) {
  const std::string text = "aaaa\nbbbb\ncccc\ndddd\neeeeeeeeee";
  ASSERT_EQ(text.size(), 30u);
  EXPECT_EQ(mcp::apply_output_cap(text, 20), "aaaa\nbbbb\ncccc\ndddd" + note(19, 30));
}

TEST(OutputCap, CutsBeforeACharacterThatTheCapSplits) {
  // "ab" then a three-byte character: a cap of 4 falls inside it.
  EXPECT_EQ(mcp::apply_output_cap("ab\xE6\x97\xA5xyz", 4), "ab" + note(2, 8, cut_line(2, 8)));
  EXPECT_EQ(mcp::apply_output_cap(std::string(50, 'x'), 10), std::string(10, 'x') + note(10, 50, cut_line(10, 50)));
  EXPECT_EQ(mcp::apply_output_cap("\xE6\x97\xA5\xE6\x97\xA5", 2), note(0, 6, cut_line(0, 6)));
}

// A long line after a short heading: cutting back to the heading's break
// showed "## subject" of a one-line note of megabytes. The line is cut
// inside instead, and the note says which part of it was shown.
TEST(OutputCap, CutsInsideALongLineWhoseBreakLiesEarly) {
  const std::string text = "## k\n" + std::string(100, 'n') + "\ntail";
  EXPECT_EQ(mcp::apply_output_cap(text, 40), "## k\n" + std::string(35, 'n') + note(40, text.size(), cut_line(35, 100)));
  // A break in the second half of what fits is still where the cut goes.
  EXPECT_EQ(mcp::apply_output_cap(std::string(30, 'a') + "\n" + std::string(30, 'b'), 40),
            std::string(30, 'a') + note(30, 61));
}

TEST(OutputCap, LeavesTextsUpToTheCapAlone) {
  EXPECT_EQ(mcp::apply_output_cap("exactly20bytes-long!", 20), "exactly20bytes-long!");
  EXPECT_EQ(mcp::apply_output_cap("", 0), "");
}

}  // namespace
