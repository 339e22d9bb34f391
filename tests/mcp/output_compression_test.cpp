// Output compression by mode: the size floor, TOON, minify, the smart
// mode's choices, the structured-text test and the outside summarisers
// (fake `gemini` and `ollama` programs on a private PATH).
#include "mcp/output_compression.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mcp/token_count.h"
#include "mcp/toon_encoder.h"
#include "support/temp_dir.h"

namespace {

using compress::CompressionMode;
using compress::CompressionSettings;

// `seed` padded with " x" until it holds exactly `tokens` tokens.
std::string text_of_tokens(std::string seed, std::uint64_t tokens) {
  while (mcp::count_tokens(seed) < tokens) seed += " x";
  // The loop stops at the first count that reaches the target, so a seed that starts out longer,
  // or a step that adds several tokens at once, ends above it. This check reports that and prints
  // the text, but does not stop the test.
  EXPECT_EQ(mcp::count_tokens(seed), tokens) << seed;
  return seed;
}

CompressionSettings settings_for(CompressionMode mode) {
  CompressionSettings settings;
  settings.mode = mode;
  return settings;
}

// Puts a folder of fake programs first on PATH for one test.
class FakePrograms {
 public:
  // The old value is saved in the initialiser list, before the body overwrites it; an unset PATH
  // is kept as an empty string. /usr/bin and /bin stay so that the scripts find touch and cat,
  // while the rest of the old PATH is dropped to hide real summarisers installed elsewhere. A test
  // that adds no ollama therefore relies on those two folders holding none. PATH belongs to the
  // whole process, so two of these objects must not overlap except in nested order.
  FakePrograms() : old_path_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    ::setenv("PATH", (dir_.path().string() + ":/usr/bin:/bin").c_str(), 1);
  }
  // The body runs before the members are destroyed, so PATH stops naming the folder while dir_
  // still exists.
  ~FakePrograms() { ::setenv("PATH", old_path_.c_str(), 1); }

  // The body is plain shell and follows the interpreter line. Without the execute permission set
  // here, the search along PATH could not run the file.
  void add(const std::string& name, const std::string& body) {
    auto path = dir_.write(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  // Only builds the path and creates nothing. Scripts write to such paths, so that a test can tell
  // from the file whether a program ran and what it was given.
  std::filesystem::path file(const std::string& name) const { return dir_.path() / name; }

 private:
  testing_support::TempDir dir_;
  std::string old_path_;
};

// A file that is missing reads as an empty string, so comparing it with the expected arguments
// also fails when the fake program never ran.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CompressOutput, TextsUnderTheFloorAreUnchangedInEveryMode) {
  // 49 is the largest count under the floor; other tests here use 50 and get past it. The label is
  // the same for mode None too, so the size is looked at before the mode.
  const std::string text = text_of_tokens("fn small() {}", 49);
  for (auto mode : {CompressionMode::None, CompressionMode::Toon, CompressionMode::Summarize, CompressionMode::Smart,
                    CompressionMode::Minify}) {
    auto result = compress::compress_output(settings_for(mode), text);
    EXPECT_EQ(result.text, text);
    EXPECT_EQ(result.label, "none (too small)");
    EXPECT_EQ(result.tokens_before, 49u);
    EXPECT_EQ(result.tokens_after, 49u);
  }
}

TEST(CompressOutput, ModeNoneLeavesALongerTextAlone) {
  // The runs of three spaces would shrink to one under minify, so an equal text shows that no
  // white space was touched.
  const std::string text = text_of_tokens("plain   words   here", 120);
  auto result = compress::compress_output(settings_for(CompressionMode::None), text);
  EXPECT_EQ(result.text, text);
  EXPECT_EQ(result.label, "none");
  EXPECT_EQ(result.tokens_after, result.tokens_before);
}

TEST(CompressOutput, ToonModeEncodesJsonAndLeavesOtherTextAlone) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (int i = 0; i < 20; ++i) rows.push_back({{"id", i}, {"name", "symbol_" + std::to_string(i)}, {"kind", "fn"}});
  const std::string json = rows.dump(2);
  auto result = compress::compress_output(settings_for(CompressionMode::Toon), json);
  EXPECT_EQ(result.label, "toon");
  // The encoder works on JSON parsed back from the dump. The ordered type keeps the members in the
  // order they were added, so encoding the original rows gives the same text.
  EXPECT_EQ(result.text, mcp::toon_encode(rows));
  EXPECT_EQ(result.tokens_after, mcp::count_tokens(result.text));
  EXPECT_LT(result.tokens_after, result.tokens_before);

