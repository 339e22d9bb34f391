// `cvn narrate`: a git range told as a book of chapters (per tag or per
// commit), each with the structural facts of its change and prose from the
// text provider or the fixed template, written to BOOK.md. Model prose is
// kept in `.cvn/narrate_cache.json`, so a re-run asks the model only for
// chapters it has not told yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace narrate {

struct NarrateOptions {
  std::filesystem::path project = ".";
  std::optional<std::string> from;
  std::string to = "HEAD";
  std::filesystem::path output = "BOOK.md";  // relative to the current folder
  std::string per = "release";
  bool offline = false;
  std::uint64_t max_chapters = 50;
  std::uint64_t max_callers = 5;
  std::uint32_t impact_depth = 2;
};

using NarrateCache = std::map<std::string, std::string>;

// BLAKE3 hex of "<start>|<end>|<label>|v1".
std::string cache_key(std::string_view start, std::string_view end, std::string_view label);
// An unreadable file or one that is no object of texts gives an empty map.
NarrateCache load_cache(const std::filesystem::path& file);
// Through a temporary sibling and a rename; errors are ignored.
void save_cache(const std::filesystem::path& file, const NarrateCache& cache);

base::Status run_narrate(const NarrateOptions& options);

}  // namespace narrate
