/*
 * Derives three independent start-up decisions from the parsed arguments, without changing any
 * state. Each function handles a missing command before it looks into the command variant, because
 * the optional must hold a value when it is dereferenced.
 */
#include "cli/startup_rules.h"

#include <variant>

#include "cli/mcp_mode.h"

namespace cli {

base::logging::Level startup_log_level(const Args& args) {
  using base::logging::Level;
  if (args.verbose) return Level::Debug;
  if (!args.command) return Level::Warn;
  // The level is settled at compile time for each command type. A type not named in the list gets
  // Warn, so a new long-running command must be added here to log at Info.
  return std::visit(
      [](const auto& command) {
        using T = std::decay_t<decltype(command)>;
        constexpr bool info = std::is_same_v<T, cmd::Watch> || std::is_same_v<T, cmd::Export> ||
                              std::is_same_v<T, cmd::Import> || std::is_same_v<T, cmd::Mcp> ||
                              std::is_same_v<T, cmd::Daemon> || std::is_same_v<T, cmd::Narrate> ||
                              std::is_same_v<T, cmd::Serve> || std::is_same_v<T, cmd::Synthesize> ||
                              std::is_same_v<T, cmd::Signal> || std::is_same_v<T, cmd::Absorb> ||
                              std::is_same_v<T, cmd::Smelt>;
        return info ? Level::Info : Level::Warn;
      },
      *args.command);
}

UpdateCheckMode update_check_mode(const Args& args) {
  if (!args.command) return UpdateCheckMode::Foreground;
  if (std::holds_alternative<cmd::Update>(*args.command)) return UpdateCheckMode::None;
  if (std::holds_alternative<cmd::Watch>(*args.command) || std::holds_alternative<cmd::Mcp>(*args.command) ||
      std::holds_alternative<cmd::Serve>(*args.command))
    return UpdateCheckMode::Background;
  return UpdateCheckMode::Foreground;
}

bool takes_stop_signals_itself(const Args& args) {
  if (!args.command) return args.path.has_value();
  // For mcp the command type alone does not decide: any mode other than Serve leaves the signals
  // to their usual handling.
  if (const auto* mcp = std::get_if<cmd::Mcp>(&*args.command)) return mcp_mode(*mcp) == McpMode::Serve;
  return std::holds_alternative<cmd::Watch>(*args.command);
}

}  // namespace cli
