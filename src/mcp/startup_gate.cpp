// The start-up gate; see startup_gate.h.
#include "mcp/startup_gate.h"

#include <algorithm>

namespace mcp {

void StartupGate::close(std::shared_ptr<const indexing::IndexProgress> progress, bool stored_graph,
                        std::uint64_t files_last_seen) {
  std::lock_guard lock(mutex_);
  open_ = false;
  closed_at_ = Clock::now();
  progress_ = std::move(progress);
  stored_graph_ = stored_graph;
  files_last_seen_ = stored_graph ? files_last_seen : 0;
}

void StartupGate::open() {
  {
    std::lock_guard lock(mutex_);
    if (!open_) {
      // What the index told last is what the hand-over's answers tell.
      if (progress_) last_reading_ = progress_->read();
      handing_over_ = hand_over_expected_ && !stored_graph_;
      opened_at_ = Clock::now();
    }
    hand_over_expected_ = false;
    open_ = true;
  }
  changed_.notify_all();
}

void StartupGate::expect_hand_over() {
  std::lock_guard lock(mutex_);
  if (!open_) hand_over_expected_ = true;
}

void StartupGate::end_hand_over() {
  {
    std::lock_guard lock(mutex_);
    hand_over_expected_ = false;
    handing_over_ = false;
  }
  changed_.notify_all();
}

std::optional<indexing::IndexProgress::Reading> StartupGate::hand_over() const {
  std::lock_guard lock(mutex_);
  if (!open_ || !handing_over_ || Clock::now() - opened_at_ > kLongestHandOver) return std::nullopt;
  return last_reading_;
}

bool StartupGate::wait_hand_over_until(Clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  auto over = [&] { return !handing_over_ || Clock::now() - opened_at_ > kLongestHandOver; };
  if (deadline == Clock::time_point::max()) deadline = opened_at_ + kLongestHandOver;
  return changed_.wait_until(lock, deadline, over) || over();
}

void StartupGate::note_index_failure(std::string reason) {
  std::lock_guard lock(mutex_);
  index_failure_ = std::move(reason);
}

std::optional<std::string> StartupGate::index_failure() const {
  std::lock_guard lock(mutex_);
  return index_failure_;
}

bool StartupGate::is_open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool StartupGate::wait_until(Clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  auto opened = [&] { return open_; };
  // A far deadline would overflow the clock's arithmetic inside the wait.
  if (deadline == Clock::time_point::max()) {
    changed_.wait(lock, opened);
    return true;
  }
  return changed_.wait_until(lock, deadline, opened);
}

namespace {

// How often the waiting call looks at the work's pace.
constexpr auto kPaceLook = std::chrono::milliseconds(20);
// A step's pace is trusted once it has counted this many files or run
// this long: its first files say little of the rest, but a walk that has
// found a handful in a tenth of the wait (the Linux tree's walk spends its
// first second in Documentation/, which holds almost no source) will not
// end within the wait.
constexpr std::uint64_t kPaceEvidence = 64;
constexpr auto kPaceEvidenceTime = std::chrono::milliseconds(100);

bool outlasts(const std::optional<indexing::IndexProgress::Pace>& pace, StartupGate::Clock::time_point now,
              StartupGate::Clock::time_point deadline) {
  if (!pace || pace->done >= pace->total || now <= pace->since) return false;
  if (pace->done < kPaceEvidence && now - pace->since < kPaceEvidenceTime) return false;
  const double elapsed = std::chrono::duration<double>(now - pace->since).count();
  const double whole =
      elapsed * static_cast<double>(pace->total) / static_cast<double>(std::max<std::uint64_t>(pace->done, 1));
  return pace->since + std::chrono::duration_cast<StartupGate::Clock::duration>(std::chrono::duration<double>(whole)) >
         deadline;
}

}  // namespace

bool StartupGate::wait_unless_outlasting(Clock::time_point deadline) const {
  {
    // Before the work's first pace is seen (the early watch runs ahead of
    // the walk, and the walk's first tenth of a second says little), a
    // tree this large has already told how long its look takes.
    std::lock_guard lock(mutex_);
    if (open_) return true;
    if (files_last_seen_ >= kFilesOutlastingTheWait) return false;
  }
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return is_open();
    if (wait_until(std::min(deadline, now + kPaceLook))) return true;
    std::shared_ptr<const indexing::IndexProgress> progress;
    {
      std::lock_guard lock(mutex_);
      if (open_) return true;
      progress = progress_;
    }
    if (progress && outlasts(progress->pace(), Clock::now(), deadline)) return false;
  }
}

bool StartupGate::known_to_outlast_a_call() const {
  std::lock_guard lock(mutex_);
  return !open_ && files_last_seen_ >= kFilesOutlastingTheWait;
}

std::uint64_t StartupGate::files_last_seen() const {
  std::lock_guard lock(mutex_);
  return files_last_seen_;
}

bool StartupGate::serves_stored_graph() const {
  std::lock_guard lock(mutex_);
  return !open_ && stored_graph_;
}

StartupGate::Clock::time_point StartupGate::closed_at() const {
  std::lock_guard lock(mutex_);
  return closed_at_;
}

std::optional<indexing::IndexProgress::Reading> StartupGate::progress() const {
  std::lock_guard lock(mutex_);
  if (open_) return std::nullopt;
  return progress_ ? progress_->read() : indexing::IndexProgress::Reading{};
}

std::optional<indexing::IndexProgress::Pace> StartupGate::pace() const {
  std::lock_guard lock(mutex_);
  if (open_ || !progress_) return std::nullopt;
  return progress_->pace();
}

}  // namespace mcp
