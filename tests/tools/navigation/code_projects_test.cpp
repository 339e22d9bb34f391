// code_projects and code_switch_project over a real registry file in a
// temporary home and real embedded stores: the listing layout, matching,
// the switch's texts and state changes, failures that change nothing, and
// a switch while another call holds the backend.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tools/navigation/hand_made_graph.h"
#include "tools/navigation/nav_fixture.h"
#include "tools/navigation/project_list.h"
#include "tools/navigation/project_switch.h"
#include "workspace/project_config_record.h"
#include "workspace/project_registry_record.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kReadOnlyTail =
    "Destructive tools (apply_batch, rename_symbol, exec, build, test, lint, safe_move, embed_index, doc_index) "
    "are disabled to prevent cross-project writes.";

// A private home (registry) and cache root (embedded graphs) for the test.
class ProjectTools : public ::testing::Test {
 protected:
  // Put back after the test: a later test of the process would otherwise
  // make its stores under this test's removed folder.
  void SetUp() override {
    env.set("HOME", home.path().string());
    env.set("CVN_CACHE_ROOT", (home.path() / "cache").string());
  }

  void register_projects(const std::vector<workspace::ProjectEntry>& entries) {
    workspace::ProjectRegistry registry;
    registry.projects = entries;
    ASSERT_TRUE(registry.save());
  }

  fs::path project_dir(const std::string& name) {
    fs::path dir = home.path() / name;
    fs::create_directories(dir);
    return fs::canonical(dir);
  }

  mcp::ToolResult projects() { return handlers_core::handle_code_projects(*state, json::object()); }
  mcp::ToolResult switch_to(const json& arguments) {
    return handlers_core::handle_code_switch_project(*state, arguments);
  }

  testing_support::ScopedEnv env;
  testing_support::TempDir home;
  nav_testing::NavFixture fixture{nav_testing::ProjectFiles{}};
  mcp::McpServerState* state = &fixture.state();
};

using nav_testing::project_entry;

TEST_F(ProjectTools, AnEmptyOrMissingRegistryListsNothing) {
  EXPECT_EQ(projects(), "No projects registered.\n\nRun 'cvn init .' in a project directory to register it.");
  EXPECT_EQ(switch_to({{"project", ""}}),
            std::unexpected("Project '' not found. Use code_projects to see available projects."));
}

TEST_F(ProjectTools, ListsEntriesNumberedInStoredOrder) {
  std::vector<workspace::ProjectEntry> entries{project_entry("web", "/srv/web", "web_graph")};
  for (int i = 2; i <= 10; ++i) entries.push_back(project_entry(fmt::format("p{}", i), fmt::format("/p/{}", i), "g"));
  register_projects(entries);
  const std::string text = projects().value_or("");
  EXPECT_TRUE(text.starts_with("Registered projects:\n\n  [ 1] web (/srv/web)\n       Graph: web_graph\n\n  [ 2] p2"))
      << text;
  EXPECT_TRUE(text.ends_with("  [10] p10 (/p/10)\n       Graph: g\n\nUse code_switch_project with name or index to switch."))
      << text;
}

TEST_F(ProjectTools, AnUnreadableRegistryFailsBothTools) {
  fs::create_directories(home.path() / ".config" / "cvn");
  std::ofstream(home.path() / ".config" / "cvn" / "projects.json") << "{ not json";
  EXPECT_FALSE(projects().has_value());
  auto switched = switch_to({{"project", "x"}});
  ASSERT_FALSE(switched.has_value());
  EXPECT_FALSE(switched.error().starts_with("Project '"));
}

TEST_F(ProjectTools, BadProjectArgumentsAndUnknownProjectsChangeNothing) {
  register_projects({project_entry("web2", "/srv/web2", "web2_graph"), project_entry("api", "/srv/api", "api_graph")});
  const auto before = state->backend;
  for (const json& arguments : {json::object(), json{{"project", 2}}, json::array({"web2"}), json("web2")})
    EXPECT_EQ(switch_to(arguments), std::unexpected(std::string("Missing 'project' parameter"))) << arguments;
  // No number in range, no name, no path fragment.
  for (const char* query : {"0", "3", "-1", "nope"})
    EXPECT_EQ(switch_to({{"project", query}}),
              std::unexpected(fmt::format("Project '{}' not found. Use code_projects to see available projects.",
                                          query)));
  EXPECT_EQ(state->backend, before);
  EXPECT_FALSE(state->root_moved.load());
  EXPECT_FALSE(state->switched_project.has_value());
}

