// The quality tools through the built `cvn mcp` over its pipes, on
// fixtures indexed for real at start-up: a two-file ring, a first-line
// duplicate with its lines, the dead list, the dead-code review with its
// reminder once per server, and design patterns found by the reasoning
// pass when CV_PATTERNS is on.
#include <chrono>
#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

std::string request(int id, const std::string& method, const json& params) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump();
}

json answer(mcp_testing::McpChild& child, int id) {
  for (int i = 0; i < 50; ++i) {
    auto line = child.receive(60s);
    if (!line) break;
    auto value = json::parse(*line, nullptr, false);
    if (value.is_object() && value.contains("id") && value["id"] == id) return value;
  }
  ADD_FAILURE() << "no answer " << id << "\n" << child.stderr_text();
  return nullptr;
}

std::string text_of(const json& reply) {
  if (!reply.is_object() || !reply.contains("result")) return reply.dump();
  return reply["result"]["content"][0]["text"].get<std::string>();
}

class ServedQuality : public ::testing::Test {
 protected:
  fs::path project() const { return dir_.path() / "p"; }
  std::map<std::string, std::string> env() const {
    return {{"HOME", (dir_.path() / "h").string()},
            {"XDG_RUNTIME_DIR", (dir_.path() / "run").string()},
            {"CVN_CACHE_ROOT", (dir_.path() / "cache").string()},
            {"CVN_NO_TELEMETRY", "1"},
            {"CV_TEXT_PROVIDER", "none"}};
  }
  std::string call(mcp_testing::McpChild& child, const std::string& tool, const json& arguments) {
    const int id = next_id_++;
    child.send(request(id, "tools/call", {{"name", tool}, {"arguments", arguments}}));
    return text_of(answer(child, id));
  }
  // `tool`'s whole answer for each name, against the one expected.
  struct NamedAnswer {
    const char* name;
    const char* answer;
  };
  void expect_answers(mcp_testing::McpChild& child, const std::string& tool, const std::vector<NamedAnswer>& cases) {
    for (const NamedAnswer& c : cases) {
      const std::string found = call(child, tool, {{"name", c.name}});
      EXPECT_EQ(found, c.answer) << found << child.stderr_text();
    }
  }
  // code_dead's whole answer (no limit to speak of) over the project as
  // written, from a server started for it and closed after.
  std::string served_code_dead() { return served_answers({{"code_dead", {{"limit", 1000}}}}).at(0); }
  // The answer text of each call, in order, from a server started for
  // them over the project as written and closed after.
  std::vector<std::string> served_answers(const std::vector<std::pair<std::string, json>>& calls) {
    fs::create_directories(dir_.path() / "run");
    mcp_testing::McpChild child(project(), env(), {}, {});
    open(child);
    std::vector<std::string> texts;
    for (const auto& [tool, arguments] : calls) texts.push_back(call(child, tool, arguments));
    child.close_stdin();
    EXPECT_EQ(child.wait_exit(), 0) << child.stderr_text();
    return texts;
  }
  void open(mcp_testing::McpChild& child) {
    child.send(request(1, "initialize", {{"protocolVersion", "2024-11-05"}, {"capabilities", json::object()},
                                         {"clientInfo", {{"name", "agent"}, {"version", "1"}}}}));
    ASSERT_TRUE(answer(child, 1).is_object());
    child.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }
  testing_support::TempDir dir_;
  int next_id_ = 2;
};

