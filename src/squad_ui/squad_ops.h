// The squad routines the dashboard calls, gathered in one table so that
// the dashboard names each of them once and a test can put a fake in place
// of one entry (a headless run that refuses, a gate that never answers)
// while the others stay real. `squad_ops()` starts filled with the real
// routines; tests change entries and put them back with `ScopedSquadOps`.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "conductor/conductor_records.h"
#include "conductor/escalation.h"
#include "conductor/squad_routines.h"

namespace squad_tui {

// What the squad's tmux session shows of its agents.
struct SessionWindows {
  bool live = false;  // the session runs
  // The windows whose program still runs; nothing when the session is down
  // or lists no window (which tells nothing of its agents).
  std::optional<std::vector<std::string>> open;
};

struct SquadOps {
  // The roster; an error when the file is there but does not read, so that
  // the dashboard keeps the agents of the last good reading.
  std::function<base::Result<squad::Swarm>(const std::filesystem::path& root)> load_swarm;
  std::function<std::vector<squad::Escalation>(const std::filesystem::path& root)> open_escalations;
  std::function<bool(const std::filesystem::path& root)> default_is_master;
  std::function<std::string(const std::filesystem::path& root)> read_run_mode;
  std::function<base::Status(const std::filesystem::path& root, std::string_view mode)> write_run_mode;
  std::function<SessionWindows(std::string_view session)> session_windows;
  // The agent's status as it stands now, a turn that ended unseen settled
  // first (squad::settled_agent_status).
  std::function<std::string(const std::filesystem::path& root, std::string_view window)> read_agent_status;
  // Starts one headless turn and returns once the agent program runs.
  std::function<base::Status(const std::filesystem::path& root, std::string_view window,
                             std::optional<std::string> message)>
      run_agent_headless;
  // Whether a running turn was signalled.
  std::function<bool(const std::filesystem::path& root, std::string_view window)> stop_agent;
  std::function<base::Status(const std::filesystem::path& root, std::string_view window)> remove_agent;
  // The program `cvn squad add` runs as: the running executable (a test
  // process puts the built cvn here, never itself).
  std::function<std::optional<std::filesystem::path>()> own_program;
  std::function<std::optional<std::string>()> cached_newer_version;
  std::function<void()> spawn_update_check;
  // The semantic pre-merge check of `head` against `base`; blocks while it
  // indexes both sides, so the dashboard runs it on a thread of its own.
  std::function<base::Result<conductor::SemanticConflictReport>(const std::filesystem::path& root,
                                                                const std::string& base, const std::string& head)>
      semantic_conflicts;
};

// The process-wide table, filled with the real routines on first use.
SquadOps& squad_ops();
SquadOps real_squad_ops();

// Restores the whole table when it goes out of scope.
class ScopedSquadOps {
 public:
  ScopedSquadOps() : saved_(squad_ops()) {}
  ~ScopedSquadOps() { squad_ops() = saved_; }
  ScopedSquadOps(const ScopedSquadOps&) = delete;
  ScopedSquadOps& operator=(const ScopedSquadOps&) = delete;

 private:
  SquadOps saved_;
};

// `<root>/.conductor/agents/<window>.log`, the agent's headless run log;
// the empty path (a log that is not there) when a link lies on the way, so
// the dashboard never shows a file it leads to.
std::filesystem::path run_log_path(const std::filesystem::path& root, std::string_view window);

}  // namespace squad_tui
