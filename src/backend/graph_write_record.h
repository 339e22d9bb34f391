// The record of what a watching process wrote to the graph, for a server
// in another process that leaves the watching to it (`cvn mcp --no-watch`
// beside `cvn watch`).
//
// The store's write stamp tells such a server that the graph moved, not
// which files moved; without more, every copy it keeps in memory (node
// list, call graph, tables, search names) was rebuilt whole after each
// save, seconds on a tree of Linux's size. So the writer keeps, beside the
// graph file, the latest moves of its generation journal (the files whose
// nodes it wrote, the callers it relinked) with the store's stamp read
// after the newest of them. The reader repeats on its own counters the
// moves it has not seen yet, and its copies bring in those files alone.
//
// The file is small and bounded (the latest kRecordedMoves moves, at most
// kRecordedNames names in all; a move naming more names nothing), written
// through a temporary sibling and a rename, so a reader sees a whole record
// or the one before. A reader that cannot tell from it what moved (no
// record, another writer since, moves it has not seen dropped, a stamp that
// is not the record's) lets go of its copies whole, as before there was a
// record; a reader that knows no record never looks for one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "backend/graph_generation.h"
#include "base/error.h"

namespace backend {

class Backend;

inline constexpr std::size_t kRecordedMoves = 256;
inline constexpr std::size_t kRecordedNames = 4096;

struct GraphWriteRecord {
  std::string writer;            // one id per run of the writing process
  std::uint64_t generation = 0;  // the writer's graph generation at its newest move
  std::uint64_t reach = 0;       // the generation before the first move kept
  std::string stamp;             // the store's stamp read after the newest move
  std::vector<GenerationMove> moves;
};

// Beside the graph file; none on the graph service or a store in memory.
std::optional<std::filesystem::path> graph_write_record_path(const Backend& graph);

std::string graph_write_record_text(const GraphWriteRecord& record);
// None for a missing file; an error for one that is not a record.
base::Result<std::optional<GraphWriteRecord>> read_graph_write_record(const std::filesystem::path& path);

// The moves after the writer's generation `seen`, when `record` is of that
// writer and still holds every one of them; none otherwise.
std::optional<std::vector<GenerationMove>> moves_after(const GraphWriteRecord& record, std::string_view writer,
                                                       std::uint64_t seen);

// Keeps the record of this process's writes from its start to its end: a
// thread of its own writes it again after each move of the generation
// journal, taking the moves that came meanwhile in one write.
class GraphWriteRecorder {
 public:
  // None on a graph without a file beside which to keep it.
  static std::unique_ptr<GraphWriteRecorder> start(std::shared_ptr<const Backend> graph);
  ~GraphWriteRecorder();
  GraphWriteRecorder(const GraphWriteRecorder&) = delete;
  GraphWriteRecorder& operator=(const GraphWriteRecorder&) = delete;

  GraphWriteRecorder(std::shared_ptr<const Backend> graph, std::filesystem::path path);

  // Stops recording and removes the record, unless another writer's has
  // replaced it; the destructor does the same. For a process that ends
  // without running destructors (a daemon's idle exit), whose record would
  // otherwise name a writer that no longer writes. Once; from any thread
  // but the recorder's own.
  void withdraw();

 private:
  void run();
  void write_once();
  void stop_and_remove();

  // Shared with the journal's listener, which may be running just as the
  // recorder goes: it touches only this.
  struct Waking {
    std::mutex mutex;
    std::condition_variable wake;
    bool due = true;
    bool stopping = false;
  };

  std::shared_ptr<const Backend> graph_;
  std::filesystem::path path_;
  std::string writer_;
  std::shared_ptr<Waking> waking_ = std::make_shared<Waking>();
  std::thread thread_;
  std::once_flag withdrawn_;
};

}  // namespace backend
