// A block whose head one build's conditional chooses, read as that build
// reads it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse/block_head_directives.h"
#include "parse_test_support.h"

namespace {

// The option is read as set: the conditional's two directives become spaces, while the `if`
// between them stays and takes the block below as its body. In the first case the `WITH_TLS` pair
// survives, since what follows its `#ifdef` is another directive and not a head; only the inner
// `#ifdef WITH_WEBSOCKETS` and its `#endif` go.
TEST(BlockHeadDirectives, BlanksTheDirectivesAroundAHeadAndNothingElse) {
  struct Case {
    const char* what;
    std::string source;
    // `std::nullopt` means nothing was blanked. The function reports that instead of handing back
    // an unchanged copy, so a case expecting it fails even if the text returned equals the source.
    std::optional<std::string> read;
  };
  // A directive turns into as many spaces as it has characters, and its line ending stays: `# if
  // defined(WS)` gives 16 spaces and then the `\r\n`. The last two cases join several shapes in
  // one source, so their `nullopt` holds only if none of them is touched. When adding a shape
  // there, keep it from forming a head together with the text of its neighbours.
  const std::vector<Case> cases{
      {"an `if` head an `#ifdef` chooses, nested in another conditional",
       "#ifdef WITH_TLS\n#ifdef WITH_WEBSOCKETS\n\tif(!c->wsi)\n#endif\n\t{\n\t\tfree(c);\n\t}\n#endif\n",
       "#ifdef WITH_TLS\n                      \n\tif(!c->wsi)\n      \n\t{\n\t\tfree(c);\n\t}\n#endif\n"},
      {"a `}else` before the `#endif`, blank lines and CRLF",
       "# if defined(WS)\r\n\tif(c->wsi){\r\n\t\tws(c);\r\n\t}else\r\n\r\n#  endif\r\n\r\n\t{\r\n\t\tclose(c);\r\n\t}\r\n",
       "                \r\n\tif(c->wsi){\r\n\t\tws(c);\r\n\t}else\r\n\r\n        \r\n\r\n\t{\r\n\t\tclose(c);\r\n\t}\r\n"},
      {"whole statements, a declaration and a list item are no heads",
       "#ifdef A\n\tint x;\n#endif\n\t{\n\t}\n#if B\n\tcall(a,\n#endif\n\t{\n#ifdef C\n\t}\n#endif\n{\n", std::nullopt},
      {"an `#else`, a continued condition, a head the block does not follow, a comment after it",
       "#ifdef A\n\tif(a)\n#else\n\tif(b)\n#endif\n\t{\n\t}\n#if X && \\\n  Y\n\tif(a)\n#endif\n\t{\n"
       "#ifdef A\n\tif(a)\n#endif\n\tgo();\n#ifdef A\n\tif(a) // only with A\n#endif\n\t{\n",
       std::nullopt},
  };
  for (const Case& c : cases) {
    // The cases share the same expectations, so without the trace a failure would not tell which
    // one broke.
    SCOPED_TRACE(c.what);
    const std::optional<std::string> read = parser::blank_block_head_directives(c.source);
    EXPECT_EQ(read, c.read);
    // The expected texts hold runs of spaces counted by hand. Comparing with the source's own
    // length catches a miscount that the function and the table happen to share, and keeps the
    // rule that every byte offset still fits the original file.
    if (read) EXPECT_EQ(read->size(), c.source.size());
  }
}

// The function such a block lies in keeps its calls.
TEST(BlockHeadDirectives, TheFunctionAroundSuchABlockKeepsItsCalls) {
  // Here the option's branch ends in `}else`, so the block after `#endif` is the else branch. Both
  // calls must be found: the one inside the conditional and the one in the block below it.
  auto file = parse_testing::parse_ok("./lib/net.c",
                                      "int net_close(struct conn *c)\n{\n\tint rc = 0;\n#ifdef WITH_WEBSOCKETS\n"
                                      "\tif(c->wsi)\n\t{\n\t\tws_writable(c->wsi);\n\t}else\n#endif\n\t{\n"
                                      "\t\trc = sock_close(c->sock);\n\t}\n\treturn rc;\n}\n");
  // Call rows count lines from 1: `ws_writable` stands on the seventh line of the source,
  // directives included. Blanking keeps each newline, so these numbers are those of the file as
  // written.
  EXPECT_EQ(parse_testing::call_rows(file),
            (std::vector<std::string>{"net_close -> ws_writable @7", "net_close -> sock_close @11"}));
}

// One class's head written once per branch keeps the first branch's; any
// other shape is left as written.
TEST(BlockHeadDirectives, KeepsOneOfTwinClassHeadsAndNothingElse) {
  struct Case {
    const char* what;
    std::string source;
    std::optional<std::string> read;
  };
  // The kept head may spread over two lines and hide `class` in a macro's argument; the twin is
  // known by the shared name `btQuadWord`. The second head and all three directives are blanked,
  // leaving one head before the `{`. In the refused source, differing names, a base on one side,
  // or `int x;` where the body should be are each enough to leave the text alone.
  const std::vector<Case> cases{
      {"a macro's class keyword in one branch, a plain head in the other",
       "#ifndef USE_LIBSPE2\nATTRIBUTE_ALIGNED16(class)\nbtQuadWord\n#else\nclass btQuadWord\n#endif\n{\n",
       "                   \nATTRIBUTE_ALIGNED16(class)\nbtQuadWord\n     \n                \n      \n{\n"},
      {"two names, `if` heads, a base, no body after it",
       "#if A\nclass One\n#else\nclass Two\n#endif\n{\n#if A\n\tif (a)\n#else\n\tif (b)\n#endif\n\t{\n"
       "#if A\nclass One : Base\n#else\nclass One\n#endif\n{\n#if A\nclass One\n#else\nclass One\n#endif\nint x;\n",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> read = parser::blank_twin_class_heads(c.source);
    EXPECT_EQ(read, c.read);
    if (read) EXPECT_EQ(read->size(), c.source.size());
  }
}

// Of heads written once per branch the first stays; a conditional whose
// branches end otherwise, nest, hold a comment, or have no block after
// them is left as written.
TEST(BlockHeadDirectives, KeepsTheFirstOfTwinBlockHeadsAndNothingElse) {
  struct Case {
    const char* what;
    std::string source;
    std::optional<std::string> read;
  };
  // A blanked head loses its tab as well, so `\tif (b) {` becomes nine spaces. Comments after a
  // head or on their own line are allowed here, unlike with a lone conditional's head. The fifth
  // case turns the choice round: the second branch goes on with `err = read(id);`, so the bare
  // first head is blanked and the second branch stays whole, or its statements would be lost. That
  // holds only while the second branch leaves exactly its one block open.
  const Case cases[] = {
      {"three heads of one definition",
       "#ifdef A\nf(int a)\n#elif B\nf(long a)\n#else\nf(void)\n#endif\n{\n",
       "        \nf(int a)\n       \n         \n     \n       \n      \n{\n"},
      {"loop heads that open the block", "#if X\n\tfor (;;) {\n#else\n\twhile (go()) {\n#endif\n",
       "     \n\tfor (;;) {\n     \n               \n      \n"},
      {"heads with comments after them and on a line of their own",
       "#ifdef F\n\tif (a) { /* forced */\n#else\n\tif (b) {\n\t\t/* why */\n#endif\n",
       "        \n\tif (a) { /* forced */\n     \n" + std::string(9, ' ') + "\n" + std::string(11, ' ') + "\n      \n"},
      {"statements with literals, a brace among them, before the heads (ivtv-fileops.c)",
       "#ifdef DBG\n\tif (debug) {\n\t\tWARN(\"{ off\");\n\t} else {\n#else\n\tif (1) {\n#endif\n",
       "          \n\tif (debug) {\n\t\tWARN(\"{ off\");\n\t} else {\n     \n" + std::string(9, ' ') + "\n      \n"},
      {"the second head with the block's first statements, kept whole (builtin-trace.c)",
       "#ifdef T\n\tif (id > max) {\n#else\n\tif (id >= max) {\n\t\terr = read(id);\n\t\tif (err)\n#endif\n\t\tgoto out;\n\t}\n",
       "        \n" + std::string(16, ' ') + "\n     \n\tif (id >= max) {\n\t\terr = read(id);\n\t\tif (err)\n      \n"
       "\t\tgoto out;\n\t}\n"},
      {"a second branch that closes the block, or holds a second block",
       "#ifdef T\n\tif (a) {\n#else\n\tif (b) {\n\t}\n#endif\n"
       "#ifdef T\n\tif (a) {\n#else\n\tif (b) {\n\t\tif (c) {\n#endif\n",
       std::nullopt},
      {"no block after, one branch a declaration, a literal, nested, one branch alone",
       "#if A\n\tif (a)\n#else\n\tif (b)\n#endif\n\t\tgo();\n"
       "#if A\nint f(void);\n#else\nint f(int)\n#endif\n{\n"
       "#if A\nf(\"a\")\n#else\nf(void)\n#endif\n{\n"
       "#if A\n#if B\nf(int a)\n#endif\n#else\nf(void)\n#endif\n{\n"
       "#ifdef A\nf(int a)\n#endif\n{\n",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> read = parser::blank_twin_block_heads(c.source);
    EXPECT_EQ(read, c.read);
    if (read) EXPECT_EQ(read->size(), c.source.size());
  }
}

// A function whose block's head the `#else` branch writes again, with the
// block's first statements, keeps its calls, and the function after it
// is read.
TEST(BlockHeadDirectives, AFunctionWhoseSecondHeadHoldsStatementsKeepsItsCalls) {
  // Each branch opens a `{`, but a single `}` closes them, so read as written the braces do not
  // balance and the function would seem to run on into `trace__run`.
  auto file = parse_testing::parse_ok(
      "./tools/perf/builtin-trace.c",
      "static struct syscall *trace__syscall_info(struct trace *trace, int id)\n{\n\tint err = 0;\n"
      "#ifdef HAVE_SYSCALL_TABLE_SUPPORT\n\tif (id > trace->max_id) {\n#else\n\tif (id >= trace->max_id) {\n"
      "\t\terr = trace__read_syscall_info(trace, id);\n\t\tif (err)\n#endif\n\t\tgoto out_cant_read;\n\t}\n"
      "\treturn lookup(trace, id);\nout_cant_read:\n\treturn NULL;\n}\n\n"
      "static int trace__run(struct trace *trace)\n{\n\treturn trace__syscall_info(trace, 1) != NULL;\n}\n");
  // The last row matters most: its caller is `trace__run`, which shows that the first function
  // ended at its own brace.
  EXPECT_EQ(parse_testing::call_rows(file),
            (std::vector<std::string>{"trace__syscall_info -> trace__read_syscall_info @8",
                                      "trace__syscall_info -> lookup @13", "trace__run -> trace__syscall_info @20"}));
}

// The class keeps its methods, and calls in them are read.
TEST(BlockHeadDirectives, AClassWithTwinHeadsKeepsItsMethods) {
  auto file = parse_testing::parse_ok(
      "./src/quad.h",
      "#pragma once\n#ifndef USE_LIBSPE2\nATTRIBUTE_ALIGNED16(class)\nbtQuadWord\n#else\nclass btQuadWord\n#endif\n"
      "{\nprotected:\n\tfloat m_floats[4];\npublic:\n\tSIMD_FORCE_INLINE const float& x() const { return m_floats[0]; }\n"
      "\tSIMD_FORCE_INLINE float twice() const { return 2 * x(); }\n};\n");
  const parser::ParsedEntity* x = parse_testing::find_entity(file, "x");
  // An assertion that stops the test, since the next check dereferences `x`.
  ASSERT_NE(x, nullptr);
  // The head that stays is the one written with `ATTRIBUTE_ALIGNED16(class)`, so the parent's name
  // has to come from the line after the macro.
  EXPECT_EQ(x->parent, std::optional<std::string>("btQuadWord"));
  EXPECT_EQ(parse_testing::call_rows(file), (std::vector<std::string>{"twice -> x @13"}));
}

// A block whose braces one option's conditionals hold apart is read as the
// build with the option reads it; braces that never balance stay as written.
TEST(BlockHeadDirectives, BracesAnOptionHoldsApartAreReadWithTheOption) {
  struct Case {
    const char* what;
    std::string source;
    std::optional<std::string> read;
  };
  // Braces are summed over the conditionals that test the same option. For `PM` the depth goes to
  // 1 at the `if`, back to 1 across `} else {`, and to 0 at the last `}`, so all six directives
  // are blanked and no code is. In the refused source `B` opens what `C` closes, `D` closes before
  // it opens, and the `}` for `E` sits in a string literal, which does not count as a brace.
  const std::vector<Case> cases{
      {"a head and its closing brace, and `} else {` between (drxj.c)",
       "#ifdef PM\n\tif (!a) {\n#endif\n\tgo();\n#ifdef PM\n\t} else {\n#endif\n\tstop();\n#ifdef PM\n\t}\n#endif\n",
       "         \n\tif (!a) {\n      \n\tgo();\n         \n\t} else {\n      \n\tstop();\n         \n\t}\n      \n"},
      {"balanced conditionals, another condition's brace, a brace closed first, one never closed",
       "#ifdef A\n\tif (a) { go(); }\n#endif\n#ifdef B\n\tif (b) {\n#endif\n#ifdef C\n\t}\n#endif\n"
       "#ifdef D\n\t}\n#endif\n#ifdef D\n\t{\n#endif\n#ifdef E\n\tif (e) {\n#endif\n#ifdef E\n\t\"}\";\n#endif\n",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<std::string> read = parser::blank_split_block_directives(c.source);
    EXPECT_EQ(read, c.read);
    if (read) EXPECT_EQ(read->size(), c.source.size());
  }
}

TEST(BlockHeadDirectives, AFunctionWhoseBracesAnOptionHoldsApartKeepsItsCalls) {
  // With the option on, the `{` of the first `CONFIG_PM` conditional pairs with the `}` of the
  // second, and the call between them lies inside the `if`.
  auto file = parse_testing::parse_ok("./drivers/net/ipw.c",
                                      "static int ipw_load(struct ipw_priv *priv)\n{\n\tint rc;\n#ifdef CONFIG_PM\n"
                                      "\tif (!fw_loaded) {\n#endif\n\t\trc = ipw_get_fw(priv);\n#ifdef CONFIG_PM\n"
                                      "\t}\n#endif\n\treturn rc;\n}\n\nstatic int after(void)\n{\n\treturn g();\n}\n");
  // Entity rows count from 0 while call rows count from 1, so `after` starts at row 13 and its
  // call, two lines below, is at 16. Finding `after` as a function of its own shows that
  // `ipw_load` was closed.
  EXPECT_EQ(parse_testing::entity_rows(file),
            (std::vector<std::string>{"FILE ./drivers/net/ipw.c - 0", "FUNCTION ipw_load - 0", "FUNCTION after - 13"}));
  EXPECT_EQ(parse_testing::call_rows(file),
            (std::vector<std::string>{"ipw_load -> ipw_get_fw @7", "after -> g @16"}));
}

}  // namespace
