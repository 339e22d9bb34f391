// Reading back a command group whose nested commands are told apart by a
// `read_named` function (nothing for a name that is none of the group's). The
// same function serves the reader that reports a result the parser never
// produces as an error text, and the reader that treats it as a grammar fault.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "cli/parser/matches.h"

namespace cli {

template <typename Nested>
using NamedReader = std::optional<Nested> (*)(const Matches& sub);

// The group's nested record, or the text the parser would have refused the
// line with.
template <typename Nested>
std::expected<Nested, std::string> read_nested_or_error(const Matches& group, NamedReader<Nested> read_named) {
  const Matches* sub = group.subcommand();
  if (!sub) return std::unexpected(std::string("a subcommand is required but one was not provided"));
  try {
    if (auto command = read_named(*sub)) return std::move(*command);
  } catch (const MissingArgument& missing) {
    return std::unexpected(std::string("the following required argument was not provided: ") + missing.what());
  }
  return std::unexpected(fmt::format("the subcommand '{}' wasn't recognized", sub->command_name));
}

// The group's nested record. The parser rules out a missing or unknown nested
// command before any reader runs; reaching either here is a grammar fault.
template <typename Nested>
Nested read_nested_or_throw(const Matches& group, NamedReader<Nested> read_named) {
  auto command = read_named(group.subcommand_or_fail());
  if (!command) throw MissingSubcommand();
  return std::move(*command);
}

}  // namespace cli
