// The master supervisor: the escalation store's read-modify-writes, the
// master log, answers typed into an agent's window, and one supervisor pass
// over one agent's window, which answers a pending prompt itself only when
// that is safe and otherwise escalates it to the human.
//
// Nothing here approves a dangerous command: every line of an approval box
// is classified, any risky line escalates, and "1" (Yes) is typed only for
// one routine command that chains, redirects or substitutes nothing. A
// model's suggestion is typed only when it is confident enough and not
// risky itself. `CVN_AGENT_YOLO` (the agents' own flag) stays the only way
// to skip permissions.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "conductor/escalation.h"
#include "conductor/squad_routines.h"

namespace master {

std::vector<squad::Escalation> load_escalations(const std::filesystem::path& root);
base::Status save_escalations(const std::filesystem::path& root, const std::vector<squad::Escalation>& escalations);

// Appends "<UTC %Y-%m-%dT%H:%M:%SZ> <text>\n" to `.conductor/master.log`;
// never fails.
void log(const std::filesystem::path& root, std::string_view text);
// The stamp of that line for `when`.
std::string log_stamp(std::chrono::system_clock::time_point when);

// Types `answer` into the first agent `target` designates and closes that
// agent's oldest escalation; the agent's name. When the typing fails the
// escalation stays and the error is returned.
base::Result<std::string> answer_agent(const std::filesystem::path& root, std::string_view session,
                                       const std::vector<squad::SwarmAgent>& agents, std::string_view target,
                                       std::string_view answer);

// The question at the bottom of a pane: among its last 12 lines, bottom
// first, the first cleaned line ending in "?" with at least 9 characters
// that is not an approval prompt.
std::optional<std::string> find_question_line(std::string_view pane);

struct SupervisorOptions {
  bool master_mode = false;  // the squad-wide default
  double threshold = 0.75;
  // `claude -p` gets this long before its advice is given up.
  std::chrono::milliseconds advisor_timeout{std::chrono::seconds(120)};
};

// One pass over `<session>:<agent.window>`. Never fails: every problem ends
// the pass quietly.
void supervise_agent(const std::filesystem::path& root, std::string_view session, const squad::SwarmAgent& agent,
                     const SupervisorOptions& options);

}  // namespace master
