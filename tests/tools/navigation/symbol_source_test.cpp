// code_get, code_signature and code_error_context on the indexed fixture
// project: exact layouts, sections, the large-symbol answer, the fixed
// messages, the name passes over hand-made rows and the root confinement.
#include "tools/navigation/symbol_source.h"

#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "store/datalog_store.h"
#include "tools/navigation/callees.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/context.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/symbol_annotations.h"
#include "tools/navigation/symbol_search.h"

namespace handlers_core {
namespace {

using nlohmann::json;
using nav_testing::NavFixture;

const std::string kProcessPayment =
    "   7 |     def process_payment(self, amount):\n"
    "   8 |         \"\"\"Charge the card.\n"
    "   9 | \n"
    "  10 |         Returns the receipt.\n"
    "  11 |         \"\"\"\n"
    "  12 |         # validate first\n"
    "  13 |         receipt = charge(amount)\n"
    "  14 |         return receipt";

struct Case {
  std::string arguments;
  std::string expected;
};

void expect_texts(NavFixture& fixture, const mcp::ToolHandler& handler, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto result = fixture.call(handler, json::parse(c.arguments));
    ASSERT_TRUE(result) << c.arguments << ": " << result.error();
    EXPECT_EQ(*result, c.expected) << c.arguments;
  }
}

void expect_errors(NavFixture& fixture, const mcp::ToolHandler& handler, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    auto result = fixture.call(handler, json::parse(c.arguments));
    ASSERT_FALSE(result) << c.arguments << " gave " << *result;
    EXPECT_EQ(result.error(), c.expected) << c.arguments;
  }
}

mcp::ToolHandler handler_of(mcp::ToolResult (*handle)(mcp::McpServerState&, const json&)) {
  return [handle](mcp::McpServerState& state, const json& arguments, mcp::RequestContext&) {
    return handle(state, arguments);
  };
}

TEST(CodeGet, ShowsTheSymbolsOwnLinesInEachSection) {
  NavFixture fixture;
  expect_texts(fixture, handler_of(handle_code_get),
               {
                   // The whole symbol: its first line and its last one, not the line above it.
                   {R"({"name":"process_payment"})", "// File: ./src/payments.py:7-14\n\n" + kProcessPayment},
                   {R"({"name":"process_payment","section":5})",
                    "// File: ./src/payments.py:7-14\n\n" + kProcessPayment},
                   {R"({"name":"process_payment","section":"code"})",
                    "// File: ./src/payments.py:7-14\n\n"
                    "   7 |     def process_payment(self, amount):\n"
                    "  13 |         receipt = charge(amount)\n"
                    "  14 |         return receipt"},
                   {R"({"name":"charge","section":"signature"})",
                    "// File: ./src/payments.py:17-18\n\n  17 | def charge(amount):"},
                   // No "{": the body is every line.
                   {R"({"name":"charge","section":"body"})",
                    "// File: ./src/payments.py:17-18\n\n  17 | def charge(amount):\n  18 |     return amount * 2"},
                   {R"({"name":"parse_config","section":"body"})",
                    "// File: ./src/worker.rs:12-14\n\n  13 |     path.len()"},
                   {R"({"name":"run","verbose":true})",
                    "// METHOD 'run'\n// File: ./src/worker.rs:6-9\n\n"
                    "   6 |     pub fn run(&self) -> u32 {\n"
                    "   7 |         let total = self.id + 1;\n"
                    "   8 |         total\n"
                    "   9 |     }"},
                   // Found as a name holding the one asked, and said so.
                   {R"({"name":"render","verbose":"yes"})",
                    "// File: ./web/app.js:1-3\n\n"
                    "   1 | function renderPage(title) {\n"
                    "   2 |   return `<h1>${title}</h1>`;\n"
                    "   3 | }\n\n"
                    "// No definition is named 'render': this is renderPage, the closest name holding it"},
                   {R"({"name":"nothing_like_this"})",
                    "'nothing_like_this' not found in codebase. Try code_search(query=\"nothing_like_this\") to "
                    "resolve the exact symbol name."},
                   // Regex metacharacters are plain text to every name pass.
                   {R"j({"name":"charge(.*)"})j",
                    "'charge(.*)' not found in codebase. Try code_search(query=\"charge(.*)\") to resolve the exact "
                    "symbol name."},
               });
  expect_errors(fixture, handler_of(handle_code_get),
                {{R"({"name":5})", "Invalid 'name' argument: expected a string, got integer `5`"},
                 {R"(["name"])", "Missing 'name' argument"},
                 {R"({})", "Missing 'name' argument"},
                 // A section outside the four is refused, never read as the whole symbol.
                 {R"({"name":"process_payment","section":"Body"})",
                  "Invalid section 'Body'. Must be one of: signature, body, code, full"}});
}

TEST(CodeGet, NamePassesAndOddRowsOverHandMadeRows) {
  NavFixture fixture(nav_testing::ProjectFiles{});
  fixture.write("src/a.rs", "fn one() {}\nfn two() {}\nfn three() {}\n");
  fixture.add_rows("./src/a.rs", {{"", "Worker::run", "METHOD", "", 0, 0},
                                  {"", "run", "FUNCTION", "", 1, 1},
                                  {"", "Runner", "CLASS", "", 2, 2},
                                  {"", "RunAll", "FUNCTION", "", 0, 0},
                                  {"", "beyond", "FUNCTION", "", 40, 45},
                                  {"", "inverted", "FUNCTION", "", 10, 0}});
  auto rows = fixture.backend().all_nodes();
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->front().name, "Worker::run") << "the store must keep the rows in id order";
  expect_texts(fixture, handler_of(handle_code_get),
               {
                   // The "::" suffix counts in the first pass, so the earlier row wins.
                   {R"({"name":"run"})", "// File: ./src/a.rs:1-1\n\n   1 | fn one() {}"},
                   {R"({"name":"Run"})",
                    "// File: ./src/a.rs:3-3\n\n   3 | fn three() {}\n\n"
                    "// No definition is named 'Run': this is Runner, "
                    "the closest name holding it; other names holding it: RunAll"},
                   // Lines past the end of a changed file, or an inverted range: an empty section.
                   {R"({"name":"beyond","section":"body"})", "// File: ./src/a.rs:41-46\n\n"},
                   {R"({"name":"inverted"})", "// File: ./src/a.rs:11-1\n\n"},
               });
}

TEST(CodeGet, LargeSymbolsAnswerWithTheirSignatureUnlessASectionIsAsked) {
  std::string body = "\n\n@decorated\ndef huge():\n";
  // 8 numbered lines of 4000+ bytes: well over the 32000-byte limit.
  for (int i = 0; i < 8; ++i) body += "    x = '" + std::string(4000, 'a') + "'\n";
  NavFixture fixture(nav_testing::ProjectFiles{});
  fixture.write("big.py", body);
  fixture.add_rows("./big.py", {{"", "huge", "FUNCTION", "", 0, 11}});
  auto numbered = read_numbered_lines(fixture.root(), "big.py", 1, 12);
  ASSERT_TRUE(numbered);
  auto large = fixture.call(handler_of(handle_code_get), json{{"name", "huge"}});
  ASSERT_TRUE(large);
  EXPECT_EQ(*large, "huge is large (~" + std::to_string(numbered->size() / 4000) +
                        "k tokens) — showing its signature to avoid a token loss vs reading the file. Pass "
                        "section=\"full\" for the whole body, or section=\"code\" for the body with "
                        "docstrings/comments stripped.\n\n   3 | @decorated\n   4 | def huge():");
  auto full = fixture.call(handler_of(handle_code_get), json{{"name", "huge"}, {"section", "full"}});
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, "// File: ./big.py:1-12\n\n" + *numbered);
}

