// Runs of capitals' macro uses with no `;` between, in a function body
// only: each use ends with a `;` over the white space after it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse/statement_macro_runs.h"

namespace {

// Each `;` overwrites a white space character instead of being inserted, so the text keeps its
// length and what follows keeps its byte offsets: `N(UP) N(DOWN)` becomes `N(UP);N(DOWN)`. A
// newline is never the one overwritten, which keeps the rows as well; the `;` then lands on the
// next line's indentation.
TEST(StatementMacroRuns, EndsEachUseOfARunInABodyAndNothingElse) {
  struct Case {
    const char* what;
    const char* source;
    // No value means the source has no run to end.
    std::optional<std::string> ended;
  };
  // Where a `#` directly follows the newline there is no blank to overwrite, so the last use stays
  // without its `;`, as `B(2)` in the third case.
  for (const Case& c : std::vector<Case>{
           {"a switch's cases, the last before the next line's indentation",
            "int f(int c)\n{\n\tswitch (c) {\n\tN(UP) N(DOWN)\n\tN(JOIN)  N(X)\n\t}\n}\n",
            "int f(int c)\n{\n\tswitch (c) {\n\tN(UP);N(DOWN)\n;N(JOIN); N(X)\n;}\n}\n"},
           {"trailing white space takes the last `;`", "void f(void) {\n\tA(1) B(2) \n#undef A\n}\n",
            "void f(void) {\n\tA(1);B(2);\n#undef A\n}\n"},
           {"a directive next keeps its `#`", "void f(void) {\n\tA(1) B(2)\n#undef A\n}\n",
            "void f(void) {\n\tA(1);B(2)\n#undef A\n}\n"},
           {"one use to a line", "void f(void) {\n\tA(1)\n\tB(2)\n}\n", std::nullopt},
           {"an enum's list", "enum e {\n\tX(A) X(B)\n};\n", std::nullopt},
           {"an initializer's", "int t[] = {\n\tX(A) X(B)\n};\n", std::nullopt},
           {"an argument list over lines", "void f(void) {\n\tg(a,\n\t  X(A) X(B));\n}\n", std::nullopt},
           {"uses of small letters", "void f(void) {\n\tfoo(1) bar(2)\n}\n", std::nullopt},
           {"the file's top level", "X(A) X(B)\nint f(void);\n", std::nullopt},
           {"a comment and a text", "void f(void) {\n\t/* A(1) B(2) */ g(\"C(1) D(2)\");\n}\n", std::nullopt}}) {
    SCOPED_TRACE(c.what);
    // Optionals are compared, so for a `nullopt` case even an unchanged copy of the source would
    // fail.
    EXPECT_EQ(parser::end_statement_macro_runs(c.source), c.ended);
  }
}

}  // namespace
