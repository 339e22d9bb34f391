// code_structure: the summary and the full listing on hand-made graphs
// (names of files that share a base name, skipped kinds, caps and their
// remarks) and on the
// parsed fixture project.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "store/datalog_store.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tools/navigation/conventions.h"
#include "tools/navigation/hand_made_graph.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/dependency_map.h"
#include "tools/navigation/file_listing.h"
#include "tools/navigation/listing_tools.h"
#include "tools/navigation/structure_view.h"
#include "tools/navigation/table_of_contents.h"

namespace {

using nav_testing::node;
using nlohmann::json;

// Runs the tool and hands back its text. A failed call is recorded through EXPECT and yields an
// empty string, so the test goes on and later comparisons may fail as well. The error is streamed
// only when the check fails, which matters because a result that holds text has no error to read.
std::string call(mcp::McpServerState& state, const json& arguments) {
  auto result = handlers_core::handle_code_structure(state, arguments);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or("");
}

// Closes every summary and is missing from the full listing. The leading newline makes the blank
// line after the last file row, and there is no newline at the end, so the exact comparisons below
// depend on both.
const std::string kHints =
    "\nUse code_structure without summary=true for full listing.\nUse code_get(name) for specific function code.";

TEST(CodeStructure, AnEmptyGraphGivesTheBareSummaryAndAnEmptyListing) {
  // Passing an empty file set leaves the graph without rows; the default-constructed fixture used
  // further down comes with a parsed project instead. Tests that need hand-made rows start from
  // this empty form, so that their counts hold nothing else.
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  EXPECT_EQ(call(state, json::object()),
            "Structure summary (0 items in 0 files):\n\nTypes: \n\nTop files:\n" + kHints);
  EXPECT_EQ(call(state, {{"summary", false}}), "");
}

// Files are named by base name; two files of one base name are two files,
// named by their paths, never one group that sums them.
TEST(CodeStructure, NamesFilesByBaseNameSkipsFileAndImportRowsAndShowsOneBasedLines) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  // Line numbers are stored from zero and printed from one, so parse at 0 to 4 appears as 1-5. Of
  // the seven rows, the FILE and the IMPORT are dropped, which gives the five items counted below.
  // The two util.rs files force path names, while app.py keeps its base name.
  nav_testing::store_graph(*state.backend, {
      node("a0", "./src/util.rs", "FILE", "./src/util.rs"),
      node("a1", "parse", "FUNCTION", "./src/util.rs", 0, 4),
      node("a2", "std::io", "IMPORT", "./src/util.rs"),
      node("b1", "Config", "STRUCT", "./lib/util.rs", 9, 12),
      node("b2", "Config::load", "METHOD", "./lib/util.rs", 13, 20),
      node("c1", "handler", "route_handler", "./web/app.py", 2, 3),
      node("c2", "Handler", "Route_Handler", "./web/app.py", 5, 6),
  });
  EXPECT_EQ(call(state, {{"summary", false}}),
            "\napp.py:\n"
            "  - handler (route_handler:3-4)\n"
            "  - Handler (route_handler:6-7)\n"
            "\nlib/util.rs:\n"
            "  - Config (struct:10-13)\n"
            "  - Config::load (method:14-21)\n"
            "\nsrc/util.rs:\n"
            "  - parse (function:1-5)\n");
  // Types that differ in case count apart; ties are ordered by name.
  EXPECT_EQ(call(state, {{"summary", "false"}}),
            "Structure summary (5 items in 3 files):\n\n"
            "Types: 1 function, 1 method, 1 route_handler, 1 struct, 1 route_handler\n\n"
            "Top files:\n  app.py (2 items)\n  lib/util.rs (2 items)\n  src/util.rs (1 items)\n" + kHints);
}

TEST(CodeStructure, ThePathFilterIsAPlainSubstringAndTotalsCountOnlyKeptRows) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  nav_testing::store_graph(*state.backend, {
      node("a", "list_users", "FUNCTION", "./src/api/users.rs"),
      node("b", "route", "FUNCTION", "./lib/src/api.rs"),
      node("c", "main", "FUNCTION", "./src/main.rs"),
  });
  // The filter may match anywhere in the path and across a folder boundary: src/api is a folder in
  // ./src/api/users.rs but the start of a file name in ./lib/src/api.rs. Only ./src/main.rs falls
  // out, and the totals shrink from 3 to 2 with it.
  EXPECT_EQ(call(state, {{"path", "src/api"}}),
            "Structure summary (2 items in 2 files):\n\nTypes: 2 function\n\n"
            "Top files:\n  api.rs (1 items)\n  users.rs (1 items)\n" + kHints);
  // An empty filter keeps everything.
  EXPECT_NE(call(state, {{"path", ""}}).find("(3 items in 3 files)"), std::string::npos);
}

