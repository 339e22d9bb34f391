// `cvn agent` as a user runs it: the exact texts of the subcommands that
// only print, `deliberate` with and without simulation, `start` until
// SIGINT and with a WAL folder it cannot make, and `run`/`prompt` against a
// fake `uv` on PATH that records its arguments.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "support/eventually.h"
#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::eventually;
using namespace std::chrono_literals;

class AgentCommand : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  fs::path home() const { return dir.path() / "home"; }
  std::map<std::string, std::string> env() const {
    return {{"HOME", home().string()}, {"CVN_NO_TELEMETRY", "1"}, {"NO_COLOR", "1"}};
  }
  base::ProcessOutput cvn(std::vector<std::string> args, std::map<std::string, std::string> extra = {},
                          std::optional<fs::path> cwd = std::nullopt) {
    fs::create_directories(home());
    auto environment = env();
    for (auto& [k, v] : extra) environment[k] = v;
    return testing_support::run_cvn({.args = std::move(args), .cwd = cwd ? cwd : dir.path(), .env = environment});
  }
};

TEST_F(AgentCommand, SubmitPrintsTheTask) {
  auto out = cvn({"agent", "submit", "Fix login", "--task-type", "Implement", "--priority", "HIGH", "--depends-on",
                  " a , b ,, "});
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  std::regex expected(
      "Task created:\n  ID: [0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\n  Name: Fix login\n"
      "  Type: Implement\n  Priority: High\n  State: Created\n  Dependencies: 2\n\n"
      "\\[Task would be submitted to running orchestrator\\]\n");
  EXPECT_TRUE(std::regex_match(out.stdout_text, expected)) << out.stdout_text;

  auto custom = cvn({"agent", "submit", "Ship", "--task-type", "deploy", "--input", "{not json"});
  ASSERT_EQ(custom.exit_code, 0);
  EXPECT_NE(custom.stdout_text.find("  Type: Custom(\"deploy\")\n  Priority: Normal\n  State: Created\n\n["),
            std::string::npos)
      << custom.stdout_text;
  EXPECT_EQ(custom.stdout_text.find("Dependencies"), std::string::npos);
  EXPECT_TRUE(custom.stderr_text.starts_with("Warning: Invalid input JSON: ")) << custom.stderr_text;
}

TEST_F(AgentCommand, FixedTexts) {
  const std::string dashes80(80, '-'), dashes85(85, '-');
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"status", "t-1"}, "Task Status: t-1\n  [Would query orchestrator for task details]\n"},
      {{"status", "t-1", "--history"},
       "Task Status: t-1\n  [Would query orchestrator for task details]\n\nState History:\n  [Would show FSM "
       "transition history]\n"},
      {{"status"},
       "All Tasks:\n   #  ID                                    STATE         PRIORITY    TYPE      \n" + dashes80 +
           "\n  [Would list all tasks from orchestrator]\n"},
      {{"list", "--state", "ready", "--agent", "a7"},
       "Task List\n  Filter: state=ready\n  Filter: agent=a7\n\n   #  ID                                    STATE  "
       "       PRIORITY    NAME           \n" +
           dashes85 + "\n  [Would list tasks from orchestrator]\n"},
      {{"worker", "--id", "w1", "--concurrency", "3", "--types", "test,review"},
       "Worker w1 started.\n  Concurrency: 3\n  Types: test,review\n\nWaiting for tasks...\n  [Worker would connect "
       "to orchestrator and claim tasks]\n"},
      {{"health"},
       "Running health checks...\n\n1. Invariant Check\n   [Would check for orphaned tasks, circular deps, etc.]\n\n2. "
       "Cascade Detection\n   [Would check for failure cascades]\n\n3. Livelock Detection\n   [Would check for tasks "
       "stuck in retry loops]\n\n4. Zombie Detection\n   [Would check for tasks with no progress]\n\nRun with --fix to "
       "auto-repair issues.\n"},
  };
  for (const auto& [args, text] : cases) {
    std::vector<std::string> full{"agent"};
    full.insert(full.end(), args.begin(), args.end());
    auto out = cvn(full);
    EXPECT_EQ(out.exit_code, 0) << args[0] << out.stderr_text;
    EXPECT_EQ(out.stdout_text, text) << args[0];
  }
  auto fix = cvn({"agent", "health", "--fix"});
  EXPECT_TRUE(fix.stdout_text.ends_with("\n\nAuto-fix mode: [Would attempt to fix detected issues]\n"));
  auto worker = cvn({"agent", "worker"});
  std::smatch id;
  ASSERT_TRUE(std::regex_search(worker.stdout_text, id, std::regex("^Worker (worker-[0-9a-f]{8}) started\\.\n")))
      << worker.stdout_text;
  EXPECT_EQ(id[1].str().size(), 15u);
  EXPECT_NE(worker.stdout_text.find("  Types: all\n"), std::string::npos);
}

