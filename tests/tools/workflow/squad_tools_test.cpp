// The squad tools through the built `cvn mcp`: a squad made by the real
// `cvn squad new` (no terminal session, a fake agent program on PATH),
// then talked to from its agent's own worktree.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/scoped_env.h"
#include "tools/workflow/served_repository.h"
#include "tools/workflow/squad_tools.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using workflow_testing::Answer;
using workflow_testing::read_file;
using workflow_testing::Server;

TEST(SquadGate, ReadsTheSwitchAndTheAgentCountAsGiven) {
  testing_support::ScopedEnv env;
  for (const auto& [value, on] : std::vector<std::pair<std::string, bool>>{
           {" YES ", true}, {"1", true}, {"True", true}, {"on", false}, {"2", false}, {"", false}}) {
    env.set("CV_SQUAD_MCP", value);
    EXPECT_EQ(handlers_conductor::squad_mcp_enabled(), on) << "'" << value << "'";
  }
  const std::vector<std::pair<json, std::string>> counts{
      {json::object(), "auto"}, {{{"agents", 0}}, "1"},       {{{"agents", 9}}, "6"},      {{{"agents", -2}}, "1"},
      {{{"agents", 2.5}}, "1"}, {{{"agents", "9"}}, "6"},     {{{"agents", "0"}}, "auto"}, {{{"agents", "-2"}}, "auto"},
      {{{"agents", "+3"}}, "3"}, {{{"agents", "many"}}, "auto"}, {{{"agents", true}}, "auto"},
      {{{"agents", " auto "}}, "auto"}, {{{"agents", "99999999999999999999"}}, "auto"},
  };
  for (const auto& [arguments, count] : counts)
    EXPECT_EQ(handlers_conductor::squad_agent_count(arguments), count) << arguments.dump();
}

class SquadTools : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(dir_.path() / "tmux");
    workflow_testing::make_repository(root(), {{"app/login.py", "def login_user(name):\n    return name\n"}});
    workflow_testing::write_script(dir_.path() / "bin" / "claude", "exit 0\n");
  }
  fs::path root() const { return dir_.path() / "project"; }
  fs::path home() const { return dir_.path() / "home"; }
  std::map<std::string, std::string> env(const std::string& gate) const {
    return {{"PATH", (dir_.path() / "bin").string() + ":" + std::getenv("PATH")},
            {"CV_SQUAD_MCP", gate},
            {"CV_TEXT_PROVIDER", "none"},
            {"CV_EMBED_PROVIDER", "none"},
            {"TMUX_TMPDIR", (dir_.path() / "tmux").string()}};
  }
  json roster() const { return json::parse(read_file(root() / ".conductor" / "swarm.json")); }

  testing_support::TempDir dir_;
};

TEST_F(SquadTools, GatedToolsAnswerGuidanceWhileOff) {
  Server server(root(), home(), env(""));
  Answer launch = server.call("squad_launch", json::object());
  EXPECT_TRUE(launch.ok);
  EXPECT_TRUE(launch.text.starts_with("Headless squad launch is off by default: it spawns autonomous agent processes"))
      << launch.text;
  EXPECT_EQ(server.call("squad_add_member", {{"task", "x"}}).text,
            "Adding a squad member is off by default: it spawns an autonomous agent process and a git worktree. Set "
            "CV_SQUAD_MCP=1 in the cvn MCP server's environment to enable it, then call squad_add_member again.");
  EXPECT_EQ(server.call("squad_say", {{"text", "hello"}}).text, "not an agent worktree in a squad");
  EXPECT_EQ(server.call("squad_say", json::object()).text, "Missing text");
  EXPECT_EQ(server.call("squad_skill", json::object()).text, "Missing task");
  // Outside a squad an add records nothing: an error, never a success.
  Answer add = server.call("squad_skill", {{"task", "write tests for login"}, {"action", "add"}});
  EXPECT_FALSE(add.ok);
  EXPECT_TRUE(add.text.starts_with("not an agent worktree in a squad: skill ")) << add.text;
  EXPECT_EQ(server.call("squad_members", json::object()).text,
            "Human: present — reach them with squad_say(to=\"human\", text=\"…\").\nNo agent teammates yet.");
  EXPECT_FALSE(fs::exists(root() / ".conductor" / "swarm.json"));
}

