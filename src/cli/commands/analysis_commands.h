// Grammar of analyze and conductor, the two commands that compare git
// revisions through the code graph: the declarations handed to the parser
// and the records read back from it. Every argument is optional or has a
// default, so reading a record never fails for a line the parser accepted.
// A default-constructed record equals the record of the bare command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::cmd {

struct Analyze {
  bool pr = false;
  std::filesystem::path path = ".";
  std::optional<std::string> base;
  std::string head = "HEAD";
  std::string format = "json";  // judged by the command, not the grammar
  std::uint64_t max_callers = 5;
  std::uint32_t impact_depth = 2;

  bool operator==(const Analyze&) const = default;
};

struct Conductor {
  bool ci = false;
  bool daemon = false;
  std::optional<std::string> suggest;
  std::optional<std::string> plan;
  bool embed_index = false;
  std::optional<std::string> decompose;
  std::uint64_t agents = 4;
  std::optional<std::string> swarm;
  bool dry_run = false;
  bool run = false;
  bool launch = false;
  std::string backend = "claude";
  bool swarm_merge = false;
  std::optional<std::filesystem::path> socket;
  std::filesystem::path path = ".";
  std::optional<std::string> base;
  std::optional<std::string> head;
  bool json = false;
  std::string fail_on = "med";  // mapped to a severity by the command

  bool operator==(const Conductor&) const = default;
};

}  // namespace cli::cmd

namespace cli {

Command analyze_command();
cmd::Analyze read_analyze(const Matches& matches);
Command conductor_command();
cmd::Conductor read_conductor(const Matches& matches);

}  // namespace cli
