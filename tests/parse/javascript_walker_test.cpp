// The JavaScript/TypeScript/TSX walker on small real-looking modules.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include "parse_test_support.h"

namespace {

using namespace parse_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;

// `source` walked as ./m.js gives these entities (after its FILE row) and
// calls; the parsed file, for further checks.
parser::ParsedFile walked_as(const char* source, const std::vector<std::string>& entities,
                             const std::vector<std::string>& calls) {
  parser::ParsedFile file = parse_ok("./m.js", source);
  std::vector<std::string> expected{"FILE ./m.js - 0"};
  expected.insert(expected.end(), entities.begin(), entities.end());
  EXPECT_EQ(entity_rows(file), expected);
  EXPECT_EQ(call_rows(file), calls);
  return file;
}

TEST(JavaScriptWalker, NestControllerModule) {
  auto file = parse_ok("./src/users.controller.ts", R"(import { Repo } from './repo';
@Controller('users')
export class UsersController extends BaseController implements OnInit, Auditable {
  @Get(':id')
  findOne(id: number): User {
    return this.repo.find(id);
  }
  helper() { return new Repo(); }
}
@Injectable()
export class S {}
)");
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE ./src/users.controller.ts - 0", "CONTROLLER UsersController - 2",
                          "TYPE UsersController::extends::BaseController UsersController 2",
                          "TYPE UsersController::implements::OnInit UsersController 2",
                          "TYPE UsersController::implements::Auditable UsersController 2",
                          "ROUTE findOne UsersController 4", "METHOD helper UsersController 7",
                          "SERVICE S - 10"));
  EXPECT_THAT(file.imports, ElementsAre("import { Repo } from './repo';"));
  EXPECT_THAT(call_rows(file), ElementsAre("./src/users.controller.ts -> Controller @2", "UsersController -> Get @4",
                                           "findOne -> this.repo.find @6", "helper -> Repo @8",
                                           "./src/users.controller.ts -> Injectable @10"));
  const auto* route = find_entity(file, "findOne");
  EXPECT_EQ(*route->framework_role, parser::FrameworkRole::route(parser::HttpMethod::Get, ":id"));
  EXPECT_EQ(route->signature, "findOne(id: number) -> User");
  EXPECT_EQ(route->start_col, 2u);
  ASSERT_EQ(route->decorators.size(), 1u);
  EXPECT_EQ(route->decorators[0].name, "Get");
  EXPECT_EQ(find_entity(file, "UsersController")->framework_role->kind, parser::FrameworkRole::Kind::Controller);
}

TEST(JavaScriptWalker, ExpressRoutesRequiresAndArrowFunctions) {
  auto file = parse_ok("server.js", R"(const express = require('express');
const x = require(`./${name}`);
const srv = fastifyFactory();
const api = express.Router();
const handler = async (req, res) => { res.json(load()) };
function listUsers(req, res) {}
router.get('/users', listUsers);
app.use('/x', mw);
app.get(path, h);
app.get('users', h);
srv.get('/a', h);
api.post('/items', this.create);
api.del('/items/:id', listUsers);
)");
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE server.js - 0", "FUNCTION handler - 4", "FUNCTION listUsers - 5",
                                             "ROUTE GET /users - 6", "ROUTE POST /items - 11",
                                             "ROUTE DELETE /items/:id - 12"));
  EXPECT_THAT(file.imports, ElementsAre("express = require('express')"));
  EXPECT_THAT(find_entity(file, "GET /users")->targets, ElementsAre("listUsers"));
  EXPECT_THAT(find_entity(file, "POST /items")->targets, ElementsAre("create"));
  EXPECT_THAT(find_entity(file, "DELETE /items/:id")->targets, ElementsAre("listUsers"));
  const auto* handler = find_entity(file, "handler");
  EXPECT_THAT(handler->parameters, IsEmpty());
  EXPECT_FALSE(handler->signature.has_value());
  EXPECT_EQ(find_entity(file, "listUsers")->signature, "listUsers(req, res)");
  auto calls = call_rows(file);
  EXPECT_EQ(calls.size(), 13u);
  EXPECT_EQ(calls[0], "server.js -> require @1");
  EXPECT_EQ(calls[1], "server.js -> require @2");
  EXPECT_EQ(calls[4], "handler -> res.json @5");
  EXPECT_EQ(calls[5], "handler -> load @5");
}

