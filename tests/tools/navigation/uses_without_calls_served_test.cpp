// A function no call edge reaches may still run: handed on as a value
// (`xs.map(double)`, `on('click', onClick)`) or, a getter, read, or, a
// setter, assigned. The "who calls this" and "what breaks" answers must
// name the same places, a getter's as the reads that run it and a setter's
// as the assignments, so "no callers" is never read as
// unused code. Through the
// built `cvn mcp` over its pipes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/served_session.h"

namespace {

using nlohmann::json;
using nav_testing::jsonrpc_request;

const nav_testing::ProjectFiles& project() {
  static const nav_testing::ProjectFiles files = {
      {"util.ts",
       "export function double(x: number): number {\n  return x * 2;\n}\n\n"
       "export function onClick(e: string): void {\n  console.log(e);\n}\n\n"
       "export function lonely(): number {\n  return 2;\n}\n\n"
       "export class Box {\n  private _size = 1;\n  public get size(): number {\n    return this._size;\n  }\n"
       "  set label(v: string) {}\n}\n"},
      {"main.ts",
       "import { double, onClick, Box } from './util';\n\n"
       "declare const emitter: { on(name: string, f: (e: string) => void): void };\n\n"
       "export function run(xs: number[]): number[] {\n  emitter.on('click', onClick);\n  return xs.map(double);\n}\n\n"
       "export function measure(b: Box): number {\n  return b.size + 1;\n}\n\n"
       "export function name(b: Box): void {\n  b.label = 'box';\n}\n"},
  };
  return files;
}

TEST(ServedUsesWithoutCalls, CallersNameTheValueUsesAndReadsImpactNames) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(dir.path(), {{root, project()}});

  struct Case {
    std::string name, place;  // the place both answers must name
    bool getter, setter = false;
  };
  const std::vector<Case> cases = {
      {"double", "  • ./main.ts:7: return xs.map(double);", false},
      {"onClick", "  • ./main.ts:6: emitter.on('click', onClick);", false},
      {"size", "  • ./main.ts:11: return b.size + 1;", true},
      {"label", "  • ./main.ts:15: b.label = 'box';", false, true},
  };
  std::string input = nav_testing::session_opening();
  int id = 2;
  for (const Case& c : cases) {
    input += jsonrpc_request(id++, "tools/call", {{"name", "code_callers"}, {"arguments", {{"name", c.name}}}});
    input += jsonrpc_request(id++, "tools/call", {{"name", "code_impact"}, {"arguments", {{"name", c.name}}}});
  }
  input += jsonrpc_request(id++, "tools/call", {{"name", "code_callers"}, {"arguments", {{"name", "lonely"}}}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  auto text = [&](int asked) {
    if (!answers.contains(asked)) return std::string("(no answer)");
    return answers[asked]["result"]["content"][0]["text"].get<std::string>();
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string callers = text(static_cast<int>(2 + 2 * i));
    const std::string impact = text(static_cast<int>(3 + 2 * i));
    const std::string marked = c.getter   ? "Read as a property, not called: '"
                               : c.setter ? "Assigned as a property, not called: '"
                                          : "Used as a value, not called: '";
    EXPECT_TRUE(callers.starts_with("No callers found for '" + c.name + "'\n\n" + marked + c.name + "'")) << callers;
    const std::size_t note = impact.find("⚠️  No call edge ends at");
    ASSERT_NE(note, std::string::npos) << impact;
    // Both answers name the same place, and both word a getter's uses as
    // the reads that run it.
    EXPECT_NE(callers.find(c.place), std::string::npos) << callers;
    EXPECT_NE(impact.find(c.place, note), std::string::npos) << impact;
    for (const std::string* answer : {&callers, &impact}) {
      EXPECT_EQ(answer->find("a getter: reading the property runs it") != std::string::npos, c.getter) << *answer;
      EXPECT_EQ(answer->find("a setter: assigning the property runs it") != std::string::npos, c.setter) << *answer;
    }
  }
  // Neither called nor used: the plain answer, no note.
  EXPECT_EQ(text(id - 1).find("No call edge"), std::string::npos) << text(id - 1);
  EXPECT_TRUE(text(id - 1).starts_with("No callers found for 'lonely'")) << text(id - 1);
}

}  // namespace
