// Grammar of the qv (feature book) command group:
// the declarations handed to the parser and the records read back from it.
//
// Each record's fields are the arguments of its command in declaration
// order, named by argument id. The records only carry values; the
// feature-book subsystem gives them their meaning.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/parser/command.h"
#include "cli/parser/matches.h"

namespace cli::qv {

struct Save {
  std::optional<std::string> name;
  std::vector<std::string> include_file;
  std::vector<std::string> exclude_symbol;
  std::optional<std::string> intent;
  std::optional<std::string> notes;
  std::optional<std::filesystem::path> notes_file;
  bool operator==(const Save&) const = default;
};

struct Show {
  std::string name;
  bool operator==(const Show&) const = default;
};

struct Book {
  std::string name;
  // Argument id "export"; the trailing underscore only dodges the keyword.
  std::optional<std::filesystem::path> export_;
  bool no_pager = false;
  bool operator==(const Book&) const = default;
};

struct Log {
  std::optional<std::string> query;
  bool json = false;
  bool verbose = false;
  bool operator==(const Log&) const = default;
};

struct Rollback {
  std::string name;
  bool apply = false;
  bool operator==(const Rollback&) const = default;
};

struct Pull {
  std::string target;
  bool apply = false;
  bool operator==(const Pull&) const = default;
};

struct Push {
  std::string name;
  std::optional<std::string> file;
  bool operator==(const Push&) const = default;
};

// `qv remote`: publishing through the shared git remote (the hub).
namespace remote {

struct Add {
  std::string url;
  bool operator==(const Add&) const = default;
};

struct Push {
  std::string name;
  bool force = false;
  bool operator==(const Push&) const = default;
};

struct Pull {
  std::string name;
  bool operator==(const Pull&) const = default;
};

struct Search {
  std::optional<std::string> query;
  bool json = false;
  bool operator==(const Search&) const = default;
};

struct List {
  bool json = false;
  bool operator==(const List&) const = default;
};

}  // namespace remote

// `qv watch`: installing or removing the book hooks.
namespace watch {

struct Install {
  std::string scope;
  bool operator==(const Install&) const = default;
};

struct Uninstall {
  std::string scope;
  bool operator==(const Uninstall&) const = default;
};

}  // namespace watch

}  // namespace cli::qv

namespace cli {

using QvRemoteCommand =
    std::variant<qv::remote::Add, qv::remote::Push, qv::remote::Pull, qv::remote::Search, qv::remote::List>;
using QvWatchCommand = std::variant<qv::watch::Install, qv::watch::Uninstall>;

}  // namespace cli

namespace cli::qv {

struct Remote {
  QvRemoteCommand command;
  bool operator==(const Remote&) const = default;
};

struct Chapter {
  std::string text;
  std::vector<std::string> tag;
  std::optional<std::string> sub;
  bool operator==(const Chapter&) const = default;
};

struct Watch {
  QvWatchCommand command;
  bool operator==(const Watch&) const = default;
};

struct AutoCapture {
  bool operator==(const AutoCapture&) const = default;
};

struct SessionPointer {
  bool operator==(const SessionPointer&) const = default;
};

struct StripMarkers {
  std::optional<std::string> range;
  bool apply = false;
  bool operator==(const StripMarkers&) const = default;
};

struct Recall {
  std::string query;
  std::uint64_t limit = 5;
  bool json = false;
  bool operator==(const Recall&) const = default;
};

}  // namespace cli::qv

namespace cli {

// One variant per nested command, in the order of the help listing.
using QvCommand = std::variant<qv::Save, qv::Show, qv::Book, qv::Log, qv::Rollback, qv::Pull, qv::Push, qv::Remote,
                               qv::Chapter, qv::Watch, qv::AutoCapture, qv::SessionPointer, qv::StripMarkers,
                               qv::Recall>;

}  // namespace cli

namespace cli::cmd {

struct Qv {
  QvCommand command;
  bool operator==(const Qv&) const = default;
};

}  // namespace cli::cmd

namespace cli {

// The `qv` group with its fourteen nested commands and their own groups.
Command qv_command();
// Reads the nested command chosen under `qv`; a missing value or nested
// command that the grammar guarantees throws MissingArgument or
// MissingSubcommand (a grammar fault).
cmd::Qv read_qv(const Matches& matches);

// The reason a sub-feature name is refused, or nothing when it is accepted:
// "(none)" (after trimming white space, letter case counting) is kept by the
// feature book for chapters without a section. Accepted names stay untrimmed.


}  // namespace cli
