// See provider_reachability.h.
#include "memory/provider_reachability.h"

#include <map>
#include <mutex>

#include <fmt/format.h>

namespace embeddings {
namespace {

using Clock = std::chrono::steady_clock;

struct Mark {
  Clock::time_point at;
  std::string reason;
};

struct Marks {
  std::mutex mutex;
  // std::less<> lets find take the string_view as it is, without building a string for the lookup.
  std::map<std::string, Mark, std::less<>> by_url;
};

Marks& marks() {
  static Marks* all = new Marks;  // never destroyed: threads may ask during exit
  return *all;
}

}  // namespace

std::optional<std::string> unreachable_reason(std::string_view base_url) {
  auto& all = marks();
  std::lock_guard lock(all.mutex);
  auto found = all.by_url.find(base_url);
  if (found == all.by_url.end()) return std::nullopt;
  const auto age = Clock::now() - found->second.at;
  // An old mark is dropped only when its address is looked up; nothing sweeps the map in between.
  if (age >= kUnreachableFor) {
    all.by_url.erase(found);
    return std::nullopt;
  }
  // Cut to whole seconds: at an age of 12.7 s the text says 12 s ago and 48 s to go. Since age is
  // below 60 s here, the rest is at least 1.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(age).count();
  return fmt::format("{} unreachable {} s ago, not asked again for {} s: {}", base_url, seconds,
                     kUnreachableFor.count() - seconds, found->second.reason);
}

void mark_unreachable(std::string_view base_url, std::string reason) {
  auto& all = marks();
  std::lock_guard lock(all.mutex);
  // A repeated failure replaces both time and reason, so the minute starts anew.
  all.by_url.insert_or_assign(std::string(base_url), Mark{Clock::now(), std::move(reason)});
}

void mark_reachable(std::string_view base_url) {
  auto& all = marks();
  std::lock_guard lock(all.mutex);
  if (auto found = all.by_url.find(base_url); found != all.by_url.end()) all.by_url.erase(found);
}

}  // namespace embeddings
