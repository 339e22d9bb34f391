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
// worker's update), so the next event or start offers it again. A file
// the graph held that is now too large or not UTF-8 text loses its stored
// graph, as a clean index of the tree holds none for it.
//
// Threads: one call per worker at a time with the worker's own parser
// cache; the dispatcher never hands one path to two workers, so two calls
// never work on the same file. No lock is held across the parse or the
// graph write.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "backend/backend.h"
#include "index/structure_cache.h"
#include "parse/parse_source_file.h"

namespace watcher {

enum class IndexOutcome { Indexed, Unreadable, TooLarge, Unchanged, ParseFailed, WriteFailed };

// `key` is the file's stored form ("./src/a.py"). `indexed_digest` is the
// digest the cache held for the file as last indexed, taken by the caller
// before it refreshed the file's entry (which clears the indexed mark); an
// unchanged file is then marked indexed again without a parse or a write.
// `before_write`, when given, is called before anything of the file's
// graph is written or removed (never for an unchanged file).
IndexOutcome index_file(std::string_view key, parser::ParserCache& parsers, const backend::Backend& backend,
                        indexing::StructureCache& cache, std::optional<std::uint64_t> indexed_digest,
                        const std::function<void()>& before_write = {});

}  // namespace watcher
