// Lookups that find nothing on a tree whose bundle the index left out for
// its size: the built `cvn mcp` indexes a fixture with a small size limit,
// and its answers say where the name is after all.
#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/mcp_calls.h"
#include "support/pipe_peer.h"
#include "support/temp_dir.h"

namespace {

TEST(LeftOutFiles, ALookupThatFindsNothingNamesTheOversizedFilesHoldingTheName) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "p";
  std::string bundle = "function bundled_helper(x) {\n  return x + 1;\n}\n";
  for (int i = 0; i < 40; ++i) bundle += "var padding_" + std::to_string(i) + " = bundled_helper(" + std::to_string(i) + ");\n";
  dir.write("p/src/bundle.js", bundle);
  dir.write("p/src/small.js", "function small(x) {\n  return x;\n}\n");
  std::map<std::string, std::string> env = mcp_testing::private_child_env(dir.path());
  env["CVN_MAX_FILE_BYTES"] = "400";
  mcp_testing::McpChild child(root, env);
  mcp_testing::open_session(child);
  ASSERT_NE(mcp_testing::call_until_found(child, 2, "code_get", R"({"name": "small"})", "function small").find(
                "function small"),
            std::string::npos);
  int next_id = 3;
  const std::string note = fmt::format(
      "\n\n'bundled_helper' appears in 1 file the index left out for its size (over 400 bytes): ./src/bundle.js ({} "
      "bytes). The graph holds none of its code; code_grep reads it. To index it, raise CVN_MAX_FILE_BYTES and index "
      "again.",
      bundle.size());
  for (const auto& [tool, arguments] : std::map<std::string, std::string>{
           {"code_get", R"({"name": "bundled_helper"})"},
           {"code_search", R"({"query": "bundled_helper"})"},
           {"code_callers", R"({"name": "bundled_helper"})"},
           {"code_trace", R"({"name": "bundled_helper"})"}}) {
    const std::string text = mcp_testing::call_text(child, next_id++, tool, arguments);
    EXPECT_NE(text.find(note), std::string::npos) << tool << ": " << text;
  }
  // A name in no file at all keeps the plain answer.
  const std::string absent = mcp_testing::call_text(child, next_id++, "code_get", R"({"name": "nowhere_at_all"})");
  EXPECT_EQ(absent.find("left out"), std::string::npos) << absent;
  EXPECT_NE(absent.find("'nowhere_at_all' not found"), std::string::npos) << absent;
}

}  // namespace
