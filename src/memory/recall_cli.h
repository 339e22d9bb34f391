// `cvn recall list|search|delete|import`: the developer's view of the local
// memory store from the terminal. Notes are "engrams" in its texts and a
// namespace a "corvelle". An import without --from opens the picker
// (recall_picker.h). Runs in the calling thread; output on standard output,
// notes on standard error.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/commands/recall_commands.h"
#include "memory/local_memory.h"
#include "memory/local_memory_import.h"

namespace recall_cli {

using local_memory::LocalMemoryEntry;

struct ScoredEntry {
  LocalMemoryEntry entry;
  float score = 0.0F;
  // Scored by the words it shares with the query rather than by a vector:
  // a score of 0 then means the note holds none of them, so it is no match.
  bool by_words = false;
};

base::Status run(const cli::RecallCommand& command);

// The namespaces of ~/.cvn/memory/*.jsonl in listing order, without the
// memory server's own ("server__..."); none when the folder is missing.
base::Result<std::vector<std::string>> local_corvelles();
// One namespace, or all of them (unreadable ones skipped) one after another.
base::Result<std::vector<LocalMemoryEntry>> load_scope(const std::optional<std::string>& name);
// Newest first by `created_at` text; equal texts keep their order.
void sort_newest_first(std::vector<LocalMemoryEntry>& entries);

// Cosine against the query's Ollama embedding when there is one and any
// entry has a vector, else token overlap; highest first, ties in order.
// The entries are taken by value: a caller done with them moves them in.
std::vector<ScoredEntry> score_entries(std::vector<LocalMemoryEntry> entries, const std::string& query);
// The same with the query's vector given (none: token overlap only).
std::vector<ScoredEntry> rank_entries(std::vector<LocalMemoryEntry> entries, std::string_view query,
                                      const std::optional<std::vector<float>>& query_vector);
float token_overlap(std::string_view text, std::string_view query);
// The lower-cased words of a query that token overlap looks for: runs of
// letters and digits of 3 bytes or more, repeats kept.
std::vector<std::string> query_words(std::string_view query);

std::string table_text(const std::vector<LocalMemoryEntry>& entries, std::string_view title);
std::string json_text(const std::vector<LocalMemoryEntry>& entries);
std::string import_summary(bool dry_run, std::size_t count, std::size_t skipped, std::string_view source,
                           std::string_view destination);

// The memory namespace of the current folder taken as the project
// (local_memory::project_namespace).
base::Result<std::string> current_project_name();

// The squad dashboard and the picker copy notes through the store's import.
inline std::set<std::string> imported_source_ids(std::string_view name) {
  return local_memory::existing_source_ids(name);
}

}  // namespace recall_cli
