// `cvn mcp` as coding-agent clients start it: the built binary on pipes in a
// temporary HOME and runtime folder. Launchers of one project share one
// daemon and each gets its own session; a session ends cleanly when its
// client closes; CV_NO_DAEMON serves without a daemon (and never through a
// running one); when no daemon can bind, the launcher falls back and still
// serves; an idle daemon with a client attached quiesces and ends once the
// client is gone; a configuration that does not read is the answer to
// `initialize`; launchers started together, or stopped, end cleanly and
// give their clients the end of the stream. Every daemon a test starts is
// killed at its end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/text.h"
#include "mcp/output_compression.h"
#include "mcp/stdio_server.h"
#include "mcp/token_count.h"
#include "mcp/tool_dispatcher.h"
#include "support/pipe_peer.h"
#include "support/run_cvn.h"
#include "support/eventually.h"
#include "support/temp_dir.h"
#include "workspace/daemon_files.h"
#include "workspace/process_signals.h"
#include "workspace/restart_supervisor.h"
#include "workspace/stdio_proxy.h"

namespace {

using testing_support::eventually;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},)"
    R"("clientInfo":{"name":"t","version":"1"}}})";
const std::string kToolsList = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";

std::string slurp(const fs::path& file) { return base::read_file(file).value_or(""); }

// One `cvn mcp <project>` process through the launcher, its standard
// streams on pipes and its standard error in a file.
class Client {
 public:
  Client(const fs::path& project, const std::map<std::string, std::string>& env, const fs::path& errors)
      : child_(project, env, {}, mcp_testing::McpChildOptions{.through_launcher = true, .stderr_path = errors}) {}

  void send(const std::string& line) { child_.send(line); }
  void close_input() { child_.close_stdin(); }
  // The next whole line on standard output; none when the stream ended or
  // nothing came in time.
  std::optional<std::string> line(std::chrono::milliseconds timeout = 15s) { return child_.receive(timeout); }
  // The answers to `ids`, whatever order they come in.
  std::map<int, nlohmann::json> answers(std::initializer_list<int> ids) {
    std::map<int, nlohmann::json> found;
    while (found.size() < ids.size()) {
      auto text = line();
      if (!text) break;
      auto message = nlohmann::json::parse(*text, nullptr, false);
      EXPECT_TRUE(message.is_object()) << "not a JSON-RPC line on standard output: " << *text;
      if (message.is_object() && message.contains("id")) found[message["id"].get<int>()] = message;
    }
    EXPECT_EQ(found.size(), ids.size()) << stderr_text();
    return found;
  }
  // Everything left on standard output once it ends.
  std::string rest_of_output() {
    std::string rest;
    while (auto text = line()) rest += *text + "\n";
    return rest + child_.unterminated_output();
  }
  // A tools/call under a fresh id: the answer's first text, or "error: "
  // and the error's message.
  std::string call_tool(const std::string& tool, const nlohmann::json& arguments) {
    const int id = ++last_call_id_;
    send(nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", arguments}}}}
             .dump());
    const nlohmann::json answer = answers({id})[id];
    // A tool's error text comes as the JSON-RPC error's message.
    if (answer.contains("error")) return "error: " + answer.value("/error/message"_json_pointer, std::string());
    return answer.value("/result/content/0/text"_json_pointer, std::string("no text"));
  }
  std::optional<int> wait_exit() { return child_.wait_exit(20s); }
  pid_t pid() const { return child_.pid(); }
  std::string stderr_text() const { return child_.stderr_text(); }

 private:
  mcp_testing::McpChild child_;
  int last_call_id_ = 10;
};

class McpLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(project());
    fs::create_directories(runtime());
    // Paths of the daemon files are computed in this process too.
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home().c_str(), 1);
  }
  void TearDown() override {
    for (pid_t pid : serving_daemons()) ::kill(pid, SIGKILL);
    ::setenv("HOME", saved_home_.c_str(), 1);
  }

  fs::path home() const { return dir_.path() / "h"; }
  fs::path runtime() const { return dir_.path() / "run"; }
  fs::path project() const { return dir_.path() / "p"; }
  std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) const {
    more.emplace("HOME", home().string());
    more.emplace("XDG_RUNTIME_DIR", runtime().string());
    return more;
  }
  std::unique_ptr<Client> client(const std::string& name, std::map<std::string, std::string> more = {}) {
    return std::make_unique<Client>(project(), env(std::move(more)), dir_.path() / (name + ".err"));
  }
  // Two agents' clients of one daemon, each past its initialize.
  std::pair<std::unique_ptr<Client>, std::unique_ptr<Client>> two_agents(const std::string& one, const std::string& other) {
    std::pair agents{client(one), client(other)};
    for (auto* session : {agents.first.get(), agents.second.get()}) {
      session->send(kInitialize);
      EXPECT_EQ(session->answers({1}).size(), 1u) << session->stderr_text();
    }
    return agents;
  }
  // Each client closes its input, and its launcher ends cleanly.
  static void end_sessions(std::initializer_list<Client*> sessions) {
    for (auto* session : sessions) {
      session->close_input();
      EXPECT_EQ(session->wait_exit(), 0);
    }
  }

  // Processes running `cvn daemon _serve` for this project.
  std::vector<pid_t> serving_daemons() const {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
      auto pid = workspace::parse_pid(entry.path().filename().native());
      if (!pid || !workspace::process_exists(*pid)) continue;
      auto words = workspace::process_command_line(*pid);
      if (words.size() >= 5 && words[1] == "daemon" && words[2] == "_serve" && words[4] == project().native())
        found.push_back(*pid);
    }
    return found;
  }
  // The serving daemons once a duplicate started by a launcher racing
  // another has seen the lock taken and gone (it retries for half a second
  // first; a loaded machine stretches that).
  std::vector<pid_t> settled_daemons() const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<pid_t> found = serving_daemons();
    while (found.size() > 1 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      found = serving_daemons();
    }
    return found;
  }
  std::string daemon_log() const { return slurp(project() / ".cvn" / "daemon.log"); }
  // The one daemon serving `session` once it has answered the session's
  // initialize (its notice sent too); nothing, the failure noted, else.
  std::optional<pid_t> initialized_daemon(Client& session) const {
    session.send(kInitialize);
    session.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    if (session.answers({1}).size() != 1u) {
      ADD_FAILURE() << "no answer to initialize: " << session.stderr_text();
      return std::nullopt;
    }
    const auto daemons = settled_daemons();
    if (daemons.size() != 1u) {
      ADD_FAILURE() << daemons.size() << " daemons serve the project: " << daemon_log();
      return std::nullopt;
    }
    return daemons[0];
  }

  testing_support::TempDir dir_;
  std::string saved_home_;
};

