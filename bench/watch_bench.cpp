// Watch latency: one file edited while the watch loop runs, and the time
// from the write until a graph query sees the file's new symbol. Target:
// within 300 ms.
//
//   watch_bench [FILES] [EDITS]     (defaults 500 files, 40 edits)
//
// A synthetic Python project of FILES files (each a few functions that
// call one another) is indexed through the loop first; then EDITS times one
// file is rewritten with a new function name, and the bench polls the
// graph for that function's node. Real inotify, the embedded store on disk,
// a temporary project and cache root. Prints the median, 90th percentile
// and worst latency.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "backend/backend.h"
#include "backend/embedded_graph_store.h"
#include "index/watch/watch_loop.h"
#include "parse/file_graph.h"
#include "store/datalog_store.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string module_text(std::size_t file, const std::string& first_name) {
  std::string text = fmt::format("def {}(x):\n    return helper_{}(x) + 1\n\n", first_name, file);
  for (int i = 0; i < 8; ++i)
    text += fmt::format("def helper_{}_{}(x):\n    y = x * {}\n    return y + {}\n\n", file, i, i, i);
  text += fmt::format("def helper_{}(x):\n    return helper_{}_0(x)\n", file, file);
  return text;
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool has_node(const backend::Backend& backend, const std::string& id) {
  auto* store = backend.embedded_store();
  auto meta = store->get_symbol_meta(id);
  return meta && meta->has_value();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  std::size_t edits = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 40;
  spdlog::set_level(spdlog::level::warn);

  fs::path scratch = fs::temp_directory_path() / fmt::format("cvn-watch-bench-{}", ::getpid());
  fs::path root = scratch / "project";
  fs::create_directories(root / "src");
  ::setenv("CVN_CACHE_ROOT", (scratch / "cache").c_str(), 1);
  ::setenv("CV_EMBED_AUTO", "false", 1);
  for (std::size_t i = 0; i < files; ++i)
    write_text(root / "src" / fmt::format("m{}.py", i), module_text(i, fmt::format("entry_{}", i)));

  auto store = datalog_store::DatalogStore::open_migrating(scratch / "graph.datalog");
  if (!store) {
    fmt::print(stderr, "cannot open the store: {}\n", store.error().message());
    return 1;
  }
  auto backend = std::make_shared<const backend::Backend>(std::make_unique<backend::EmbeddedGraphStore>(*store));
  auto start = Clock::now();
  auto loop = watcher::WatchLoop::start(
      watcher::WatchInputs{.config = backend::WatchConfig{.root = root}, .backend = backend});
  if (!loop) {
    fmt::print(stderr, "cannot start the watch loop: {}\n", loop.error().message());
    return 1;
  }
  std::string last_first = graph::node_id(fmt::format("./src/m{}.py", files - 1), parser::NodeKind::Function,
                                          fmt::format("entry_{}", files - 1));
  while (!has_node(*backend, last_first)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Let the first pass's remaining jobs and the idle resolvers settle.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  double initial = std::chrono::duration<double>(Clock::now() - start).count() - 6;
  fmt::print("initial index of {} files through the watch loop: about {:.2f} s\n", files, initial);

  std::vector<double> latencies;
  for (std::size_t round = 0; round < edits; ++round) {
    std::size_t file = (round * 7919) % files;
    std::string name = fmt::format("edited_{}_{}", file, round);
    std::string key = fmt::format("./src/m{}.py", file);
    std::string id = graph::node_id(key, parser::NodeKind::Function, name);
    auto written = Clock::now();
    write_text(root / "src" / fmt::format("m{}.py", file), module_text(file, name));
    while (!has_node(*backend, id)) {
      if (Clock::now() - written > std::chrono::seconds(10)) {
        fmt::print(stderr, "edit {} never became visible\n", round);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  (void)(*loop)->stop();

  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double fraction) { return latencies[static_cast<std::size_t>(fraction * (latencies.size() - 1))]; };
  fmt::print("edit to visible in the graph ({} edits, {} files watched): median {:.1f} ms, p90 {:.1f} ms, "
             "worst {:.1f} ms (target 300 ms)\n",
             latencies.size(), files, at(0.5), at(0.9), latencies.back());
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
