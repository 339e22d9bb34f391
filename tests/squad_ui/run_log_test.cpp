// Run-log readings: the summary, transcript and tree of canned logs, and
// the kept readings of a growing log against fresh parses.
#include "squad_ui/run_log.h"

#include <fstream>

#include <gtest/gtest.h>

#include "squad_ui/theme.h"
#include "support/temp_dir.h"

namespace {

using squad_tui::TranscriptEvent;
using Kind = TranscriptEvent::Kind;

// Puts the items into one log line with its line break. They are pasted in as they are, so the
// caller supplies valid JSON and the commas between items.
std::string assistant(const std::string& items) {
  return R"({"type":"assistant","message":{"content":[)" + items + "]}}\n";
}
// The name is quoted here but the input is pasted as raw JSON, so an object such as
// {"action":"save"} goes in unescaped.
std::string tool(const std::string& name, const std::string& input = "{}") {
  return R"({"type":"tool_use","name":")" + name + R"(","input":)" + input + "}";
}
std::string text_item(const std::string& text) { return R"({"type":"text","text":")" + text + R"("})"; }

std::vector<std::string> plain_lines(const std::vector<squad_tui::StyledLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(line.plain());
  return out;
}

TEST(RunLog, SummariesOfCannedLogs) {
  struct Case {
    std::string name;
    std::string log;
    std::string activity;
    // The defaults let a row leave out its tail, but they are still compared: a short row also
    // expects no tokens, cost, turns or files.
    std::uint64_t tokens = 0;
    double cost = 0;
    std::uint64_t turns = 0;
    // Reading a file does not count as touching it: MultiEdit adds its path while Read adds none,
    // although both belong to the "files" family.
    std::set<std::string> files;
  };
  // In the second row the first result gives 10 + 3 = 13 tokens. The next adds nothing, as -5
  // counts 0 and 2.5 is not a whole number, so it is not cut to 2 either. Its -1 turns also count
  // 0, leaving 2. Rows with assistant lines but no result expect 0 turns, since this count comes
  // from num_turns.
  std::vector<Case> cases = {
      {"empty", "", "", 0, 0, 0, {}},
      {"costs add up, negative tokens count 0",
       R"({"type":"result","total_cost_usd":0.5,"usage":{"input_tokens":10,"output_tokens":3},"num_turns":2})" "\n"
       R"({"type":"result","total_cost_usd":0.25,"usage":{"input_tokens":-5,"output_tokens":2.5},"num_turns":-1})" "\n",
       "done", 13, 0.75, 2, {}},
      {"is_error as a string is no error", R"({"type":"result","is_error":"true"})" "\n", "done"},
      {"is_error true", R"({"type":"result","is_error":true})", "error"},
      {"editing tools keep whole paths",
       assistant(tool("MultiEdit", R"({"file_path":"src/deep/x.cc"})") + "," + tool("Read", R"({"file_path":"r.txt"})")),
       "calling files", 0, 0, 0, {"src/deep/x.cc"}},
      {"last text wins over tools", assistant(tool("Bash") + "," + text_item("  hi ")), "thinking"},
      {"blank text keeps the tool", assistant(tool("mcp__srv__x") + "," + text_item("   ")), "calling srv"},
      {"bad lines skipped",
       "not json\n{\"type\":\"result\"\n[1,2]\n{\"type\":\"other\"}\n   " R"({"type":"result","total_cost_usd":1})" "  \r\n",
       "done", 0, 1.0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    auto stats = squad_tui::summarize_run_log(test.log);
    EXPECT_EQ(stats.activity, test.activity);
    EXPECT_EQ(stats.tokens, test.tokens);
    EXPECT_DOUBLE_EQ(stats.cost_usd, test.cost);
    EXPECT_EQ(stats.turns, test.turns);
    EXPECT_EQ(stats.files, test.files);
  }
}

TEST(RunLog, TranscriptsOfCannedLogs) {
  struct Case {
    std::string name;
    std::string log;
    std::vector<TranscriptEvent> events;
  };
  // The last field of an event is false only for a result whose is_error is the boolean true.
  // Equal activities merge only while nothing else stands between them. The row of activity words
  // has eight calls but seven events, because code_Search and doc_ both read as "tool" and are
  // neighbours.
  std::vector<Case> cases = {
      {"started once, results",
       R"({"type":"system"})" "\n" R"({"type":"system"})" "\n" R"({"type":"result","is_error":"true"})" "\n"
       R"({"type":"result","is_error":true})",
       {{Kind::Started, "agent started", true}, {Kind::Result, "", true}, {Kind::Result, "", false}}},
      {"repeated tools are one activity",
       assistant(tool("Read") + "," + tool("Read")) + assistant(tool("Read")),
       {{Kind::Activity, "files", true}}},
      {"tools in between keep three", assistant(tool("Read") + "," + tool("Bash") + "," + tool("Read")),
       {{Kind::Activity, "files", true}, {Kind::Activity, "shell", true}, {Kind::Activity, "files", true}}},
      {"activity words",
       assistant(tool("mcp__corvane__code_search") + "," + tool("code_Search") + "," + tool("doc_") + "," +
                 tool("code_memory", R"({"action":"save"})") + "," + tool("code_memory") + "," + tool("code_test") +
                 "," + tool("cvn_run") + "," + R"({"type":"tool_use","name":7})"),
       {{Kind::Activity, "searching the code graph", true},
        {Kind::Activity, "tool", true},
        {Kind::Activity, "remembering", true},
        {Kind::Activity, "recalling memory", true},
        {Kind::Activity, "running tests", true},
        {Kind::Activity, "consulting the code graph", true},
        {Kind::Activity, "tool", true}}},
      {"assistant text masks own tools, user text does not",
       assistant(text_item("\\u001b[31mused `code_search`, then Read\\u001b[0m")) +
           R"({"type":"user","message":{"content":"  ran code_search  "}})" "\n",
       {{Kind::AssistantText, "used corvane`, then Read", true}, {Kind::UserText, "ran code_search", true}}},
      {"user content arrays: texts only",
       R"({"type":"user","message":{"content":[{"type":"tool_result","content":"x"}]}})" "\n"
       R"({"type":"user","message":{"content":[{"type":"text","text":"a"},{"type":"text","text":"b"}]}})",
       {{Kind::UserText, "a b", true}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(squad_tui::parse_transcript(test.log), test.events);
  }
}

TEST(RunLog, TreesOfCannedLogs) {
  // A log with no assistant message gets no summary block and no turn heading, just the closing
  // line.
  EXPECT_EQ(plain_lines(squad_tui::build_tree(R"({"type":"result"})")), (std::vector<std::string>{"✓ done"}));

  std::string eight;
  // The letters run from a to h, giving eight edits. Each starts with a comma because it follows
  // the Bash item in the same message.
  for (char c = 'a'; c < 'i'; ++c) eight += std::string(",") + tool("Edit", R"({"file_path":"/x/y/)" + std::string(1, c) + R"(.txt"})");
  // One Bash, eight Edit and one Read make the 10 tool calls, nine of them in the files family.
  // Six touched names are listed and g.txt and h.txt become "+2". These messages carry no id, so
  // each one is a turn of its own.
  std::string log = assistant(text_item("look at code_grep") + "," + R"({"type":"thinking","thinking":"\n\n  hmm  "})" +
                              "," + tool("Bash") + eight) +
                    assistant(tool("Read")) + R"({"type":"result","is_error":true})";
  // Unlike the transcript, the tree keeps a line for each call, so the eight edits stay eight
  // lines. Touched files show by their last path part, and the thinking item by its first line
  // that is not blank.
  EXPECT_EQ(plain_lines(squad_tui::build_tree(log)),
            (std::vector<std::string>{
                "▸ summary", "    2 turns · 10 tool calls", "    tools: files ×9 · shell ×1",
                "    touched: a.txt, b.txt, c.txt, d.txt, e.txt, f.txt +2", "", "● turn 1", "  ▪ look at corvane",
                "  ✎ hmm", "  → calling shell", "  → calling files", "  → calling files", "  → calling files",
                "  → calling files", "  → calling files", "  → calling files", "  → calling files",
                "  → calling files", "● turn 2", "  → calling files", "✗ error"}));
}

// The agent client writes each reply's text and tool calls as lines of
// their own under the message's id: one turn each, as the result counts.
TEST(RunLog, ATurnIsOneReplyHoweverManyLinesItTakes) {
  // Like assistant(), but with a message id, which is what ties several lines to one reply.
  auto part = [](const std::string& id, const std::string& item) {
    return R"({"type":"assistant","message":{"id":")" + id + R"(","content":[)" + item + "]}}\n";
  };
  // Five assistant lines share three ids, so they make three turns; Read and Edit are the two tool
  // calls.
  std::string log = part("m1", text_item("reading")) + part("m1", tool("Read")) + part("m2", text_item("editing")) +
                    part("m2", tool("Edit", R"({"file_path":"/x/a.py"})")) + part("m3", text_item("done")) +
                    R"({"type":"result","num_turns":3})" "\n";
  auto lines = plain_lines(squad_tui::build_tree(log));
  ASSERT_GE(lines.size(), 2u);
  // Index 1 is the line right below the "▸ summary" heading.
  EXPECT_EQ(lines[1], "    3 turns · 2 tool calls");
  // Headings are numbered by reply: counting lines instead would run on to turn 5.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "● turn 3"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "● turn 4"), 0);
  // The summary takes its 3 from the result's num_turns, and the tree reaches the same number by
  // grouping ids.
  EXPECT_EQ(squad_tui::summarize_run_log(log).turns, 3u);
  // A turn still running is counted on top of the finished results'.
  EXPECT_EQ(plain_lines(squad_tui::build_tree(log + part("m4", tool("Bash"))))[1], "    4 turns · 3 tool calls");
}

TEST(RunLog, KeptReadingsEqualFreshParsesWhileTheLogGrows) {
  testing_support::TempDir dir;
  auto path = dir.path() / "a.log";
  // One cache serves all the steps, so each check starts from what the step before left in it. A
  // new cache per step would only compare fresh parses with each other.
  squad_tui::RunLogCache cache;
  // Mirrors the bytes on disk. Any step that changes the file has to change this too, or the
  // comparison loses its meaning.
  std::string whole;
  auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(cache.stats(path), squad_tui::summarize_run_log(whole));
    EXPECT_EQ(cache.transcript(path), squad_tui::parse_transcript(whole));
    EXPECT_EQ(cache.tree(path), squad_tui::build_tree(whole));
  };
  auto append = [&](const std::string& bytes) {
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the next check reads it.
    std::ofstream(path, std::ios::app | std::ios::binary) << bytes;
    whole += bytes;
  };
  // A file that does not exist must read like an empty log.
  check("missing");
  append(R"({"type":"system"})" "\n" + assistant(tool("Read") + "," + text_item("hi")));
  check("first lines");
  // Half a line, then its end: the half line is read like a fresh parse would.
  std::string result = R"({"type":"result","total_cost_usd":0.5,"usage":{"input_tokens":4}})";
  // The first 20 characters end in ,"to and have no line break, so this piece is no valid JSON
  // yet. Once the rest arrives, the cost of 0.5 and the 4 tokens must count exactly once.
  append(result.substr(0, 20));
  check("half a line");
  append(result.substr(20) + "\n");
  check("line completed");
  append(assistant(tool("Read")));
  check("repeated activity across readings");
  // Kept tree lines take the theme in force, as a fresh parse does.
  squad_tui::Theme::set_current("nord");
  // No byte of the log changed in this step, so the file alone gives no sign that the kept tree
  // lines have gone stale.
  check("another theme");
  // The theme belongs to the whole process, so the choice made for this step is dropped again.
  squad_tui::Theme::reload_current();
  // Rewritten with other text of another size: read whole again.
  whole = assistant(tool("Bash"));
  std::ofstream(path, std::ios::trunc | std::ios::binary) << whole;
  check("rewritten");
  // With the file gone the cache must fall back to empty readings instead of serving the ones it
  // kept.
  std::filesystem::remove(path);
  whole.clear();
  check("removed");
}

}  // namespace
