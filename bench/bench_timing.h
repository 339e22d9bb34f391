// Wall-clock timing shared by the benchmarks that time calls themselves
// (rather than through Google Benchmark's loop): elapsed milliseconds, the
// process's processor time and the percentiles of a set of samples.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench_timing {

using Clock = std::chrono::steady_clock;

inline double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time this process has used so far, user and system, in
// milliseconds: set beside the wall clock, it shows a step that waits.
inline double processor_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& at) { return at.tv_sec * 1e3 + at.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Figures {
  double p50 = 0;
  double p90 = 0;
  double max = 0;
};

// The nearest-rank percentiles of the samples; all zero for none.
inline Figures percentiles(std::vector<double> times) {
  if (times.empty()) return {};
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times[std::min(times.size() - 1, static_cast<size_t>(q * times.size()))]; };
  return {at(0.5), at(0.9), times.back()};
}

}  // namespace bench_timing
