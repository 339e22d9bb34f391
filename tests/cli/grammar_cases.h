// Shared scaffolding for the grammar tests: case records for tables of
// command lines, and the checks every grammar test makes on a parse (the
// record a line gives, a refusal, a help text). Each test file keeps its own
// cases; only the way a case is run lives here.
#pragma once

#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/args.h"

namespace grammar_cases {

using Words = std::vector<std::string>;
using ParseResult = std::expected<cli::Args, cli::ParseStop>;

// The words of a case as `[a] [b]`; bytes outside ASCII are escaped so that
// a case with invalid text still has a readable name.
std::string bracketed(const Words& words);

// The command line as shown in traces: `cvn [a] [b]`.
std::string joined(const Words& words);

// A group's cases name only the words after the group's word; this is the
// whole line they stand for.
Words in_group(std::string_view group, Words words);

// A line and the record (or value) it parses to.
template <typename Record>
struct Parsed {
  Words words;
  Record expected;
};

template <typename Record>
void PrintTo(const Parsed<Record>& c, std::ostream* out) {
  *out << bracketed(c.words);
}

// A line and the record it parses to, told as a change to the bare command's
// record.
template <typename Record>
struct Accepted {
  Words words;
  std::function<void(Record&)> change;  // applied to the bare command's record
};

// A line and a piece of the message it is refused with.
struct Refused {
  Words words;
  std::string expected_text;
};

void PrintTo(const Refused& c, std::ostream* out);

// Checks that the line is refused as a parse error (status 2, on standard
// error) and gives the message, or nothing when it parsed.
std::string refusal_of(const Words& line);

// Checks that the line is refused and that the message holds the text.
void expect_refused(const Words& line, const std::string& expected_text);

// Checks that the line asks for help (status 0, on standard output) and
// gives the help text, or nothing when it parsed.
std::string help_of(const Words& line);

// A group's parse result with only the named nested command in it, for the
// readers' handling of results the parser never produces.
cli::Matches group_with(const std::string& name);

// Parses the line and compares the command's record with the expected one.
template <typename Record>
void expect_record(const Words& line, const Record& expected) {
  SCOPED_TRACE(joined(line));
  auto args = cli::Args::try_parse(line);
  ASSERT_TRUE(args) << args.error().text;
  ASSERT_TRUE(args->command);
  const Record* record = std::get_if<Record>(&*args->command);
  ASSERT_NE(record, nullptr) << "parsed as " << cli::command_word(*args->command);
  EXPECT_TRUE(*record == expected);
}

template <typename Record>
void expect_records(const std::vector<Parsed<Record>>& cases) {
  for (const auto& c : cases) expect_record(c.words, c.expected);
}

template <typename Record>
void expect_accepted(const std::vector<Accepted<Record>>& cases) {
  for (const auto& c : cases) {
    Record expected;
    c.change(expected);
    expect_record(c.words, expected);
  }
}

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

// Parses the line and compares the nested command of the group's record with
// the expected one (a group whose nested command is optional must have one).
template <typename Group, typename Nested>
void expect_nested_record(const Words& line, const Nested& expected) {
  SCOPED_TRACE(joined(line));
  auto args = cli::Args::try_parse(line);
  ASSERT_TRUE(args) << args.error().text;
  ASSERT_TRUE(args->command);
  const Group* group = std::get_if<Group>(&*args->command);
  ASSERT_NE(group, nullptr) << "parsed as " << cli::command_word(*args->command);
  if constexpr (is_optional<std::decay_t<decltype(group->command)>>) {
    ASSERT_TRUE(group->command);
    EXPECT_EQ(group->command->index(), expected.index());
    EXPECT_TRUE(*group->command == expected);
  } else {
    EXPECT_EQ(group->command.index(), expected.index());
    EXPECT_TRUE(group->command == expected);
  }
}

}  // namespace grammar_cases
