// The project the callers, callees and context tests read: TypeScript and
// Python files with a recursive function, a same-file caller, a caller in a
// test folder, a caller in another file and a name (main) defined twice,
// indexed for real and with its cross-file calls resolved.
#pragma once

#include <gtest/gtest.h>

#include "backend/graph_generation.h"
#include "store/datalog_store.h"
#include "tools/navigation/nav_fixture.h"

namespace nav_testing {

inline const ProjectFiles& call_graph_files() {
  static const ProjectFiles files = {
      {"src/config.ts",
       "export function parse_config(text: string) {\n"
       "  const data = load_file(text);\n"
       "  validate(data);\n"
       "  return parse_config(data);\n"
       "}\n"
       "\n"
       "export function load_file(path: string) {\n"
       "  return parse_config(path);\n"
       "}\n"},
      {"src/check.ts",
       "export function validate(d: string) {\n"
       "  return d;\n"
       "}\n"
       "\n"
       "function main() {\n"
       "  parse_config(\"x\");\n"
       "}\n"},
      {"src/__tests__/config.spec.ts",
       "function checkParse() {\n"
       "  parse_config(\"y\");\n"
       "}\n"},
      {"tools/run.py",
       "def main():\n"
       "    helper()\n"
       "    other()\n"
       "\n"
       "def helper():\n"
       "    return 1\n"
       "\n"
       "def other():\n"
       "    helper()\n"},
  };
  return files;
}

// The fixture over `call_graph_files` with calls across files linked, as
// the indexing pipeline links them after writing every file.
class CallGraphProject : public NavFixture {
 public:
  CallGraphProject() : NavFixture(call_graph_files()) {
    auto linked = backend().embedded_store()->resolve_calls();
    EXPECT_TRUE(linked) << linked.error().one_line();
    backend::bump_graph_generation();
  }
};

}  // namespace nav_testing
