/*
 * Lays the squad out as an aligned text table and gathers the agents' tmux panes into one window.
 * The table is built from its arguments alone, while the grid is a sequence of tmux commands.
 * Panes are looked up before the new window is created, so a session with no matching pane is left
 * as it was.
 */
#include "squad/status_table.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"

namespace squad {
namespace {

// Counts UTF-8 sequences, not bytes: "né" is 3 bytes but measures 2. The step is at least 1, so a
// reported length of 0 cannot stall the loop.
size_t characters(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); ++count) {
    at += std::max<size_t>(1, base::utf8_sequence_length(text, at));
  }
  return count;
}

std::string status_cell(std::string_view status) {
  // Any status but these two, an empty or unknown one included, gets the filled circle.
  std::string_view mark = status == "review" ? "\u25d0" : status == "stopped" ? "\u25cb" : "\u25cf";
  return fmt::format("{} {}", mark, status);
}

}  // namespace

std::string render_status_table(std::string_view session, bool live, const std::vector<StatusRow>& rows) {
  if (rows.empty()) return "\n  No squad in this repo.\n  Start one:  cvn squad new \"<feature>\"\n";
  // The starting widths are the lengths of "AGENT" and "BRANCH", so short values cannot make a
  // column narrower than its heading.
  size_t agent_width = 5;
  size_t branch_width = 6;
  for (const auto& row : rows) {
    agent_width = std::max(agent_width, characters(row.agent));
    branch_width = std::max(branch_width, characters(row.branch));
  }
  std::string text = fmt::format("\n\n  Squad  {}    {} \u00b7 {} agent(s)\n\n", session,
                                 live ? "\u25cf live" : "\u25cb stopped", rows.size());
  text += "  #   " + base::pad_to_characters("STATUS", 10) + base::pad_to_characters("AGENT", agent_width) + "  " +
          base::pad_to_characters("BRANCH", branch_width) + "  " + base::pad_to_characters("WORK", 10) + "CHANGES\n";
  for (const auto& row : rows) {
    std::string changes = row.changed == 0 ? "\u2014" : fmt::format("{} file(s)", row.changed);
    // Two spaces, a number padded to 3 and one space fill the same six columns as "  #   " in the
    // heading.
    text += "  " + base::pad_to_characters(std::to_string(row.number), 3) + " " +
            base::pad_to_characters(status_cell(row.status), 10) + base::pad_to_characters(row.agent, agent_width) +
            "  " + base::pad_to_characters(row.branch, branch_width) + "  " + base::pad_to_characters(row.work, 10) +
            changes + "\n";
  }
  text +=
      "\n  attach: cvn squad attach   \u00b7   all-at-once: cvn squad grid   \u00b7   broadcast: cvn squad send all "
      "\"continue\"\n";
  return text;
}

base::Result<size_t> grid(std::string_view session, const std::vector<SwarmAgent>& agents) {
  std::string name(session);
  auto listed = tmux_output({"list-panes", "-s", "-t", name, "-F", "#{window_name}\t#{pane_id}"});
  if (!listed || !listed->success()) return base::fail("could not list panes for session '{}'", session);
  auto lines = base::split_lines(listed->stdout_text);
  std::vector<std::string> panes;
  for (const auto& agent : agents) {
    // Takes the first pane listed for the agent's window. The result follows the order of the
    // agents, and an agent without a window is skipped.
    for (auto line : lines) {
      auto tab = line.find('\t');
      if (tab == std::string_view::npos || line.substr(0, tab) != agent.window) continue;
      panes.emplace_back(line.substr(tab + 1));
      break;
    }
  }
  if (panes.empty()) return base::fail("no agent panes found in '{}'", session);
  auto created = tmux_output({"new-window", "-P", "-F", "#{pane_id}", "-t", name, "-n", "grid"});
  if (!created || !created->success()) return base::fail("could not create grid window");
  auto created_lines = base::split_lines(created->stdout_text);
  std::string grid_pane = created_lines.empty() ? std::string() : std::string(base::trim_white_space(created_lines[0]));
  if (grid_pane.empty()) return base::fail("could not create grid window");
  // Pane ids survive the move. The placeholder pane goes only after the joins, since a tmux window
  // closes with its last pane; from then on the first agent's pane addresses the grid.
  for (const auto& pane : panes) (void)tmux({"join-pane", "-s", pane, "-t", grid_pane});
  (void)tmux({"kill-pane", "-t", grid_pane});
  (void)tmux({"select-layout", "-t", panes.front(), "tiled"});
  (void)tmux({"set-window-option", "-t", panes.front(), "synchronize-panes", "on"});
  return panes.size();
}

}  // namespace squad