TEST_F(SquadTools, ASquadLaunchedThroughTheToolsTalksFromItsAgentWorktree) {
  Server main_server(root(), home(), env(" YES "));
  EXPECT_EQ(main_server.call("squad_launch", {{"task", "   "}}).text,
            "Missing task — describe the feature to split across agents");
  // A task that looks like an option stays the task.
  Answer launched = main_server.call("squad_launch", {{"task", "--help"}, {"agents", 1}}, std::chrono::seconds(180));
  ASSERT_TRUE(launched.ok) << launched.text;
  EXPECT_NE(launched.text.find("Swarm for \"--help\" — 1 agent(s):"), std::string::npos) << launched.text;
  ASSERT_EQ(roster()["agents"].size(), 1u);
  EXPECT_EQ(roster()["agents"][0]["title"], "--help");
  const fs::path agent_tree = roster()["agents"][0]["worktree"].get<std::string>();
  const std::string window = roster()["agents"][0]["window"];

  Answer status = main_server.call("squad_status", json::object());
  ASSERT_TRUE(status.ok) << status.text;
  EXPECT_EQ(json::parse(status.text)["agents"][0]["window"], window);
  // Launched with --no-launch: the member is there, its agent not running.
  EXPECT_EQ(json::parse(status.text)["agents"][0]["status"], "stopped") << status.text;

  workflow_testing::write_file(root() / ".conductor" / "profile.json", R"({"name": "  Ada  "})");
  Server agent(agent_tree, home(), env(""));
  // The worktree has no `.conductor`: the roster and profile are the
  // main repository's.
  EXPECT_EQ(agent.call("squad_members", json::object()).text,
            "Human: Ada — reach them with squad_say(to=\"human\", text=\"…\").\nTeammates (1):\n- @" + window +
                " — --help · call with squad_say(to=\"" + window + "\", text=\"…\")\n");
  const std::vector<std::tuple<json, std::string, std::string>> posts{
      {{{"text", "ready for review"}, {"to", "human"}}, "human", "mention"},
      {{{"text", "@" + window + " please look"}}, window, "mention"},
      {{{"text", "hello everyone"}, {"to", "  "}, {"thread", "t1"}}, "all", "message"},
  };
  for (const auto& [arguments, to, kind] : posts) {
    EXPECT_EQ(agent.call("squad_say", arguments).text, "posted to the group as " + window + " → " + to);
    const std::string chat = read_file(root() / ".conductor" / "chat.jsonl");
    const json last = json::parse(chat.substr(chat.rfind('\n', chat.size() - 2) + 1));
    EXPECT_EQ(last["from"], window);
    EXPECT_EQ(last["to"], to);
    EXPECT_EQ(last["kind"], kind);
    EXPECT_EQ(last["text"], arguments["text"]);
  }
  // A name no member has is posted all the same, and the sender is told.
  EXPECT_EQ(agent.call("squad_say", {{"text", "@db-fix please look"}}).text,
            "posted to the group as " + window + " → db-fix\nnote: no member of the squad is called 'db-fix', so no "
            "agent gets this as a mention (members: " + window + "; or to=\"human\", to=\"all\")");
  EXPECT_NE(read_file(root() / ".conductor" / "chat.jsonl").find("\"to\":\"db-fix\""), std::string::npos);

  Answer skill = agent.call("squad_skill", {{"task", "write tests for login"}, {"action", "add"}});
  ASSERT_TRUE(skill.text.starts_with("skill: ")) << skill.text;
  EXPECT_EQ(roster()["agents"][0]["skill"], skill.text.substr(7));

  Answer added = main_server.call("squad_add_member", {{"task", " --version "}}, std::chrono::seconds(180));
  ASSERT_TRUE(added.ok) << added.text;
  ASSERT_EQ(roster()["agents"].size(), 2u);
  EXPECT_EQ(roster()["agents"][1]["title"], "--version");

  // Both agents edit one file, one of them waits on a question: the
  // read-only check reports the overlap and leaves the question, the chat
  // and the agents as they were.
  const std::string other = roster()["agents"][1]["window"];
  const fs::path other_tree = roster()["agents"][1]["worktree"].get<std::string>();
  workflow_testing::write_file(agent_tree / "app" / "login.py", "def login_user(name, strict):\n    return name\n");
  workflow_testing::write_file(other_tree / "app" / "login.py", "def login_user(user):\n    return user\n");
  const std::string question = R"([{"agent": ")" + window + R"(", "kind": "permission", "question": "run rm?"}])";
  workflow_testing::write_file(root() / ".conductor" / "escalations.json", question);
  const std::string chat_before = read_file(root() / ".conductor" / "chat.jsonl");
  for (Server* server : {&main_server, &agent}) {
    EXPECT_EQ(server->call("squad_conflicts", json::object()).text,
              "1 conflict(s) detected:\n  " + window + " ⨯ " + other +
                  " — app/login.py\n\nNothing was paused by this check. To pause the agents involved until you "
                  "resolve it: cvn squad conflicts");
  }
  EXPECT_EQ(read_file(root() / ".conductor" / "escalations.json"), question);
  EXPECT_EQ(read_file(root() / ".conductor" / "chat.jsonl"), chat_before);
}

}  // namespace
