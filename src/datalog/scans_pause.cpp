// Scans that pause for other work; see scans_pause.h.
#include "datalog/scans_pause.h"

namespace datalog {

namespace {

thread_local const ScanPause* installed = nullptr;

}  // namespace

ScansPause::ScansPause(const ScanPause* pause) : previous_(installed) {
  if (pause != nullptr && *pause) installed = pause;
}

ScansPause::~ScansPause() { installed = previous_; }

const ScanPause* current_scan_pause() { return installed; }

}  // namespace datalog
