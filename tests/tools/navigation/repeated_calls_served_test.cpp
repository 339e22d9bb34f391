// A caller that calls one callee on several lines, as a client of the
// built `cvn mcp` meets it: code_callers and code_callees list a site per
// call line, in Python (a method called again on the same object, across
// files) and in TypeScript (an imported function), and
// a file edited meanwhile is answered with the lines it has now.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "support/temp_dir.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/served_session.h"

namespace {

using nlohmann::json;
using nav_testing::jsonrpc_request;

const nav_testing::ProjectFiles& project() {
  static const nav_testing::ProjectFiles files = {
      {"lib/defer.py", "class Deferred:\n    def addCallbacks(self, cb):\n        return self\n"},
      {"app/run.py",
       "from lib.defer import Deferred\n\n\ndef run(a, b, c):\n    d = Deferred()\n    d.addCallbacks(a)\n"
       "    d.addCallbacks(b)\n    print(a)\n    d.addCallbacks(c)\n    return d\n"},
      {"src/util.ts", "export function fmt(x: number): string {\n  return String(x);\n}\n"},
      {"src/main.ts",
       "import { fmt } from './util';\n\nexport function show(a: number, b: number): string {\n"
       "  const shown = fmt(a);\n  return shown + fmt(b);\n}\n"},
  };
  return files;
}

std::string call(int id, const std::string& tool, const std::string& name) {
  return jsonrpc_request(id, "tools/call", {{"name", tool}, {"arguments", {{"name", name}}}});
}

std::string text_of(std::map<int, json>& answers, int id) {
  return answers[id]["result"]["content"][0]["text"].get<std::string>();
}

TEST(ServedRepeatedCalls, CallersAndCalleesListEveryCallLine) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  nav_testing::write_served_graphs(dir.path(), {{root, project()}});

  std::string input = nav_testing::session_opening();
  input += call(2, "code_callers", "addCallbacks");
  input += call(3, "code_callees", "run");
  input += call(4, "code_callees", "show");
  input += call(5, "code_callers", "fmt");
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(text_of(answers, 2),
            "Functions that call 'addCallbacks':\n- run (./app/run.py:4 \u2192 calls at :6)\n"
            "- run (./app/run.py:4 \u2192 calls at :7)\n- run (./app/run.py:4 \u2192 calls at :9)");
  const std::string run_callees = text_of(answers, 3);
  for (int line : {6, 7, 9})
    EXPECT_NE(run_callees.find(fmt::format("- addCallbacks (./lib/defer.py:2 \u2190 called at :{})", line)),
              std::string::npos)
        << run_callees;
  EXPECT_EQ(text_of(answers, 4),
            "Functions called by 'show':\n- fmt (./src/util.ts:1 \u2190 called at :4)\n"
            "- fmt (./src/util.ts:1 \u2190 called at :5)");
  EXPECT_EQ(text_of(answers, 5),
            "Functions that call 'fmt':\n- show (./src/main.ts:3 \u2192 calls at :4)\n"
            "- show (./src/main.ts:3 \u2192 calls at :5)");

  // The second call goes: its line with it, the first and the last kept
  // (the last one line higher now).
  nav_testing::ProjectFiles edited = project();
  edited["app/run.py"] =
      "from lib.defer import Deferred\n\n\ndef run(a, b, c):\n    d = Deferred()\n    d.addCallbacks(a)\n"
      "    print(a)\n    d.addCallbacks(c)\n    return d\n";
  nav_testing::write_served_graphs(dir.path(), {{root, edited}});
  answers = nav_testing::serve_requests(dir.path(), root, nav_testing::session_opening() + call(2, "code_callers", "addCallbacks"));
  EXPECT_EQ(text_of(answers, 2),
            "Functions that call 'addCallbacks':\n- run (./app/run.py:4 \u2192 calls at :6)\n"
            "- run (./app/run.py:4 \u2192 calls at :8)");
}

}  // namespace
