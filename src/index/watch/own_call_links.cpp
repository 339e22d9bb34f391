// Linking the workers' files' own calls; see own_call_links.h.
#include "index/watch/own_call_links.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "backend/owed_call_links.h"
#include "base/added_test_time.h"
#include "base/edit_trace.h"

namespace watcher {
namespace {

// Tests stand for a large tree's linking run (seconds with a cold page
// cache) with this many milliseconds more before each.
void stand_for_slow_linking() { base::stand_for_slow_step("CVN_SLOW_OWN_LINKS_MS"); }

}  // namespace

void LinkedWithFiles::add(const backend::CallLinkCounts& counts) {
  std::lock_guard lock(mutex_);
  counts_ += counts;
}

backend::CallLinkCounts LinkedWithFiles::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(counts_, {});
}

void link_owed_calls(OwedLinks& owed, const LinkFiles& link, const StopSignal& stop,
                     const std::function<void()>& before_run) {
  while (std::optional<std::set<std::string>> first = owed.receive()) {
    if (before_run && !stop.stop_requested()) before_run();
    // Each handed set settles its own owes: a file handed twice was owed
    // twice.
    std::vector<std::set<std::string>> handed{std::move(*first)};
    while (std::optional<std::set<std::string>> more = owed.receive_for(std::chrono::steady_clock::duration::zero()))
      handed.push_back(std::move(*more));
    std::set<std::string> files;
    for (const std::set<std::string>& set : handed) files.insert(set.begin(), set.end());
    if (!stop.stop_requested()) {
      stand_for_slow_linking();
      edit_trace::SpanScope traced("own calls linked");
      if (auto linked = link(files, [&stop] { return stop.stop_requested(); }); !linked)
        spdlog::warn("Linking the calls of {} edited files failed, left to the next relinking: {}", files.size(),
                     linked.error().message());
    }
    for (const std::set<std::string>& set : handed) backend::settle_own_call_links(set);
  }
}

}  // namespace watcher
