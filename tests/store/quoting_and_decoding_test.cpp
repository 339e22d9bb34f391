// Escaping of script literals, cleaning of imported texts, cell decoders
// and the failed-script dump.
#include <gtest/gtest.h>

#include "store/debug_dump.h"
#include "store/quoting.h"
#include "store/value_decoding.h"

namespace datalog_store {
namespace {

TEST(QuoteString, EscapesQuotesBackslashesAndControlCharacters) {
  EXPECT_EQ(quote_string("say \"hi\"\\\nnow").view(), "say \\u0022hi\\u0022\\\\ now");
  EXPECT_EQ(quote_string("tab\there\r").view(), "tab here ");
  EXPECT_EQ(quote_string("Grüße ✓").view(), "Grüße ✓");
}

TEST(QuoteString, BorrowsPlainText) {
  std::string text = "abc";
  QuotedText quoted = quote_string(text);
  EXPECT_TRUE(quoted.borrowed());
  // Equal data pointers prove that nothing was copied, so the source text must outlive the
  // borrowed result. Text that needs escaping gets its own storage instead.
  EXPECT_EQ(quoted.view().data(), text.data());
  EXPECT_FALSE(quote_string("a\"b").borrowed());
  EXPECT_EQ(fmt::format("[{}]", quote_string("x\\y")), "[x\\\\y]");
}

TEST(EscapeDoubleQuoted, DoublesBackslashesAndEscapesQuotes) {
  EXPECT_EQ(escape_double_quoted("a\\b\"c"), "a\\\\b\\\"c");
}

TEST(TextValue, ReplacesControlCharactersOnly) {
  EXPECT_EQ(text_value("one\ttwo\nthree"), "one two three");
  EXPECT_EQ(text_value("plain \"quoted\" \\ é"), "plain \"quoted\" \\ é");
}

// Floats are truncated toward zero, so -3.9 gives -3, and values beyond the 64-bit range are
// clamped to its ends, where a bare cast would be undefined. A boolean doesn't count as 0 or 1.
TEST(ValueDecoding, IntegersFloatsAndOthers) {
  struct Case {
    datalog::Value value;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {datalog::Value(42), 42},
      {datalog::Value(3.9), 3},
      {datalog::Value(-3.9), -3},
      {datalog::Value(1e300), INT64_MAX},
      {datalog::Value(-1e300), INT64_MIN},
      {datalog::Value("12"), std::nullopt},  // a string's text form is quoted
      {datalog::Value("abc"), std::nullopt},
      {datalog::Value(true), std::nullopt},
      {datalog::Value(datalog::Null{}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(value_as_i64(c.value), c.expected) << c.value.to_text();

  EXPECT_EQ(value_as_string(datalog::Value("x")), "x");
  EXPECT_EQ(value_as_string(datalog::Value(1)), std::nullopt);
  EXPECT_EQ(value_as_f64(datalog::Value(2)), 2.0);
  EXPECT_EQ(value_as_f64(datalog::Value(0.25)), 0.25);
  EXPECT_EQ(value_as_f64(datalog::Value("0.25")), std::nullopt);
}

TEST(ValueDecoding, FirstCell) {
  EXPECT_EQ(first_cell_i64({}), 0);
  EXPECT_EQ(first_cell_i64({{"n"}, {{}}}), 0);
  EXPECT_EQ(first_cell_i64({{"n"}, {{datalog::Value("x")}}}), 0);
  // Only the first row counts: 7 is returned and 8 ignored. The cases above fall back to 0 rather
  // than an error, so a caller can't tell them from a real zero.
  EXPECT_EQ(first_cell_i64({{"n"}, {{datalog::Value(7)}, {datalog::Value(8)}}}), 7);
}

// The window reaches 120 bytes back and 60 forward, clamped to the script: position 10 gives 0 to
// 70, and 200 gives 80 to 200. In the wide text 200 - 120 = 80 falls inside the two-byte é, so the
// start moves back to 79.
TEST(FailWindow, CutsAroundThePositionOnCharacterBoundaries) {
  std::string script(200, 'x');
  EXPECT_EQ(fail_window(script, 10), (std::pair<std::size_t, std::size_t>{0, 70}));
  EXPECT_EQ(fail_window(script, 200), (std::pair<std::size_t, std::size_t>{80, 200}));
  std::string wide = std::string(79, 'a') + "é" + std::string(150, 'b');  // é at bytes 79..80
  EXPECT_EQ(fail_window(wide, 200).first, 79u);
}

TEST(DebugDump, WithoutPositionOnlyTheErrorLine) {
  EXPECT_EQ(debug_dump_text("boom", "?[x] := x = 1"), "== Datalog error: boom\n");
  // The digit in "x5" doesn't directly follow "at ", so it isn't taken as a position and no window
  // is printed.
  EXPECT_EQ(debug_dump_text("Syntax error at x5. no", "?[x]"), "== Datalog error: Syntax error at x5. no\n");
}

TEST(DebugDump, ShowsWindowAndBytesBeforeTheFailPoint) {
  std::string script(200, 'a');
  // The quote at byte 5 shows up escaped in the raw window and as 22 in the hex line. Only ten
  // bytes precede position 10, so the hex line holds ten values, not sixteen.
  script[5] = '"';
  std::string dump = debug_dump_text("Syntax error at 10. unexpected", script);
  EXPECT_EQ(dump,
            "== Datalog error: Syntax error at 10. unexpected\n"
            "== Bytes [0..70] raw: \"aaaaa\\\"" + std::string(64, 'a') + "\"\n"
            "== Hex around fail point (last 16 bytes before 10):\n"
            "61 61 61 61 61 22 61 61 61 61 \n");
  // A signed position is accepted too, and 500 is clamped to the script's length of 200, so the
  // hex line covers bytes 184 to 199.
  std::string cut = debug_dump_text("Syntax error at +500. unexpected", script);
  EXPECT_NE(cut.find("== Bytes [80..200] raw:"), std::string::npos);
  EXPECT_NE(cut.find("(last 16 bytes before 200):\n" + [] {
              std::string hex;
              for (int i = 0; i < 16; ++i) hex += "61 ";
              return hex;
            }() + "\n"),
            std::string::npos);
}

}  // namespace
}  // namespace datalog_store
