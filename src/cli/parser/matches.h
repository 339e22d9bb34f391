// The parser's result for one command level: the values of its arguments
// (defaults filled in), which ones were given on the command line, and the
// nested command chosen, if any. Typed getters convert the already checked
// texts, so they fail only on a programming error (a wrong id or type).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Raised by the *_or_fail getters inside the command readers and turned into
// the parser's "required argument" error by the reader of the command line;
// it never leaves the cli library.
class MissingArgument : public std::runtime_error {
 public:
  explicit MissingArgument(const std::string& id) : std::runtime_error(id) {}
};

// Raised by subcommand_or_fail inside a group's reader when no nested
// command was matched; turned into the parser's missing-subcommand error.
class MissingSubcommand : public std::runtime_error {
 public:
  MissingSubcommand() : std::runtime_error("a subcommand is required but one was not provided") {}
};

class Matches {
 public:
  std::string command_name;  // the declared name, also when an alias was used

  bool flag(const std::string& id) const;
  bool given(const std::string& id) const;  // given on the command line (not a default)
  std::optional<std::string> text(const std::string& id) const;
  std::vector<std::string> texts(const std::string& id) const;
  std::optional<std::filesystem::path> path(const std::string& id) const;

  template <typename T>
  std::optional<T> number(const std::string& id) const;

  // Required values: a missing one is a grammar fault and throws
  // MissingArgument with the argument id.
  std::string text_or_fail(const std::string& id) const;
  std::filesystem::path path_or_fail(const std::string& id) const;
  template <typename T>
  T number_or_fail(const std::string& id) const;

  const Matches* subcommand() const { return subcommand_.get(); }
  // The nested command of a group that requires one: a missing one is a
  // grammar fault and throws MissingSubcommand.
  const Matches& subcommand_or_fail() const;

  // Used by the parser.
  void add_value(const std::string& id, std::string value);
  void set_flag(const std::string& id);
  void mark_given(const std::string& id);
  void set_default(const std::string& id, std::string value);
  void set_subcommand(std::unique_ptr<Matches> sub) { subcommand_ = std::move(sub); }
  bool has_value(const std::string& id) const { return values_.contains(id); }

 private:
  std::map<std::string, std::vector<std::string>> values_;
  std::map<std::string, bool> flags_;
  std::map<std::string, bool> given_;
  std::unique_ptr<Matches> subcommand_;
};

}  // namespace cli
