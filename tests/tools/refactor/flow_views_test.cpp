// The flow views on indexed fixtures: the slice example with its control
// line, the data-flow and control-flow texts, languages without a view,
// ambiguous names, and the property graph's sections.
#include "tools/refactor/flow_views.h"

#include <sstream>

#include <gtest/gtest.h>

#include "tools/refactor/refactor_fixture.h"

namespace {

using namespace handlers_refactor;
using refactor_testing::RefactorFixture;

// The numbers of a slice's data lines (not the conditions marked with ↳).
std::vector<int> data_lines(const std::string& slice) {
  std::vector<int> got;
  const size_t listed = slice.find("\nContributing");
  if (listed == std::string::npos) return got;
  std::istringstream rows(slice.substr(listed));
  for (std::string row; std::getline(rows, row);)
    if (row.size() > 9 && row.starts_with("  ") && row[2] == ' ') got.push_back(std::stoi(row.substr(3, 6)));
  return got;
}

// One question to code_slice and the data lines its answer should hold.
struct SliceCase {
  const char* name;
  const char* variable;
  int line;
  std::vector<int> lines;
};

void expect_slices(RefactorFixture& fx, std::initializer_list<SliceCase> cases) {
  for (const SliceCase& c : cases) {
    auto r = fx.call(handle_code_slice, {{"name", c.name}, {"variable", c.variable}, {"line", c.line}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(data_lines(*r), c.lines) << c.variable << "\n" << *r;
  }
}

const std::string kSliceSource =
    "// header\n\n\n\n\n\n\n\n\n"
    "function f(cfg, flag, bonus) {\n"
    "  const base = cfg.rate;\n"
    "  let total = base * 2;\n"
    "  if (flag) {\n"
    "    total += bonus;\n"
    "  }\n"
    "  return total;\n"
    "}\n";

TEST(FlowViews, SliceExample) {
  RefactorFixture fx({{"src/f.ts", kSliceSource}}, true);
  auto r = fx.call(handle_code_slice, {{"name", "f"}, {"variable", "total"}, {"line", 16}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r,
            "\U0001f52a SLICE \u2014 variable `total` at src/f.ts:16 inside `f`\n"
            "  function span: lines 10..17 (8 lines)\n"
            "\nContributing lines (4 of 8 in function \u2014 50%):\n"
            "       11:   const base = cfg.rate;\n"
            "       12:   let total = base * 2;\n"
            "  \u21b3    13:   if (flag) {\n"
            "       14:     total += bonus;\n");
  for (const nlohmann::json& line : {nlohmann::json("12"), nlohmann::json(-3), nlohmann::json(12.5)})
    EXPECT_EQ(fx.call(handle_code_slice, {{"name", "f"}, {"variable", "x"}, {"line", line}}).error(), "Missing line");
  EXPECT_EQ(fx.call(handle_code_slice, {{"name", "f"}, {"variable", "x"}, {"line", 0}}).error(),
            "Line 0 is outside function 'f' span (lines 10..17).");
  EXPECT_EQ(fx.call(handle_code_slice, {{"name", "g"}, {"variable", "x"}, {"line", 1}}).error(), "Function 'g' not found.");
}

// A tuple assignment defines each of its names (run_cgi's
// "command, sts = ..." in http/server.py).
TEST(FlowViews, SliceThroughATupleAssignment) {
  RefactorFixture fx({{"cgi.py",
                       "def run(query):\n"
                       "    command, sts = query.split(), 0\n"
                       "    args = [command]\n"
                       "    return args\n"}},
                     true);
  auto r = fx.call(handle_code_slice, {{"name", "run"}, {"variable", "args"}, {"line", 4}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_NE(r->find("        2:     command, sts = query.split(), 0\n"), std::string::npos) << *r;
  EXPECT_NE(r->find("        3:     args = [command]\n"), std::string::npos) << *r;
}

// An if or a loop controls only the lines of its own block: a later
// statement at the same depth ends it (werkzeug's MultiDict.pop showed both
// ifs above its try as deciding rv).
TEST(FlowViews, SliceControlLinesHeadTheBlockHoldingTheLine) {
  RefactorFixture fx({{"m.py",
                       "def pop(self, key):\n"
                       "    if key is None:\n"
                       "        return self.last()\n"
                       "    for k in self.keys:\n"
                       "        check(k)\n"
                       "    try:\n"
                       "        rv = self[key]\n"
                       "    except KeyError:\n"
                       "        if self.strict:\n"
                       "            rv = None\n"
                       "        elif key:\n"
                       "            rv = key\n"
                       "    return rv\n"}},
                     true);
  auto r = fx.call(handle_code_slice, {{"name", "pop"}, {"variable", "rv"}, {"line", 13}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->substr(r->find("\nContributing")),
            "\nContributing lines (5 of 13 in function \u2014 38%):\n"
            "        7:         rv = self[key]\n"
            "  \u21b3     9:         if self.strict:\n"
            "       10:             rv = None\n"
            "  \u21b3    11:         elif key:\n"
            "       12:             rv = key\n");
}

// What feeds a value, and what no longer can: a plain assignment above
// the asked line in its own block hides the earlier ones (not `+=`, not one
// in a branch), a loop's and a `with`'s targets, a nested tuple's names
// and a nested def are definitions, and an attribute's name (`tree.body`)
// is no variable read.
TEST(FlowViews, SliceFollowsOnlyTheValuesThatReachTheLine) {
  RefactorFixture fx({{"m.py",
                       "def run(items, tree, path):\n"
                       "    s = 1\n"
                       "    k, s = 0, 2\n"
                       "    t = s\n"
                       "    n = 0\n"
                       "    n += len(items)\n"
                       "    if items:\n"
                       "        n = 5\n"
                       "    total = n\n"
                       "    for item in items:\n"
                       "        last = item\n"
                       "    with open(path) as handle:\n"
                       "        text = handle.read()\n"
                       "    body = 3\n"
                       "    first = tree.body[0]\n"
                       "    mask, (reader, writer) = tree.events, tree.data\n"
                       "    def finish(key):\n"
                       "        return key\n"
                       "    done = finish(reader)\n"
                       "    return t, total, last, text, first, done\n"}},
                     true);
  expect_slices(fx, {{"run", "t", 20, {3, 4}},
                     {"run", "total", 20, {5, 6, 8, 9}},
                     {"run", "last", 20, {10, 11}},
                     {"run", "text", 20, {12, 13}},
                     {"run", "first", 20, {15}},
                     {"run", "done", 20, {16, 17, 19}}});
}

// A line that continues a statement or a string above it assigns nothing:
// a multi-line signature's defaults (click's `stream: ... = None,`), a
// call's keyword argument, a docstring's text; a callback's body inside a
// call's brackets still holds statements. The value's later lines are
// read too, all but a keyword argument's own name.
TEST(FlowViews, SliceReadsNoAssignmentInsideBracketsOrStrings) {
  RefactorFixture fx({{"m.py",
                       "def wrap(\n"
                       "    text,\n"
                       "    width: int = 79,\n"
                       "    sep: str = None,\n"
                       "):\n"
                       "    \"\"\"Wraps text (at 'width').\n"
                       "    width = the column\n"
                       "    \"\"\"\n"
                       "    if sep is None:\n"
                       "        sep = \"-\"\n"
                       "    n = len(text)\n"
                       "    out = fmt(width,\n"
                       "              sep=n)\n"
                       "    return sep.join(out), n\n"},
                      {"src/run.ts",
                       "export function run(items: number[]) {\n"
                       "  let total = 0;\n"
                       "  items.forEach((item) => {\n"
                       "    total = item;\n"
                       "  });\n"
                       "  return total;\n"
                       "}\n"}},
                     true);
  expect_slices(fx, {{"wrap", "sep", 14, {10}}, {"wrap", "out", 14, {11, 12}}, {"wrap", "n", 14, {11}},
                     {"run", "total", 6, {2, 4}}});
}

// Each target of a chained assignment is defined (click's
// `self.obj = rv = object_type()`), and so is one in the body a Python
// compound statement holds on its own line, which runs only sometimes.
TEST(FlowViews, SliceReadsChainedAndOneLineAssignments) {
  RefactorFixture fx({{"m.py",
                       "def cache(self, env, now=None):\n"
                       "    if now is None: now = stamp()\n"
                       "    self.obj = rv = make(env)\n"
                       "    h1 = h2 = None\n"
                       "    for c in env: h2 = c\n"
                       "    return now, rv, h1, h2\n"}},
                     true);
  expect_slices(fx, {{"cache", "now", 6, {2}}, {"cache", "rv", 6, {3}}, {"cache", "h1", 6, {4}},
                     {"cache", "h2", 6, {4, 5}}});
}

// An assignment in an arm of an if chain is all that reaches past it when
// the chain has an `else` and every other arm leaves (http.cookiejar's
// iso2time: `else: return None`; importlib's `_calc___package__`, whose
// `if` and `elif` return); without an `else` the old value still falls
// through.
TEST(FlowViews, SliceHidesValuesThatOnlyALeavingArmBypasses) {
  RefactorFixture fx({{"m.py",
                       "def stamp(text):\n"
                       "    day, mon = None, None\n"
                       "    m = match(text)\n"
                       "    if m is not None:\n"
                       "        day, mon = m.groups()\n"
                       "    else:\n"
                       "        return None\n"
                       "    when = day\n"
                       "    if text:\n"
                       "        mon = 1\n"
                       "    elif m:\n"
                       "        raise ValueError(m)\n"
                       "    if when:\n"
                       "        day = 2\n"
                       "    elif m:\n"
                       "        pass\n"
                       "    else:\n"
                       "        return 0\n"
                       "    return when, mon, day\n"},
                      {"p.py",
                       "def package_of(spec, given):\n"
                       "    package = given\n"
                       "    if given is not None:\n"
                       "        return given\n"
                       "    elif spec is not None:\n"
                       "        raise ValueError(spec)\n"
                       "    else:\n"
                       "        package = spec.name\n"
                       "    return package\n"}},
                     true);
  expect_slices(fx, {{"stamp", "when", 19, {3, 5, 8}}, {"stamp", "mon", 19, {3, 5, 10}},
                     {"stamp", "day", 19, {3, 5, 14}}, {"package_of", "package", 9, {8}}});
}

// A line in the `else` of an if chain is reached by nothing its `if` or
// `elif` branches set; a loop's `else` follows its body, which may reach it.
TEST(FlowViews, SliceLeavesOutTheOtherBranchesOfAnIfChain) {
  RefactorFixture fx({{"m.py",
                       "def pick(key, items):\n"
                       "    seen = set()\n"
                       "    if key is None:\n"
                       "        for element in items:\n"
                       "            seen.add(element)\n"
                       "    elif key:\n"
                       "        element = key\n"
                       "    else:\n"
                       "        for element in reversed(items):\n"
                       "            seen.add(element)\n"
                       "    for last in items:\n"
                       "        pass\n"
                       "    else:\n"
                       "        print(last)\n"}},
                     true);
  struct Case {
    const char* variable;
    int line;
    const char* want;
    const char* other;
  };
  const Case cases[] = {
      {"element", 10, "        9:         for element in reversed(items):\n", "        4:"},
      {"last", 14, "       11:     for last in items:\n", nullptr},
  };
  for (const Case& c : cases) {
    auto r = fx.call(handle_code_slice, {{"name", "pick"}, {"variable", c.variable}, {"line", c.line}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_NE(r->find(c.want), std::string::npos) << *r;
    if (c.other) {
      EXPECT_EQ(r->find(c.other), std::string::npos) << *r;
      EXPECT_EQ(r->find("        7:"), std::string::npos) << *r;
    }
  }
}

TEST(FlowViews, AmbiguousNamesListEveryDefinition) {
  RefactorFixture fx({{"src/a.py", "\n\n\n\ndef f():\n    return 1\n"}, {"src/b.py", "\n\n\n\n\n\n\n\n\ndef f():\n    return 2\n"}},
                     true);
  auto r = fx.call(handle_code_dataflow, {{"symbol", "f"}});
  EXPECT_EQ(r.error(), "Function 'f' is defined in 2 files. Pass `from`:\n  - ./src/a.py:5\n  - ./src/b.py:10");
  EXPECT_TRUE(fx.call(handle_code_cfg, {{"name", "f"}, {"from", "./src/b.py"}}));
  EXPECT_EQ(fx.call(handle_code_cfg, {{"symbol", 3}, {"name", "f"}}).error(), "Missing symbol");
}

// A method of each class in one file: naming the file again cannot tell
// them apart, a line inside one does, in every flow view.
TEST(FlowViews, NamesakesInOneFileArePickedByALineInside) {
  const std::string two_classes =
      "class A:\n    def run(self, a):\n        x = a\n        return x\n\n"
      "class B:\n    def run(self, b):\n        if b:\n            return 1\n        return b\n";
  RefactorFixture fx({{"m.py", two_classes}, {"n.py", "def run(c):\n    return c\n"}}, true);
  EXPECT_EQ(fx.call(handle_code_cfg, {{"symbol", "run"}, {"from", "m.py"}}).error(),
            "Function 'run' is defined 2 times in 1 file(s). Pass `line` (a line inside the one you mean):\n"
            "  - ./m.py:2\n  - ./m.py:7");
  auto cfg = fx.call(handle_code_cfg, {{"symbol", "run"}, {"from", "m.py"}, {"line", 8}});
  ASSERT_TRUE(cfg) << cfg.error();
  EXPECT_NE(cfg->find("  if@L8 --TRUE_BRANCH--> return@L9\n"), std::string::npos) << *cfg;
  auto flow = fx.call(handle_code_dataflow, {{"symbol", "run"}, {"from", "m.py"}, {"line", 3}});
  ASSERT_TRUE(flow) << flow.error();
  EXPECT_NE(flow->find("  a: def L2 -> use L3\n"), std::string::npos) << *flow;
  auto cpg = fx.call(handle_code_cpg, {{"symbol", "run"}, {"from", "m.py"}, {"line", 9}});
  ASSERT_TRUE(cpg) << cpg.error();
  EXPECT_NE(cpg->find("return@L9 depends-on if@L8"), std::string::npos) << *cpg;
  // code_slice's own line picks the definition.
  auto slice = fx.call(handle_code_slice, {{"name", "run"}, {"from", "m.py"}, {"variable", "x"}, {"line", 4}});
  ASSERT_TRUE(slice) << slice.error();
  EXPECT_NE(slice->find("        3:         x = a\n"), std::string::npos) << *slice;
  // A line alone does not choose between files, and a line outside every
  // definition or no line number at all is refused.
  EXPECT_TRUE(fx.call(handle_code_cfg, {{"symbol", "run"}, {"line", 2}}).error().starts_with(
      "Function 'run' is defined in 2 files. Pass `from`:\n  - ./m.py:2\n  - ./n.py:1"));
  EXPECT_TRUE(fx.call(handle_code_cfg, {{"symbol", "run"}, {"from", "m.py"}, {"line", 5}})
                  .error()
                  .starts_with("No definition of 'run' spans line 5. Its definitions:\n  - ./m.py:2\n"));
  for (const nlohmann::json& line : {nlohmann::json(0), nlohmann::json(-2), nlohmann::json("8")})
    EXPECT_EQ(fx.call(handle_code_dataflow, {{"symbol", "run"}, {"from", "m.py"}, {"line", line}}).error(),
              "`line` must be a line number (1 or more).");
}

// A second name given in a class body (importlib's `is_dir = is_file`)
// is no definition of its own: the name means the one def that has a
// body, as code_get shows it; two defs with bodies still ask for a line.
// A name that is only a second name (`top_alias = top`) shows the def it
// is bound to.
TEST(FlowViews, ASecondNameLeavesTheOneDefinitionItsName) {
  RefactorFixture fx({{"m.py",
                       "class P:\n    def is_file(self):\n        return True\n\n    is_dir = is_file\n\n"
                       "class Q:\n    def is_dir(self):\n        if self:\n            return 1\n        return 0\n\n"
                       "    def is_file(self):\n        return False\n\n\n"
                       "def top(a):\n    if a:\n        return 1\n    return 2\n\n\ntop_alias = top\n"}},
                     true);
  auto bound = fx.call(handle_code_cfg, {{"symbol", "top_alias"}, {"from", "m.py"}});
  ASSERT_TRUE(bound) << bound.error();
  EXPECT_NE(bound->find("  if@L18 --TRUE_BRANCH--> return@L19\n"), std::string::npos) << *bound;
  for (auto handler : {handle_code_cfg, handle_code_cpg, handle_code_dataflow}) {
    auto r = fx.call(handler, {{"symbol", "is_dir"}, {"from", "m.py"}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_NE(r->find("L9"), std::string::npos) << *r;
  }
  auto slice = fx.call(handle_code_slice, {{"name", "is_dir"}, {"from", "m.py"}, {"variable", "self"}, {"line", 9}});
  EXPECT_TRUE(slice) << slice.error();
  EXPECT_EQ(fx.call(handle_code_cfg, {{"symbol", "is_file"}, {"from", "m.py"}}).error(),
            "Function 'is_file' is defined 2 times in 1 file(s). Pass `line` (a line inside the one you mean):\n"
            "  - ./m.py:2\n  - ./m.py:13");
}

TEST(FlowViews, DataFlowAndControlFlowTexts) {
  RefactorFixture fx({{"m.py", "def g(a):\n    x = a + 1\n    if x > 2:\n        x = 0\n    return x\n"},
                      {"s.sh", "run() {\n  local v=1\n  echo $v\n}\n"}},
                     true);
  auto flow = fx.call(handle_code_dataflow, {{"symbol", "g"}});
  ASSERT_TRUE(flow) << flow.error();
  EXPECT_TRUE(flow->starts_with("Data-flow (def-use) for `g` in m.py:\n")) << *flow;
  // x is assigned again at line 4; the return reads that value, not line 2's.
  EXPECT_EQ(flow->substr(flow->find('\n') + 1),
            "  a: def L1 -> use L2\n  x: def L2 -> use L3\n  x: def L4 -> use L5\n"
            "2 variable(s), 3 def-use edge(s).\n");
  auto cfg = fx.call(handle_code_cfg, {{"symbol", "g"}});
  ASSERT_TRUE(cfg) << cfg.error();
  EXPECT_TRUE(cfg->starts_with("Control-flow (CFG) for `g` in m.py:\nBlocks (")) << *cfg;
  EXPECT_NE(cfg->find("--TRUE_BRANCH--> "), std::string::npos) << *cfg;
  auto bash = fx.call(handle_code_cfg, {{"symbol", "run"}});
  ASSERT_TRUE(bash) << bash.error();
  EXPECT_EQ(*bash, "control-flow not yet supported for Bash ('s.sh').");
}

// On a configured C tree a function's flow is the one its build compiles:
// no block for a conditional the configuration decides, nothing of the
// branch it leaves out; a test it cannot decide stays a block of its own.
TEST(FlowViews, ControlFlowOfAConfiguredTreeIsTheBuildsBranch) {
  RefactorFixture fx({{"include/generated/autoconf.h", "#define CONFIG_X 1\n"},
                      {"a.c",
                       "int f(int a) {\n"
                       "#ifdef CONFIG_X\n"
                       "  if (a)\n"
                       "    return 1;\n"
                       "#else\n"
                       "  g();\n"
                       "#endif\n"
                       "#ifdef OTHER\n"
                       "  h();\n"
                       "#endif\n"
                       "  return 0;\n"
                       "}\n"}},
                     true);
  auto cfg = fx.call(handle_code_cfg, {{"symbol", "f"}});
  ASSERT_TRUE(cfg) << cfg.error();
  EXPECT_NE(cfg->find("  if@L3 "), std::string::npos) << *cfg;
  EXPECT_EQ(cfg->find("@L2 "), std::string::npos) << *cfg;
  EXPECT_EQ(cfg->find("@L6 "), std::string::npos) << *cfg;
  EXPECT_NE(cfg->find("  preproc_ifdef@L8 "), std::string::npos) << *cfg;
  EXPECT_NE(cfg->find("  if@L3 --FLOWS_TO--> preproc_ifdef@L8"), std::string::npos) << *cfg;
}

// A function the syntax leaves nameless and a binding names (an arrow
// function in a const, a CommonJS function expression) has its flows too;
// a nameless function around the symbol's own lines is not taken for it.
TEST(FlowViews, FunctionsBoundToANameHaveTheirFlows) {
  RefactorFixture fx({{"a.ts",
                       "export const add = (a: number): number => {\n  const b = a + 1;\n  if (b > 2) {\n"
                       "    return b;\n  }\n  return a;\n};\n"},
                      {"u.js",
                       "module.exports = function (app) {\n  var unused = 1;\n"
                       "  exports.twice = function (x) {\n    var y = x * 2;\n    return y;\n  };\n};\n"}},
                     true);
  auto flow = fx.call(handle_code_dataflow, {{"symbol", "add"}});
  ASSERT_TRUE(flow) << flow.error();
  EXPECT_EQ(*flow, "Data-flow (def-use) for `add` in a.ts:\n  a: def L1 -> use L2, L6\n  b: def L2 -> use L3, L4\n"
                   "2 variable(s), 4 def-use edge(s).\n");
  auto cfg = fx.call(handle_code_cfg, {{"symbol", "add"}});
  ASSERT_TRUE(cfg) << cfg.error();
  EXPECT_NE(cfg->find("  if@L3 \u2014 cfgblk:add:1\n"), std::string::npos) << *cfg;
  EXPECT_NE(cfg->find("  if@L3 --TRUE_BRANCH--> return@L4\n"), std::string::npos) << *cfg;
  auto cpg = fx.call(handle_code_cpg, {{"symbol", "add"}});
  ASSERT_TRUE(cpg) << cpg.error();
  EXPECT_NE(cpg->find("\nCONTROL FLOW (4 blocks, 3 edges):\n"), std::string::npos) << *cpg;
  EXPECT_NE(cpg->find("\nDATA FLOW (def-use, 4):\n"), std::string::npos) << *cpg;

  auto twice = fx.call(handle_code_cfg, {{"symbol", "twice"}});
  ASSERT_TRUE(twice) << twice.error();
  EXPECT_NE(twice->find("Blocks (2):\n  variable_declaration@L4"), std::string::npos) << *twice;
  auto twice_flow = fx.call(handle_code_dataflow, {{"symbol", "twice"}});
  ASSERT_TRUE(twice_flow) << twice_flow.error();
  EXPECT_NE(twice_flow->find("  y: def L4 -> use L5\n"), std::string::npos) << *twice_flow;
}

// Names bound where no plain assignment is: a comprehension's x is its own,
// a loop's else reads what the loop left; JavaScript's destructuring and
// catch parameter define theirs.
TEST(FlowViews, DataflowOfBindingsBeyondAssignments) {
  struct Case {
    const char* file;
    const char* source;
    const char* symbol;
    const char* flow;
  };
  const Case cases[] = {
      {"m.py", "def pick(xs):\n    x = 0\n    ys = [x for x in xs]\n    for y in ys:\n        pass\n"
               "    else:\n        return x, y\n",
       "pick",
       "Data-flow (def-use) for `pick` in m.py:\n  xs: def L1 -> use L3\n  x: def L2 -> use L7\n"
       "  x: def L3 -> use L3\n  ys: def L3 -> use L4\n  y: def L4 -> use L7\n4 variable(s), 5 def-use edge(s).\n"},
      {"u.js", "function load(opts) {\n  const { path, ...rest } = opts;\n  try {\n    return read(path, rest);\n"
               "  } catch (err) {\n    return err;\n  }\n}\n",
       "load",
       "Data-flow (def-use) for `load` in u.js:\n  opts: def L1 -> use L2\n  path: def L2 -> use L4\n"
       "  rest: def L2 -> use L4\n  err: def L5 -> use L6\n4 variable(s), 4 def-use edge(s).\n"},
      // An arrow bound to a name is found by its lines, the arrow inside it
      // left to itself.
      {"k.ts", "export const make = (n: number) => {\n  const fn = (m: number) => m + n;\n  return fn(n);\n};\n", "make",
       "Data-flow (def-use) for `make` in k.ts:\n  fn: def L2 -> use L3\n  n: def L1 -> use L3\n"
       "2 variable(s), 2 def-use edge(s).\n"},
      // The arrow's x is the arrow's own, not run's.
      {"r.js", "function run() {\n  return [1, 2].map((x) => x + 1);\n}\n", "run",
       "No intra-function data-flow (def-use) edges found for `run` in r.js (lines 1..3)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RefactorFixture fx({{c.file, c.source}}, true);
    auto flow = fx.call(handle_code_dataflow, {{"symbol", c.symbol}});
    ASSERT_TRUE(flow) << flow.error();
    EXPECT_EQ(*flow, c.flow);
  }
}

TEST(FlowViews, PropertyGraphSections) {
  RefactorFixture fx({{"m.py", "def h(a):\n    if a:\n        print(a)\n    return len(a)\n"}}, true);
  auto r = fx.call(handle_code_cpg, {{"symbol", "h"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->starts_with("Code Property Graph \u2014 `h` [Python]\n\nCALLS (")) << *r;
  EXPECT_NE(r->find("\nCONTROL FLOW ("), std::string::npos) << *r;
  EXPECT_NE(r->find("\nDATA FLOW (def-use, "), std::string::npos);
  EXPECT_NE(r->find(" depends-on if@L2\n"), std::string::npos) << *r;

  CodePropertyGraph haskell = build_cpg("go", parser::Language::Haskell, "go x = x", {});
  EXPECT_EQ(render_cpg(haskell),
            "Code Property Graph \u2014 `go` [Haskell]\n"
            "  (CFG/DFG not yet supported for Haskell \u2014 showing call graph only)\n"
            "\nCALLS (0):\n  (none)\n\nCONTROL FLOW: (none)\n\nDATA FLOW (def-use, 0):\n  (none)\n"
            "\nCONTROL DEPENDENCE (PDG, 0):\n  (none)\n");
  std::vector<std::string> many;
  for (int i = 0; i < 45; ++i) many.push_back("c" + std::to_string(i));
  const std::string listed = render_cpg(build_cpg("go", parser::Language::Haskell, "", many));
  EXPECT_NE(listed.find("CALLS (45):\n"), std::string::npos);
  EXPECT_NE(listed.find("  -> c39\n"), std::string::npos);
  EXPECT_EQ(listed.find("  -> c40\n"), std::string::npos);
}

}  // namespace
