// Grammar of the memory and checkpoint commands:
// the declarations handed to the parser and the records read back from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Signal {};
struct Absorb {};
struct Pulse {};
struct Smelt {};
struct Checkpoint {};
struct MemoryServer {};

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
