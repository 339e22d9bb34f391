// See process_exit.h.
#include "base/process_exit.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <spdlog/spdlog.h>

namespace base {
namespace {

std::atomic<std::size_t> in_flight{0};

}  // namespace

BackgroundWork::BackgroundWork() { in_flight.fetch_add(1, std::memory_order_acq_rel); }

BackgroundWork::~BackgroundWork() {
  if (active_) in_flight.fetch_sub(1, std::memory_order_acq_rel);
}

std::size_t background_work_in_flight() { return in_flight.load(std::memory_order_acquire); }

void exit_process(int status) {
  if (background_work_in_flight() == 0) std::exit(status);
  // What the command wrote must still reach its reader; nothing else of
  // the normal exit may run under the background thread.
  try {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  } catch (...) {
  }
  std::fflush(nullptr);
  ::_exit(status);
}

}  // namespace base
