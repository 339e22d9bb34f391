// code_callers of a Python property: reading `obj.size` runs the getter
// and is no call, so the answer says what the property is and lists the
// lines that read it (an assignment, which runs a setter, and a comment
// are no reads); a plain method of the name keeps its plain answer.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store/datalog_store.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/nav_fixture.h"

namespace {

using nlohmann::json;

const nav_testing::ProjectFiles& sized() {
  static const nav_testing::ProjectFiles project = {
      {"pkg/__init__.py", ""},
      {"pkg/box.py",
       "class Box:\n    @property\n    def size(self):\n        return 1\n\n    @size.setter\n"
       "    def size(self, value):\n        pass\n\n    def grow(self):\n        return self.size + 1\n\n\n"
       "class Plain:\n    def width(self):\n        return 2\n"},
      {"pkg/use.py",
       "from .box import Box, Plain\n\n\ndef report(b: Box):\n    if b.size == 2:\n        b.size = 3\n"
       "    # b.size is read here in prose only\n    return b.sizes, Plain().width()\n"},
  };
  return project;
}

TEST(PropertyCallers, ListTheReadsOfAPythonProperty) {
  struct Case {
    json arguments;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  };
  const std::vector<Case> cases = {
      {{{"name", "size"}},
       {"No callers found for 'size'", "'size' is a property of Box (./pkg/box.py:",
        "2 lines of the project's Python files read `.size`", "./pkg/box.py:11: return self.size + 1",
        "./pkg/use.py:5: if b.size == 2:"},
       {"b.size = 3", "prose", "b.sizes"}},
      {{{"name", "Box.size"}}, {"'size' is a property of Box"}, {}},
      {{{"name", "width"}}, {"Functions that call 'width'"}, {"is a property"}},
      // (A hint that names no file holding it finds no property.)
      {{{"name", "size"}, {"file", "pkg/use.py"}}, {}, {"is a property of Box (./pkg/use.py"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    nav_testing::NavFixture fixture(sized());
    ASSERT_TRUE(fixture.backend().embedded_store()->resolve_calls());
    auto answer = handlers_core::handle_code_callers(fixture.state(), c.arguments);
    ASSERT_TRUE(answer) << answer.error();
    for (const std::string& text : c.expected) EXPECT_NE(answer->find(text), std::string::npos) << *answer;
    for (const std::string& text : c.absent) EXPECT_EQ(answer->find(text), std::string::npos) << *answer;
  }
}

}  // namespace
