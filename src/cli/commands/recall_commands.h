// Grammar of the recall command group, the command-line face of the local
// engram store: the declarations handed to the parser and the records read
// back from it.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::recall {

struct List {
  std::optional<std::string> corvelle;
  std::size_t limit = 0;
  bool json = false;

  bool operator==(const List&) const = default;
};

struct Search {
  std::string query;
  std::optional<std::string> corvelle;
  std::size_t top_k = 0;
  bool json = false;

  bool operator==(const Search&) const = default;
};

struct Delete {
  std::string engram_id;
  std::optional<std::string> corvelle;

  bool operator==(const Delete&) const = default;
};

struct Import {
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> query;
  std::optional<std::string> category;
  std::vector<std::string> ids;
  std::size_t limit = 0;
  bool dry_run = false;

  bool operator==(const Import&) const = default;
};

}  // namespace cli::recall

namespace cli {

using RecallCommand = std::variant<recall::List, recall::Search, recall::Delete, recall::Import>;

}  // namespace cli

namespace cli::cmd {

struct Recall {
  RecallCommand command;
};

}  // namespace cli::cmd

namespace cli {

Command recall_command();

// The nested command out of the matches of `recall`, or the parser's
// message for what is missing or unknown. For input the parser accepted the
// message never occurs.
std::expected<RecallCommand, std::string> read_recall_command(const Matches& group);

cmd::Recall read_recall(const Matches& matches);

}  // namespace cli
