// `cvn compress` through the built binary: the result and statistics
// layouts, the mode words and the model setting.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/run_cvn.h"
#include "support/temp_dir.h"

namespace {

using testing_support::run_cvn;

// A Rust listing well over the 50-token floor.
std::string code_listing() {
  std::string text;
  // Each round adds one small function with a comment, an indented body and a blank line after it,
  // which gives minify something to strip and smart something to keep.
  for (int i = 0; i < 6; ++i)
    text += "fn step_" + std::to_string(i) + "(a: u32) -> u32 {\n    // add one\n    a + " + std::to_string(i) + "\n}\n\n";
  return text;
}

TEST(CompressCommand, SmallTextsComeBackUnchanged) {
  for (const char* mode : {"smart", "toon", "minify", "summarize"}) {
    // The text is given directly as the argument. At 5 tokens it is under the floor, so none of
    // the four modes touches it; the runs of spaces would show if one did.
    auto out = run_cvn({.args = {"compress", "a  short   text", "--mode", mode}});
    EXPECT_EQ(out.exit_code, 0) << out.stderr_text;
    EXPECT_EQ(out.stdout_text,
              "--- Compression Result (none (too small)) ---\n"
              "Original:   5 tokens\n"
              "Compressed: 5 tokens (0.0% saved)\n\n"
              "a  short   text\n")
        << mode;
  }
}

// Smart mode keeps code as it is; minify, asked for by name, strips it.
TEST(CompressCommand, ModeNoneSelectsSmartWhichKeepsCode) {
  // The "-" makes the command read its text from standard input. The method "none (code)" differs
  // from "none (too small)" above: the listing was long enough, and was left alone for being code.
  auto out = run_cvn({.args = {"compress", "-", "--mode", "none"}, .stdin_data = code_listing()});
  EXPECT_TRUE(out.stdout_text.starts_with("--- Compression Result (none (code)) ---\n")) << out.stdout_text;
  EXPECT_TRUE(out.stdout_text.ends_with("(0.0% saved)\n\n" + code_listing() + "\n")) << out.stdout_text;
  auto minified = run_cvn({.args = {"compress", "-", "--mode", "minify"}, .stdin_data = code_listing()});
  // The comment line is gone and the line breaks have become single spaces, so two functions now
  // stand on one line.
  EXPECT_NE(minified.stdout_text.find("fn step_0(a: u32) -> u32 { a + 0 } fn step_1"), std::string::npos);
}

TEST(CompressCommand, StatisticsLeaveTheTextOut) {
  testing_support::TempDir dir;
  auto file = dir.write("listing.rs", code_listing());
  // The word "strip" selects the same method as "minify", which is the name the statistics print.
  auto out = run_cvn({.args = {"compress", file.string(), "--mode", "strip", "--stats"}});
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_TRUE(out.stdout_text.starts_with("Compression Stats\n=================\n\nMethod:           minify\n"
                                          "Original tokens:  "))
      << out.stdout_text;
  EXPECT_NE(out.stdout_text.find("\nCompressed:       "), std::string::npos);
  EXPECT_NE(out.stdout_text.find("\nSavings:          "), std::string::npos);
  EXPECT_TRUE(out.stdout_text.ends_with("%\n"));
  EXPECT_EQ(out.stdout_text.find("step_0"), std::string::npos);
}

TEST(CompressCommand, AnEmptyModelSettingIsPassedToOllama) {
  testing_support::TempDir dir;
  // The fake reads its input to the end, so cvn does not write into a closed pipe. It prints its
  // second argument in brackets, which makes the exact value passed as the model visible.
  auto fake = dir.write("bin/ollama", "#!/bin/sh\ncat > /dev/null\necho \"model=[$2]\"\n");
  std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
  const std::string path = (dir.path() / "bin").string() + ":/usr/bin:/bin";
  for (auto [value, shown] : {std::pair{"", "model=[]"}, {"qwen", "model=[qwen]"}}) {
    auto out = run_cvn({.args = {"compress", "-", "--mode", "ollama"},
                        .env = {{"PATH", path}, {"CV_OLLAMA_MODEL", value}},
                        .stdin_data = code_listing()});
    EXPECT_TRUE(out.stdout_text.starts_with("--- Compression Result (ollama) ---\n")) << out.stdout_text;
    EXPECT_TRUE(out.stdout_text.ends_with("\n\n" + std::string(shown) + "\n")) << out.stdout_text;
  }
}

// The same argument can be a literal text or a file, as the tests above show; a folder must not
// fall back to being compressed as the text of its own path.
TEST(CompressCommand, AFolderIsAnError) {
  testing_support::TempDir dir;
  auto out = run_cvn({.args = {"compress", dir.path().string()}});
  EXPECT_EQ(out.exit_code, 1);
  EXPECT_EQ(out.stdout_text, "");
}

}  // namespace
