// The update-check pieces that several commands share: reading version
// texts, the cached newer release the dashboard shows, and the call point
// that starts the background check. The check itself (registry request,
// notice) lives higher up, in the agent-client integration; start-up
// registers it here so that lower subsystems (the squad dashboard) can
// start it without depending on that layer.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace update_check {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  friend auto operator<=>(const Version&, const Version&) = default;
};

// Never fails: trims, drops every leading lower-case "v", reads the first
// three "."-separated pieces as unsigned decimals (one "+" allowed); a
// piece that is missing or not a number counts as 0, later pieces are
// ignored.
Version parse_version(std::string_view text);

// The cached `latest_seen` when it ranks above the running version; none
// otherwise (no home, no cache, nothing newer).
std::optional<std::string> cached_newer_version();

// What `spawn_update_check` runs. Registering again replaces the check;
// an empty function unregisters it.
void register_update_check(std::function<void()> check);

// Runs the registered check on a detached thread and returns at once;
// nothing registered means nothing happens. The thread never receives the
// stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) nor SIGCHLD: they stay with
// the threads of the command, which handle them. While it runs, the process
// ends through `base::exit_process` without running the normal exit under
// it (it simply stops where it is).
void spawn_update_check();

}  // namespace update_check
