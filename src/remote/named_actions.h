// The project owner's named shell actions (`.cvn/actions.json`): the loader
// with its limits, the list answer and the runner. The console only ever
// names an action; it never sends a command line.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "mcp/server_state.h"
#include "remote/action_record.h"

namespace actions {

inline constexpr std::uintmax_t kMaxFileBytes = 65536;
inline constexpr std::size_t kMaxActions = 50;
inline constexpr std::size_t kMaxCommandChars = 4096;

// The declared actions in file order; a missing file is an empty list. The
// first offending action fails the whole file.
base::Result<std::vector<remote::ActionDef>> load_actions(const std::filesystem::path& root);

// {"type": "actions_response", "id", "actions"}.
nlohmann::json actions_response(const std::string& id, const std::vector<remote::ActionDef>& list);

struct RunLimits {
  // Covers the whole run: the output and the wait for the exit.
  std::chrono::milliseconds timeout = std::chrono::seconds(120);
};

// Runs one action by name under `sh -c` in its own process group and sends
// its "action_event" frames through `send`; at the time-out the whole group
// is killed. Blocks until the run is done (callers give it a thread).
void run_action(const std::filesystem::path& root, const std::string& name, const std::string& run_id,
                const mcp::EventSender& send, RunLimits limits = {});

}  // namespace actions
