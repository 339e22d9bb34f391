// Keeps a project's cross-file taint edges (analysis/taint/interproc_pass.h)
// equal to what the whole pass writes over a clean index of the same files,
// as files are written, removed and checked out.
//
// The pass's outcome is one fixed point over every function of the project
// (a call reaches every function of its callee's short name), so one file's
// change can move edges anywhere. The parse is the costly part, not the
// propagation: the function summaries of each project are kept in memory,
// per stored file with the BLAKE3 digest of the bytes they were made from,
// and on disk beside the store for the next process (kept_summaries.h).
// A refresh makes them again only for the files an index run hands over and
// those written since the last refresh (the graph generation's journal says
// which; when it cannot, as at a process's first refresh, every stored
// file is read and its digest compared, unless nothing wrote the graph since
// a refresh settled it: kept_summaries.h), propagates over all of them, and
// writes only the difference to the stored edges of the pass (and the sink
// nodes those edges need).
//
// A stored file that cannot be read and has no kept summary makes the
// refresh stop before it writes (`KeepEdges`): the edges stay as they are
// rather than lose what that file contributes (a commit's graph built from
// blobs, a file removed that the watcher has yet to drop); a later refresh
// finishes the work. The whole pass of old passes such a file over
// (`PassOver`), as if it held no function.
//
// Embedded store only: on the graph service nothing happens. Threads: any
// thread; refreshes of one project wait for each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "analysis/taint/interproc_pass.h"
#include "backend/backend.h"
#include "base/error.h"

namespace indexing {

enum class UnreadableStoredFile { KeepEdges, PassOver };

struct InterprocRefreshCounts {
  std::size_t files_summarised = 0;  // read and parsed by the refresh itself
  std::size_t edges_added = 0;
  std::size_t edges_removed = 0;
  std::size_t files_read = 0;  // read and digested, to tell which changed
  // The first refresh of a process found the graph as a refresh of an
  // earlier one left it settled, and took the stored edges as they stand.
  bool edges_stood = false;
};

// `known`: summaries an index run made of files it wrote just now (stored
// form -> summaries), taken instead of parsing those files again;
// `digests`: the BLAKE3 hex of the bytes it wrote, by stored form (a file
// without one is read again at the first refresh that cannot trust the
// journal).
base::Result<InterprocRefreshCounts> refresh_interproc_taint(const backend::Backend& backend,
                                                             const std::filesystem::path& root,
                                                             taint::KnownSummaries known = {},
                                                             const std::map<std::string, std::string>& digests = {},
                                                             UnreadableStoredFile unreadable = UnreadableStoredFile::KeepEdges);

// The same in two steps, so that the reading, parsing and propagating can
// run while other work writes the graph: the plan reads the stored file
// paths and the files, and writes nothing; the write then writes the
// difference. A plan that could not see every stored file writes nothing.
class InterprocPlan {
 public:
  InterprocPlan();
  InterprocPlan(InterprocPlan&&) noexcept;
  InterprocPlan& operator=(InterprocPlan&&) noexcept;
  ~InterprocPlan();
  struct State;
  std::unique_ptr<State> state;
};
base::Result<InterprocPlan> plan_interproc_refresh(const backend::Backend& backend, const std::filesystem::path& root,
                                                   taint::KnownSummaries known = {},
                                                   const std::map<std::string, std::string>& digests = {},
                                                   UnreadableStoredFile unreadable = UnreadableStoredFile::KeepEdges);
base::Result<InterprocRefreshCounts> write_interproc_refresh(const backend::Backend& backend, InterprocPlan plan);

// An index run ends by moving the node generation once for all it wrote,
// naming no file; when the run's own refresh saw everything before that
// move (`before_bump`, the node generation just before it) and nothing
// else moved it, the next refresh need not read every file for it.
void pass_own_generation_bump(const backend::Backend& backend, const std::filesystem::path& root,
                              std::uint64_t before_bump);

}  // namespace indexing
