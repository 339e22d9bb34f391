#include "cli/mcp_mode.h"

#include <gtest/gtest.h>

#include "cli/args.h"

namespace {

using cli::McpMode;

cli::cmd::Mcp parse_mcp(std::vector<std::string> words) {
  words.insert(words.begin(), "mcp");
  auto args = cli::Args::try_parse(words);
  EXPECT_TRUE(args) << (args ? "" : args.error().text);
  return std::get<cli::cmd::Mcp>(*args->command);
}

TEST(McpMode, ChoosesTheModeFromTheEffectivePath) {
  struct Case {
    std::vector<std::string> words;
    McpMode mode;
    std::string path;
  };
  for (const Case& c : {Case{{}, McpMode::Serve, "."}, Case{{"self-test"}, McpMode::SelfTest, "self-test"},
                        Case{{"register"}, McpMode::Register, "register"},
                        Case{{"-p", "self-test"}, McpMode::SelfTest, "self-test"},
                        Case{{"--path-flag", "register", "elsewhere"}, McpMode::Register, "register"},
                        Case{{"-p", "proj", "self-test"}, McpMode::Serve, "proj"},
                        Case{{"./self-test"}, McpMode::Serve, "./self-test"},
                        Case{{"Register"}, McpMode::Serve, "Register"}}) {
    auto command = parse_mcp(c.words);
    EXPECT_EQ(cli::mcp_mode(command), c.mode) << ::testing::PrintToString(c.words);
    EXPECT_EQ(cli::mcp_effective_path(command).string(), c.path);
  }
}

}  // namespace
