// The command deny list; see command_deny_list.h.
#include "mcp/command_deny_list.h"

#include <array>

#include <fmt/format.h>

namespace mcp {
namespace {

// Screens a command line for fixed fragments and returns the reason for the first hit. Deletes are
// tried first, then downloads piped into a shell, then the remaining rules in table order, so a
// command that matches several reports only the earliest.
bool contains(std::string_view text, std::string_view piece) { return text.find(piece) != std::string_view::npos; }

constexpr std::array<std::string_view, 4> kDeletes = {"rm -rf /", "rm -rf ~", "rm -rf .", "rm -rf *"};
constexpr std::array<std::string_view, 4> kShellPipes = {"|sh", "| sh", "|bash", "| bash"};

struct Rule {
  std::string_view fragment;
  std::string_view reason;
};

constexpr std::array<Rule, 11> kRules = {{
    {"chmod 777", "world-writable chmod"},
    {"shutdown", "system shutdown"},
    {"reboot", "system reboot"},
    {"mkfs", "filesystem format"},
    {"dd if=", "raw device write via dd"},
    {"> /dev/sd", "direct device write"},
    {"> /dev/hd", "direct device write"},
    {"> /dev/nvme", "direct device write"},
    {"> /dev/xvd", "direct device write"},
    {":(){ :|:", "fork bomb"},
    {"fork bomb", "fork bomb"},
}};

bool pipes_into_shell(std::string_view command) {
  for (std::string_view pipe : kShellPipes)
    if (contains(command, pipe)) return true;
  return false;
}

}  // namespace

std::optional<std::string> is_dangerous_command(std::string_view command) {
  for (std::string_view fragment : kDeletes)
    if (contains(command, fragment)) return fmt::format("destructive delete: '{}'", fragment);
  // A pipe into a shell is not refused by itself: the text must also contain curl or wget. "curl x
  // | sh" is refused here, while "cat x | sh" goes on to the rules below.
  if (pipes_into_shell(command)) {
    if (contains(command, "curl")) return std::string("pipe-to-shell execution: 'curl' piped to shell");
    if (contains(command, "wget")) return std::string("pipe-to-shell execution: 'wget' piped to shell");
  }
  // For "mkfs.ext4 disk" this yields "filesystem format: 'mkfs'".
  for (const Rule& rule : kRules)
    if (contains(command, rule.fragment)) return fmt::format("{}: '{}'", rule.reason, rule.fragment);
  return std::nullopt;
}

}  // namespace mcp