  // An object cannot begin with an array, so the added brace makes the whole text invalid although
  // valid JSON follows it.
  const std::string broken = "{" + json;
  auto not_json = compress::compress_output(settings_for(CompressionMode::Toon), broken);
  EXPECT_EQ(not_json.label, "none (not JSON)");
  EXPECT_EQ(not_json.text, broken);
}

TEST(CompressOutput, SmartModeTakesToonOnlyWhenItSavesMoreThanAFifth) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (int i = 0; i < 20; ++i) rows.push_back({{"id", i}, {"file", "src/a.rs"}, {"line", i * 3}});
  // The two leading spaces check that JSON is recognised behind white space.
  auto table = compress::compress_output(settings_for(CompressionMode::Smart), "  " + rows.dump(2));
  EXPECT_EQ(table.label, "toon");

  // One long string member: TOON saves almost nothing, so the keyword test
  // decides, and "const " marks the text as code, which is served whole.
  nlohmann::ordered_json code = {{"source", text_of_tokens("const value = compute(); ", 120)}};
  // The text handed back must be the indented dump itself, not the TOON form that was tried and
  // turned down.
  auto kept = compress::compress_output(settings_for(CompressionMode::Smart), code.dump(2));
  EXPECT_EQ(kept.label, "none (code)");
  EXPECT_EQ(kept.text, code.dump(2));
}

// Smart mode is the default: code and listings reach the agent as they
// are, whatever their size (minify would turn "a // b" into "a" and join
// Python's lines); the explicit minify mode still strips them.
TEST(CompressOutput, SmartModeLeavesCodeAndListingsUnchanged) {
  const std::string python =
      "def halve(total, parts):\n    share = total // parts\n    url = 'http://x.org/a'\n    return share, url\n";
  // Padded with whole lines, because " x" would pile up on one last line and change the share of
  // listing lines. 700 tokens is past the size at which prose goes to a summariser, so a listing
  // mistaken for prose would not come back unchanged by luck.
  std::string toc_lines = "TABLE OF CONTENTS\na/util.rs (0 symbols)\nb/util.rs (4 symbols)\n";
  while (mcp::count_tokens(toc_lines) < 700) toc_lines += "more/file.rs (2 symbols)\n";
  struct Case {
    const char* what;
    std::string text;
    const char* label;
  };
  // The Python case must stay first: the minify check after the loop takes cases[0].
  const Case cases[] = {
      {"python", text_of_tokens(python, 80), "none (code)"},
      {"rust", text_of_tokens("fn load(a: u32) {\n    // read it\n    a\n}\n", 80), "none (code)"},
      {"code at the floor", text_of_tokens(python, 50), "none (code)"},
      {"indented listing", text_of_tokens("Files:\n  a.py [Python]\n  b.py [Python]\n", 700), "none (structured)"},
      {"line listing", toc_lines, "none (structured)"},
  };
  for (const Case& c : cases) {
    auto result = compress::compress_output(settings_for(CompressionMode::Smart), c.text);
    EXPECT_EQ(result.label, c.label) << c.what;
    EXPECT_EQ(result.text, c.text) << c.what;
    EXPECT_EQ(result.tokens_after, result.tokens_before) << c.what;
  }
  auto minified = compress::compress_output(settings_for(CompressionMode::Minify), cases[0].text);
  EXPECT_EQ(minified.label, "minify");
  // Traced through minify: "// parts" goes as a comment up to the line's end, the line break
  // becomes one space, and the URL is cut after "http:" because single quotes do not protect what
  // they hold.
  EXPECT_TRUE(minified.text.starts_with("def halve(total, parts): share = total url = 'http:")) << minified.text;
}

