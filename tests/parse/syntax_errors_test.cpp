// The parseability check on texts Python's grammar takes but the language
// refuses: statements of one block (or of the module) that do not line up,
// against valid code whose lines start at many columns (comments, inline
// blocks, continuations, brackets and strings over several lines).
#include "parse/syntax_errors.h"

#include <gtest/gtest.h>

namespace {

TEST(SyntaxErrors, PythonStatementsThatDoNotLineUp) {
  struct Case {
    const char* text;
    std::uint64_t errors;
  };
  const Case cases[] = {
      // An unexpected indent, an unindent to no outer level, a module
      // statement that does not start at column 0.
      {"def f():\n return 1\n  x = 1\n", 1},
      {"def f():\n    if x:\n        a = 1\n      b = 2\n    return a\n", 1},
      {"import os\n  import sys\n", 1},
      {"class A:\n    def f(self):\n        pass\n\n   def g(self):\n        pass\n", 1},
      // Valid: comments at any column, statements on one line, inline
      // blocks, continuations and multi-line brackets and strings.
      {"def f():\n    x = 1\n  # a comment\n        # another\n    return x\n", 0},
      {"a = 1; b = 2\nif a: b = 3\nelse:\n    b = 4\n", 0},
      {"x = (1 +\n   2)\ny = 1 + \\\n      2\ns = '''\n  text\n'''\n", 0},
      {"@dec\ndef f():\n    \"\"\"Doc.\"\"\"\n    def g():\n        return [\n  1,\n]\n    return g\n", 0},
      {"\tif True:\n\t\tpass\n", 1},
      {"if True:\n\tpass\n\tx = 1\n", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parser::count_syntax_errors(parser::Language::Python, c.text), c.errors) << c.text;
  // Other languages keep their columns free.
  EXPECT_EQ(parser::count_syntax_errors(parser::Language::JavaScript, "function f() {\n  a();\n    b();\n}\n"), 0u);
}

}  // namespace