TEST(JavaScriptWalker, FrameworkVariablesMakeRouters) {
  EXPECT_EQ(parser::framework_variables("export const router = express.Router();\nconst server = new Fastify({})"),
            (std::unordered_set<std::string>{"router", "server"}));
  EXPECT_TRUE(parser::framework_variables(" = express()").empty());
  auto file = parse_ok("a.ts", "const web = new Hono();\nweb.get('/a', h);\n");
  EXPECT_NE(find_entity(file, "GET /a"), nullptr);
}

TEST(JavaScriptWalker, JsxComponentsAreCalls) {
  auto file = parse_ok("Page.jsx", "function Page() { return <div><UserCard user={u} /></div>; }\n");
  EXPECT_EQ(file.language, parser::Language::Tsx);
  EXPECT_THAT(call_rows(file), ElementsAre("Page -> UserCard @1"));
  EXPECT_THAT(file.calls[0].arguments, IsEmpty());
}

// A class named by nothing (an argument) leaves its methods to the
// enclosing scope; a default export's is the class `default`, the
// module's export.
TEST(JavaScriptWalker, AnonymousClassKeepsOuterScope) {
  auto file = parse_ok("a.js", "register(class { m() { go(); } });\n");
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE a.js - 0", "METHOD m - 0"));
  EXPECT_THAT(call_rows(file), ElementsAre("a.js -> register @1", "m -> go @1"));
  auto exported = parse_ok("b.js", "export default class { m() { go(); } }\n");
  EXPECT_THAT(entity_rows(exported),
              ElementsAre("FILE b.js - 0", "FUNCTION exports - 0", "CLASS default - 0", "METHOD m default 0"));
}

// The second name a default export gives its function or class is
// declared by the statement's head: its rows end there, so the lines of
// the body are the function's own (the narrowest node holding a line is
// where a tool places it).
TEST(JavaScriptWalker, DefaultExportsNameOnlyTheirHead) {
  const char* source = "export default function read(p) {\n  go(p);\n}\n";
  const char* class_source = "export default class Reader\n{\n  m() { go(); }\n}\n";
  for (const char* path : {"lib/a.js", "src/a.ts"}) {
    SCOPED_TRACE(path);
    auto file = parse_ok(path, source);
    const auto* alias = find_entity(file, "exports");
    const auto* function = find_entity(file, "read");
    ASSERT_NE(alias, nullptr);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(alias->start_line, 0u);
    EXPECT_EQ(alias->end_line, 0u);
    EXPECT_EQ(function->end_line, 2u);
    EXPECT_THAT(call_rows(file), ElementsAre("read -> go @2"));
    auto classes = parse_ok(path, class_source);
    const auto* class_alias = find_entity(classes, "exports");
    ASSERT_NE(class_alias, nullptr);
    EXPECT_EQ(class_alias->end_line, 0u);
    EXPECT_EQ(find_entity(classes, "Reader")->end_line, 3u);
  }
  // `export default read;` was one line already.
  auto named = parse_ok("lib/b.js", "function read() {\n  go();\n}\nexport default read;\n");
  ASSERT_NE(find_entity(named, "exports"), nullptr);
  EXPECT_EQ(find_entity(named, "exports")->start_line, 3u);
  EXPECT_EQ(find_entity(named, "exports")->end_line, 3u);
}

// Functions declared together in one list (`const a = () => .., b = ..`)
// each keep to their own declarator: a call in a later declarator is the
// enclosing function's, never the first function's. The first still
// starts at `const`; a lone declarator spans the whole statement.
TEST(JavaScriptWalker, FunctionsOfOneDeclarationListKeepToTheirDeclarators) {
  for (const char* path : {"lib/diff.js", "src/diff.ts"}) {
    SCOPED_TRACE(path);
    auto file = parse_ok(path, "function dayDiff(a, b) {\n  const start = (dt) => dt.valueOf(),\n"
                               "    ms = start(b) - start(a),\n    fmt = (c) => {\n      return round(c);\n"
                               "    };\n  return fmt(ms);\n}\nconst lone =\n  () => go();\n");
    const auto* start = find_entity(file, "start");
    const auto* fmt = find_entity(file, "fmt");
    const auto* lone = find_entity(file, "lone");
    ASSERT_NE(start, nullptr);
    ASSERT_NE(fmt, nullptr);
    ASSERT_NE(lone, nullptr);
    EXPECT_EQ(start->start_line, 1u);
    EXPECT_EQ(start->end_line, 1u);
    EXPECT_EQ(fmt->start_line, 3u);
    EXPECT_EQ(fmt->end_line, 5u);
    EXPECT_EQ(lone->start_line, 8u);
    EXPECT_EQ(lone->end_line, 9u);
    EXPECT_THAT(call_rows(file), IsSupersetOf({"dayDiff -> start @3", "fmt -> round @5", "dayDiff -> fmt @7"}));
  }
}

