// Grammar of the remote command group: the memory remote that signal and
// absorb talk to (get, set, clear, test) and this machine's opt-in to the
// web console (enable, disable, status). The declarations handed to the
// parser and the records read back from it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::remote {

struct Get {
  bool operator==(const Get&) const = default;
};

struct Set {
  std::string url;
  // Present (possibly empty) when `--token` was given.
  std::optional<std::string> token;

  bool operator==(const Set&) const = default;
};

struct Clear {
  bool operator==(const Clear&) const = default;
};

struct Test {
  bool operator==(const Test&) const = default;
};

struct Enable {
  bool yes = false;
  bool read_only = false;

  bool operator==(const Enable&) const = default;
};

struct Disable {
  bool operator==(const Disable&) const = default;
};

struct Status {
  bool operator==(const Status&) const = default;
};

}  // namespace cli::remote

namespace cli {

using RemoteCommand = std::variant<remote::Get, remote::Set, remote::Clear, remote::Test, remote::Enable,
                                   remote::Disable, remote::Status>;

}  // namespace cli

namespace cli::cmd {

struct Remote {
  RemoteCommand command;
};

}  // namespace cli::cmd

namespace cli {

Command remote_command();

// The nested command out of the matches of `remote`, or the parser's
// message for what is missing or unknown. For input the parser accepted the
// message never occurs.
std::expected<RemoteCommand, std::string> read_remote_command(const Matches& group);

cmd::Remote read_remote(const Matches& matches);

}  // namespace cli