// Linux holds `kernel/kexec_file.c` and `arch/parisc/kernel/kexec_file.c`:
// asked for the one by its path from the root, the listing shows that file
// alone, where the substring would take in the other too. A path naming
// no file stays a substring.
TEST(CodeStructure, APathNamingAFileOfTheGraphListsThatFileAlone) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  // Both other paths contain kernel/kexec_file.c as a substring, the one under arch as its tail
  // and the .cc file as a longer name. A plain substring search would therefore return three files
  // for the first spelling, so one item in one file shows that the exact match won.
  nav_testing::store_graph(*state.backend, {
      node("a", "kexec_add_buffer", "FUNCTION", "./kernel/kexec_file.c", 631, 672),
      node("b", "elf_load", "FUNCTION", "./arch/parisc/kernel/kexec_file.c", 15, 75),
      node("c", "kexec_file_load", "FUNCTION", "./kernel/kexec_file.cc", 3, 9),
  });
  for (const char* path : {"kernel/kexec_file.c", "./kernel/kexec_file.c"}) {
    SCOPED_TRACE(path);
    // The heading keeps the folder even though one file is listed, because another file in the
    // graph has the same base name. Names are thus told apart against the whole graph and not just
    // against the rows the filter kept.
    EXPECT_EQ(call(state, {{"path", path}, {"summary", false}}),
              "\nkernel/kexec_file.c:\n  - kexec_add_buffer (function:632-673)\n");
    EXPECT_NE(call(state, {{"path", path}}).find("(1 items in 1 files)"), std::string::npos);
    const std::string toc = handlers_core::handle_code_toc(state, {{"path", path}}).value_or("");
    EXPECT_NE(toc.find("Files: 1 |"), std::string::npos) << toc;
  }
  // A bare base name is not the whole path of a file here, so the substring rule applies and takes
  // in all three, the .cc file included.
  EXPECT_NE(call(state, {{"path", "kexec_file.c"}}).find("(3 items in 3 files)"), std::string::npos);
}

// A path that matches nothing gets an answer saying what it is, never
// "0 items in 0 files": above all a symbolic link, whose file the graph
// keeps under its own path. code_toc and code_files say the same.
TEST(CodeStructure, APathMatchingNothingIsSaidForWhatItIs) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  // The graph and the disk are filled separately, since the answers depend on both. The graph
  // knows two files and one function; notes.txt and docs/empty/x.txt below exist on disk alone,
  // and gone.py exists in neither place.
  nav_testing::store_graph(*state.backend, {
      node("f", "./pkg/impl.py", "FILE", "./pkg/impl.py"),
      node("a", "getchar", "FUNCTION", "./pkg/impl.py", 0, 1),
      node("e", "./pkg/__init__.py", "FILE", "./pkg/__init__.py"),
  });
  fixture.write("pkg/impl.py", "def getchar():\n    pass\n");
  fixture.write("pkg/__init__.py", "");
  fixture.write("notes.txt", "hi\n");
  fixture.write("docs/empty/x.txt", "");
  testing_support::TempDir outside;
  // A relative link target is resolved from the folder that holds the link, here the project root.
  // The first two links therefore stay inside the project, while the third points to a separate
  // temporary folder and leads out of it.
  std::filesystem::create_symlink("pkg/impl.py", fixture.root() / "link.py");
  std::filesystem::create_directory_symlink("pkg", fixture.root() / "linked");
  std::filesystem::create_symlink(outside.path(), fixture.root() / "away");
  const struct {
    const char* path;
    std::string said;
  } cases[] = {
      {"link.py", "`link.py` is a symbolic link to `pkg/impl.py`: the index keeps each file once, under its own path. "
                  "Ask for `pkg/impl.py`."},
      {"linked/impl.py", "`linked/impl.py` lies under a symbolic link to `pkg/impl.py`: the index keeps each file "
                         "once, under its own path. Ask for `pkg/impl.py`."},
      {"pkg/__init__.py", "`pkg/__init__.py` is indexed but defines nothing the listing shows (no function, class or "
                          "other definition)."},
      {"notes.txt", "`notes.txt` is not indexed: cvn reads no language from files named so."},
      {"docs/empty", "The folder `docs/empty` holds no indexed file."},
      {"gone.py", "No path of the project contains `gone.py`, and no file or folder is at `gone.py`."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(call(state, {{"path", c.path}}), c.said);
    EXPECT_EQ(call(state, {{"path", c.path}, {"summary", false}}), c.said);
    if (std::string_view(c.path) == "pkg/__init__.py") continue;  // listed: it is a file of the graph
    const std::string toc = handlers_core::handle_code_toc(state, {{"path", c.path}}).value_or("");
    EXPECT_NE(toc.find(c.said), std::string::npos) << toc;
    const std::string files = handlers_core::handle_code_files(state, {{"path", c.path}}).value_or("");
    // The three tools wrap the same sentence differently: code_structure returns it alone,
    // code_toc holds it somewhere in its text, and code_files opens with its own "No files found"
    // and puts the sentence on a new line.
    EXPECT_TRUE(files.starts_with("No files found")) << files;
    if (!std::string_view(c.path).starts_with("pkg")) EXPECT_NE(files.find("\n" + c.said), std::string::npos) << files;
  }
  // A link leading out of the project is refused as outside, saying why.
  auto away = handlers_core::handle_code_structure(state, {{"path", "away"}});
  // This must stop the test, because reading the error of a result that holds a value is undefined
  // behaviour.
  ASSERT_FALSE(away.has_value());
  EXPECT_NE(away.error().find("is outside the project " + fixture.root().string() +
                              " (a symbolic link of the project leads it out)"),
            std::string::npos)
      << away.error();
}

