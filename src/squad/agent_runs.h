// The small records of an agent's headless runs, under
// `<root>/.conductor/agents/`: its status word (`<window>.status`), its run
// log (`<window>.log`), the last turn's record (`<window>.meta.json`), the
// squad's run mode (`.conductor/run_mode`), the result event an agent
// program prints at the end of a run, and the failure report sent when a
// run goes wrong.
//
// A window names a file here only when it is one plain path component, so
// a roster entry cannot point a status write outside the folder. A pid read
// from a status file is signalled only when it is a live headless turn of
// ours: a stale file must never reach a stranger, our own group or every
// process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace squad {

std::filesystem::path agents_dir(const std::filesystem::path& root);
// The agent's file `agents/<window><suffix>` relative to `.conductor`, the
// form the squad's checked readers and writers take (squad_files.h).
std::filesystem::path agent_rel(std::string_view window, std::string_view suffix);
// True when `window` can name a file in the agents folder.
bool usable_window_name(std::string_view window);
std::filesystem::path agent_status_path(const std::filesystem::path& root, std::string_view window);
std::filesystem::path agent_log_path(const std::filesystem::path& root, std::string_view window);
std::filesystem::path agent_meta_path(const std::filesystem::path& root, std::string_view window);

// The status file trimmed; the empty text when it cannot be read.
std::string read_agent_status(const std::filesystem::path& root, std::string_view window);
// The status as it stands now: "running:<pid>" only while that process is
// the agent's live turn. A turn that ended while no process waited for it
// (the dashboard that started it was closed, the machine restarted) had
// its end recorded by nobody: it reads "ended", neither running nor with
// an outcome to show.
std::string current_agent_status(const std::filesystem::path& root, std::string_view window);
// Replaces the status file whole (temporary sibling, rename); failures are
// ignored.
void write_agent_status(const std::filesystem::path& root, std::string_view window, std::string_view status);

// Remembers which process the agent's turn runs in: its pid and the
// kernel's start time of that pid, in `<window>.turn`. A pid the system has
// since given to another process has another start time. Beside them: the
// size of the agent's log when the turn began and its start in Unix
// seconds, so a turn that ended with nobody waiting can be read back.
void record_turn_process(const std::filesystem::path& root, std::string_view window, pid_t pid,
                         std::uintmax_t log_offset = 0, std::int64_t started_at = 0);

// Where the recorded turn of process `pid` began: its log offset and start.
// Nothing when the record names another process or predates them.
struct TurnStart {
  std::uintmax_t log_offset = 0;
  std::int64_t started_at = 0;
};
std::optional<TurnStart> recorded_turn_start(const std::filesystem::path& root, std::string_view window, pid_t pid);

// True when the process is a live headless agent turn of the agent, of our
// user: the process recorded for its turn (same start time), or, without
// that record, one whose command line asks for `--output-format
// stream-json` (an agent program may rewrite its command line, so the
// record comes first).
bool is_headless_turn_process(const std::filesystem::path& root, std::string_view window, pid_t pid);
// The pid of the agent's status "running:<pid>" when that process is a live
// headless turn of ours; nothing otherwise.
std::optional<pid_t> running_agent_pid(const std::filesystem::path& root, std::string_view window);

// The pid of the agent's last recorded turn while that process still runs,
// whatever the status says: a stopped turn lingers until it exits.
std::optional<pid_t> lingering_turn_pid(const std::filesystem::path& root, std::string_view window);

// How long a stopped turn has between SIGTERM and SIGKILL.
inline constexpr std::chrono::seconds kStopGrace{5};

// Stops the agent's running headless turn: its process group gets SIGTERM
// and the status becomes "done:stopped"; a turn still there after
// `kStopGrace` gets SIGKILL. A status naming no live turn of ours (stale,
// "running:0", "running:-1", another program) is left alone and nothing is
// signalled.
bool stop_agent(const std::filesystem::path& root, std::string_view window);

struct StoppedTurns {
  std::vector<std::string> stopped;        // windows whose turn ended
  std::vector<std::string> still_running;  // windows whose turn outlived even SIGKILL's wait
};
// Stops the running headless turns of these agents (as `stop_agent`) and
// waits up to `patience` for them to end; a turn still there then gets
// SIGKILL (its group) and as long again. A caller about to remove a
// worktree needs the agent gone first, not merely told to go.
StoppedTurns stop_agents_and_wait(const std::filesystem::path& root, const std::vector<std::string>& windows,
                                  std::chrono::milliseconds patience);

// `.conductor/run_mode` trimmed, the empty text when missing.
std::string read_run_mode(const std::filesystem::path& root);
base::Status write_run_mode(const std::filesystem::path& root, std::string_view mode);

struct ResultEvent {
  std::optional<std::string> session_id;
  double total_cost_usd = 0;
  std::int64_t duration_ms = 0;
};

// The first line of the output that is a JSON object with a `result` key or
// `type` "result".
std::optional<ResultEvent> find_result_event(std::string_view output);

struct AgentFailure {
  std::string message;
  int exit_code = 0;
  bool cvn_mcp_failed = false;
  bool model_error = false;
  std::string log_tail;  // the output's last 15 lines
};

// What a run's failure report says, or nothing when the run did not fail
// (exit 0, the MCP server connected, no model error).
std::optional<AgentFailure> agent_failure(std::string_view window, int exit_code, std::string_view output);

// Sends the failure report through the crash reporter (nothing when
// reporting is off or the run did not fail).
void report_agent_failure(std::string_view window, int exit_code, std::string_view output);

}  // namespace squad
