// The watch loop's cache flush task; see cache_flush_task.h.
#include "index/watch/cache_flush_task.h"

#include <spdlog/spdlog.h>

namespace watcher {

namespace {

constexpr int kRestPerSaveTime = 9;

}  // namespace

void cache_flush_task(const std::function<base::Status()>& save, std::chrono::milliseconds period,
                      SaveRequest& requests, const std::function<void()>& before_save) {
  do {
    if (before_save) before_save();
    // Read after before_save returns, so time spent waiting there does not lengthen the rest.
    const auto began = std::chrono::steady_clock::now();
    if (auto saved = save(); !saved) spdlog::warn("Failed to persist cache: {}", saved.error().message());
    const auto rest = (std::chrono::steady_clock::now() - began) * kRestPerSaveTime;
    // Only the rest beyond the period is spent here, as wait_for adds the period: with a 100 ms
    // period, a 50 ms save gives 450 ms, so 350 here.
    if (rest > period && !requests.rest_for(rest - period)) return;
  } while (requests.wait_for(period));
}

}  // namespace watcher
