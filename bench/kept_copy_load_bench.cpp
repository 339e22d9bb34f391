// How long a restarted server takes to put the copies of its kept copy
// file in place: the mapping, and the checks of the node list, the listing
// tables and the call graph that keep a damaged file from being trusted.
// Each step prints its wall time and the process's processor time, so a
// step bound by page faults of a cold file tells itself apart from one
// bound by its own work.
//
//   KEPT_COPY_LOAD_BENCH_FILE=<a navigation.copy> [KEPT_COPY_LOAD_BENCH_COLD=1] \
//     build/bench/kept_copy_load_bench
//
// The file is read for the stamp it was written for (its own). With
// KEPT_COPY_LOAD_BENCH_COLD the file's pages are first dropped from the
// system's cache, as after a day of other work on the machine. Without
// KEPT_COPY_LOAD_BENCH_FILE it does nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "mcp/call_graph.h"
#include "mcp/graph_snapshot_nodes.h"
#include "mcp/graph_tables.h"
#include "mcp/kept_copy_file.h"

#include "bench_timing.h"

namespace {

using bench_timing::processor_ms;

class Step {
 public:
  explicit Step(const char* name) : name_(name), began_(std::chrono::steady_clock::now()), cpu_(processor_ms()) {}
  ~Step() {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began_).count();
    std::printf("%-22s %8.1f ms wall %8.1f ms processor\n", name_, ms, processor_ms() - cpu_);
    std::fflush(stdout);
  }

 private:
  const char* name_;
  std::chrono::steady_clock::time_point began_;
  double cpu_;
};

// The stamp the file was written for: its second section, after the
// eight-byte mark and the format section (each section: the tag's and the
// data's sizes, then both, padded to eight bytes).
std::optional<std::string> written_stamp(const char* path) {
  std::ifstream file(path, std::ios::binary);
  auto padded = [](std::uint64_t size) { return size + (8 - size % 8) % 8; };
  file.seekg(8);
  std::string stamp;
  for (int section = 0; section < 2; ++section) {
    std::uint64_t sizes[2] = {0, 0};
    if (!file.read(reinterpret_cast<char*>(sizes), sizeof sizes) || sizes[0] > 256 || sizes[1] > 4096)
      return std::nullopt;
    file.seekg(static_cast<std::streamoff>(padded(sizes[0])), std::ios::cur);
    stamp.assign(sizes[1], '\0');
    if (!file.read(stamp.data(), static_cast<std::streamsize>(sizes[1]))) return std::nullopt;
    file.seekg(static_cast<std::streamoff>(padded(sizes[1]) - sizes[1]), std::ios::cur);
  }
  return stamp;
}

void drop_from_cache(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

void BM_KeptCopyLoad(benchmark::State& state) {
  const char* path = std::getenv("KEPT_COPY_LOAD_BENCH_FILE");
  for (auto _ : state) {
    if (path == nullptr) {
      state.SkipWithError("KEPT_COPY_LOAD_BENCH_FILE is not set");
      return;
    }
    const std::optional<std::string> stamp = written_stamp(path);
    if (!stamp) {
      state.SkipWithError("the file holds no stamp");
      return;
    }
    if (std::getenv("KEPT_COPY_LOAD_BENCH_COLD") != nullptr) drop_from_cache(path);
    const Step whole("whole load");
    std::shared_ptr<const mcp::KeptCopyReader> reader;
    {
      const Step step("opened");
      auto opened = mcp::KeptCopyReader::open(path, *stamp);
      if (!opened || !*opened) {
        state.SkipWithError(opened ? "not a copy of this program" : opened.error().one_line().c_str());
        return;
      }
      reader = std::move(*opened);
      reader->read_ahead();
    }
    std::shared_ptr<const mcp::SnapshotNodes> nodes;
    {
      const Step step("node list checked");
      auto loaded = mcp::SnapshotNodes::load(*reader);
      if (!loaded) {
        state.SkipWithError(loaded.error().one_line().c_str());
        return;
      }
      nodes = std::move(*loaded);
    }
    {
      const Step step("tables checked");
      auto loaded = mcp::GraphTables::load(*reader, nodes);
      if (!loaded) {
        state.SkipWithError(loaded.error().one_line().c_str());
        return;
      }
    }
    {
      const Step step("call graph checked");
      auto loaded = mcp::CallGraph::load(*reader, *nodes);
      if (!loaded) {
        state.SkipWithError(loaded.error().one_line().c_str());
        return;
      }
    }
  }
}
BENCHMARK(BM_KeptCopyLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
