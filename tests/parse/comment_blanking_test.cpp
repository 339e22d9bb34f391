#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse/comment_blanking.h"

namespace {

using parser::blank_comments;
using parser::BlankedCommentsReuse;
using parser::CommentStyle;

// Inside a reuse scope every text gets its own blanked form: the scope's
// text, another of the same length (a buffer reused at the same place
// with other bytes), the scope's text in the other style, and texts of a
// nested scope, before and after it ends.
TEST(BlankedCommentsReuse, HandsEachTextItsOwnBlankedForm) {
  std::string text = "int a; // one\n/* two */ int b;\n#define X(y) y /* three */\n";
  const std::string fresh = blank_comments(text, CommentStyle::CFamily);
  ASSERT_NE(fresh, text);
  std::string other = text;
  other.replace(0, 6, "/*a*/ ");
  const std::string other_fresh = blank_comments(other, CommentStyle::CFamily);
  const std::string python_fresh = blank_comments(text, CommentStyle::Python);
  const std::string inner = "x = 1 # note\n";
  const std::string inner_fresh = blank_comments(inner, CommentStyle::CFamily);

  const std::string copy = text;
  std::optional<BlankedCommentsReuse> scope(std::in_place, text);
  struct Case {
    const char* what;
    std::string_view text;
    CommentStyle style;
    const std::string& want;
  };
  const std::vector<Case> cases = {
      {"the scope's text", text, CommentStyle::CFamily, fresh},
      {"the scope's text again", text, CommentStyle::CFamily, fresh},
      {"a copy of it elsewhere", copy, CommentStyle::CFamily, fresh},
      {"other bytes of its length", other, CommentStyle::CFamily, other_fresh},
      {"the other style", text, CommentStyle::Python, python_fresh},
  };
  for (const Case& c : cases) EXPECT_EQ(blank_comments(c.text, c.style), c.want) << c.what;
  {
    BlankedCommentsReuse nested(inner);
    EXPECT_EQ(blank_comments(inner, CommentStyle::CFamily), inner_fresh);
    EXPECT_EQ(blank_comments(text, CommentStyle::CFamily), fresh);
  }
  EXPECT_EQ(blank_comments(text, CommentStyle::CFamily), fresh);
  // The same buffer, rewritten while the scope lives, is another text.
  text.replace(0, 6, "/*a*/ ");
  EXPECT_EQ(blank_comments(text, CommentStyle::CFamily), other_fresh);
  scope.reset();
  EXPECT_EQ(blank_comments(text, CommentStyle::CFamily), other_fresh);
}

// The directive lines of the scope's blanked text: a continued line is
// one, a '#' inside a comment is blanked away, an indented one counts;
// none for another text or before the blanked form was asked for.
TEST(BlankedCommentsReuse, FindsTheDirectiveLinesOfItsBlankedText) {
  const std::string text = "#include <a.h>\n  # define X(y) \\\n  y\nint x; /* #if 0 */\n#endif\n";
  const std::string fresh = blank_comments(text, CommentStyle::CFamily);
  BlankedCommentsReuse scope(text);
  EXPECT_EQ(scope.directive_lines(fresh), nullptr);
  EXPECT_EQ(scope.directive_lines(blank_comments(text, CommentStyle::Python)), nullptr);
  const std::string blanked = blank_comments(text, CommentStyle::CFamily);
  ASSERT_EQ(blanked, fresh);
  const BlankedCommentsReuse::Spans* lines = scope.directive_lines(blanked);
  ASSERT_NE(lines, nullptr);
  std::vector<std::string> found;
  for (const auto& [offset, length] : *lines) found.push_back(blanked.substr(offset, length));
  EXPECT_EQ(found, (std::vector<std::string>{"#include <a.h>", "  # define X(y) \\\n  y", "#endif"}));
  EXPECT_EQ(scope.directive_lines(blank_comments(text + " ", CommentStyle::CFamily)), nullptr);
}

// Strings go blank with their quotes; what an interpolation holds stays,
// being code; a doubled brace of an f-string is text; a name's prefix
// letters make no f-string of a plain one.
TEST(BlankCommentsAndStrings, KeepsCodeAndInterpolationsOnly) {
  struct Case {
    const char* what;
    CommentStyle style;
    std::string text;
    std::string want;
  } cases[] = {
      {"plain strings and a comment", CommentStyle::Python, "a = 'x' + \"y\"  # c\n", "a =     +         \n"},
      {"an f-string's field (its prefix letter stays)", CommentStyle::Python, "f'{a}{{b}}'", "f  a       "},
      {"a name ending in f is no prefix", CommentStyle::Python, "elf'{a}'", "elf     "},
      {"a template literal's field", CommentStyle::CFamily, "`p${a.b}q` // c", "    a.b        "},
      {"an escaped quote stays inside", CommentStyle::CFamily, R"(s = "a\"b"; t)", "s =       ; t"},
  };
  for (const Case& c : cases) {
    const std::string got = parser::blank_comments_and_strings(c.text, c.style);
    EXPECT_EQ(got, c.want) << c.what;
    EXPECT_EQ(got.size(), c.text.size()) << c.what;
  }
  // A view of the same text: offsets in code and in strings told apart.
  parser::CodeView view("x = 'os'\nos.y", CommentStyle::Python);
  EXPECT_FALSE(view.is_code(5));
  EXPECT_TRUE(view.is_code(9));
  EXPECT_EQ(view.line_of(9), 2u);
  EXPECT_EQ(view.line_of(0), 1u);
}

}  // namespace

