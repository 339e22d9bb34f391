// Overlapping work in a squad: two agents that changed the same file in
// their worktrees would conflict at merge. The scan compares every pair of
// agents, tells the group chat about a new overlap, pauses both agents with
// a conflict escalation (the human decides who goes on) and logs every
// overlap it sees, new or not. One master pass is the scan followed by the
// supervisor's look at each live agent window.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "conductor/master_supervisor.h"
#include "conductor/squad_routines.h"

namespace squad {

struct FileConflict {
  std::string a;  // the earlier agent in the roster
  std::string b;
  std::vector<std::string> files;  // sorted, without duplicates
  friend bool operator==(const FileConflict&, const FileConflict&) = default;
};

// "conflict: agents '<a>' and '<b>' are both editing <files joined by ", ">"
std::string conflict_text(const FileConflict& conflict);

// Every overlapping pair, in pair order; nothing is written.
std::vector<FileConflict> find_conflicts(const std::filesystem::path& root, const std::vector<SwarmAgent>& agents);

// Every overlapping pair, in pair order, with the chat notices, escalations
// and master-log lines written (failures ignored). Never fails.
std::vector<FileConflict> scan_conflicts(const std::filesystem::path& root, const std::vector<SwarmAgent>& agents);

// One supervisor poll: the conflict scan, then the supervisor pass of each
// agent whose window is live in the session. `answered` carries what
// earlier passes typed (none: every pass answers afresh).
void master_pass(const std::filesystem::path& root, std::string_view session, const std::vector<SwarmAgent>& agents,
                 master::AnsweredPrompts* answered = nullptr);

}  // namespace squad