TEST(CodeGet, TheSignatureRunsDownToTheLineThatNamesTheSymbol) {
  NavFixture fixture(nav_testing::ProjectFiles{});
  fixture.write("sched.c",
                "static struct task_struct *\npick_next(struct rq *rq,\n          struct task_struct *prev)\n{\n"
                "\treturn prev;\n}\n"
                "int plain(void)\n{\n\treturn 0;\n}\n");
  fixture.add_rows("./sched.c", {{"", "pick_next", "FUNCTION", "", 0, 5}, {"", "plain", "FUNCTION", "", 6, 9},
                                 {"", "unnamed", "FUNCTION", "", 6, 9}});
  const auto signature = [&](std::string_view name) {
    return *fixture.call(handler_of(handle_code_get), json{{"name", name}, {"section", "signature"}});
  };
  // The return type on a line of its own is not the signature by itself,
  // nor is a parameter list cut at its first line.
  EXPECT_EQ(signature("pick_next"), "// File: ./sched.c:1-6\n\n   1 | static struct task_struct *\n   2 | pick_next(struct rq *rq,\n"
                                    "   3 |           struct task_struct *prev)");
  EXPECT_EQ(signature("plain"), "// File: ./sched.c:7-10\n\n   7 | int plain(void)");
  // No near line names it: the first line of code, as before.
  EXPECT_EQ(signature("unnamed"), "// File: ./sched.c:7-10\n\n   7 | int plain(void)");

  // A Python parameter list over several lines, with brackets in a string,
  // a comment and a subscripted return type; the body is not reached.
  fixture.write("defer.py",
                "def addCallbacks(\n    self,\n    callback,  # fires first (then errback\n    sep: str = \")(\",\n"
                ") -> Deferred[\n    int\n]:\n    return self\n");
  fixture.add_rows("./defer.py", {{"", "addCallbacks", "METHOD", "", 0, 7}});
  EXPECT_EQ(signature("addCallbacks"),
            "// File: ./defer.py:1-8\n\n   1 | def addCallbacks(\n   2 |     self,\n"
            "   3 |     callback,  # fires first "
            "(then errback\n   4 |     sep: str = \")(\",\n   5 | ) -> Deferred[\n   6 |     int\n   7 | ]:");
}

TEST(CodeGet, AMemberNamedThroughItsOwnerIsTheOwnersOwn) {
  // Python stores each method under its own name: "Owner.member" must
  // reach the member inside that class, not the first of the name.
  NavFixture fixture(nav_testing::ProjectFiles{
      {"shapes.py",
       "class Circle:\n    def __init__(self, r):\n        self.r = r\n\n\n"
       "class Square:\n    def __init__(self, side):\n        self.side = side\n"},
      {"other/figures.py", "class Square:\n    def __init__(self):\n        pass\n"}});
  const std::string square_init =
      "// File: ./shapes.py:7-8\n\n   7 |     def __init__(self, side):\n   8 |         self.side = side";
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"Square.__init__","file":"shapes.py"})", square_init},
                {R"({"name":"Square::__init__","file":"./shapes.py"})", square_init},
                {R"({"name":"shapes.Square.__init__","file":"figures.py"})",
                 "// File: ./other/figures.py:2-3\n\n   2 |     def __init__(self):\n   3 |         pass"},
                {R"({"name":"Circle.__init__"})",
                 "// File: ./shapes.py:2-3\n\n   2 |     def __init__(self, r):\n   3 |         self.r = r"},
                // No such owner, and an owner without that member, are not found.
                {R"({"name":"Triangle.__init__"})",
                 "'Triangle.__init__' not found in codebase. Try code_search(query=\"Triangle.__init__\") to "
                 "resolve the exact symbol name."}});
  auto signature = fixture.call(handler_of(handle_code_signature), json{{"name", "Square.__init__"}, {"file", "shapes.py"}});
  ASSERT_TRUE(signature) << signature.error();
  EXPECT_TRUE(signature->starts_with("METHOD '__init__' in ./shapes.py:7-8\n")) << *signature;
  EXPECT_FALSE(fixture.call(handler_of(handle_code_signature), json{{"name", "Circle.area"}}));
}

// The graph keeps no node for a module-level variable: code_get found
// nothing for click's `_ansi_colors` and, for `visible_prompt_func`,
// showed a local `old_visible_prompt_func` whose name merely holds it.
TEST(CodeGet, AModuleLevelVariableIsShownWhereItIsBound) {
  NavFixture fixture(nav_testing::ProjectFiles{
      {"termui.py",
       "import os\n"
       "visible_prompt_func: t.Callable[[str], str] = input\n"
       "COLORS = {\n"
       "    \"red\": 31,  # ) not a bracket\n"
       "    \"tail\": \"}\",\n"
       "}\n"
       "\n"
       "def prompt():\n"
       "    COLORS = {}\n"
       "    return COLORS\n"},
      {"testing.py",
       "def isolation():\n"
       "    old_visible_prompt_func = termui.visible_prompt_func\n"
       "    return old_visible_prompt_func\n"},
      {"web/store.ts",
       "import { observable } from 'mobx';\n"
       "export const store = observable({\n"
       "  items: [], // don't stop here\n"
       "});\n"
       "export function read() { return store; }\n"},
      {"web/other.ts", "const store = 1;\n"},
      {"web/dollar.js", "export const $store = writable(0);\n"},
      {"fs/cache.c",
       "static struct kmem_cache *es_cachep;\n"
       "const struct file_operations dir_ops = {\n"
       "\t.read = read_dir, /* don't stop */\n"
       "};\n"
       "int init_es(void)\n"
       "{\n"
       "\tes_cachep = kmem_cache_create(\"es\", 0);\n"
       "\treturn 0;\n"
       "}\n"},
      {"fs/cache.h", "extern const struct file_operations dir_ops;\nint init_es(void);\n"},
      // An installed package's copy of a name is not the project's.
      {"web/node_modules/lib/index.js", "export const store = 2;\n"},
      {"vendor/colors.py", "COLORS = {}\n"}});
  const std::string untracked = "\n\n// '{}' is a module-level variable: the graph holds no node for it, so its "
                                "readers and writers are not tracked. Find its uses with code_grep(pattern=\"{}\").";
  auto note = [&](const char* name) { return fmt::format(fmt::runtime(untracked), name, name); };
  expect_texts(
      fixture, handler_of(handle_code_get),
      {{R"({"name":"visible_prompt_func"})",
        "// File: ./termui.py:2-2\n\n   2 | visible_prompt_func: t.Callable[[str], str] = input" +
            note("visible_prompt_func")},
       // The statement runs to its closing bracket; the local rebinding in
       // prompt() is not module level.
       {R"({"name":"COLORS"})",
        "// File: ./termui.py:3-6\n\n   3 | COLORS = {\n   4 |     \"red\": 31,  # ) not a bracket\n"
        "   5 |     \"tail\": \"}\",\n   6 | }" + note("COLORS")},
       {R"({"name":"store"})",
        "// File: ./web/other.ts:1-1\n\n   1 | const store = 1;\n\n// Also bound at module level: ./web/store.ts:2 "
        "(pass file to read another)" + note("store")},
       {R"({"name":"store","file":"web/store.ts"})",
        "// File: ./web/store.ts:2-4\n\n   2 | export const store = observable({\n   3 |   items: [], // don't "
        "stop here\n   4 | });" + note("store")},
       {R"({"name":"$store"})",
        "// File: ./web/dollar.js:1-1\n\n   1 | export const $store = writable(0);\n\n// '$store' is a module-level "
        "variable: the graph holds no node for it, so its readers and writers are not tracked. Find its uses with "
        "code_grep (a pattern: escape its `$`)."},
       // C: the file-scope declaration, not the assignment in init_es; the
       // header's `extern` comes after the definition.
       {R"({"name":"es_cachep"})",
        "// File: ./fs/cache.c:1-1\n\n   1 | static struct kmem_cache *es_cachep;" + note("es_cachep")},
       {R"({"name":"dir_ops"})",
        "// File: ./fs/cache.c:2-4\n\n   2 | const struct file_operations dir_ops = {\n   3 | \t.read = read_dir, /* "
        "don't stop */\n   4 | };\n\n// Also bound at module level: ./fs/cache.h:1 (pass file to read another)" +
            note("dir_ops")},
       // A definition of the name still comes first; a name bound nowhere is not found.
       {R"({"name":"read"})", "// File: ./web/store.ts:5-5\n\n   5 | export function read() { return store; }"},
       {R"({"name":"COLORS","file":"testing.py"})",
        "'COLORS' not found in codebase. Try code_search(query=\"COLORS\") to resolve the exact symbol name."}});
  auto signature = fixture.call(handler_of(handle_code_signature), json{{"name", "COLORS"}});
  ASSERT_TRUE(signature) << signature.error();
  EXPECT_EQ(*signature,
            "VARIABLE 'COLORS' in ./termui.py:3-6\n\nSignature:\n   3 | COLORS = {\n   4 |     \"red\": 31,  # ) not a "
            "bracket\n   5 |     \"tail\": \"}\",\n   6 | }");
  // A search that finds no definition says where the name is bound.
  auto searched = fixture.call(handler_of(handle_code_search), json{{"query", "niceErrors"}});
  ASSERT_TRUE(searched) << searched.error();
  EXPECT_EQ(*searched, "No matches for 'niceErrors'");
  searched = fixture.call(handler_of(handle_code_search), json{{"query", "COLORS"}});
  ASSERT_TRUE(searched) << searched.error();
  EXPECT_EQ(*searched,
            "No matches for 'COLORS'\n'COLORS' is a module-level variable, which the graph keeps no node for; it is "
            "bound at ./termui.py:3. code_get(name=\"COLORS\") shows it.");
}

