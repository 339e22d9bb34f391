// Linking the workers' files' own calls; see own_call_links.h.
#include "index/watch/own_call_links.h"

#include <spdlog/spdlog.h>

#include <chrono>

#include "base/edit_trace.h"

namespace watcher {

void link_owed_calls(OwedLinks& owed, const LinkFiles& link, const StopSignal& stop) {
  while (std::optional<std::set<std::string>> files = owed.receive()) {
    while (std::optional<std::set<std::string>> more = owed.receive_for(std::chrono::steady_clock::duration::zero()))
      files->merge(*more);
    if (stop.stop_requested()) continue;
    edit_trace::SpanScope traced("own calls linked");
    if (auto linked = link(*files, [&stop] { return stop.stop_requested(); }); !linked)
      spdlog::warn("Linking the calls of {} edited files failed, left to the next relinking: {}", files->size(),
                   linked.error().message());
  }
}

}  // namespace watcher
