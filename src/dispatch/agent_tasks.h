// `cvn agent submit|status|list|health|worker`: the commands that work on
// the task records of the orchestrator `cvn agent start` keeps in the
// project (`.dedi-divur/wal/tasks.wal` under the current folder). `submit`
// appends a task for the started orchestrator to take in; `status` and
// `list` read the records; `health` runs the orchestrator's invariant,
// cascade, livelock and zombie checks over them (and with `--fix` releases
// orphaned and zombie tasks); `worker` claims ready tasks and runs each
// through the agent runner until interrupted.
//
// Without orchestrator state in the project every one of them says so and
// fails: nothing is created for them.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "cli/commands/agent_commands.h"

namespace main {

// The log of the orchestrator that `cvn agent start -p <project>` keeps,
// `<project>/.dedi-divur/wal/<log>`: a folder of the project cvn owns.
inline constexpr std::string_view kOrchestratorFolderName = ".dedi-divur";
inline constexpr std::string_view kOrchestratorLogFolder = "wal";
std::filesystem::path orchestrator_log_path(const std::filesystem::path& project);

// The current folder's orchestrator log, or the failure that says there is
// none (nothing is created).
base::Result<std::filesystem::path> existing_orchestrator_log();

base::Status submit_task(const cli::agent::Submit& command);
base::Status show_task_status(const cli::agent::Status& command);
base::Status list_tasks(const cli::agent::List& command);
base::Status check_task_health(const cli::agent::Health& command);
base::Status run_task_worker(const cli::agent::Worker& command);

}  // namespace main
