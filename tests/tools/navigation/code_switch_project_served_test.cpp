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

std::string request(int id, const std::string& method, const json& params) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump() + "\n";
}

workspace::ProjectEntry entry(std::string name, std::filesystem::path path, std::string graph) {
  workspace::ProjectEntry e;
  e.name = std::move(name);
  e.path = std::move(path);
  e.graph_name = std::move(graph);
  e.redis_port = 6381;
  return e;
}

TEST(ServedProjectTools, ListAndSwitchOverTheServersPipes) {
  testing_support::TempDir dir;
  const auto root = dir.path() / "project";
  const auto other = dir.path() / "other";
  const auto cache = dir.path() / "cache";
  const auto home = dir.path() / "home";
  ::setenv("CVN_CACHE_ROOT", cache.c_str(), 1);
  nav_testing::write_project_graph(root, nav_testing::fixture_files());
  nav_testing::write_project_graph(other, {{"lib/one.py", "def one():\n    return 1\n"}});
  ::unsetenv("CVN_CACHE_ROOT");
  workspace::ProjectRegistry registry;
  registry.projects = {entry("start", root, "start_graph"), entry("other", other, "other_graph")};
  ASSERT_TRUE(registry.save(home / ".config" / "cvn" / "projects.json"));

  std::string input =
      request(1, "initialize", {{"protocolVersion", "2024-11-05"}, {"clientInfo", {{"name", "t"}, {"version", "1"}}}});
  input += R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n";
  input += request(2, "tools/call", {{"name", "code_projects"}, {"arguments", json::object()}});
  input += request(3, "tools/call", {{"name", "code_switch_project"}, {"arguments", {{"project", "other"}}}});
  input += request(4, "tools/call", {{"name", "code_switch_project"}, {"arguments", {{"project", 2}}}});

  std::map<int, json> answers = nav_testing::serve_requests(dir.path(), root, input);
  ASSERT_EQ(answers.size(), 4u);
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
  EXPECT_EQ(switched.find("Nodes: 0,"), std::string::npos) << switched;
  EXPECT_NE(switched.find(fmt::format("Read-only mode: filesystem root stays at {} until", root.string())),
            std::string::npos)
      << switched;
  EXPECT_EQ(answers[4]["error"], (json{{"code", -32603}, {"message", "Missing 'project' parameter"}}));
}

}  // namespace
