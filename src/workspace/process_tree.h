// The program tree a process runs: the process, everything it started, and
// everything of the terminal session it leads, each known by pid and start
// time, so a caller that ends a program can wait until none of it is left
// to write. A pid the system gives to another process in the meantime has
// another start time and is neither waited for nor signalled.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace workspace {

// Field 22 of /proc/<pid>/stat: when the process started, in clock ticks
// since boot; nothing when the process is gone.
std::optional<std::string> process_start_ticks(pid_t pid);

struct TrackedProcess {
  pid_t pid = 0;
  std::string start_ticks;
};

struct ProcessTree {
  pid_t root = 0;
  // The terminal session the root leads (a tmux pane's program leads one):
  // a process started into it later belongs to the tree too. 0 otherwise.
  pid_t session = 0;
  std::vector<TrackedProcess> members;  // the root first, then its descendants
};

// The tree of `root` as it stands now, our user's processes only; empty
// members when `root` is gone.
ProcessTree snapshot_process_tree(pid_t root);

// True while a member (same start time, not a zombie) or a process of the
// session is left.
bool process_tree_alive(const ProcessTree& tree);

// Sends `signal` to every process of the tree that is still there.
void signal_process_tree(const ProcessTree& tree, int signal);

// True when `pid` is this process or one of its ancestors: the terminal
// pane a command runs in, say.
bool is_self_or_ancestor(pid_t pid);

}  // namespace workspace
