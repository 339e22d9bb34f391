// signal, absorb, pulse, smelt, checkpoint and memory-server through the real
// parser: parsed records, refusals, help.
#include <gtest/gtest.h>

#include <cmath>

#include "cli/args.h"
#include "grammar_cases.h"

namespace {

using cli::Args;
using cli::ParseStop;
namespace cmd = cli::cmd;

using MemoryRecord = std::variant<cmd::Signal, cmd::Absorb, cmd::Pulse, cmd::Smelt, cmd::Checkpoint, cmd::MemoryServer>;

using grammar_cases::help_of;
using grammar_cases::Refused;
using Parsed = grammar_cases::Parsed<MemoryRecord>;

class MemoryParses : public ::testing::TestWithParam<Parsed> {};

TEST_P(MemoryParses, IntoTheCommandsRecord) {
  std::visit([&](const auto& expected) { grammar_cases::expect_record(GetParam().words, expected); },
             GetParam().expected);
}

const cmd::Smelt kSmeltDefaults{.input = "-", .min_confidence = 0.5, .prune = false, .stats = false, .days = 30};
const cmd::MemoryServer kServerDefaults{.bind = "127.0.0.1", .port = 8000, .token = std::nullopt, .backend = "jsonl"};

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryParses,
    ::testing::Values(
        Parsed{{"signal"}, cmd::Signal{}},
        Parsed{{"signal", "--since", "2024-01-01T00:00:00Z"}, cmd::Signal{{.since = "2024-01-01T00:00:00Z"}}},
        Parsed{{"signal", "--since", "yesterday", "--corvelle", "c", "--dry-run"},
               cmd::Signal{{.corvelle = "c", .dry_run = true, .since = "yesterday"}}},
        Parsed{{"absorb"}, cmd::Absorb{}},
        Parsed{{"absorb", "--dry-run", "--corvelle="}, cmd::Absorb{{.corvelle = "", .dry_run = true}}},
        Parsed{{"pulse"}, cmd::Pulse{}},
        Parsed{{"smelt"}, kSmeltDefaults},
        Parsed{{"smelt", "notes.md", "--min-confidence", "1", "--prune", "--stats", "--days", "4294967295"},
               cmd::Smelt{.input = "notes.md", .min_confidence = 1.0, .prune = true, .stats = true,
                          .days = 4294967295u}},
        Parsed{{"smelt", "-", "--min-confidence=0"}, cmd::Smelt{.input = "-", .min_confidence = 0.0, .days = 30}},
        Parsed{{"checkpoint"}, cmd::Checkpoint{.action = "status", .path = "."}},
        Parsed{{"checkpoint", "save", "-p", "some/dir"}, cmd::Checkpoint{.action = "save", .path = "some/dir"}},
        Parsed{{"checkpoint", "--path=x", "frobnicate"}, cmd::Checkpoint{.action = "frobnicate", .path = "x"}},
        Parsed{{"memory-server"}, kServerDefaults},
        Parsed{{"memory-server", "--bind", "0.0.0.0", "--port", "65535", "--token", "t", "--backend",
                "falkor:redis://h:1/"},
               cmd::MemoryServer{.bind = "0.0.0.0", .port = 65535, .token = "t", .backend = "falkor:redis://h:1/"}},
        Parsed{{"memory-server", "--token="}, cmd::MemoryServer{.bind = "127.0.0.1", .port = 8000, .token = "",
                                                                .backend = "jsonl"}}));

TEST(MemoryParses, MinConfidenceTakesTheFloatSyntax) {
  auto args = Args::try_parse({"smelt", "--min-confidence", "2.5e-1"});
  ASSERT_TRUE(args) << args.error().text;
  EXPECT_EQ(std::get<cmd::Smelt>(*args->command).min_confidence, 0.25);
}

class MemoryRefusals : public ::testing::TestWithParam<Refused> {};

TEST_P(MemoryRefusals, AreParseErrorsWithStatusTwo) {
  grammar_cases::expect_refused(GetParam().words, GetParam().expected_text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryRefusals,
    ::testing::Values(
        Refused{{"pulse", "--dry-run"}, "unexpected argument '--dry-run' found"},
        Refused{{"pulse", "x"}, "unexpected argument 'x' found"},
        Refused{{"absorb", "--since", "x"}, "unexpected argument '--since' found"},
        Refused{{"signal", "--dry-run", "--dry-run"}, "cannot be used multiple times"},
        Refused{{"signal", "extra"}, "unexpected argument 'extra' found"},
        Refused{{"memory-server", "--port", "65536"}, "65536 is not in 0..=65535"},
        Refused{{"memory-server", "--port", "http"}, "invalid value 'http' for '--port <PORT>'"},
        Refused{{"smelt", "--days=-1"}, "invalid digit found in string"},
        Refused{{"smelt", "--days", "4294967296"}, "4294967296 is not in 0..=4294967295"},
        Refused{{"smelt", "--days", "ten"}, "invalid value 'ten' for '--days <DAYS>'"},
        Refused{{"smelt", "--min-confidence", "high"}, "invalid value 'high' for '--min-confidence <MIN_CONFIDENCE>'"},
        // A threshold outside 0..1 (a percentage, a sign slip) would store
        // nothing, or make --prune remove every insight.
        Refused{{"smelt", "--prune", "--min-confidence", "80"},
                "invalid value '80' for '--min-confidence <MIN_CONFIDENCE>': expected a number from 0.0 to 1.0"},
        Refused{{"smelt", "--min-confidence=-0.25"}, "expected a number from 0.0 to 1.0"},
        Refused{{"smelt", "--min-confidence", "inf"}, "expected a number from 0.0 to 1.0"},
        Refused{{"smelt", "--min-confidence", "nan"}, "expected a number from 0.0 to 1.0"},
        Refused{{"smelt", "a", "b"}, "unexpected argument 'b' found"},
        Refused{{"checkpoint", "--path", ""}, "invalid value '' for '--path <PATH>'"},
        Refused{{"checkpoint", "save", "restore"}, "unexpected argument 'restore' found"},
        Refused{{"checkpoint", "-v"}, "unexpected argument '-v' found"}));

TEST(MemoryHelp, ShowsTheTextsAsGiven) {
  std::string signal = help_of({"signal", "--help"});
  EXPECT_TRUE(signal.starts_with("Push unsignaled engrams to the configured cortex remote\n")) << signal;
  EXPECT_NE(signal.find("--since <SINCE>        Override the cursor (RFC3339 timestamp). Engrams with `created_at` "
                        "strictly greater than this are sent. Useful for resync\n"),
            std::string::npos)
      << signal;

  std::string server = help_of({"memory-server", "-h"});
  EXPECT_NE(server.find("Port to listen on. 8000 matches cvn's default `CV_MEMOS_SELF_HOSTED=true` → "
                        "`http://localhost:8000/product`"),
            std::string::npos)
      << server;

  std::string smelt = help_of({"smelt", "--help"});
  EXPECT_NE(smelt.find("Usage: cvn smelt [OPTIONS] [INPUT]\n"), std::string::npos) << smelt;
}

TEST(MemoryHelp, OnlySmeltCheckpointAndRecallAreListed) {
  std::string top = help_of({"--help"});
  for (const char* hidden : {"  signal ", "  absorb ", "  pulse ", "  memory-server "})
    EXPECT_EQ(top.find(hidden), std::string::npos) << hidden;
  for (const char* listed : {"  smelt ", "  checkpoint ", "  recall "})
    EXPECT_NE(top.find(listed), std::string::npos) << listed;
}

}  // namespace
