// Timing of one file's way through the watcher; see edit_trace.h.
#include "base/edit_trace.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <utility>

namespace edit_trace {

namespace {

struct Records {
  std::mutex mutex;
  std::vector<JobRecord> jobs;
  std::vector<Span> spans;
};

Records& records() {
  static Records kept;
  return kept;
}

thread_local const char* thread_label = "other";
thread_local std::optional<JobRecord> open_job;
thread_local int marks_held = 0;

}  // namespace

const char* stage_name(Stage stage) {
  static constexpr std::array<const char*, kStageCount> kNames = {
      "seen", "dispatched", "taken", "read", "parsed", "lock asked",
      "lock held", "begun", "written", "committed", "finished"};
  return kNames[static_cast<std::size_t>(stage)];
}

bool enabled() {
  static const bool on = std::getenv("CVN_EDIT_TRACE") != nullptr;
  return on;
}

Clock::time_point now_if_enabled() { return enabled() ? Clock::now() : Clock::time_point{}; }

void label_thread(const char* label) { thread_label = label; }

Job::Job(std::string key, Clock::time_point seen, Clock::time_point dispatched) {
  if (!enabled()) return;
  open_job.emplace(JobRecord{.key = std::move(key)});
  open_job->at[static_cast<std::size_t>(Stage::Seen)] = seen;
  open_job->at[static_cast<std::size_t>(Stage::Dispatched)] = dispatched;
  open_job->at[static_cast<std::size_t>(Stage::Taken)] = Clock::now();
  open_ = true;
}

Job::~Job() {
  if (!open_ || !open_job) return;
  open_job->at[static_cast<std::size_t>(Stage::Finished)] = Clock::now();
  Records& kept = records();
  std::lock_guard lock(kept.mutex);
  kept.jobs.push_back(std::move(*open_job));
  open_job.reset();
}

void mark(Stage stage) {
  if (open_job && marks_held == 0) open_job->at[static_cast<std::size_t>(stage)] = Clock::now();
}

MarksHeld::MarksHeld() { ++marks_held; }
MarksHeld::~MarksHeld() { --marks_held; }

namespace {

void keep_span(Span span) {
  Records& kept = records();
  std::lock_guard lock(kept.mutex);
  kept.spans.push_back(std::move(span));
}

}  // namespace

void note_span(const char* what, Clock::time_point from) {
  if (from == Clock::time_point{}) return;
  keep_span(Span{.what = what, .thread = thread_label, .from = from, .to = Clock::now()});
}

namespace {

// The calling thread's scheduler counts file, opened at its first span and
// read again from the start at every later one: opening it (a walk of
// /proc through the thread-self link) was most of a span's cost, twice a
// span, and a file job's write has dozens of spans, about 0.8 ms of the
// worker's processor time a job that the traced runs counted as the edit's.
class SchedstatFile {
 public:
  SchedstatFile() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
  ~SchedstatFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SchedstatFile(const SchedstatFile&) = delete;
  SchedstatFile& operator=(const SchedstatFile&) = delete;
  // (The file is made again from the counts at each read from offset 0.)
  ssize_t read(char* text, std::size_t size) const { return fd_ < 0 ? -1 : ::pread(fd_, text, size, 0); }

 private:
  int fd_;
};

}  // namespace

ThreadTimes thread_times() {
  rusage usage{};
  const long faults = ::getrusage(RUSAGE_THREAD, &usage) == 0 ? usage.ru_minflt + usage.ru_majflt : 0;
  // Linux's per-thread scheduler counts: "run_ns wait_ns slices".
  thread_local const SchedstatFile schedstat;
  char text[96];
  const ssize_t got = schedstat.read(text, sizeof text - 1);
  if (got <= 0) return {};
  text[got] = '\0';
  unsigned long long ran = 0, waited = 0;
  if (std::sscanf(text, "%llu %llu", &ran, &waited) != 2) return {};
  return {std::chrono::nanoseconds(ran), std::chrono::nanoseconds(waited), faults};
}

SpanScope::SpanScope(const char* what) : what_(what), from_(now_if_enabled()) {
  if (from_ != Clock::time_point{}) times_at_start_ = thread_times();
}

SpanScope::~SpanScope() {
  if (from_ == Clock::time_point{}) return;
  const ThreadTimes now = thread_times();
  keep_span(Span{.what = what_,
                 .thread = thread_label,
                 .from = from_,
                 .to = Clock::now(),
                 .ran = now.ran - times_at_start_.ran,
                 .waited = now.waited - times_at_start_.waited,
                 .page_faults = now.page_faults - times_at_start_.page_faults});
}

std::vector<JobRecord> take_jobs() {
  Records& kept = records();
  std::lock_guard lock(kept.mutex);
  return std::exchange(kept.jobs, {});
}

std::vector<Span> take_spans() {
  Records& kept = records();
  std::lock_guard lock(kept.mutex);
  return std::exchange(kept.spans, {});
}

}  // namespace edit_trace
