// A TypeScript namespace is a node of its own name: code_get shows it,
// the file's outline lists it, and its functions are asked through it
// (`Paths.join`), their callers in other files and in its own file listed.
// Through the built `cvn mcp` over its pipes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/served_session.h"

namespace {

using nlohmann::json;
using nav_testing::jsonrpc_request;

TEST(ServedNamespaces, ANamespaceIsReadAndItsFunctionsAskedThroughIt) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(
      dir.path(), {{root,
                    {{"src/ns.ts",
                      "export namespace Paths {\n"
                      "  export function join(a: string, b: string): string {\n"
                      "    return a + '/' + b;\n"
                      "  }\n"
                      "}\n"
                      "export function useIt() {\n"
                      "  return Paths.join('x', 'y');\n"
                      "}\n"},
                     {"src/use.ts",
                      "import { Paths } from './ns';\n"
                      "export function other() {\n"
                      "  return Paths.join('a', 'b');\n"
                      "}\n"}}}});
  auto call = [](int id, const std::string& tool, json arguments) {
    return jsonrpc_request(id, "tools/call", {{"name", tool}, {"arguments", std::move(arguments)}});
  };
  std::string input = nav_testing::session_opening();
  input += call(2, "code_get", {{"name", "Paths"}});
  input += call(3, "code_callers", {{"name", "Paths.join"}});
  input += call(4, "code_structure", {{"path", "src/ns.ts"}, {"summary", false}});
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 4u);
  auto text = [&](int id) { return answers[id]["result"]["content"][0]["text"].get<std::string>(); };
  EXPECT_TRUE(text(2).starts_with("// File: ./src/ns.ts:1-5\n")) << text(2);
  EXPECT_NE(text(2).find("   5 | }"), std::string::npos) << text(2);
  // The caller in another file, and the one in the namespace's own file.
  EXPECT_TRUE(text(3).starts_with("Functions that call 'Paths.join':\n- other (./src/use.ts:2 \u2192 calls at :3)\n"
                                  "(1 self/same-file caller omitted)"))
      << text(3);
  EXPECT_NE(text(4).find("  - Paths (type:1-5)"), std::string::npos) << text(4);
}

}  // namespace
