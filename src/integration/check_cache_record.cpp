// See check_cache_record.h.
#include "integration/check_cache_record.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/atomic_file.h"
#include "records/unreadable_file.h"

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
  fs::path home;
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir && *account->pw_dir) {
    home = account->pw_dir;
  } else {
    return std::nullopt;
  }
  return home / ".cvn" / "version_check.json";
}

CheckCache load_check_cache(const std::optional<fs::path>& file) {
  if (!file) return {};
  auto text = base::read_file(*file);
  if (!text) return {};
  auto cache = CheckCache::from_json_str(*text);
  return cache ? *cache : CheckCache{};
}

base::Status save_check_cache(const std::optional<fs::path>& file, const CheckCache& cache) {
  if (!file) return base::fail("could not resolve $HOME");
  const fs::path folder = file->parent_path();
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    if (!fs::create_directories(folder, ec) && ec) return base::fail("creating {}: {}", folder.string(), ec.message());
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  if (fs::is_regular_file(*file, ec)) {
    auto old = base::read_file(*file);
    if (!old || !CheckCache::from_json_str(*old)) {
      if (auto kept = records::keep_unreadable_file_aside(*file); !kept) return std::unexpected(kept.error());
    }
  }
  return base::write_file_atomically(*file, cache.to_json());
}

}  // namespace integration
