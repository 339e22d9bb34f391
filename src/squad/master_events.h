// The master supervisor's hook-event socket: agents' hooks run
// `cvn squad _hook`, which relays one `HookEvent` line to the socket, and
// the supervisor's listener thread runs a pass for the agent it names.
//
// The socket lives in the private run folder and is 0600; every peer's uid
// is checked, so only our own user's processes can make the supervisor
// act. Lines are bounded, and a connection that says nothing is dropped
// after a short wait, so one stuck or hostile client cannot hold the
// listener. Only a socket is ever removed from the socket's path.
#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "squad/squad_records.h"

namespace master {

using HookHandler = std::function<void(const squad::HookEvent&)>;

// Longest hook-event line read; longer ones are skipped.
inline constexpr std::size_t kMaxHookLineBytes = 64 * 1024;
// A connection that sends nothing for this long is closed.
inline constexpr std::chrono::seconds kHookIdleLimit{2};

// Accepts connections on the listening socket `listener` until it fails,
// reads hook-event lines from peers of our uid and hands each event whose
// trimmed agent is not empty to `handler`. Lines that do not read are
// skipped. Runs on the calling thread.
void hook_listener(int listener, const HookHandler& handler);

}  // namespace master

namespace squad {

// Binds the session's socket and serves it on a detached thread. When it
// cannot be bound, prints "master: event socket unavailable (<error>) —
// using tmux poll only" on standard error and returns false.
bool start_master_event_socket(std::string_view session, master::HookHandler handler);

// Sends one event to the session's supervisor; every failure is ignored
// (no supervisor, no socket).
void relay_hook_event(std::string_view session, const HookEvent& event);

}  // namespace squad
