// The refusal of arguments a tool's schema does not list: each unknown
// name, the nearest listed one when one is close by spelling or shares a
// word, and the tool's own list; and the names handlers read beside their
// primary ones (aliases, flags) listed, so those calls are not refused.
#include "catalogue/argument_names.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

TEST(ArgumentNames, UnknownArgumentsAreNamedWithTheNearestListedOne) {
  struct Case {
    std::string tool;
    json arguments;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"code_callers", {{"name", "f"}, {"file_path", "a.py"}},
       "Unknown argument for code_callers: 'file_path' (did you mean 'file'?). Its arguments: name, file."},
      {"code_callers", {{"name", "f"}, {"filePath", "a.py"}},
       "Unknown argument for code_callers: 'filePath' (did you mean 'file'?). Its arguments: name, file."},
      {"code_get", {{"Name", "f"}},
       "Unknown argument for code_get: 'Name' (did you mean 'name'?). Its arguments: name, section, verbose, file, line."},
      {"code_search", {{"qurey", "f"}, {"colour", 1}},
       "Unknown arguments for code_search: 'colour', 'qurey' (did you mean 'query'?). Its arguments: query, type, "
       "limit."},
      {"code_overview", {{"verbose", true}}, "Unknown argument for code_overview: 'verbose'. code_overview takes no "
                                             "arguments."},
      // A null is still a name the tool does not know.
      {"code_callers", {{"name", "f"}, {"files", nullptr}},
       "Unknown argument for code_callers: 'files' (did you mean 'file'?). Its arguments: name, file."},
      {"code_callers", {{"name", "f"}, {"file", "a.py"}}, std::nullopt},
      {"code_callers", json::array({1}), std::nullopt},  // not an object: read as empty by the handler
      {"no_such_tool", {{"anything", 1}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.arguments.dump());
    EXPECT_EQ(mcp::unknown_argument_error(c.tool, c.arguments), c.refusal);
  }
}

TEST(ArgumentNames, ASuggestionNeedsACloseSpellingOrASharedWord) {
  const std::vector<std::string> known = {"name", "file", "include_external"};
  EXPECT_EQ(mcp::closest_argument_name("nmae", known), "name");
  EXPECT_EQ(mcp::closest_argument_name("external", known), "include_external");
  EXPECT_EQ(mcp::closest_argument_name("path", known), std::nullopt);
  EXPECT_EQ(mcp::closest_argument_name("x", known), std::nullopt);
  EXPECT_EQ(mcp::closest_argument_name("command", {"cmd", "timeout"}), "cmd");  // one abbreviates the other
  EXPECT_EQ(mcp::closest_argument_name("msg", {"message", "to"}), "message");
  // More shared words win over a nearer spelling.
  EXPECT_EQ(mcp::closest_argument_name("file_path", {"file_pat", "path_of_file"}), "path_of_file");
}

// Names the handlers read beside the ones their tools were first listed
// with: refused, each would have become an error for a call that works.
TEST(ArgumentNames, NamesTheHandlersReadAreListed) {
  const std::pair<std::string, std::string> read[] = {
      {"code_owners", "name"},      {"code_runtime", "name"},        {"code_taint", "name"},
      {"code_config_deps", "name"}, {"code_dataflow", "name"},       {"code_cfg", "name"},
      {"code_cpg", "name"},         {"code_test_coverage", "symbol"}, {"code_hierarchy", "name"},
      {"code_type_graph", "name"},  {"code_deps", "package"},        {"code_memory", "include_done"},
      {"code_memory", "dry_run"},   {"doc_query", "query"},
  };
  for (const auto& [tool, argument] : read) {
    SCOPED_TRACE(tool + " " + argument);
    EXPECT_EQ(mcp::unknown_argument_error(tool, {{argument, "x"}}), std::nullopt);
  }
}

}  // namespace
