// `cvn tokens` through the built binary: the report lines, the input
// sources, the price table and the TOON comparison.
#include <string>

#include <gtest/gtest.h>

#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using testing_support::run_cvn;

// The price table closes the report in every case tested here. Tests append it to the expected
// text, so comparing the whole output also shows that nothing follows it.
const std::string kPricing =
    "\n--- Pricing Reference ---\n\n"
    "Model                 Input/1M    Output/1M\n"
    "Claude Opus 4         $15.00      $75.00\n"
    "Claude Sonnet 4       $3.00       $15.00\n"
    "Claude Haiku 3.5      $0.25       $1.25\n";

// Builds the expected head of a report. The caller passes the cost as text, already rounded to six
// decimals, so that the rounding of the binary is tested and not repeated here.
std::string header(size_t length, size_t tokens, size_t estimate, const std::string& model, const std::string& cost) {
  return "Token Analysis\n==============\n\n"
         "Input length:    " + std::to_string(length) + " chars\n"
         "Token count:     " + std::to_string(tokens) + " tokens (cvn-bpe cl100k_base)\n"
         "Fast estimate:   " + std::to_string(estimate) + " tokens (~4 chars/token)\n"
         "Model:           " + model + "\n"
         "Est. input cost: $" + cost + "\n";
}

TEST(TokensCommand, EmptyStandardInputGivesZerosAndNoToonSection) {
  auto out = run_cvn({.args = {"tokens", "-"}, .stdin_data = ""});
  EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
  // Whole-text equality is what proves that the TOON section is absent. The model shown is the
  // default, as none is given.
  EXPECT_EQ(out.stdout_text, header(0, 0, 0, "claude-sonnet-4", "0.000000") + kPricing);
}

TEST(TokensCommand, FastEstimateRoundsBytesUpToQuarters) {
  // The estimate is bytes divided by 4, rounded up: 5 bytes give 2, 8 give 2 and 9 give 3. The two
  // Japanese characters take 6 bytes and give 2, where counting characters would give 1. None of
  // these texts may name a file in the working directory, or its content would be counted.
  for (auto [text, estimate] : {std::pair{"abcde", 2}, {"abcdefgh", 2}, {"abcdefghi", 3}, {"日本", 2}}) {
    auto out = run_cvn({.args = {"tokens", text}});
    EXPECT_NE(out.stdout_text.find("Fast estimate:   " + std::to_string(estimate) + " tokens"), std::string::npos)
        << text << "\n" << out.stdout_text;
  }
}

TEST(TokensCommand, PricesByModelName) {
  // "Hello, world!" is 4 tokens.
  for (auto [model, cost] : {std::pair{"claude-opus-4", "0.000060"}, {"claude-3-haiku", "0.000001"},
                             {"Claude-Opus", "0.000012"}, {"claude-sonnet-4", "0.000012"}}) {
    auto out = run_cvn({.args = {"tokens", "Hello, world!", "--model", model}});
    EXPECT_EQ(out.stdout_text, header(13, 4, 4, model, cost) + kPricing) << model;
  }
}

TEST(TokensCommand, ReadsAFileAndStandardInput) {
  testing_support::TempDir dir;
  auto file = dir.write("input.txt", "Hello, world!");
  auto from_file = run_cvn({.args = {"tokens", file.string()}});
  EXPECT_EQ(from_file.stdout_text, header(13, 4, 4, "claude-sonnet-4", "0.000012") + kPricing);
  auto from_stdin = run_cvn({.args = {"tokens", "-"}, .stdin_data = "Hello, world!"});
  // The report does not say where the text came from, so both sources must give identical output.
  EXPECT_EQ(from_stdin.stdout_text, from_file.stdout_text);
  // The help says a value naming a file is read, not counted as it stands.
  EXPECT_NE(run_cvn({.args = {"tokens", "--help"}}).stdout_text.find("a file that is read when the value names one"),
            std::string::npos);
}

// The input is read and checked before the report starts, so a failure leaves standard output
// empty and a caller never sees half a report.
TEST(TokensCommand, AFolderOrInvalidUtf8IsAnErrorBeforeAnyOutput) {
  testing_support::TempDir dir;
  auto folder = run_cvn({.args = {"tokens", dir.path().string()}});
  EXPECT_EQ(folder.exit_code, 1);
  EXPECT_EQ(folder.stdout_text, "");
  EXPECT_TRUE(folder.stderr_text.starts_with("Error: ")) << folder.stderr_text;

  auto bad = run_cvn({.args = {"tokens", "-"}, .stdin_data = "a\xff"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.stdout_text, "");
}

TEST(TokensCommand, JsonWithLeadingBlanksIsComparedWithToon) {
  // The two leading blanks must not hide that this is JSON. They still count towards the input
  // length: 2 + 33 = 35.
  const std::string json = R"(  [{"a":1,"b":"x"},{"a":2,"b":"y"}])";
  auto out = run_cvn({.args = {"tokens", json}});
  EXPECT_EQ(out.exit_code, 0);
  const std::string comparison =
      "\n--- TOON Comparison ---\n\n"
      "JSON tokens:     19\n"
      "TOON tokens:     16\n"
      "Savings:         19 → 16 tokens (15.8% saved, 3 tokens)\n"
      "\nTOON output:\n"
      "------------\n"
      "[2]{a,b}:\n  1,x\n  2,y\n";
  // 35 bytes round up to an estimate of 9, and 19 tokens at $3.00 per million cost 0.000057. The
  // saving is 19 - 16 = 3 tokens, and 3 / 19 is 15.8%.
  EXPECT_EQ(out.stdout_text, header(35, 19, 9, "claude-sonnet-4", "0.000057") + comparison + kPricing);
}

// The switch forces the comparison on text that would not get one by itself. A failed conversion
// is a note inside the report: the status stays 0 and the price table still follows.
TEST(TokensCommand, PlainTextWithTheToonSwitchReportsTheParseError) {
  auto out = run_cvn({.args = {"tokens", "--toon", "just a sentence"}});
  EXPECT_EQ(out.exit_code, 0);
  // The parser's own message comes after this prefix and is not compared.
  EXPECT_NE(out.stdout_text.find("\n--- TOON Comparison ---\n\nCould not convert to TOON: "), std::string::npos);
  EXPECT_NE(out.stdout_text.find("\n(Input may not be valid JSON)\n" + kPricing), std::string::npos) << out.stdout_text;
}

TEST(TokensCommand, LongToonOutputIsCutOnACharacterBoundary) {
  // The TOON form of this JSON string is the string itself: 501 bytes, the
  // last character spanning bytes 498 to 500.
  const std::string value = std::string(498, 'x') + "日";
  // The added quotes turn the value into a JSON string. The cut must drop the last character whole
  // and fall back to 498 bytes; stopping at 499 or 500 would leave part of a UTF-8 sequence in the
  // output.
  auto out = run_cvn({.args = {"tokens", "--toon", "\"" + value + "\""}});
  EXPECT_NE(out.stdout_text.find("------------\n" + std::string(498, 'x') + "...\n\n--- Pricing"), std::string::npos)
      << out.stdout_text;
}

}  // namespace