TEST_F(McpLaunch, TwoLaunchersShareOneDaemonAndEachGetsItsOwnSession) {
  auto first = client("first");
  auto second = client("second");
  for (auto* session : {first.get(), second.get()}) {
    session->send(kInitialize);
    session->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    session->send(kToolsList);
  }
  for (auto* session : {first.get(), second.get()}) {
    auto answers = session->answers({1, 2});
    EXPECT_EQ(answers[1]["result"]["protocolVersion"], "2024-11-05");
    EXPECT_EQ(answers[2]["result"]["tools"].size(), 128u);
    EXPECT_NE(session->stderr_text().find("Proxying to"), std::string::npos) << session->stderr_text();
  }
  auto daemons = settled_daemons();
  ASSERT_EQ(daemons.size(), 1u) << daemon_log();
  EXPECT_EQ(workspace::read_pid_file(workspace::daemon::pid_path(project())), daemons[0]);

  // The first client leaves: its launcher ends cleanly, without the notice
  // of a daemon that hung up, and the other session goes on.
  first->close_input();
  EXPECT_EQ(first->rest_of_output(), "");
  EXPECT_EQ(first->wait_exit(), 0);
  second->send(R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"code_callers","arguments":{}}})");
  EXPECT_EQ(second->answers({3})[3]["id"], 3);
  second->close_input();
  EXPECT_EQ(second->rest_of_output(), "");
  EXPECT_EQ(second->wait_exit(), 0);

  EXPECT_EQ(serving_daemons(), daemons) << "the daemon outlives its clients";
  EXPECT_NE(daemon_log().find("Daemon listening on " + workspace::daemon::socket_path(project()).string()),
            std::string::npos);
}

// Two agents on one daemon: "#1" names an entry of the caller's own last
// memory listing, never of the other agent's later one, so a delete removes
// what its agent was shown.
TEST_F(McpLaunch, EachSessionsMemoryAliasesNameItsOwnListing) {
  auto [first, second] = two_agents("first", "second");
  auto call = [](Client& session, const nlohmann::json& arguments) { return session.call_tool("code_memory", arguments); };
  call(*first, {{"action", "save"}, {"text", "first agent's decision"}, {"category", "decision"}});
  call(*second, {{"action", "save"}, {"text", "second agent's older gotcha"}, {"category", "gotcha"}});
  call(*second, {{"action", "save"}, {"text", "second agent's newer gotcha"}, {"category", "gotcha"}});

  EXPECT_NE(call(*first, {{"action", "browse"}, {"category", "decision"}}).find("#1 "), std::string::npos);
  const std::string listed = call(*second, {{"action", "browse"}, {"category", "gotcha"}});
  ASSERT_NE(listed.find("#2 "), std::string::npos) << listed;

  EXPECT_TRUE(call(*first, {{"action", "delete"}, {"memory_ids", {"#1"}}}).starts_with("Removed 1 "));
  EXPECT_TRUE(call(*second, {{"action", "delete"}, {"memory_ids", {"#2"}}}).starts_with("Removed 1 "));
  const std::string left = call(*first, {{"action", "browse"}});
  EXPECT_EQ(left.find("first agent's decision"), std::string::npos) << left;
  EXPECT_EQ(left.find("second agent's older gotcha"), std::string::npos) << left;
  EXPECT_NE(left.find("second agent's newer gotcha"), std::string::npos) << left;
  end_sessions({first.get(), second.get()});
}

// Two agents on one daemon: each session's token and call counts, and the
// calls its checkpoint summarises, are its own. A newly started agent is
// not told that the other's context is full.
TEST_F(McpLaunch, EachSessionCountsAndCheckpointsItsOwnCalls) {
  auto [busy, fresh] = two_agents("busy", "fresh");
  for (int i = 0; i < 3; ++i) busy->call_tool("code_search", {{"query", "alpha"}});
  EXPECT_TRUE(busy->call_tool("code_checkpoint", {{"action", "status"}}).find(", 3 calls (") != std::string::npos);
  EXPECT_TRUE(fresh->call_tool("code_checkpoint", {{"action", "save"}}).starts_with("Checkpoint skipped"));
  const std::string status = fresh->call_tool("code_checkpoint", {{"action", "status"}});
  EXPECT_NE(status.find(" block, 1 calls (low)"), std::string::npos) << status;  // the skipped save
  fresh->call_tool("code_files", nlohmann::json::object());
  const std::string saved = fresh->call_tool("code_checkpoint", {{"action", "save"}});
  EXPECT_NE(saved.find("\n3 calls, "), std::string::npos) << saved;  // the skipped save, status, code_files
  const std::string restored = fresh->call_tool("code_checkpoint", {{"action", "restore"}});
  EXPECT_NE(restored.find("code_files"), std::string::npos) << restored;
  EXPECT_EQ(restored.find("code_search"), std::string::npos) << restored;
  end_sessions({busy.get(), fresh.get()});
}

