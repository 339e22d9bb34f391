/*
 * Tracks the agent turns that run as processes of their own, and reads their output for results
 * and failures. The state lives in small files per window: `.status` holds the word shown for the
 * agent, and `.turn` ties a pid to its process start time. A pid read from either file is trusted
 * only after `is_headless_turn_process` has confirmed it, which is what keeps a signal from
 * reaching a stranger that got the same number. Stopping writes the status first, then signals,
 * then kills what remains. The output functions work on text alone and need none of these files.
 */
#include "squad/agent_runs.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/json_text.h"
#include "base/text.h"
#include "cli/crash_reporting.h"
#include "conductor/squad_files.h"
#include "conductor/squad_routines.h"
#include "squad/own_process.h"
#include "workspace/process_signals.h"
#include "workspace/process_tree.h"

namespace squad {
namespace {

// How many of the last output lines a failure carries as its `log_tail`.
constexpr std::size_t kTailLines = 15;

std::filesystem::path agent_file(const std::filesystem::path& root, std::string_view window, std::string_view suffix) {
  return conductor_dir(root) / agent_rel(window, suffix);
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

// The output's lines: "\n" ends a line and one "\r" before it is dropped; a
// final line break opens no further line.
std::vector<std::string_view> output_lines(std::string_view output) {
  // The views point into `output`, which must outlive them. "a\r\n\nb\n" gives "a", "" and "b"; a
  // "\r" at the end of an unfinished last line is kept.
  std::vector<std::string_view> lines;
  while (!output.empty()) {
    size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::filesystem::path agents_dir(const std::filesystem::path& root) { return conductor_dir(root) / "agents"; }

// The suffix is added to the name before the path is joined: "w" and ".log" give agents/w.log,
// where joining them as path parts would make a folder of "w".
std::filesystem::path agent_rel(std::string_view window, std::string_view suffix) {
  return std::filesystem::path("agents") / (std::string(window) + std::string(suffix));
}

// The name becomes part of a file name, so it must stay a single path component: a "/" would lead
// into another folder, and a NUL would cut the name short in the system's file calls.
bool usable_window_name(std::string_view window) {
  return !window.empty() && window != "." && window != ".." && window.find('/') == std::string_view::npos &&
         window.find('\0') == std::string_view::npos;
}

std::filesystem::path agent_status_path(const std::filesystem::path& root, std::string_view window) {
  return agent_file(root, window, ".status");
}
std::filesystem::path agent_log_path(const std::filesystem::path& root, std::string_view window) {
  return agent_file(root, window, ".log");
}
std::filesystem::path agent_meta_path(const std::filesystem::path& root, std::string_view window) {
  return agent_file(root, window, ".meta.json");
}

// An unusable name, a file that cannot be read and an empty file all give "". Trimming lets
// callers compare the text even if it ends in a line break.
std::string read_agent_status(const std::filesystem::path& root, std::string_view window) {
  if (!usable_window_name(window)) return {};
  auto text = read_conductor_file(root, agent_rel(window, ".status"));
  return text ? std::string(base::trim_white_space(*text)) : std::string();
}

void write_agent_status(const std::filesystem::path& root, std::string_view window, std::string_view status) {
  if (!usable_window_name(window)) return;
  (void)write_conductor_file(root, agent_rel(window, ".status"), status);
}

void record_turn_process(const std::filesystem::path& root, std::string_view window, pid_t pid,
                         std::uintmax_t log_offset, std::int64_t started_at) {
  if (!usable_window_name(window)) return;
  auto ticks = workspace::process_start_ticks(pid);
  // Without a start time the record could not tell this turn from a later process with the same
  // pid, so none is written.
  if (!ticks) return;
  (void)write_conductor_file(root, agent_rel(window, ".turn"),
                             fmt::format("{} {} {} {}", pid, *ticks, log_offset, started_at));
}

std::optional<TurnStart> recorded_turn_start(const std::filesystem::path& root, std::string_view window, pid_t pid) {
  if (!usable_window_name(window)) return std::nullopt;
  auto record = read_conductor_file(root, agent_rel(window, ".turn"));
  if (!record) return std::nullopt;
  auto parts = base::split_white_space(*record);
  // The two-field form of the record, which `is_headless_turn_process` also accepts, holds no
  // offset or start, so it yields nothing here.
  if (parts.size() != 4 || parts[0] != std::to_string(pid)) return std::nullopt;
  TurnStart start;
  auto offset = std::from_chars(parts[2].data(), parts[2].data() + parts[2].size(), start.log_offset);
  auto started = std::from_chars(parts[3].data(), parts[3].data() + parts[3].size(), start.started_at);
  // Checking `ptr` as well as `ec` makes the whole field count: "12x" parses as 12 without an
  // error but stops before the end, and is refused.
  if (offset.ec != std::errc() || offset.ptr != parts[2].data() + parts[2].size() || started.ec != std::errc() ||
      started.ptr != parts[3].data() + parts[3].size())
    return std::nullopt;
  return start;
}

bool is_headless_turn_process(const std::filesystem::path& root, std::string_view window, pid_t pid) {
  auto words = own_process_words(pid);
  if (!words) return false;
  if (auto record = read_conductor_file(root, agent_rel(window, ".turn"))) {
    auto parts = base::split_white_space(*record);
    // A record that names this pid decides alone. With "4321 98765 0 1700" on file and pid 4321
    // now started at tick 99999, the answer is false, whatever the command line says.
    if ((parts.size() == 2 || parts.size() == 4) && parts[0] == std::to_string(pid)) {
      auto ticks = workspace::process_start_ticks(pid);
      return ticks && *ticks == parts[1];
    }
  }
  // Reached when there is no usable record for this pid; the command line is then the evidence
  // left.
  return has_word_pair(*words, "--output-format", "stream-json");
}

std::optional<pid_t> running_agent_pid(const std::filesystem::path& root, std::string_view window) {
  std::string status = read_agent_status(root, window);
  if (!status.starts_with("running:")) return std::nullopt;
  // 8 is the length of "running:", so "running:4321" leaves "4321".
  auto pid = workspace::parse_pid(std::string_view(status).substr(8));
  if (!pid || !is_headless_turn_process(root, window, *pid)) return std::nullopt;
  return pid;
}

namespace {

// A turn leads its own process group: the agent's tools go with it.
bool signal_turn(pid_t pid, int signal) {
  // A negative pid addresses a process group. If 4321 sat in group 4000, signalling -4321 would
  // miss it, so a process that does not lead its group is signalled by itself.
  if (::getpgid(pid) == pid) return ::kill(-pid, signal) == 0;
  return ::kill(pid, signal) == 0;
}

}  // namespace

std::string current_agent_status(const std::filesystem::path& root, std::string_view window) {
  std::string status = read_agent_status(root, window);
  // A "running:" status outlives a turn that died without updating it. "ended" is worked out at
  // each read and not written back.
  if (status.starts_with("running:") && !running_agent_pid(root, window)) return "ended";
  return status;
}

std::optional<pid_t> lingering_turn_pid(const std::filesystem::path& root, std::string_view window) {
  if (!usable_window_name(window)) return std::nullopt;
  // Starts from the `.turn` record, not the status, so it still finds a turn whose status
  // `stop_agent` has already changed to "done:stopped".
  auto record = read_conductor_file(root, agent_rel(window, ".turn"));
  if (!record) return std::nullopt;
  auto parts = base::split_white_space(*record);
  if (parts.size() != 2 && parts.size() != 4) return std::nullopt;
  auto pid = workspace::parse_pid(parts[0]);
  if (!pid || !is_headless_turn_process(root, window, *pid)) return std::nullopt;
  return pid;
}

namespace {

// An agent program may ignore SIGTERM: left alone it would go on editing
// the worktree under a status that says it stopped. Once the grace is over,
// a turn that is still the recorded one gets SIGKILL (its group).
void kill_after_grace(const std::filesystem::path& root, const std::string& window, pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!is_headless_turn_process(root, window, pid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Checked once more because the turn may have ended during the last sleep, and its pid may have
  // passed to another process.
  if (is_headless_turn_process(root, window, pid)) signal_turn(pid, SIGKILL);
}

}  // namespace

// True means that SIGTERM was sent, not that the turn has ended. False covers both no running turn
// and a signal that failed.
bool stop_agent(const std::filesystem::path& root, std::string_view window) {
  auto pid = running_agent_pid(root, window);
  if (!pid) return false;
  // Written before the signal, so the turn's completion, which wakes only
  // after it, finds the stop and keeps it.
  write_agent_status(root, window, "done:stopped");
  bool signalled = signal_turn(*pid, SIGTERM);
  try {
    // The detached thread outlives this call, so it captures copies; `window` is a view of the
    // caller's text and could dangle.
    std::thread([root, name = std::string(window), turn = *pid] { kill_after_grace(root, name, turn); }).detach();
  } catch (const std::system_error&) {
    // No thread to wait with: the turn cannot be given its grace.
    signal_turn(*pid, SIGKILL);
  }
  return signalled;
}

namespace {

// Keeps the pid beside the window, since `running_agent_pid` no longer finds it once the status
// says stopped.
struct StoppingTurn {
  std::string window;
  pid_t pid;
};

// Waits until every turn is gone (or the deadline passes) and keeps those
// that are not. A turn that ended is no longer its recorded process: a
// zombie has no command line and a reused pid another start time.
std::vector<StoppingTurn> wait_for_turns(const std::filesystem::path& root, std::vector<StoppingTurn> turns,
                                         std::chrono::milliseconds patience) {
  auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    // The check comes before the deadline test, so even a patience of zero looks at each turn
    // once.
    std::erase_if(turns, [&](const StoppingTurn& turn) { return !is_headless_turn_process(root, turn.window, turn.pid); });
    if (turns.empty() || std::chrono::steady_clock::now() >= deadline) return turns;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

// Waits in two rounds, after SIGTERM and after SIGKILL, so it can take about twice `patience`. A
// window without a running turn, or whose signal failed, appears in neither result list.
StoppedTurns stop_agents_and_wait(const std::filesystem::path& root, const std::vector<std::string>& windows,
                                  std::chrono::milliseconds patience) {
  std::vector<StoppingTurn> turns;
  for (const auto& window : windows) {
    // Read before `stop_agent`, which overwrites the status holding the pid. A window listed twice
    // is therefore counted once.
    auto pid = running_agent_pid(root, window);
    if (pid && stop_agent(root, window)) turns.push_back({window, *pid});
  }
  // All turns have been signalled by now and share one wait. `turns` is copied, as the full list
  // is needed below to sort the windows.
  auto left = wait_for_turns(root, turns, patience);
  for (const auto& turn : left) signal_turn(turn.pid, SIGKILL);
  left = wait_for_turns(root, std::move(left), patience);
  StoppedTurns result;
  for (const auto& turn : turns) {
    bool alive = std::any_of(left.begin(), left.end(), [&](const StoppingTurn& other) { return other.pid == turn.pid; });
    (alive ? result.still_running : result.stopped).push_back(turn.window);
  }
  return result;
}

std::string read_run_mode(const std::filesystem::path& root) {
  auto text = read_conductor_file(root, "run_mode");
  return text ? std::string(base::trim_white_space(*text)) : std::string();
}

base::Status write_run_mode(const std::filesystem::path& root, std::string_view mode) {
  return write_conductor_file(root, "run_mode", mode);
}

std::optional<ResultEvent> find_result_event(std::string_view output) {
  for (std::string_view line : output_lines(output)) {
    line = base::trim_white_space(line);
    // Spares the parser plain log lines; an event must be an object on a single line.
    if (line.empty() || line.front() != '{') continue;
    auto value = base::parse_json_or_discarded(line);
    if (value.is_discarded() || !value.is_object()) continue;
    auto type = value.find("type");
    // Either sign will do: a "result" key of any type, or the type "result". The first such line
    // is returned and later ones are not looked at.
    bool result = value.contains("result") || (type != value.end() && type->is_string() && *type == "result");
    if (!result) continue;
    ResultEvent event;
    if (auto it = value.find("session_id"); it != value.end() && it->is_string())
      event.session_id = it->get<std::string>();
    if (auto it = value.find("total_cost_usd"); it != value.end() && it->is_number())
      event.total_cost_usd = it->get<double>();
    if (auto it = value.find("duration_ms"); it != value.end()) {
      // Tested first because `is_number_integer` is true for unsigned values too. A value above
      // 9223372036854775807 does not fit the signed field and is left out; a fraction such as 12.5
      // matches neither branch.
      if (it->is_number_unsigned()) {
        auto raw = it->get<std::uint64_t>();
        if (raw <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          event.duration_ms = static_cast<std::int64_t>(raw);
      } else if (it->is_number_integer()) {
        event.duration_ms = it->get<std::int64_t>();
      }
    }
    return event;
  }
  return std::nullopt;
}

std::optional<AgentFailure> agent_failure(std::string_view window, int exit_code, std::string_view output) {
  AgentFailure failure;
  failure.exit_code = exit_code;
  // Both searches compare raw text, so they depend on this exact key order and on there being no
  // spaces. They are made even for exit code 0, since a turn can end normally and still have
  // failed this way.
  failure.cvn_mcp_failed = contains(output, R"("name":"corvane","status":"failed")");
  failure.model_error = contains(output, R"("subtype":"error)");
  if (exit_code == 0 && !failure.cvn_mcp_failed && !failure.model_error) return std::nullopt;
  auto lines = output_lines(output);
  size_t first = lines.size() > kTailLines ? lines.size() - kTailLines : 0;
  for (size_t i = first; i < lines.size(); ++i) {
    if (i > first) failure.log_tail += '\n';
    failure.log_tail += lines[i];
  }
  // The message names one cause, the exit code before the connection and that before the model,
  // while the flags in `failure` keep all that were found.
  if (exit_code != 0) failure.message = fmt::format("squad agent @{} run failed (exit {})", window, exit_code);
  else if (failure.cvn_mcp_failed)
    failure.message = fmt::format("squad agent @{}: cvn MCP failed to connect \u2014 ran without code_* tools", window);
  else failure.message = fmt::format("squad agent @{}: model returned an error", window);
  return failure;
}

void report_agent_failure(std::string_view window, int exit_code, std::string_view output) {
  auto failure = agent_failure(window, exit_code, output);
  if (!failure) return;
  // The tail is raw program output, and nlohmann's `dump` throws by default on invalid UTF-8, so
  // it is converted first.
  nlohmann::json extra = {{"exit_code", failure->exit_code},
                          {"cvn_mcp_failed", failure->cvn_mcp_failed},
                          {"model_error", failure->model_error},
                          {"log_tail", base::lossy_utf8(failure->log_tail)}};
  main::report_error_message(failure->message, {{"component", "squad_agent"}, {"agent.window", std::string(window)}},
                             extra);
}

}  // namespace squad