TEST(CodeGet, AMemberNamedThroughItsOwnerNotesTheOwnersOverloads) {
  // `Square.scale` is one of two overloads: the other is named, and a line
  // picks it; a method of that name in another class is not the owner's.
  NavFixture fixture(nav_testing::ProjectFiles{
      {"src/Square.java",
       "class Square {\n"
       "    double scale(int k) { return k; }\n"
       "    double scale(double k) { return k; }\n"
       "    static class Builder {\n"
       "        Builder scale(int k) { return this; }\n"
       "    }\n"
       "}\n"}});
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"Square.scale"})",
                 "// File: ./src/Square.java:2-2\n\n   2 |     double scale(int k) { return k; }\n\n"
                 "// Also defined: ./src/Square.java:3-3 (pass file and line to read another)"},
                {R"({"name":"Square.scale","line":3})",
                 "// File: ./src/Square.java:3-3\n\n   3 |     double scale(double k) { return k; }\n\n"
                 "// Also defined: ./src/Square.java:2-2 (pass file and line to read another)"},
                {R"({"name":"Builder.scale"})",
                 "// File: ./src/Square.java:5-5\n\n   5 |         Builder scale(int k) { return this; }"}});
  EXPECT_FALSE(fixture.call(handler_of(handle_code_get), json{{"name", "Square.scale"}, {"line", 5}}));
}

TEST(CodeGet, ADecoratedDefinitionIsShownWithItsDecorators) {
  // The stored node starts at the `def` line (as Python's ast has it, and
  // code_signature and code_structure show it); code_get shows the
  // decorators above it too, one spanning lines and a comment between
  // them included, and nothing for a plain statement above a `def`.
  NavFixture fixture(nav_testing::ProjectFiles{
      {"app/views.py",
       "import functools\n"
       "\n"
       "@functools.lru_cache(\n"
       "    maxsize=None,  # a ) in a comment\n"
       ")\n"
       "# cached for the session\n"
       "@trace(\"(\")\n"
       "def load(path):\n"
       "    return path\n"
       "\n"
       "x = 1\n"
       "def plain():\n"
       "    return x\n"
       "\n"
       "class View:\n"
       "    @property\n"
       "    def title(self):\n"
       "        return 't'\n"}});
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"load"})",
                 "// File: ./app/views.py:3-9\n\n"
                 "   3 | @functools.lru_cache(\n"
                 "   4 |     maxsize=None,  # a ) in a comment\n"
                 "   5 | )\n"
                 "   6 | # cached for the session\n"
                 "   7 | @trace(\"(\")\n"
                 "   8 | def load(path):\n"
                 "   9 |     return path"},
                {R"({"name":"load","section":"signature"})",
                 "// File: ./app/views.py:3-9\n\n"
                 "   3 | @functools.lru_cache(\n"
                 "   4 |     maxsize=None,  # a ) in a comment\n"
                 "   5 | )\n"
                 "   6 | # cached for the session\n"
                 "   7 | @trace(\"(\")\n"
                 "   8 | def load(path):"},
                {R"({"name":"plain"})", "// File: ./app/views.py:12-13\n\n  12 | def plain():\n  13 |     return x"},
                {R"({"name":"View.title"})",
                 "// File: ./app/views.py:16-18\n\n  16 |     @property\n  17 |     def title(self):\n"
                 "  18 |         return 't'"}});
  auto signature = fixture.call(handler_of(handle_code_signature), json{{"name", "load"}});
  ASSERT_TRUE(signature) << signature.error();
  EXPECT_TRUE(signature->starts_with("FUNCTION 'load' in ./app/views.py:8-9\n")) << *signature;
}

// Python functions declared with `@overload` stubs: at module level, in a
// class, a Protocol's stubs with a namesake in another class, and stubs
// under `if TYPE_CHECKING:`.
const std::string kOverloadedPython =
    "import typing\n"
    "from typing import overload, TYPE_CHECKING\n"
    "\n"
    "@overload\n"
    "def parse(x: int) -> int: ...\n"
    "@overload\n"
    "def parse(x: str) -> str: ...\n"
    "def parse(x):\n"
    "    return x\n"
    "\n"
    "class Reader:\n"
    "    @typing.overload\n"
    "    def read(self, n: int) -> bytes: ...\n"
    "    @typing.overload\n"
    "    def read(self) -> bytes: ...\n"
    "    def read(self, n=-1):\n"
    "        return b''\n"
    "\n"
    "class Source(typing.Protocol):\n"
    "    @overload\n"
    "    def get(self, k: int) -> int: ...\n"
    "    @overload\n"
    "    def get(self, k: str) -> str: ...\n"
    "\n"
    "class Store:\n"
    "    def get(self, k):\n"
    "        return k\n"
    "\n"
    "if TYPE_CHECKING:\n"
    "    @overload\n"
    "    def load(p: str) -> str: ...\n"
    "    @overload\n"
    "    def load(p: bytes) -> bytes: ...\n"
    "def load(p):\n"
    "    return p\n";

TEST(CodeGet, APythonOverloadedFunctionIsShownAtItsImplementation) {
  // `@overload` stubs come first in the file; the `def` that runs is what
  // a reader asks for, the stubs named in the note and picked by a line.
  // A stub with no implementation in its own scope (a Protocol's) stays
  // what is shown, whatever namesake follows in another scope.
  NavFixture fixture(nav_testing::ProjectFiles{{"conv.py", kOverloadedPython}});
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"parse"})",
                 "// File: ./conv.py:8-9\n\n   8 | def parse(x):\n   9 |     return x\n\n"
                 "// Also defined: ./conv.py:5-5, ./conv.py:7-7 (pass file and line to read another)"},
                {R"({"name":"parse","line":7})",
                 "// File: ./conv.py:6-7\n\n   6 | @overload\n   7 | def parse(x: str) -> str: ...\n\n"
                 "// Also defined: ./conv.py:5-5, ./conv.py:8-9 (pass file and line to read another)"},
                {R"({"name":"Reader.read"})",
                 "// File: ./conv.py:16-17\n\n  16 |     def read(self, n=-1):\n  17 |         return b''\n\n"
                 "// Also defined: ./conv.py:13-13, ./conv.py:15-15 (pass file and line to read another)"},
                {R"({"name":"Source.get"})",
                 "// File: ./conv.py:20-21\n\n  20 |     @overload\n  21 |     def get(self, k: int) -> int: ...\n\n"
                 "// Also defined: ./conv.py:23-23 (pass file and line to read another)"},
                {R"({"name":"load"})",
                 "// File: ./conv.py:34-35\n\n  34 | def load(p):\n  35 |     return p\n\n"
                 "// Also defined: ./conv.py:31-31, ./conv.py:33-33 (pass file and line to read another)"}});
}

