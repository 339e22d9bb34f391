// The sync commands between the local memory store and one remote memory
// server: `cvn signal` pushes each namespace's pending entries (those newer
// than its cursor) with their synapses, `cvn absorb` pulls the remote's
// memories back, `cvn pulse` shows what waits to be pushed, and `cvn remote`
// shows, sets, clears and probes the remote. Requests go one after another
// through the memory services' HTTP client (30 s to connect, 30 s in all).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "cli/commands/memory_commands.h"
#include "cli/commands/remote_commands.h"
#include "memory/graph_store/graph_store.h"
#include "memory/local_memory_records.h"

namespace signal_cli {

base::Status signal(const cli::SignalArgs& args);
base::Status absorb(const cli::AbsorbArgs& args);
base::Status pulse();
// get, set, clear and test; the remote-console subcommands never come here.
base::Status remote_command(const cli::RemoteCommand& command);

// The greatest of `start` and the entries' created_at, in byte order.
std::string latest_created_at(const std::vector<memory::LocalMemoryEntry>& entries, std::string start);

// The JSON of one entry as an engram of a signal batch, with the synapses
// read from its text.
nlohmann::json engram_payload(const memory::LocalMemoryEntry& entry, const std::string& namespace_name);
nlohmann::json synapse_payload(const graph_store::Synapse& synapse);

}  // namespace signal_cli