TEST_F(AgentCommand, DeliberateOpensASession) {
  auto out = cvn({"agent", "deliberate", "check the auth token api"});
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  const std::string& text = out.stdout_text;
  EXPECT_TRUE(text.starts_with("Starting deliberation session...\n\nTask: check the auth token api\nConfidence threshold: "
                               "80%\nAgreement threshold: 75%\nMax rounds: 3\n\nDetected domains:\n"))
      << text;
  EXPECT_NE(text.find("  - security (100% confidence)\n    Keywords: auth, token\n  - api (50% confidence)\n    Keywords: api\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Selected experts:\n"), std::string::npos);
  EXPECT_NE(text.find("  - Critic (100% relevance)\n  - Synthesizer (100% relevance)\n\nSession ID: "),
            std::string::npos)
      << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex("\nSession ID: [0-9a-f-]{36}\n\nDeliberation session created\\.\nPending experts: \\[[A-Za-z, "
                       "]+Critic, Synthesizer\\]\n\nIn production, LLM agents would now submit opinions\\.\n$")))
      << text;
  // No domain at all: the architect stands in.
  auto plain = cvn({"agent", "deliberate", "hello"});
  EXPECT_NE(plain.stdout_text.find("Detected domains:\n\nSelected experts:\n  - Software Architect (50% relevance)\n"),
            std::string::npos)
      << plain.stdout_text;
  EXPECT_NE(plain.stdout_text.find("Pending experts: [Architect, Critic, Synthesizer]\n"), std::string::npos);
}

TEST_F(AgentCommand, SimulatedDeliberationReachesConsensus) {
  auto out = cvn({"agent", "deliberate", "hello", "--simulate", "--confidence", "0.5"});
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  std::regex expected(
      "[\\s\\S]*Confidence threshold: 50%[\\s\\S]*\n--- Simulation Mode ---\n\n"
      "Expert Architect analyzing\\.\\.\\.\n  Confidence: (8[5-9]|9[0-9]|100)%\n  Status: InProgress\n"
      "Expert Critic analyzing\\.\\.\\.\n  Confidence: (8[5-9]|9[0-9]|100)%\n  Status: InProgress\n"
      "Expert Synthesizer analyzing\\.\\.\\.\n  Confidence: (8[5-9]|9[0-9]|100)%\n  Status: Reached\n"
      "\n✓ Consensus reached!\n\n\n--- Synthesis ---\nUnderstanding: Task 'hello' requires [A-Za-z ]+ expertise\n"
      "Approaches: 3\n  1\\. Recommended approach from Software Architect perspective\n  2\\. Recommended approach from "
      "Critic perspective\n  3\\. Recommended approach from Synthesizer perspective\nConcerns: 0\nConfidence: "
      "(8[5-9]|9[0-9]|100)%\nExperts consulted: 3\nRounds: 1\n");
  EXPECT_TRUE(std::regex_match(out.stdout_text, expected)) << out.stdout_text;
}

TEST_F(AgentCommand, StartWithAnUnusableWalFolderFails) {
  base::write_file_atomically(dir.path() / "plain", "x").value();
  auto out = cvn({"agent", "start", "--wal-dir", (dir.path() / "plain" / "wal").string()});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.stderr_text, "Error: WAL error: Not a directory (os error 20)\n");
  EXPECT_EQ(out.stdout_text, "");
}

// `cvn --verbose agent start <project>` in the background, its output in files.
class RunningStart {
 public:
  RunningStart(const fs::path& project, const fs::path& out, const fs::path& err,
               const std::map<std::string, std::string>& env)
      : out_(out), err_(err) {
    std::string binary = testing_support::cvn_binary();
    std::vector<std::string> args{binary, "--verbose", "agent", "start", "-p", project.string()};
    pid_ = ::fork();
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
      ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
      for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~RunningStart() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }
  std::string out() const { return base::read_file(out_).value_or(""); }
  std::string err() const { return base::read_file(err_).value_or(""); }
  std::optional<int> wait_exit() {
    int status = 0;
    if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 20s)) return std::nullopt;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  fs::path out_, err_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

