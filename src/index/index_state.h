// Reading and writing the index state file (`index_state.json`, beside the
// project's embedded graph database): what the last complete index saw;
// and beside it what a run that indexes every file has written so far.
// Also the two short texts that report on it: the change summary line and
// the age of the last index.
//
// The file is read and written whole by whichever run indexes; the last
// writer wins. Keys of `file_hashes` are in the stored path form; files
// written with older forms are read back in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "index/index_state_record.h"
#include "records/date_time.h"

namespace indexing {

// The folder of the graph database file joined with "index_state.json";
// `<root>/.cvn/index_state.json` when that path has no folder.
std::filesystem::path index_state_file_path(const std::filesystem::path& graph_db_path,
                                            const std::filesystem::path& root);

// About how many files the state at `state_file` records, from its size
// alone (each takes a line of its path and its 64-digit digest): known
// at once, where reading it takes half a second on the Linux tree. 0 when
// there is no state.
std::uint64_t estimated_state_files(const std::filesystem::path& state_file);

// The stored record, or the empty state when the file is missing, does not
// read, or has another schema version. Never fails.
IndexState load_index_state(const std::filesystem::path& state_file, const std::filesystem::path& root);

// Digests each listed file now (unreadable ones are left out), writes the
// state through a temporary sibling and returns it; a failed write is
// logged and the record returned all the same.
IndexState save_index_state_for_files(const std::filesystem::path& state_file, const std::filesystem::path& root,
                                      const std::vector<std::filesystem::path>& files, std::uint64_t node_count,
                                      std::uint64_t edge_count);
// The same, but the files of `not_taken_in` (stored forms: files whose
// graph is not yet what their disk holds, such as those a watcher was
// handed at its start and has not written yet) keep what the state at
// `state_file` said of them, or stay out of it when it had nothing: the
// next run then finds them changed again rather than current.
IndexState save_index_state_for_files(const std::filesystem::path& state_file, const std::filesystem::path& root,
                                      const std::vector<std::filesystem::path>& files, std::uint64_t node_count,
                                      std::uint64_t edge_count, const std::set<std::string>& not_taken_in);
// The same with digests the indexer took of the bytes it parsed (path in
// any form -> BLAKE3 hex), so an edit made during the run is not recorded
// as indexed.
IndexState save_index_state_with_hashes(const std::filesystem::path& state_file, const std::filesystem::path& root,
                                        const std::map<std::string, std::string>& hashes, std::uint64_t node_count,
                                        std::uint64_t edge_count);

// The record of a run that indexes every file while it is under way
// (`index_progress.json` beside the state file), in the state's form: the
// digests of the files whose graphs are stored so far, so that a run that
// starts after this one was stopped indexes only the others. Saving a
// complete state removes it. A failed write is logged.
std::filesystem::path index_progress_file_path(const std::filesystem::path& state_file);
// The record, or nothing when there is none or it does not read.
std::optional<IndexState> load_incomplete_index_state(const std::filesystem::path& state_file,
                                                      const std::filesystem::path& root);
void save_incomplete_index_state(const std::filesystem::path& state_file, const std::filesystem::path& root,
                                 const std::map<std::string, std::string>& hashes);

// The digest of the build configuration (build_configuration_file.h) the
// recorded graph's C files were read with, "" for none: kept beside the
// state (`index_state.configuration`, absent for none) and written with
// it, complete or under way, so that the state's own form stays as it is.
std::string recorded_build_configuration(const std::filesystem::path& state_file);

// Files whose graph a watcher wrote (or began to write) since the state
// was recorded (`index_state.written` beside it, one stored form a line):
// the state's digest of such a file is not what the graph holds, and a
// tree put back to the recorded bytes (a branch switched back while no
// server ran) would otherwise look unchanged. A mark is made before the
// write, so a process killed in between leaves it too. Change detection
// takes every marked file for changed; a snapshot of the state starts the
// marks over. Appends are one write each, so that concurrent workers'
// lines never interleave; failures are logged, and cost only the check.
// Appends share a lock (`index_state.written.lock`, beside them) that a
// start-over holds alone: a mark appended while the marks are read and
// written anew would otherwise land in the file the rename replaced.
std::filesystem::path written_marks_path(const std::filesystem::path& state_file);
void mark_written_since_state(const std::filesystem::path& state_file, std::string_view key);
std::set<std::string> written_since_state(const std::filesystem::path& state_file);
// Beside each mark, once the file's graph is written whole, the digest of
// the bytes it was written from (`index_state.written.whole`, "key\tdigest"
// a line; a file of its own, so that a build that knows only the marks
// still reads those right). Each write of a file begins with a mark and a
// file's writes follow one another, so a file with as many whole lines as
// marks holds the bytes of its last one; a mark left without its whole
// line (a process killed during the write, a write that failed or was
// dropped) says nothing of what the graph holds.
void mark_written_whole(const std::filesystem::path& state_file, std::string_view key, std::string_view digest);
// The digest a whole line gives a file whose graph was removed (the file
// deleted): the state then has no entry for it.
inline constexpr std::string_view kRemovedFromGraph = "-";
// The marked files whose every write ended whole, with the digest of the
// bytes of the last one.
std::map<std::string, std::string> written_whole_since_state(const std::filesystem::path& state_file);
// Starts the marks over with `still_unwritten` alone (files the snapshot
// about to be taken does not record as written).
void restart_written_marks(const std::filesystem::path& state_file, const std::set<std::string>& still_unwritten);
// Where the marks file ends now (its inode and size; zeros for none), and
// the marks started over but for those made after that point (and those
// of `also_kept`): for a run that records every file, whose record says
// nothing of a file a watcher of another process began to write
// meanwhile. A kept mark whose write has ended whole keeps its digest.
struct WrittenMarksPosition {
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
};
WrittenMarksPosition written_marks_position(const std::filesystem::path& state_file);
void restart_written_marks_since(const std::filesystem::path& state_file, const WrittenMarksPosition& since,
                                 const std::set<std::string>& also_kept = {});
// One reading of the marks: each marked file with the digest of the bytes
// its last write ended whole from (none while that write is under way, or
// when it never ended), and where the marks file ended when read.
struct WrittenMarksReading {
  std::map<std::string, std::optional<std::string>> marked;
  WrittenMarksPosition position;
};
WrittenMarksReading read_written_marks(const std::filesystem::path& state_file);
// Takes in as current the files of `reading` whose writes ended whole: the
// state recorded at `state_file` gets the digest each one's graph was
// written from (loses it for a file removed), with the graph's counts,
// which the caller reads after `reading` (so they hold those writes).
// The marks then start over but for those the reading did not take in: a
// write still under way, or one that began after the reading, stays
// marked, and the next start takes it for changed (or, written whole,
// current), rather than current beside counts that predate it.
// Nothing is written when no state is recorded or no mark ended whole;
// returns how many files were taken in.
std::size_t take_whole_marks_in(const std::filesystem::path& state_file, const std::filesystem::path& root,
                                const WrittenMarksReading& reading, std::uint64_t node_count,
                                std::uint64_t edge_count);
// The state with every marked file's digest replaced by that of the bytes
// its graph was last written whole from (`whole`), or else by one no file
// has: found modified when on disk, deleted when not. A file written and
// put back while a server ran (an edit undone, a bench's edit restored)
// is then current, not changed. A file whose graph was removed has no
// entry.
void take_marked_as_changed(IndexState& state, const std::set<std::string>& marked,
                            const std::map<std::string, std::string>& whole = {});

// BLAKE3 of the file's bytes as 64 lower-case hex digits; nothing when it
// cannot be read.
std::optional<std::string> index_file_hash(const std::filesystem::path& path);

// What change detection found between the state and the files on disk.
struct ChangeSet {
  std::vector<std::string> added;
  std::vector<std::string> modified;
  std::vector<std::string> deleted;
  std::vector<std::string> unchanged;
  std::size_t total = 0;
};

// "Changes: {} added, {} modified, {} deleted ({} unchanged) — {:.1}% of project"
std::string change_summary(const ChangeSet& changes);

// "just now", "{} minutes ago", "{} hours ago" or "{} days ago"; nothing for
// a text that is not RFC 3339.
std::optional<std::string> relative_age(std::string_view timestamp,
                                        const records::DateTime& now = records::DateTime::now());

}  // namespace indexing