// A tool's answer gets compress_output's text and label; only a text kept
// as it is whatever its size goes uncounted.
TEST(CompressAnswer, GivesTheTextAndLabelOfCompressOutputCountingOnlyWhatCanChange) {
  std::string listing = "Functions that call 'kfree':\n";
  while (mcp::count_tokens(listing) < 700) listing += "- free_all (./mm/slab.c:12 \u2192 calls at :14)\n";
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (int i = 0; i < 20; ++i) rows.push_back({{"id", i}, {"file", "src/a.rs"}, {"line", i * 3}});
  const nlohmann::ordered_json code_member = {{"source", text_of_tokens("const value = compute(); ", 120)}};
  struct Case {
    const char* what;
    CompressionMode mode;
    std::string text;
    // False where the mode and the kind of text already settle that the text stays whole, so that
    // no tokens need counting. Prose is counted because its size decides whether it is summarised.
    bool counted;
  };
  // The prose, code and JSON texts stay well under the summary size, so no case here depends on an
  // outside program; this test sets up no fake ones.
  const Case cases[] = {
      {"smart listing", CompressionMode::Smart, listing, false},
      {"smart listing under the floor", CompressionMode::Smart, "- a (x.c:1)\n- b (x.c:2)\n- c (x.c:3)\n", false},
      {"smart code", CompressionMode::Smart, text_of_tokens("def halve(total):\n    return total // 2\n", 80), false},
      {"smart JSON table", CompressionMode::Smart, rows.dump(2), true},
      {"smart JSON kept as code", CompressionMode::Smart, code_member.dump(2), true},
      {"smart prose", CompressionMode::Smart, text_of_tokens("Some words of plain prose", 120), true},
      {"none", CompressionMode::None, listing, false},
      {"minify", CompressionMode::Minify, listing, true},
      {"toon", CompressionMode::Toon, rows.dump(2), true},
  };
  for (const Case& c : cases) {
    const auto whole = compress::compress_output(settings_for(c.mode), c.text);
    const auto answer = compress::compress_answer(settings_for(c.mode), c.text);
    EXPECT_EQ(answer.text, whole.text) << c.what;
    // Labels are compared only for counted cases. Take the three-line listing: compress_output
    // calls it too small, but an answer that was never counted cannot know that, and only its text
    // has to agree.
    if (c.counted) {
      EXPECT_EQ(answer.label, whole.label) << c.what;
      EXPECT_EQ(answer.tokens_before, whole.tokens_before) << c.what;
      EXPECT_EQ(answer.tokens_after, whole.tokens_after) << c.what;
    } else {
      EXPECT_EQ(answer.tokens_before, 0u) << c.what;
    }
  }
}

TEST(CompressOutput, SmartModeOnStructuredAndPlainTextAtTheFloor) {
  // 50 tokens is the first size past the floor. The padding lands on the "body" line, so the two
  // headings keep their share of three lines.
  const std::string headings = text_of_tokens("# One\n# Two\nbody", 50);
  EXPECT_EQ(compress::compress_output(settings_for(CompressionMode::Smart), headings).label, "none (structured)");
  const std::string prose = text_of_tokens("Some words of plain prose", 50);
  // A bare "none", not "none (too small)", shows that the text got past the floor and was then
  // judged to be prose.
  EXPECT_EQ(compress::compress_output(settings_for(CompressionMode::Smart), prose).label, "none");
}

