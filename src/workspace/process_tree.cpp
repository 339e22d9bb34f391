/*
 * Reads /proc to find the processes of a program and to test or signal them later. A snapshot
 * follows parent links down from the root, then adds the rest of the session the root leads. The
 * later calls take that snapshot, read /proc again and compare start times, so a reused pid does
 * not count as a member. The ancestor test climbs the same parent links from this process.
 */
#include "workspace/process_tree.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/atomic_file.h"
#include "base/text.h"
#include "workspace/process_signals.h"

namespace workspace {
namespace {

struct ProcessStat {
  pid_t pid = 0;
  char state = '?';
  pid_t parent = 0;
  pid_t session = 0;
  std::string start_ticks;
};

// The fields are counted after the command name's ")", which may itself
// hold blanks and parentheses.
std::optional<ProcessStat> read_stat(pid_t pid) {
  auto stat = base::read_file(std::filesystem::path("/proc") / std::to_string(pid) / "stat");
  if (!stat) return std::nullopt;
  size_t close = stat->rfind(')');
  if (close == std::string::npos) return std::nullopt;
  auto fields = base::split_white_space(std::string_view(*stat).substr(close + 1));
  // The first word after the ")" is field 3, the state, so field n sits at index n - 3: the parent
  // (4) at 1, the session (6) at 3 and the start time (22) at 19, which is why twenty words are
  // needed.
  if (fields.size() < 20 || fields[0].empty()) return std::nullopt;
  auto parent = parse_pid(fields[1]);
  auto session = parse_pid(fields[3]);
  // parse_pid refuses 0, the parent of pid 1, so that field comes out as 0 through value_or.
  return ProcessStat{pid, fields[0][0], parent.value_or(0), session.value_or(0), std::string(fields[19])};
}

bool ours(pid_t pid) {
  struct stat info {};
  return ::stat((std::filesystem::path("/proc") / std::to_string(pid)).c_str(), &info) == 0 &&
         info.st_uid == ::getuid();
}

// Every process this user may see, as /proc lists them now.
std::vector<ProcessStat> all_processes() {
  std::vector<ProcessStat> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    auto pid = parse_pid(it->path().filename().string());
    if (!pid) continue;
    if (auto stat = read_stat(*pid)) found.push_back(std::move(*stat));
  }
  return found;
}

bool still_there(const TrackedProcess& process) {
  auto stat = read_stat(process.pid);
  return stat && stat->state != 'Z' && stat->start_ticks == process.start_ticks;
}

// The live processes of the session that are not members yet: started
// into it after the snapshot.
std::vector<TrackedProcess> newcomers(const ProcessTree& tree) {
  std::vector<TrackedProcess> found;
  // A session field that does not parse also reads as 0, so without this return such processes
  // would match a root that leads no session.
  if (tree.session == 0) return found;
  for (const auto& stat : all_processes()) {
    if (stat.session != tree.session || stat.state == 'Z' || !ours(stat.pid)) continue;
    bool known = std::any_of(tree.members.begin(), tree.members.end(),
                             [&](const TrackedProcess& member) { return member.pid == stat.pid; });
    if (!known) found.push_back({stat.pid, stat.start_ticks});
  }
  return found;
}

}  // namespace

std::optional<std::string> process_start_ticks(pid_t pid) {
  auto stat = read_stat(pid);
  if (!stat) return std::nullopt;
  return stat->start_ticks;
}

ProcessTree snapshot_process_tree(pid_t root) {
  ProcessTree tree;
  tree.root = root;
  auto top = read_stat(root);
  if (!top || top->state == 'Z' || !ours(root)) return tree;
  // A session leader's pid is the session id. A root with pid 500 in session 400 leaves this at 0,
  // and only its descendants are tracked.
  if (top->session == root) tree.session = root;
  std::multimap<pid_t, const ProcessStat*> children;
  auto everyone = all_processes();
  // The map points into everyone, so that vector must not change from here on.
  for (const auto& stat : everyone) children.emplace(stat.parent, &stat);
  tree.members.push_back({root, top->start_ticks});
  // Breadth first from the root; a process of the session that is no
  // descendant (its parent ended) still belongs.
  for (size_t next = 0; next < tree.members.size(); ++next) {
    // The push_back below can move the members in memory, so the loop keeps an index and iterators
    // into children, not into members.
    auto [from, to] = children.equal_range(tree.members[next].pid);
    for (auto it = from; it != to; ++it) {
      if (it->second->state != 'Z' && ours(it->second->pid))
        tree.members.push_back({it->second->pid, it->second->start_ticks});
    }
  }
  for (auto& stranger : newcomers(tree)) tree.members.push_back(std::move(stranger));
  return tree;
}

bool process_tree_alive(const ProcessTree& tree) {
  return std::any_of(tree.members.begin(), tree.members.end(), still_there) || !newcomers(tree).empty();
}

void signal_process_tree(const ProcessTree& tree, int signal) {
  for (const auto& member : tree.members) {
    if (still_there(member)) ::kill(member.pid, signal);
  }
  // This new scan also finds what joined the session since the snapshot; it leaves out member
  // pids, so none is signalled twice.
  for (const auto& newcomer : newcomers(tree)) ::kill(newcomer.pid, signal);
}

bool is_self_or_ancestor(pid_t pid) {
  if (pid <= 0) return false;
  pid_t at = ::getpid();
  // A chain is short; the bound only guards against a /proc that loops.
  for (int step = 0; step < 4096 && at > 0; ++step) {
    if (at == pid) return true;
    auto stat = read_stat(at);
    // Pid 1 has parent 0, which ends the loop.
    if (!stat || stat->parent == at) return false;
    at = stat->parent;
  }
  return false;
}

}  // namespace workspace
