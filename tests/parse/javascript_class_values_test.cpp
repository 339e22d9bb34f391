// Classes written as values in JavaScript and TypeScript (`const Foo =
// class {}`, `export default class {}`, `module.exports = class Foo {}`,
// `exports.X = class extends Y {}`, a class a mixin function returns),
// through the built `cvn mcp` on a small project indexed at start-up: each
// is a class of the graph holding its methods, listed by code_structure,
// with its base linked, and calls made through `new` and through instances
// reach it as they reach a declared class.
#include <chrono>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct FixtureFile {
  const char* path;
  const char* source;
};

const FixtureFile kFiles[] = {
    {"src/values.ts",
     "export const Circle = class {\n  area(): number { return 1; }\n};\n"
     "export const Square = class Box {\n  side(): number { return 2; }\n};\n"},
    {"src/anonymous.ts", "export default class {\n  run(): number { return 3; }\n}\n"},
    {"src/mixin.ts",
     "type Ctor = new (...args: any[]) => object;\n"
     "export function Timed<B extends Ctor>(Base: B) {\n"
     "  return class extends Base {\n    stamp(): number { return 4; }\n  };\n}\n"
     "export class Plain {\n  hello(): number { return 5; }\n}\n"
     "export class Clock extends Timed(Plain) {}\n"},
    {"src/app.ts",
     "import { Circle, Square } from './values';\nimport Runner from './anonymous';\nimport { Clock } from './mixin';\n"
     "export function useCircle() { return new Circle().area(); }\n"
     "export function useSquare() { const s = new Square(); return s.side(); }\n"
     "export function useRunner() { const r = new Runner(); return r.run(); }\n"
     "export function useClock() { const c = new Clock(); return c.stamp(); }\n"},
    // Methods of the same names elsewhere, which a match by name alone
    // could take.
    {"src/other.ts",
     "export class Other {\n  area(): number { return 0; }\n  side(): number { return 0; }\n"
     "  run(): number { return 0; }\n  stamp(): number { return 0; }\n}\n"},
    {"lib/other.js", "class Other {\n  draw() { return 0; }\n  roll() { return 0; }\n}\nmodule.exports = Other;\n"},
    {"lib/shape.js", "module.exports = class Shape {\n  draw() { return 6; }\n};\n"},
    // Classes given to a static field and exported by a namespace, each
    // beside a namesake with the same static method, reached by their paths
    // from another file and from their own.
    {"src/errors.ts",
     "export class Errors {\n  static Timeout = class {\n    static fromCode(c: number) { return c; }\n  };\n"
     "  static Refused = class {\n    static fromCode(c: number) { return -c; }\n  };\n}\n"
     "export namespace Failures {\n  export class Timeout {\n    static fromCode(c: number) { return c; }\n  }\n"
     "  export class Refused {\n    static fromCode(c: number) { return -c; }\n  }\n}\n"
     "export function refusedHere() { return Errors.Refused.fromCode(1) + Failures.Refused.fromCode(1); }\n"},
    {"src/raise.ts",
     "import { Errors, Failures } from './errors';\n"
     "export function refusedThere() { return Failures.Refused.fromCode(2); }\n"
     "export function timeoutThere() { return Errors.Timeout.fromCode(3); }\n"},
    {"lib/kinds.js",
     "const Shape = require('./shape');\nexports.Round = class extends Shape {\n  roll() { return 7; }\n};\n"},
    {"lib/app.js",
     "const Shape = require('./shape');\nconst { Round } = require('./kinds');\n"
     "function useShape() { return new Shape().draw(); }\n"
     "function useRound() { const r = new Round(); return r.roll() + r.draw(); }\n"
     "module.exports = { useShape, useRound };\n"},
};

class JavaScriptClassValues : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const FixtureFile& file : kFiles) dir_.write(std::string("p/") + file.path, file.source);
    child_ = std::make_unique<mcp_testing::McpChild>(
        dir_.path() / "p", std::map<std::string, std::string>{{"HOME", (dir_.path() / "h").string()},
                                                              {"CVN_CACHE_ROOT", (dir_.path() / "cache").string()},
                                                              {"CVN_NO_TELEMETRY", "1"}});
    mcp_testing::open_session(*child_);
  }

  std::string call(const std::string& tool, const json& arguments) {
    const int id = next_id_++;
    child_->send(mcp_testing::tool_call(id, tool, arguments));
    return mcp_testing::text_of(mcp_testing::answer_to(*child_, id, std::chrono::seconds(60)));
  }

  // Each edge of `relation` as "source -> TYPE target@file".
  std::set<std::string> edges(const std::string& relation) {
    const std::string answer =
        call("code_query", {{"query", "?[sn, tn, tt, tf] := *code_edge{source: s, target: t, relation: '" + relation +
                                          "'}, *code_node{id: s, name: sn}, "
                                          "*code_node{id: t, name: tn, node_type: tt, file_path: tf}"}});
    std::set<std::string> rows;
    json parsed = json::parse(answer, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("rows")) {
      ADD_FAILURE() << answer;
      return rows;
    }
    for (const json& row : parsed["rows"])
      rows.insert(row[0].get<std::string>() + " -> " + row[2].get<std::string>() + " " + row[1].get<std::string>() +
                  "@" + row[3].get<std::string>());
    return rows;
  }

  testing_support::TempDir dir_;
  std::unique_ptr<mcp_testing::McpChild> child_;
  int next_id_ = 2;
};

