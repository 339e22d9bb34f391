// `cvn doctor` from the built binary, in a temporary home with its own PATH:
// the exact report of a bare project, and the lines of each check's states
// with the exit status a FAIL gives.
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "backend/graph_location.h"
#include "base/atomic_file.h"
#include "index/index_state.h"
#include "integration/clients.h"
#include "integration/doctor.h"
#include "support/run_cvn.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "workspace/daemon_files.h"

namespace {

namespace fs = std::filesystem;

class Doctor : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(project());
    fs::create_directories(bin());
    project_ = fs::canonical(project());
    // The graph and socket paths the child computes, computed here alike.
    env_.set("HOME", home().string());
    env_.set("CVN_CACHE_ROOT", (dir_.path() / "cache").string());
  }
  fs::path home() const { return dir_.path() / "home"; }
  fs::path project() const { return dir_.path() / "proj"; }
  fs::path bin() const { return dir_.path() / "bin"; }
  void program(const std::string& name) const { dir_.write("bin/" + name, ""); }

  base::ProcessOutput doctor() const {
    return testing_support::run_cvn({.args = {"doctor", "--path", project().string()},
                                     .env = {{"HOME", home().string()},
                                             {"CVN_CACHE_ROOT", (dir_.path() / "cache").string()},
                                             {"PATH", bin().string()}}});
  }
  // The report's lines for one check name.
  std::vector<std::string> lines(const base::ProcessOutput& out, const std::string& name) const {
    std::vector<std::string> found;
    std::istringstream stream(out.stdout_text);
    for (std::string line; std::getline(stream, line);)
      if (line.size() > 5 && line.substr(5).starts_with(name + " ")) found.push_back(line);
    return found;
  }

  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
  fs::path project_;
};

TEST_F(Doctor, ABareProjectOnAMachineWithoutClients) {
  program("cvn");
  program("node");
  auto out = doctor();
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  std::string expected = "cvn doctor v0.9.183 -- project " + project_.string() + "\n\n";
  expected += "PASS binary   cvn on PATH (" + (bin() / "cvn").string() + ") v0.9.183\n";
  expected += "PASS runtime  node on PATH (" + (bin() / "node").string() + ")\n";
  for (const char* client :
       {"Claude Code", "Cursor", "Windsurf", "Cline", "OpenCode", "Continue", "Zed", "Codex CLI", "Gemini CLI"})
    expected += std::string("SKIP client   ") + client + ": not detected\n";
  expected += "WARN index    no graph for this project yet (" + backend::graph_db_path(project_).string() +
              ") -- fix: connect an MCP client (indexes automatically) or run: cvn watch\n";
  expected += "PASS session  no session pidfile (ok)\n";
  expected += "PASS daemon   no daemon socket (ok)\n";
  expected += "\nsummary: 4 pass, 1 warn, 0 fail, 9 skip\n";
  EXPECT_EQ(out.stdout_text, expected);
}

// A project path that is not there fails its own line, and no project check
// pretends it is a project never indexed.
TEST_F(Doctor, AProjectFolderThatIsNotThereFails) {
  program("cvn");
  program("node");
  fs::remove_all(project());
  auto out = doctor();
  EXPECT_EQ(out.exit_code, 1) << out.stderr_text;
  EXPECT_EQ(lines(out, "project"),
            std::vector<std::string>{"FAIL project  " + project().string() +
                                     " is not a folder (it does not exist or is a file) -- fix: pass an existing "
                                     "project folder with -p"});
  for (const char* name : {"index", "session", "daemon"}) EXPECT_TRUE(lines(out, name).empty()) << out.stdout_text;
  EXPECT_NE(out.stdout_text.find("\nsummary: 2 pass, 0 warn, 1 fail, 9 skip\n"), std::string::npos) << out.stdout_text;
  EXPECT_FALSE(fs::exists(project()));
}

