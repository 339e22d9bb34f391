// Notes of the resident memory at named steps; see memory_probe.h.
#include "base/memory_probe.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <spdlog/spdlog.h>

namespace base {

bool memory_probe_on() {
  static const bool on = std::getenv("CVN_MEMORY_PROBE") != nullptr;
  return on;
}

void note_memory(std::string_view step) {
  if (!memory_probe_on()) return;
  std::ifstream status("/proc/self/status");
  std::uint64_t resident_kib = 0;
  std::uint64_t peak_kib = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) resident_kib = std::strtoull(line.c_str() + 6, nullptr, 10);
    else if (line.starts_with("VmHWM:")) peak_kib = std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  // The allocator's own counts: what is in use in its arenas, what lies
  // free there (resident until given back), and its blocks mapped one by one.
  const struct mallinfo2 counts = ::mallinfo2();
  spdlog::info("memory at {}: {} MB resident, peak {} MB; arenas {} MB in use, {} MB free; {} MB mapped", step,
               resident_kib / 1024, peak_kib / 1024, counts.uordblks >> 20, counts.fordblks >> 20,
               counts.hblkhd >> 20);
}

}  // namespace base