TEST_F(ProjectTools, SwitchingAwaySetsReadOnlyModeAndSwitchingBackThroughALinkClearsIt) {
  const fs::path other = project_dir("other");
  fs::create_symlink(state->root, home.path() / "start-link");
  register_projects({project_entry("other", other, "other_graph"),
                     project_entry("home", home.path() / "start-link", "home_graph")});
  state->graph_snapshot = mcp::GraphSnapshot{};
  const auto before = state->backend;

  // The path of the first entry with a trailing slash.
  auto away = switch_to({{"project", other.string() + "/"}});
  ASSERT_TRUE(away.has_value()) << away.error();
  EXPECT_EQ(*away, fmt::format("✓ Switched to: other\n  Path: {}\n  Graph: other_graph\n  Nodes: 0, Edges: 0"
                               "\n\n⚠️  Read-only mode: filesystem root stays at {} until you switch back or "
                               "restart `cvn mcp -p {}`. {}",
                               other.string(), state->root.string(), other.string(), kReadOnlyTail));
  EXPECT_NE(state->backend, before);
  EXPECT_TRUE(state->root_moved.load());
  EXPECT_EQ(state->switched_project, "other_graph");
  EXPECT_FALSE(state->graph_snapshot.has_value());
  EXPECT_TRUE(mcp::destructive_tool_guard(*state).has_value());
  // The target gained a configuration and an ignore file.
  EXPECT_TRUE(fs::exists(other / ".cvn.json"));
  EXPECT_TRUE(fs::exists(other / ".cvnignore"));

  auto back = switch_to({{"project", "home"}});
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_TRUE(back->starts_with(fmt::format("✓ Switched to: home\n  Path: {}\n  Graph: home_graph\n  Nodes: ",
                                            (home.path() / "start-link").string())))
      << *back;
  EXPECT_EQ(back->find("Read-only"), std::string::npos);
  EXPECT_FALSE(state->root_moved.load());
  EXPECT_EQ(state->switched_project, "home_graph");
  EXPECT_FALSE(mcp::destructive_tool_guard(*state).has_value());
}

TEST_F(ProjectTools, AProjectThatCannotBeOpenedLeavesTheServerAsItWas) {
  const fs::path broken = project_dir("broken");
  const fs::path bogus = project_dir("bogus");
  std::ofstream(broken / ".cvn.json") << "{ broken";
  std::string config = workspace::ProjectConfig::defaults().to_json_pretty();
  const auto at = config.find("\"datalog\"");
  ASSERT_NE(at, std::string::npos) << config;
  config.replace(at, 9, "\"bogus\"");
  std::ofstream(bogus / ".cvn.json") << config;
  register_projects({project_entry("broken", broken, "b"), project_entry("bogus", bogus, "g")});
  const auto before = state->backend;

  auto unreadable = switch_to({{"project", "broken"}});
  ASSERT_FALSE(unreadable.has_value());
  EXPECT_TRUE(unreadable.error().starts_with("Failed to load project config: ")) << unreadable.error();
  auto unopened = switch_to({{"project", "bogus"}});
  ASSERT_FALSE(unopened.has_value());
  EXPECT_TRUE(unopened.error().starts_with("Failed to open project graph: Unknown backend 'bogus'"))
      << unopened.error();
  EXPECT_EQ(state->backend, before);
  EXPECT_FALSE(state->root_moved.load());
  EXPECT_FALSE(state->switched_project.has_value());
}

// A call that holds the backend's read side delays the whole change: until
// it ends, the old backend, the old flag and the old project key stay, so
// no call sees a half-made switch.
TEST_F(ProjectTools, ASwitchWaitsForRunningCallsAndChangesEverythingAtOnce) {
  const fs::path other = project_dir("other");
  register_projects({project_entry("other", other, "other_graph")});
  const auto before = state->backend;

  std::shared_lock running_call(state->backend_lock);
  mcp::ToolResult switched;
  std::thread switcher([&] { switched = switch_to({{"project", "other"}}); });
  // The switch holds the project key's lock once it waits for the backend.
  while (state->switched_project_lock.try_lock_shared()) {
    state->switched_project_lock.unlock_shared();
    std::this_thread::yield();
  }
  EXPECT_EQ(state->backend, before);
  EXPECT_FALSE(state->root_moved.load());
  running_call.unlock();
  switcher.join();

  ASSERT_TRUE(switched.has_value()) << switched.error();
  EXPECT_NE(state->backend, before);
  EXPECT_TRUE(state->root_moved.load());
  EXPECT_EQ(state->switched_project, "other_graph");
}

// Two switches at once run one after the other: the backend that stays is
// always the one whose project key and flag stay.
TEST_F(ProjectTools, ConcurrentSwitchesNeverMixTheirResults) {
  const fs::path one = project_dir("one");
  const fs::path two = project_dir("two");
  register_projects({project_entry("one", one, "one_graph"), project_entry("two", two, "two_graph")});
  nav_testing::store_graph(*backend::Backend::connect("datalog", two, {}),
                           {nav_testing::node("n", "only", "FUNCTION", "./a.py")});
  for (int round = 0; round < 5; ++round) {
    std::thread first([&] { EXPECT_TRUE(switch_to({{"project", "one"}}).has_value()); });
    std::thread second([&] { EXPECT_TRUE(switch_to({{"project", "two"}}).has_value()); });
    first.join();
    second.join();
    const auto nodes = state->backend->counts().value().nodes;
    EXPECT_EQ(nodes, state->switched_project == "two_graph" ? 1 : 0);
  }
}

}  // namespace
