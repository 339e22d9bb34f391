// The structure cache: the in-memory inventory of a project's source files
// (size, modification time, language, content digest, whether indexed), its
// folder tree and per-file signature digests, saved as
// `<root>/.cvn/structure.json`.
//
// Thread-safe: one shared lock guards the data (readers share it, changes
// take it alone); a separate mutex guards the unsaved-change count and
// another serialises `load_or_scan_structure`. When both the data lock and
// the change mutex are held, the data lock is taken first. Every path
// argument may be in any form (absolute under the root, "./"-prefixed,
// bare relative); it is converted to the stored form once, here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "index/directory_scan.h"
#include "index/structure_cache_records.h"
#include "index/walk_filters.h"

namespace indexing {

struct StructureStats {
  std::map<std::string, std::uint64_t> languages;
  std::uint64_t total_files = 0;
  std::uint64_t indexed_files = 0;
  std::uint64_t total_dirs = 0;
  std::uint64_t scanned_at = 0;
};

struct SignatureChange {
  std::string name;
  std::uint64_t old_hash = 0;
  std::uint64_t new_hash = 0;
  friend bool operator==(const SignatureChange&, const SignatureChange&) = default;
};

// `<root>/.cvn/structure.json` when it exists, else the legacy
// `<root>/.dedi-divur/structure.json` when that exists, else the former.
// For a tree that cannot be written, `structure.json` in the project's
// cache folder (base/project_cache.h): the tree is only read then.
std::filesystem::path structure_file_path(const std::filesystem::path& root);

class StructureCache {
 public:
  // Reads the root's ignore file after `base_patterns`; scans nothing yet.
  StructureCache(std::filesystem::path root, const IgnorePatterns& base_patterns);

  const std::filesystem::path& root() const { return root_; }
  const IgnorePatterns& ignore_patterns() const { return patterns_; }

  // Loads the saved file when it is usable and fresh, or scans the tree and
  // saves the result. A saved file that does not read is copied aside
  // before the scan replaces it. Runs its work once successfully; later
  // calls return at once.
  base::Status load_or_scan_structure();
  // The same, reading the file again if loaded already, so that a cache
  // loaded before another instance rewrote the file (the start-up index
  // run's) takes what that wrote; a cache with unsaved changes of its own
  // is kept as it is.
  base::Status reload_structure();
  // Scans the tree again, as for a stale file, and saves the result: for a
  // caller that knows the tree holds files the cache does not list, which
  // the sample of listed files that tells a stale file cannot show. The
  // marks of files found as they were carry over.
  base::Status rescan_structure();
  // Writes the cache when it holds unsaved changes, through a temporary
  // sibling, and removes the legacy file.
  base::Status persist_structure();

  bool needs_reindex(const std::filesystem::path& path) const;
  // Records the file as indexed with the digest of its current bytes.
  void mark_indexed(const std::filesystem::path& path);
  // Records the digest of the bytes the indexer actually parsed, so an edit
  // made while it worked still shows as a change, and the language it
  // parsed them in (a ".h" holding C++ is C++, whatever its extension
  // says), so every listing names the language the graph was built from.
  // `parsed` Unknown keeps the language the entry has.
  void mark_indexed_with_digest(const std::filesystem::path& path, std::uint64_t digest,
                                parser::Language parsed = parser::Language::Unknown);
  // The file was left out at this stamp, for `reason` (one of the
  // kSkipped... texts): needs_reindex is false for it until its size or
  // time changes, or the limit that left it out rises (the size limit above
  // its size; the parse time bound above `parse_limit_ms`, or off). An
  // indexing or a removal of it forgets the mark.
  // `content_hash`: the digest of the bytes left out, when known.
  void mark_skipped(const std::filesystem::path& path, const FileStamp& stamp, std::string_view reason,
                    std::uint64_t parse_limit_ms = 0, std::uint64_t content_hash = 0);
  // Whether these very bytes (by their digest) were left out for their
  // parse's time under a bound no lower than the present one: an event of
  // the file that changed nothing (a save is often several) need not spend
  // that time again.
  bool parse_ran_out_before(const std::filesystem::path& path, std::uint64_t content_hash) const;
  // The files left out of the graph that are still as they were then (same
  // size and time), with why; reads each one's stamp. For a cache that was
  // never loaded, call `read_left_out_records` first.
  SkippedFiles left_out_files() const;
  // Why the file was left out of the graph, when it was (one of the
  // kSkipped... texts), from the records alone.
  std::optional<std::string> left_out_reason(const std::filesystem::path& path) const;
  // Reads the record of left-out files alone, without the tree's cache:
  // for a report that must not scan or write.
  void read_left_out_records() { load_skipped_files(); }
  std::vector<SignatureChange> update_signatures(const std::filesystem::path& path,
                                                 std::vector<SymbolSignature> signatures);
  std::optional<std::uint64_t> indexed_hash(const std::filesystem::path& path) const;
  // The names of the functions and methods recorded for the file at its
  // last index (those update_signatures was given); nothing when none is
  // recorded. An edit's parse tells its new functions by them before the
  // store has answered anything.
  std::optional<std::set<std::string, std::less<>>> recorded_function_names(const std::filesystem::path& path) const;
  std::size_t file_count() const;
  bool lists_file(const std::filesystem::path& path) const;
  StructureStats structure_stats() const;
  void upsert_file_entry(const std::filesystem::path& path, parser::Language language, const FileStamp& stamp);
  void mark_modified(const std::filesystem::path& path, const FileStamp& stamp);
  void remove_file_entry(const std::filesystem::path& path);
  std::size_t unmark_missing_from_graph(const std::set<std::string>& graph_paths);

  // A copy of the whole record, for tests and whole-cache work.
  CacheData snapshot() const;
  // Visits every file record in key order under the shared lock, so a
  // listing copies only the records it keeps. `visit` must not call back
  // into the cache.
  void for_each_file(const std::function<void(const FileMeta&)>& visit) const;
  bool is_dirty() const;
  // The stored form of `path`, and back to a path on disk.
  std::string key_of(const std::filesystem::path& path) const;
  std::filesystem::path disk_path(const std::string& key) const;

 private:
  bool stale_after_load() const;
  void load_skipped_files();
  // The body of both loads; called with loaded_mutex_ held.
  base::Status load_from_disk();
  // `earlier`: the entries of a stale cache, whose marks carry over to the
  // files found unchanged.
  void install_scan(ScanResult scan, const std::map<std::string, FileMeta>& earlier = {});
  // Call with the data lock held for writing.
  void note_change();

  std::filesystem::path root_;
  std::filesystem::path absolute_root_;
  // Where the cache's files are: `state_anchor_ / state_folder_ / name`,
  // `.cvn` in the root, or the project's cache folder for a tree that
  // cannot be written.
  std::filesystem::path state_anchor_;
  std::string state_folder_;
  IgnorePatterns patterns_;

  mutable std::shared_mutex data_mutex_;
  CacheData data_;
  // The files left out (guarded by data_mutex_), and what
  // was last written of them.
  SkippedFiles skipped_;
  SkippedFiles skipped_saved_;

  mutable std::mutex changes_mutex_;
  std::uint64_t changes_ = 0;        // bumped by every change
  std::uint64_t saved_changes_ = 0;  // value of changes_ in the last written file

  std::mutex loaded_mutex_;
  bool loaded_ = false;
};

}  // namespace indexing
