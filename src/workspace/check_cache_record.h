// `CheckCache`: what the update check remembers in `~/.cvn/version_check.json`
// between runs, so that the registry is asked at most once a day.
//
// A cache that is missing or does not read is as good as an empty one
// (never checked, nothing seen): every failure here is silent for the
// update check, which must never stand in the way of a command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "records/codec.h"

namespace integration {

struct CheckCache {
  std::int64_t last_check = 0;  // seconds since the Unix epoch; 0 = never
  std::string latest_seen;      // empty = none

  static base::Result<CheckCache> from_json_str(std::string_view text);
  // One line, no spaces, `last_check` first, no line feed.
  std::string to_json() const;

  friend bool operator==(const CheckCache&, const CheckCache&) = default;
};

// A seen version is reused for a day: the check is due once `now` is at
// least 86401 seconds after `last_check`; a `last_check` in the future
// counts as just now.
inline constexpr std::int64_t kCheckInterval = 86401;
bool check_is_due(const CheckCache& cache, std::int64_t now_seconds);

// `<home>/.cvn/version_check.json` ($HOME when set and not empty, else the
// account's home folder); none without a home folder.
std::optional<std::filesystem::path> check_cache_path();

// The empty cache when there is no path or the file is missing or does not read.
CheckCache load_check_cache(const std::optional<std::filesystem::path>& file);
// Replaces the cache, creating `~/.cvn` (0700) first. The update check
// ignores the result; it is returned for callers and tests that care.
base::Status save_check_cache(const std::optional<std::filesystem::path>& file, const CheckCache& cache);

}  // namespace integration

template <>
struct records::RecordSchema<integration::CheckCache> {
  static constexpr std::string_view name = "CheckCache";
  static auto fields() {
    using R = integration::CheckCache;
    return std::make_tuple(field("last_check", &R::last_check), field("latest_seen", &R::latest_seen));
  }
};
