// `cvn agent worker`: claims ready tasks from the orchestrator's task log
// and runs each through the agent runner (`uv run ... runner.py prompt`,
// the runner `cvn agent prompt` starts), up to `--concurrency` at a time,
// until Ctrl+C. Every step is an entry in the log: the claim (the first
// claim logged wins, so workers never share a task), the start, a
// checkpoint every few seconds as the heartbeat the orchestrator watches,
// and the result or the failure with the runner's last output. An
// interrupted worker stops its runs and releases their tasks.
//
// One thread polls the log; each run has a thread of its own. The log's
// appends are safe from any thread.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "agent/interrupt_listener.h"
#include "agent/task_records.h"
#include "agent/write_ahead_log.h"
#include "base/output.h"
#include "base/collection_text.h"
#include "base/process.h"
#include "base/text.h"
#include "base/uuid.h"
#include "dispatch/agent_runner.h"
#include "dispatch/agent_tasks.h"

namespace main {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kPollInterval = 1s;
constexpr auto kHeartbeatInterval = 10s;
// A task that runs longer than this is stopped and failed.
constexpr auto kRunLimit = std::chrono::hours(12);
constexpr std::size_t kOutputTail = 2000;

std::string tail_of(const std::string& text) {
  std::string tail = text.size() > kOutputTail ? text.substr(text.size() - kOutputTail) : text;
  return base::lossy_utf8(std::string(base::trim_white_space(tail)));
}

std::string prompt_of(const agent::AgentTask& task) {
  std::string prompt = task.description == task.name ? task.name : task.name + "\n\n" + task.description;
  if (!task.input.is_null()) prompt += "\n\nInput: " + task.input.dump();
  return prompt;
}

struct Run {
  std::string task_id;
  std::thread thread;
  std::atomic<int> pid{0};
  std::atomic<bool> done{false};
};

class Worker {
 public:
  Worker(std::string id, std::uint64_t concurrency, std::vector<std::string> types, fs::path log_path,
         std::unique_ptr<agent::WriteAheadLog> log)
      : id_(std::move(id)),
        concurrency_(std::max<std::uint64_t>(concurrency, 1)),
        types_(std::move(types)),
        log_path_(std::move(log_path)),
        log_(std::move(log)) {}

  void stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }

  base::Status run() {
    auto last_beat = std::chrono::steady_clock::now();
    while (!stopping()) {
      reap();
      auto entries = agent::read_wal_entries(log_path_);
      if (!entries) return std::unexpected(entries.error().context("reading the orchestrator's task log"));
      const agent::TaskTable tasks = agent::replay_tasks(*entries);
      if (running() < concurrency_) claim_from(tasks);
      if (std::chrono::steady_clock::now() - last_beat >= kHeartbeatInterval) {
        beat();
        last_beat = std::chrono::steady_clock::now();
      }
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, kPollInterval, [&] { return stopping_; });
    }
    release_all();
    return {};
  }

 private:
  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }
  std::size_t running() const { return runs_.size(); }

  bool wanted(const agent::AgentTask& task) const {
    if (task.state() != agent::TaskState::Ready || tried_.contains(task.id)) return false;
    return types_.empty() || std::find(types_.begin(), types_.end(), agent::task_type_word(task.task_type)) != types_.end();
  }

  void claim_from(const agent::TaskTable& tasks) {
    std::vector<const agent::AgentTask*> ready;
    for (const auto& [id, task] : tasks)
      if (wanted(task)) ready.push_back(&task);
    // Most urgent first, then oldest.
    std::sort(ready.begin(), ready.end(), [](const auto* a, const auto* b) {
      return std::make_tuple(-static_cast<int>(a->priority), a->created_at_ms, a->id) <
             std::make_tuple(-static_cast<int>(b->priority), b->created_at_ms, b->id);
    });
    for (const agent::AgentTask* task : ready) {
      if (running() >= concurrency_ || stopping()) return;
      claim(*task);
    }
  }

  void claim(const agent::AgentTask& task) {
    tried_.insert(task.id);
    const std::string token = base::new_uuid_v4();
    const std::uint64_t fencing = task.fsm.fencing_token + 1;
    if (auto claimed = log_->append(agent::TaskClaim{task.id, id_, token, fencing}); !claimed) {
      spdlog::warn("Claiming task {} failed: {}", task.id, claimed.error());
      return;
    }
    // Another worker's claim logged first holds the task.
    auto entries = agent::read_wal_entries(log_path_);
    if (!entries) return;
    const agent::TaskTable now = agent::replay_tasks(*entries);
    auto mine = now.find(task.id);
    if (mine == now.end() || mine->second.fsm.agent_id != id_ || mine->second.fsm.claim_token != token) return;
    if (auto started = log_->append(agent::TaskStateChange{task.id, "CLAIMED", "IN_PROGRESS", fencing}); !started) {
      spdlog::warn("Starting task {} failed: {}", task.id, started.error());
      return;
    }
    base::print("Claimed task {} ({})\n", task.id, task.name);
    auto run = std::make_unique<Run>();
    run->task_id = task.id;
    Run* raw = run.get();
    run->thread = std::thread([this, raw, prompt = prompt_of(task)] { execute(*raw, prompt); });
    runs_.push_back(std::move(run));
  }

  void execute(Run& run, const std::string& prompt) {
    cli::agent::Prompt command;
    command.prompt = prompt;
    command.path = ".";
    base::ProcessRequest request;
    request.argv = {"uv"};
    for (auto& word : runner_arguments(find_agents_dir(), command)) request.argv.push_back(std::move(word));
    request.timeout = kRunLimit;
    request.on_started = [&run](int pid) { run.pid.store(pid); };
    auto output = base::run_process(request);
    if (stopping()) {
      run.done.store(true);
      return;  // released by release_all
    }
    std::expected<agent::WALEntry, std::string> logged;
    if (!output) {
      logged = log_->append(agent::TaskFail{run.task_id, id_,
                                            "could not start the agent runner (uv): " + output.error().one_line()});
    } else if (output->success()) {
      logged = log_->append(agent::TaskComplete{
          run.task_id, id_, {{"exit_code", 0}, {"output", tail_of(output->stdout_text)}}});
    } else {
      const std::string how = output->timed_out ? "ran out of time"
                              : output->exit_code < 0 ? fmt::format("was ended by signal {}", output->term_signal)
                                                      : fmt::format("exited with code {}", output->exit_code);
      const std::string said = tail_of(output->stderr_text.empty() ? output->stdout_text : output->stderr_text);
      logged = log_->append(agent::TaskFail{run.task_id, id_, "the agent " + how + (said.empty() ? "" : ": " + said)});
    }
    if (!logged) spdlog::warn("Recording the end of task {} failed: {}", run.task_id, logged.error());
    else base::print("Finished task {}: {}\n", run.task_id,
                     std::holds_alternative<agent::TaskComplete>(logged->operation) ? "COMPLETED" : "FAILED");
    run.done.store(true);
  }

  void reap() {
    for (auto it = runs_.begin(); it != runs_.end();) {
      if (!(*it)->done.load()) {
        ++it;
        continue;
      }
      (*it)->thread.join();
      it = runs_.erase(it);
    }
  }

  void beat() {
    for (const auto& run : runs_)
      if (!run->done.load())
        (void)log_->append(agent::Checkpoint{run->task_id, {{"heartbeat", true}, {"worker", id_}}});
  }

  void release_all() {
    for (const auto& run : runs_)
      if (int pid = run->pid.load(); pid > 0) ::kill(-pid, SIGTERM);
    for (const auto& run : runs_) {
      run->thread.join();
      if (auto released = log_->append(agent::TaskRelease{run->task_id, id_}); !released)
        spdlog::warn("Releasing task {} failed: {}", run->task_id, released.error());
      else
        base::print("Released task {}\n", run->task_id);
    }
    runs_.clear();
  }

  std::string id_;
  std::uint64_t concurrency_;
  std::vector<std::string> types_;
  fs::path log_path_;
  std::unique_ptr<agent::WriteAheadLog> log_;
  std::vector<std::unique_ptr<Run>> runs_;
  // Tasks this worker claimed once: a task it lost or that came back
  // ready after its run is left to others rather than claimed in a loop.
  std::set<std::string> tried_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

}  // namespace

base::Status run_task_worker(const cli::agent::Worker& command) {
  auto path = existing_orchestrator_log();
  if (!path) return std::unexpected(path.error());
  const std::string id = command.id ? *command.id : "worker-" + base::new_uuid_v4().substr(0, 8);
  std::vector<std::string> types;
  if (command.types)
    for (std::string_view piece : util::split_nonempty(*command.types, ','))
      if (auto word = base::ascii_lower(base::trim_white_space(piece)); !word.empty()) types.push_back(word);
  spdlog::info("Starting worker: {}", id);
  spdlog::info("Concurrency: {}", command.concurrency);
  if (command.types) spdlog::info("Task types: {}", *command.types);
  auto log = agent::WriteAheadLog::open(path->parent_path(), std::make_shared<agent::HybridLogicalClock>());
  if (!log) return base::fail("opening the orchestrator's task log: {}", log.error());

  agent::InterruptListener listener;
  if (!listener.install()) return base::fail("Failed to listen for ctrl+c");
  Worker worker(id, command.concurrency, types, *path, std::move(*log));
  base::write_stdout(fmt::format("Worker {} started.\n  Concurrency: {}\n  Types: {}\n\nWaiting for tasks...\n", id,
                                 command.concurrency, command.types.value_or("all")));
  std::thread interrupts([&] {
    listener.wait();
    worker.stop();
  });
  auto ran = worker.run();
  if (!ran) {
    // Wake the interrupt thread so it can be joined.
    ::raise(SIGINT);
  }
  interrupts.join();
  if (!ran) return ran;
  base::print("Worker {} stopped.\n", id);
  return {};
}

}  // namespace main