// Each agent restores the checkpoint it saved itself, whoever saved last:
// one file per project gave the first agent, back from its /clear, the
// second one's summary. A newly started agent that saved none gets the
// project's latest, told that it is not its own.
TEST_F(McpLaunch, EachSessionRestoresItsOwnCheckpoint) {
  auto [first, second] = two_agents("first", "second");
  first->call_tool("code_search", {{"query", "alpha"}});
  second->call_tool("code_files", nlohmann::json::object());
  ASSERT_TRUE(first->call_tool("code_checkpoint", {{"action", "save"}}).starts_with("Checkpoint saved"));
  ASSERT_TRUE(second->call_tool("code_checkpoint", {{"action", "save"}}).starts_with("Checkpoint saved"));
  const std::string own = first->call_tool("code_checkpoint", {{"action", "restore"}});
  EXPECT_TRUE(own.starts_with("Restored (local, saved ")) << own;
  EXPECT_EQ(own.find("; the project's latest"), std::string::npos) << own;
  EXPECT_NE(own.find("code_search"), std::string::npos) << own;
  EXPECT_EQ(own.find("code_files"), std::string::npos) << own;
  EXPECT_NE(second->call_tool("code_checkpoint", {{"action", "restore"}}).find("code_files"), std::string::npos);

  auto third = client("third");
  third->send(kInitialize);
  ASSERT_EQ(third->answers({1}).size(), 1u) << third->stderr_text();
  const std::string latest = third->call_tool("code_checkpoint", {{"action", "restore"}});
  EXPECT_NE(latest.find("; the project's latest, as this session saved none):"), std::string::npos) << latest;
  EXPECT_NE(latest.find("code_files"), std::string::npos) << latest;
  end_sessions({first.get(), second.get(), third.get()});
  const auto status = testing_support::run_cvn({.args = {"checkpoint", "status", "-p", project().string()}, .env = env()});
  EXPECT_NE(status.stdout_text.find("Own checkpoints of 2 agent session(s) in .cvn/checkpoints"), std::string::npos)
      << status.stdout_text;
}

// The first call of a server that is still reading its graph is answered
// under a time bound on another thread; it is the session's call all the
// same, counted and logged with the rest.
TEST_F(McpLaunch, ACallAnsweredWhileTheServerStartsCountsForItsSession) {
  auto session = client("plain", {{"CV_NO_DAEMON", "1"}});
  session->send(kInitialize);
  ASSERT_EQ(session->answers({1}).size(), 1u) << session->stderr_text();
  session->call_tool("code_search", {{"query", "alpha"}});
  const std::string status = session->call_tool("code_checkpoint", {{"action", "status"}});
  EXPECT_NE(status.find(" block, 1 calls ("), std::string::npos) << status;
  end_sessions({session.get()});
}

// A daemon's agent and one of a plain server on one project, writing the
// project's agenda and CLAUDE.md: each server kept the agenda it read at
// start and wrote it back whole, so one server's items vanished at the
// other's next change; and appends to CLAUDE.md from the two processes
// at once dropped lines. Every item and every line stays.
TEST_F(McpLaunch, ServersOfOneProjectKeepEachOthersAgendaItemsAndRules) {
  auto shared = client("shared");
  auto own = client("own", {{"CV_NO_DAEMON", "1"}});
  for (auto* session : {shared.get(), own.get()}) {
    session->send(kInitialize);
    ASSERT_EQ(session->answers({1}).size(), 1u) << session->stderr_text();
  }
  EXPECT_TRUE(shared->call_tool("code_agenda", {{"action", "add"}, {"text", "shared one"}}).starts_with("Added item [1]"));
  EXPECT_TRUE(own->call_tool("code_agenda", {{"action", "add"}, {"text", "own one"}}).starts_with("Added item [2]"));
  shared->call_tool("code_agenda", {{"action", "add"}, {"text", "shared two"}});
  const std::string done = own->call_tool("code_agenda", {{"action", "done"}, {"id", 3}});
  EXPECT_NE(done.find("Item [3] done. 2 item(s) remaining"), std::string::npos) << done;
  const std::string listed = shared->call_tool("code_agenda", {{"action", "list"}});
  for (const char* item : {"○ [1] shared one", "○ [2] own one", "✓ [3] shared two"})
    EXPECT_NE(listed.find(item), std::string::npos) << listed;

  constexpr int kRules = 25;
  auto append_rules = [](Client& session, const std::string& who) {
    for (int i = 0; i < kRules; ++i)
      session.call_tool("code_config", {{"action", "append"}, {"content", fmt::format("- rule {} {}", who, i)}});
  };
  std::thread other([&] { append_rules(*own, "own"); });
  append_rules(*shared, "shared");
  other.join();
  const std::string rules = slurp(project() / "CLAUDE.md");
  for (const char* who : {"shared", "own"})
    for (int i = 0; i < kRules; ++i)
      EXPECT_NE(rules.find(fmt::format("- rule {} {}\n", who, i)), std::string::npos) << who << " " << i;
  end_sessions({shared.get(), own.get()});
}

// Two agents on one daemon share its graph: one agent's switch to another
// project moved the other's answers there unasked. It is refused while
// another session is connected (going back to the daemon's own project is
// not), and allowed again once the agent is alone.
TEST_F(McpLaunch, AProjectSwitchIsRefusedWhileAnotherAgentSharesTheDaemon) {
  const fs::path other = dir_.path() / "other";
  fs::create_directories(other);
  for (const fs::path& folder : {project(), other})
    ASSERT_EQ(testing_support::run_cvn({.args = {"init", "."}, .cwd = folder, .env = env()}).exit_code, 0);
  auto [first, second] = two_agents("first", "second");
  // Launchers' looks for a live daemon connect and hang up: no agents.
  for (int look = 0; look < 5; ++look) EXPECT_TRUE(workspace::daemon::socket_alive(workspace::daemon::socket_path(project())));
  const std::string refused = first->call_tool("code_switch_project", {{"project", "other"}});
  EXPECT_TRUE(refused.starts_with("error: Not switched: 1 other agent session(s) share this daemon's graph"))
      << refused;
  EXPECT_TRUE(first->call_tool("code_switch_project", {{"project", "p"}}).starts_with("✓ Switched to: p"));
  end_sessions({second.get()});
  EXPECT_TRUE(eventually([&] {
    return first->call_tool("code_switch_project", {{"project", "other"}}).starts_with("✓ Switched to: other");
  }));
  end_sessions({first.get()});
}

