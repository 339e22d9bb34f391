// See left_out_summary.h.
#include "index/left_out_summary.h"

#include <map>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace indexing {
namespace {

// Limits only the names shown; the counts in the line still cover every file.
constexpr std::size_t kFilesNamedPerReason = 3;

// Grouping and wording both go through this, so an empty reason and kSkippedForSize fall into one
// group instead of two.
std::string_view stored_reason(std::string_view reason) { return reason.empty() ? kSkippedForSize : reason; }

}  // namespace

// The size text is also the fallback for a reason that matches neither of the other two.
std::string left_out_reason_text(std::string_view reason) {
  reason = stored_reason(reason);
  if (reason == kSkippedNotText) return "not valid UTF-8 text";
  if (reason == kSkippedForParseTime) return "its parse ran out of time (CVN_MAX_PARSE_MS)";
  return "over the size limit (CVN_MAX_FILE_BYTES)";
}

std::string left_out_summary(const SkippedFiles& files) {
  if (files.empty()) return {};
  // Reasons in a fixed order, so the line reads the same on every run.
  const std::string_view order[] = {kSkippedNotText, kSkippedForSize, kSkippedForParseTime};
  std::map<std::string_view, std::vector<std::string_view>> by_reason;
  // The map holds views of the keys in `files`, not copies, which works because `files` outlives
  // it.
  for (const auto& [key, file] : files) by_reason[stored_reason(file.reason)].push_back(key);
  std::vector<std::string> parts;
  // A new reason needs an entry in `order` as well as its text in left_out_reason_text.
  for (std::string_view reason : order) {
    const auto found = by_reason.find(reason);
    if (found == by_reason.end()) continue;
    const std::vector<std::string_view>& keys = found->second;
    // With five keys three are named and " and 2 more" follows; with three or fewer the ending is
    // empty.
    std::vector<std::string_view> named(keys.begin(), keys.begin() + std::min(keys.size(), kFilesNamedPerReason));
    const std::string more =
        keys.size() > named.size() ? fmt::format(" and {} more", keys.size() - named.size()) : std::string();
    parts.push_back(fmt::format("{} {} ({}{})", keys.size(), left_out_reason_text(reason), fmt::join(named, ", "), more));
  }
  return fmt::format("{} file{} left out of the graph: {}", files.size(), files.size() == 1 ? "" : "s",
                     fmt::join(parts, ", "));
}

}  // namespace indexing
