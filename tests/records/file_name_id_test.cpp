// The file-name check of ids and names: what passes, and the error texts.
#include "records/file_name_id.h"

#include <gtest/gtest.h>

namespace {

using records::validate_file_name_id;

// Dots are fine inside and at the end, just not in front, and letters beyond ASCII pass. The
// literal is split after \x9c because the following "be" are hex digits and would be taken into
// the escape.
TEST(FileNameId, PassesPlainNames) {
  for (const char* text : {"a", "plan-42", "Session_2025.01.02", "x..y", "v1.0.", "0", "\xc3\x9c" "ber-Plan", "caf\xc3\xa9"})
    EXPECT_TRUE(validate_file_name_id(text, "plan id")) << text;
  // 128 bytes is the longest length that passes; the refused cases below start at 129.
  EXPECT_TRUE(validate_file_name_id(std::string(128, 'a'), "plan id"));
}

struct Refused {
  std::string text;
  std::string error;
  friend void PrintTo(const Refused& c, std::ostream* os) { *os << c.text; }
};

class FileNameIdRefuses : public ::testing::TestWithParam<Refused> {};

// The second argument is put at the front of the message, so this test passes a different one from
// the test above to show that it is not fixed.
TEST_P(FileNameIdRefuses, WithAnErrorNamingWhatItIs) {
  auto status = validate_file_name_id(GetParam().text, "memory namespace");
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().message(), GetParam().error);
}

const std::string kAlphabet = "only letters, digits, '-', '_' and '.' may appear";

// "../etc" breaks two rules and gets the alphabet message, so that check comes before the one for
// a leading dot. Refused text is quoted with control bytes, backslashes and non-ASCII bytes as \x
// and two hex digits, byte by byte, which keeps a line break or a direction mark out of logs;
// printable characters such as '/' and ':' appear as they are. The nul case needs its explicit
// length of 5, or the string would end after "nul".
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameIdRefuses,
    ::testing::Values(
        Refused{"", "memory namespace must not be empty"},
        Refused{std::string(129, 'a'), "memory namespace is too long: 129 bytes, at most 128 allowed"},
        Refused{".", "memory namespace \".\" is not allowed: it must not start with '.'"},
        Refused{"..", "memory namespace \"..\" is not allowed: it must not start with '.'"},
        Refused{".hidden", "memory namespace \".hidden\" is not allowed: it must not start with '.'"},
        Refused{"../etc", "memory namespace \"../etc\" is not allowed: " + kAlphabet},
        Refused{"a/b", "memory namespace \"a/b\" is not allowed: " + kAlphabet},
        Refused{"a\\b", "memory namespace \"a\\x5cb\" is not allowed: " + kAlphabet},
        Refused{"/abs", "memory namespace \"/abs\" is not allowed: " + kAlphabet},
        Refused{"with space", "memory namespace \"with space\" is not allowed: " + kAlphabet},
        Refused{std::string("nul\0x", 5), "memory namespace \"nul\\x00x\" is not allowed: " + kAlphabet},
        Refused{"line\nbreak", "memory namespace \"line\\x0abreak\" is not allowed: " + kAlphabet},
        Refused{"a\xe2\x80\xae" "b", "memory namespace \"a\\xe2\\x80\\xaeb\" is not allowed: " + kAlphabet},
        Refused{"nbsp\xc2\xa0" "x", "memory namespace \"nbsp\\xc2\\xa0x\" is not allowed: " + kAlphabet},
        Refused{"bad\xff", "memory namespace \"bad\\xff\" is not allowed: " + kAlphabet},
        Refused{"a:b", "memory namespace \"a:b\" is not allowed: " + kAlphabet}));

}  // namespace