TEST(CompressOutput, SmartModeSummarisesLongProseLocallyOnly) {
  // The three spaces inside the sentence would reveal a minify pass wherever the prose is expected
  // back whole.
  const std::string prose = text_of_tokens("Plain prose about the weather and   the sea.", 600);
  {
    // gemini would send the text off the machine: smart mode never runs it.
    FakePrograms fakes;
    fakes.add("gemini", "touch \"" + fakes.file("gemini-ran").string() + "\"\necho summary\n");
    // The script drains its input before answering, so it does not exit while the prompt is still
    // being written to it. The blanks around the answer must be trimmed off.
    fakes.add("ollama", "cat > /dev/null\necho ' local summary '\n");
    auto result = compress::compress_output(settings_for(CompressionMode::Smart), prose);
    EXPECT_EQ(result.label, "ollama");
    EXPECT_EQ(result.text, "local summary");
    EXPECT_FALSE(std::filesystem::exists(fakes.file("gemini-ran")));
  }
  {
    // Without a local summariser the prose stays whole: minify would cut
    // it at the first "//" or "/*" it holds.
    FakePrograms fakes;
    fakes.add("gemini", "touch \"" + fakes.file("gemini-ran").string() + "\"\necho summary\n");
    const std::string with_url = prose + " See http://example.org/weather for src/*.py details.";
    auto result = compress::compress_output(settings_for(CompressionMode::Smart), with_url);
    EXPECT_EQ(result.label, "none");
    EXPECT_EQ(result.text, with_url);
    EXPECT_FALSE(std::filesystem::exists(fakes.file("gemini-ran")));
  }
  // At or below the summary floor prose is left alone.
  FakePrograms fakes;
  fakes.add("ollama", "touch \"" + fakes.file("ollama-ran").string() + "\"\necho summary\n");
  // 400 tokens here and 600 above lie on either side of the summary floor; the test does not pin
  // the exact value.
  const std::string short_text = text_of_tokens("Plain prose about the weather.", 400);
  auto short_prose = compress::compress_output(settings_for(CompressionMode::Smart), short_text);
  EXPECT_EQ(short_prose.label, "none");
  EXPECT_EQ(short_prose.text, short_text);
  EXPECT_FALSE(std::filesystem::exists(fakes.file("ollama-ran")));
}

TEST(Summarize, UsesGeminiFirstWithThePromptAsItsArgument) {
  FakePrograms fakes;
  // The script records its two arguments with printf and no final line break, so the file can be
  // compared byte for byte. Its answer has blank lines and spaces at both ends, which must not
  // reach the result.
  fakes.add("gemini", "printf '%s\\n%s' \"$1\" \"$2\" > \"" + fakes.file("args").string() +
                          "\"\nprintf '  \\n short summary \\n\\n'\n");
  const std::string text = text_of_tokens("Long plain prose", 80);
  auto result = compress::compress_output(settings_for(CompressionMode::Summarize), text);
  EXPECT_EQ(result.label, "gemini");
  EXPECT_EQ(result.text, "short summary");
  EXPECT_EQ(result.tokens_after, mcp::count_tokens("short summary"));
  // The prompt and the whole text arrive as one argument after "-p", line breaks included.
  EXPECT_EQ(read_file(fakes.file("args")),
            "-p\nSummarize this code/data concisely. Keep all function names, parameters, and key logic. "
            "Output ONLY the summary, no explanations:\n\n" + text);
}

TEST(Summarize, FallsBackToOllamaWithThePromptOnItsInput) {
  FakePrograms fakes;
  // This program does print something, but its exit status of 3 rules the answer out and the next
  // summariser is asked.
  fakes.add("gemini", "echo 'not this'\nexit 3\n");
  // The exit status of 1 is deliberate: for ollama, unlike gemini, printed text counts as an
  // answer whatever the status.
  fakes.add("ollama", "echo \"$1 $2\" > \"" + fakes.file("args").string() + "\"\ncat > \"" +
                          fakes.file("input").string() + "\"\necho ' from ollama '\nexit 1\n");
  CompressionSettings settings = settings_for(CompressionMode::Summarize);
  settings.model = "tiny-model";
  const std::string text = text_of_tokens("Long plain prose", 80);
  auto result = compress::compress_output(settings, text);
  EXPECT_EQ(result.label, "ollama");
  EXPECT_EQ(result.text, "from ollama");
  EXPECT_EQ(read_file(fakes.file("args")), "run tiny-model\n");
  // Only the end is compared, which shows that the text comes last, after a blank line.
  EXPECT_TRUE(read_file(fakes.file("input")).ends_with("\n\n" + text));
}

