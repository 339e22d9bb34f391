// One headless turn of a squad agent: the Claude Code program in print mode
// in the agent's worktree, its stream-json output appended to the agent's
// run log, and a detached thread that waits for it and records the outcome
// (spend, the turn's meta record, a failure report, the final status).
//
// The agent program is the one child without a time-out: a turn runs until
// it ends or `stop_agent` ends it. One turn per agent at a time: a second
// start while the first runs is refused, so a turn's status, log bytes and
// cost are its own.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace squad {

// What the completion needs of a started turn.
struct HeadlessTurn {
  pid_t pid = -1;
  std::uintmax_t log_offset = 0;  // the size of the agent's log when the turn started
  std::filesystem::path root;     // the squad's main repository
  std::string window;
  std::int64_t started_at = 0;  // Unix seconds
};

// Starts a turn of the agent `window` with `message` (the task prompt when
// blank). Returns once the program runs, or the refusal or start error.
base::Status run_agent_headless(const std::filesystem::path& root, std::string_view window, std::string_view message);

// Waits for the turn's program and records what it did; run on the turn's
// own thread. Every failure inside is ignored.
void complete_headless_turn(const HeadlessTurn& turn);

// The agent's status once a turn that ended with nobody waiting for it
// (the dashboard that started it was closed, or killed) is settled from
// what its log holds: the spend and session of its result are recorded, so
// the budget counts it and the next turn resumes it, and the status says
// how it ended: "done:ended unseen" after a result, "failed:ended unseen
// (...)" after an error result or none. A turn still running, or settled,
// reads as its status file says; one whose record does not say where its
// log began reads "ended".
std::string settled_agent_status(const std::filesystem::path& root, std::string_view window);

// The prompt a turn gives the agent.
std::string headless_prompt(std::string_view window, std::string_view title, std::string_view message);

}  // namespace squad
