// Reading and writing the structure cache document; see structure_cache_records.h.
#include "index/structure_cache_records.h"

namespace indexing {

base::Result<CacheData> read_cache_data(std::string_view text) { return records::from_text<CacheData>(text); }

std::string cache_data_text(const CacheData& cache) { return records::to_pretty(cache); }

base::Result<SkippedFiles> read_skipped_files(std::string_view text) { return records::from_text<SkippedFiles>(text); }

std::string skipped_files_text(const SkippedFiles& skipped) { return records::to_pretty(skipped); }

}  // namespace indexing
