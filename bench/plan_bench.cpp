// Speed target of claim expansion: one wildcard pattern over a large tree
// against `find` listing the same tree's regular files (target: within
// 1.5x, warm cache). A pattern of many stars against long names is one of
// the cases, since a naive backtracking matcher is exponential on it.
//
// Usage: plan_bench [FOLDER]
// FOLDER (a large tree such as the Linux sources) is read in place and
// never written; without it a generated tree of 20000 files is used.
// Prints p50 in ms over a few runs and the ratios.
//
// Figures on the Linux 6.1 sources (warm cache, a shared machine under a
// parallel build): find -type f 152 ms; **/*.c 208 ms (32006 files, 1.37x);
// **/*a*a*a*a*a*a*b 201 ms (1.32x); **/Makefile 198 ms (2784 files, 1.30x).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/process.h"
#include "plan/claims.h"

namespace {

namespace fs = std::filesystem;

double p50_ms(const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    auto start = std::chrono::steady_clock::now();
    run();
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

fs::path generated_tree() {
  fs::path root = fs::temp_directory_path() / fmt::format("cvn-plan-bench-{}", ::getpid());
  for (int d = 0; d < 200; ++d) {
    fs::path folder = root / fmt::format("dir{}/sub{}", d % 20, d);
    fs::create_directories(folder);
    for (int f = 0; f < 100; ++f)
      std::ofstream(folder / fmt::format("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_{}_{}.c", d, f)) << "x";
  }
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  const bool generated = argc < 2;
  const fs::path root = generated ? generated_tree() : fs::path(argv[1]);
  const double find_ms = p50_ms([&] {
    base::ProcessRequest request{.argv = {"find", root.string(), "-type", "f"}};
    request.timeout = std::chrono::minutes(5);
    (void)base::run_process(request);
  });
  fmt::print("find -type f: {:.1f} ms\n", find_ms);
  for (const char* pattern : {"**/*.c", "**/*a*a*a*a*a*a*b", "**/Makefile"}) {
    size_t matched = 0;
    const double ms = p50_ms([&] {
      auto out = plan::expand_claimed_globs(root, pattern);
      matched = out ? out->size() : 0;
    });
    fmt::print("{}: {:.1f} ms, {} files, ratio {:.2f} (target 1.5)\n", pattern, ms, matched, ms / find_ms);
  }
  if (generated) fs::remove_all(root);
  return 0;
}
