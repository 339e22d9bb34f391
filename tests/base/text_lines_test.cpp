// Line splitting and Unicode white space, which the text-scanning passes and
// the document chunker count lines and trim by.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"

namespace {

using Views = std::vector<std::string_view>;

TEST(SplitLines, CarriageReturnsBeforeLineFeedsAreDroppedAndAFinalLineFeedOpensNoLine) {
  struct Case {
    std::string_view text;
    Views expected;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a\rb\r"}},  // a lone carriage return is part of the line
  };
  for (const Case& c : cases) EXPECT_EQ(base::split_lines(c.text), c.expected) << c.text;
}

TEST(UnicodeWhiteSpace, TrimAndSplitKnowEveryWhiteSpaceCharacter) {
  EXPECT_EQ(base::trim_white_space("\u00A0\u3000 a b\t\u2009\n"), "a b");
  EXPECT_EQ(base::trim_white_space(" \u00A0 "), "");
  EXPECT_EQ(base::trim_white_space("x\u00E9"), "x\u00E9");  // a two-byte letter at the end stays
  EXPECT_EQ(base::trim_white_space(" \xFF "), "\xFF");
  EXPECT_EQ(base::trim_leading_white_space("\u3000 a\u00A0 "), "a\u00A0 ");
  EXPECT_THAT(base::split_white_space("  ENV\u00A0A=1\t B=2 "), ::testing::ElementsAre("ENV", "A=1", "B=2"));
  EXPECT_TRUE(base::split_white_space(" \n ").empty());
}

TEST(ContainsAsName, ANameIsFoundOnlyWhereItStandsAlone) {
  struct Case {
    std::string_view text, name;
    bool found;
  };
  const Case cases[] = {
      {"import re", "re", true},
      {"re.compile", "re", true},
      {"import threading", "re", false},
      {"import urllib.response", "re", false},
      {"from a import re_x, re", "re", true},  // a later occurrence counts
      {"require('./utils')", "./utils", true},
      {"require('../utils')", "./utils", true},  // no name byte at the searched name's front
      {"import $re", "re", false},
      {"import ré", "r", false},   // a non-ASCII letter continues it
      {"anything", "", true},
      {"", "re", false},
  };
  for (const Case& c : cases) EXPECT_EQ(base::contains_as_name(c.text, c.name), c.found) << c.text << " / " << c.name;
}

// One cell of a listing: no control character survives to steer the
// terminal, and the cut counts code points, never splitting one.
TEST(OneLinePreview, ControlsBecomeBlanksAndLongTextsAreCut) {
  struct Case {
    std::string_view text;
    size_t characters;
    std::string_view expected;
  } cases[] = {
      {"", 5, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\u2026"},
      {"\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9\u2026"},
      {"a\nb", 70, "a b"},
      {"a\r\nb", 70, "a  b"},
      {"\tx\x1b[31my\x7f", 70, " x [31my "},
      {"c1\xc2\x9b!", 70, "c1 !"},
      {"nbsp\xc2\xa0ok", 70, "nbsp\xc2\xa0ok"},
      {"bad\xff" "byte", 70, "bad\xff" "byte"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::one_line_preview(c.text, c.characters), c.expected) << c.text;
}

}  // namespace

namespace {

// Notes shown as lines keep their line breaks and tabs; every other control
// character, the parts of escape sequences that drive the terminal, is a
// blank, and a Windows line end is one line end.
TEST(TerminalLines, LineBreaksAndTabsStayOtherControlsBecomeBlanks) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"", ""},
      {"a\n\tb\n", "a\n\tb\n"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"over\rwrite", "over write"},
      {"red\x1b[31m!\x1b[0m", "red [31m! [0m"},
      {"title\x1b]0;x\x07 bell", "title ]0;x  bell"},
      {"c1\xc2\x9b" "2J del\x7f", "c1 2J del "},
      {"\u00e9 \u2603 nbsp\xc2\xa0", "\u00e9 \u2603 nbsp\xc2\xa0"},
      {"bad\xff" "byte\r", "bad\xff" "byte "},
  };
  for (const auto& c : cases) EXPECT_EQ(base::terminal_lines(c.text), c.expected) << base::debug_quoted(c.text);
}

}  // namespace

namespace {

// A server's reply quoted in an error keeps a short one whole, escapes what
// would steer the terminal, and cuts a long one at 512 bytes without
// splitting a character, saying how long it was.
TEST(ReplyExcerpt, ShortRepliesStayLongOnesAreCutAndControlsEscaped) {
  const std::string long_ascii(600, 'x');
  const std::string accents = "a" + [] {
    std::string out;
    for (int i = 0; i < 300; ++i) out += "\u00e9";
    return out;
  }();
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {R"({"code":401,"message":"bad token"})", R"({"code":401,"message":"bad token"})"},
      {"<b>\x1b[31mred\x1b[0m</b>\n", "<b>\\u{1b}[31mred\\u{1b}[0m</b>\\n"},
      {"bad\xff", "bad\xef\xbf\xbd"},
      {std::string(512, 'x'), std::string(512, 'x')},
      {long_ascii, std::string(512, 'x') + "\u2026 (600 bytes)"},
      // 1 + 255 two-byte characters fill 511 bytes: the 256th would pass 512.
      {accents, accents.substr(0, 511) + "\u2026 (601 bytes)"},
  };
  for (const auto& c : cases) EXPECT_EQ(base::reply_excerpt(c.text), c.expected) << base::debug_quoted(c.text);
}

}  // namespace
