// One file of a store made beforehand written over and over, a variant of
// its text each time, and the processor time of each write: what a write
// that marks other files due costs while the writer is held. Shared by the
// benches of such marks; the store is written, so give it a copy.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"

namespace bench {

inline double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// argv: <store> <tree root> <./path/of/file> [repetitions]; `variant` gives
// the text of write `i` from the file's own text and its path.
inline int time_repeated_writes(int argc, char** argv, std::string_view usage,
                                const std::function<std::string(const std::string&, const std::string&, int)>& variant) {
  if (argc < 4) {
    fmt::print(stderr, "usage: {}\n", usage);
    return 2;
  }
  spdlog::set_level(spdlog::level::warn);
  const std::filesystem::path root = argv[2];
  const std::string shown = argv[3];
  const int repetitions = argc > 4 ? std::atoi(argv[4]) : 9;
  std::ifstream in(root / shown.substr(2));
  std::stringstream text;
  text << in.rdbuf();
  if (!in) {
    fmt::print(stderr, "cannot read {}\n", shown);
    return 1;
  }
  auto store = datalog_store::DatalogStore::open_migrating(argv[1]);
  if (!store) {
    fmt::print(stderr, "cannot open the store: {}\n", store.error().message());
    return 1;
  }
  std::vector<double> times;
  for (int i = 0; i < 2 * repetitions; ++i) {
    auto parsed = parser::parse_source_file(shown, variant(text.str(), shown, i));
    if (!parsed) {
      fmt::print(stderr, "cannot parse {}: {}\n", shown, parsed.error().message());
      return 1;
    }
    const graph::FileGraph file = graph::build_file_graph(*parsed);
    const double before = thread_cpu_ms();
    if (auto written = store->replace_file_graph(file); !written) {
      fmt::print(stderr, "cannot write {}: {}\n", shown, written.error().message());
      return 1;
    }
    times.push_back(thread_cpu_ms() - before);
  }
  std::sort(times.begin(), times.end());
  fmt::print("{}: {} writes, processor ms min {:.1f} median {:.1f} max {:.1f}\n", shown, times.size(), times.front(),
             times[times.size() / 2], times.back());
  return 0;
}

}  // namespace bench
