// See check_cache_record.h.
#include "workspace/check_cache_record.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/home_folder.h"
#include "records/record_file.h"

namespace integration {

namespace fs = std::filesystem;

base::Result<CheckCache> CheckCache::from_json_str(std::string_view text) {
  return records::from_text<CheckCache>(text);
}

std::string CheckCache::to_json() const { return records::to_compact(*this); }

bool check_is_due(const CheckCache& cache, std::int64_t now_seconds) {
  if (now_seconds < 0) return false;  // a clock before the epoch cannot tell
  if (cache.last_check > now_seconds) return false;
  // Unsigned difference: a negative `last_check` cannot overflow.
  const auto age = static_cast<std::uint64_t>(now_seconds) - static_cast<std::uint64_t>(cache.last_check);
  return age >= static_cast<std::uint64_t>(kCheckInterval);
}

std::optional<fs::path> check_cache_path() {
  auto home = base::home_folder();
  if (!home) return std::nullopt;
  return *home / ".cvn" / "version_check.json";
}

CheckCache load_check_cache(const std::optional<fs::path>& file) {
  if (!file) return {};
  auto cache = records::load_record_file<CheckCache>(*file);
  return cache ? *cache : CheckCache{};
}

base::Status save_check_cache(const std::optional<fs::path>& file, const CheckCache& cache) {
  if (!file) return base::fail("could not resolve $HOME");
  const fs::path folder = file->parent_path();
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    if (!base::make_folders(folder, base::kPrivateFolderMode, ec)) return base::fail("creating {}: {}", folder.string(), ec.message());
  }
  return records::save_record_file<CheckCache>(*file, cache.to_json());
}

}  // namespace integration