TEST(CodeStructure, CapsGroupsAtTwentyEntriesFilesAtThirtyAndTopFilesAtFive) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  std::vector<parser::CodeNode> nodes;
  // Zero padding makes text order agree with numeric order: f019 is the twentieth name and f020
  // the twenty-first. Without it f10 would sort before f2, and the entries expected at the cut
  // would be different ones.
  auto id = [](char prefix, int i) { return fmt::format("{}{:03}", prefix, i); };
  for (int i = 0; i < 21; ++i) nodes.push_back(node(id('a', i), id('f', i), "FUNCTION", "./a_big.py", i, i));
  for (int i = 0; i < 20; ++i) nodes.push_back(node(id('b', i), id('g', i), "FUNCTION", "./b_twenty.py", i, i));
  // These 29 files bring the total to 31, one above the cap. After a_big.py and b_twenty.py there
  // is room for 28 of them, c00 to c27, so c28.py is the one left for the closing remark.
  for (int i = 0; i < 29; ++i)
    nodes.push_back(node(id('c', i), "one", "FUNCTION", fmt::format("./c{:02}.py", i), 0, 0));
  nav_testing::store_graph(*state.backend, nodes);

  const std::string full = call(state, {{"summary", false}});
  // The group of 21 is cut after its twentieth entry and reports 1 more, while the group of
  // exactly 20 passes straight to the next file with no remark. Together the two checks pin the
  // limit from both sides.
  EXPECT_NE(full.find("  - f019 (function:20-20)\n  ... and 1 more\n\nb_twenty.py:\n"), std::string::npos) << full;
  EXPECT_NE(full.find("  - g019 (function:20-20)\n\nc00.py:\n"), std::string::npos) << full;
  EXPECT_TRUE(full.ends_with("\nc27.py:\n  - one (function:1-1)\n\n... and 1 more files\n")) << full;

  const std::string summary = call(state, json::object());
  // Files are ranked by item count and then by name, so the one-item files enter in the order c00,
  // c01, c02. The blank line and the hint follow the fifth row directly: the summary, unlike the
  // listing, does not say how many files it left out.
  EXPECT_NE(summary.find("Top files:\n  a_big.py (21 items)\n  b_twenty.py (20 items)\n  c00.py (1 items)\n"
                         "  c01.py (1 items)\n  c02.py (1 items)\n\nUse"),
            std::string::npos)
      << summary;
}

TEST(CodeStructure, ExactlyThirtyFilesGetNoTrailingRemark) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  std::vector<parser::CodeNode> nodes;
  for (int i = 0; i < 30; ++i)
    nodes.push_back(node(fmt::format("n{:02}", i), "f", "FUNCTION", fmt::format("./m{:02}.go", i)));
  nav_testing::store_graph(*state.backend, nodes);
  EXPECT_TRUE(call(state, {{"summary", false}}).ends_with("\nm29.go:\n  - f (function:1-1)\n"));
}