// A project configuration that does not read keeps the MCP server from
// starting: the report names it and fails; one that reads adds no line.
TEST_F(Doctor, AProjectConfigurationThatDoesNotReadFails) {
  program("cvn");
  program("node");
  dir_.write("proj/.cvn.json", "{\"name\": ");
  auto out = doctor();
  EXPECT_EQ(out.exit_code, 1) << out.stdout_text;
  const auto config = lines(out, "config");
  ASSERT_EQ(config.size(), 1u) << out.stdout_text;
  EXPECT_TRUE(config[0].starts_with("FAIL config   " + (project_ / ".cvn.json").string() +
                                    " does not read, so the MCP server cannot start: "))
      << config[0];
  EXPECT_NE(config[0].find(" -- fix: repair the syntax in "), std::string::npos) << config[0];
  EXPECT_EQ(base::read_file(project() / ".cvn.json").value_or(""), "{\"name\": ") << "the file is left as it is";

  dir_.write("proj/.cvn.json", "{\"name\": \"proj\", \"graph_name\": \"proj_code\"}");
  auto fine = doctor();
  EXPECT_TRUE(lines(fine, "config").empty()) << fine.stdout_text;
}

TEST_F(Doctor, BinaryRuntimeAndUpdateLines) {
  // Neither program on PATH; a folder named cvn is no program.
  fs::create_directories(bin() / "cvn");
  dir_.write("home/.cvn/version_check.json", R"({"last_check":1,"latest_seen":"1.0.0"})");
  auto out = doctor();
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(lines(out, "binary"),
            std::vector<std::string>{"FAIL binary   cvn not found on PATH (client configs invoke bare `cvn`) -- fix: npx "
                                     "@corvane/cli@latest install --global, or add the cvn install dir to PATH"});
  // Without an install address built in, the fix names no script to run.
  EXPECT_EQ(lines(out, "runtime"), std::vector<std::string>{"WARN runtime  node not on PATH -- the npm shim (npx "
                                                            "@corvane/cli) cannot run -- fix: install Node 18+"});
  EXPECT_EQ(lines(out, "update"), std::vector<std::string>{
                                      "WARN update   v1.0.0 available (you have v0.9.183) -- fix: cvn update"});
  EXPECT_TRUE(out.stdout_text.ends_with("\nsummary: 2 pass, 3 warn, 1 fail, 9 skip\n")) << out.stdout_text;

  program("cvn");
  for (const char* seen : {"1.0.0-beta", "0.9.183", "v0.9"}) {
    dir_.write("home/.cvn/version_check.json", std::string(R"({"last_check":1,"latest_seen":")") + seen + "\"}");
    auto quiet = doctor();
    EXPECT_EQ(lines(quiet, "update"), std::vector<std::string>{}) << seen;
  }
}

