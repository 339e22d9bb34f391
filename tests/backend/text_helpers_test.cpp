// The backend's small text helpers: Cypher literal escaping, boolean
// environment switches, blank optional texts and document ids.
#include <gtest/gtest.h>

#include "backend/doc_id.h"
#include "backend/env_flag.h"
#include "backend/non_blank.h"
#include "backend/quote_literal.h"
#include "scoped_env.h"

namespace backend_testing {
namespace {

// The text between the quotes is what comes back, with no quotes added: backslash, single quote,
// line feed, carriage return and tab gain a backslash, while double quotes, UTF-8 bytes and the
// control byte 0x01 pass through. A backslash followed by a quote becomes four characters, so the
// backslash put before the quote is not itself doubled.
TEST(QuoteLiteral, EscapesExactlyTheFiveCharacters) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"plain text", "plain text"},
           {"it's", "it\\'s"},
           {"a\\nb", "a\\\\nb"},  // a backslash and n stay two characters
           {"a\nb", "a\\nb"},     // a real line feed
           {"a\rb\tc", "a\\rb\\tc"},
           {"say \"hi\"", "say \"hi\""},
           {"\\'", "\\\\\\'"},
           {"' OR 1=1 //", "\\' OR 1=1 //"},
           {"caf\xc3\xa9 \x01", "caf\xc3\xa9 \x01"},
       }) {
    EXPECT_EQ(backend::quote_literal(c.in), c.out) << c.in;
  }
}

// An unset or empty variable counts as on. Case and surrounding white space are ignored, but the
// whole word must match: "nope" stays on although it starts with "no".
TEST(EnvFlagOn, OnlyTheFourOffWordsTurnASwitchOff) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  for (const Case& c : std::vector<Case>{{std::nullopt, true},
                                         {"", true},
                                         {"1", true},
                                         {"yes", true},
                                         {"0", false},
                                         {"no", false},
                                         {" OFF\t", false},
                                         {"False", false},
                                         {"\xc2\xa0" "false", false},  // a no-break space is white space
                                         {"nope", true},
                                         {"\xff", true}}) {
    // Lives for one pass of the loop, so a row's value is undone before the next row; nullopt
    // unsets the variable.
    ScopedEnv env("CVN_TEST_FLAG", c.value);
    EXPECT_EQ(backend::env_flag_on("CVN_TEST_FLAG"), c.on) << c.value.value_or("<unset>");
  }
}

// White space decides whether a text is blank but is not cut from a text that is kept.
TEST(NonBlank, KeepsTextsWithContentUntrimmed) {
  EXPECT_EQ(backend::non_blank(std::string("  word \t")), std::optional<std::string>("  word \t"));
  EXPECT_EQ(backend::non_blank(std::string("")), std::nullopt);
  EXPECT_EQ(backend::non_blank(std::string(" \t\n")), std::nullopt);
  EXPECT_EQ(backend::non_blank(std::string("\xe3\x80\x80\xc2\xa0")), std::nullopt);  // ideographic, no-break
  EXPECT_EQ(backend::non_blank(std::nullopt), std::nullopt);
}

// The root's bytes are cut off first, then separators become underscores, with none left at the
// ends: "/home/u/proj/docs/guide.md" leaves "/docs/guide.md" and gives "docs_guide_md". An
// argument of separators alone ends up empty.
TEST(DocIdForPath, IdsAndPathsReachTheSameDocument) {
  const std::filesystem::path root = "/home/u/proj";
  struct Case {
    std::string argument, id;
  };
  for (const Case& c : std::vector<Case>{
           {"docs_guide_md", "docs_guide_md"},
           {"Some Id!", "Some Id!"},  // no ".", "/" or "-": taken as an id
           {"/home/u/proj/docs/guide.md", "docs_guide_md"},
           {"docs/guide.md", "docs_guide_md"},
           {"my-doc", "my_doc"},
           {"/home/u/project2/a.md", "ect2_a_md"},  // a byte-wise prefix, as the chunker does
           {"./-/.", ""},
           {"/home/u/proj/d\xc3\xa9j\xc3\xa0/\xe6\x96\x87.md", "d\xc3\xa9j\xc3\xa0_\xe6\x96\x87_md"},
       }) {
    EXPECT_EQ(backend::doc_id_for_path(root, c.argument), c.id) << c.argument;
  }
}

}  // namespace
}  // namespace backend_testing
