#include "grammar_cases.h"

#include <memory>

#include <fmt/format.h>

namespace grammar_cases {

using cli::Args;
using cli::ParseStop;

std::string bracketed(const Words& words) {
  std::string text;
  for (const auto& word : words) {
    if (!text.empty()) text += " ";
    text += "[";
    for (unsigned char c : word) text += c < 0x80 ? std::string(1, static_cast<char>(c)) : fmt::format("\\x{:02x}", c);
    text += "]";
  }
  return text;
}

std::string joined(const Words& words) { return words.empty() ? "cvn" : "cvn " + bracketed(words); }

Words in_group(std::string_view group, Words words) {
  words.insert(words.begin(), std::string(group));
  return words;
}

void PrintTo(const Refused& c, std::ostream* out) { *out << bracketed(c.words); }

std::string refusal_of(const Words& line) {
  auto args = Args::try_parse(line);
  EXPECT_FALSE(args) << joined(line);
  if (args) return {};
  EXPECT_EQ(args.error().kind, ParseStop::Kind::Error) << joined(line);
  EXPECT_EQ(args.error().exit_status(), 2) << joined(line);
  EXPECT_FALSE(args.error().to_stdout()) << joined(line);
  return args.error().text;
}

void expect_refused(const Words& line, const std::string& expected_text) {
  SCOPED_TRACE(joined(line));
  const std::string text = refusal_of(line);
  EXPECT_NE(text.find(expected_text), std::string::npos) << text;
}

std::string help_of(const Words& line) {
  auto args = Args::try_parse(line);
  EXPECT_FALSE(args) << joined(line);
  if (args) return {};
  EXPECT_EQ(args.error().kind, ParseStop::Kind::Help) << joined(line);
  EXPECT_EQ(args.error().exit_status(), 0) << joined(line);
  EXPECT_TRUE(args.error().to_stdout()) << joined(line);
  return args.error().text;
}

cli::Matches group_with(const std::string& name) {
  cli::Matches group;
  auto sub = std::make_unique<cli::Matches>();
  sub->command_name = name;
  group.set_subcommand(std::move(sub));
  return group;
}

}  // namespace grammar_cases