TEST_F(AgentCommand, StartRunsUntilInterrupted) {
  const fs::path project = dir.path() / "proj";
  fs::create_directories(project);
  fs::create_directories(home());
  // A log left by an earlier run is scanned, never truncated.
  const std::string earlier =
      R"({"sequence":7,"timestamp":[1,0,1],"operation":{"TaskRelease":{"task_id":"t","agent_id":"a"}},"checksum":0})"
      "\n";
  dir.write("proj/.dedi-divur/wal/tasks.wal", earlier);
  RunningStart start(project, dir.path() / "out", dir.path() / "err", env());
  const std::string banner = "Agent orchestrator started.\n  WAL: \"" + (project / ".dedi-divur/wal").string() +
                             "\"\n\nCommands:\n  cvn agent submit 'task name' -t implement\n  cvn agent status\n"
                             "  cvn agent worker\n";
  ASSERT_TRUE(eventually([&] { return start.err().find("Orchestrator running. Press Ctrl+C to stop.") != std::string::npos; }))
      << start.err();
  EXPECT_EQ(start.out(), banner);
  std::string log = start.err();
  for (const char* line : {"Starting agent orchestrator...", "Recovering from WAL...", "WAL recovery complete"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_NE(log.find("Project path: \"" + project.string() + "\""), std::string::npos) << log;
  EXPECT_EQ(log.find("Observability issues"), std::string::npos);  // an empty table reports nothing
  ASSERT_EQ(::kill(start.pid(), SIGINT), 0);
  EXPECT_EQ(start.wait_exit(), 0);
  EXPECT_NE(start.err().find("Shutting down orchestrator..."), std::string::npos) << start.err();
  EXPECT_EQ(base::read_file(project / ".dedi-divur/wal/tasks.wal").value(), earlier);
}

// A fake `uv` that writes each argument on its own line and exits with
// $UV_EXIT (0 by default).
class AgentRunner : public AgentCommand {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "bin");
    const fs::path uv = dir.write("bin/uv", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$UV_ARGS\"\n"
                                            "exit \"${UV_EXIT:-0}\"\n");
    fs::permissions(uv, fs::perms::owner_all);
  }
  std::map<std::string, std::string> uv_env(int exit_code = 0) const {
    return {{"PATH", (dir.path() / "bin").string() + ":/usr/bin:/bin"},
            {"UV_ARGS", (dir.path() / "argv").string()},
            {"UV_EXIT", std::to_string(exit_code)}};
  }
  std::vector<std::string> recorded() const {
    std::vector<std::string> words;
    std::string text = base::read_file(dir.path() / "argv").value_or("");
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      words.push_back(text.substr(start, end - start));
    return words;
  }
};

TEST_F(AgentRunner, ArgumentsForPresetsAndPrompts) {
  const std::string d = (home() / ".cvn-source/agents").string();  // absent: still the home path
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
      {{"run", "list"}, {"list"}},
      {{"run", "List"}, {"run", "List", "-p", "."}},
      {{"run", "review", "--dry-run", "--model", "m1", "--output", "out.md", "-p", "src"},
       {"run", "review", "-p", "src", "--model", "m1", "--dry-run", "-o", "out.md"}},
      {{"prompt", "do X", "--dry-run", "--model", "m2"}, {"prompt", "do X", "-p", ".", "--model", "m2", "--dry-run"}},
  };
  for (const auto& [args, tail] : cases) {
    std::vector<std::string> full{"agent"};
    full.insert(full.end(), args.begin(), args.end());
    auto out = cvn(full, uv_env());
    EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
    std::vector<std::string> expected{"run", "--project", d, "python", d + "/runner.py"};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(recorded(), expected) << args[1];
  }
}

TEST_F(AgentRunner, AgentsFolderIsFoundBesideTheExecutableThenHomeThenHere) {
  // Beside the executable: a hard link of cvn in bin/ next to share/cvn/agents.
  fs::create_directories(dir.path() / "inst/bin");
  fs::create_directories(dir.path() / "inst/share/cvn/agents");
  fs::create_hard_link(testing_support::cvn_binary(), dir.path() / "inst/bin/cvn");
  auto environment = env();
  for (auto& [k, v] : uv_env()) environment[k] = v;
  fs::create_directories(home());
  base::ProcessRequest request{.argv = {(dir.path() / "inst/bin/cvn").string(), "agent", "run", "list"},
                               .cwd = dir.path(),
                               .set_env = environment};
  auto linked = base::run_process(request);
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->exit_code, 0) << linked->stderr_text;
  const std::string d = (dir.path() / "inst/bin").string() + "/../share/cvn/agents";
  EXPECT_EQ(recorded(), (std::vector<std::string>{"run", "--project", d, "python", d + "/runner.py", "list"}));

  // Not beside the executable: ./agents when the home one is missing, the
  // home one when it exists.
  fs::create_directories(dir.path() / "agents");
  cvn({"agent", "run", "list"}, uv_env());
  EXPECT_EQ(recorded()[2], "agents");
  fs::create_directories(home() / ".cvn-source/agents");
  cvn({"agent", "run", "list"}, uv_env());
  EXPECT_EQ(recorded()[2], (home() / ".cvn-source/agents").string());
}

TEST_F(AgentRunner, FailuresEndWithStatusOne) {
  auto failed = cvn({"agent", "run", "review"}, uv_env(3));
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.stderr_text, "Agent exited with code: Some(3)\n");
  auto listed = cvn({"agent", "run", "list"}, uv_env(2));
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_EQ(listed.stderr_text, "Agent runner exited with code: Some(2)\n");

  fs::create_directories(dir.path() / "empty");
  auto missing = cvn({"agent", "prompt", "hi"}, {{"PATH", (dir.path() / "empty").string()}});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.stderr_text,
            "Failed to run agent. Is 'uv' installed?\n  Install: curl -LsSf https://astral.sh/uv/install.sh | sh\n"
            "  Error: No such file or directory (os error 2)\n");
}

TEST_F(AgentRunner, RunnerEndedBySignalReportsNone) {
  dir.write("bin/uv", "#!/bin/sh\nkill -TERM $$\n");
  fs::permissions(dir.path() / "bin/uv", fs::perms::owner_all);
  auto out = cvn({"agent", "run", "review"}, uv_env());
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.stderr_text, "Agent exited with code: None\n");
}

}  // namespace
