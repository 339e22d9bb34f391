// code_projects and code_switch_project as a client meets them: the built
// `cvn mcp` serving an indexed project, with a registry of two projects in
// its home folder.
#include <cstdlib>
#include <map>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.h"
#include "tools/navigation/served_session.h"
#include "tools/navigation/nav_fixture.h"
#include "workspace/project_registry_record.h"

namespace {

using nlohmann::json;

using nav_testing::jsonrpc_request;

using nav_testing::project_entry;

TEST(ServedProjectTools, ListAndSwitchOverTheServersPipes) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  const auto other = dir.path() / "other";
  const auto home = dir.path() / "home";
  // Both projects need a graph on disk before the server starts: the first is the one being
  // served, the second is the target of the switch. The second holds a single small file, enough
  // for its node count to be above zero.
  nav_testing::write_served_graphs(
      dir.path(), {{root, nav_testing::fixture_files()}, {other, {{"lib/one.py", "def one():\n    return 1\n"}}}});
  workspace::ProjectRegistry registry;
  // The order matters, since the position in this list becomes the number shown by code_projects:
  // start is 1 and other is 2.
  registry.projects = {project_entry("start", root, "start_graph"), project_entry("other", other, "other_graph")};
  ASSERT_TRUE(registry.save(home / ".config" / "cvn" / "projects.json"));

  std::string input = nav_testing::session_opening();
  input += jsonrpc_request(2, "tools/call", {{"name", "code_projects"}, {"arguments", json::object()}});
  input += jsonrpc_request(3, "tools/call", {{"name", "code_switch_project"}, {"arguments", {{"project", "other"}}}});
  input += jsonrpc_request(4, "tools/call", {{"name", "code_switch_project"}, {"arguments", {{"project", 2}}}});
  // Part of both projects' paths: it names neither (before, the first).
  input += jsonrpc_request(5, "tools/call", {{"name", "code_switch_project"}, {"arguments", {{"project", "/"}}}});

  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  // One answer belongs to the session opening and four to the calls with ids 2 to 5. The check
  // must stop the test, as looking up a missing id in the map would quietly insert a null value.
  ASSERT_EQ(answers.size(), 5u);
  EXPECT_EQ(answers[2]["result"]["content"][0]["text"],
            fmt::format("Registered projects:\n\n"
                        "  [ 1] start ({})\n       Graph: start_graph\n\n"
                        "  [ 2] other ({})\n       Graph: other_graph\n\n"
                        "Use code_switch_project with name or index to switch.",
                        root.string(), other.string()));
  const std::string switched = answers[3]["result"]["content"][0]["text"];
  EXPECT_TRUE(switched.starts_with(
      fmt::format("✓ Switched to: other\n  Path: {}\n  Graph: other_graph\n  Nodes: ", other.string())))
      << switched;
  // The exact node count is left open, but zero would mean that the switch opened an empty graph.
  EXPECT_EQ(switched.find("Nodes: 0,"), std::string::npos) << switched;
  // Switching changes the graph that is queried, while the filesystem root stays with the project
  // the server was started in.
  EXPECT_NE(switched.find(fmt::format("Read-only mode: filesystem root stays at {} until", root.string())),
            std::string::npos)
      << switched;
  // The two refusals arrive differently. A wrongly typed argument comes back as a tool result
  // marked isError, even though 2 is a listed number, whereas the ambiguous "/" comes back as a
  // JSON-RPC error with no result to read.
  EXPECT_EQ(answers[4]["result"]["isError"], true) << answers[4];
  EXPECT_EQ(answers[4]["result"]["content"][0]["text"], "Invalid 'project' argument: expected a string, got integer `2`");
  EXPECT_EQ(answers[5]["error"]["message"],
            fmt::format("Project '/' is ambiguous: it is part of the paths of 2 projects: 'start' ({}), 'other' ({}). "
                        "Name one project by its name, its whole path or its number in 'cvn list'. Use "
                        "code_projects to see them.",
                        root.string(), other.string()));
}

}  // namespace
