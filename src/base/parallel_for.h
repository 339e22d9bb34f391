// Runs a job for every index of a range over a few threads, for work that
// is many independent pieces of the same kind (parsing the files of one
// command, say). The calling thread takes part; when no helper thread can
// be started it does everything itself. The job must be safe to run on
// several threads at once for different indices.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace base {

// Helpers start only from `min_parallel` indices on: below that the threads
// cost more than they save.
template <typename Job>
void for_each_index(std::size_t count, const Job& job, std::size_t max_threads = 8, std::size_t min_parallel = 8) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;) job(i);
  };
  std::vector<std::thread> helpers;
  if (count >= min_parallel) {
    const std::size_t threads = std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), max_threads);
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
}

}  // namespace base
