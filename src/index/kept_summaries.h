// The cross-file taint refresh's function summaries, kept on disk beside
// the graph store so that a new process (a watcher started again, the
// server after a reboot) takes them instead of parsing every file of the
// project once more: on a tree of thousands of files that parse is minutes
// of processor time, spent just when the user starts working.
//
// A summary is a function of a file's path and bytes alone, so each file's
// summaries are kept with the BLAKE3 digest of the bytes they were made
// from; the refresh compares it with the file as it is now and parses only
// the files whose bytes differ. A file written by another version of the
// program, or one that does not read whole, is not used (the refresh then
// parses as it would with none).
//
// Threads: the functions hold no state; a caller serialises the saves of
// one file (two processes saving at once each replace the file whole).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/taint/function_summary.h"
#include "base/error.h"

namespace indexing {

struct SummarisedFile {
  std::string digest;  // BLAKE3 hex of the summarised bytes; empty when not known
  std::vector<taint::FunctionSummary> summaries;
};

// By stored form ("./src/a.py").
using SummarisedFiles = std::map<std::string, SummarisedFile>;

// The file beside the store's database file.
std::filesystem::path kept_summaries_path(const std::filesystem::path& database_file);

// The encoded form, and back. Decoding fails (nothing) for another
// version's text or any text that does not read whole, and for a sink kind
// the program does not know.
std::string encode_summaries(const SummarisedFiles& files);
std::optional<SummarisedFiles> decode_summaries(std::string_view text);

// Replaces the file atomically (mode 0600; a link there is refused); the
// BLAKE3 hex of the bytes written.
base::Result<std::string> save_kept_summaries(const std::filesystem::path& file, const SummarisedFiles& files);
// Nothing when the file is missing, is a link, or does not decode;
// `digest`, when given, gets the BLAKE3 hex of the bytes read.
std::optional<SummarisedFiles> load_kept_summaries(const std::filesystem::path& file, std::string* digest = nullptr);

// A refresh that found the stored edges already equal to what the kept
// summaries give, with no write to the graph from its start to its end,
// leaves the graph's write stamp beside the summaries: a new process that
// finds the graph at that stamp (nothing written since, so no file taken in
// either) and the summaries file as it was then takes the edges as they
// stand, instead of reading and digesting every file of the tree again (17
// s on a Linux tree, at every start of a server).
struct SettledMark {
  std::string graph_stamp;       // DatalogStore::code_graph_stamp
  std::string summaries_digest;  // of the summaries file it goes with
};
// The file beside the summaries file.
std::filesystem::path settled_mark_path(const std::filesystem::path& summaries_file);
base::Status save_settled_mark(const std::filesystem::path& file, const SettledMark& mark);
// Nothing when the file is missing, is a link, or is not a whole mark.
std::optional<SettledMark> load_settled_mark(const std::filesystem::path& file);

}  // namespace indexing