// Functions given as values are entities like declared ones, in CommonJS
// and in ES modules, and the calls inside them start at them; anonymous
// functions stay unrecorded (their calls belong to the enclosing scope).
TEST(JavaScriptWalker, FunctionsGivenAsValues) {
  const char* source = R"(function* gen() { a(); }
const g2 = function* () { b(); };
const p = (function () { c(); });
app.use = function use(fn) { d(); };
X.prototype.m = function () { e(); };
exports.f = () => { f1(); };
const obj = {
  next: (v) => { i(); },
  'quoted': function () { j(); },
  short() { k(); },
};
setTimeout(function tick() { l(); }, 1);
[1].map(function () { anon(); });
function outer() {
  return { done: async () => { m2(); } };
}
)";
  for (const char* path : {"lib/app.js", "src/app.ts"}) {
    SCOPED_TRACE(path);
    auto file = parse_ok(path, source);
    const std::string file_row = std::string("FILE ") + path + " - 0";
    // TypeScript reads `app.use = function` as a function added to the
    // object app holds (a method of it, as `{ use() {} }` is); CommonJS
    // builds its modules' exports so, which stay functions.
    const std::string use_row = std::string(path).ends_with(".ts") ? "METHOD use - 3" : "FUNCTION use - 3";
    EXPECT_THAT(entity_rows(file),
                ElementsAre(file_row, "FUNCTION gen - 0", "FUNCTION g2 - 1", "FUNCTION p - 2", use_row,
                            "FUNCTION m - 4", "FUNCTION f - 5", "METHOD next - 7", "METHOD quoted - 8",
                            "METHOD short - 9", "FUNCTION tick - 11", "FUNCTION outer - 13", "METHOD done outer 14"));
    EXPECT_THAT(call_rows(file),
                ElementsAre("gen -> a @1", "g2 -> b @2", "p -> c @3", "use -> d @4", "m -> e @5", "f -> f1 @6",
                            "next -> i @8", "quoted -> j @9", "short -> k @10", std::string(path) + " -> setTimeout @12",
                            "tick -> l @12", std::string(path) + " -> [1].map @13", std::string(path) + " -> anon @13",
                            "done -> m2 @15"));
    // The assignment's rows are the entity's.
    const auto* use = find_entity(file, "use");
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->end_line, 3u);
  }
}

TEST(JavaScriptWalker, FunctionsGivenAsValuesInAnEsModule) {
  auto file = parse_ok("src/obs.mjs", R"(export const map = function* (xs) { yield f(xs); };
export default {
  next: (v) => { g(v); },
  error: function (e) { h(e); },
};
export function subscribe(o) { return o.next(function inner() { k(); }); }
)");
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE src/obs.mjs - 0", "FUNCTION map - 0", "METHOD next - 2",
                                             "METHOD error - 3", "FUNCTION subscribe - 5",
                                             "FUNCTION inner subscribe 5"));
  EXPECT_THAT(call_rows(file), ElementsAre("map -> f @1", "next -> g @3", "error -> h @4", "subscribe -> o.next @6",
                                           "inner -> k @6"));
}

