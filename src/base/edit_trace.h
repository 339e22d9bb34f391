// Timing of one file's way through the watcher: the moments a changed
// file's job passes (event seen, handed to a worker, read, parsed, the
// store's write lock asked for and held, written, committed), and the
// write transactions that held the store's writer meanwhile. Off unless
// CVN_EDIT_TRACE is set in the environment (read once, at the first use):
// then a bench (watch_bench) takes the records and says where the slow
// edits spent their time. Off, a mark is one test of a thread-local
// pointer and the clock is never read.
//
// Threads: a job's record belongs to the thread that opened it (marks from
// other threads never reach it); taking the records is safe from any
// thread.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace edit_trace {

using Clock = std::chrono::steady_clock;

// In the order a job passes them. Seen and Dispatched are stamped on the
// event by the threads that handle it before a worker takes it.
enum class Stage : std::size_t {
  Seen,        // the file-system event reached the handler
  Dispatched,  // the router put it on a worker's queue
  Taken,       // the worker began the job
  Read,        // the file's text read (the structure cache noted first)
  Parsed,      // its graph built, the file passes run
  LockAsked,   // the store's writer asked for
  LockHeld,    // the writer's mutex held
  Begun,       // the write transaction begun (SQLite's write lock)
  Written,     // every statement of the file's write run
  Committed,   // the transaction committed: readers see it from here
  Finished,    // the job's work after the commit done
};
inline constexpr std::size_t kStageCount = static_cast<std::size_t>(Stage::Finished) + 1;
const char* stage_name(Stage stage);

struct JobRecord {
  std::string key;
  // Zero where the job never reached the stage (a file left unchanged).
  std::array<Clock::time_point, kStageCount> at{};
};

// A piece of work beside the jobs, begin to end, with the label of the
// thread that ran it.
struct Span {
  std::string what;
  std::string thread;
  Clock::time_point from;
  Clock::time_point to;
  // For a SpanScope's span: the thread's time on a processor and its time
  // ready to run but waiting for one (the scheduler's own counts), so that
  // a step slower than alone tells processor contention apart from slower
  // work. Zero where the system keeps no such counts.
  std::chrono::nanoseconds ran{};
  std::chrono::nanoseconds waited{};
  long page_faults = 0;
};

bool enabled();
// The time now when tracing, else the zero time point (the clock unread).
Clock::time_point now_if_enabled();

// Names the calling thread in the spans it records ("file worker",
// "resolver"); the text must outlive the thread (a literal).
void label_thread(const char* label);

// One job of the calling thread, from its construction (Taken) to its end
// (Finished), when it goes to the records. Does nothing when off.
class Job {
 public:
  Job(std::string key, Clock::time_point seen, Clock::time_point dispatched);
  ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

 private:
  bool open_ = false;
};

// Marks the stage of the calling thread's open job, if any (and no
// MarksHeld of the thread is alive).
void mark(Stage stage);

// While alive, the calling thread's marks leave its job's stages as they
// are: a second write of the job, after the one that made the edit visible,
// keeps that one's moments.
class MarksHeld {
 public:
  MarksHeld();
  ~MarksHeld();
  MarksHeld(const MarksHeld&) = delete;
  MarksHeld& operator=(const MarksHeld&) = delete;
};

// Notes work of the calling thread (`what`, a literal) that ran from
// `from` until now; nothing when `from` is the zero time point (tracing
// was off when it began).
void note_span(const char* what, Clock::time_point from);

// The calling thread's scheduler counts so far (zero when the system
// keeps none): time run, time waited ready to run.
struct ThreadTimes {
  std::chrono::nanoseconds ran{};
  std::chrono::nanoseconds waited{};
  // Pages the thread touched for the first time (fresh memory from the
  // system, or a file's page mapped in).
  long page_faults = 0;
};
ThreadTimes thread_times();

// A span from its construction to its end, with the thread's time run and
// waited meanwhile.
class SpanScope {
 public:
  explicit SpanScope(const char* what);
  ~SpanScope();
  SpanScope(const SpanScope&) = delete;
  SpanScope& operator=(const SpanScope&) = delete;

 private:
  const char* what_;
  Clock::time_point from_;
  ThreadTimes times_at_start_;
};

// The records so far, emptied.
std::vector<JobRecord> take_jobs();
std::vector<Span> take_spans();

}  // namespace edit_trace
