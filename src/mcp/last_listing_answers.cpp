// See last_listing_answers.h.
#include "mcp/last_listing_answers.h"

#include <algorithm>

namespace mcp {

// Keeps a short list of answers, newest first, keyed by project and call: keep moves a call to the
// front, and find copies its answer out under the same mutex without changing the order.
void LastListingAnswers::keep(std::string_view project, std::string_view call, Answer answer) {
  std::lock_guard lock(mutex_);
  auto same = std::ranges::find_if(entries_, [&](const Entry& entry) { return entry.project == project && entry.call == call; });
  if (same != entries_.end()) entries_.erase(same);
  // The earlier answer is already erased here, so a call whose new answer is too long is no longer
  // found.
  if (answer.text.size() > kLongestKept) return;
  entries_.push_front({std::string(project), std::string(call), std::move(answer)});
  if (entries_.size() > kMostKept) entries_.pop_back();
}

std::optional<LastListingAnswers::Answer> LastListingAnswers::find(std::string_view project,
                                                                   std::string_view call) const {
  std::lock_guard lock(mutex_);
  auto same = std::ranges::find_if(entries_, [&](const Entry& entry) { return entry.project == project && entry.call == call; });
  if (same == entries_.end()) return std::nullopt;
  return same->answer;
}

}  // namespace mcp
