// Def-use pairs through def_use_edges: a value flowing through assignments
// in several languages, the walk-order rules, nested functions, filtering and
// languages without a table.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "parse/dataflow/def_use.h"

namespace {

using parser::Language;
using ::testing::ElementsAreArray;

// "function: variable def>use" per pair.
std::vector<std::string> pair_rows(const std::vector<dataflow::DefUseEdge>& pairs) {
  std::vector<std::string> rows;
  // Rows keep the order in which the edges are returned, so the matchers below check that order
  // too. A function without a name gives a row that starts with the colon, such as `: y 3>3`.
  for (const auto& p : pairs)
    rows.push_back(p.function + ": " + p.variable + " " + std::to_string(p.def_line) + ">" +
                   std::to_string(p.use_line));
  return rows;
}

struct Case {
  const char* what;
  Language language;
  const char* source;
  // Expected rows in exact order, with lines counted from 1. They follow the uses as the walk
  // reaches them, not the definitions.
  std::vector<std::string> pairs;
};

TEST(DefUse, AValueFlowsThroughAssignments) {
  const Case cases[] = {
      {"python", Language::Python,
       "def f(src):\n    a = src\n    b = a\n    c = b\n    sink(c)\n",
       {"f: src 1>2", "f: a 2>3", "f: b 3>4", "f: c 4>5"}},
      {"javascript", Language::JavaScript,
       "function f(src) {\n  const a = src;\n  let b = a;\n  var c = b;\n  sink(c);\n}\n",
       {"f: src 1>2", "f: a 2>3", "f: b 3>4", "f: c 4>5"}},
      {"typescript", Language::TypeScript,
       "function f(src: string) {\n  const a: string = src;\n  let b = a;\n  b = b + a;\n  sink(b);\n}\n",
       {"f: src 1>2", "f: a 2>3", "f: b 3>4", "f: a 2>4", "f: b 4>5"}},
      {"go", Language::Go,
       "package m\nfunc f(src string) {\n\ta := src\n\tb := a\n\tvar c = b\n\tsink(c)\n}\n",
       {"f: src 2>3", "f: a 3>4", "f: b 4>5", "f: c 5>6"}},
      {"rust", Language::Rust,
       "fn f(src: &str) {\n    let a = src;\n    let b = a;\n    let c = b;\n    sink(c);\n}\n",
       {"f: src 1>2", "f: a 2>3", "f: b 3>4", "f: c 4>5"}},
      {"java", Language::Java,
       "class A {\n  void f(String src) {\n    String a = src;\n    String b = a;\n    sink(b);\n  }\n}\n",
       {"f: src 2>3", "f: a 3>4", "f: b 4>5"}},
      {"c", Language::C,
       "void f(int src) {\n  int a = src;\n  int b;\n  b = a;\n  sink(b);\n}\n",
       {"f: src 1>2", "f: a 2>4", "f: b 4>5"}},
      {"ruby", Language::Ruby,
       "def f(src)\n  a = src\n  b = a\n  sink(b)\nend\n",
       {"f: src 1>2", "f: a 2>3", "f: b 3>4"}},
      {"php: variable names keep their $", Language::Php,
       "<?php\nfunction f($src) {\n  $a = $src;\n  $b = $a;\n  sink($b);\n}\n",
       {"f: $src 2>3", "f: $a 3>4", "f: $b 4>5"}},
  };
  for (const Case& c : cases) {
    // The trace names the failing case, since all rows share the one assertion below.
    SCOPED_TRACE(c.what);
    EXPECT_THAT(pair_rows(dataflow::def_use_edges(c.source, c.language)), ElementsAreArray(c.pairs));
  }
}

// `with ... as fh` and `except E as err` bind their names to what comes
// before `as`: the uses in their bodies read those definitions.
TEST(DefUse, PythonWithAndExceptAliasesAreDefinitions) {
  const char* source =
      "def load(path):\n"
      "    with open(path) as fh, lock() as (a, b):\n"
      "        data = fh.read(a)\n"
      "    try:\n"
      "        return parse(data)\n"
      "    except ValueError as err:\n"
      "        log(err, b)\n";
  EXPECT_THAT(pair_rows(dataflow::def_use_edges(source, Language::Python)),
              ElementsAreArray({"load: path 1>2", "load: fh 2>3", "load: a 2>3", "load: data 3>5", "load: err 6>7",
                                "load: b 2>7"}));
}

// A C or C++ name declared through a pointer, reference, array or function
// pointer declarator is defined like a plain one: most kernel parameters
// are pointers (`struct mutex *lock`), and before this none of them had a
// definition. A method written in its class is found by its own name, not
// its first parameter's.
TEST(DefUse, NamesInsidePointerAndReferenceDeclaratorsAreDefined) {
  const Case cases[] = {
      {"c pointer, array and function pointer parameters, a pointer local", Language::C,
       "int f(struct mutex *lock, char buf[], void (*cb)(int n)) {\n"
       "  struct task *owner = lock->owner;\n"
       "  cb(buf[0]);\n"
       "  return owner != 0;\n"
       "}\n",
       {"f: lock 1>2", "f: cb 1>3", "f: buf 1>3", "f: owner 2>4"}},
      {"c++ reference parameter of a method in its class", Language::Cpp,
       "class A {\n"
       "  int size(const std::vector<int>& items, int* out) {\n"
       "    *out = items.size();\n"
       "    return *out;\n"
       "  }\n"
       "};\n",
       {"size: items 2>3", "size: out 2>3", "size: out 2>4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(pair_rows(dataflow::def_use_edges(c.source, c.language)), ElementsAreArray(c.pairs));
  }
  // The third argument selects a function by name. The method in the second case is `size`, so
  // asking for its parameter `items` must find no function.
  EXPECT_EQ(dataflow::def_use_edges(cases[1].source, Language::Cpp, "items").size(), 0u);
}

// Every Python parameter form is a definition, each on its own line of a
// signature over several lines; a tuple assignment defines each name.
TEST(DefUse, PythonParametersOfEveryFormAndTupleTargets) {
  const char* source =
      "def runcode(self,\n"              // 1
      "            code: CodeType,\n"     // 2
      "            *args,\n"              // 3
      "            limit: int = 3,\n"     // 4
      "            **kwargs):\n"          // 5
      "    command, sts = code, args\n"   // 6
      "    run(command, sts, limit, kwargs)\n";  // 7
  EXPECT_THAT(pair_rows(dataflow::def_use_edges(source, Language::Python)),
              ElementsAreArray({"runcode: code 2>6", "runcode: args 3>6", "runcode: command 6>7", "runcode: sts 6>7",
                                "runcode: limit 4>7", "runcode: kwargs 5>7"}));
}

TEST(DefUse, WalkOrderDecidesWhichDefinitionAUseReads) {
  const Case cases[] = {
      {"a use on the right reads the previous definition", Language::Python,
       "def f():\n    x = 1\n    y = x + 1\n    x = y\n",
       {"f: x 2>3", "f: y 3>4"}},
      {"a compound assignment reads before it redefines", Language::Python,
       "def f():\n    x = 1\n    x += 2\n    return x\n",
       {"f: x 2>3", "f: x 3>4"}},
      {"a compound operator reads its target where the grammar has one assignment kind", Language::Go,
       "package m\nfunc f(xs []int) int {\n\ttotal := 0\n\tfor _, v := range xs {\n\t\ttotal += v\n\t}\n"
       "\treturn total\n}\n",
       {"f: xs 2>4", "f: total 3>5", "f: v 4>5", "f: total 5>7"}},
      {"each name of a var line and a select case's receive are defined", Language::Go,
       "package m\nfunc f(ch chan int) int {\n\tvar a, b int\n\tselect {\n\tcase v := <-ch:\n\t\treturn v + a + b\n\t}\n"
       "\treturn 0\n}\n",
       {"f: ch 2>5", "f: v 5>6", "f: a 3>6", "f: b 3>6"}},
      {"a type switch's name is defined for its cases", Language::Go,
       "package m\nfunc f(v any) int {\n\tswitch x := v.(type) {\n\tcase int:\n\t\treturn x\n\t}\n\treturn 0\n}\n",
       {"f: v 2>3", "f: x 3>5"}},
      {"the same in Java, and a plain `=` reads nothing of its target", Language::Java,
       "class C {\n  int h(int x) {\n    int s = 0;\n    s += x;\n    s = x;\n    return s;\n  }\n}\n",
       {"h: s 3>4", "h: x 2>4", "h: x 2>5", "h: s 5>6"}},
      {"a catch parameter is defined before its block reads it", Language::Java,
       "class C {\n  void h() {\n    try {\n      run();\n    } catch (IOException e) {\n      log(e);\n    }\n  }\n}\n",
       {"h: e 5>6"}},
      {"a redeclaration's initial value reads the earlier declaration", Language::JavaScript,
       "function f() {\n  var x = 1;\n  var x = x + 1;\n  g(x);\n}\n",
       {"f: x 2>3", "f: x 3>4"}},
      {"the object of a member access is a use, the member is not", Language::Python,
       "def f():\n    a = 1\n    b = 2\n    a.b\n",
       {"f: a 2>4"}},
      {"a keyword argument's name is not a use", Language::Python,
       "def g():\n    f = 1\n    k = 2\n    v = 3\n    f(k=v)\n",
       {"g: f 2>5", "g: v 4>5"}},
      {"a loop variable is defined after the iterated value is read", Language::Python,
       "def f(xs):\n    for i in xs:\n        print(i)\n",
       {"f: xs 1>2", "f: i 2>3"}},
      {"tuple targets define each name; a pair is kept once", Language::Python,
       "def f():\n    a, b = 1, 2\n    g(a, a, b)\n",
       {"f: a 2>3", "f: b 2>3"}},
      {"a starred target defines its name", Language::Python,
       "def f(xs):\n    *head, tail = xs\n    g(head, tail)\n",
       {"f: xs 1>2", "f: head 2>3", "f: tail 2>3"}},
      {"destructuring, its defaults and a catch parameter define names; a shorthand property reads one",
       Language::JavaScript,
       "function f(obj, list) {\n  const { a, b: c, ...r } = obj;\n  const [x, y = a] = list;\n  try {\n"
       "    g(c, r, x, y);\n  } catch (err) {\n    h(err, { a });\n  }\n}\n",
       {"f: obj 1>2", "f: list 1>3", "f: a 2>3", "f: c 2>5", "f: r 2>5", "f: x 3>5", "f: y 3>5", "f: err 6>7",
        "f: a 2>7"}},
      {"a parameter's default leaves its name defined", Language::JavaScript,
       "function p(n = 1, { m } = {}) {\n  return n + m;\n}\n",
       {"p: n 1>2", "p: m 1>2"}},
      {"a destructured parameter defines each name on its own line", Language::JavaScript,
       "function q({ a, b: c,\n    d = 1 }, [e]) {\n  return a + c + d + e;\n}\n",
       {"q: a 1>3", "q: c 1>3", "q: d 2>3", "q: e 2>3"}},
      {"a use before any definition pairs with nothing", Language::Python,
       "def f():\n    g(x)\n    x = 1\n",
       {}},
      {"a loop's else runs after its body and reads what the loop defined", Language::Python,
       "def f(xs):\n    for i in xs:\n        pass\n    else:\n        g(i)\n",
       {"f: xs 1>2", "f: i 2>5"}},
      {"an assignment expression defines its name after reading its value", Language::Python,
       "def f(xs):\n    if (n := len(xs)) > 1:\n        return n\n",
       {"f: xs 1>2", "f: n 2>3"}},
      {"a comprehension's variable is its own, bound before its element reads it", Language::Python,
       "def f(xs):\n    x = 0\n    ys = [x * 2\n          for x in xs if x]\n    return x, ys\n",
       {"f: xs 1>4", "f: x 4>4", "f: x 4>3", "f: x 2>5", "f: ys 3>5"}},
      {"nested functions are analysed on their own; a lambda has no name", Language::Python,
       "def outer():\n    x = 1\n    g = lambda y: y + x\n    return g\n",
       {"outer: g 3>4", ": y 3>3"}},
  };
  // ElementsAreArray also accepts the empty list, so the case with a use before any definition
  // passes just when no pair at all is returned.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(pair_rows(dataflow::def_use_edges(c.source, c.language)), ElementsAreArray(c.pairs));
  }
}

TEST(DefUse, AFunctionNameFiltersExactly) {
  const std::string source =
      "def a(p):\n    return p\n\ndef ab(q):\n    return q\n";
  // Naming `ab` must leave out the pair of `a`, which would be `a: p 1>2`.
  EXPECT_THAT(pair_rows(dataflow::def_use_edges(source, Language::Python, "ab")), ElementsAreArray({"ab: q 4>5"}));
  // An unknown function name gives an empty result rather than an error or a fall back to all
  // functions.
  EXPECT_TRUE(dataflow::def_use_edges(source, Language::Python, "missing").empty());
  // With the name left out both functions are analysed, and each adds one pair.
  EXPECT_EQ(dataflow::def_use_edges(source, Language::Python).size(), 2u);
}

TEST(DefUse, LanguagesWithoutATableGiveNothing) {
  // These sources do contain parameters and reads, so an empty result comes from the language and
  // not from the text. The Unknown case holds Python code that would give `f: x 1>2` if it were
  // passed as Python.
  const std::pair<Language, const char*> cases[] = {
      {Language::Haskell, "f x = let y = x in y\n"},
      {Language::Julia, "function f(x)\n  y = x\n  y\nend\n"},
      {Language::Elixir, "def f(x) do\n  y = x\n  y\nend\n"},
      {Language::Astro, "---\nconst x = 1;\n---\n"},
      {Language::Unknown, "def f(x):\n    return x\n"},
  };
  // The language name is added to the message because the loop sets no trace.
  for (const auto& [language, source] : cases)
    EXPECT_TRUE(dataflow::def_use_edges(source, language).empty()) << parser::language_name(language);
}

TEST(DefUse, DeepNestingDoesNotExhaustTheStack) {
  // The x on the right sits inside 5000 nested parentheses. A walk that used one stack frame or
  // more per syntax level would go thousands of frames deep to reach it.
  std::string source = "def f(x):\n    y = " + std::string(5000, '(') + "x" + std::string(5000, ')') + "\n    return y\n";
  // The innermost x must still be found, so giving up at a depth limit would fail here as well:
  // the pair `f: x 1>2` would be lost.
  EXPECT_THAT(pair_rows(dataflow::def_use_edges(source, Language::Python)),
              ElementsAreArray({"f: x 1>2", "f: y 2>3"}));
}

}  // namespace