// Two agents on one daemon: each one's session graph is its own. Its
// trail follows its own calls, never the other agent's that came between,
// and `remember` shows neither the other's trail nor its notes.
TEST_F(McpLaunch, EachSessionsTrailAndNotesAreItsOwn) {
  auto [first, second] = two_agents("first", "second");
  first->call_tool("code_get", {{"name", "alpha_one"}});
  second->call_tool("code_get", {{"name", "beta_two"}});
  first->call_tool("code_get", {{"name", "gamma_three"}});
  EXPECT_TRUE(second->call_tool("note", {{"text", "beta two is the second agent's decision"}}).starts_with("noted"));
  const std::string alpha = first->call_tool("remember", {{"query", "alpha-one"}});
  EXPECT_NE(alpha.find("--THEN--> [entity] gamma_three"), std::string::npos) << alpha;
  EXPECT_EQ(alpha.find("beta_two"), std::string::npos) << alpha;
  for (const std::string query : {"alpha-one", "gamma"}) {
    const std::string others = second->call_tool("remember", {{"query", query}});
    EXPECT_EQ(others.find("alpha_one"), std::string::npos) << others;
    EXPECT_EQ(others.find("gamma_three"), std::string::npos) << others;
  }
  EXPECT_NE(second->call_tool("remember", {{"query", "beta"}}).find("second agent's decision"), std::string::npos);
  EXPECT_EQ(first->call_tool("remember", nlohmann::json::object()).find("beta"), std::string::npos);
  end_sessions({first.get(), second.get()});
}

// One client's hostile lines (a value nested 25,000 deep, a byte that is no
// UTF-8, random bytes) are answered -32700 on its own session: the daemon,
// its socket and the other client's session live on, and both go on being
// served.
TEST_F(McpLaunch, HostileLinesFromOneClientEndNeitherTheDaemonNorAnotherSession) {
  auto hostile = client("hostile");
  auto other = client("other");
  for (auto* session : {hostile.get(), other.get()}) {
    session->send(kInitialize);
    ASSERT_EQ(session->answers({1}).size(), 1u) << session->stderr_text();
  }
  const auto daemons = settled_daemons();
  ASSERT_EQ(daemons.size(), 1u) << daemon_log();
  std::string random_bytes(64 * 1024, '\0');
  unsigned state = 53;
  for (char& byte : random_bytes) byte = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
  const std::string lines[] = {
      R"({"jsonrpc":"2.0","id":9,"method":"ping","x":)" + std::string(25000, '[') + std::string(25000, ']') + "}",
      "\xff", random_bytes};
  int id = 10;
  for (const std::string& line : lines) {
    hostile->send(line);
    hostile->send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})");
    other->send(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/list"})");
    // The hostile client's -32700 answers come first; its ping is answered after them.
    for (;;) {
      auto text = hostile->line();
      ASSERT_TRUE(text) << daemon_log();
      auto answer = nlohmann::json::parse(*text);
      if (answer["id"] == id) break;
      EXPECT_EQ(answer["error"]["code"], -32700) << *text;
    }
    EXPECT_EQ(other->answers({id})[id]["result"]["tools"].size(), 128u);
    ++id;
  }
  EXPECT_EQ(serving_daemons(), daemons) << daemon_log();
  EXPECT_TRUE(workspace::daemon::socket_alive(workspace::daemon::socket_path(project())));
  for (auto* session : {hostile.get(), other.get()}) {
    session->close_input();
    EXPECT_EQ(session->rest_of_output(), "");
    EXPECT_EQ(session->wait_exit(), 0);
  }
}

TEST_F(McpLaunch, NoDaemonSettingServesWithoutOne) {
  auto session = client("plain", {{"CV_NO_DAEMON", "1"}});
  session->send(kInitialize);
  session->send(kToolsList);
  auto answers = session->answers({1, 2});
  EXPECT_EQ(answers[2]["result"]["tools"].size(), 128u);
  session->close_input();
  EXPECT_EQ(session->rest_of_output(), "");
  EXPECT_EQ(session->wait_exit(), 0);
  EXPECT_NE(session->stderr_text().find("CV_NO_DAEMON=1 — skipping daemon auto-start"), std::string::npos);
  EXPECT_TRUE(serving_daemons().empty());
  EXPECT_FALSE(fs::exists(workspace::daemon::socket_path(project())));
}

TEST_F(McpLaunch, NoDaemonSettingNeverUsesARunningDaemon) {
  auto shared = client("shared");
  shared->send(kInitialize);
  ASSERT_EQ(shared->answers({1}).size(), 1u);
  ASSERT_EQ(serving_daemons().size(), 1u) << daemon_log();
  auto own = client("own", {{"CV_NO_DAEMON", "1"}});
  own->send(kInitialize);
  ASSERT_EQ(own->answers({1}).size(), 1u) << own->stderr_text();
  EXPECT_EQ(own->stderr_text().find("Proxying to"), std::string::npos) << own->stderr_text();
  EXPECT_NE(own->stderr_text().find("CV_NO_DAEMON=1 — skipping daemon auto-start"), std::string::npos);
  for (auto* session : {own.get(), shared.get()}) {
    session->close_input();
    EXPECT_EQ(session->wait_exit(), 0) << session->stderr_text();
  }
}