TEST_F(JavaScriptClassValues, EachIsAClassItsCallsReach) {
  struct Expected {
    const char* shape;
    std::vector<std::string> calls, owned, bases;
  };
  const Expected cases[] = {
      {"a variable's anonymous class, constructed and called at once",
       {"useCircle -> CLASS Circle@./src/values.ts", "useCircle -> METHOD area@./src/values.ts"},
       {"Circle -> METHOD area@./src/values.ts"},
       {}},
      {"a variable's class of its own name, called through an instance",
       {"useSquare -> CLASS Box@./src/values.ts", "useSquare -> METHOD side@./src/values.ts"},
       {"Box -> METHOD side@./src/values.ts"},
       {}},
      {"an anonymous default export, imported under another name",
       {"useRunner -> CLASS default@./src/anonymous.ts", "useRunner -> METHOD run@./src/anonymous.ts"},
       {"default -> METHOD run@./src/anonymous.ts"},
       {}},
      {"a mixin's class, named by its function, reached through a class extending the mixin's call",
       {"useClock -> CLASS Clock@./src/mixin.ts", "useClock -> METHOD stamp@./src/mixin.ts",
        "Clock -> FUNCTION Timed@./src/mixin.ts"},
       {"Timed -> METHOD stamp@./src/mixin.ts"},
       {"Clock -> CLASS Timed@./src/mixin.ts"}},
      {"module.exports of a named class, required",
       {"useShape -> CLASS Shape@./lib/shape.js", "useShape -> METHOD draw@./lib/shape.js"},
       {"Shape -> METHOD draw@./lib/shape.js"},
       {}},
      {"an export's anonymous class extending a required one, its inherited method reached",
       {"useRound -> CLASS Round@./lib/kinds.js", "useRound -> METHOD roll@./lib/kinds.js",
        "useRound -> METHOD draw@./lib/shape.js"},
       {"Round -> METHOD roll@./lib/kinds.js"},
       {"Round -> CLASS Shape@./lib/shape.js"}},
  };
  const std::set<std::string> calls = edges("CALLS");
  const std::set<std::string> owned = edges("HAS_METHOD");
  std::set<std::string> bases = edges("EXTENDS");
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.shape);
    for (const std::string& row : c.calls) EXPECT_TRUE(calls.contains(row)) << row << "\n" << testing::PrintToString(calls);
    for (const std::string& row : c.owned) EXPECT_TRUE(owned.contains(row)) << row << "\n" << testing::PrintToString(owned);
    for (const std::string& row : c.bases) EXPECT_TRUE(bases.contains(row)) << row << "\n" << testing::PrintToString(bases);
  }
  // The call in the mixin's extends clause is of the function, not of the
  // class named after it; no call goes to the methods named alike.
  EXPECT_FALSE(calls.contains("Clock -> CLASS Timed@./src/mixin.ts"));
  for (const std::string& row : calls) EXPECT_EQ(row.find("@./src/other.ts"), std::string::npos) << row;
  for (const std::string& row : calls) EXPECT_EQ(row.find("@./lib/other.js"), std::string::npos) << row;

  // A static method through a class path is the named class's, never the
  // first `fromCode` of the file (rows 2 and 5 are the field classes',
  // 10 and 13 the namespace's Timeout and Refused).
  const std::string answer = call(
      "code_query", {{"query", "?[sn, tl] := *code_edge{source: s, target: t, relation: 'CALLS'}, "
                               "*code_node{id: s, name: sn}, *code_node{id: t, name: 'fromCode', start_line: tl}"}});
  json paths = json::parse(answer, nullptr, false);
  ASSERT_TRUE(paths.is_object() && paths.contains("rows")) << answer;
  std::set<std::string> reached;
  for (const json& row : paths["rows"]) reached.insert(row[0].get<std::string>() + ":" + row[1].dump());
  // (Across files the field class is not followed: no link rather than a
  // namesake.)
  EXPECT_EQ(reached, (std::set<std::string>{"refusedHere:5", "refusedHere:13", "refusedThere:13"})) << answer;

  // code_structure lists each class with its methods under it.
  const std::string values = call("code_structure", {{"path", "src/values.ts"}, {"summary", false}});
  for (const char* listed : {"Circle", "area", "Box", "side"}) EXPECT_NE(values.find(listed), std::string::npos) << values;
  const std::string shape = call("code_structure", {{"path", "lib/shape.js"}, {"summary", false}});
  for (const char* listed : {"Shape", "draw"}) EXPECT_NE(shape.find(listed), std::string::npos) << shape;
}

}  // namespace
