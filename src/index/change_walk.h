// Which files of a project need indexing: one walk of the tree (the scan's
// filters, `.gitignore` files and the per-file size limit) compared with
// the structure cache by size, modification time and content digest.
//
// Reads the cache and the disk only; the caller indexes the changed files
// and then updates the cache (`upsert_file_entry`, `mark_indexed...`).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "index/directory_scan.h"
#include "index/structure_cache.h"

namespace indexing {

struct ChangeScan {
  std::vector<WalkedFile> changed;   // new, edited, or never indexed; walk order
  std::vector<std::string> removed;  // cached keys the walk no longer finds
  std::size_t up_to_date = 0;
  std::vector<std::string> oversized;  // left out by the size limit
  std::vector<std::string> notes;      // entries skipped as unreadable or vanished
};

// `max_file_bytes` defaults to the `CVN_MAX_FILE_BYTES` setting.
ChangeScan find_changed_files(const StructureCache& cache);
ChangeScan find_changed_files(const StructureCache& cache, const WalkOptions& options);

}  // namespace indexing
