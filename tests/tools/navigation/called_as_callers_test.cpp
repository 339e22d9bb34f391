// code_callers of the name a default export is imported under (`import
// fileIcon from './icons'` of `export default function iconByMime`): no
// node bears the name, yet every call of it is linked to the definition,
// so the answer lists that definition's callers instead of calling the
// calls linked to nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store/datalog_store.h"
#include "tools/navigation/callers.h"
#include "tools/navigation/nav_fixture.h"

namespace {

using nlohmann::json;

const nav_testing::ProjectFiles& imported_names() {
  static const nav_testing::ProjectFiles project = {
      {"src/icons.ts", "export default function iconByMime(type: string): string {\n  return type\n}\n"},
      {"src/card.ts",
       "import fileIcon from './icons'\n\nexport function card(type: string): string {\n  return fileIcon(type)\n}\n"},
      {"src/preview.ts",
       "import fileIcon from './icons'\n\nexport function preview(type: string): number {\n"
       "  return fileIcon(type).length\n}\n"},
      // One name imported from two modules: no one definition is meant.
      {"src/a.ts", "export default function alpha(): number {\n  return 1\n}\n"},
      {"src/b.ts", "export default function beta(): number {\n  return 2\n}\n"},
      {"src/use_a.ts", "import pick from './a'\n\nexport function useA(): number {\n  return pick()\n}\n"},
      {"src/use_b.ts", "import pick from './b'\n\nexport function useB(): number {\n  return pick()\n}\n"},
      // A library's default export: nothing in the graph to name.
      {"src/lib_use.ts",
       "import debounce from 'lodash/debounce'\n\nexport function later(f: () => void) {\n  return debounce(f)\n}\n"},
  };
  return project;
}

TEST(CalledAsCallers, AnImportedNameListsTheCallersOfTheDefinitionItsCallsReach) {
  nav_testing::NavFixture fixture(imported_names());
  // (The index run links the calls once the files are stored.)
  ASSERT_TRUE(fixture.backend().embedded_store()->resolve_calls());
  struct Case {
    std::string name;
    std::vector<std::string> present, absent;
  };
  const std::vector<Case> cases = {
      {"fileIcon",
       {"No definition is named 'fileIcon': its calls are linked to 'iconByMime' (./src/icons.ts:1)",
        "Functions that call 'iconByMime':", "- card (./src/card.ts:3 → calls at :4)",
        "- preview (./src/preview.ts:3 → calls at :4)"},
       {"no call of it is linked"}},
      // The calls reach two definitions: neither is the answer.
      {"pick", {"useA", "useB"}, {"its calls are linked to 'alpha'", "its calls are linked to 'beta'"}},
      {"debounce", {"No definition of 'debounce' is in the graph", "- later (./src/lib_use.ts:3"},
       {"its calls are linked to"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = handlers_core::handle_code_callers(fixture.state(), json{{"name", c.name}});
    ASSERT_TRUE(answer) << answer.error();
    for (const std::string& text : c.present) EXPECT_NE(answer->find(text), std::string::npos) << text << "\n" << *answer;
    for (const std::string& text : c.absent) EXPECT_EQ(answer->find(text), std::string::npos) << text << "\n" << *answer;
  }
}

}  // namespace
