// Runs a job for every index of a range over a few threads, for work that
// is many independent pieces of the same kind (parsing the files of one
// command, building the graphs of a commit's files, checking the slices of
// a large array). The calling thread
// takes part; when no helper thread can be started it does everything
// itself. The job must be safe to run on several threads at once for
// different indices.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace base {

// One thread per `per_thread` indices, at most one per processor.
template <typename Job>
void for_each_index(std::size_t count, std::size_t per_thread, const Job& job) {
  const std::size_t cpus = std::max<unsigned>(std::thread::hardware_concurrency(), 1);
  const std::size_t threads = std::clamp<std::size_t>(count / std::max<std::size_t>(per_thread, 1), 1, cpus);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i);
  };
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
}

// Whether `holds(i)` for every index of [0, count), asked in slices of
// `per_slice` indices over a few threads (at most one per processor): the
// checks of a large mapped array, whose pages fault in as they are read,
// take a fraction of one thread's time. Slices stop soon after any index
// fails. `holds` must be safe to run on several threads at once.
template <typename Test>
bool every_index(std::size_t count, std::size_t per_slice, const Test& holds) {
  per_slice = std::max<std::size_t>(per_slice, 1);
  // How many indices a slice checks between looks at whether another failed.
  constexpr std::size_t kStretch = 1 << 14;
  std::atomic<bool> failed{false};
  for_each_index((count + per_slice - 1) / per_slice, 1, [&](std::size_t slice) {
    const std::size_t end = std::min(count, (slice + 1) * per_slice);
    for (std::size_t from = slice * per_slice; from < end; from += kStretch) {
      if (failed.load(std::memory_order_relaxed)) return;
      for (std::size_t i = from, stop = std::min(end, from + kStretch); i < stop; ++i)
        if (!holds(i)) {
          failed.store(true, std::memory_order_relaxed);
          return;
        }
    }
  });
  return !failed.load();
}

}  // namespace base
