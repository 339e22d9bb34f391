// Whole-relation scans that pause for other work of the process. A
// restarted server reads every node and edge of its graph in the background
// (tens of seconds on eight threads on a tree of ten million nodes) while
// its first calls read the few rows they answer from; on a loaded machine
// those reads got a small share of the processor and the disk beside the
// scan, and a call that needs a second alone took several. A thread that
// holds a ScansPause scope has the hook called every few hundred rows of
// each scan it runs (scan_text_columns, scan_columns and the pieces of
// scan_columns_in_pieces, on whichever thread scans them), and the hook
// waits there while the other work goes first.
//
// Unlike ReadsGiveWay (reads_give_way.h), the hook runs inside a statement:
// each of these scans holds one read transaction from its start to its end
// anyway, so a pause keeps no snapshot the scan would not keep; it only
// keeps it longer, which is why the hook must return soon (a bounded
// wait) and must not use the store itself.
//
// Threads: a scope belongs to the thread that made it; a scan in pieces
// hands its hook to the threads it starts.
#pragma once

#include <cstddef>
#include <functional>

namespace datalog {

using ScanPause = std::function<void()>;

class ScansPause {
 public:
  // Nothing is installed for a null or empty hook (an outer one stays).
  explicit ScansPause(const ScanPause* pause);
  ~ScansPause();
  ScansPause(const ScansPause&) = delete;
  ScansPause& operator=(const ScansPause&) = delete;

 private:
  const ScanPause* previous_;
};

// The calling thread's hook, or null.
const ScanPause* current_scan_pause();

// Counts a scan's rows and calls the thread's hook, if any, every
// kRowsBetweenPauses of them. Made on the thread that steps the scan.
class ScanPausePoint {
 public:
  static constexpr std::size_t kRowsBetweenPauses = 512;

  ScanPausePoint() : pause_(current_scan_pause()) {}
  void row() {
    if (pause_ != nullptr && ++rows_ % kRowsBetweenPauses == 0) (*pause_)();
  }

 private:
  const ScanPause* pause_;
  std::size_t rows_ = 0;
};

}  // namespace datalog