// A holder that gives no name (a computed or numeric key, an element
// assignment) leaves a named function to its own name, and an anonymous one
// to the enclosing scope; a holder that names it records it once.
TEST(JavaScriptWalker, HoldersThatNameNothingLeaveTheFunctionItsOwnName) {
  struct Case {
    const char* source;
    std::vector<std::string> entities;  // after the FILE row
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"const o = { [Symbol.iterator]: function* iter() { a(); } };\n", {"FUNCTION iter - 0"}, {"iter -> a @1"}},
      {"const o = { 1: function one() { b(); } };\n", {"FUNCTION one - 0"}, {"one -> b @1"}},
      {"const o = { [k]: () => { c(); } };\n", {}, {"./m.js -> c @1"}},
      {"const o = { '': function empty() { d(); } };\n", {"FUNCTION empty - 0"}, {"empty -> d @1"}},
      {"a[0] = function sub() { e(); };\n", {"FUNCTION sub - 0"}, {"sub -> e @1"}},
      {"exports.f = function g() { h(); };\n", {"FUNCTION f - 0"}, {"f -> h @1"}},
      {"const o = { next: function named() { i(); } };\n", {"METHOD next - 0"}, {"next -> i @1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    walked_as(c.source, c.entities, c.calls);
  }
}

// A chained assignment gives its function a second name under each member
// before the last, and a module's export of a function it declares names
// that function "exports" (or the exported property); each second name's
// signature says which function it is. An export of anything else, or one
// made inside a function, names nothing.
TEST(JavaScriptWalker, SecondNamesOfAFunction) {
  struct Case {
    const char* source;
    std::vector<std::string> entities;  // after the FILE row
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::string>> signatures;  // second name, its signature
  };
  const Case cases[] = {
      {"res.set = res.header = function header(f) { a(); };\n", {"FUNCTION set - 0", "FUNCTION header - 0"},
       {"header -> a @1"}, {{"set", "set = header"}}},
      {"a.x = a.y = a.z = () => { b(); };\n", {"FUNCTION x - 0", "FUNCTION y - 0", "FUNCTION z - 0"}, {"z -> b @1"},
       {{"x", "x = z"}, {"y", "y = z"}}},
      {"module.exports = typeofrequest\nmodule.exports.hasBody = hasbody\nfunction typeofrequest() {}\n"
       "function hasbody() {}\n",
       {"FUNCTION exports - 0", "FUNCTION hasBody - 1", "FUNCTION typeofrequest - 2", "FUNCTION hasbody - 3"},
       {},
       {{"exports", "exports = typeofrequest"}, {"hasBody", "hasBody = hasbody"}}},
      {"exports = module.exports = createApplication\nfunction createApplication() {}\n",
       {"FUNCTION exports - 0", "FUNCTION createApplication - 1"}, {}, {{"exports", "exports = createApplication"}}},
      {"var router = {}\nmodule.exports = router\nexports.mime = mime\nvar mime = require('mime')\n", {},
       {"./m.js -> require @4"}, {}},
      {"function f() {\n  module.exports = g\n}\nfunction g() {}\n", {"FUNCTION f - 0", "FUNCTION g - 3"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const parser::ParsedFile file = walked_as(c.source, c.entities, c.calls);
    for (const auto& [name, signature] : c.signatures) {
      const auto* alias = find_entity(file, name);
      ASSERT_NE(alias, nullptr) << name;
      EXPECT_EQ(alias->signature.value_or(""), signature);
    }
  }
}

// Class fields holding functions are methods of the class named by the
// field, over the field's rows, and the calls inside start at them; other
// fields and computed names record nothing. In JavaScript and TypeScript.
TEST(JavaScriptWalker, ClassFieldFunctionsAreMethodsOfTheClass) {
  const char* source = R"(class A {
  handle = (e) => {
    go(e);
  };
  static make = function () { mk(); };
  #hidden = async (x) => hide(x);
  'quoted' = function named() { q(); };
  plain = start();
  [key] = () => comp();
}
)";
  for (const char* path : {"lib/a.js", "src/a.ts", "src/a.tsx"}) {
    SCOPED_TRACE(path);
    auto file = parse_ok(path, source);
    EXPECT_THAT(entity_rows(file),
                ElementsAre(std::string("FILE ") + path + " - 0", "CLASS A - 0", "METHOD handle A 1",
                            "METHOD make A 4", "METHOD #hidden A 5", "METHOD quoted A 6"));
    EXPECT_THAT(call_rows(file), ElementsAre("handle -> go @3", "make -> mk @5", "#hidden -> hide @6",
                                             "quoted -> q @7", "A -> start @8", "A -> comp @9"));
    const auto* handle = find_entity(file, "handle");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->end_line, 3u);
  }
  // TypeScript's modifiers and annotations around the field change nothing.
  auto typed = parse_ok("src/t.ts", "class T {\n  private readonly on = (e: E): void => { run(e); };\n"
                                    "  count: number = 0;\n}\n");
  EXPECT_THAT(entity_rows(typed), ElementsAre("FILE src/t.ts - 0", "CLASS T - 0", "METHOD on T 1"));
  EXPECT_THAT(call_rows(typed), ElementsAre("on -> run @2"));
}

// An enum is a type of its own name at its rows, however it is declared;
// a namespace merged with it makes none.
TEST(JavaScriptWalker, EnumsAreTypesOfTheirName) {
  auto file = parse_ok("src/kinds.ts", R"(export const enum ArchType {
  Object,
  Array,
}
declare enum Mode { A = 1 }
enum Color { Red = "red" }
namespace Color { export function parse(text: string): Color { return Color.Red; } }
)");
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE src/kinds.ts - 0", "ENUM ArchType - 0", "ENUM Mode - 4",
                                             "ENUM Color - 5", "FUNCTION parse - 6"));
  const auto* arch = find_entity(file, "ArchType");
  ASSERT_NE(arch, nullptr);
  EXPECT_EQ(arch->end_line, 3u);
}

}  // namespace