TEST(CodeStructure, ArgumentsOfOtherTypesTakeTheirDefaults) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  nav_testing::store_graph(*state.backend, {node("a", "f", "FUNCTION", "./src/a.py")});
  const std::string summary = call(state, json::object());
  // The first two values are not JSON objects, so no argument can be read from them. In the other
  // two the keys exist with the wrong type: 0 and null do not count as false, and the number 5
  // does not become a path filter.
  for (const json& arguments : {json::array({"summary", false}), json("x"), json{{"summary", 0}},
                                json{{"path", 5}, {"summary", nullptr}}})
    EXPECT_EQ(call(state, arguments), summary) << arguments;
}

TEST(CodeStructure, TheToolTableRoutesEveryListingTool) {
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState& state = fixture.state();
  testing_support::ScopedEnv env;
  testing_support::TempDir home;  // an empty project registry
  // Has to be set before the dispatches, because code_projects reads its registry below the home
  // folder. Otherwise the result would depend on the projects registered by whoever runs the
  // tests.
  env.set("HOME", home.path().string());
  mcp::ToolTable table;
  handlers_core::register_listing_tools(table);
  auto context = mcp::RequestContext::unlimited();
  for (const char* name : {"code_structure", "code_map", "code_toc", "code_files", "code_projects"}) {
    auto result = mcp::dispatch_tool(table, state, name, json::object(), context);
    ASSERT_TRUE(result.has_value()) << name;
    EXPECT_EQ(result->find("not available in this build"), std::string::npos) << name;
  }
  // Called apart from the others because it needs an argument. Its complaint about the missing
  // parameter comes from the tool itself, which shows that the table reached it.
  EXPECT_EQ(mcp::dispatch_tool(table, state, "code_switch_project", json::object(), context),
            std::unexpected(std::string("Missing 'project' parameter")));
}

// The graph-reading listing tools share the failure rule: the backend's
// message as error text, and the no-backend text while none is open.
TEST(CodeStructure, BackendFailuresAreErrorTextsInEveryListingTool) {
  using Handler = mcp::ToolResult (*)(mcp::McpServerState&, const json&);
  const std::vector<std::pair<Handler, json>> calls{
      {handlers_core::handle_code_structure, json::object()},
      {handlers_core::handle_code_map, json::object()},
      {handlers_core::handle_code_toc, json::object()},
      {handlers_core::handle_code_files, {{"fast", false}}},
  };
  {
    nav_testing::NavFixture fixture;
    // The edges go first while the nodes can still be read, so the error code_map gives next can
    // only be the one about edges. Once both tables are gone, either message is accepted. The
    // expected texts are taken from the backend and not spelled out here.
    ASSERT_TRUE(fixture.backend().embedded_store()->execute("::remove code_edge"));
    const auto edges = fixture.backend().all_edges();
    ASSERT_FALSE(edges);
    EXPECT_EQ(handlers_core::handle_code_map(fixture.state(), json::object()),
              std::unexpected(edges.error().message()));
    ASSERT_TRUE(fixture.backend().embedded_store()->execute("::remove code_node"));
    const auto nodes = fixture.backend().all_nodes();
    ASSERT_FALSE(nodes);
    // The tools read the graph's tables, nodes and edges together: either
    // failure is the answer.
    for (const auto& [handler, arguments] : calls) {
      const mcp::ToolResult result = handler(fixture.state(), arguments);
      // Comparing with an unexpected value is false for a result that holds text, so a tool that
      // answers normally despite the missing tables fails here too.
      EXPECT_TRUE(result == std::unexpected(nodes.error().message()) ||
                  result == std::unexpected(edges.error().message()))
          << arguments;
    }
  }
  nav_testing::NavFixture fixture;
  fixture.state().backend.reset();
  for (const auto& [handler, arguments] : calls)
    EXPECT_EQ(handler(fixture.state(), arguments), std::unexpected(std::string(handlers_core::kNoBackendText)));
}

TEST(CodeStructure, ListsTheParsedFixture) {
  nav_testing::NavFixture fixture;
  mcp::McpServerState& state = fixture.state();
  EXPECT_EQ(call(state, json::object()),
            "Structure summary (8 items in 3 files):\n\n"
            "Types: 4 function, 2 method, 1 class, 1 struct\n\n"
            "Top files:\n  payments.py (3 items)\n  worker.rs (3 items)\n  app.js (2 items)\n" + kHints);
  EXPECT_EQ(call(state, {{"summary", false}, {"path", "src/"}}),
            "\npayments.py:\n"
            "  - PaymentService (class:4-14)\n"
            "  - charge (function:17-18)\n"
            "  - process_payment (method:7-14)\n"
            "\nworker.rs:\n"
            "  - parse_config (function:12-14)\n"
            "  - run (method:6-9)\n"
            "  - Worker (struct:1-3)\n");
}

}  // namespace
