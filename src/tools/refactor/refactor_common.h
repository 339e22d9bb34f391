// What the refactoring tools share: the separator rule of their reports,
// the result documents (keys in byte order, two-space indentation), the
// provenance record every writing tool appends, and running rg.
//
// Pure apart from `record_provenance`, which appends to the project's
// provenance log (callers hold the project's WriterLock).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/process.h"
#include "mcp/server_state.h"

namespace handlers_refactor {

// 50 times "─" (U+2500).
std::string separator();

// Pretty-printed with two-space indentation, keys in byte order; bytes that
// are not UTF-8 become U+FFFD.
std::string json_document(const nlohmann::json& document);

// The agent named in provenance records: CV_AGENT_ID when set and not
// empty, else the client label of the first `initialize`, else "unknown".
std::string provenance_agent(const mcp::McpServerState& state);

// Appends one ProvenanceEntry to `.cvn/provenance.jsonl`; a failure is
// printed on standard error as "[corvane] provenance append failed: {}"
// and never reaches the tool's answer.
void record_provenance(const mcp::McpServerState& state, std::string_view tool, std::string_view op_id,
                       std::string_view message, const std::vector<std::string>& files, std::uint64_t edit_count,
                       std::string_view status);

// A name placed into an rg (Rust regex) or PCRE2 pattern, its meta
// characters escaped so that it matches itself.
std::string escape_pattern(std::string_view name);

// The whole-word pattern of a name for rg (Rust regex, no look-around):
// "\b" only at an edge of the name that is a word character, so "$http"
// still matches. `before_only` leaves the end open (a call pattern adds its
// own "\s*\(").
std::string rg_word_pattern(std::string_view name, bool before_only = false);
// The same for PCRE2: an edge that is not a word character gets a
// look-around that keeps "$" and word characters out.
std::string pcre_word_pattern(std::string_view name);

// Runs rg in the project root with the arguments (never through a shell);
// none when the program cannot be started.
std::optional<base::ProcessOutput> run_rg(const std::filesystem::path& root, std::vector<std::string> arguments);

// The lines of a child's output, each without "\n" or "\r\n"; invalid
// UTF-8 replaced.
std::vector<std::string> output_lines(std::string_view text);

// Runs `work(0) .. work(count - 1)` on a few threads (one when there is
// little to do): for the per-file steps of a search's many hit files, whose
// cost is mostly waiting on the file system. `work` must be safe to run
// concurrently for different indexes.
// `max_threads` bounds the threads: four suit waiting on files, a step
// that parses each file is worth more.
void for_each_in_parallel(std::size_t count, const std::function<void(std::size_t)>& work,
                          std::size_t max_threads = 4);

// The threads for a step that parses each of many files, its main cost:
// half the machine's cores, at least the four the file steps use.
std::size_t parse_threads();

// "s" unless the count is 1.
inline std::string_view plural(std::uint64_t count) { return count == 1 ? "" : "s"; }

}  // namespace handlers_refactor