// A project configuration that does not read: the client is told at
// `initialize`, with the file named, and the launcher ends when the client
// leaves, instead of a server that ends and is started again and again.
TEST_F(McpLaunch, UnreadableConfigurationIsTheAnswerToInitialize) {
  ASSERT_TRUE(base::write_file_atomically(project() / ".cvn.json", "{this is not json"));
  // Standalone, and through a daemon that cannot start either.
  for (const char* no_daemon : {"1", "0"}) {
    SCOPED_TRACE(std::string("CV_NO_DAEMON=") + no_daemon);
    auto session = client(std::string("bad-config-") + no_daemon, {{"CV_NO_DAEMON", no_daemon}});
    session->send(kInitialize);
    session->send(kToolsList);
    auto answers = session->answers({1, 2});
    for (int id : {1, 2}) {
      const std::string message = answers[id]["error"]["message"];
      EXPECT_NE(message.find("could not start"), std::string::npos) << message;
      EXPECT_NE(message.find((project() / ".cvn.json").string()), std::string::npos) << message;
    }
    session->close_input();
    EXPECT_TRUE(session->wait_exit().has_value()) << session->stderr_text();
    EXPECT_EQ(session->stderr_text().find("restarting in"), std::string::npos) << session->stderr_text();
  }
}

// Launchers of one project started at the same moment, standalone and with
// the daemon: each client is served or reads the end of its stream (a
// server that a new one replaced), none waits for ever, every launcher ends
// when its input closes, and none ends by a signal.
TEST_F(McpLaunch, LaunchersStartedTogetherEndCleanly) {
  for (const char* no_daemon : {"1", "0"}) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(std::string("CV_NO_DAEMON=") + no_daemon + " round " + std::to_string(round));
      auto stops_so_far = [&] {
        const std::string log = slurp(project() / ".cvn" / "mcp.log");
        size_t count = 0;
        for (size_t at = log.find("Killing previous MCP instance"); at != std::string::npos;
             at = log.find("Killing previous MCP instance", at + 1))
          ++count;
        return count;
      };
      const size_t stops_before = stops_so_far();
      std::vector<std::unique_ptr<Client>> clients;
      for (int index = 0; index < 3; ++index)
        clients.push_back(client(fmt::format("together-{}-{}-{}", no_daemon, round, index), {{"CV_NO_DAEMON", no_daemon}}));
      for (auto& session : clients) session->send(kInitialize);
      int served = 0;
      for (auto& session : clients) {
        auto text = session->line(30s);
        if (!text) continue;  // replaced: the stream ended
        auto answer = nlohmann::json::parse(*text, nullptr, false);
        if (answer.is_object() && answer.contains("result")) ++served;
      }
      EXPECT_GE(served, 1) << clients[0]->stderr_text();
      for (auto& session : clients) {
        session->close_input();
        (void)session->rest_of_output();
        EXPECT_EQ(session->wait_exit(), 0) << session->stderr_text();
        // Replaced is not crashed: nothing is started again.
        EXPECT_EQ(session->stderr_text().find("restarting in"), std::string::npos) << session->stderr_text();
      }
      // The newest session replaces older ones, never one the other and back.
      EXPECT_LE(stops_so_far() - stops_before, 2u) << slurp(project() / ".cvn" / "mcp.log");
    }
    for (pid_t pid : serving_daemons()) ::kill(pid, SIGKILL);
  }
}

// Three servers of a project, the newest named in the pid file. The second
// is stopped, as the newest stops the one it replaces, and ends; the first
// is killed, as a server that outlasts the grace of its stop is. The first
// one's supervisor finds the newest still named, so it ends with status 0
// instead of starting a server again beside it: the second took only its
// own name with it.
TEST_F(McpLaunch, SupervisorOfAKilledServerSeesTheNewestStillNamed) {
  const fs::path pid_file = project() / ".cvn" / "cvn.pid";
  const std::map<std::string, std::string> standalone{{"CV_NO_DAEMON", "1"}};
  std::vector<std::unique_ptr<Client>> clients;
  std::vector<pid_t> servers;
  for (const char* name : {"first", "second", "third"}) {
    clients.push_back(client(name, standalone));
    clients.back()->send(kInitialize);
    ASSERT_EQ(clients.back()->answers({1}).size(), 1u) << clients.back()->stderr_text();
    const auto named = workspace::read_pid_file(pid_file);
    ASSERT_TRUE(named && *named != clients.back()->pid());
    servers.push_back(*named);
  }
  ::kill(servers[1], SIGTERM);
  (void)clients[1]->rest_of_output();
  EXPECT_EQ(clients[1]->wait_exit(), 0) << clients[1]->stderr_text();
  EXPECT_EQ(workspace::read_pid_file(pid_file), servers[2]);

  ::kill(servers[0], SIGKILL);
  (void)clients[0]->rest_of_output();
  EXPECT_EQ(clients[0]->wait_exit(), 0) << clients[0]->stderr_text();
  EXPECT_NE(clients[0]->stderr_text().find("was replaced by a new instance for this project (pid " +
                                           std::to_string(servers[2]) + ")"),
            std::string::npos)
      << clients[0]->stderr_text();

  clients[2]->send(kToolsList);
  EXPECT_EQ(clients[2]->answers({2})[2]["result"]["tools"].size(), 128u);
  clients[2]->close_input();
  (void)clients[2]->rest_of_output();
  EXPECT_EQ(clients[2]->wait_exit(), 0) << clients[2]->stderr_text();
  EXPECT_FALSE(fs::exists(pid_file)) << "the last server takes its own name with it";
}

// A launcher that a newer server stops, still ending its own server when
// the grace is over (slow to act on the stop, as on a loaded machine): its
// server goes first, between writes, and the launcher, told by that, ends
// by itself with status 0 rather than being killed. The stopped launcher
// moves on once its server is gone, whatever the timing.
TEST_F(McpLaunch, LauncherStillEndingItsServerAfterTheGraceEndsWithStatusZero) {
  const fs::path pid_file = project() / ".cvn" / "cvn.pid";
  auto session = client("slow", {{"CV_NO_DAEMON", "1"}});
  session->send(kInitialize);
  ASSERT_EQ(session->answers({1}).size(), 1u);
  const auto server = workspace::read_pid_file(pid_file);
  ASSERT_TRUE(server && *server != session->pid());
  ASSERT_TRUE(eventually([&] { return slurp(project() / ".cvn" / "mcp.log").find("Background file watcher active") != std::string::npos; }, 20s));
  ::kill(session->pid(), SIGSTOP);
  std::thread replacing([&] { mcp::stop_previous_instance(session->pid(), project()); });
  EXPECT_TRUE(eventually([&] { return !workspace::process_exists(*server); }, 20s));
  ::kill(session->pid(), SIGCONT);
  replacing.join();
  (void)session->rest_of_output();
  EXPECT_EQ(session->wait_exit(), 0) << session->stderr_text();
}

