// Session checkpoints: the record in `<root>/.cvn/checkpoint.json`, the git
// tag "checkpoint/{time}" that marks the commit a session reached, the
// automatic checkpoint the tool call pipeline runs once when a session
// passes its token limit, and the `cvn checkpoint` command.
//
// Everything here blocks on git child processes (explicit arguments, a
// time-out, the project root as working folder): callers on an async runtime
// run it on their blocking pool. No state is kept between calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace checkpoint {

// "checkpoint/2026-12-19T14-05" for 14:05 UTC on 19 December 2026.
std::string tag_name(std::chrono::system_clock::time_point now);

// RFC 3339 in UTC with the offset written "+00:00" and 0, 3, 6 or 9
// fraction digits.
std::string utc_timestamp(std::chrono::system_clock::time_point now);

// <parent>/{name}-session-{n}: the smallest n from 2 whose path is free.
std::filesystem::path session_worktree_path(const std::filesystem::path& root);

// Runs the `code_checkpoint` tool with the given arguments; true when it
// answered with success. The automatic checkpoint reaches the memory tools
// only through this.
using CheckpointTool = std::function<bool(const nlohmann::json& arguments)>;

// The text that replaces a tool's text once the session passed its token
// limit: saves the record through the tool, tags the commit, opens a
// session worktree beside the project, and puts the notice above `text`.
// Never fails; each failed step only changes its line of the notice.
std::string auto_session_checkpoint(const std::filesystem::path& root, std::uint64_t session_tokens,
                                    const CheckpointTool& save_with_tool, std::string_view text);

// Each session's own checkpoint, `.cvn/checkpoints/{session id}.json`
// beside the project's latest in `.cvn/checkpoint.json` (which the command
// below, the pre-compact hook and a session that saved none read): on a
// daemon, or with several servers on one project, one agent's save would
// otherwise replace the checkpoint another agent restores after its /clear.
std::filesystem::path session_checkpoint_file(std::string_view session_id);
// Sessions end without a word: all but the 32 most recently written go.
void drop_old_session_checkpoints(const std::filesystem::path& root);
// How many sessions' own checkpoints are kept.
std::size_t session_checkpoint_count(const std::filesystem::path& root);

// `cvn checkpoint {action}` for `project` ("." means the working folder).
// Prints its report on standard output. An action other than save, restore,
// status or list prints its usage line on standard error and ends the
// process with status 1.
base::Status run_checkpoint_command(std::string_view action, const std::filesystem::path& project);

}  // namespace checkpoint
