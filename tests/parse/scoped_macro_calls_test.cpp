// Calls of a macro a C file defines for a stretch only (a `#define` in a
// function's body that an `#undef` takes back): inside the stretch the
// call runs what the body calls, at the call's line; outside it, or where
// the stretch is a branch's, the call stays as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parse/header_macros.h"
#include "parse/parse_source_file.h"

namespace {

// Parses one C source and flattens its calls and value uses into sorted text rows, so that a case
// can list them plainly. A call reads `caller -> callee @line`, a value use has `*` before the
// name, and lines count from 1. Calls that carry a `macro_argument` are left out of the rows.
std::vector<std::string> calls_of(const std::string& source) {
  auto parsed = parser::parse_source_file("./kernel/sched/debug.c", source);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
  // The early return below keeps a failed parse from being dereferenced.
  EXPECT_TRUE(parsed);
  std::vector<std::string> rows;
  if (!parsed) return rows;
  for (const parser::ParsedCall& call : parsed->calls)
    if (call.macro_argument.empty())
      rows.push_back(call.caller + " -> " + call.callee + " @" + std::to_string(call.line));
  for (const parser::ParsedCall& use : parsed->value_uses)
    rows.push_back(use.caller + " -> *" + use.callee + " @" + std::to_string(use.line));
  // The order is that of the text, not of the lines: `*` comes before letters, capitals before
  // small letters, and `@10` before `@4`. Expected lists have to be written in that order, since
  // the vectors are compared element by element.
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(ScopedMacroCalls, CallsInsideTheStretchRunWhatTheBodyCalls) {
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> calls;
  };
  for (const Case& c : std::vector<Case>{
           {"a body's own macro, taken back by #undef, through another of the file's, and a call after the #undef",
            "#define SPLIT_NS(x) nsec_high(x), nsec_low(x)\n"
            "void show(long v)\n{\n#define PN(F) seq_out(m, SPLIT_NS(F))\n\tPN(v);\n\tPN(v + 1);\n#undef PN\n"
            "\tPN(3);\n}\n",
            {"show -> PN @8", "show -> SPLIT_NS @5", "show -> SPLIT_NS @6", "show -> seq_out @5", "show -> seq_out @6"}},
           {"one name defined again for each function: each stretch its own body",
            "void a(void)\n{\n#define P(x) put_a(x)\n\tP(1);\n}\n"
            "#undef P\nvoid b(void)\n{\n#define P(x) put_b(x)\n\tP(2);\n#undef P\n}\n",
            {"a -> put_a @4", "b -> put_b @10"}},
           {"a stretch's macro through another stretch's, and a name read bare",
            "void c(void)\n{\n#define INNER(x) leaf(x, current)\n#define OUTER(x) INNER(x)\n\tOUTER(1);\n"
            "#undef OUTER\n#undef INNER\n}\n",
            {"c -> *current @5", "c -> leaf @5"}},
           {"a definition no #undef takes back, one a branch's end ends first, and `#define f(a) f(a)`",
            "#define KEEP(x) kept(x)\nvoid d(void)\n{\n#ifdef CONFIG_X\n#define BR(x) branch(x)\n#endif\n"
            "\tKEEP(1);\n\tBR(2);\n#define same(a) same(a)\n\tsame(3);\n#undef same\n#undef BR\n}\n",
            {"d -> BR @8", "d -> KEEP @7", "d -> same @10"}},
           // (The file runs nothing there; the function it defines calls.)
           {"an invocation at the file's level, whose expansion defines functions",
            "#define FNS(name) int is_##name(struct q *q) { return test_bit(name, q); }\nFNS(busy);\n#undef FNS\n",
            {"./kernel/sched/debug.c -> FNS @2", "is_busy -> test_bit @2"}},
       }) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(calls_of(c.source), c.calls);
  }
}

TEST(ScopedMacroCalls, StretchesEndAtTheDirectiveThatTakesTheNameBack) {
  // The text's rows, counted from 0: the first `P` on 0 and 1 (a continued line), the second on 3,
  // the `#if` block with `Q` on 4 to 8, and `#undef P` on 9.
  const std::vector<parser::ScopedMacro> macros = parser::scoped_macros(
      "#define P(x) \\\n  first(x)\nint a;\n#define P(x) second(x)\n#if A\n#define Q(x) q(x)\n#else\n#undef Q\n#endif\n"
      "#undef P\n");
  // `Q` gives no entry: its #define and its #undef stand in opposite branches of the `#if`. ASSERT
  // stops the test here if the count is off, before the indexing below.
  ASSERT_EQ(macros.size(), 2u);
  EXPECT_EQ(macros[0].name, "P");
  EXPECT_EQ(macros[0].first_row, 0u);
  // A new #define of the same name ends the stretch too, so this end is the first row of the next
  // entry.
  EXPECT_EQ(macros[0].end_row, 3u);
  EXPECT_EQ(macros[0].called, std::vector<std::string>{"first"});
  EXPECT_EQ(macros[1].first_row, 3u);
  EXPECT_EQ(macros[1].end_row, 9u);
  EXPECT_EQ(macros[1].called, std::vector<std::string>{"second"});
}

}  // namespace