// A launcher asked to stop ends its relay with status 0: its client reads
// the end of the stream at once, and the daemon serves on.
TEST_F(McpLaunch, StoppedLauncherEndsWithStatusZeroAndItsClientReadsTheEnd) {
  auto session = client("stopped");
  session->send(kInitialize);
  ASSERT_EQ(session->answers({1}).size(), 1u);
  ASSERT_NE(session->stderr_text().find("Proxying to"), std::string::npos) << session->stderr_text();
  ::kill(session->pid(), SIGTERM);
  EXPECT_EQ(session->rest_of_output(), "");
  EXPECT_EQ(session->wait_exit(), 0) << session->stderr_text();
  EXPECT_NE(session->stderr_text().find("cvn mcp: stopped by SIGTERM — the session ends"), std::string::npos);
  EXPECT_EQ(serving_daemons().size(), 1u);
}

// A newer server of the project stops the launcher named in the pid file,
// and the launcher names itself there first thing. Stopped the moment it
// does, during its start-up (the daemon not yet started, or no relay or
// supervisor yet), it still ends with status 0, never by the signal.
TEST_F(McpLaunch, LauncherStoppedAsSoonAsItNamesItselfEndsWithStatusZero) {
  const fs::path pid_file = project() / ".cvn" / "cvn.pid";
  for (const char* no_daemon : {"0", "1"}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(std::string("CV_NO_DAEMON=") + no_daemon + " round " + std::to_string(round));
      std::error_code ignored;
      fs::remove(pid_file, ignored);
      auto session = client(fmt::format("named-{}-{}", no_daemon, round), {{"CV_NO_DAEMON", no_daemon}});
      const std::string own = std::to_string(session->pid());
      auto deadline = std::chrono::steady_clock::now() + 20s;
      while (base::trim(slurp(pid_file)) != own && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      ASSERT_EQ(base::trim(slurp(pid_file)), own) << session->stderr_text();
      ::kill(session->pid(), SIGTERM);
      (void)session->rest_of_output();
      EXPECT_EQ(session->wait_exit(), 0) << session->stderr_text();
    }
    for (pid_t pid : serving_daemons()) ::kill(pid, SIGKILL);
  }
}

// A supervised server that dies holding a request: the request is answered
// with an error that says so, the server is started again and initialized
// as the client did (the answer to that never shows), and the next request
// is answered. Before, the client waited for ever for the first answer.
TEST_F(McpLaunch, SupervisedServerDyingOnARequestAnswersItAndServesOn) {
  auto session = client("crash", {{"CV_NO_DAEMON", "1"}, {"CVN_TEST_CRASH_ON_TOOL", "code_search"}});
  session->send(kInitialize);
  session->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  ASSERT_EQ(session->answers({1}).size(), 1u);
  session->send(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"code_search","arguments":{"query":"x"}}})");
  EXPECT_EQ(session->answers({3})[3]["error"]["message"], workspace::supervised_restart_reply_text());
  session->send(kToolsList);
  EXPECT_EQ(session->answers({2})[2]["result"]["tools"].size(), 128u);
  session->close_input();
  EXPECT_EQ(session->rest_of_output(), "");
  EXPECT_EQ(session->wait_exit(), 0) << session->stderr_text();
  EXPECT_NE(session->stderr_text().find("cvn: MCP server exited (signal), restarting in 1s… (crash #1)"),
            std::string::npos)
      << session->stderr_text();
}

TEST_F(McpLaunch, DaemonThatCannotBindFallsBackToTheSupervisedServer) {
  // A unix socket path holds at most 107 bytes: under this home none fits.
  const fs::path long_home = dir_.path() / std::string(110, 'h');
  ::setenv("HOME", long_home.c_str(), 1);
  auto session = client("fallback", {{"HOME", long_home.string()}});
  session->send(kInitialize);
  session->send(kToolsList);
  auto answers = session->answers({1, 2});
  EXPECT_EQ(answers[2]["result"]["tools"].size(), 128u);
  // The daemon ends at once: the fallback says so, without the 2 s wait.
  EXPECT_NE(session->stderr_text().find("warn: daemon auto-start failed (daemon exited at start; check " +
                                        (project() / ".cvn" / "daemon.log").string() +
                                        "); falling back to standalone supervisor."),
            std::string::npos)
      << session->stderr_text();
  EXPECT_NE(daemon_log().find("cannot bind "), std::string::npos) << daemon_log();
  session->close_input();
  EXPECT_EQ(session->rest_of_output(), "");
  EXPECT_EQ(session->wait_exit(), 0);
  EXPECT_TRUE(serving_daemons().empty());
}

