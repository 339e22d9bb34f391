// Grammar of the agent command group (the task orchestrator, its workers and
// deliberations, and the runs of an outside coding agent): the declarations
// handed to the parser and the records read back from it. Task types,
// priorities, states and preset names are free text here; the orchestrator
// interprets them. Records compare by value, so a parsed line can be
// checked as a whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::agent {

struct Start {
  std::filesystem::path path;
  std::optional<std::filesystem::path> wal_dir;
  bool operator==(const Start&) const = default;
};
struct Submit {
  std::string name;
  std::optional<std::string> description;
  std::string task_type;
  std::string priority;
  std::optional<std::string> depends_on;
  std::optional<std::string> input;
  bool operator==(const Submit&) const = default;
};
struct Status {
  std::optional<std::string> task_id;
  bool history = false;
  bool operator==(const Status&) const = default;
};
struct Worker {
  std::optional<std::string> id;
  std::uint64_t concurrency = 1;
  std::optional<std::string> types;
  bool operator==(const Worker&) const = default;
};
struct List {
  std::optional<std::string> state;
  std::optional<std::string> agent;
  bool operator==(const List&) const = default;
};
struct Health {
  bool fix = false;
  bool operator==(const Health&) const = default;
};
struct Run {
  std::string preset;
  std::filesystem::path path;
  std::optional<std::string> model;
  bool dry_run = false;
  std::optional<std::filesystem::path> output;
  bool operator==(const Run&) const = default;
};
struct Prompt {
  std::string prompt;
  std::filesystem::path path;
  std::optional<std::string> model;
  bool dry_run = false;
  bool operator==(const Prompt&) const = default;
};
struct Deliberate {
  std::string task;
  float confidence = 0.8f;
  float agreement = 0.75f;
  std::uint32_t max_rounds = 3;
  bool simulate = false;
  bool operator==(const Deliberate&) const = default;
};

}  // namespace cli::agent

namespace cli {

// One alternative per nested command, in the order of the help listing.
using AgentCommand = std::variant<agent::Start, agent::Submit, agent::Status, agent::Worker, agent::List,
                                  agent::Health, agent::Run, agent::Prompt, agent::Deliberate>;

}  // namespace cli

namespace cli::cmd {

struct Agent {
  AgentCommand command;
};

}  // namespace cli::cmd

namespace cli {

Command agent_command();
cmd::Agent read_agent(const Matches& matches);

// The nested command chosen under `agent`; `matches` is that nested level.
AgentCommand read_agent_command(const Matches& matches);

}  // namespace cli