// code_signature answers as code_get shows: the `def` that runs, then the
// stubs' typed signatures (a stub's parameters over several lines whole)
// and the note naming them; a line picks a stub, and a Protocol's stubs,
// which have no implementation, are answered as before.
TEST(CodeSignature, APythonOverloadedFunctionIsAnsweredByItsImplementationWithItsStubs) {
  NavFixture fixture(nav_testing::ProjectFiles{{"conv.py", kOverloadedPython},
                                               {"net.py",
                                                "from typing import overload\n"
                                                "@overload\n"
                                                "def fetch(url: str,\n"
                                                "          timeout: float) -> bytes: ...\n"
                                                "@overload\n"
                                                "def fetch(url: bytes) -> bytes: ...\n"
                                                "def fetch(url, timeout=None):\n"
                                                "    return url\n"
                                                "class Client:\n"
                                                "    @classmethod\n"
                                                "    @overload\n"
                                                "    def open(cls, url: str) -> 'Client': ...\n"
                                                "    @classmethod\n"
                                                "    @overload\n"
                                                "    def open(cls, url: bytes) -> 'Client': ...\n"
                                                "    @classmethod\n"
                                                "    def open(cls, url):\n"
                                                "        return cls()\n"}});
  expect_texts(fixture, handler_of(handle_code_signature),
               {{R"({"name":"parse"})", "FUNCTION 'parse' in ./conv.py:8-9\n\n"
                 "Signature:\n   8 | def parse(x):\n   9 |     return x\n\n"
                 "Overloads:\n   5 | def parse(x: int) -> int: ...\n   7 | def parse(x: str) -> str: ...\n\n"
                 "// Also defined: ./conv.py:5-5, ./conv.py:7-7 (pass file and line to read another)"},
                {R"({"name":"parse","line":9})", "FUNCTION 'parse' in ./conv.py:8-9\n\n"
                 "Signature:\n   8 | def parse(x):\n   9 |     return x\n\n"
                 "Overloads:\n   5 | def parse(x: int) -> int: ...\n   7 | def parse(x: str) -> str: ...\n\n"
                 "// Also defined: ./conv.py:5-5, ./conv.py:7-7 (pass file and line to read another)"},
                {R"({"name":"parse","line":7})", "FUNCTION 'parse' in ./conv.py:7-7\n\n"
                 "Signature:\n   7 | def parse(x: str) -> str: ...\n\n"
                 "// Also defined: ./conv.py:5-5, ./conv.py:8-9 (pass file and line to read another)"},
                {R"({"name":"Reader.read"})", "METHOD 'read' in ./conv.py:16-17\n\n"
                 "Signature:\n  16 |     def read(self, n=-1):\n  17 |         return b''\n\n"
                 "Overloads:\n  13 |     def read(self, n: int) -> bytes: ...\n"
                 "  15 |     def read(self) -> bytes: ...\n\n"
                 "// Also defined: ./conv.py:13-13, ./conv.py:15-15 (pass file and line to read another)"},
                {R"({"name":"Source.get"})", "METHOD 'get' in ./conv.py:21-21\n\n"
                 "Signature:\n  21 |     def get(self, k: int) -> int: ...\n\n"
                 "// Also defined: ./conv.py:23-23 (pass file and line to read another)"},
                {R"({"name":"load"})", "FUNCTION 'load' in ./conv.py:34-35\n\n"
                 "Signature:\n  34 | def load(p):\n  35 |     return p\n\n"
                 "Overloads:\n  31 |     def load(p: str) -> str: ...\n  33 |     def load(p: bytes) -> bytes: ...\n"
                 "\n"
                 "// Also defined: ./conv.py:31-31, ./conv.py:33-33 (pass file and line to read another)"},
                {R"({"name":"Client.open","file":"net.py"})", "METHOD 'open' in ./net.py:17-18\n\n"
                 "Signature:\n  17 |     def open(cls, url):\n  18 |         return cls()\n\n"
                 "Overloads:\n  12 |     def open(cls, url: str) -> 'Client': ...\n"
                 "  15 |     def open(cls, url: bytes) -> 'Client': ...\n\n"
                 "// Also defined: ./net.py:12-12, ./net.py:15-15 (pass file and line to read another)"},
                {R"({"name":"fetch"})", "FUNCTION 'fetch' in ./net.py:7-8\n\n"
                 "Signature:\n   7 | def fetch(url, timeout=None):\n   8 |     return url\n\n"
                 "Overloads:\n   3 | def fetch(url: str,\n   4 |           timeout: float) -> bytes: ...\n"
                 "   6 | def fetch(url: bytes) -> bytes: ...\n\n"
                 "// Also defined: ./net.py:3-4, ./net.py:6-6 (pass file and line to read another)"}});
}

// A module's `.pyi` stub declares its names with their types: code_signature
// answers the module's `def`, which runs, with the stub's declarations of
// it after (its `@overload`s all, a method of the same class only); a name
// only a stub declares (a compiled module's) is answered by the stub.
TEST(CodeSignature, APythonModulesStubGivesTheTypesOfItsDefinitions) {
  NavFixture fixture(nav_testing::ProjectFiles{
      {"box.py", "def pack(items, size=None):\n    return items\n\nclass Box:\n    def open(self, key):\n"
                 "        return key\n\nclass Crate:\n    def open(self):\n        return 1\n"},
      {"box.pyi", "from typing import overload\n\n@overload\ndef pack(items: list[int]) -> bytes: ...\n@overload\n"
                  "def pack(items: list[str], size: int) -> bytes: ...\n\nclass Box:\n"
                  "    def open(self, key: str) -> str: ...\n\nclass Crate:\n    def open(self) -> int: ...\n"},
      {"_speed.pyi", "def escape(s: str) -> str: ...\n"},
      {"pkg/__init__.py", "from ._make import attrib\n"},
      {"pkg/__init__.pyi", "def attrib(default: int = ...) -> int: ...\n"},
      {"pkg/_make.py", "def attrib(default=None):\n    return default\n"},
      {"use.py", "from box import pack\nimport pkg\n\n\ndef run():\n    pkg.attrib(1)\n    return pack([1])\n"}});
  expect_texts(fixture, handler_of(handle_code_signature),
               {{R"({"name":"pack"})", "FUNCTION 'pack' in ./box.py:1-2\n\n"
                 "Signature:\n   1 | def pack(items, size=None):\n   2 |     return items\n\n"
                 "Declared in the stub ./box.pyi:\n   4 | def pack(items: list[int]) -> bytes: ...\n"
                 "   6 | def pack(items: list[str], size: int) -> bytes: ...\n\n"
                 "// Also defined: ./box.pyi:4-4, ./box.pyi:6-6 (pass file and line to read another)"},
                {R"({"name":"Box.open"})", "METHOD 'open' in ./box.py:5-6\n\n"
                 "Signature:\n   5 |     def open(self, key):\n   6 |         return key\n\n"
                 "Declared in the stub ./box.pyi:\n   9 |     def open(self, key: str) -> str: ...\n\n"
                 "// Also defined: ./box.pyi:9-9 (pass file and line to read another)"},
                {R"({"name":"escape"})", "FUNCTION 'escape' in ./_speed.pyi:1-1\n\nSignature:\n   1 | def escape(s: str) -> str: ..."},
                {R"({"name":"attrib"})", "FUNCTION 'attrib' in ./pkg/_make.py:1-2\n\n"
                 "Signature:\n   1 | def attrib(default=None):\n   2 |     return default\n\n"
                 "Declared in the stub ./pkg/__init__.pyi:\n   1 | def attrib(default: int = ...) -> int: ...\n\n"
                 "// Also defined: ./pkg/__init__.pyi:1-1 (pass file and line to read another)"}});
  // code_get shows the `def` that runs; the callers of a name its stub
  // also declares are one function's, with no note of namesakes.
  auto got = fixture.call(handler_of(handle_code_get), json{{"name", "attrib"}});
  ASSERT_TRUE(got) << got.error();
  EXPECT_TRUE(got->starts_with("// File: ./pkg/_make.py:1-2\n")) << *got;
  ASSERT_TRUE(fixture.backend().embedded_store()->resolve_calls());
  for (const char* name : {"pack", "attrib"}) {
    auto callers = fixture.call(handler_of(handle_code_callers), json{{"name", name}});
    ASSERT_TRUE(callers) << callers.error();
    EXPECT_NE(callers->find("run (./use.py"), std::string::npos) << *callers;
    EXPECT_EQ(callers->find("definitions are named"), std::string::npos) << *callers;
  }
}

