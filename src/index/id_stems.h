// Which files of an index run keep the plain stem of their node ids.
//
// Ids fold letter case and turn "/", ".", "-" and blanks into "_", so two
// paths can make one stem (`xt_DSCP.c` and `xt_dscp.c`, `sound/ac97/bus.c`
// and `sound/ac97_bus.c`), and the later file's nodes would overwrite the
// earlier's. The stem stays with the file that holds it in the stored graph
// (its FILE node bears the plain id); when no stored file holds it, with
// the run's first such path in byte order. Every other file of the group
// gets `graph::separate_id_stem`, the same on every run. Files whose stem
// no other path shares, nearly all, keep their ids exactly.
//
// Threads: `moved_stem` may be called from several threads at once (it
// reads its own state and asks the store, which is thread-safe).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/taint/function_summary.h"
#include "backend/backend.h"
#include "parse/file_graph.h"

namespace indexing {

// The id of the file's FILE node under its plain stem.
std::string plain_file_id(std::string_view path);

class IdStems {
 public:
  // The stored file of the node of that id, none when there is none.
  using StoredHolder = std::function<std::optional<std::string>(std::string_view file_id)>;

  // `run_paths`: the stored forms of the run's files. `holder`: how to ask
  // the stored graph (empty: the graph is empty, as in a fresh run).
  IdStems(const std::vector<std::string>& run_paths, StoredHolder holder);

  // Asks `backend`; a failed question reads as "none".
  static StoredHolder holder_in(const backend::Backend& backend);

  // The stem the file's ids must move to; none when it keeps its own.
  std::optional<std::string> moved_stem(std::string_view path) const;

  // Moves the file's graph (and function summaries) to its stem when it
  // must move.
  void place(std::string_view path, graph::FileGraph& graph,
             std::vector<taint::FunctionSummary>* summaries = nullptr) const;

 private:
  // The run's first path of each plain file id that more than one run path
  // makes.
  std::unordered_map<std::string, std::string> run_holder_;
  StoredHolder holder_;
};

// A job's turn at its plain stem, taken before it asks the stored graph
// who holds the stem and given back once its first write is in: a job
// that asks while another file of the same plain stem is between its
// question and its write waits for that write. Without it two new files
// that fold together, parsed at once by two workers, each found the stem
// free and the later write took the earlier's nodes under the same ids
// (`xt_DSCP.h` and `xt_dscp.h` of Linux's headers, in a watcher's first
// run over an empty store). Files whose plain stem no other job holds,
// nearly all, never wait. Movable, so that the question may be asked on
// another thread than the write's.
class StemTurn {
 public:
  // Waits until no other turn of `path`'s plain file id is held.
  static StemTurn take(std::string_view path);
  StemTurn(StemTurn&& other) noexcept;
  StemTurn& operator=(StemTurn&& other) noexcept;
  StemTurn(const StemTurn&) = delete;
  StemTurn& operator=(const StemTurn&) = delete;
  ~StemTurn();

 private:
  explicit StemTurn(std::string file_id) : file_id_(std::move(file_id)) {}
  void give_back();
  // Empty once given back or moved from.
  std::string file_id_;
};

}  // namespace indexing