TEST_F(Doctor, ClientStatesAndClaudeCodeScopes) {
  program("cvn");
  program("node");
  program("claude");  // Claude Code detected by its program
  // Cursor detected, its file broken.
  dir_.write("home/.cursor/mcp.json", "{\"mcpServers\": {");
  // Claude Code: the entry in the project's .mcp.json only.
  dir_.write("proj/.mcp.json", R"({"mcpServers":{"corvane":{"command":"cvn"}}})");
  auto out = doctor();
  EXPECT_EQ(out.exit_code, 1);
  const auto clients = lines(out, "client");
  ASSERT_EQ(clients.size(), 9u) << out.stdout_text;
  // The line names the file that holds the entry, not ~/.claude.json,
  // which does not exist.
  EXPECT_EQ(clients[0], "PASS client   Claude Code: corvane entry present (" + (project() / ".mcp.json").string() + ")");
  EXPECT_TRUE(clients[1].starts_with("FAIL client   Cursor: config unreadable (" +
                                     (home() / ".cursor/mcp.json").string() + "): "))
      << clients[1];
  EXPECT_TRUE(clients[1].ends_with(" -- fix: repair the syntax in " + (home() / ".cursor/mcp.json").string() +
                                   " then rerun: cvn register"))
      << clients[1];
  EXPECT_EQ(lines(out, "scopes"), std::vector<std::string>{"PASS scopes   corvane in one Claude Code scope (project)"});

  // Both user scopes, and Cursor's file without the entry: WARN lines only.
  fs::remove(project() / ".mcp.json");
  dir_.write("home/.cursor/mcp.json", R"({"mcpServers":{}})");
  dir_.write("home/.claude.json", R"({"mcpServers":{"corvane":{}},"projects":{")" + project_.string() +
                                      R"(":{"mcpServers":{"corvane":{}}}}})");
  out = doctor();
  EXPECT_EQ(out.exit_code, 0) << out.stdout_text;
  EXPECT_EQ(lines(out, "client")[1],
            "WARN client   Cursor: no corvane entry in " + (home() / ".cursor/mcp.json").string() + " -- fix: cvn register");
  // Zed's settings with a comment: `cvn register` leaves such a file alone,
  // so the fix is the entry to add by hand; once it is there, it passes.
  const fs::path zed = home() / ".config/zed/settings.json";
  dir_.write("home/.config/zed/settings.json", "// mine\n{\"theme\": \"One\"}\n");
  EXPECT_EQ(lines(doctor(), "client")[6],
            "WARN client   Zed: no corvane entry in " + zed.string() + R"( -- fix: add "corvane": )" +
                install::zed_entry().dump() + R"( to "context_servers" in )" + zed.string() +
                " by hand (cvn register leaves a file with comments as it is)");
  dir_.write("home/.config/zed/settings.json", "// mine\n{\"context_servers\": {\"corvane\": {}}}\n");
  EXPECT_TRUE(lines(doctor(), "client")[6].starts_with("PASS client   Zed: corvane entry present")) << out.stdout_text;
  fs::remove_all(home() / ".config/zed");
  EXPECT_EQ(lines(out, "scopes"),
            std::vector<std::string>{"WARN scopes   corvane registered in 2 Claude Code scopes: user, local -- "
                                     "duplicates can make tools uncallable -- fix: keep one scope, e.g. `claude mcp "
                                     "remove corvane -s user` or drop the entry from .mcp.json"});

  // Detected clients, none configured: the extra FAIL line.
  fs::remove(home() / ".claude.json");
  fs::remove(bin() / "claude");
  fs::remove(home() / ".cursor/mcp.json");
  out = doctor();
  EXPECT_EQ(out.exit_code, 1);
  const auto unconfigured = lines(out, "client");
  ASSERT_EQ(unconfigured.size(), 10u) << out.stdout_text;
  EXPECT_EQ(unconfigured[1], "WARN client   Cursor: config file not created yet (" +
                                 (home() / ".cursor/mcp.json").string() + ") -- fix: cvn register");
  EXPECT_EQ(unconfigured[9], "FAIL client   no detected client has a corvane MCP entry -- fix: cvn register (writes "
                             "the entry into every detected client)");

  // Claude Code alone (its folder), no entry anywhere: `cvn register`
  // writes none for it, so the fix named is the one that does.
  fs::remove_all(home() / ".cursor");
  fs::create_directories(home() / ".claude");
  out = doctor();
  const auto claude_only = lines(out, "client");
  ASSERT_EQ(claude_only.size(), 10u) << out.stdout_text;
  EXPECT_EQ(claude_only[0], "WARN client   Claude Code: config file not created yet (" +
                                (home() / ".claude.json").string() +
                                ") -- fix: cvn init (this project's .mcp.json), or cvn install --global");
  EXPECT_EQ(claude_only[9], "FAIL client   no detected client has a corvane MCP entry -- fix: cvn init (this "
                            "project's .mcp.json), or cvn install --global");
}

// A project .mcp.json that does not read is named, with the fix that works:
// Claude Code skips the file, and `cvn init` leaves it as it is.
TEST_F(Doctor, AProjectMcpFileThatDoesNotReadFails) {
  fs::create_directories(home() / ".claude");
  const std::string broken = "{\"mcpServers\": {\"other\": {\"command\": \"x\"}},\n // a note\n}";
  dir_.write("proj/.mcp.json", broken);
  auto out = doctor();
  EXPECT_EQ(out.exit_code, 1);
  const auto clients = lines(out, "client");
  ASSERT_FALSE(clients.empty()) << out.stdout_text;
  const std::string shared = (project() / ".mcp.json").string();
  EXPECT_TRUE(clients[0].starts_with("FAIL client   Claude Code: config unreadable (" + shared + "): invalid JSON: "))
      << clients[0];
  EXPECT_TRUE(clients[0].ends_with(" -- fix: repair the syntax in " + shared +
                                   " then rerun: cvn init (this project's .mcp.json), or cvn install --global"))
      << clients[0];
  EXPECT_EQ(base::read_file(project() / ".mcp.json").value(), broken);
}

