// code_get of a name the graph has no node of because an import or export
// gives it to another definition: the definition it stands for, as its own
// name shows it, and where the second name is given. Through the built
// `cvn mcp` over its pipes.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/served_session.h"

namespace {

using nlohmann::json;
using nav_testing::jsonrpc_request;

std::string get(int id, const std::string& name) {
  return jsonrpc_request(id, "tools/call", {{"name", "code_get"}, {"arguments", {{"name", name}}}});
}

TEST(ServedSecondNames, CodeGetShowsTheDefinitionASecondNameStandsFor) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  const nav_testing::ProjectFiles files = {
      {"mylib/__init__.py", "from .util import (\n    helper as default_helper,\n)\nimport os as system\n"},
      {"mylib/util.py", "def helper(x):\n    return x + 1\n"},
      {"mylib/core.py", "def compute_total(items):\n    return sum(items)\n"},
      {"tests/test_core.py", "from mylib.core import compute_total as ct\n\n\ndef test_total():\n"
                             "    assert ct([1]) == 1\n"},
      {"src/getFileTypeIcon.ts", "function iconImage(): string {\n  return 'img';\n}\n\n"
                                 "export default function getIconByMime(t: string): string {\n"
                                 "  return t === 'a' ? iconImage() : 'b';\n}\n"},
      {"src/use.ts", "import getFileTypeIcon from './getFileTypeIcon';\n\nexport function show(t: string): string {\n"
                     "  return getFileTypeIcon(t);\n}\n"},
      {"src/plain.ts", "export function plain(): number {\n  return 1;\n}\n"},
      {"src/barrel.ts", "export { plain as simple } from './plain';\n"},
      // Two modules naming each other's name so: a ring, no definition.
      {"ring/__init__.py", ""},
      {"ring/a.py", "from .b import ham as spam\n"},
      {"ring/b.py", "from .a import spam as ham\n"},
      // Values named by `except` and `with`, never second names of the class.
      {"mylib/errors.py", "class LibError(Exception):\n    pass\n\n\nlock = object()\n"},
      {"mylib/run.py", "from .errors import LibError, lock\n\n\ndef go():\n    try:\n        pass\n"
                       "    except LibError as caught:\n        raise\n    with lock as held:\n        pass\n"},
  };
  nav_testing::write_served_graphs(dir.path(), {{root, files}});
  std::string input = nav_testing::session_opening();
  input += get(2, "default_helper");
  input += get(3, "ct");
  input += get(4, "getFileTypeIcon");
  input += get(5, "simple");
  input += get(6, "system");
  input += get(7, "spam");
  input += get(8, "caught");
  input += get(9, "held");
  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 9u);
  auto text = [&](int id) { return answers[id]["result"]["content"][0]["text"].get<std::string>(); };
  struct Case {
    int id;
    const char* head;  // the note, then the definition's own lines
    const char* shown;
  };
  const Case cases[] = {
      // A package's re-export, given over lines of a parenthesised list.
      {2, "// helper: 'default_helper' is the name ./mylib/__init__.py:2 gives it\n\n",
       "// File: ./mylib/util.py:1-2\n"},
      // A test's own import under a second name.
      {3, "// compute_total: 'ct' is the name ./tests/test_core.py:1 gives it\n\n", "// File: ./mylib/core.py:1-2\n"},
      // The module named like the import is not shown whole: its default export is.
      {4, "// getIconByMime: the default export of ./src/getFileTypeIcon.ts, which ./src/use.ts:1 imports as "
          "'getFileTypeIcon'\n\n",
       "// File: ./src/getFileTypeIcon.ts:5-7\n"},
      {5, "// plain: 'simple' is the name ./src/barrel.ts:1 gives it\n\n", "// File: ./src/plain.ts:1-3\n"},
  };
  for (const Case& c : cases) {
    const std::string answer = text(c.id);
    EXPECT_TRUE(answer.starts_with(std::string(c.head) + c.shown)) << answer;
  }
  // A module imported whole under a second name is no definition.
  EXPECT_TRUE(text(6).starts_with("'system' not found in codebase")) << text(6);
  for (const auto& [id, name] : {std::pair{7, "spam"}, std::pair{8, "caught"}, std::pair{9, "held"}})
    EXPECT_TRUE(text(id).starts_with(fmt::format("'{}' not found in codebase", name))) << text(id);
}

}  // namespace
