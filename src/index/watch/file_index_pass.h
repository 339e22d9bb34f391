// The watcher's per-file pass: brings the graph in line with one created or
// changed source file. It reads the file, refuses one over the size limit
// (`CVN_MAX_FILE_BYTES`), skips one whose content digest equals the one the
// structure cache recorded when it was last indexed, parses it, adds the
// per-file analysis passes, replaces the file's graph in the Backend, bumps
// GRAPH_GENERATION, records the file as indexed with the digest of the
// bytes it parsed (so an edit made meanwhile is still seen as a change),
// and raises the signature-change alert when a declaration changed.
//
// A file that cannot be read, is too large, does not parse, or whose write
// fails leaves the structure cache as it was (not indexed after the
// worker's update), so the next event or start offers it again; but one
// too large, not UTF-8 text or whose parse ran out of time is remembered as
// left out until it changes. A file the graph held that is now one of
// those loses its stored graph, as a clean index of the tree holds none
// for it.
//
// Threads: one call per worker at a time with the worker's own parser
// cache; the router never hands one path to two workers, so two calls
// never work on the same file. A FlowRowsDue is finished by the one
// thread that holds it (its worker, or the worker's writer of pushed-out
// rows). No lock is held across the parse or the graph write but
// the turn of the file's plain id stem (indexing::StemTurn), which only a
// job of a path that folds into the same stem ever waits for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/backend.h"
#include "index/structure_cache.h"
#include "index/watch/held_rows_budget.h"
#include "parse/parse_source_file.h"

namespace watcher {

// TimedOut: the parse ran past the parse time bound; the file is left out
// as one over the size limit is. Superseded: a newer write of the file
// came while it was read and parsed; nothing was written (its next job
// reads it again).
enum class IndexOutcome { Indexed, Unreadable, TooLarge, Unchanged, ParseFailed, WriteFailed, TimedOut, Superseded };

// What is left of a file's write on the embedded store once its symbols
// have committed (the edit is visible, and GRAPH_GENERATION moved for the
// file): the rest of the symbols' write when it was left due (see
// DatalogStore::replace_file_symbols; the generation moves once it is in),
// the control-flow and def-use passes over the parse it keeps, the
// write of those rows (the generation moves for the file again), then the
// file marked indexed with its digest and its signatures compared. Until it is
// finished the file is not marked indexed, so a newer event of the file
// parses it again (and the next start offers it again) whatever its text;
// dropping it is right only when such a newer write of the file follows.
// It keeps the file's text, tree and graph: a worker holds one or two.
class FlowRowsDue {
 public:
  ~FlowRowsDue();
  FlowRowsDue(const FlowRowsDue&) = delete;
  FlowRowsDue& operator=(const FlowRowsDue&) = delete;

  const std::string& key() const;
  // The digest (indexing::bytes_digest) of the text the rows were parsed from.
  std::uint64_t digest() const;
  // Counts these rows in `budget` until they are freed (written, dropped
  // or let go), by a guess at their bytes: the text, its syntax tree (18-28
  // times the text), the parse and the graph.
  void count_in(HeldRowsBudget& budget);
  // Whether the rest of the file's symbols write is still to come: until
  // then the store holds the edit's new symbols beside the file's old rows
  // (its old calls among them), which its own calls' links must not be
  // read from.
  bool symbols_rest_due() const;
  // Indexed, or WriteFailed (the file is then left due for a retry, which
  // writes both parts again). With `give_way`, asked before the write and
  // between its steps: once it says so the write is rolled back and
  // nothing comes back; the rows stay due for a later call (the flow
  // passes are not run again). With `between_slices`, for rows that may
  // wait no longer, the flow rows go in committed slices (see
  // DatalogStore::replace_flow_rows_in_slices), `between_slices` called
  // between them: `give_way` then stops the slice under way, and the
  // next call writes what is left.
  std::optional<IndexOutcome> finish(const backend::Backend& backend, indexing::StructureCache& cache,
                                     const std::function<bool()>& give_way = {},
                                     const std::function<void()>* between_slices = nullptr);

  struct State;
  explicit FlowRowsDue(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

// `key` is the file's stored form ("./src/a.py"). `indexed_digest` is the
// digest the cache held for the file as last indexed, taken by the caller
// before it refreshed the file's entry (which clears the indexed mark); an
// unchanged file is then marked indexed again without a parse or a write.
//
// With `flow_due` given and an embedded store, a file indexed returns once
// its symbols have committed and leaves the rest in `*flow_due` for the
// caller to finish (or drop for a newer write of the file); otherwise, and
// for any other store, the whole write is done before it returns.
// `before_write`, when given, is called before anything of the file's
// graph is written or removed (never for an unchanged file).
// `rest_waits`, with `flow_due` only, is asked once the edit's new symbols
// have committed and between the steps of the rest of their write: once it
// says so (another edit is on its way, which would wait for the writer
// behind that rest) the rest is left due in `*flow_due` too.
// `when_whole`, when given, is called with the BLAKE3 digest (hex) of the
// bytes the file was parsed from once every row of its graph is written,
// on whichever thread writes the last of them.
// `superseded`, when given, is asked before anything of the file's graph
// is written or removed: once it says a newer write of the file has come
// since the read (its event is queued), what was read may be part of that
// write, and nothing is written (Superseded).
IndexOutcome index_file(std::string_view key, parser::ParserCache& parsers, const backend::Backend& backend,
                        indexing::StructureCache& cache, std::optional<std::uint64_t> indexed_digest,
                        std::unique_ptr<FlowRowsDue>* flow_due = nullptr,
                        const std::function<void()>& before_write = {},
                        const std::function<bool()>& rest_waits = {},
                        std::function<void(std::string_view)> when_whole = {},
                        const std::function<bool()>& superseded = {});

}  // namespace watcher