// An entry that is there but starts nothing (the binary of a removed
// install, a program no longer on PATH) is broken wiring, not a PASS.
TEST_F(Doctor, AClientEntryWhoseProgramCannotStartFails) {
  program("cvn");
  program("node");
  dir_.write("bin/old-cvn", "");  // on PATH but not executable
  fs::create_directories(home() / ".cursor");
  fs::create_directories(home() / ".claude");
  const std::string claude = (home() / ".claude.json").string();
  const std::string cursor = (home() / ".cursor/mcp.json").string();
  const std::string fix =
      " -- fix: point its command at an installed cvn, or remove the entry and run: cvn init (this project's "
      ".mcp.json), or cvn install --global";
  struct Case {
    std::string command;  // the entry's "command" as JSON
    std::string line;     // Claude Code's line
  };
  const Case cases[] = {
      {R"("/opt/removed/bin/cvn")",
       "FAIL client   Claude Code: corvane entry runs /opt/removed/bin/cvn, which does not exist (" + claude + ")" + fix},
      {'"' + (bin() / "old-cvn").string() + '"', "FAIL client   Claude Code: corvane entry runs " +
                                                     (bin() / "old-cvn").string() +
                                                     ", which is not an executable file (" + claude + ")" + fix},
      {R"(["cvn-gone", "mcp"])",
       "FAIL client   Claude Code: corvane entry runs cvn-gone, which is not on PATH (" + claude + ")" + fix},
      {R"("cvn")", "PASS client   Claude Code: corvane entry present (" + claude + ")"},
      {'"' + testing_support::cvn_binary() + '"', "PASS client   Claude Code: corvane entry present (" + claude + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    dir_.write("home/.claude.json", R"({"mcpServers":{"corvane":{"command":)" + c.command + "}}}");
    dir_.write("home/.cursor/mcp.json", R"({"mcpServers":{"corvane":{"command":"/opt/removed/bin/cvn"}}})");
    auto out = doctor();
    EXPECT_EQ(out.exit_code, 1);
    const auto clients = lines(out, "client");
    ASSERT_EQ(clients.size(), 9u) << out.stdout_text;  // entries there: no "no client has an entry" line
    EXPECT_EQ(clients[0], c.line);
    EXPECT_EQ(clients[1], "FAIL client   Cursor: corvane entry runs /opt/removed/bin/cvn, which does not exist (" +
                              cursor + ") -- fix: point its command at an installed cvn, or remove the entry and "
                              "run: cvn register");
  }
}

// The project hooks run the cvn that installed them by its path: once that
// binary is gone, every tool call of the agent fails its hook. The other
// programs' hooks are not ours to judge.
TEST_F(Doctor, ProjectHooksWhoseProgramIsGoneFail) {
  program("cvn");
  program("node");
  const std::string settings = (project_ / ".claude/settings.json").string();
  const std::string fix = " -- fix: cvn hooks (installs them again for the cvn you run it with), or cvn hooks --off";
  auto hook = [](const std::string& command) {
    return nlohmann::json{{"hooks", {{"Stop", {{{"hooks", {{{"type", "command"}, {"command", command}}}}}}}}}}.dump();
  };
  struct Case {
    std::string command;
    std::string line;  // none when every hook can start
  };
  const Case cases[] = {
      {"'/opt/gone/cvn' hook save-gate # corvane-hooks",
       "FAIL hooks    project hooks in " + settings + " run /opt/gone/cvn, which does not exist" + fix},
      {"'/opt/it'\\''s/cvn' hook block # corvane-hooks",
       "FAIL hooks    project hooks in " + settings + " run /opt/it's/cvn, which does not exist" + fix},
      {"'" + testing_support::cvn_binary() + "' hook save-gate # corvane-hooks", ""},
      {"/opt/gone/other-tool check", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    dir_.write("proj/.claude/settings.json", hook(c.command));
    const auto found = lines(doctor(), "hooks");
    EXPECT_EQ(found, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

TEST_F(Doctor, AProjectPathThatIsNotUtf8MatchesNoLocalScope) {
  const fs::path odd = dir_.path() / "odd\xff";
  // Its bytes replaced, the path would read as this key of another project.
  dir_.write("home/.claude.json", R"({"projects":{")" + (dir_.path() / "odd\xEF\xBF\xBD").string() +
                                      R"(":{"mcpServers":{"corvane":{}}}}})");
  EXPECT_EQ(doctor::claude_code_scopes(odd), std::vector<std::string>{});
  dir_.write("home/.claude.json", R"({"projects":{")" + project_.string() + R"(":{"mcpServers":{"corvane":{}}}}})");
  EXPECT_EQ(doctor::claude_code_scopes(project_), std::vector<std::string>{"local"});
}

TEST_F(Doctor, IndexSessionAndDaemonFiles) {
  program("cvn");
  program("node");
  const fs::path graph = backend::graph_db_path(project_);
  dir_.write(fs::relative(graph, dir_.path()).string(), "not really a database");
  auto out = doctor();
  EXPECT_EQ(lines(out, "index"), std::vector<std::string>{
                                     "WARN index    graph file exists but no completed index recorded -- first index "
                                     "may still be running -- fix: wait for indexing to finish, or run: cvn watch"});
  // The state where the indexing run writes it: beside the graph.
  indexing::IndexState state;
  state.last_index_at = "2026-12-28T00:00:00+00:00";
  state.node_count = 12;
  state.edge_count = 34;
  ASSERT_TRUE(base::write_file_atomically(indexing::index_state_file_path(graph, project_),
                                          indexing::index_state_text(state)));
  out = doctor();
  EXPECT_EQ(lines(out, "index"),
            std::vector<std::string>{"PASS index    graph present (12 nodes, 34 edges at last index)"});

  const fs::path pidfile = project_ / ".cvn/cvn.pid";
  dir_.write("proj/.cvn/cvn.pid", "not a pid\n");
  out = doctor();
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(lines(out, "session"), std::vector<std::string>{"FAIL session  unreadable pidfile " + pidfile.string() +
                                                            " -- fix: rm " + pidfile.string()});
  // A process that has ended: its pid is dead.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  dir_.write("proj/.cvn/cvn.pid", " +" + std::to_string(child) + "\n");
  out = doctor();
  EXPECT_EQ(lines(out, "session"),
            std::vector<std::string>{"FAIL session  stale pidfile " + pidfile.string() + " (pid " +
                                     std::to_string(child) + " is dead) -- fix: rm " + pidfile.string()});
  // A number another program now holds (this test's own process) is stale
  // too, but not dead.
  dir_.write("proj/.cvn/cvn.pid", std::to_string(::getpid()));
  out = doctor();
  EXPECT_EQ(lines(out, "session"),
            std::vector<std::string>{"FAIL session  stale pidfile " + pidfile.string() + " (pid " +
                                     std::to_string(::getpid()) + " is another program now) -- fix: rm " +
                                     pidfile.string()});
  fs::remove(pidfile);

  // A socket file that nothing listens on any more, then a live one.
  const fs::path socket = workspace::daemon::socket_path(project_);
  fs::create_directories(socket.parent_path());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  out = doctor();
  EXPECT_EQ(lines(out, "daemon"), std::vector<std::string>{"WARN daemon   stale daemon socket " + socket.string() +
                                                           " -- clients hang trying to connect -- fix: rm " +
                                                           socket.string()});
  ASSERT_EQ(::listen(fd, 4), 0);
  out = doctor();
  EXPECT_EQ(lines(out, "daemon"), std::vector<std::string>{"PASS daemon   daemon alive (" + socket.string() + ")"});
  ::close(fd);
  EXPECT_EQ(out.exit_code, 0) << out.stdout_text;
}

}  // namespace