TEST(CodeGet, MemberDecoratorsAndRustAttributesAreShownLikePythonDecorators) {
  // A TypeScript method's decorators stand beside it in the class body and
  // Rust's attributes are items of their own; a TypeScript class's
  // decorators are inside its node already and come once.
  NavFixture fixture(nav_testing::ProjectFiles{
      {"ui/widget.ts",
       "@component\n"
       "class Widget {\n"
       "  // shown in the toolbar\n"
       "  @action({ label: \"}\" })\n"
       "  render(): number {\n"
       "    return 1;\n"
       "  }\n"
       "}\n"},
      {"geo/point.rs",
       "/// A point.\n"
       "#[derive(Debug,\n"
       "         Clone)]\n"
       "#[repr(C)]\n"
       "pub struct Point {\n"
       "    x: i32,\n"
       "}\n"}});
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"render"})",
                 "// File: ./ui/widget.ts:4-7\n\n   4 |   @action({ label: \"}\" })\n   5 |   render(): number {\n"
                 "   6 |     return 1;\n   7 |   }"},
                {R"({"name":"Widget"})",
                 "// File: ./ui/widget.ts:1-8\n\n   1 | @component\n   2 | class Widget {\n"
                 "   3 |   // shown in the toolbar\n   4 |   @action({ label: \"}\" })\n   5 |   render(): number {\n"
                 "   6 |     return 1;\n   7 |   }\n   8 | }"},
                {R"({"name":"Point"})",
                 "// File: ./geo/point.rs:2-7\n\n   2 | #[derive(Debug,\n   3 |          Clone)]\n   4 | #[repr(C)]\n"
                 "   5 | pub struct Point {\n   6 |     x: i32,\n   7 | }"}});
}

TEST(CodeGet, ATypeScriptOverloadedFunctionIsShownWithItsSignatures) {
  // The graph keeps the implementation; its overload signatures above it
  // (one spanning lines, one documented) are what callers call it by. A
  // statement that ends in `;` above a plain function is no signature.
  NavFixture fixture(nav_testing::ProjectFiles{
      {"src/parse.ts",
       "const limit = 1;\n"
       "export function parse(s: string): Date;\n"
       "/** From a timestamp. */\n"
       "export function parse(\n"
       "  n: number,\n"
       "  f?: (d: Date) => void,\n"
       "): Date;\n"
       "export function parse(x: any): Date {\n"
       "  return new Date(x);\n"
       "}\n"
       "let other = parse(1);\n"
       "export function plain(): number {\n"
       "  return limit;\n"
       "}\n"
       "export class Clock {\n"
       "  read(): number;\n"
       "  read(unit: string): number;\n"
       "  read(unit?: string): number {\n"
       "    return 0;\n"
       "  }\n"
       "}\n"}});
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"parse"})",
                 "// File: ./src/parse.ts:2-10\n\n"
                 "   2 | export function parse(s: string): Date;\n"
                 "   3 | /** From a timestamp. */\n"
                 "   4 | export function parse(\n"
                 "   5 |   n: number,\n"
                 "   6 |   f?: (d: Date) => void,\n"
                 "   7 | ): Date;\n"
                 "   8 | export function parse(x: any): Date {\n"
                 "   9 |   return new Date(x);\n"
                 "  10 | }"},
                {R"({"name":"plain"})",
                 "// File: ./src/parse.ts:12-14\n\n  12 | export function plain(): number {\n  13 |   return limit;\n  14 | }"},
                {R"({"name":"Clock.read"})",
                 "// File: ./src/parse.ts:16-20\n\n  16 |   read(): number;\n  17 |   read(unit: string): number;\n"
                 "  18 |   read(unit?: string): number {\n  19 |     return 0;\n  20 |   }"}});
}

// Documented overloads parted by blank rows, as RxJS writes `timer`: all
// of them still come with the implementation, and code_signature gives
// them without their documentation. A call of the name ending
// in `;` past a blank row declares nothing.
TEST(CodeGet, BlankRowsBetweenTypeScriptOverloadsKeepThemAll) {
  NavFixture fixture(nav_testing::ProjectFiles{
      {"src/timer.ts",
       "/** Once. */\n"
       "export function timer(due: number): Observable<0>;\n"
       "\n"
       "/**\n"
       " * Every `period`.\n"
       " */\n"
       "export function timer(due: number, period: number): Observable<number>;\n"
       "\n"
       "export function timer(due = 0, period?: number): Observable<number> {\n"
       "  return make(due, period);\n"
       "}\n"
       "start(1);\n"
       "\n"
       "export function start(n: number) {\n"
       "  return n;\n"
       "}\n"}});
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"timer"})",
                 "// File: ./src/timer.ts:2-11\n\n"
                 "   2 | export function timer(due: number): Observable<0>;\n"
                 "   3 | \n"
                 "   4 | /**\n"
                 "   5 |  * Every `period`.\n"
                 "   6 |  */\n"
                 "   7 | export function timer(due: number, period: number): Observable<number>;\n"
                 "   8 | \n"
                 "   9 | export function timer(due = 0, period?: number): Observable<number> {\n"
                 "  10 |   return make(due, period);\n"
                 "  11 | }"},
                {R"({"name":"start"})",
                 "// File: ./src/timer.ts:14-16\n\n  14 | export function start(n: number) {\n  15 |   return n;\n  16 | }"}});
  // The signature gives the overloads without their documentation.
  expect_texts(fixture, handler_of(handle_code_signature),
               {{R"({"name":"timer"})",
                 "FUNCTION 'timer' in ./src/timer.ts:9-11\n\nSignature:\n"
                 "   2 | export function timer(due: number): Observable<0>;\n"
                 "   7 | export function timer(due: number, period: number): Observable<number>;\n"
                 "   9 | export function timer(due = 0, period?: number): Observable<number> {\n"
                 "  10 |   return make(due, period);\n"
                 "  11 | }"}});
}

