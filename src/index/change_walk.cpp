// Change detection against the structure cache; see change_walk.h.
#include "index/change_walk.h"

#include <set>

namespace indexing {

// Sorts the files of one walk into changed and up to date by asking the cache about each key, then
// reports the cached keys that walk did not meet as removed.
ChangeScan find_changed_files(const StructureCache& cache) {
  return find_changed_files(cache, WalkOptions{.patterns = cache.ignore_patterns(), .max_file_bytes = max_file_bytes()});
}

ChangeScan find_changed_files(const StructureCache& cache, const WalkOptions& options) {
  ScanResult scan = scan_tree(cache.root(), options);
  ChangeScan result;
  // Oversized keys count as seen, so a cached file that grew past the limit is not reported as
  // removed too.
  std::set<std::string> seen(scan.oversized.begin(), scan.oversized.end());
  for (auto& file : scan.walked) {
    seen.insert(file.key);
    if (cache.needs_reindex(file.key))
      result.changed.push_back(std::move(file));
    else
      ++result.up_to_date;
  }
  for (const auto& [key, meta] : cache.snapshot().files)
    if (!seen.contains(key)) result.removed.push_back(key);
  result.oversized = std::move(scan.oversized);
  result.notes = std::move(scan.notes);
  return result;
}

}  // namespace indexing