// Generic call signatures one a line with no `;` (the grammar reads `T <T
// ...>(...)` as type arguments and fails): the declarations after the
// interface stay, at their own rows and columns; a TSX file's JSX lines
// that begin with `<` read as they did.
TEST(JavaScriptWalker, InterfaceSignaturesOneALineKeepTheDeclarationsAfter) {
  auto file = parse_ok("src/a.ts", R"(export interface IFactory extends Annotation {
    // one
    <T extends Function | undefined>(fn: T): T
    // two
    <T extends Function>(name: string, fn: T): T
    <K = any, V = any>(value: Map<K, V>): ObservableMap<K, V>
    <T extends object>(
        value: T
    ): T

    bound: Annotation & PropertyDecorator
}

function createFactory(auto: boolean): IFactory {
  return make(auto)
}

export function isAction(thing: any) { return thing && thing.isMobxAction === true }
)");
  EXPECT_THAT(entity_rows(file), ElementsAre("FILE src/a.ts - 0", "INTERFACE IFactory - 0",
                                             "TYPE IFactory::extends::Annotation IFactory 0",
                                             "FUNCTION createFactory - 13", "FUNCTION isAction - 17"));
  const parser::ParsedEntity* last = find_entity(file, "isAction");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->start_col, 7u);
  EXPECT_THAT(call_rows(file), ElementsAre("createFactory -> make @15"));

  auto tsx = parse_ok("src/v.tsx", "export function View() {\n  return (\n    <div>\n      <Item a={1} />\n"
                                   "      <Item a={2} />\n    </div>\n  )\n}\nfunction Item(p) { return p }\n");
  EXPECT_THAT(entity_rows(tsx), ElementsAre("FILE src/v.tsx - 0", "FUNCTION View - 0", "FUNCTION Item - 8"));
  EXPECT_THAT(call_rows(tsx), ElementsAre("View -> Item @4", "View -> Item @5"));
}

// Variance modifiers of type parameters (`<in out T>`) and escapes in a
// template literal type are TypeScript the grammar fails on, an alias of
// the latter losing every declaration after it: both read as the checker
// reads them, and the words `in` and `out` elsewhere (a loop's `in`, a
// variable named `out`, a string, a template of code) are left alone.
TEST(JavaScriptWalker, VarianceModifiersAndTemplateTypeEscapesKeepTheDeclarationsAfter) {
  auto file = parse_ok("src/s.ts", R"(export interface Api<in out A, out E = never, in R extends object = {}> extends Base<A> {
  run(a: A): E
}
export class Queue<out A> extends Base<A> {
  take(): A { return pick(`in ${out} \`q\``) }
}
type MissingSelf<Usage extends string> =
  `Missing \`Self\` generic - use \`class Self extends ${Usage}<Self>(...)\``
export const Class = <Self>(id: string) => (fields: object) => make(id, ", in out", fields)
export function keys(o: object, out: string[]) {
  for (const k in o) out.push(k)
}
)");
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE src/s.ts - 0", "INTERFACE Api - 0", "TYPE Api::extends::Base Api 0", "CLASS Queue - 3",
                          "TYPE Queue::extends::Base Queue 3",
                          "METHOD take Queue 4", "TYPE MissingSelf - 6", "FUNCTION Class - 8", "FUNCTION keys - 9"));
  EXPECT_THAT(call_rows(file), ElementsAre("take -> pick @5", "Class -> make @9", "keys -> out.push @11"));
}

// A namespace is a block of its own name, read and outlined as one; its
// functions stay the module's (their parent and calls as before). One
// merged with a class of its name, and `declare module "pkg"`, make none.
TEST(JavaScriptWalker, NamespacesAreBlocksOfTheirName) {
  auto file = parse_ok("src/ns.ts", R"(export namespace Paths {
  export function join(a: string, b: string): string { return a + b; }
}
namespace Outer.Inner {
  export const x = 1;
}
declare namespace Api { interface Options { a: number } }
export class Route {}
export namespace Route { export function make() { return new Route(); } }
declare module "pkg" { export function f(): void; }
)");
  EXPECT_THAT(entity_rows(file),
              ElementsAre("FILE src/ns.ts - 0", "TYPE Paths - 0", "FUNCTION join - 1", "TYPE Outer.Inner - 3",
                          "TYPE Api - 6", "INTERFACE Options - 6", "CLASS Route - 7", "FUNCTION make - 8"));
  const auto* paths = find_entity(file, "Paths");
  ASSERT_NE(paths, nullptr);
  EXPECT_EQ(paths->end_line, 2u);
  EXPECT_FALSE(paths->signature);
}
