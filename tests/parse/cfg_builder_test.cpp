// The control-flow builder through build_function_cfg: blocks and edges of
// real functions in several languages, statement shapes, the block cap and
// languages without a table.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parse/cfg/function_cfg.h"

namespace {

using parser::Language;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

// Keeps what follows the last colon, so "cfgblk:f:3" becomes "3" and a colon inside the function
// name does no harm. An id with no colon comes back whole, since npos + 1 wraps to 0.
std::string number_of(const std::string& id) { return id.substr(id.rfind(':') + 1); }

// "label@line" per block, in creation order.
std::vector<std::string> block_rows(const cfg::FunctionCfg& graph) {
  // Creation order is kept because the edge rows name blocks by number: the row at index 3 here is
  // the block that "3>4" starts from.
  std::vector<std::string> rows;
  for (const auto& b : graph.blocks) rows.push_back(b.label + "@" + std::to_string(b.line));
  return rows;
}

// Drops the line numbers for tests whose statements mostly share one line, where only the kind of
// each block and its position matter.
std::vector<std::string> block_labels(const cfg::FunctionCfg& graph) {
  std::vector<std::string> rows;
  for (const auto& b : graph.blocks) rows.push_back(b.label);
  return rows;
}

// "from>to" for FLOWS_TO, with " true", " false" or " throws" for the others.
std::vector<std::string> edge_rows(const cfg::FunctionCfg& graph) {
  std::vector<std::string> rows;
  // Rows follow the order of graph.edges, but the tables compare them without regard to it, so a
  // case may list its edges in whichever order reads best.
  for (const auto& e : graph.edges) {
    std::string row = number_of(e.from) + ">" + number_of(e.to);
    switch (e.relation) {
      case parser::EdgeRelation::TrueBranch: row += " true"; break;
      case parser::EdgeRelation::FalseBranch: row += " false"; break;
      case parser::EdgeRelation::ThrowsTo: row += " throws"; break;
      // A relation not named above gets no suffix, so a new kind of edge would read as a plain
      // flow here until it is given its own case.
      default: break;
    }
    rows.push_back(row);
  }
  return rows;
}

// For sources that should hold exactly one function of the name. The expectation prints the source
// when the count differs, and the caller then goes on with the first graph.
cfg::FunctionCfg only_graph(std::string_view source, std::string_view name, Language language) {
  auto graphs = cfg::build_function_cfg(source, name, language);
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // graph cannot do.
  EXPECT_EQ(graphs.size(), 1u) << source;
  // An empty graph stands in when nothing was found, so the caller's comparisons fail in the
  // ordinary way instead of front() being called on an empty vector.
  return graphs.empty() ? cfg::FunctionCfg{} : graphs.front();
}

// One whole source file with the graph expected for one function in it. The numbers in the edges
// are positions in the blocks list, so adding or removing a block means renumbering every edge
// that touches a later one.
struct FunctionCase {
  // Shown through SCOPED_TRACE when a case fails; it plays no part in the check itself.
  const char* what;
  Language language;
  const char* name;
  const char* source;
  // Rows as block_rows writes them, compared in order.
  std::vector<std::string> blocks;
  // Rows as edge_rows writes them, compared as a set: a missing edge fails the case and so does an
  // extra one.
  std::vector<std::string> edges;
};

// The same few rules are checked against grammars that shape their trees differently, so a block
// label such as "if", "while" or "try" is shared while plain statements keep the kind name of
// their own grammar.
TEST(CfgBuilder, BranchesAndLoopsInSeveralLanguages) {
  // In the Python case the elif is an if block of its own (3), reached by the false edge of block
  // 1. All three arms, 2, 4 and 5, then flow into the while (6), whose body returns to it by 7>6
  // and which is left by 6>8. In the JavaScript case the try block (4) enters its body by 4>5 and
  // has a throws edge both to the catch (6) and to the finally (7). An if without an else, as in
  // the Go case, is left by a plain edge, 2>4, not by one marked false.
  const FunctionCase cases[] = {
      {"python elif chain with else, while loop", Language::Python, "f",
       "def f(a):\n"
       "    x = 1\n"
       "    if a:\n"
       "        x = 2\n"
       "    elif x:\n"
       "        g()\n"
       "    else:\n"
       "        h()\n"
       "    while x:\n"
       "        x -= 1\n"
       "    return x\n",
       {"assignment@2", "if@3", "assignment@4", "if@5", "call@6", "call@8", "while@9",
        "augmented_assignment@10", "return@11"},
       {"0>1", "1>2 true", "1>3 false", "3>4 true", "3>5 false", "2>6", "4>6", "5>6", "6>7", "7>6",
        "6>8"}},
      {"javascript for-of with continue, try/catch/finally", Language::JavaScript, "f",
       "function f(a) {\n"
       "  for (const v of a) {\n"
       "    if (v) { continue; }\n"
       "    g(v);\n"
       "  }\n"
       "  try {\n"
       "    h();\n"
       "  } catch (e) {\n"
       "    k();\n"
       "  } finally {\n"
       "    done();\n"
       "  }\n"
       "}\n",
       {"for@2", "if@3", "continue@3", "call_expression@4", "try@6", "call_expression@7",
        "call_expression@9", "call_expression@11"},
       {"0>1", "1>2 true", "2>0", "1>3", "3>0", "0>4", "4>5", "4>6 throws", "5>7", "6>7", "4>7 throws"}},
      {"go for with break; statements sit in a statement list beside a comment", Language::Go, "f",
       "package m\n"
       "\n"
       "func f(n int) int {\n"
       "\t// count down\n"
       "\tfor n > 0 {\n"
       "\t\tif n == 2 {\n"
       "\t\t\tbreak\n"
       "\t\t}\n"
       "\t\tn--\n"
       "\t}\n"
       "\treturn n\n"
       "}\n",
       {"comment@4", "for@5", "if@6", "break@7", "dec_statement@9", "return@11"},
       {"0>1", "1>2", "2>3 true", "2>4", "4>1", "1>5", "3>5"}},
      {"rust loop with if/else; match is not entered", Language::Rust, "f",
       "fn f(mut x: i32) -> i32 {\n"
       "    loop {\n"
       "        if x > 3 { break; } else { x += 1; }\n"
       "    }\n"
       "    match x { _ => g() }\n"
       "    x\n"
       "}\n",
       {"loop@2", "if@3", "break@3", "compound_assignment_expr@3", "match_expression@5",
        "identifier@6"},
       {"0>1", "1>2 true", "1>3 false", "3>0", "0>4", "2>4", "4>5"}},
      {"c do-while and an if without braces; name from the declarator", Language::C, "count",
       "static int count(int n) {\n"
       "  int total = 0;\n"
       "  do { total += n; } while (--n);\n"
       "  if (total > 10) return 10;\n"
       "  return total;\n"
       "}\n",
       {"declaration@2", "do@3", "assignment_expression@3", "if@4", "return@4", "return@5"},
       {"0>1", "1>2", "2>1", "1>3", "3>4 true", "3>5"}},
      {"php elseif chain", Language::Php, "f",
       "<?php\n"
       "function f($a) {\n"
       "  if ($a) { g(); } elseif ($b) { h(); } else { k(); }\n"
       "  return $a;\n"
       "}\n",
       {"if@3", "function_call_expression@3", "if@3", "function_call_expression@3",
        "function_call_expression@3", "return@4"},
       {"0>1 true", "0>2 false", "2>3 true", "2>4 false", "1>5", "3>5", "4>5"}},
      {"ruby if/else without wrappers", Language::Ruby, "f",
       "def f(a)\n"
       "  if a\n"
       "    g\n"
       "  else\n"
       "    h\n"
       "  end\n"
       "  a\n"
       "end\n",
       {"if@2", "identifier@3", "identifier@5", "identifier@7"},
       {"0>1 true", "0>2 false", "1>3", "2>3"}},
      {"java try with a catch and no finally", Language::Java, "run",
       "class A {\n"
       "  void run() {\n"
       "    try { a(); } catch (Exception e) { b(); }\n"
       "    c();\n"
       "  }\n"
       "}\n",
       {"try@3", "method_invocation@3", "method_invocation@3", "method_invocation@4"},
       {"0>1", "0>2 throws", "1>3", "2>3"}},
  };
  for (const FunctionCase& c : cases) {
    // Several cases share a function name and a language, so without the trace a failure would not
    // tell which of them it came from.
    SCOPED_TRACE(c.what);
    cfg::FunctionCfg graph = only_graph(c.source, c.name, c.language);
    // Matters most for C, where the name sits inside a declarator, and for Java, where the
    // function is a member of a class.
    EXPECT_EQ(graph.name, c.name);
    EXPECT_THAT(block_rows(graph), ElementsAreArray(c.blocks));
    // The match is exact, which is how the cases prove that an edge is absent, such as one from a
    // return to the statement after it.
    EXPECT_THAT(edge_rows(graph), UnorderedElementsAreArray(c.edges));
    // Ties each id to its index in the vector. The edge rows are read as indexes into the blocks,
    // and that reading holds only while this does.
    for (std::size_t i = 0; i < graph.blocks.size(); ++i)
      EXPECT_EQ(graph.blocks[i].id, "cfgblk:" + std::string(c.name) + ":" + std::to_string(i));
  }
}

// Where a jump, a raise or a with-like statement sends control: a
// continue back to its loop, a break past it, a raise nowhere after it.
TEST(CfgBuilder, JumpsRaisesAndScopesLeadWhereTheyRun) {
  // In the Python for/else case the else call (5) is reached from the loop header by 0>5, while
  // the break (4) goes straight to the return by 4>6. Jumps that name a loop label, as in the Rust
  // and Go cases, are expected to have no outgoing edge. A goto does get one: to a label above
  // (2>0) or below (1>5), though not to a label written twice. The label itself makes no block. C
  // loop macros appear as "while" blocks with the back edge and exit of a written loop.
  const FunctionCase cases[] = {
      {"python raise ends its path; with runs its body", Language::Python, "f",
       "def f(p):\n"
       "    if not p:\n"
       "        raise ValueError(p)\n"
       "    with open(p) as fh:\n"
       "        data = fh.read()\n"
       "    return data\n",
       {"if@2", "raise_statement@3", "with_statement@4", "assignment@5", "return@6"},
       {"0>1 true", "0>2", "2>3", "3>4"}},
      {"python for/else: break skips the else, continue goes back", Language::Python, "f",
       "def f(xs):\n"
       "    for x in xs:\n"
       "        if x < 0:\n"
       "            continue\n"
       "        if x == 0:\n"
       "            break\n"
       "    else:\n"
       "        g()\n"
       "    return xs\n",
       {"for@2", "if@3", "continue@4", "if@5", "break@6", "call@8", "return@9"},
       {"0>1", "1>2 true", "2>0", "1>3", "3>4 true", "3>0", "0>5", "5>6", "4>6"}},
      {"python try/except/else/finally", Language::Python, "f",
       "def f():\n"
       "    try:\n"
       "        a()\n"
       "    except E:\n"
       "        b()\n"
       "    else:\n"
       "        c()\n"
       "    finally:\n"
       "        d()\n"
       "    z()\n",
       {"try@2", "call@3", "call@5", "call@7", "call@9", "call@10"},
       {"0>1", "0>2 throws", "1>3", "3>4", "2>4", "4>5", "0>4 throws"}},
      {"python finally after a body that returns still runs", Language::Python, "f",
       "def f(lock):\n"
       "    try:\n"
       "        return lock.take()\n"
       "    finally:\n"
       "        lock.release()\n",
       {"try@2", "return@3", "call@5"}, {"0>1", "0>2 throws"}},
      {"rust break naming the outer loop is left without a target", Language::Rust, "f",
       "fn f() {\n"
       "    'outer: loop {\n"
       "        loop {\n"
       "            break 'outer;\n"
       "        }\n"
       "    }\n"
       "}\n",
       {"loop@2", "loop@3", "break@4"}, {"0>1", "1>2", "1>0"}},
      {"javascript throw ends its path", Language::JavaScript, "f",
       "function f(a) {\n"
       "  if (a) { throw a; }\n"
       "  g();\n"
       "}\n",
       {"if@2", "throw_statement@2", "call_expression@3"}, {"0>1 true", "0>2"}},
      {"go label on a line of its own names the loop below it", Language::Go, "f",
       "package p\n"
       "func f(xs []int) {\n"
       "Loop:\n"
       "\tfor _, x := range xs {\n"
       "\t\tif x < 0 {\n"
       "\t\t\tbreak Loop\n"
       "\t\t}\n"
       "\t\tg(x)\n"
       "\t}\n"
       "\tdone()\n"
       "}\n",
       {"for@4", "if@5", "break@6", "call_expression@8", "call_expression@10"},
       {"0>1", "1>2 true", "1>3", "3>0", "0>4"}},
      {"c label before an if, a goto and a nested block that returns", Language::C, "f",
       "int f(int a) {\n"
       "retry:\n"
       "  if (a) {\n"
       "    a--;\n"
       "    goto retry;\n"
       "  }\n"
       "  {\n"
       "    return a;\n"
       "  }\n"
       "  g();\n"
       "}\n",
       {"if@3", "update_expression@4", "goto_statement@5", "return@8", "call_expression@10"},
       {"0>1 true", "1>2", "0>3", "2>0"}},
      {"c goto to an error label below reaches it; a label written twice is no target", Language::C, "f",
       "int f(int a) {\n"
       "  if (a)\n"
       "    goto err;\n"
       "  if (a > 1)\n"
       "    goto twice;\n"
       "  return 0;\n"
       "err:\n"
       "  undo();\n"
       "#ifdef X\n"
       "twice:\n"
       "  one();\n"
       "#else\n"
       "twice:\n"
       "  other();\n"
       "#endif\n"
       "  return -1;\n"
       "}\n",
       {"if@2", "goto_statement@3", "if@4", "goto_statement@5", "return@6", "call_expression@8",
        "preproc_ifdef@9", "call_expression@11", "call_expression@14", "return@16"},
       {"0>1 true", "0>2", "2>3 true", "2>4", "5>6", "6>7 true", "6>8 false", "7>9", "8>9", "1>5"}},
      {"c loop macro whose definition the file holds is a loop", Language::C, "f",
       "#define list_each(pos, head) \\\n\tfor (pos = (head)->next; pos != (head); pos = pos->next)\n"
       "int f(struct list *h) {\n"
       "  struct list *p;\n"
       "  list_each(p, h) {\n"
       "    if (p->v)\n"
       "      break;\n"
       "    g(p);\n"
       "  }\n"
       "  return 0;\n"
       "}\n",
       {"declaration@4", "while@5", "if@6", "break@7", "call_expression@8", "return@10"},
       {"0>1", "1>2", "2>3 true", "2>4", "4>1", "1>5", "3>5"}},
      {"c call with a block after it is a header's loop macro", Language::C, "f",
       "int f(struct sk_buff_head *q) {\n"
       "  struct sk_buff *skb;\n"
       "  skb_queue_walk(q, skb) {\n"
       "    g(skb);\n"
       "  }\n"
       "  h(q);\n"
       "  return 0;\n"
       "}\n",
       {"declaration@2", "while@3", "call_expression@4", "call_expression@6", "return@7"},
       {"0>1", "1>2", "2>1", "1>3", "3>4"}},
      {"c loop macro whose arguments run over two lines", Language::C, "f",
       "int f(struct list *h) {\n"
       "  list_for_each_entry_srcu(p, h, next,\n"
       "                           held(&s)) {\n"
       "    if (!p->v)\n"
       "      continue;\n"
       "  }\n"
       "  return 0;\n"
       "}\n",
       {"while@2", "if@4", "continue@5", "return@7"}, {"0>1", "1>2 true", "2>0", "1>0", "0>3"}},
      {"c header's loop macro over one indented statement, no braces", Language::C, "f",
       "int f(struct sk_buff_head *q) {\n"
       "  int n = 0;\n"
       "  skb_queue_walk(q, skb)\n"
       "    n += len(skb);\n"
       "  return n;\n"
       "}\n",
       {"declaration@2", "while@3", "assignment_expression@4", "return@5"}, {"0>1", "1>2", "2>1", "1>3"}},
      {"c do body closed by a header's while macro", Language::C, "f",
       "int f(struct task *t) {\n"
       "  struct task *p = t;\n"
       "  do {\n"
       "    if (g(p))\n"
       "      return 1;\n"
       "  } while_each_thread(t, p);\n"
       "  return 0;\n"
       "}\n",
       {"declaration@2", "do@3", "if@4", "return@5", "return@7"}, {"0>1", "1>2", "2>3 true", "2>1", "1>4"}},
      {"c call continuing an expression over lines is no loop", Language::C, "f",
       "int f(int a) {\n"
       "  int n = a +\n"
       "    g(a)\n"
       "      + h(a);\n"
       "  k(a)\n"
       "    ->v = 1;\n"
       "  return n;\n"
       "}\n",
       {"declaration@2", "assignment_expression@5", "return@7"}, {"0>1", "1>2"}},
      {"c macro a build defines otherwise is no loop", Language::C, "f",
       "#ifdef A\n"
       "#define each_two(p, h) for (p = h; p; p = p->next)\n"
       "#else\n"
       "#define each_two(p, h) walk(p, h)\n"
       "#endif\n"
       "void f(struct list *h) {\n"
       "  each_two(p, h) {\n"
       "    g(p);\n"
       "  }\n"
       "}\n",
       {"call_expression@7", "call_expression@8"}, {"0>1"}},
      {"c #ifdef in a body", Language::C, "f",
       "int f(int a) {\n"
       "#ifdef CONFIG_X\n"
       "  if (a)\n"
       "    return 1;\n"
       "  g();\n"
       "#else\n"
       "  h();\n"
       "#endif\n"
       "  return 0;\n"
       "}\n",
       {"preproc_ifdef@2", "if@3", "return@4", "call_expression@5", "call_expression@7", "return@9"},
       {"0>1 true", "1>2 true", "1>3", "0>4 false", "3>5", "4>5"}},
      {"c #if with an empty #elif: the #elif's path runs past it", Language::C, "f",
       "int f(int a) {\n"
       "#if X\n"
       "  return 1;\n"
       "#elif Y\n"
       "#endif\n"
       "  return 0;\n"
       "}\n",
       {"preproc_if@2", "return@3", "preproc_elif@4", "return@6"}, {"0>1 true", "0>2 false", "2>3"}},
      {"java synchronized body and a throw", Language::Java, "run",
       "class A {\n"
       "  void run() {\n"
       "    synchronized (this) { a(); }\n"
       "    throw new E();\n"
       "  }\n"
       "}\n",
       {"synchronized_statement@3", "method_invocation@3", "throw_statement@4"}, {"0>1", "1>2"}},
  };
  // Names and id numbering are covered by the test before this one, so here only blocks and edges
  // are compared.
  for (const FunctionCase& c : cases) {
    SCOPED_TRACE(c.what);
    cfg::FunctionCfg graph = only_graph(c.source, c.name, c.language);
    EXPECT_THAT(block_rows(graph), ElementsAreArray(c.blocks));
    // A raise or throw shows up as a block with no outgoing edge. In the first Python case block 1
    // has none, and the with statement is entered only from the if, by 0>2.
    EXPECT_THAT(edge_rows(graph), UnorderedElementsAreArray(c.edges));
  }
}

// A JavaScript case cut down to the statements of one function body; the test supplies the
// function around them, always named f.
struct ShapeCase {
  const char* what;
  const char* body;  // statements of a JavaScript function
  // Kinds only, in creation order, since most bodies sit on a single line and line numbers would
  // tell nothing apart.
  std::vector<std::string> labels;
  std::vector<std::string> edges;
};

// Each case ends up asking which blocks are left open after a statement, because those are the
// ones that get an edge to the next statement.
TEST(CfgBuilder, StatementShapesDecideWhereControlLeaves) {
  // An if without an else stays open itself, so "if (a) { b(); } z();" gives both 1>2 and 0>2.
  // With an else only the ends of the two arms stay open: when both arms are empty nothing does,
  // and z() is a block that no edge reaches. An empty finally closes a try in the same way. After
  // a return the next statement still becomes a block, again without an edge. A while is left
  // through its header alone: the last body statement goes back by 2>0 and the exit is 0>3.
  const ShapeCase cases[] = {
      {"if without else: the call and the if itself flow on", "if (a) { b(); } z();",
       {"if", "call_expression", "call_expression"}, {"0>1 true", "1>2", "0>2"}},
      {"then part ending in return: only the if flows on", "if (a) { return; } z();",
       {"if", "return", "call_expression"}, {"0>1 true", "0>2"}},
      {"empty then and else parts: nothing flows on", "if (a) {} else {} z();",
       {"if", "call_expression"}, {}},
      {"else-if chain: nested if blocks", "if (a) { b(); } else if (c) { d(); } z();",
       {"if", "call_expression", "if", "call_expression", "call_expression"},
       {"0>1 true", "0>2 false", "2>3 true", "1>4", "3>4", "2>4"}},
      {"try/catch/finally: both paths meet in finally", "try { a(); } catch (e) { b(); } finally { c(); } z();",
       {"try", "call_expression", "call_expression", "call_expression", "call_expression"},
       {"0>1", "0>2 throws", "1>3", "2>3", "3>4", "0>3 throws"}},
      {"empty finally: the try has no exits", "try { a(); } finally {} z();",
       {"try", "call_expression", "call_expression"}, {"0>1"}},
      {"return: the next statement is unreachable", "return; z();", {"return", "call_expression"}, {}},
      {"while loop: left only through its header", "while (a) { b(); c(); } z();",
       {"while", "call_expression", "call_expression", "call_expression"},
       {"0>1", "1>2", "2>0", "0>3"}},
      {"a comment is a block", "// note\nz();", {"comment", "call_expression"}, {"0>1"}},
      {"a statement the parser could not read keeps the runtime's kind", "a(); ) z();",
       {"call_expression", "ERROR", "call_expression"}, {"0>1", "1>2"}},
      {"a lone nested block is looked through", "{ a(); }", {"call_expression"}, {}},
      {"a nested block among statements runs in place", "a(); { return; } z();",
       {"call_expression", "return", "call_expression"}, {"0>1"}},
      {"a labelled loop is a loop", "outer: while (a) { continue outer; } z();",
       {"while", "continue", "call_expression"}, {"0>1", "0>2"}},
      {"a lambda inside a statement is not entered", "a(() => { if (x) { y(); } }); z();",
       {"call_expression", "call_expression"}, {"0>1"}},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The newline after the body keeps the closing brace out of reach of a // comment at the end
    // of a case. The first operand has to be a std::string, as two character pointers cannot be
    // added.
    std::string source = std::string("function f() {\n") + c.body + "\n}\n";
    cfg::FunctionCfg graph = only_graph(source, "f", Language::JavaScript);
    // Order matters here as well, since the edge rows below number the blocks by their place in
    // this list.
    EXPECT_THAT(block_labels(graph), ElementsAreArray(c.labels));
    EXPECT_THAT(edge_rows(graph), UnorderedElementsAreArray(c.edges));
  }
}

// Covers the cap in a flat function and in a nested one, and then nesting that makes no blocks,
// which the cap cannot cut short.
TEST(CfgBuilder, StopsAtThreeHundredBlocksPerFunction) {
  std::string source = "def big():\n";
  for (int i = 0; i < 400; ++i) source += "    step" + std::to_string(i) + "()\n";
  cfg::FunctionCfg graph = only_graph(source, "big", Language::Python);
  // Fatal on purpose: the lines below call front() and back(), which are undefined on an empty
  // vector.
  ASSERT_EQ(graph.blocks.size(), cfg::kMaxBlocksPerFunction);
  EXPECT_EQ(graph.blocks.front().id, "cfgblk:big:0");
  EXPECT_EQ(graph.blocks.back().id, "cfgblk:big:299");
  EXPECT_EQ(graph.blocks.back().line, 301u);  // the 300th statement
  // A straight run of 300 blocks has 299 links, so no edge may point at the 301st statement, which
  // has no block.
  EXPECT_EQ(graph.edges.size(), 299u);
  // The last edge has to end at the last kept block, not at an id beyond it.
  EXPECT_EQ(graph.edges.back().to, "cfgblk:big:299");

  // Nesting ends at the cap too, and deep nesting of blocks or ifs never
  // exhausts the stack.
  std::string nested = "function deep() {\n";
  // Each if would make a block, 2000 of them before x() is reached, so the cap has to stop the
  // descent and not just trim a finished list.
  for (int i = 0; i < 2000; ++i) nested += "if (a) {\n";
  nested += "x();\n";
  for (int i = 0; i < 2000; ++i) nested += "}\n";
  nested += "}\n";
  EXPECT_EQ(only_graph(nested, "deep", Language::JavaScript).blocks.size(), cfg::kMaxBlocksPerFunction);
  // Plain braces make no blocks, so the count never nears the cap and the builder has to get
  // through all 20000 levels to find x().
  std::string braces = "function braces() " + std::string(20000, '{') + "x();" + std::string(20000, '}');
  EXPECT_THAT(block_labels(only_graph(braces, "braces", Language::JavaScript)),
              ElementsAreArray({"call_expression"}));
}

// Overloads share a name, so the result is a list with one graph for each function that matches,
// in the order of the source.
TEST(CfgBuilder, OneGraphPerFunctionOfTheName) {
  std::string source =
      "class A {\n"
      "  void run() { a(); }\n"
      "  void run(int n) { if (n > 0) { b(); } }\n"
      "  void other() { c(); }\n"
      "}\n";
  // Called directly, because only_graph would report the second graph as a failure.
  auto graphs = cfg::build_function_cfg(source, "run", Language::Java);
  // Fatal, since the checks below index both graphs.
  ASSERT_EQ(graphs.size(), 2u);
  EXPECT_THAT(block_labels(graphs[0]), ElementsAreArray({"method_invocation"}));
  EXPECT_THAT(block_labels(graphs[1]), ElementsAreArray({"if", "method_invocation"}));
  // Numbering starts again at 0 in each graph, so overloads produce equal ids. A block id is
  // unique only within its own graph, and anything that merges the graphs of one name has to keep
  // them apart.
  EXPECT_EQ(graphs[0].blocks[0].id, "cfgblk:run:0");
  EXPECT_EQ(graphs[1].blocks[0].id, "cfgblk:run:0");
  EXPECT_TRUE(cfg::build_function_cfg(source, "missing", Language::Java).empty());
  // The whole name has to match; a prefix such as "ru" does not find run.
  EXPECT_TRUE(cfg::build_function_cfg(source, "ru", Language::Java).empty());
}

// A C++ method written in its class names itself with a field identifier
// before its parameters: it was found under its first parameter's name.
TEST(CfgBuilder, AMethodInItsClassIsFoundByItsOwnName) {
  // The parameter has a name of its own, limit, so that the two lookups below can tell the
  // method's name from its parameter's.
  const char* source =
      "class A {\n"
      "  int run(int limit) {\n"
      "    if (limit) return 1;\n"
      "    return 0;\n"
      "  }\n"
      "};\n";
  cfg::FunctionCfg graph = only_graph(source, "run", Language::Cpp);
  EXPECT_THAT(block_rows(graph), ElementsAreArray({"if@3", "return@3", "return@4"}));
  // The other half of the check: asking for the parameter's name must find no function.
  EXPECT_TRUE(cfg::build_function_cfg(source, "limit", Language::Cpp).empty());
}

// An unsupported language is answered with an empty list, the same answer as for a name that is
// not found, so a caller cannot tell the two apart from the result alone.
TEST(CfgBuilder, LanguagesWithoutATableGiveNothing) {
  // Each source defines an f with something in its body, so an empty result comes from the
  // language and not from a function that is absent. The Unknown case is plain JavaScript for the
  // same reason.
  struct Case {
    Language language;
    const char* source;
  } cases[] = {
      {Language::Bash, "f() {\n  if true; then echo a; fi\n}\n"},
      {Language::Swift, "func f() {\n  if a { b() }\n}\n"},
      {Language::Zig, "fn f() void {\n  if (a) b();\n}\n"},
      {Language::Haskell, "f x = if x then 1 else 2\n"},
      {Language::Unknown, "function f() { a(); }"},
  };
  // There is no trace in this loop, so the language name is streamed into the message to show
  // which case failed.
  for (const Case& c : cases)
    EXPECT_TRUE(cfg::build_function_cfg(c.source, "f", c.language).empty()) << parser::language_name(c.language);
}

}  // namespace
