// Grammar of the squad command group (a swarm of agents in a terminal
// multiplexer): the declarations handed to the parser and the records read
// back from it. Every value is taken as the user typed it; the squad
// subsystem gives the words (targets, actions, modes) their meaning.
// Records compare by value, so a parsed line can be checked as a whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::squad {

struct New {
  std::string feature;
  std::string agents;
  std::string agent;
  bool yolo = false;
  bool master = false;
  bool no_launch = false;
  std::optional<std::string> base;
  bool yes = false;
  bool operator==(const New&) const = default;
};
struct Ls {
  bool json = false;
  bool operator==(const Ls&) const = default;
};
struct Attach {
  bool operator==(const Attach&) const = default;
};
struct Switch {
  bool operator==(const Switch&) const = default;
};
struct Grid {
  bool operator==(const Grid&) const = default;
};
struct Resume {
  bool yolo = false;
  bool operator==(const Resume&) const = default;
};
struct Send {
  std::string targets;
  std::vector<std::string> message;
  bool operator==(const Send&) const = default;
};
struct Merge {
  std::optional<std::string> base;
  bool yes = false;
  bool operator==(const Merge&) const = default;
};
struct Kill {
  bool force = false;
  bool operator==(const Kill&) const = default;
};
struct Clean {
  bool yes = false;
  bool operator==(const Clean&) const = default;
};
struct Master {
  std::string action;
  bool operator==(const Master&) const = default;
};
struct Inbox {
  bool operator==(const Inbox&) const = default;
};
struct Answer {
  std::string agent;
  std::vector<std::string> message;
  bool operator==(const Answer&) const = default;
};
struct Approve {
  std::string agent;
  bool operator==(const Approve&) const = default;
};
struct Deny {
  std::string agent;
  bool operator==(const Deny&) const = default;
};
struct Mode {
  std::string mode;
  std::optional<std::string> agent;
  bool operator==(const Mode&) const = default;
};
struct Conflicts {
  bool operator==(const Conflicts&) const = default;
};
struct Post {
  std::string from;
  std::optional<std::string> to;
  std::vector<std::string> message;
  bool operator==(const Post&) const = default;
};
struct Broadcast {
  std::vector<std::string> message;
  bool operator==(const Broadcast&) const = default;
};
struct Chat {
  std::int64_t since = 0;
  bool operator==(const Chat&) const = default;
};
struct Roster {
  bool operator==(const Roster&) const = default;
};
struct Add {
  std::vector<std::string> task;
  bool operator==(const Add&) const = default;
};
// `_hook`: the relay of a member's hook events to the master.
struct Hook {
  std::string session;
  std::string agent;
  std::string kind;
  bool operator==(const Hook&) const = default;
};
struct Tui {
  bool operator==(const Tui&) const = default;
};

}  // namespace cli::squad

namespace cli {

// One alternative per nested command, in the order of the help listing.
using SquadCommand = std::variant<squad::New, squad::Ls, squad::Attach, squad::Switch, squad::Grid, squad::Resume,
                                  squad::Send, squad::Merge, squad::Kill, squad::Clean, squad::Master, squad::Inbox,
                                  squad::Answer, squad::Approve, squad::Deny, squad::Mode, squad::Conflicts,
                                  squad::Post, squad::Broadcast, squad::Chat, squad::Roster, squad::Add,
                                  squad::Hook, squad::Tui>;

}  // namespace cli

namespace cli::cmd {

// Absent `command`: `cvn squad` alone, which the dispatcher runs as `ls`.
struct Squad {
  std::optional<SquadCommand> command;
};

}  // namespace cli::cmd

namespace cli {

Command squad_command();
cmd::Squad read_squad(const Matches& matches);

// The nested command chosen under `squad`; `matches` is that nested level.
SquadCommand read_squad_command(const Matches& matches);

}  // namespace cli