// Code written without semicolons (prettier's `semi: false`) ends each
// overload signature at its line end: the signatures are still the ones
// callers call by, for code_get and code_signature alike. A call of the
// name on the line above a plain function declares nothing.
TEST(CodeGet, SemicolonFreeTypeScriptOverloadsAreShownWithTheirImplementation) {
  NavFixture fixture(nav_testing::ProjectFiles{
      {"src/when.ts",
       "export function when(\n"
       "    predicate: () => boolean,\n"
       "    opts?: Options\n"
       "): Promise<void> & { cancel(): void }\n"
       "export function when(predicate: () => boolean, effect: Lambda): Disposer\n"
       "export function when(predicate: any, arg1?: any): any {\n"
       "    return run(predicate, arg1)\n"
       "}\n"
       "start(1)\n"
       "export function start(n: number) {\n"
       "    return n\n"
       "}\n"
       "export class Box {\n"
       "    get(): number\n"
       "    get(key: string): number\n"
       "    get(key?: string): number {\n"
       "        return 0\n"
       "    }\n"
       "}\n"}});
  // Both tools show the signatures, then the implementation.
  const std::string when_lines =
      "   1 | export function when(\n"
      "   2 |     predicate: () => boolean,\n"
      "   3 |     opts?: Options\n"
      "   4 | ): Promise<void> & { cancel(): void }\n"
      "   5 | export function when(predicate: () => boolean, effect: Lambda): Disposer\n"
      "   6 | export function when(predicate: any, arg1?: any): any {\n"
      "   7 |     return run(predicate, arg1)\n"
      "   8 | }";
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"when"})",
                 "// File: ./src/when.ts:1-8\n\n" + when_lines},
                {R"({"name":"start"})",
                 "// File: ./src/when.ts:10-12\n\n  10 | export function start(n: number) {\n  11 |     return n\n  12 | }"},
                {R"({"name":"Box.get"})",
                 "// File: ./src/when.ts:14-18\n\n  14 |     get(): number\n  15 |     get(key: string): number\n"
                 "  16 |     get(key?: string): number {\n  17 |         return 0\n  18 |     }"}});
  expect_texts(fixture, handler_of(handle_code_signature),
               {{R"({"name":"when"})",
                 "FUNCTION 'when' in ./src/when.ts:6-8\n\nSignature:\n" + when_lines},
                {R"({"name":"start"})",
                 "FUNCTION 'start' in ./src/when.ts:10-12\n\nSignature:\n"
                 "  10 | export function start(n: number) {\n  11 |     return n\n  12 | }"}});
}

// C++ stores a member defined out of its class qualified: the file hint
// picks the one of that file, not the first qualified one of the project.
TEST(CodeGet, AFileHintPicksTheQualifiedMemberOfThatFile) {
  NavFixture fixture(nav_testing::ProjectFiles{{"src/alpha.cpp", "int Alpha::find() {\n  return 1;\n}\n"},
                                               {"src/beta.cpp", "int Beta::find() {\n  return 2;\n}\n"}});
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"find","file":"beta.cpp"})",
                 "// File: ./src/beta.cpp:1-3\n\n   1 | int Beta::find() {\n   2 |   return 2;\n   3 | }"},
                {R"({"name":"find","file":"alpha.cpp"})",
                 "// File: ./src/alpha.cpp:1-3\n\n   1 | int Alpha::find() {\n   2 |   return 1;\n   3 | }"}});
}

// A `file` hint outside the project matches none of its files: each tool
// that picks a definition by it says so, and never answers from another
// file nor reads the one named. An absolute path inside the project is
// taken as the project path it is.
TEST(FileHints, AHintOutsideTheProjectIsRefusedAndAnAbsoluteOneInsideIsTaken) {
  NavFixture fixture(nav_testing::ProjectFiles{
      {"src/alpha.cpp", "int find() {\n  return 1;\n}\n"}, {"src/beta.cpp", "int find() {\n  return 2;\n}\n"}});
  const std::filesystem::path outside = fixture.root().parent_path() / "elsewhere";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "beta.cpp") << "int find() {\n  return OUTSIDE_MARKER;\n}\n";
  std::filesystem::create_directory_symlink(outside, fixture.root() / "linked");

  const std::vector<std::pair<const char*, mcp::ToolResult (*)(mcp::McpServerState&, const json&)>> tools = {
      {"code_get", handle_code_get},         {"code_signature", handle_code_signature},
      {"code_context", handle_code_context}, {"code_callers", handle_code_callers},
      {"code_callees", handle_code_callees}};
  for (const std::string hint :
       {(outside / "beta.cpp").string(), std::string("../elsewhere/beta.cpp"), std::string("..\\elsewhere\\beta.cpp"),
        std::string("linked/beta.cpp"), std::string("src/../../elsewhere")}) {
    for (const auto& [tool, handle] : tools) {
      auto result = fixture.call(handler_of(handle), json{{"name", "find"}, {"file", hint}});
      ASSERT_FALSE(result) << tool << " with " << hint << " gave " << *result;
      EXPECT_TRUE(result.error().starts_with(fmt::format("File '{}' is outside the project", hint)))
          << tool << ": " << result.error();
      EXPECT_EQ(result.error().find("OUTSIDE_MARKER"), std::string::npos) << tool;
    }
  }

  const std::string beta = (fixture.root() / "src/beta.cpp").string();
  expect_texts(fixture, handler_of(handle_code_get),
               {{json{{"name", "find"}, {"file", beta}}.dump(),
                 "// File: ./src/beta.cpp:1-3\n\n   1 | int find() {\n   2 |   return 2;\n   3 | }"}});
}

// What a C++ reader asks for: a template's member with the template line
// above it, a class by its name, not its constructor defined in a source
// listed before the class's header, and with a file hint the member that
// file defines in its class.
TEST(CodeGet, CppTemplatesAndClassesAreShownWhole) {
  NavFixture fixture(nav_testing::ProjectFiles{
      {"src/sink.h",
       "template <typename Mutex>\n"
       "class Sink {\n"
       " public:\n"
       "  void flush();\n"
       "};\n"
       "template <typename Mutex>\n"
       "void Sink<Mutex>::flush() {\n"
       "  flush_();\n"
       "}\n"},
      {"src/backend.cpp", "#include \"backend.h\"\nBackend::Backend(int store) : store_(store) {}\n"},
      {"src/backend.h",
       "class Backend {\n public:\n  Backend() : store_(0) {}\n  explicit Backend(int store);\n  int store_;\n};\n"}});
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"Sink::flush"})",
                 "// File: ./src/sink.h:6-9\n\n   6 | template <typename Mutex>\n   7 | void Sink<Mutex>::flush() {\n"
                 "   8 |   flush_();\n   9 | }"},
                {R"({"name":"Backend"})",
                 "// File: ./src/backend.h:1-6\n\n   1 | class Backend {\n   2 |  public:\n"
                 "   3 |   Backend() : store_(0) {}\n   4 |   explicit Backend(int store);\n   5 |   int store_;\n"
                 "   6 | };"},
                {R"({"name":"Backend::Backend"})",
                 "// File: ./src/backend.cpp:2-2\n\n   2 | Backend::Backend(int store) : store_(store) {}"},
                // The hinted file holds the member in its class only.
                {R"({"name":"Backend::Backend","file":"backend.h"})",
                 "// File: ./src/backend.h:3-3\n\n   3 |   Backend() : store_(0) {}"}});
}

