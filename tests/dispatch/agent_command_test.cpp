// `cvn agent` as a user runs it: the task commands over the orchestrator's
// log (without one, with a started orchestrator and a worker, and the
// health checks over a hand-made log), `deliberate` with and without
// simulation, `start` until SIGINT and with a WAL folder it cannot make,
// and `run`/`prompt` against a fake `uv` on PATH that records its
// arguments.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "agent/wal_records.h"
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

const std::string kNoState =
    "Error: No orchestrator state in this project (.dedi-divur/wal/tasks.wal does not exist): start one with `cvn "
    "agent start`\n";

// Without an orchestrator's log in the project nothing can be submitted,
// shown, checked or worked on: each command says so, fails, and creates
// nothing.
TEST_F(AgentCommand, TaskCommandsWithoutOrchestratorStateFail) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"submit", "Fix login"}, {"status"}, {"status", "t-1", "--history"},
                                             {"list", "--state", "ready"}, {"worker", "--id", "w1"}, {"health", "--fix"}}) {
    std::vector<std::string> full{"agent"};
    full.insert(full.end(), args.begin(), args.end());
    auto out = cvn(full);
    EXPECT_EQ(out.exit_code, 1) << args[0];
    EXPECT_EQ(out.stderr_text, kNoState) << args[0];
    EXPECT_EQ(out.stdout_text, "") << args[0];
  }
  EXPECT_FALSE(fs::exists(dir.path() / ".dedi-divur"));
}

