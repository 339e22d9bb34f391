// The processor time of one file's write whose class or struct fields
// change, on a store made beforehand of a real tree: such a write marks every
// recorded call routed through a field or a call's result due, and the
// writer is held all the while, so every edit behind it waits. Run:
// field_users_due_bench <store> <tree root> <./path/of/file.py or .c>
// [repetitions]. The store is written (a probe class is appended, and its
// fields change at each repetition), so give it a copy.
//
// Measured (a store of Python 3.11's standard library and 4,000 C files of
// Linux: 1.3 million edges, 323,702 recorded calls, 835 of them routed),
// ./pylib/__hello__.py (imported by no other file), median processor time
// of 18 writes, two runs each: 34.7 and 29.5 ms when every recorded call was
// read, 9.4 and 9.1 ms through the index of the routed ones.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "parse/file_graph.h"
#include "parse/parse_source_file.h"
#include "store/datalog_store.h"

namespace {

double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fmt::print(stderr, "usage: field_users_due_bench <store> <tree root> <./path/of/file.c or .py> [repetitions]\n");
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
    // Each write changes the probe struct's fields: one field, then two.
    const bool python = shown.ends_with(".py");
    const std::string source =
        text.str() + (python ? (i % 2 == 0 ? "\nclass FieldUsersProbe:\n    def __init__(self):\n        self.a = Path()\n"
                                           : "\nclass FieldUsersProbe:\n    def __init__(self):\n        self.a = Path()\n        self.b = Path()\n")
                             : (i % 2 == 0 ? "\nstruct field_users_probe { int a; };\n"
                                           : "\nstruct field_users_probe { int a; int b; };\n"));
    auto parsed = parser::parse_source_file(shown, source);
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