// A C++ function template overloaded in one header: the name alone cannot
// say which overload is meant, so each is shown under its own file line, in
// line order, its template head included when it spans lines; a line picks
// one, and an overload in another file stays a note.
TEST(CodeGet, CppOverloadsOfOneFileAreAllShown) {
  NavFixture fixture(nav_testing::ProjectFiles{
      {"src/concat.hpp",
       "inline int concat_length()\n"
       "{\n"
       "    return 0;\n"
       "}\n"
       "template<typename... Args>\n"
       "inline int concat_length(const char* c, Args&& ... rest);\n"
       "template < typename T, typename... Args,\n"
       "           enable_if_t < !is_text<T>::value && size<T>() >= 2, int > = 0 >\n"
       "inline int concat_length(const T& s, Args&& ... rest)\n"
       "{\n"
       "    return s.size() + concat_length(rest...);\n"
       "}\n"
       "template<typename... Args>\n"
       "inline int concat_length(const char* c, Args&& ... rest)\n"
       "{\n"
       "    return 1 + concat_length(rest...);\n"
       "}\n"},
      {"src/other.cpp", "int concat_length(int n) {\n  return n;\n}\n"}});
  const std::string zero = "// File: ./src/concat.hpp:1-4\n\n   1 | inline int concat_length()\n   2 | {\n"
                           "   3 |     return 0;\n   4 | }";
  const std::string object =
      "// File: ./src/concat.hpp:7-12\n\n   7 | template < typename T, typename... Args,\n"
      "   8 |            enable_if_t < !is_text<T>::value && size<T>() >= 2, int > = 0 >\n"
      "   9 | inline int concat_length(const T& s, Args&& ... rest)\n  10 | {\n"
      "  11 |     return s.size() + concat_length(rest...);\n  12 | }";
  const std::string text = "// File: ./src/concat.hpp:13-17\n\n  13 | template<typename... Args>\n"
                           "  14 | inline int concat_length(const char* c, Args&& ... rest)\n  15 | {\n"
                           "  16 |     return 1 + concat_length(rest...);\n  17 | }";
  expect_texts(fixture, handler_of(handle_code_get),
               {{R"({"name":"concat_length","file":"concat.hpp"})", zero + "\n\n" + object + "\n\n" + text},
                {R"({"name":"concat_length","file":"concat.hpp","line":15})",
                 text + "\n\n// Also defined: ./src/concat.hpp:1-4, ./src/concat.hpp:9-12 (pass file and line to read "
                        "another)"},
                {R"({"name":"concat_length","file":"concat.hpp","section":"signature"})",
                 "// File: ./src/concat.hpp:1-4\n\n   1 | inline int concat_length()\n\n"
                 "// File: ./src/concat.hpp:7-12\n\n   7 | template < typename T, typename... Args,\n"
                 "   8 |            enable_if_t < !is_text<T>::value && size<T>() >= 2, int > = 0 >\n"
                 "   9 | inline int concat_length(const T& s, Args&& ... rest)\n\n"
                 "// File: ./src/concat.hpp:13-17\n\n  13 | template<typename... Args>\n"
                 "  14 | inline int concat_length(const char* c, Args&& ... rest)"}});
  auto whole = fixture.call(handler_of(handle_code_get), json{{"name", "concat_length"}});
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_NE(whole->find(object), std::string::npos) << *whole;
  EXPECT_TRUE(whole->ends_with("\n\n// Also defined: ./src/other.cpp:1-3 (pass file and line to read another)"))
      << *whole;
}

TEST(StripCommentLines, DropsCommentsAndDocstringsOnly) {
  const std::string numbered =
      "   1 | def f():\n"
      "   2 |     \"\"\"One line.\"\"\"\n"
      "   3 |     '''open\n"
      "   4 |     still doc\n"
      "   5 |     close'''\n"
      "   6 | \n"
      "   7 |     # comment\n"
      "   8 |     x = 1  # trailing\n"
      "   9 |     /* block\n"
      "  10 |     */ y = 2\n"
      "  11 |     /* one */\n"
      "  12 |     // line\n"
      "  13 |     return x";
  EXPECT_EQ(strip_comment_lines(numbered),
            "   1 | def f():\n   6 | \n   8 |     x = 1  # trailing\n  13 |     return x");
}

TEST(CodeSignature, ShowsSixLinesUnderTheWholeRange) {
  NavFixture fixture;
  expect_texts(fixture, handler_of(handle_code_signature),
               {{R"({"name":"PaymentService"})",
                 "CLASS 'PaymentService' in ./src/payments.py:4-14\n\nSignature:\n"
                 "   4 | class PaymentService:\n"
                 "   5 |     \"\"\"Handles payments.\"\"\"\n"
                 "   6 | \n"
                 "   7 |     def process_payment(self, amount):\n"
                 "   8 |         \"\"\"Charge the card.\n"
                 "   9 | "},
                {R"({"name":"charge"})",
                 "FUNCTION 'charge' in ./src/payments.py:17-18\n\nSignature:\n"
                 "  17 | def charge(amount):\n  18 |     return amount * 2"}});
  expect_errors(fixture, handler_of(handle_code_signature),
                {{R"({"name":"no_such"})", "Function/class 'no_such' not found"},
                 {R"({"name":null})", "Missing 'name' argument"}});
}

// A definition shorter than six lines is shown alone: the next one's
// lines are not part of its signature.
TEST(CodeSignature, AShortDefinitionStopsAtItsLastLine) {
  NavFixture fixture({{"src/short.py", "def first(x):\n    return x\n\ndef second():\n    return 2\n"},
                      {"src/short.c", "int one(void)\n{\n\treturn 1;\n}\nint two(void) { return 2; }\n"}});
  expect_texts(fixture, handler_of(handle_code_signature),
               {{R"({"name":"first"})",
                 "FUNCTION 'first' in ./src/short.py:1-2\n\nSignature:\n   1 | def first(x):\n   2 |     return x"},
                {R"({"name":"one"})", "FUNCTION 'one' in ./src/short.c:1-4\n\nSignature:\n"
                                      "   1 | int one(void)\n   2 | {\n   3 | \treturn 1;\n   4 | }"}});
}

// The overloads code_get shows together are each answered by
// code_signature too, in line order; a line picks one and the rest stay a
// note, and an overload in another file is a note as well.
TEST(CodeSignature, CppOverloadsOfOneFileAreEachAnswered) {
  NavFixture fixture(nav_testing::ProjectFiles{
      {"src/concat.hpp",
       "inline int concat_length()\n"
       "{\n"
       "    return 0;\n"
       "}\n"
       "template<typename T>\n"
       "inline int concat_length(const T& s)\n"
       "{\n"
       "    return s.size();\n"
       "}\n"
       "\n"
       "\n"
       "\n"
       "inline int concat_length(const char* c)\n"
       "{\n"
       "    return 1;\n"
       "}\n"},
      {"src/other.cpp", "int concat_length(int n) {\n  return n;\n}\n"}});
  const std::string zero = "FUNCTION 'concat_length' in ./src/concat.hpp:1-4\n\nSignature:\n"
                           "   1 | inline int concat_length()\n   2 | {\n   3 |     return 0;\n   4 | }";
  const std::string object = "FUNCTION 'concat_length' in ./src/concat.hpp:6-9\n\nSignature:\n"
                             "   6 | inline int concat_length(const T& s)\n   7 | {\n"
                             "   8 |     return s.size();\n   9 | }";
  const std::string text = "FUNCTION 'concat_length' in ./src/concat.hpp:13-16\n\nSignature:\n"
                           "  13 | inline int concat_length(const char* c)\n  14 | {\n  15 |     return 1;\n  16 | }";
  expect_texts(fixture, handler_of(handle_code_signature),
               {{R"({"name":"concat_length","file":"concat.hpp"})", zero + "\n\n" + object + "\n\n" + text},
                {R"({"name":"concat_length","file":"concat.hpp","line":14})",
                 text + "\n\n// Also defined: ./src/concat.hpp:1-4, ./src/concat.hpp:6-9 (pass file and line to read "
                        "another)"},
                {R"({"name":"concat_length"})",
                 zero + "\n\n" + object + "\n\n" + text +
                     "\n\n// Also defined: ./src/other.cpp:1-3 (pass file and line to read another)"}});
}