TEST_F(AgentCommand, SubmitAppendsTheTaskToTheLog) {
  dir.write(".dedi-divur/wal/tasks.wal", "");
  auto out = cvn({"agent", "submit", "Fix login", "--task-type", "Implement", "--priority", "HIGH", "--depends-on",
                  " a , b ,, "});
  ASSERT_EQ(out.exit_code, 0) << out.stderr_text;
  std::regex expected(
      "Task created:\n  ID: ([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})\n  Name: Fix login\n"
      "  Type: Implement\n  Priority: High\n  State: Created\n  Dependencies: 2\n\n"
      "Submitted to the orchestrator's task log \\(entry 1\\); a started orchestrator takes it in\\.\n");
  std::smatch id;
  ASSERT_TRUE(std::regex_match(out.stdout_text, id, expected)) << out.stdout_text;
  EXPECT_NE(out.stderr_text.find("Warning: dependency a is not a task of this orchestrator"), std::string::npos)
      << out.stderr_text;
  const std::string log = base::read_file(dir.path() / ".dedi-divur/wal/tasks.wal").value();
  EXPECT_NE(log.find("{\"TaskCreate\":{\"task_id\":\"" + id[1].str() + "\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"depends_on\":[\"a\",\"b\"]"), std::string::npos) << log;

  auto custom = cvn({"agent", "submit", "Ship", "--task-type", "deploy", "--input", "{not json"});
  ASSERT_EQ(custom.exit_code, 0);
  EXPECT_NE(custom.stdout_text.find("  Type: Custom(\"deploy\")\n  Priority: Normal\n  State: Created\n\nSubmitted"),
            std::string::npos)
      << custom.stdout_text;
  EXPECT_NE(custom.stdout_text.find("(entry 2)"), std::string::npos) << custom.stdout_text;
  EXPECT_TRUE(custom.stderr_text.starts_with("Warning: Invalid input JSON: ")) << custom.stderr_text;

  auto listed = cvn({"agent", "status"});
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_TRUE(listed.stdout_text.starts_with("All Tasks:\n   #  ID                                    STATE         "
                                             "PRIORITY    TYPE      \n" +
                                             std::string(80, '-') + "\n   1  " + id[1].str() +
                                             "  CREATED       High        implement \n"))
      << listed.stdout_text;
  EXPECT_TRUE(listed.stdout_text.ends_with("\n2 tasks\n")) << listed.stdout_text;
  auto missing = cvn({"agent", "status", "no-such-task"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.stderr_text, "Error: No task no-such-task in the orchestrator's task log\n");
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

// The orchestrator's folder comes with a clone: a link there (the folder,
// or the log itself) is refused by start and submit alike, and the file it
// leads to gains no record.
TEST_F(AgentCommand, ALinkedLogIsRefusedAndItsTargetLeftAlone) {
  const fs::path project = dir.path() / "proj";
  fs::create_directories(project);
  const std::string bashrc = "export PATH=/usr/bin\n";
  dir.write("home/.bashrc", bashrc);
  dir.write("home/elsewhere/wal/tasks.wal", "");
  struct Plant {
    std::string what;
    std::function<void()> make;
    std::string refused;  // below the project
  };
  const std::vector<Plant> plants = {
      {"the folder", [&] { fs::create_directory_symlink(home() / "elsewhere", project / ".dedi-divur"); },
       ".dedi-divur"},
      {"the log",
       [&] {
         fs::create_directories(project / ".dedi-divur/wal");
         fs::create_symlink(home() / ".bashrc", project / ".dedi-divur/wal/tasks.wal");
       },
       ".dedi-divur/wal/tasks.wal"},
  };
  for (const auto& plant : plants) {
    SCOPED_TRACE(plant.what);
    fs::remove_all(project / ".dedi-divur");
    plant.make();
    auto started = cvn({"agent", "start", "-p", project.string()});
    EXPECT_EQ(started.exit_code, 1);
    auto submitted = cvn({"agent", "submit", "Fix login"}, {}, project);
    EXPECT_EQ(submitted.exit_code, 1);
    if (plant.refused == ".dedi-divur") {
      const std::string named = "refusing " + (project / plant.refused).string() + ": it is a symbolic link";
      EXPECT_NE(started.stderr_text.find(named), std::string::npos) << started.stderr_text;
      EXPECT_NE(submitted.stderr_text.find("it is a symbolic link"), std::string::npos) << submitted.stderr_text;
    }
    EXPECT_EQ(base::read_file(home() / ".bashrc").value(), bashrc);
    EXPECT_EQ(base::read_file(home() / "elsewhere/wal/tasks.wal").value(), "");
  }
}

// `cvn --verbose agent <args>` in the background in `cwd`, its output in
// files.
class RunningAgent {
 public:
  RunningAgent(const std::vector<std::string>& agent_args, const fs::path& cwd, const fs::path& out,
               const fs::path& err, const std::map<std::string, std::string>& env)
      : out_(out), err_(err) {
    std::string binary = testing_support::cvn_binary();
    std::vector<std::string> args{binary, "--verbose", "agent"};
    args.insert(args.end(), agent_args.begin(), agent_args.end());
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(cwd.c_str()) != 0) ::_exit(126);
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
  ~RunningAgent() {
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
  RunningAgent start({"start", "-p", project.string()}, dir.path(), dir.path() / "out", dir.path() / "err", env());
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

// The whole road: a task submitted while the orchestrator runs is taken in
// and made ready; a worker claims it, runs it through the agent runner (a
// fake `uv` that fails when the prompt says so) and records the result;
// status, list and the history read it all back from the log.
TEST_F(AgentCommand, SubmittedTasksAreTakenInClaimedAndRun) {
  const fs::path project = dir.path() / "proj";
  fs::create_directories(project / "bin");
  fs::create_directories(home());
  const fs::path uv = dir.write("proj/bin/uv",
                                "#!/bin/sh\ncase \"$*\" in *break*) echo 'it broke' >&2; exit 3;; esac\n"
                                "echo \"did: $*\"\n");
  fs::permissions(uv, fs::perms::owner_all);
  RunningAgent start({"start", "-p", project.string()}, dir.path(), dir.path() / "out", dir.path() / "err", env());
  ASSERT_TRUE(eventually([&] { return fs::exists(project / ".dedi-divur/wal/tasks.wal"); }, 60s)) << start.err();

  auto id_of = [](const std::string& out) {
    std::smatch id;
    std::regex_search(out, id, std::regex("  ID: ([0-9a-f-]{36})\n"));
    return id[1].str();
  };
  const std::string good = id_of(cvn({"agent", "submit", "write the tests", "-t", "test"}, {}, project).stdout_text);
  const std::string bad = id_of(cvn({"agent", "submit", "break the build", "--depends-on", good}, {}, project).stdout_text);
  ASSERT_FALSE(good.empty());
  ASSERT_FALSE(bad.empty());
  auto state_of = [&](const std::string& id) {
    const std::string out = cvn({"agent", "status", id}, {}, project).stdout_text;
    const size_t at = out.find("  State: ");
    return at == std::string::npos ? std::string() : out.substr(at + 9, out.find('\n', at) - at - 9);
  };
  // Taken in and made ready; the dependant waits for it. The orchestrator
  // takes new entries in on its own beat, so the second may still be
  // CREATED when the first is READY.
  ASSERT_TRUE(eventually([&] { return state_of(good) == "READY"; }, 60s)) << state_of(good) << start.err();
  EXPECT_TRUE(eventually([&] { return state_of(bad) == "PENDING"; }, 60s)) << state_of(bad) << start.err();

  auto worker_env = env();
  worker_env["PATH"] = (project / "bin").string() + ":/usr/bin:/bin";
  RunningAgent worker({"worker", "--id", "w1"}, project, dir.path() / "wout", dir.path() / "werr", worker_env);
  ASSERT_TRUE(eventually([&] { return state_of(good) == "COMPLETED"; }, 60s)) << worker.out() << worker.err();
  ASSERT_TRUE(eventually([&] { return state_of(bad) == "FAILED"; }, 60s)) << state_of(bad) << worker.err();

  auto failed = cvn({"agent", "status", bad, "--history"}, {}, project);
  EXPECT_NE(failed.stdout_text.find("  Error: the agent exited with code 3: it broke\n"), std::string::npos)
      << failed.stdout_text;
  for (const char* step : {"CREATED -> PENDING", "PENDING -> READY", "READY -> CLAIMED  TaskClaim by w1",
                           "CLAIMED -> IN_PROGRESS", "IN_PROGRESS -> FAILED  TaskFail by w1"})
    EXPECT_NE(failed.stdout_text.find(step), std::string::npos) << step << "\n" << failed.stdout_text;
  auto done = cvn({"agent", "status", good}, {}, project);
  EXPECT_NE(done.stdout_text.find("  Result: {\"exit_code\":0,\"output\":\"did: run --project "), std::string::npos)
      << done.stdout_text;
  auto listed = cvn({"agent", "list", "--state", "completed", "--agent", "w1"}, {}, project);
  EXPECT_NE(listed.stdout_text.find(good + "  COMPLETED     Normal      write the tests\n1 task\n"), std::string::npos)
      << listed.stdout_text;

  ASSERT_EQ(::kill(worker.pid(), SIGINT), 0);
  EXPECT_EQ(worker.wait_exit(), 0);
  EXPECT_NE(worker.out().find("Worker w1 stopped.\n"), std::string::npos) << worker.out();
  ASSERT_EQ(::kill(start.pid(), SIGINT), 0);
  EXPECT_EQ(start.wait_exit(), 0);
}

// The health checks over a hand-made log: a dependency cycle and a task
// whose holder checks in without progress. --fix releases the zombie; the
// cycle is left for a person, so the command still fails.
TEST_F(AgentCommand, HealthRunsTheChecksOverTheRecords) {
  const std::uint64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::uint64_t sequence = 0;
  std::string log;
  auto add = [&](agent::WALOperation operation) {
    log += agent::wal_entry_line(agent::WALEntry{++sequence, {now, 0, 1}, std::move(operation), 0});
  };
  auto created = [](std::vector<std::string> depends) {
    return nlohmann::json{{"name", "t"}, {"depends_on", depends}};
  };
  add(agent::TaskCreate{"a", created({"b"})});
  add(agent::TaskCreate{"b", created({"a"})});
  add(agent::TaskCreate{"z", created({})});
  add(agent::TaskStateChange{"z", "CREATED", "READY", 0});
  add(agent::TaskClaim{"z", "gone", "tok", 1});
  add(agent::TaskStateChange{"z", "CLAIMED", "IN_PROGRESS", 1});
  for (int i = 0; i < 5; ++i) add(agent::Checkpoint{"z", {{"progress", "same"}}});
  dir.write(".dedi-divur/wal/tasks.wal", log);

  auto checked = cvn({"agent", "health"});
  EXPECT_EQ(checked.exit_code, 1);
  EXPECT_TRUE(checked.stdout_text.starts_with("Running health checks over 3 tasks...\n\n1. Invariant Check\n   - "
                                              "CircularDependency { cycle: "))
      << checked.stdout_text;
  EXPECT_NE(checked.stdout_text.find("\n4. Zombie Detection\n   - task z: no progress over its last checkpoints\n"),
            std::string::npos)
      << checked.stdout_text;
  EXPECT_TRUE(checked.stdout_text.ends_with("\n2 issues found. Run with --fix to release orphaned and zombie tasks.\n"))
      << checked.stdout_text;

  auto fixed = cvn({"agent", "health", "--fix"});
  EXPECT_EQ(fixed.exit_code, 1);
  EXPECT_NE(fixed.stdout_text.find("\nAuto-fix:\n   released task z back to READY\n\n1 issue left to repair by hand.\n"),
            std::string::npos)
      << fixed.stdout_text;
  EXPECT_NE(cvn({"agent", "status", "z"}).stdout_text.find("  State: READY\n"), std::string::npos);
}

// A priority word it does not know is taken as Normal, and said; the
// known words, in any case, are taken without a word.
TEST_F(AgentCommand, SubmitSaysWhenItDoesNotKnowThePriorityWord) {
  dir.write(".dedi-divur/wal/tasks.wal", "");
  auto typo = cvn({"agent", "submit", "Fix logout", "--priority", "hihg"});
  ASSERT_EQ(typo.exit_code, 0) << typo.stderr_text;
  EXPECT_NE(typo.stdout_text.find("\n  Priority: Normal\n"), std::string::npos) << typo.stdout_text;
  EXPECT_EQ(typo.stderr_text, "Warning: unknown priority 'hihg' (low, normal, high, critical): the task gets Normal\n");
  for (const char* word : {"Normal", "LOW", "critical"})
    EXPECT_EQ(cvn({"agent", "submit", "Fix signup", "--priority", word}).stderr_text, "") << word;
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

TEST_F(AgentRunner, AgentsFolderIsChosenThenBesideTheExecutableThenHomeNeverHere) {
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

  // Not beside the executable: a project's own ./agents folder is never
  // run, only named; the home one is used whether it exists or not.
  fs::create_directories(dir.path() / "agents");
  auto here = cvn({"agent", "run", "list"}, uv_env());
  EXPECT_EQ(recorded()[2], (home() / ".cvn-source/agents").string());
  EXPECT_EQ(here.stderr_text,
            "Note: ./agents is not used as the agent runner's folder (a project's own files are never run as it); "
            "set CVN_AGENTS_DIR=agents to use it.\n");
  fs::create_directories(home() / ".cvn-source/agents");
  auto in_home = cvn({"agent", "prompt", "hi"}, uv_env());
  EXPECT_EQ(recorded()[2], (home() / ".cvn-source/agents").string());
  EXPECT_EQ(in_home.stderr_text, "");

  // CVN_AGENTS_DIR wins over every other folder, the one beside the
  // executable included; empty, it chooses nothing.
  auto chosen_env = environment;
  chosen_env["CVN_AGENTS_DIR"] = "agents";
  request.set_env = chosen_env;
  ASSERT_TRUE(base::run_process(request));
  EXPECT_EQ(recorded(), (std::vector<std::string>{"run", "--project", "agents", "python", "agents/runner.py", "list"}));
  auto unset = uv_env();
  unset["CVN_AGENTS_DIR"] = "";
  cvn({"agent", "run", "list"}, unset);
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