TEST(Summarize, MinifiesWhenNoSummariserAnswers) {
  FakePrograms fakes;
  fakes.add("gemini", "printf '   \\n'\n");  // silent
  const std::string text = text_of_tokens("Long   plain\n\nprose", 80);
  auto result = compress::compress_output(settings_for(CompressionMode::Summarize), text);
  EXPECT_EQ(result.label, "minify");
  // 80 is the text's own token count, which minify takes from its caller.
  EXPECT_EQ(result.text, compress::minify(text, 80).text);
}

TEST(Minify, StripsCommentsAndWhiteSpaceOutsideStrings) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {R"(x = "a  //  b";)", R"(x = "a  //  b";)"},
      {"a // note\nb", "a b"},
      {"a /* gone\n still */b", "a b"},
      {"a/**/b /*/ still a comment */c", "ab c"},
      {"  a \t\n\n  b  ", "a b"},
      {"a\xC2\xA0\xE3\x80\x80 b", "a b"},
      {R"("esc \" still  in" x  y)", R"("esc \" still  in" x y)"},
      {"// only a comment", ""},
      {"f(x) // one\n// two\ny", "f(x) y"},
      {"'single  quotes'  # hash  comment", "'single quotes' # hash comment"},
      {"caf\xC3\xA9   \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},
  };
  for (const auto& c : cases) {
    // 7 matches none of the texts' counts on purpose: the figure must come back as given, not be
    // counted again.
    auto result = compress::minify(c.in, 7);
    EXPECT_EQ(result.text, c.out) << c.in;
    EXPECT_EQ(result.label, "minify");
    EXPECT_EQ(result.tokens_before, 7u);
    EXPECT_EQ(result.tokens_after, mcp::count_tokens(c.out));
  }
}

TEST(StructuredText, RecognisesTablesHeadingsListsKeyValuesAndIndentation) {
  struct Case {
    const char* text;
    bool structured;
  };
  // The kinds have different thresholds. One bullet in three lines is enough and one in four is
  // not; two headings are enough even among ten lines; three table rows in ten pass and two do
  // not; two indented lines in five pass and one in four does not. A change to one threshold
  // should move only its own pair of cases.
  const Case cases[] = {
      {"", false},
      {"one line of prose", false},
      {"- a\nplain\nplain", true},               // a third of the lines are bullets
      {"- a\nplain\nplain\nplain", false},       // a quarter
      {"# Title\ntext\ntext\ntext\n## More\ntext\ntext\ntext\ntext\ntext", true},  // two headings
      {"| a | b |\n|---|---|\n| 1 | 2 |\nprose\nprose\nprose\nprose\nprose\nprose\nprose", true},
      {"| a | b |\n| 1 | 2 |\nprose\nprose\nprose\nprose\nprose\nprose\nprose\nprose", false},
      {"name: cvn\nversion: 1\nsome prose here\nmore prose\nand more\nand more\n", true},
      {"a long sentence: with a colon\nprose\nprose", false},  // blank before the colon
      {"  indented\n\tindented\nflat\nflat\nflat", true},
      {"  indented\nflat\nflat\nflat", false},
      {"\xE2\x80\xA2 dot\n\xE2\x86\x92 arrow\nplain\nplain\nplain", true},
      {"line\r\n- item\r\n", true},  // two lines, one bullet
  };
  for (const auto& c : cases) EXPECT_EQ(compress::is_structured_text(c.text), c.structured) << c.text;
}

TEST(SavedPercent, IsZeroWhenNothingCameInOrTheTextGrew) {
  // Nothing in would mean dividing by zero, so the answer is fixed at 0.
  EXPECT_EQ(compress::saved_percent(0, 0), 0.0);
  // Growth from 10 to 12 would work out at -20 percent and is reported as 0 instead.
  EXPECT_EQ(compress::saved_percent(10, 12), 0.0);
  // 150 of 200 tokens are gone, which is 75 percent: the share saved, not the share left.
  EXPECT_DOUBLE_EQ(compress::saved_percent(200, 50), 75.0);
}

}  // namespace
