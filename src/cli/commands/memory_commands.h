// Grammar of the memory and checkpoint commands (signal, absorb, pulse,
// smelt, checkpoint, memory-server): the declarations handed to the parser
// and the records read back from it. The recall group has its own file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli {

// What `cvn signal` pushes to the cortex remote. Values such as `since` are
// judged by the command, not by the parser.
struct SignalArgs {
  std::optional<std::string> corvelle;
  bool dry_run = false;
  std::optional<std::string> since;

  bool operator==(const SignalArgs&) const = default;
};

// What `cvn absorb` mirrors down. Shares option names with SignalArgs but
// is a record of its own: absorb has no cursor to override.
struct AbsorbArgs {
  std::optional<std::string> corvelle;
  bool dry_run = false;

  bool operator==(const AbsorbArgs&) const = default;
};

}  // namespace cli

namespace cli::cmd {

struct Signal {
  SignalArgs args;
  bool operator==(const Signal&) const = default;
};

struct Absorb {
  AbsorbArgs args;
  bool operator==(const Absorb&) const = default;
};

struct Pulse {
  bool operator==(const Pulse&) const = default;
};

struct Smelt {
  std::string input;
  double min_confidence = 0;
  bool prune = false;
  bool stats = false;
  std::uint32_t days = 0;

  bool operator==(const Smelt&) const = default;
};

struct Checkpoint {
  std::string action;
  std::filesystem::path path;

  bool operator==(const Checkpoint&) const = default;
};

struct MemoryServer {
  std::string bind;
  std::uint16_t port = 0;
  std::optional<std::string> token;
  std::string backend;

  bool operator==(const MemoryServer&) const = default;
};

}  // namespace cli::cmd

namespace cli {

Command signal_command();
cmd::Signal read_signal(const Matches& matches);
Command absorb_command();
cmd::Absorb read_absorb(const Matches& matches);
Command pulse_command();
cmd::Pulse read_pulse(const Matches& matches);
Command smelt_command();
cmd::Smelt read_smelt(const Matches& matches);
Command checkpoint_command();
cmd::Checkpoint read_checkpoint(const Matches& matches);
Command memory_server_command();
cmd::MemoryServer read_memory_server(const Matches& matches);

}  // namespace cli
