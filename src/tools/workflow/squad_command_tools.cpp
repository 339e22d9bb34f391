// The squad tools that run `cvn squad`; see squad_tools.h.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "tools/workflow/squad_tools.h"
#include "tools/workflow/toolchain_runs.h"
#include "tools/workflow/workflow_arguments.h"
#include "workspace/launcher.h"

namespace handlers_conductor {

namespace {

// A squad command never outlives its request; this only bounds a call
// made outside one.
constexpr std::chrono::seconds kSquadCommandCeiling{600};

// Copies the trimmed text into a string of its own, so the result does not point into the
// argument.
std::string trimmed(const std::string& text) { return std::string(base::trim_white_space(text)); }

}  // namespace

// The environment is read again on each call. Unset and invalid UTF-8 both count as off, and so
// does any word outside the three accepted: " TRUE " switches it on, "on" does not. squad_launch
// and squad_add_member ask this before anything else; squad_status runs without it.
bool squad_mcp_enabled() {
  const char* raw = std::getenv("CV_SQUAD_MCP");
  if (!raw || !base::is_valid_utf8(raw)) return false;
  const std::string value = base::ascii_lower(base::trim_white_space(raw));
  return value == "1" || value == "true" || value == "yes";
}

mcp::ToolResult run_squad_cli(const std::filesystem::path& root, const std::vector<std::string>& words,
                              const mcp::RequestContext& context) {
  // The child is this same executable, found by its own path, so the subcommand comes from the
  // program that is already running.
  auto exe = workspace::current_executable();
  if (!exe) return std::unexpected("cannot locate the cvn binary: " + handlers_workflow::error_text(exe.error()));
  std::vector<std::string> args{"squad"};
  args.insert(args.end(), words.begin(), words.end());
  // The limit named in a time-out is the one that applied: the request's
  // remaining time when that is shorter than the ceiling.
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(context.remaining());
  // duration_cast drops the fraction, so 0.4 s left becomes 0 and the lower bound lifts it to 1;
  // 45.9 s gives 45, and 900 s is cut to 600.
  const int seconds = static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, kSquadCommandCeiling.count()));
  auto out = handlers_build::start_tool(context, root, exe->string(), args, seconds);
  if (!out) return std::unexpected("failed to run squad command: " + out.error());
  const std::string stdout_text = trimmed(out->stdout_text);
  const std::string stderr_text = trimmed(out->stderr_text);
  // A signal or a time-out arrives here as -1, so it takes the same path as an ordinary failure.
  // After a time-out standard error is never blank, because start_tool appends its own line there.
  if (out->exit_code != 0)
    return std::unexpected("squad command failed: " + (stderr_text.empty() ? stdout_text : stderr_text));
  return stdout_text.empty() ? stderr_text : stdout_text;
}

// Numbers and strings follow different rules. A number always gives a count, so 0 and -2 become
// "1" and 9 becomes "6"; a string that is not a positive whole number gives "auto", so "0" and
// "-2" leave the choice open.
std::string squad_agent_count(const nlohmann::json& arguments) {
  auto capped = [](std::uint64_t n) { return n == 0 ? std::string("1") : std::to_string(std::min<std::uint64_t>(n, 6)); };
  if (!arguments.is_object() || !arguments.contains("agents")) return "auto";
  const auto& value = arguments["agents"];
  // Must come before the signed test, which also accepts unsigned values: reading 2^63 or more as
  // int64_t would turn it negative and give "1" instead of "6".
  if (value.is_number_unsigned()) return capped(value.get<std::uint64_t>());
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    return n < 0 ? "1" : capped(static_cast<std::uint64_t>(n));
  }
  if (value.is_number_float()) {
    const double n = value.get<double>();
    // A whole non-negative number written as a fraction (3.0) counts as it.
    if (n >= 0 && n == static_cast<double>(static_cast<std::uint64_t>(n)) && n < 1.8e19)
      return capped(static_cast<std::uint64_t>(n));
    // A fraction such as 2.5 and a negative such as -1.0 end here.
    return "1";
  }
  if (!value.is_string()) return "auto";
  std::string_view text = base::trim_white_space(value.get_ref<const std::string&>());
  if (text == "auto") return "auto";
  // One leading plus is accepted, so "+4" reads as 4; a lone "+" leaves nothing and falls to
  // "auto" below.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return "auto";
  std::uint64_t n = 0;
  for (char c : text) {
    // Tested before multiplying, since the product would wrap silently. With n at
    // 1844674407370955161, a next digit of 5 just fits, while 6 lowers the bound to
    // 1844674407370955160 and returns.
    if (n > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) return "auto";  // beyond 64 bits
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n == 0 ? "auto" : std::to_string(std::min<std::uint64_t>(n, 6));
}

mcp::ToolResult squad_status(mcp::McpServerState& state, const nlohmann::json&, mcp::RequestContext& context) {
  return run_squad_cli(state.root, {"ls", "--json"}, context);
}


mcp::ToolResult squad_launch(mcp::McpServerState& state, const nlohmann::json& arguments, mcp::RequestContext& context) {
  // The switched-off answer is an ordinary result, not an error, and comes before the task is
  // checked, so a call without a task gets it too.
  if (!squad_mcp_enabled())
    return std::string(
        "Headless squad launch is off by default: it spawns autonomous agent processes and git worktrees. To enable "
        "it, set CV_SQUAD_MCP=1 in the environment of the cvn MCP server, then call squad_launch again. You can "
        "inspect or message an existing squad any time with squad_status, squad_members and squad_say.");
  const auto task = handlers_workflow::trimmed_arg(arguments, "task");
  if (!task) return std::unexpected("Missing task — describe the feature to split across agents");
  // "--" keeps a task that starts with "-" a task, never an option.
  return run_squad_cli(state.root, {"new", "--no-launch", "--yes", "--agents", squad_agent_count(arguments), "--", *task},
                       context);
}

mcp::ToolResult squad_add_member(mcp::McpServerState& state, const nlohmann::json& arguments,
                                 mcp::RequestContext& context) {
  if (!squad_mcp_enabled())
    return std::string(
        "Adding a squad member is off by default: it spawns an autonomous agent process and a git worktree. Set "
        "CV_SQUAD_MCP=1 in the cvn MCP server's environment to enable it, then call squad_add_member again.");
  const auto task = handlers_workflow::trimmed_arg(arguments, "task");
  if (!task) return std::unexpected("Missing task — describe the new member's job");
  // The separator does the same work here as in squad_launch: a task such as "--json export" stays
  // one positional word.
  return run_squad_cli(state.root, {"add", "--", *task}, context);
}

}  // namespace handlers_conductor