TEST_F(McpLaunch, IdleDaemonQuiescesWhileItsClientLivesAndEndsAfterwards) {
  auto session = client("idle", {{"CV_DAEMON_IDLE_TIMEOUT", "1"}});
  session->send(kInitialize);
  ASSERT_EQ(session->answers({1}).size(), 1u);
  // The watchdog looks every 30 seconds.
  EXPECT_TRUE(eventually([&] { return daemon_log().find("quiescing") != std::string::npos; }, 45s)) << daemon_log();
  EXPECT_NE(daemon_log().find("Daemon idle 1s with editor attached — quiescing: watcher paused, graph resident "
                              "(resumes on next tool call)"),
            std::string::npos);
  session->send(kToolsList);
  EXPECT_EQ(session->answers({2})[2]["result"]["tools"].size(), 128u) << "a quiesced daemon still answers";
  session->close_input();
  EXPECT_EQ(session->wait_exit(), 0);
  EXPECT_TRUE(eventually([&] { return serving_daemons().empty(); }, 45s));
  EXPECT_NE(daemon_log().find("Daemon idle 1s, no live client session — shutting down (respawns on next use)"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(workspace::daemon::socket_path(project())));
}

// A daemon session's tool calls take the same pipeline as standard input:
// compression (the daemon's CV_COMPRESS, inherited from the launcher that
// started it), cl100k token accounting, the agenda and its reminder, and
// tools not built yet answered as errors.
TEST_F(McpLaunch, DaemonSessionsRunTheWholeToolCallPipeline) {
  ASSERT_TRUE(base::write_file_atomically(project() / "app.py", "def run():\n    return 1\n"));
  auto session = client("pipeline", {{"CV_COMPRESS", "minify"}, {"CV_SESSION_TOKEN_WARN", "1"}});
  session->send(kInitialize);
  auto call = [&](int id, const std::string& tool, const nlohmann::json& arguments) {
    session->send(nlohmann::json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                                 {"params", {{"name", tool}, {"arguments", arguments}}}}
                      .dump());
    return session->answers({id})[id];
  };
  EXPECT_EQ(session->answers({1})[1]["result"]["protocolVersion"], "2024-11-05");
  ASSERT_EQ(serving_daemons().size(), 1u) << daemon_log();

  const std::string item =
      "check that the daemon serves the whole pipeline: compression, token accounting, reminders and errors";
  const std::string added = call(2, "code_agenda", {{"action", "add"}, {"text", item}})
                                .value("/result/content/0/text"_json_pointer, "");
  const size_t first_notice = added.rfind("\n\n[session: ");
  ASSERT_NE(first_notice, std::string::npos) << added;
  // Minified: the agenda's line breaks are gone.
  EXPECT_EQ(added.substr(0, first_notice),
            compress::minify(added.substr(0, first_notice), 0).text);
  EXPECT_EQ(added.substr(0, first_notice).find('\n'), std::string::npos) << added;
  const std::uint64_t first_tokens = mcp::count_tokens(added.substr(0, first_notice));

  const std::string listed = call(3, "code_files", nlohmann::json::object()).value("/result/content/0/text"_json_pointer, "");
  const size_t notice = listed.rfind("\n\n[session: ");
  ASSERT_NE(notice, std::string::npos) << listed;
  const std::uint64_t total = first_tokens + mcp::count_tokens(listed.substr(0, notice));
  EXPECT_TRUE(listed.substr(notice).starts_with(fmt::format("\n\n[session: {} tokens, 2 calls", total))) << listed;
  EXPECT_TRUE(listed.ends_with("  ○ [1] " + item +
                               "\nCall `code_agenda(action=\"done\", id=N)` when finished, "
                               "or `code_agenda(action=\"list\")` to review."))
      << listed;

  EXPECT_EQ(call(4, "deliberation_status", nlohmann::json::object())["error"]["message"],
            "Missing 'session_id' parameter");
  session->close_input();
  EXPECT_EQ(session->wait_exit(), 0);
}

// Settings kept in ~/.cvn/env reach the server as the client's own, and a
// variable the client's configuration sets wins over the file's.
TEST_F(McpLaunch, TheServerTakesTheSettingsKeptInTheUserEnvFile) {
  fs::create_directories(home() / ".cvn");
  base::write_file_atomically(home() / ".cvn/env", "# kept settings\nexport CV_MAX_OUTPUT_CHARS=\"500\"\n");
  const std::string catalogue =
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"code_prompt_components","arguments":{}}})";
  auto answer_size = [&](const std::string& name, std::map<std::string, std::string> more) {
    auto session = client(name, std::move(more));
    session->send(kInitialize);
    session->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    session->send(catalogue);
    auto answers = session->answers({1, 2});
    const std::size_t size = answers[2].value(nlohmann::json::json_pointer("/result/content/0/text"), "").size();
    session->close_input();
    EXPECT_TRUE(session->wait_exit().has_value());
    return size;
  };
  EXPECT_LT(answer_size("from_file", {}), 1000u);
  EXPECT_GT(answer_size("own_setting", {{"CV_MAX_OUTPUT_CHARS", "32000"}}), 2000u);
}

// A daemon keeps the settings it started with. A client of other settings
// restarts it when no other client uses it, and then gets answers under
// its own (here a smaller output cap); while another client is served, it
// is told which settings it goes without, and so is `cvn doctor` for the
// settings of the project's .mcp.json.
TEST_F(McpLaunch, ADaemonOfOtherSettingsIsRestartedWhenIdleAndNamedWhenShared) {
  const std::string catalogue =
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"code_prompt_components","arguments":{}}})";
  auto first = client("first", {{"CV_MAX_OUTPUT_CHARS", "32000"}});
  first->send(kInitialize);
  first->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  first->send(catalogue);
  auto wide = first->answers({1, 2});
  const std::string whole = wide[2].value(nlohmann::json::json_pointer("/result/content/0/text"), "");
  ASSERT_GT(whole.size(), 2000u) << first->stderr_text();
  const auto started = settled_daemons();
  ASSERT_EQ(started.size(), 1u) << daemon_log();
  first->close_input();
  ASSERT_TRUE(first->wait_exit().has_value());

  auto second = client("second", {{"CV_MAX_OUTPUT_CHARS", "500"}});
  second->send(kInitialize);
  second->send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  second->send(catalogue);
  auto narrow = second->answers({1, 2});
  const std::string capped = narrow[2].value(nlohmann::json::json_pointer("/result/content/0/text"), "");
  EXPECT_LT(capped.size(), 1000u) << capped;
  EXPECT_NE(second->stderr_text().find("(CV_MAX_OUTPUT_CHARS differ) and no other client uses it: restarting it "
                                       "with this client's settings"),
            std::string::npos)
      << second->stderr_text();
  const auto restarted = settled_daemons();
  ASSERT_EQ(restarted.size(), 1u) << daemon_log();
  EXPECT_NE(restarted[0], started[0]);

  auto third = client("third", {{"CV_MAX_OUTPUT_CHARS", "900"}});
  third->send(kInitialize);
  EXPECT_EQ(third->answers({1}).size(), 1u);
  EXPECT_NE(third->stderr_text().find("(CV_MAX_OUTPUT_CHARS differ); another client is using it, so this session "
                                      "gets the daemon's settings"),
            std::string::npos)
      << third->stderr_text();
  EXPECT_EQ(settled_daemons(), restarted);

  base::write_file_atomically(project() / ".mcp.json",
                              R"({"mcpServers": {"corvane": {"command": "cvn", "args": ["mcp"],)"
                              R"( "env": {"CV_MAX_OUTPUT_CHARS": "900", "CV_COMPRESS": "none"}}}})");
  const auto doctor = testing_support::run_cvn({.args = {"doctor", "--path", project().string()}, .env = env()});
  EXPECT_NE(doctor.stdout_text.find("but started with other settings than .mcp.json gives (CV_MAX_OUTPUT_CHARS "
                                    "differ)"),
            std::string::npos)
      << doctor.stdout_text;
  for (auto* session : {second.get(), third.get()}) {
    session->close_input();
    EXPECT_TRUE(session->wait_exit().has_value());
  }
}

