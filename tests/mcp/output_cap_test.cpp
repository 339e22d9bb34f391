// The byte cap on tool output: cut on a character boundary, back to the
// last line break, with the truncation note.
#include "mcp/output_cap.h"

#include <string>

#include <gtest/gtest.h>

namespace {

std::string note(size_t shown, size_t total) {
  return "\n\n--- OUTPUT TRUNCATED (" + std::to_string(shown) + " chars shown of " + std::to_string(total) +
         ") --- Use more specific queries to reduce output.";
}

TEST(OutputCap, CutsBackToTheLastLineBreak) {
  const std::string text = "aaaa\nbbbb\ncccc\ndddd\neeeeeeeeee";
  ASSERT_EQ(text.size(), 30u);
  EXPECT_EQ(mcp::apply_output_cap(text, 20), "aaaa\nbbbb\ncccc\ndddd" + note(19, 30));
}

TEST(OutputCap, CutsBeforeACharacterThatTheCapSplits) {
  // "ab" then a three-byte character: a cap of 4 falls inside it.
  EXPECT_EQ(mcp::apply_output_cap("ab\xE6\x97\xA5xyz", 4), "ab" + note(2, 8));
  EXPECT_EQ(mcp::apply_output_cap(std::string(50, 'x'), 10), std::string(10, 'x') + note(10, 50));
  EXPECT_EQ(mcp::apply_output_cap("\xE6\x97\xA5\xE6\x97\xA5", 2), note(0, 6));
}

TEST(OutputCap, LeavesTextsUpToTheCapAlone) {
  EXPECT_EQ(mcp::apply_output_cap("exactly20bytes-long!", 20), "exactly20bytes-long!");
  EXPECT_EQ(mcp::apply_output_cap("", 0), "");
}

}  // namespace
