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
#include <map>
#include <mutex>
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

// Appends "<UTC %Y-%m-%dT%H:%M:%SZ> <text>\n" to `.conductor/master.log`,
// the text's control characters escaped; never fails (a link there is
// refused and nothing is written).
void log(const std::filesystem::path& root, std::string_view text);
// The stamp of that line for `when`.
std::string log_stamp(std::chrono::system_clock::time_point when);

// Types `answer` into the first agent `target` designates and closes that
// agent's oldest escalation; the agent's name. When the typing fails the
// escalation stays and the error is returned.
base::Result<std::string> answer_agent(const std::filesystem::path& root, std::string_view session,
                                       const std::vector<squad::SwarmAgent>& agents, std::string_view target,
                                       std::string_view answer);

// Approves the approval box in the first agent `target` designates (its
// first choice, "Yes") and closes its oldest escalation; the agent's name.
// Fails, typing nothing, when the pane shows no box.
base::Result<std::string> approve_agent(const std::filesystem::path& root, std::string_view session,
                                        const std::vector<squad::SwarmAgent>& agents, std::string_view target);

// The key that declines the approval box on a pane: the number of the box's
// own "No" choice, or "Escape" when it offers none; none when the pane
// shows no approval box.
std::optional<std::string> decline_key(std::string_view pane);

// Declines the approval box in the first agent `target` designates, read
// from its pane, and closes its oldest escalation; the agent's name. Fails,
// typing nothing, when the pane shows no box.
base::Result<std::string> deny_agent(const std::filesystem::path& root, std::string_view session,
                                     const std::vector<squad::SwarmAgent>& agents, std::string_view target);

// The question at the bottom of a pane: among its last 12 lines, bottom
// first, the first cleaned line ending in "?" with at least 9 characters
// that is not an approval prompt.
std::optional<std::string> find_question_line(std::string_view pane);

// What the supervisor typed into which pane for which prompt, so that a
// prompt still on screen at the next pass is not answered a second time; a
// pane that shows no prompt any more is forgotten, so the same prompt
// asked again later is answered again. Safe from any thread.
class AnsweredPrompts {
 public:
  bool answered(std::string_view pane, std::string_view prompt) const;
  void remember(std::string_view pane, std::string_view prompt);
  void forget(std::string_view pane);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> by_pane_;
};

struct SupervisorOptions {
  bool master_mode = false;  // the squad-wide default
  double threshold = 0.75;
  // `claude -p` gets this long before its advice is given up.
  std::chrono::milliseconds advisor_timeout{std::chrono::seconds(120)};
  // Kept across the passes of one supervisor; none: every pass answers.
  AnsweredPrompts* answered = nullptr;
};

// One pass over `<session>:<agent.window>`. Never fails: every problem ends
// the pass quietly.
void supervise_agent(const std::filesystem::path& root, std::string_view session, const squad::SwarmAgent& agent,
                     const SupervisorOptions& options);

}  // namespace master
