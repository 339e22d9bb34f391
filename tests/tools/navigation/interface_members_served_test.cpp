// Members of a TypeScript interface have no node of their own: who calls
// one is answered from the calls made through values the interface types
// (one class implementing it, several, or none), with the classes whose
// method may run; code_get shows the member's lines inside the interface.
// An abstract class's abstract methods are kept alike. Through the built
// `cvn mcp` over its pipes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tools/navigation/interface_member_source.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/served_session.h"

namespace {

using nlohmann::json;
using nav_testing::jsonrpc_request;

const nav_testing::ProjectFiles& project() {
  static const nav_testing::ProjectFiles files = {
      {"src/store.ts",
       "export interface Store<V> {\n"
       "  get(k: string): V | undefined;\n"
       "  put(k: string, v: V): void;\n"
       "}\n"
       "export interface Cache<V> extends Store<V> {\n"
       "  clear(): void;\n"
       "}\n"
       "export interface Parser {\n"
       "  parse(text: string): string[];\n"
       "}\n"},
      {"src/impls.ts",
       "import { Store, Parser } from './store';\n"
       "export class MemoryStore<V> implements Store<V> {\n"
       "  get(k: string): V | undefined { return undefined; }\n"
       "  put(k: string, v: V): void {}\n"
       "}\n"
       "export class CsvParser implements Parser {\n"
       "  parse(text: string): string[] { return text.split(','); }\n"
       "}\n"
       "export class LineParser implements Parser {\n"
       "  parse(text: string): string[] { return text.split('\\n'); }\n"
       "}\n"},
      {"src/use.ts",
       "import { Store, Cache, Parser } from './store';\n"
       "export function lookup(store: Store<number>, key: string): number {\n"
       "  return store.get(key) ?? 0;\n"
       "}\n"
       "export function cached(cache: Cache<number>) {\n"
       "  return cache.get('a');\n"
       "}\n"
       "export class Table {\n"
       "  constructor(private parser: Parser) {}\n"
       "  cells(): string[] {\n"
       "    return this.parser.parse('a,b');\n"
       "  }\n"
       "}\n"
       "export function untyped(p: any) {\n"
       "  return p.parse('x');\n"
       "}\n"},
      {"src/holder.ts",
       "import { Store } from './store';\n"
       "export interface Holder {\n"
       "  store: Store<number>;\n"
       "}\n"},
      {"src/held.ts",
       "import { Holder } from './holder';\n"
       "import { MemoryStore } from './impls';\n"
       "\n"
       "\n"
       "\n"
       "export function viaField(h: Holder) {\n"
       "  return h.store.get('k');\n"
       "}\n"
       "export function direct(m: MemoryStore<number>) {\n"
       "  return m.get('k');\n"
       "}\n"},
      {"src/base.ts",
       "import { Store } from './store';\n"
       "import { MemoryStore } from './impls';\n"
       "export class Keeper {\n"
       "  protected memory!: MemoryStore<number>;\n"
       "  protected store!: Store<number>;\n"
       "}\n"
       "export function makeMemory(): MemoryStore<number> {\n"
       "  return new MemoryStore<number>();\n"
       "}\n"},
      {"src/sub.ts",
       "import { Keeper, makeMemory } from './base';\n"
       "export class Reader extends Keeper {\n"
       "  fromMemory() {\n"
       "    return this.memory.get('k');\n"
       "  }\n"
       "  fromStore() {\n"
       "    return this.store.get('k');\n"
       "  }\n"
       "  fromFactory() {\n"
       "    return makeMemory().get('k');\n"
       "  }\n"
       "}\n"},
  };
  return files;
}

std::string call(int id, const std::string& tool, const std::string& name) {
  return jsonrpc_request(id, "tools/call", {{"name", tool}, {"arguments", {{"name", name}}}});
}

TEST(ServedInterfaceMembers, CallersAreTheCallsThroughValuesOfTheInterface) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(dir.path(), {{root, project()}});

  std::string input = nav_testing::session_opening();
  input += call(2, "code_callers", "Store.get");
  input += call(3, "code_callers", "Parser.parse");
  input += call(4, "code_callers", "parse");
  input += call(5, "code_callers", "Store.nothing");
  input += call(6, "code_get", "Store.put");
  input += call(7, "code_get", "Store.nothing");
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 7u);
  auto text = [&](int id) { return answers[id]["result"]["content"][0]["text"].get<std::string>(); };

  // Through the interface and through one extending it; the one class
  // implementing it is what may run. A call through a field another file
  // declares as the interface is one through the interface too (the
  // field's declared type says so); one through a field of `this` a base
  // declares was linked to that class and is listed under it; one on a
  // value typed as the class is the class's own, and so is one through a
  // field a base declares as the class, or on what a function declared to
  // return the class gives.
  EXPECT_EQ(text(2),
            "Functions that call 'Store.get':\n"
            "- viaField (./src/held.ts:6 \u2192 calls at :7)\n"
            "- lookup (./src/use.ts:2 \u2192 calls at :3)\n"
            "- cached (./src/use.ts:5 \u2192 calls at :6)\n\n"
            "Through an implementation: calls linked to MemoryStore.get (./src/impls.ts:3), made on an object "
            "reached through fields or what a call returns, which may be declared as the interface:\n"
            "- fromStore (./src/sub.ts:6 \u2192 calls at :7)\n\n"
            "'Store.get' is a member of an interface (./src/store.ts:1): its callers are the calls through values "
            "of that type, and what runs is the method of the value's class.\n"
            "Implemented by:\n- MemoryStore.get (./src/impls.ts:3)");
  // Two classes implement it: the call links to neither, yet is a caller;
  // the call on an untyped value is not.
  EXPECT_EQ(text(3).substr(0, text(3).find("\n\n")),
            "Functions that call 'Parser.parse':\n- cells (./src/use.ts:10 \u2192 calls at :11)");
  EXPECT_NE(text(3).find("Implemented by:\n- CsvParser.parse (./src/impls.ts:7)\n- LineParser.parse "
                         "(./src/impls.ts:10)"),
            std::string::npos)
      << text(3);
  EXPECT_NE(text(4).find("through values of an interface type, which no class's method answers alone: "
                         "Parser.parse (1 call)"),
            std::string::npos)
      << text(4);
  // A member the interface lacks is no member: the lookup by name answers.
  EXPECT_EQ(text(5).find("is a member of an interface"), std::string::npos) << text(5);
  EXPECT_NE(text(6).find("  3 |   put(k: string, v: V): void;"), std::string::npos) << text(6);
  EXPECT_EQ(text(6).find("get(k"), std::string::npos) << text(6);
  EXPECT_NE(text(7).find("not found in codebase"), std::string::npos) << text(7);
}