// The daemon killed mid-session (SIGKILL, as the OOM killer or a crash
// ends it) while requests wait on it: each waiting request, a batch's
// included, gets an error reply under its own id as the client wrote it,
// a cancelled one none; then the notice, and the launcher says on
// standard error what happened and ends with status 1, not 0.
TEST_F(McpLaunch, DaemonKilledMidSessionAnswersEveryRequestInFlightWithAnError) {
  auto session = client("killed");
  const std::optional<pid_t> daemon = initialized_daemon(*session);
  ASSERT_TRUE(daemon);
  // Stopped, it takes the requests into its socket and answers none.
  ::kill(*daemon, SIGSTOP);
  session->send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"code_callers","arguments":{}}})");
  session->send(R"({"jsonrpc":"2.0","id":"ab\u0063","method":"tools/list"})");
  session->send(R"([{"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"},)"
                R"({"jsonrpc":"2.0","method":"notifications/initialized"}])");
  session->send(R"({"jsonrpc":"2.0","id":10,"method":"ping"})");
  session->send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":10}})");
  ::kill(*daemon, SIGKILL);

  std::vector<std::string> lines;
  while (auto text = session->line()) lines.push_back(*text);
  ASSERT_EQ(lines.size(), 4u) << session->stderr_text();
  std::set<std::string> ids;
  for (size_t at = 0; at < 3; ++at) {
    auto reply = nlohmann::json::parse(lines[at]);
    EXPECT_EQ(reply["error"]["code"], -32603) << lines[at];
    EXPECT_NE(reply["error"]["message"].get<std::string>().find("daemon ended before answering"), std::string::npos);
    ids.insert(lines[at].substr(0, lines[at].find(R"(,"error")")));
  }
  EXPECT_EQ(ids, (std::set<std::string>{R"({"jsonrpc":"2.0","id":7)", R"({"jsonrpc":"2.0","id":"ab\u0063")",
                                        R"({"jsonrpc":"2.0","id":123456789012345678901234567890)"}));
  EXPECT_EQ(lines[3] + "\n", workspace::session_ended_notice());
  EXPECT_EQ(session->wait_exit(), 1);
  EXPECT_NE(session->stderr_text().find("the project's daemon ended this session while the client was still "
                                        "connected (it exited or was killed); 3 request(s) in flight were "
                                        "answered with an error"),
            std::string::npos)
      << session->stderr_text();
}

// A daemon that hangs (stopped here) neither answers nor hangs up: past the
// bound its client's request gets an error reply under its id, and once the
// daemon runs again its late answer is dropped, never a second reply.
TEST_F(McpLaunch, DaemonStoppedMidSessionAnswersTheWaitingRequestOnce) {
  auto session = client("stopped", {{"CV_DAEMON_REPLY_TIMEOUT_SECS", "3"}});
  const std::optional<pid_t> daemon = initialized_daemon(*session);
  ASSERT_TRUE(daemon);
  ::kill(*daemon, SIGSTOP);
  session->send(R"({"jsonrpc":"2.0","id":"s7","method":"tools/list"})");
  session->send(R"({"jsonrpc":"2.0","id":8,"method":"ping"})");
  session->send(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":8}})");

  auto reply = session->line(120s);
  ::kill(*daemon, SIGCONT);
  ASSERT_TRUE(reply) << session->stderr_text();
  auto message = nlohmann::json::parse(*reply);
  EXPECT_EQ(message["id"], "s7") << *reply;
  EXPECT_EQ(message["error"]["code"], -32603) << *reply;
  EXPECT_NE(message["error"]["message"].get<std::string>().find("the system shows it stopped"), std::string::npos);

  // Running again, the daemon answers: the late answer to "s7" is dropped
  // and the session goes on.
  session->send(R"({"jsonrpc":"2.0","id":9,"method":"ping"})");
  std::vector<std::string> after;
  while (auto text = session->line()) {
    after.push_back(*text);
    if (nlohmann::json::parse(*text, nullptr, false).value("id", nlohmann::json()) == 9) break;
  }
  session->close_input();
  const std::string rest = session->rest_of_output();
  for (const std::string& text : after) EXPECT_EQ(text.find(R"("id":"s7")"), std::string::npos) << text;
  EXPECT_EQ(rest.find(R"("id":"s7")"), std::string::npos) << rest;
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(nlohmann::json::parse(after.back())["id"], 9) << after.back();
  EXPECT_EQ(session->wait_exit(), 0) << session->stderr_text();
  EXPECT_NE(session->stderr_text().find("1 request(s) were answered with an error"), std::string::npos)
      << session->stderr_text();
}

}  // namespace
