// Asked by the name a default export is imported under (`import fileIcon
// from './icons'` of `export default function iconByMime`), the real
// server's "who calls it" and "what does a change touch" answer for the
// definition every call of the name reaches, instead of calling the calls
// linked to nothing and the symbol not found.
#include <string>

#include <gtest/gtest.h>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

TEST(ImportedDefaultExport, CallersAndImpactAnswerForTheDefinitionTheCallsReach) {
  testing_support::TempDir dir;
  dir.write("p/src/icons.ts", "export default function iconByMime(type: string): string {\n  return type\n}\n");
  dir.write("p/src/card.ts",
            "import fileIcon from './icons'\n\nexport function card(type: string): string {\n"
            "  return fileIcon(type)\n}\n");
  dir.write("p/src/page.ts",
            "import { card } from './card'\n\nexport function page(): string {\n  return card('a')\n}\n");
  mcp_testing::McpChild child(dir.path() / "p", mcp_testing::private_child_env(dir.path()));
  mcp_testing::open_session(child);
  const std::string lead =
      "No definition is named 'fileIcon': its calls are linked to 'iconByMime' (./src/icons.ts:1), which its "
      "callers import under that name.\n";
  const std::string callers = mcp_testing::call_until_found(child, 2, "code_callers", R"({"name": "fileIcon"})",
                                                            "- card (", std::chrono::seconds(60));
  EXPECT_TRUE(callers.starts_with(lead + "Functions that call 'iconByMime':\n- card (./src/card.ts:3 → calls at :4)"))
      << callers;
  const std::string impact = mcp_testing::call_text(child, 3, "code_impact", R"({"name": "fileIcon"})");
  EXPECT_TRUE(impact.starts_with(lead + "💥 IMPACT ANALYSIS")) << impact;
  EXPECT_NE(impact.find("Target: iconByMime (FUNCTION)"), std::string::npos) << impact;
  EXPECT_NE(impact.find("• card (FUNCTION) - ./src/card.ts:3 [dist=1"), std::string::npos) << impact;
  EXPECT_NE(impact.find("• page (FUNCTION) - ./src/page.ts:3 [dist=2"), std::string::npos) << impact;
  child.close_stdin();
  EXPECT_TRUE(child.wait_exit().has_value());
}

}  // namespace
