#include "cli/commands/memory_commands.h"

namespace cli {

Command signal_command() {
  Command command("signal", "Push unsignaled engrams to the configured cortex remote");
  command.hidden_();
  return command;
}

cmd::Signal read_signal(const Matches&) { return {}; }

Command absorb_command() {
  Command command("absorb", "Mirror cortex state down to this machine's local engram store");
  command.hidden_();
  return command;
}

cmd::Absorb read_absorb(const Matches&) { return {}; }

Command pulse_command() {
  Command command("pulse", "What's unsignaled, what was last signaled — git-status for engrams");
  command.hidden_();
  return command;
}

cmd::Pulse read_pulse(const Matches&) { return {}; }

Command smelt_command() {
  Command command("smelt", "Smelt prose into graph-linked insights (extract structured triples via LLM)");
  return command;
}

cmd::Smelt read_smelt(const Matches&) { return {}; }

Command checkpoint_command() {
  Command command("checkpoint", "Manage session checkpoints (save/restore/status/list)");
  return command;
}

cmd::Checkpoint read_checkpoint(const Matches&) { return {}; }

Command memory_server_command() {
  Command command("memory-server", "Internal: runs the managed cloud-memory server. Hidden from the command list — Corvane operates this; end users get cloud memory out of the box and never need to start it themselves");
  command.hidden_();
  return command;
}

cmd::MemoryServer read_memory_server(const Matches&) { return {}; }

}  // namespace cli
