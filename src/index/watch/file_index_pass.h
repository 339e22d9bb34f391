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
// worker's update), so the next event or start offers it again.
//
// Threads: one call per worker at a time with the worker's own parser
// cache; the dispatcher never hands one path to two workers, so two calls
// never work on the same file. No lock is held across the parse or the
// graph write.
#pragma once

#include <deque>
#include <future>

#include <cstdint>
#include <optional>
#include <string_view>

#include "backend/backend.h"
#include "index/structure_cache.h"
#include "parse/parse_source_file.h"

namespace watcher {

enum class IndexOutcome { Indexed, Unreadable, TooLarge, Unchanged, ParseFailed, WriteFailed };

// The read-aheads of a worker's earlier passes still under way (see
// Backend::read_ahead_file): a pass does not wait for its own once its
// write is done, so the next file's event is taken at once. At most a few
// are kept; the oldest is waited for past that, and every one when the
// worker ends (before the Backend it reads does).
class ReadAheads {
 public:
  ReadAheads() = default;
  ReadAheads(const ReadAheads&) = delete;
  ReadAheads& operator=(const ReadAheads&) = delete;
  ~ReadAheads();
  void park(std::future<void> read_ahead);

 private:
  static constexpr std::size_t kMostUnderWay = 4;
  std::deque<std::future<void>> under_way_;
};

// `key` is the file's stored form ("./src/a.py"). `indexed_digest` is the
// digest the cache held for the file as last indexed, taken by the caller
// before it refreshed the file's entry (which clears the indexed mark); an
// unchanged file is then marked indexed again without a parse or a write.
// `read_aheads`: where the pass leaves its read-ahead (none: it waits for
// it before returning).
IndexOutcome index_file(std::string_view key, parser::ParserCache& parsers, const backend::Backend& backend,
                        indexing::StructureCache& cache, std::optional<std::uint64_t> indexed_digest,
                        ReadAheads* read_aheads = nullptr);

}  // namespace watcher