// An abstract class's abstract method has no node either, and is answered
// the same way: the calls through values of the class (its own methods'
// `this.` calls among them), and the heirs' overrides.
TEST(ServedInterfaceMembers, AbstractMethodsAreAnsweredAsInterfaceMembers) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  const nav_testing::ProjectFiles files = {
      {"src/pool.ts",
       "export abstract class Pool {\n"
       "  protected abstract release(c: number): void;\n"
       "  abstract open(): number;\n"
       "  run(): void {\n"
       "    this.release(this.open());\n"
       "  }\n"
       "}\n"},
      {"src/impls.ts",
       "import { Pool } from './pool';\n"
       "export class MysqlPool extends Pool {\n"
       "  protected release(c: number): void {}\n"
       "  open(): number { return 1; }\n"
       "}\n"
       "export class PgPool extends Pool {\n"
       "  protected release(c: number): void {}\n"
       "  open(): number { return 2; }\n"
       "}\n"
       "export class Socket {\n"
       "  open(): number { return 3; }\n"
       "}\n"},
      {"src/use.ts",
       "import { Pool } from './pool';\n"
       "export function start(pool: Pool): number {\n"
       "  return pool.open();\n"
       "}\n"
       "export class Adapter {\n"
       "  constructor(public pool: Pool) {}\n"
       "}\n"},
      {"src/cli.ts",
       "import { Adapter } from './use';\n"
       "export function migrate(adapter: Adapter): number {\n"
       "  return adapter.pool.open();\n"
       "}\n"},
  };
  nav_testing::write_served_graphs(dir.path(), {{root, files}});

  std::string input = nav_testing::session_opening();
  input += call(2, "code_callers", "Pool.open");
  input += call(3, "code_get", "Pool.release");
  input += call(4, "code_callers", "Pool.run");
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 4u);
  auto text = [&](int id) { return answers[id]["result"]["content"][0]["text"].get<std::string>(); };

  EXPECT_EQ(text(2),
            "Functions that call 'Pool.open':\n"
            "- migrate (./src/cli.ts:2 \u2192 calls at :3)\n"
            "- start (./src/use.ts:2 \u2192 calls at :3)\n"
            "(1 self/same-file caller omitted)\n\n"
            "'Pool.open' is an abstract method of the class Pool (./src/pool.ts:1): its callers are the calls "
            "through values of that class, and what runs is the override of the value's class.\n"
            "Overridden by:\n- MysqlPool.open (./src/impls.ts:4)\n- PgPool.open (./src/impls.ts:8)");
  EXPECT_NE(text(3).find("an abstract method of the class Pool"), std::string::npos) << text(3);
  EXPECT_NE(text(3).find("  2 |   protected abstract release(c: number): void;"), std::string::npos) << text(3);
  // A method with a body is a node, answered as before.
  EXPECT_EQ(text(4).find("abstract method"), std::string::npos) << text(4);
}

TEST(InterfaceMemberLines, FindsTheDeclarationsOwnMembersOnly) {
  const std::string text =
      "export interface Wide {\n"        // 1
      "  readonly size: number;\n"       // 2
      "  on?<E extends string>(\n"       // 3
      "    event: E,\n"                  // 4
      "    handler: (e: E) => void,\n"   // 5
      "  ): void;\n"                     // 6
      "  nested: { describe(): string };\n"  // 7
      "  inner: {\n"                     // 8
      "    deep(): void;\n"              // 9
      "  };\n"                           // 10
      "  describe(): string;\n"          // 11
      "  sizeOf(): number;\n"            // 12
      "}\n"                              // 13
      "const after = { deep() {} };\n";  // 14
  struct Case {
    const char* member;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> want;
  };
  const std::vector<Case> cases = {
      {"size", std::pair<std::uint64_t, std::uint64_t>{2, 2}},
      {"on", std::pair<std::uint64_t, std::uint64_t>{3, 6}},
      {"inner", std::pair<std::uint64_t, std::uint64_t>{8, 10}},
      {"describe", std::pair<std::uint64_t, std::uint64_t>{11, 11}},
      {"sizeOf", std::pair<std::uint64_t, std::uint64_t>{12, 12}},
      {"deep", std::nullopt},  // a nested object type's, and a literal's after it
      {"Wide", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(handlers_core::member_lines(text, 1, 13, c.member), c.want) << c.member;
}

}  // namespace
