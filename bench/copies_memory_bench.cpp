// Where a server's memory goes when it builds the navigation tools' copies
// of an indexed project from its store: the node list read whole, its name
// lookups, the listing tables with their edges, then the call graph, in the
// order the hand-over after a start-up index builds them. After each step
// it prints the process's resident size and its peak since the step began
// (the peak is reset before each step), and for the node list what its
// texts and records take.
//
//   CVN_CACHE_ROOT=<cache root of an indexed project> COPIES_MEMORY_BENCH_PROJECT=<project root> \
//     build/bench/copies_memory_bench
//
// Without COPIES_MEMORY_BENCH_PROJECT it does nothing.
//
// On the Linux 6.1 graph (10.45M nodes, 13.63M edges; the node list's ids
// take 723 MiB, 72.6 bytes a node, its names 119 MiB; load 17-27), peak of
// each step (MiB of VmHWM; the build before had no page returns between
// the steps, so it is shown as the same order run without them):
//                        before   after
//   node list read       2,803    1,538   (the store's pages read in too)
//   name lookups         2,203    1,593
//   tables with edges    2,747    2,058
//   call graph           2,719    2,106
//   held at the end      2,091    1,791   (before: once trimmed)
// The read had held each piece's rows in vectors grown by doubling and
// then copied them whole into the list: about twice the rows at its peak.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "backend/backend.h"
#include "mcp/call_graph.h"
#include "mcp/graph_snapshot.h"
#include "mcp/graph_snapshot_nodes.h"
#include "mcp/graph_tables.h"

namespace {

struct Memory {
  double rss_mib = 0;
  double hwm_mib = 0;
};

Memory memory_now() {
  Memory memory;
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    double kib = 0;
    if (key == "VmRSS:" && status >> kib) memory.rss_mib = kib / 1024;
    if (key == "VmHWM:" && status >> kib) memory.hwm_mib = kib / 1024;
  }
  return memory;
}

// The peak then counts from the resident size of now.
void reset_peak() {
  const int fd = ::open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) return;
  (void)!::write(fd, "5", 1);
  ::close(fd);
}

// Each step begins with the freed pages of the one before given back, as
// the server's build of its copies does.
class Step {
 public:
  explicit Step(const char* name) : name_(name) {
    ::malloc_trim(0);
    began_ = std::chrono::steady_clock::now();
    before_ = memory_now();
    reset_peak();
  }
  ~Step() {
    const Memory after = memory_now();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began_).count();
    std::printf("%-26s %9.0f ms  rss %7.0f -> %7.0f MiB  peak %7.0f MiB (+%.0f)\n", name_, ms, before_.rss_mib,
                after.rss_mib, after.hwm_mib, after.hwm_mib - before_.rss_mib);
    std::fflush(stdout);
  }

 private:
  const char* name_;
  std::chrono::steady_clock::time_point began_;
  Memory before_;
};

void print_node_list_texts(const mcp::SnapshotNodes& nodes) {
  std::size_t id_bytes = 0, name_bytes = 0, path_bytes = 0;
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const mcp::KeptNode node = nodes.node(index);
    id_bytes += node.id.size();
    name_bytes += node.name.size();
  }
  for (std::size_t file = 0; file < nodes.file_count(); ++file) path_bytes += nodes.file_path(file).size();
  for (std::size_t index = 0; index < nodes.size(); index += nodes.size() / 12 + 1) {
    const mcp::KeptNode node = nodes.node(index);
    std::printf("  %.*s | %.*s | %.*s | %.*s\n", static_cast<int>(node.id.size()), node.id.data(),
                static_cast<int>(node.name.size()), node.name.data(), static_cast<int>(node.node_type.size()),
                node.node_type.data(), static_cast<int>(node.file_path.size()), node.file_path.data());
  }
  const double n = static_cast<double>(nodes.size());
  std::printf("nodes %zu, files %zu: ids %.0f MiB (%.1f B a node), names %.0f MiB (%.1f B), paths %.1f MiB\n",
              nodes.size(), nodes.file_count(), id_bytes / 1048576.0, id_bytes / n, name_bytes / 1048576.0,
              name_bytes / n, path_bytes / 1048576.0);
}

void BM_CopiesFromStore(benchmark::State& state) {
  const char* project = std::getenv("COPIES_MEMORY_BENCH_PROJECT");
  for (auto _ : state) {
    if (project == nullptr) {
      state.SkipWithError("COPIES_MEMORY_BENCH_PROJECT is not set");
      return;
    }
    std::shared_ptr<const mcp::SnapshotNodes> nodes;
    std::shared_ptr<const mcp::GraphTables> tables;
    std::shared_ptr<const mcp::CallGraph> calls;
    std::optional<backend::Backend> graph;
    {
      Step step("store opened");
      auto opened = backend::Backend::open("datalog", project, backend::WatchConfig{});
      if (!opened) {
        state.SkipWithError(opened.error().one_line().c_str());
        return;
      }
      graph.emplace(std::move(*opened));
    }
    {
      Step step("node list read");
      auto scanned = mcp::scan_snapshot_nodes(*graph);
      if (!scanned) {
        state.SkipWithError(scanned.error().one_line().c_str());
        return;
      }
      nodes = std::move(*scanned);
    }
    print_node_list_texts(*nodes);
    {
      Step step("name lookups");
      nodes->prepare_lookups();
    }
    {
      Step step("tables with edges");
      auto counts = graph->counts();
      auto built = mcp::GraphTables::build_in_pieces(
          nodes,
          [&](const backend::GraphStore::EdgePieces& begin_piece) {
            return graph->scan_edges_in_pieces(mcp::graph_read_threads(), begin_piece);
          },
          counts ? *counts : backend::GraphCounts{});
      if (built) tables = std::move(*built);
    }
    {
      Step step("call graph");
      auto built = mcp::CallGraph::build(*nodes, [&](const auto& visit) { return graph->scan_call_edges(visit); });
      if (built) calls = std::make_shared<const mcp::CallGraph>(std::move(*built));
    }
    {
      Step step("held at the end");
    }
  }
}
BENCHMARK(BM_CopiesFromStore)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