// code_annotate's note on a name shows under its signature, as that tool
// says it will; a file that does not parse shows none and fails nothing.
TEST(CodeSignature, ShowsTheAnnotationOnTheName) {
  NavFixture fixture;
  const std::filesystem::path file = handlers_core::annotations_path(fixture.root());
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << R"j({"charge": "doubles the amount:\nkeep in step with refund()"})j";
  expect_texts(fixture, handler_of(handle_code_signature),
               {{R"({"name":"charge"})",
                 "FUNCTION 'charge' in ./src/payments.py:17-18\n\nSignature:\n"
                 "  17 | def charge(amount):\n  18 |     return amount * 2"
                 "\n\n📌 Annotation: doubles the amount:\nkeep in step with refund()"}});
  std::ofstream(file) << "{not json";
  expect_texts(fixture, handler_of(handle_code_signature),
               {{R"({"name":"charge"})",
                 "FUNCTION 'charge' in ./src/payments.py:17-18\n\nSignature:\n"
                 "  17 | def charge(amount):\n  18 |     return amount * 2"}});
}

// A stub declares; asked without a file, the name is the module's own
// definition, and code_context's calls are that definition's.
TEST(CodeGet, ANameDefinedInASourceIsNotShownFromAStub) {
  NavFixture fixture({{"a_stubs/query.pyi", "class QuerySet:\n    def using(self, alias: str) -> QuerySet: ...\n"},
                      {"lib/lexer.py", "def using(alias):\n    return bygroups(alias)\n\n\ndef bygroups(x):\n    return x\n"},
                      {"lib/cli.py", "from lib.lexer import using\n\n\ndef main():\n    return using(1)\n"}});
  auto shown = fixture.call(handler_of(handle_code_get), {{"name", "using"}});
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_TRUE(shown->starts_with("// File: ./lib/lexer.py:1-2\n")) << *shown;
  EXPECT_NE(shown->find("Also defined: ./a_stubs/query.pyi:2-2"), std::string::npos) << *shown;
  auto context = fixture.call(handler_of(handle_code_context), {{"name", "using"}});
  ASSERT_TRUE(context) << context.error();
  EXPECT_NE(context->find("- bygroups (./lib/lexer.py:5"), std::string::npos) << *context;
  // Where only stubs hold the name, a stub is what there is to show.
  auto stub = fixture.call(handler_of(handle_code_get), {{"name", "QuerySet"}});
  ASSERT_TRUE(stub) << stub.error();
  EXPECT_TRUE(stub->starts_with("// File: ./a_stubs/query.pyi:1-2\n")) << *stub;
}

// The file named is the one read: another file whose path holds its name
// (a vendored copy) has definitions of its own on the same lines. A
// traceback's absolute path names the project's file too.
TEST(CodeErrorContext, NamesTheDefinitionOfTheFileNamedNotOfAnotherHoldingItsName) {
  NavFixture fixture({{"vendor/lib/tree.py", "def vendored():\n    a = 1\n    return a\n"},
                      {"lib/tree.py", "class Node:\n    def leaf(self):\n        return 1\n"}});
  for (const std::string file : {std::string("lib/tree.py"), std::string("./lib/tree.py"),
                                 (fixture.root() / "lib/tree.py").string()}) {
    SCOPED_TRACE(file);
    auto result = fixture.call(handler_of(handle_code_error_context), {{"file", file}, {"line", 3}});
    ASSERT_TRUE(result) << result.error();
    EXPECT_NE(result->find("Inside method 'leaf' of class 'Node'\n"), std::string::npos) << *result;
  }
  // A part of a path still finds the definitions of the files holding it.
  auto part = fixture.call(handler_of(handle_code_error_context), {{"file", "vendor/lib/tree.py"}, {"line", 2}});
  ASSERT_TRUE(part) << part.error();
  EXPECT_NE(part->find("Inside function 'vendored'\n"), std::string::npos) << *part;
}

TEST(CodeErrorContext, ShowsTheLinesAroundAndTheInnermostEnclosingSymbol) {
  NavFixture fixture;
  const std::string around_13 =
      "   3 | \n   4 | class PaymentService:\n   5 |     \"\"\"Handles payments.\"\"\"\n   6 | \n" +
      kProcessPayment + "\n  15 | \n  16 | \n  17 | def charge(amount):\n  18 |     return amount * 2";
  const std::string worker_lines =
      "   1 | pub struct Worker {\n   2 |     id: u32,\n   3 | }\n   4 | \n   5 | impl Worker {\n"
      "   6 |     pub fn run(&self) -> u32 {\n   7 |         let total = self.id + 1;\n   8 |         total\n"
      "   9 |     }\n  10 | }\n  11 | \n  12 | pub fn parse_config(path: &str) -> usize {\n"
      "  13 |     path.len()";
  expect_texts(fixture, handler_of(handle_code_error_context),
               {
                   {R"({"file":"src/payments.py","line":13})",
                    "Error context for src/payments.py:13\n\nInside method 'process_payment' of class 'PaymentService'\n\n"
                    "Code around line 13:\n```\n" +
                        around_13 + "\n```"},
                   {R"({"file":"src/payments.py","line":5})",
                    "Error context for src/payments.py:5\n\nInside class 'PaymentService'\n\nCode around line 5:\n```\n"
                    "   1 | import os\n   2 | \n" +
                        around_13.substr(0, around_13.find("\n  16 |")) + "\n```"},
                   // Line 3 shows lines 1 to 13; line 1 of a struct is inside it.
                   {R"({"file":"src/worker.rs","line":3})",
                    "Error context for src/worker.rs:3\n\nInside struct 'Worker'\n\nCode around line 3:\n```\n" +
                        worker_lines + "\n```"},
                   // The line just below a symbol's last line is outside it.
                   {R"({"file":"src/payments.py","line":16})",
                    "Error context for src/payments.py:16\n\nCode around line 16:\n```\n" + around_13.substr(around_13.find("   6 |")) +
                        "\n```"},
                   {R"({"file":"src/payments.py","line":-50})",
                    "Error context for src/payments.py:-50\n\nCode around line -50:\n```\n\n```"},
               });
  const std::string root = fixture.root().string();
  expect_errors(fixture, handler_of(handle_code_error_context),
                {
                    {R"({"line":3})", "Missing 'file' argument"},
                    {R"({})", "Missing 'file' argument"},
                    {R"({"file":"a.py","line":"3"})", "Invalid 'line' argument: expected an integer, got string \"3\""},
                    {R"({"file":"a.py","line":3.0})", "Invalid 'line' argument: expected an integer, got floating point `3.0`"},
                    {R"({"file":"src/none.py","line":3})",
                     "Failed to read " + root + "/src/none.py: No such file or directory (os error 2)"},
                    // Outside the project root: refused, relative or absolute.
                    {R"({"file":"../../../../etc/passwd","line":1})",
                     "Failed to read " + root + "/../../../../etc/passwd: path is outside the project root"},
                    {R"({"file":"/etc/passwd","line":1})", "Failed to read /etc/passwd: path is outside the project root"},
                    // The system would read the path cut at its NUL: another file.
                    {R"({"file":"src/payments.py\u0000.txt","line":1})",
                     "Failed to read " + root + "/src/payments.py" + std::string(1, '\0') + ".txt: path holds a NUL byte"},
                    // A line past the end is not shown as the file's last lines.
                    {R"({"file":"src/payments.py","line":19})",
                     "Line 19 is past the end of src/payments.py, which has 18 line(s)."},
                    {R"({"file":"src/payments.py","line":9223372036854775807})",
                     "Line 9223372036854775807 is past the end of src/payments.py, which has 18 line(s)."},
                });
}

TEST(SymbolSourceTools, BackendFailuresAreErrorTexts) {
  NavFixture fixture;
  ASSERT_TRUE(fixture.backend().embedded_store()->execute("::remove code_node"));
  auto expected = fixture.backend().all_nodes();
  ASSERT_FALSE(expected);
  for (auto handle : {handle_code_get, handle_code_signature})
    EXPECT_EQ(fixture.call(handler_of(handle), json{{"name", "run"}}).error(), expected.error().message());
  EXPECT_EQ(fixture.call(handler_of(handle_code_error_context), json{{"file", "src/worker.rs"}, {"line", 2}}).error(),
            expected.error().message());
}

}  // namespace
}  // namespace handlers_core
