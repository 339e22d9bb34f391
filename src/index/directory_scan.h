// The one directory walk of the indexer: every source file of a known
// language below the project root, with its size, modification time and
// language, and the tree of folders holding them.
//
// Safe on any tree: links (to files or folders) are never followed, so the
// walk cannot loop or leave the root; a folder that cannot be listed or an
// entry that vanishes mid-walk is skipped with a note, never an error. It
// reads metadata only, never contents, so it can run on any thread and holds
// no lock. Keys are in the stored path form ("./src/a.py"; "." and "./src"
// for folders).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "index/gitignore.h"
#include "index/structure_cache_records.h"
#include "index/walk_filters.h"
#include "parse/language.h"

namespace indexing {

// Size and modification time as the cache compares them.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // whole seconds since the epoch; 0 when unknown or before it
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Nothing when the metadata cannot be read. `follow_links` chooses stat or
// lstat.
std::optional<FileStamp> read_file_stamp(const std::filesystem::path& path, bool follow_links);

struct WalkOptions {
  IgnorePatterns patterns;
  // `.gitignore` files met on the way apply to the folder holding them and
  // everything below it.
  bool honour_gitignore = true;
  // Files larger than this are left out (and listed in `oversized`);
  // nothing for no limit.
  std::optional<std::uint64_t> max_file_bytes;
};

struct WalkedFile {
  std::string key;                  // stored form
  std::filesystem::path disk_path;  // root joined with the relative path
  FileStamp stamp;
  parser::Language language = parser::Language::Unknown;
};

struct ScanResult {
  std::vector<WalkedFile> walked;  // walk order
  std::map<std::string, FileMeta> files;
  std::map<std::string, DirEntry> tree;
  std::vector<std::string> oversized;  // keys over the size limit
  std::vector<std::string> notes;      // one line per skipped entry, with the reason
};

ScanResult scan_tree(const std::filesystem::path& root, const WalkOptions& options);

}  // namespace indexing
