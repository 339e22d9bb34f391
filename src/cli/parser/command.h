// Declaration of a command: its word, texts, arguments and nested commands.
// The whole grammar of cvn is one tree of these, built once at start-up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/parser/arg.h"

namespace cli {

struct Command {
  std::string name;
  std::string about;       // one line: the parent's command list and `-h`
  std::string long_about;  // shown by `--help` when set
  std::optional<std::string> version;  // only the top-level command has one
  bool hidden = false;
  std::vector<std::string> visible_aliases;
  std::vector<std::string> hidden_aliases;
  std::vector<Arg> args;
  std::vector<Command> subcommands;
  bool subcommand_required = false;

  Command() = default;
  Command(std::string word, std::string about_text) : name(std::move(word)), about(std::move(about_text)) {}

  Command& long_about_(std::string text) { long_about = std::move(text); return *this; }
  Command& hidden_() { hidden = true; return *this; }
  Command& alias(std::string word) { visible_aliases.push_back(std::move(word)); return *this; }
  Command& hidden_alias(std::string word) { hidden_aliases.push_back(std::move(word)); return *this; }
  Command& arg(Arg a) { args.push_back(std::move(a)); return *this; }
  Command& subcommand(Command c) { subcommands.push_back(std::move(c)); return *this; }
  Command& subcommand_required_() { subcommand_required = true; return *this; }

  const Arg* find_arg(const std::string& id) const;
  const Command* find_subcommand(const std::string& word) const;  // name or alias
  bool answers_to(const std::string& word) const;
};

}  // namespace cli
