// The merge dialog's slot, check thread and git probes; see merge_dialog.h.
#include "squad_ui/merge_dialog.h"

#include <charconv>
#include <thread>

#include "base/text.h"
#include "conductor/branch_routines.h"
#include "conductor/git_helpers.h"
#include "squad_ui/git_run.h"
#include "squad_ui/squad_ops.h"

namespace squad_tui {

// Both ends hold the same heap state through a shared_ptr, so the check thread and the dialog may
// go away in either order and the lock outlives whichever is left.
std::pair<GateSlot::Sender, GateSlot::Receiver> GateSlot::make() {
  auto state = std::make_shared<GateSlotState>();
  return {Sender(state), Receiver(state)};
}

// A moved-from Sender has no state, so the moves that carry it into the check thread do not close
// the slot. The one destroyed with the thread's callable does.
GateSlot::Sender::~Sender() {
  if (!state_) return;
  std::lock_guard guard(state_->lock);
  state_->sender_closed = true;
}

void GateSlot::Sender::send(GateAnswer answer) {
  if (!state_) return;
  std::lock_guard guard(state_->lock);
  if (state_->receiver_closed || state_->sender_closed || state_->answer) return;
  state_->answer = std::move(answer);
}

// Closes the slot held so far before taking over the other one, so a check that was replaced finds
// its receiver closed and its late answer is dropped.
GateSlot::Receiver& GateSlot::Receiver::operator=(Receiver&& other) noexcept {
  if (this != &other) {
    close();
    state_ = std::move(other.state_);
  }
  return *this;
}

GateSlot::Receiver::~Receiver() { close(); }

void GateSlot::Receiver::close() {
  if (!state_) return;
  std::lock_guard guard(state_->lock);
  state_->receiver_closed = true;
  state_->answer.reset();
}

std::optional<GateAnswer> GateSlot::Receiver::try_take() {
  if (!state_) return std::nullopt;
  std::lock_guard guard(state_->lock);
  if (!state_->answer) return std::nullopt;
  auto answer = std::move(*state_->answer);
  // Moving the value out leaves the optional engaged. Without this reset a second take would
  // return an emptied answer and sender_gone would stay false.
  state_->answer.reset();
  return answer;
}

bool GateSlot::Receiver::sender_gone() const {
  if (!state_) return true;
  std::lock_guard guard(state_->lock);
  // A waiting answer counts as not gone: the thread may send and end between a poll's try_take and
  // this call, and a later poll can still collect the answer.
  return state_->sender_closed && !state_->answer;
}

std::uint64_t ahead_count(const std::filesystem::path& repo, const std::string& base, const std::string& head) {
  auto run = git_run(repo, {"rev-list", "--count", base + ".." + head});
  if (!run.ok()) return 0;
  std::string_view text = base::trim_white_space(run.out);
  // from_chars accepts no leading plus sign.
  if (text.starts_with('+')) text.remove_prefix(1);
  std::uint64_t count = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // The whole text must be a number: "12" gives 12, while "12x" stops early and gives 0, as does a
  // value too large for 64 bits.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return count;
}

std::optional<std::uint64_t> merge_tree_conflicts(const std::filesystem::path& repo, const std::string& base,
                                                  const std::string& head) {
  auto run = git_run(repo, {"merge-tree", "--write-tree", "--name-only", base, head});
  if (run.ok()) return std::nullopt;
  // When git could not be started nothing is known about the merge, so it is reported as one
  // conflict, which makes the dialog refuse to merge.
  if (!run.started) return 1;
  // The tree id, the conflicting files, a blank line, then git's messages
  // about each conflict: only the file list counts, or one conflicting file
  // would show as three.
  auto lines = conductor::split_git_lines(run.out);
  std::uint64_t count = 0;
  // Index 0 is the tree id. Output of id, a.cpp, b.cpp, blank, messages counts 2; a failure that
  // printed nothing counts 0 and is raised to 1 below.
  for (size_t i = 1; i < lines.size(); ++i) {
    if (base::trim_white_space(lines[i]).empty()) break;
    ++count;
  }
  return std::max<std::uint64_t>(count, 1);
}

std::optional<std::string> current_branch(const std::filesystem::path& folder) {
  return conductor::current_branch(folder);
}

void MergeDialog::set_target(const std::filesystem::path& root, int which) {
  bool to_current = which == 1;
  if (into_current == to_current) return;
  const std::string& chosen = to_current ? current_branch : default_branch;
  ahead = ahead_count(root, chosen, branch);
  conflict_files = merge_tree_conflicts(root, chosen, branch);
  // Must change before start_check, which picks its base through target(). An override armed for
  // the old target does not carry over to the new one.
  into_current = to_current;
  override_armed = false;
  start_check(root);
}

void MergeDialog::start_check(const std::filesystem::path& root) {
  auto [sender, receiver] = GateSlot::make();
  // The check indexes both sides and may take long; it runs on a thread
  // the dashboard never waits for, with copies of everything it reads.
  auto check = squad_ops().semantic_conflicts;
  std::thread([check = std::move(check), root = root, base = target(), head = branch,
               tx = std::move(sender)]() mutable {
    // An exception leaving a thread's function would end the whole program, so everything thrown
    // by the check is caught here.
    try {
      auto report = check(root, base, head);
      if (report) {
        std::optional<std::string> reason;
        if (!report->conflicts.empty()) reason = report->conflicts.front().reason;
        tx.send(GateAnswer(std::in_place_index<0>, report->conflicts.size(), std::move(reason)));
      } else {
        tx.send(GateAnswer(std::in_place_index<1>, report.error().one_line()));
      }
    } catch (...) {
      // The sender closes unanswered: the dialog shows "gate task ended".
    }
  }).detach();
  // If a receiver from an earlier check is still held, this assignment closes its slot, so an old
  // answer cannot be taken for the new one.
  gate_rx = std::move(receiver);
  gate = GateRunning{};
  gate_rounds = 0;
}

void MergeDialog::poll_check() {
  if (!std::holds_alternative<GateRunning>(gate) || !gate_rx) return;
  if (auto answer = gate_rx->try_take()) {
    gate_rx.reset();
    if (auto* pair = std::get_if<0>(&*answer)) {
      if (pair->first == 0)
        gate = GateClean{};
      else
        gate = GateConflicts{pair->first, pair->second.value_or("")};
    } else {
      gate = GateUnavailable{std::get<1>(*answer)};
    }
    return;
  }
  if (gate_rx->sender_gone()) {
    gate = GateUnavailable{"gate task ended"};
    return;
  }
  // The limit counts calls, not time: the 50th pass without an answer gives up. The gate is then
  // no longer GateRunning, so later polls return at once and a late answer is not read.
  if (++gate_rounds >= kGateRoundLimit) gate = GateUnavailable{"timed out"};
}

// The gate keeps its last state. If that is GateRunning, poll_check still returns early because
// there is no receiver left.
void MergeDialog::drop() {
  gate_rx.reset();
  result_lines.reset();
}

}  // namespace squad_tui