TEST_F(ServedQuality, GraphToolsAndTheReview) {
  dir_.write("p/a.py", "def util(a, b):\n    total = a + b\n    return total * 2 + a\n\ndef ping():\n    return pong()\n");
  dir_.write("p/b.py",
             "from a import ping\n\ndef pong():\n    return ping()\n\ndef util(a, b):\n    total = a + b\n    return "
             "total * 2 + a\n");
  fs::create_directories(dir_.path() / "run");
  mcp_testing::McpChild child(project(), env(), {}, {.quiet_review = false});
  open(child);

  // The first plain answer carries the review's reminder, once.
  const std::string cycles = call(child, "code_cycles", json::object());
  EXPECT_TRUE(cycles.starts_with("Found 1 file-level dependency cycle (showing 1 largest):\n\n\u2014 Cycle 1 (2 files):\n"
                                 "  - ./a.py\n  - ./b.py\n"))
      << cycles << child.stderr_text();
  EXPECT_NE(cycles.find("DeadGame: no scan yet"), std::string::npos) << cycles;

  const std::string duplicates = call(child, "code_duplicates", {{"min_lines", 3}});
  EXPECT_NE(duplicates.find("  - util (./a.py:1)\n  - util (./b.py:6)\n"), std::string::npos) << duplicates;
  EXPECT_EQ(duplicates.find("DeadGame"), std::string::npos);

  const std::string dead = call(child, "code_dead", json::object());
  EXPECT_NE(dead.find("**./a.py**\n  \u2022 FUNCTION `util` (line 1)\n"), std::string::npos) << dead;

  const std::string scanned = call(child, "code_deadgame", {{"action", "scan"}});
  EXPECT_TRUE(scanned.starts_with("DeadGame scan complete.")) << scanned;
  EXPECT_TRUE(fs::exists(project() / ".cvn/deadgame.json"));

  const std::string annotated = call(child, "code_annotate", {{"name", "util"}, {"note", "copied twice"}});
  EXPECT_TRUE(annotated.starts_with("Annotation saved for `util`:\n> copied twice")) << annotated;
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

// A tree of many files, which the analysis reads side by side: a handler
// used as a value only in the next file is referenced, one file's exports
// keep its function off the list, and the one function nothing names is
// dead; every file is judged, whatever thread read it.
TEST_F(ServedQuality, DeadCodeOverManyFilesJudgesEachFileOnce) {
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const std::string n = std::to_string(i);
    const std::string next = std::to_string((i + 1) % kFiles);
    dir_.write("p/drv" + n + ".c", "static void handler" + n + "(void) { work" + n + "(); }\nstatic void work" + n +
                                       "(void) {}\nstatic const struct ops table" + n + " = { .open = handler" + next +
                                       " };\n");
  }
  dir_.write("p/lone.c", "static void lonely(void) { work0(); }\n");
  dir_.write("p/lib.js", "function shared() { return 1; }\nmodule.exports = { shared };\n");
  fs::create_directories(dir_.path() / "run");
  mcp_testing::McpChild child(project(), env(), {}, {});
  open(child);
  const std::string dead = call(child, "code_dead", {{"limit", 1000}});
  EXPECT_NE(dead.find("**./lone.c**\n  \u2022 FUNCTION `lonely` (line 1)\n"), std::string::npos) << dead.substr(0, 3000);
  EXPECT_NE(dead.find("## Referenced, never called by name \u2014 not counted as dead (300 items)"), std::string::npos)
      << dead.substr(0, 3000);
  for (const char* name : {"`handler0`", "`handler157`", "`handler299`"})
    EXPECT_NE(dead.find(name), std::string::npos) << name;
  EXPECT_EQ(dead.find("`shared`"), std::string::npos);
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

// A call through a field typed by a project interface (langium's
// `services.lsp?.DefinitionProvider?.getDefinition(..)`) is linked to
// nothing when one class implements it; a base's abstract method called
// on `this` (loopback's routers) neither. Both run the implementation. An
// override of a project method that itself implements a library interface
// runs when the library calls it, and so does a member of an object literal
// a variable typed by the interface holds. Kept dead: a method of the interface's
// class the interface does not declare, a declared member nothing calls,
// a base's concrete (not abstract) method of the name.
TEST_F(ServedQuality, TypeScriptMembersReachedThroughInterfacesAndAbstractBases) {
  dir_.write("p/src/provider.ts",
                       "import type { IErrors } from 'parser-lib';\n"
                       "export interface DefinitionProvider {\n"
                       "  getDefinition(doc: string): string;\n"
                       "  readonly describe?: (doc: string) => string;\n"
                       "  neverAsked(doc: string): void;\n"
                       "}\n"
                       "export class DefaultProvider implements DefinitionProvider {\n"
                       "  getDefinition(doc: string) { return doc; }\n"
                       "  describe(doc: string) { return doc; }\n"
                       "  neverAsked(doc: string) {}\n"
                       "  helperNotDeclared() {}\n"
                       "}\n"
                       "export abstract class BaseRouter {\n"
                       "  add(route: string) { this.addWithVars(route); }\n"
                       "  protected abstract addWithVars(route: string): void;\n"
                       "  tidy() {}\n"
                       "}\n"
                       "export class TrieRouter extends BaseRouter {\n"
                       "  protected addWithVars(route: string) {}\n"
                       "  tidy() {}\n"
                       "}\n"
                       "export abstract class AbstractErrors implements IErrors {\n"
                       "  buildMessage(): string { return ''; }\n"
                       "}\n"
                       "export class OwnErrors extends AbstractErrors {\n"
                       "  override buildMessage(): string { return 'own'; }\n"
                       "}\n"
                       "export const EMPTY_PROVIDER: DefinitionProvider = {\n"
                       "  getDefinition(doc: string) { return ''; },\n"
                       "  neverAsked(doc: string) {},\n"
                       "};\n");
  dir_.write("p/src/server.ts",
                       "import type { DefinitionProvider } from './provider';\n"
                       "interface Services { lsp?: { DefinitionProvider?: DefinitionProvider } }\n"
                       "export function answer(services: Services, doc: string) {\n"
                       "  return services.lsp?.DefinitionProvider?.getDefinition(doc) ??\n"
                       "      services.lsp?.DefinitionProvider?.describe?.(doc);\n"
                       "}\n");
  const std::string t = served_code_dead();
  const std::string dead = t.substr(0, t.find("\n---\n"));
  for (const char* entry :
       {"`neverAsked` (line 10)", "`helperNotDeclared` (line 11)", "`tidy` (line 20)", "`neverAsked` (line 30)"})
    EXPECT_NE(dead.find(entry), std::string::npos) << entry << "\n" << t;
  for (const char* entry :
       {"`getDefinition` (line 8)", "`addWithVars` (line 19)", "`buildMessage` (line 26)", "`getDefinition` (line 29)"})
    EXPECT_EQ(dead.find(entry), std::string::npos) << entry << "\n" << t;
  EXPECT_NE(t.find("METHOD `getDefinition` (line 8) [implements an interface method of a called name]"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("METHOD `buildMessage` (line 26) [may override a method of a base outside the project, which the "
                   "library calls]"),
            std::string::npos)
      << t;
}

// A call on a value of a union of classes (Lumino's `type LayoutNode =
// TabLayoutNode | SplitLayoutNode`, `child.iterAllWidgets()`) is linked to
// one member's method: the other member's runs too. An `implements` of an
// alias of another namespace's interface (`type IRenderer =
// AccordionLayout.IRenderer`) reaches the interface by its name. Kept
// dead: a method no member of the union has called, a method of the name
// in a class outside the union, and a static method (called on its own
// class, never on a value of the union).
TEST_F(ServedQuality, TypeScriptUnionMembersAndAliasedInterfacesAreReached) {
  dir_.write("p/src/layout.ts",
             "export namespace Private {\n"
             "  export type LayoutNode = TabNode | SplitNode;\n"
             "  export class TabNode {\n"
             "    walk(): number { return 1; }\n"
             "    lonely(): number { return 0; }\n"
             "  }\n"
             "  export class SplitNode {\n"
             "    children: LayoutNode[] = [];\n"
             "    walk(): number { let n = 0; for (const c of this.children) n += c.walk(); return n; }\n"
             "  }\n"
             "  export class Outside {\n"
             "    walk(): number { return 2; }\n"
             "  }\n"
             "}\n"
             "export function count(root: Private.LayoutNode): number { return root.walk(); }\n"
             "export namespace AccordionLayout {\n"
             "  export interface IRenderer {\n"
             "    createTitle(): string;\n"
             "  }\n"
             "  export function render(renderer: IRenderer): string { return renderer.createTitle(); }\n"
             "}\n"
             "export namespace Errors {\n"
             "  export type Reason = Timeout | Refused;\n"
             "  export class Timeout {\n"
             "    static fromCode(c: number) { return new Timeout(); }\n"
             "  }\n"
             "  export class Refused {\n"
             "    static fromCode(c: number) { return new Refused(); }\n"
             "  }\n"
             "}\n"
             "export const refused = Errors.Refused.fromCode(1);\n");
  dir_.write("p/src/panel.ts",
             "import { AccordionLayout } from './layout';\n"
             "export namespace Panel {\n"
             "  export type IRenderer = AccordionLayout.IRenderer;\n"
             "  export class Renderer implements IRenderer {\n"
             "    createTitle(): string { return 'title'; }\n"
             "  }\n"
             "}\n");
  const std::string t = served_code_dead();
  const std::string dead = t.substr(0, t.find("\n---\n"));
  for (const char* entry : {"`lonely` (line 5)", "`walk` (line 12)"})
    EXPECT_NE(dead.find(entry), std::string::npos) << entry << "\n" << t;
  // (The call is linked to one of the two static `fromCode`s; the other is
  // no union member's method reached through it.)
  EXPECT_NE(dead.find("`fromCode`"), std::string::npos) << t;
  EXPECT_EQ(t.find("`fromCode`", dead.size()), std::string::npos) << t;
  for (const char* entry : {"`walk` (line 4)", "`walk` (line 9)", "`createTitle` (line 5)"})
    EXPECT_EQ(dead.find(entry), std::string::npos) << entry << "\n" << t;
  EXPECT_NE(t.find("[member of a union type whose other member's method of the name is called]"), std::string::npos)
      << t;
  EXPECT_NE(t.find("METHOD `createTitle` (line 5) [implements an interface method of a called name]"),
            std::string::npos)
      << t;
}

// A method a listening decorator call hands to an event bus (Deepkit's
// `@eventDispatcher.listen(..)`, Angular's `@HostListener(..)`) is the
// framework's to call; one under a decorator that only wraps it
// (`@memoize()`) is still dead.
TEST_F(ServedQuality, MethodsOfListeningDecoratorsAreFrameworkCallbacks) {
  dir_.write("p/src/listener.ts",
             "import { eventDispatcher } from '@deepkit/event';\n"
             "import { HostListener } from '@angular/core';\n"
             "declare function memoize(): MethodDecorator;\n"
             "export class HttpLogger {\n"
             "  @eventDispatcher.listen(onResponse, 101)\n"
             "  onHttpRequest(event: unknown) {}\n"
             "  @HostListener('click', ['$event'])\n"
             "  clicked(event: unknown) {}\n"
             "  @memoize()\n"
             "  cached() { return 1; }\n"
             "}\n"
             "declare const onResponse: unknown;\n");
  const std::string t = served_code_dead();
  const std::string dead = t.substr(0, t.find("\n---\n"));
  EXPECT_NE(dead.find("`cached` (line 10)"), std::string::npos) << t;
  const std::size_t framework = t.find("## Framework Callbacks");
  ASSERT_NE(framework, std::string::npos) << t;
  for (const char* entry : {"`onHttpRequest` (line 6)", "`clicked` (line 8)"})
    EXPECT_NE(t.find(entry, framework), std::string::npos) << entry << "\n" << t;
}

// A JavaScript constructor runs where its class is made (`new Plain(2)`
// is linked to the class), or a class below it is; one of a class nothing
// makes is dead.
TEST_F(ServedQuality, ConstructorsOfClassesTheProjectMakesRun) {
  dir_.write("p/src/make.ts",
             "export namespace Panel {\n"
             "  export class Renderer {\n"
             "    constructor() {\n"
             "      this.x = 1;\n"
             "    }\n"
             "    x: number;\n"
             "  }\n"
             "  export class Fancy extends Renderer {}\n"
             "  export const fancy = new Fancy();\n"
             "}\n"
             "class Plain {\n"
             "  constructor(public n: number) {\n"
             "    this.n = n + 1;\n"
             "  }\n"
             "}\n"
             "class Unmade {\n"
             "  constructor() {\n"
             "    console.log('never');\n"
             "  }\n"
             "}\n"
             "export function make() { return new Plain(2); }\n");
  const std::string t = served_code_dead();
  const std::string dead = t.substr(0, t.find("\n---\n"));
  EXPECT_NE(dead.find("`constructor` (line 17)"), std::string::npos) << t;
  for (const char* entry : {"`constructor` (line 3)", "`constructor` (line 12)"})
    EXPECT_NE(t.find(std::string(entry) + " [constructor of a class the project makes]"), std::string::npos)
        << entry << "\n" << t;
}

// A member of an object a function returns (langium's test helpers:
// `return { .., dispose: () => dispose() }`) is called by its callers
// through the property: reached when the project calls that name on an
// object. A returned member whose name nothing calls is dead.
TEST_F(ServedQuality, MembersOfReturnedObjectsCalledByNameAreReached) {
  dir_.write("p/src/setup.ts",
             "export function setup() {\n"
             "  async function dispose(): Promise<void> {\n"
             "    console.log('x');\n"
             "  }\n"
             "  return {\n"
             "    name: 'n',\n"
             "    dispose: () => dispose()\n"
             "  };\n"
             "}\n"
             "export const maker = () => ({\n"
             "  neverCalled() { return 2; },\n"
             "});\n");
  dir_.write("p/src/use.ts",
             "import { setup } from './setup';\n"
             "export function tidy() {\n"
             "  const made = setup();\n"
             "  made.dispose();\n"
             "}\n");
  const std::string t = served_code_dead();
  const std::string dead = t.substr(0, t.find("\n---\n"));
  EXPECT_NE(dead.find("`neverCalled` (line 11)"), std::string::npos) << t;
  EXPECT_NE(t.find("METHOD `dispose` (line 7) [member of an object a function returns, called by its name on an "
                   "object]"),
            std::string::npos)
      << t;
}

// A member of an object literal handed to a call or `new` (Node's `new
// Writable({ write(chunk, enc, cb) {..} })`, a library's `transform(stream,
// { onAbort: (r) => {..} })`) is run by the callee through the property:
// used as a value, never dead. One of an object an arrow returns, or of
// an object a branch's test holds, is no argument.
TEST_F(ServedQuality, MembersOfObjectsPassedToCallsAreValues) {
  dir_.write("p/src/stream.ts",
             "import { Writable } from 'stream';\n"
             "export function open(stream: unknown) {\n"
             "  const w = new Writable({\n"
             "    write(chunk: unknown, encoding: string, callback: () => void) {\n"
             "      callback();\n"
             "    },\n"
             "  });\n"
             "  transform<string>(stream, {\n"
             "    signal: null,\n"
             "    onAbort: (reason: unknown) => {\n"
             "      w.destroy();\n"
             "    },\n"
             "  });\n"
             "  const made = () => ({\n"
             "    unusedMaker: () => 1,\n"
             "  });\n"
             "  if ({ neverRun: () => 2 }) {}\n"
             "  return made;\n"
             "}\n"
             "declare function transform<T>(s: unknown, o: object): void;\n");
  const std::string t = served_code_dead();
  const std::string dead = t.substr(0, t.find("\n---\n"));
  for (const char* entry : {"`write` (line 4)", "`onAbort` (line 10)"}) {
    EXPECT_EQ(dead.find(entry), std::string::npos) << entry << "\n" << t;
    EXPECT_NE(t.find(std::string(entry) + " [used as a value]"), std::string::npos) << entry << "\n" << t;
  }
  for (const char* entry : {"`unusedMaker` (line 15)", "`neverRun` (line 17)"})
    EXPECT_NE(dead.find(entry), std::string::npos) << entry << "\n" << t;
}

// A function imported under another name and stored in a module variable
// (click's termui: `from ._termui_impl import getchar as f`, `_getchar =
// f`, `_getchar(echo)`) runs through that variable: the call reaches it, so
// it is listed neither as dead nor as merely used as a value, its caller
// (a namesake in another file) is listed, and the stored call keeps the
// name written at the site. A renamed import the file never uses as a
// value keeps nothing.
TEST_F(ServedQuality, AFunctionStoredUnderItsImportAliasIsReferenced) {
  dir_.write("p/pkg/__init__.py", "");
  dir_.write("p/pkg/impl.py", "def getchar(echo):\n    return echo\n\ndef lone(x):\n    return x\n");
  dir_.write("p/pkg/ui.py",
             "from .impl import lone as unused_alias\n_getchar = None\n\n"
             "def getchar(echo=False):\n    global _getchar\n    if _getchar is None:\n"
             "        from .impl import getchar as f\n        _getchar = f\n    return _getchar(echo)\n");
  fs::create_directories(dir_.path() / "run");
  mcp_testing::McpChild child(project(), env(), {}, {});
  open(child);
  const std::string dead = call(child, "code_dead", {});
  const std::string listed_dead = dead.substr(0, dead.find("\n---\n"));
  EXPECT_EQ(dead.find("**./pkg/impl.py**\n  \u2022 FUNCTION `getchar`"), std::string::npos) << dead;
  EXPECT_EQ(dead.find("FUNCTION `getchar` (line 1)"), std::string::npos) << dead;
  EXPECT_NE(listed_dead.find("FUNCTION `lone` (line 4)"), std::string::npos) << dead;
  const std::string callers = call(child, "code_callers", {{"name", "getchar"}, {"file", "pkg/impl.py"}});
  EXPECT_TRUE(callers.starts_with("Functions that call 'getchar':\n- getchar (./pkg/ui.py:4 \u2192 calls at :9)"))
      << callers;
  const std::string callees = call(child, "code_callees", {{"name", "getchar"}, {"file", "pkg/ui.py"}});
  EXPECT_NE(callees.find("- getchar (./pkg/impl.py:1 \u2190 called at :9)"), std::string::npos) << callees;
  const std::string written =
      call(child, "code_query",
           {{"query", "?[w, l] := *code_edge{relation: 'CALLS', target: t, target_name: w, call_line: l}, "
                      "*code_node{id: t, file_path: './pkg/impl.py', name: 'getchar'}"}});
  const json rows = json::parse(written, nullptr, false);
  EXPECT_EQ(rows.is_object() ? rows["rows"] : json(), json::parse(R"([["_getchar", 9]])")) << written;
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

// The review's scan takes code_dead's judgement of what runs without a
// call: a constructor, a special method and an override of a called method
// are no findings; a function nothing calls still is.
TEST_F(ServedQuality, TheReviewsDeadCodeIsWhatCodeDeadCallsDead) {
  dir_.write("p/codec.py",
             "def helper(x):\n    return x\n\nclass Encoder:\n    def __init__(self):\n        self.v = helper(1)\n\n"
             "    def default(self, o):\n        return helper(o)\n\n    def encode(self, o):\n        return self.default(o)\n\n"
             "class Loose(Encoder):\n    def default(self, o):\n        return helper(2)\n\n"
             "    def __repr__(self):\n        return helper('r')\n\n"
             "def orphan():\n    return helper(3)\n\ndef run():\n    return Encoder().encode(4)\n");
  fs::create_directories(dir_.path() / "run");
  mcp_testing::McpChild child(project(), env(), {}, {.quiet_review = false});
  open(child);
  const std::string scanned = call(child, "code_deadgame", {{"action", "scan"}});
  ASSERT_TRUE(scanned.starts_with("DeadGame scan complete.")) << scanned << child.stderr_text();
  EXPECT_NE(scanned.find("**orphan** (dead code)"), std::string::npos) << scanned;
  for (const char* name : {"**__init__**", "**default**", "**__repr__**"})
    EXPECT_EQ(scanned.find(name), std::string::npos) << name << "\n" << scanned;
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

// Mocha, jest and tape tests live in anonymous callbacks, whose calls the
// graph records on the test file itself: that top level is test code, so
// what it reaches is covered; a function no test reaches is still a gap.
TEST_F(ServedQuality, TestFilesWhoseTestsAreCallbacksCoverWhatTheyCall) {
  dir_.write("p/lib/parse.js",
             "function parseObject(chain) { return chain.length; }\n"
             "function parseKeys(key) { return parseObject([key]); }\n"
             "function unused() { return 0; }\n"
             "module.exports = function parse(str) { return parseKeys(str); };\n");
  dir_.write("p/test/parse.js",
             "var test = require('tape');\nvar parse = require('../lib/parse');\n\n"
             "test('parse()', function (t) {\n  t.test('a key', function (st) {\n"
             "    st.equal(parse('a'), 1);\n    st.end();\n  });\n  t.end();\n});\n");
  fs::create_directories(dir_.path() / "run");
  mcp_testing::McpChild child(project(), env());
  open(child);
  const std::string covered = call(child, "code_test_coverage", {{"name", "parseObject"}});
  EXPECT_EQ(covered, "`parseObject` is covered by 1 test(s):\n  ./test/parse.js (top-level test code)\n")
      << covered << child.stderr_text();
  const std::string gap = call(child, "code_test_coverage", {{"name", "unused"}});
  EXPECT_TRUE(gap.starts_with("`unused` is NOT reached by any test")) << gap;
  const std::string summary = call(child, "code_test_coverage", json::object());
  EXPECT_TRUE(summary.starts_with("Test coverage (call-graph reachability): 3/4 functions reached by a test (75%).\n"))
      << summary;
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

// A test that makes an object runs its constructor: what `__init__` or
// `constructor` calls is reached by that test, in both languages, while a
// method nothing calls stays a gap.
TEST_F(ServedQuality, ATestMakingAnObjectReachesWhatItsConstructorCalls) {
  dir_.write("p/pkg/checker.py",
             "class Checker:\n    def __init__(self, tree):\n        self.tree = tree\n        self.run_deferred()\n\n"
             "    def run_deferred(self):\n        return self.tree\n\n    def never_run(self):\n        return 0\n");
  dir_.write("p/pkg/tests/test_checker.py",
             "from pkg.checker import Checker\n\n\ndef test_tree_kept():\n    assert Checker(1).tree == 1\n");
  dir_.write("p/src/parser.ts",
             "export class Parser {\n  constructor(private text: string) {\n    this.setup();\n  }\n"
             "  setup(): void {}\n}\n");
  dir_.write("p/src/parser.test.ts",
             "import { Parser } from './parser';\n\nexport function testMakes(): Parser {\n  return new Parser('a');\n}\n");
  fs::create_directories(dir_.path() / "run");
  mcp_testing::McpChild child(project(), env());
  open(child);
  expect_answers(child, "code_test_coverage",
                 {{"run_deferred", "`run_deferred` is covered by 1 test(s):\n  test_tree_kept (./pkg/tests/test_checker.py)\n"},
                  {"setup", "`setup` is covered by 1 test(s):\n  testMakes (./src/parser.test.ts)\n"}});
  const std::string gap = call(child, "code_test_coverage", {{"name", "never_run"}});
  EXPECT_TRUE(gap.starts_with("`never_run` is NOT reached by any test")) << gap;
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST_F(ServedQuality, TestsForASymbolNameItAsAWholeWordInCode) {
  dir_.write("p/pkg/store.py",
             "def get(key):\n    return key\n\n\ndef getter():\n    return 2\n\n\nclass Pool:\n"
             "    def drain(self):\n        pass\n");
  dir_.write("p/tests/test_store.py",
             "from pkg.store import get, getter, Pool\n\n\ndef test_get():\n    # get is read back\n"
             "    assert get(1) == 1\n\n\ndef test_getter():\n    assert getter() == 2\n    target = Pool()\n"
             "    check('from pkg.store import Pool')\n    src = \"\"\"\n        Pool()\n    \"\"\"\n"
             "    f'{Pool.__name__}'\n\n\ndef test_drain(pool):\n    pool.drain()\n\n\ndef test_module_drain():\n"
             "    drain()\n");
  fs::create_directories(dir_.path() / "run");
  mcp_testing::McpChild child(project(), env());
  open(child);
  struct Case {
    const char* name;
    const char* lines;  // the rows listed under the test file
  };
  const Case cases[] = {
      // The comment on line 5 and `getter` on line 10 are no test of get.
      {"get", "  \u2022 Line 1\n  \u2022 Line 6\n"},
      {"getter", "  \u2022 Line 1\n  \u2022 Line 10\n"},
      // Code given as text (line 12, and line 14 of a string over lines
      // 13-15) names Pool to a reader but runs none of it; an f-string's
      // braces hold code.
      {"Pool", "  \u2022 Line 1\n  \u2022 Line 11\n  \u2022 Line 16\n"},
      // No symbol of that name: the text is searched for anywhere.
      {"tar", "  \u2022 Line 11\n"},
  };
  for (const Case& c : cases) {
    const std::string found = call(child, "code_test_for", {{"name", c.name}});
    EXPECT_EQ(found, fmt::format("## Tests for `{}`\n\n**./tests/test_store.py**\n{}\n", c.name, c.lines))
        << found << child.stderr_text();
  }
  // A method named through its class, as code_get takes it: the test
  // calls it on an object (`pool.drain()`), never as `Pool.drain`; a bare
  // `drain()` (line 24) is a module-level namesake's.
  const std::string drained = call(child, "code_test_for", {{"name", "Pool.drain"}});
  EXPECT_EQ(drained,
            "## Tests for `Pool.drain`\n\n(test lines naming `drain`)\n\n**./tests/test_store.py**\n"
            "  \u2022 Line 20\n\n")
      << drained << child.stderr_text();
  // An owner that holds no such member is no symbol: its text is searched.
  EXPECT_TRUE(call(child, "code_test_for", {{"name", "Pool.fill"}}).starts_with("No tests found for `Pool.fill`"));
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

// A Go or TypeScript test that names a function in a message, a raw string
// or a template's text runs none of it; a template's `${...}` is code. Nor
// does a test file's own definition of the name (a fake's method), or a
// data file under a test folder.
TEST_F(ServedQuality, TestsForASymbolInGoAndTypeScriptSkipItsNameInStrings) {
  dir_.write("p/dec/decode.go", "package dec\n\nfunc Decode(s string) int { return len(s) }\n\nfunc encode() {}\n");
  dir_.write("p/dec/decode_test.go",
             "package dec\n\nimport \"testing\"\n\nfunc TestDecode(t *testing.T) {\n\tif Decode(\"a\") != 1 {\n"
             "\t\tt.Errorf(\"Decode failed: %d\", 2)\n\t}\n\ts := `raw text naming Decode\nand encode`\n\t_ = s\n"
             "\t// Decode in a comment\n}\n\ntype fake struct{}\n\nfunc (fake) Decode(s string) int { return 0 }\n");
  dir_.write("p/tests/expected.txt", "Decode gives 1\n");
  dir_.write("p/src/codec.ts", "export function encodeAll(): string {\n  return '';\n}\n");
  dir_.write("p/src/codec.test.ts",
             "import { encodeAll } from './codec';\ntest('encodeAll writes', () => {\n"
             "  expect(`${encodeAll()} done`).toBe(' done');\n  expect(\"encodeAll\").toBeTruthy();\n});\n");
  const auto texts = served_answers({{"code_test_for", {{"name", "Decode"}}},
                                     {"code_test_for", {{"name", "encodeAll"}}},
                                     {"code_test_for", {{"name", "encode"}}}});
  EXPECT_EQ(texts[0], "## Tests for `Decode`\n\n**./dec/decode_test.go**\n  \u2022 Line 6\n\n");
  EXPECT_EQ(texts[1], "## Tests for `encodeAll`\n\n**./src/codec.test.ts**\n  \u2022 Line 1\n  \u2022 Line 3\n\n");
  // Named only in a raw string: no test runs it.
  EXPECT_TRUE(texts[2].starts_with("No tests found for `encode`")) << texts[2];
}

// A method asked through its type is reached through an object: a call
// through the name of an imported package (`dec.Decode(..)`) is the
// package's function of that name.
TEST_F(ServedQuality, TestsForAGoMethodAreNotThoseOfItsPackagesNamesakeFunction) {
  dir_.write("p/dec/decode.go",
             "package dec\n\nfunc Decode(s string) int { return len(s) }\n\ntype Decoder struct{}\n\n"
             "func (d *Decoder) Decode(s string) int { return Decode(s) }\n");
  dir_.write("p/dec/ext_test.go",
             "package dec_test\n\nimport (\n\t\"testing\"\n\n\t\"example.com/dec\"\n)\n\n"
             "func TestBoth(t *testing.T) {\n\tdec.Decode(\"a\")\n\td := &dec.Decoder{}\n\td.Decode(\"b\")\n"
             "\t_ = dec.Decode(\"c\") + d.Decode(\"d\")\n}\n");
  EXPECT_EQ(served_answers({{"code_test_for", {{"name", "Decoder.Decode"}}}}).at(0),
            "## Tests for `Decoder.Decode`\n\n(test lines naming `Decode`)\n\n**./dec/ext_test.go**\n"
            "  \u2022 Line 12\n  \u2022 Line 13\n\n");
}

TEST_F(ServedQuality, TestsForASymbolFollowTheSecondNamesImportsGiveIt) {
  dir_.write("p/mylib/__init__.py", "from .util import helper as default_helper\n");
  dir_.write("p/mylib/core.py", "def compute_total(items):\n    return sum(items)\n\n\ndef lock():\n    return 1\n");
  dir_.write("p/mylib/util.py", "def helper(x):\n    return x + 1\n");
  dir_.write("p/tests/test_core.py",
             "from mylib.core import (\n    compute_total as ct,\n)\nfrom mylib import default_helper\n"
             "from mylib.core import lock\n\n\ndef test_total():\n    assert ct([1, 2]) == 3\n\n\n"
             "def test_helper():\n    assert default_helper(1) == 2\n\n\ndef test_lock():\n"
             "    with lock as held:\n        assert held\n");
  dir_.write("p/src/icons.ts", "export function getIconByMime(m: string): string {\n  return m;\n}\n");
  dir_.write("p/src/index.ts", "export { getIconByMime as getFileTypeIcon } from './icons';\n");
  dir_.write("p/src/icons.test.ts",
             "import { getFileTypeIcon } from './index';\n\ntest('icon', () => {\n  getFileTypeIcon('a');\n});\n");
  fs::create_directories(dir_.path() / "run");
  mcp_testing::McpChild child(project(), env());
  open(child);
  expect_answers(child, "code_test_for", {
      // Imported under a second name by the test itself, in a list over lines.
      {"compute_total",
       "## Tests for `compute_total`\n\n(and the lines naming `ct`, the name the project's imports give it)\n\n"
       "**./tests/test_core.py**\n  \u2022 Line 2\n  \u2022 Line 9\n\n"},
      // Handed on by its package under another name (Python and TypeScript).
      {"helper",
       "## Tests for `helper`\n\n(and the lines naming `default_helper`, the name the project's imports give it)\n\n"
       "**./tests/test_core.py**\n  \u2022 Line 4\n  \u2022 Line 13\n\n"},
      {"getIconByMime",
       "## Tests for `getIconByMime`\n\n(and the lines naming `getFileTypeIcon`, the name the project's imports give "
       "it)\n\n**./src/icons.test.ts**\n  \u2022 Line 1\n  \u2022 Line 4\n\n"},
      // `with lock as held` gives the value a name, not the function.
      {"lock", "## Tests for `lock`\n\n**./tests/test_core.py**\n  \u2022 Line 5\n  \u2022 Line 17\n\n"},
  });
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST_F(ServedQuality, TestsForAMethodDefinedOutOfItsClassAreTheCallsOnItsObjects) {
  dir_.write("p/src/writer.h", "#pragma once\nclass Writer {\n public:\n  bool commit();\n};\n");
  dir_.write("p/src/writer.cpp", "#include \"writer.h\"\nbool Writer::commit() { return true; }\n");
  dir_.write("p/tests/writer_test.cpp",
             "#include <gtest/gtest.h>\n#include \"../src/writer.h\"\n\nTEST(Writer, Commits) {\n  Writer writer;\n"
             "  // commit twice\n  EXPECT_TRUE(writer.commit());\n  EXPECT_TRUE(Writer().commit());\n"
             "  EXPECT_STREQ(label(), \"commit\");\n}\n");
  // Another class's commit, in a test that never names Writer.
  dir_.write("p/tests/repo_test.cpp", "#include <gtest/gtest.h>\n\nTEST(Repo, Commits) { repo.commit(); }\n");
  fs::create_directories(dir_.path() / "run");
  mcp_testing::McpChild child(project(), env());
  open(child);
  const std::string found = call(child, "code_test_for", {{"name", "Writer::commit"}});
  EXPECT_EQ(found, "## Tests for `Writer::commit`\n\n**./tests/writer_test.cpp**\n  \u2022 Line 7\n  \u2022 Line 8\n\n")
      << found << child.stderr_text();
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

TEST_F(ServedQuality, PatternsFoundByTheReasoningPass) {
  std::string ts = "// a type that does too much\nexport class Hub {\n";
  for (int i = 0; i < 8; ++i) ts += "  f" + std::to_string(i) + ": number = 0;\n";
  for (int i = 0; i < 12; ++i) ts += "  m" + std::to_string(i) + "(): number { return this.f0; }\n";
  ts += "}\n";
  dir_.write("p/src/hub.ts", ts);
  dir_.write("p/app/config.py",
             "class Config:\n    _instance = None\n\n    def __new__(cls):\n        if cls._instance is None:\n"
             "            cls._instance = super().__new__(cls)\n        return cls._instance\n");
  dir_.write("p/cmd/store.go", "package cmd\n\ntype Store struct {\n\tname string\n}\n\ntype Cache struct{}\n");
  // A script of no extension: its path's only dot is the leading "./".
  dir_.write("p/bin/mkstore", "#!/usr/bin/env python3\nclass Maker:\n    pass\n");
  fs::create_directories(dir_.path() / "run");
  auto environment = env();
  environment["CV_PATTERNS"] = "1";
  mcp_testing::McpChild child(project(), environment);
  open(child);
  const std::string detected = call(child, "code_patterns_detected", json::object());
  EXPECT_NE(detected.find("GodObject  Hub                        ./src/hub.ts:2  (confidence 0.60)\n    evidence: "
                          "method_count, field_count\n    suggestion [info]: God-Object anti-pattern"),
            std::string::npos)
      << detected << child.stderr_text();
  const std::string singletons = call(child, "code_patterns_detected", {{"pattern", "Singleton"}});
  EXPECT_NE(singletons.find("Singleton  Config                     ./app/config.py:1  (confidence 0.70)\n"
                            "    evidence: has_static_self_storage, private_or_no_public_ctor, "
                            "static_accessor_returns_self\n"),
            std::string::npos)
      << singletons;
  // An empty answer for a language the rules do not read says so.
  const std::string observers = call(child, "code_patterns_detected", {{"pattern", "Observer"}});
  EXPECT_NE(observers.find("The pattern rules read Rust, TypeScript/JavaScript and Python types only: 3 type(s) in "
                           "other languages were not examined (go: 2, no extension: 1)."),
            std::string::npos)
      << observers;
  EXPECT_EQ(call(child, "code_pattern_fix", {{"name", "Hub"}}),
            "code_pattern_fix is disabled \u2014 set CV_PATTERNS_FIX=1 to enable.");
  child.close_stdin();
  EXPECT_EQ(child.wait_exit(), 0);
}

}  // namespace
