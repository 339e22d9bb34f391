// Reading and writing the structure cache document; see structure_cache_records.h.
#include "index/structure_cache_records.h"

namespace indexing {

base::Result<CacheData> read_cache_data(std::string_view text) { return records::from_text<CacheData>(text); }

std::string cache_data_text(const CacheData& cache) { return records::to_pretty(cache); }

}  // namespace indexing
