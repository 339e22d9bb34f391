// The conductor, note/remember and deliberation tools through the built
// `cvn mcp`: two worktrees' servers sharing symbol claims, notes as a
// table, and a deliberation carried across a server restart.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "tools/workflow/served_repository.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using workflow_testing::Answer;
using workflow_testing::git;
using workflow_testing::Server;

// Each test gets a fresh directory holding the repository and, beside it, the home the servers run
// with, so what a server writes under its home stays out of the repository's own files.
class CoordinationTools : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home());
    workflow_testing::make_repository(
        root(), {{"src/app.py", "import os\n\n\ndef parse_words(text):\n    return text.split()\n\n\ndef main():\n"
                                "    return parse_words(\"a b\")\n"}});
  }
  fs::path root() const { return dir_.path() / "project"; }
  fs::path home() const { return dir_.path() / "home"; }

  // Servers are locals of the test bodies, so they are gone before this member is destroyed and
  // its directory with it.
  testing_support::TempDir dir_;
};

// Two server processes stand for two people at work: their roots are different worktrees of one
// repository and their home is shared. A claim made through one must be seen by the other.
TEST_F(CoordinationTools, AClaimIsHeldForOtherWorktreesUntilItsHolderCommits) {
  const fs::path second = dir_.path() / "second";
  // The new worktree needs a branch of its own, because git does not check out one branch in two
  // worktrees. It lies beside the first one, not inside it, so neither tree contains the other's
  // files.
  git(root(), {"worktree", "add", "-q", "-b", "side", second.string()});
  Server first_server(root(), home());
  Server second_server(second, home());
  EXPECT_EQ(first_server.call("code_claim_symbol", {{"symbol", "parse_words"}, {"note", "renaming"}}).text,
            "Claimed `parse_words`.");
  // The same worktree claims again freely, and a renewal without a note
  // keeps the note given first.
  EXPECT_EQ(first_server.call("code_claim_symbol", {{"symbol", "parse_words"}, {"note", "renaming"}}).text,
            "Claimed `parse_words`.");
  // That the first note survives this renewal shows in the next answer, where the other worktree
  // is still told "renaming".
  EXPECT_EQ(first_server.call("code_claim_symbol", {{"symbol", "parse_words"}}).text, "Claimed `parse_words`.");
  // The age in seconds differs from run to run, so the answer is matched by a pattern.
  // `regex_match` needs the whole text to fit, which also rules out anything after the note.
  const std::string held = second_server.call("code_claim_symbol", {{"symbol", "parse_words"}}).text;
  EXPECT_TRUE(std::regex_match(held, std::regex("`parse_words` is already claimed by " + root().string() +
                                                " \\([0-9]+s ago\\): renaming\\.")))
      << held;
  // The holder moves on: its claim no longer holds.
  workflow_testing::write_file(root() / "src" / "more.py", "x = 1\n");
  // The commit adds a file that has nothing to do with `parse_words`, so it is the holder's new
  // commit that ends the claim, not a change to the claimed symbol.
  git(root(), {"add", "-A"});
  git(root(), {"commit", "-q", "-m", "holder moved on"});
  // The same call that was refused above now succeeds, and nobody had to release the claim by
  // hand.
  EXPECT_EQ(second_server.call("code_claim_symbol", {{"symbol", "parse_words"}}).text, "Claimed `parse_words`.");
  EXPECT_EQ(first_server.call("code_claim_symbol", json::object()).text, "Missing symbol");
}

TEST_F(CoordinationTools, ConductorToolsCheckTheirArgumentsAndShowOneBasedLines) {
  Server server(root(), home());
  // Each row is a tool with its arguments, then the exact answer. A head of blanks counts as
  // missing, just like an absent one, while a value of the wrong type is refused with both its
  // type and the value itself.
  const std::vector<std::pair<std::pair<std::string, json>, std::string>> refusals{
      {{"conductor_ci", {{"head", "main"}}}, "Missing base ref"},
      {{"conductor_ci", {{"base", "main"}, {"head", "  "}}}, "Missing head ref"},
      {{"conductor_plan", {{"feature", 3}}}, "Invalid 'feature' argument: expected a string, got integer `3`"},
      {{"conductor_suggest", json::object()}, "Missing feature description"},
  };
  for (const auto& [call, text] : refusals) EXPECT_EQ(server.call(call.first, call.second).text, text) << call.first;
  // `def parse_words` is on line 4 of the file.
  EXPECT_EQ(server.call("conductor_suggest", {{"feature", "  parse words "}, {"limit", 0}}).text,
            "Where to build \"parse words\":\n- parse_words (./src/app.py:4) · score 4.30 — matches the feature; 1 "
            "caller(s)\n");
  EXPECT_EQ(server.call("code_worktree_conflicts", json::object()).text, "No semantic conflicts with other worktrees.");
  // Only the failure is checked for a ref that does not exist; the wording of the answer is left
  // open.
  EXPECT_EQ(server.call("conductor_ci", {{"base", "main"}, {"head", "no-such-ref"}}).ok, false);
}

// The contract check reads Python, Rust, Go and TypeScript declarations:
// a C++ signature changed on one branch and called the old way on the
// other is not seen, and a clean verdict must say those files went
// unchecked rather than pass them.
TEST_F(CoordinationTools, ACleanVerdictNamesTheChangedFilesItCouldNotRead) {
  // The two-parameter `area` is committed on `main` first, so both branches below start from it
  // and the merge has a common base to compare them with.
  workflow_testing::write_file(root() / "src" / "shape.cpp", "int area(int w, int h) {\n  return w * h;\n}\n");
  git(root(), {"add", "-A"});
  git(root(), {"commit", "-q", "-m", "shape"});
  git(root(), {"checkout", "-q", "-b", "sig"});
  workflow_testing::write_file(root() / "src" / "shape.cpp", "int area(int w, int h, int d) {\n  return w * h * d;\n}\n");
  git(root(), {"commit", "-q", "-am", "area takes a depth"});
  // Branching from `main`, not from `sig`, puts the old shape.cpp back into the working tree.
  // `caller` therefore never sees the third parameter, which is what makes the two branches clash
  // in meaning without touching the same file.
  git(root(), {"checkout", "-q", "-b", "caller", "main"});
  workflow_testing::write_file(root() / "src" / "use.cpp", "int area(int w, int h);\nint use() { return area(2, 3); }\n");
  // A Python change on the same branch serves as the counterexample: the check does read this
  // file, so it must stay out of the list of unread ones.
  workflow_testing::write_file(root() / "src" / "app.py", "def parse_words(text):\n    return text.split(',')\n");
  // use.cpp is new, so it has to be added before the commit; the change to shape.cpp on `sig`
  // could go in with `commit -am` because git already tracked that file.
  git(root(), {"add", "-A"});
  git(root(), {"commit", "-q", "-m", "use area"});
  Server server(root(), home());
  const std::string verdict = server.call("conductor_ci", {{"base", "sig"}, {"head", "caller"}}).text;
  EXPECT_TRUE(verdict.starts_with("✓ no semantic conflicts merging caller into ")) << verdict;
  // The two files come from different sides: shape.cpp was changed on the base `sig`, use.cpp on
  // the head `caller`. The count of 2 shows that the notice covers both sides of the merge, not
  // just the head.
  EXPECT_NE(verdict.find("\nNot checked: 2 changed file(s) in Cpp, whose declarations this check does not read:\n"
                         "  src/shape.cpp\n  src/use.cpp\n"),
            std::string::npos)
      << verdict;
  EXPECT_EQ(verdict.find("app.py"), std::string::npos) << verdict;
  // The repository still has `caller` checked out, so comparing the worktree with `sig` meets the
  // same two files, and the same notice must appear under that branch's heading.
  const std::string conflicts = server.call("code_worktree_conflicts", {{"against", "sig"}}).text;
  EXPECT_NE(conflicts.find("vs sig:\nNot checked: 2 changed file(s) in Cpp"), std::string::npos) << conflicts;
}

// One server lives through the whole test, and the notes build on each other: a later row's id
// depends on which ids are taken by then, and the searches at the end read what the table stored.
TEST_F(CoordinationTools, NoteAndRememberAnswerAsTheSessionMemoryDoes) {
  Server server(root(), home());
  // This has to come before the first note, as it checks the answer of a memory with nothing in
  // it.
  EXPECT_EQ(server.call("remember", json::object()).text, "Session memory is empty.");
  // Derived ids stop at 48 characters and this text has 200, so a 'b' added at its end makes a
  // different text with the same derived id. That is the collision two rows below rely on.
  const std::string long_text(200, 'a');
  // Without a given id, one is made from the text: lower case, with dashes between the words and
  // none at either end, so "  -Leading dash words" becomes `leading-dash-words`. A kind of blanks
  // falls back to `note`, and a given kind or id is trimmed. A link whose target is blank does not
  // make the note fail. The order of the rows matters, since `-2` is given out because the plain
  // id is already held.
  const std::vector<std::pair<json, std::string>> notes{
      {{{"text", "Use WAL mode for the store!"}}, "noted [note] #use-wal-mode-for-the-store"},
      {{{"text", "  -Leading dash words"}, {"kind", "   "}}, "noted [note] #leading-dash-words"},
      {{{"text", "Cache keys by path"}, {"kind", " decision "}, {"id", "  cache-keys "}}, "noted [decision] #cache-keys"},
      {{{"text", "linked"}, {"links", json::array({{{"to", "cache-keys"}, {"rel", "WHY"}}, {{"to", " "}}})}},
       "noted [note] #linked"},
      {{{"text", long_text}}, "noted [note] #" + std::string(48, 'a')},
      // A derived id held by a note of another text is not taken over: the
      // earlier note is kept. The same text again meets its own node.
      {{{"text", long_text + "b"}}, "noted [note] #" + std::string(48, 'a') + "-2"},
      {{{"text", long_text}}, "noted [note] #" + std::string(48, 'a')},
      // Texts with no ASCII letter or digit are filed under their kind.
      {{{"text", "日本語のノート"}}, "noted [note] #note"},
      {{{"text", "Заметка 🚀"}}, "noted [note] #note-2"},
      {{{"text", "Заметка 🚀"}, {"kind", "fact"}}, "noted [fact] #fact"},
      {{{"text", "   "}}, "ERROR Missing text — what to remember"},
      {{{"kind", "fact"}}, "ERROR Missing text — what to remember"},
  };
  for (const auto& [arguments, expected] : notes) {
    Answer noted = server.call("note", arguments);
    // The "ERROR " in front is put there by the test for an answer that is not ok, so one expected
    // string checks both the outcome and the text.
    EXPECT_EQ((noted.ok ? "" : "ERROR ") + noted.text, expected) << arguments.dump();
  }
  // The lower-case query finds "Cache", so case does not matter. The link was given on the note
  // `linked`, yet it is shown here under its target, with the arrow pointing in and the relation's
  // name on it.
  EXPECT_EQ(server.call("remember", {{"query", "cache"}}).text,
            "[decision] Cache keys by path  (#cache-keys)\n    <--WHY-- [note] linked\n");
  // The id of this note is just `note`, so the match can only have come from the text: searching
  // must work for scripts that leave no trace in the id.
  EXPECT_EQ(server.call("remember", {{"query", "ノート"}}).text, "[note] 日本語のノート  (#note)\n");
  // "aab" occurs at the very end of the longer text and not in the 200 'a's, which singles out the
  // note filed under `-2`. It is found in the middle of a word, and the text is shown uncut.
  EXPECT_EQ(server.call("remember", {{"query", "aab"}}).text,
            "[note] " + long_text + "b  (#" + std::string(48, 'a') + "-2)\n");
  EXPECT_EQ(server.call("remember", {{"query", "nothing here"}}).text,
            "Nothing in session memory matches \"nothing here\" yet.");
  // Listings end their lines with a newline, while the "Nothing in session memory matches" answer
  // has none. Counting newlines thus tells a listing of the wanted length from a search that found
  // nothing.
  auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
  // A limit of 0 is answered as a limit of 1 would be, not with an empty list.
  EXPECT_EQ(lines(server.call("remember", {{"limit", 0}}).text), 1);
  // A query of blanks is not searched for literally: it lists notes as though no query had been
  // given, up to the limit.
  EXPECT_EQ(lines(server.call("remember", {{"query", "  "}, {"limit", 2}}).text), 2);
  // A limit given as text is refused, not read as the default.
  EXPECT_EQ(server.call("remember", {{"limit", "2"}}).text, "Invalid 'limit' argument: expected an integer, got string \"2\"");
}

TEST_F(CoordinationTools, ADeliberationGoesOnAfterTheServerRestarts) {
  // The id and the experts' order are kept outside the block, because the second server has to go
  // on with the session the first one opened.
  std::string id;
  std::vector<std::string> experts;
  {
    // The block ends this server before another is started on the same project. What the second
    // one knows of the session cannot come from the first one's memory.
    Server server(root(), home());
    Answer started = server.call("deliberation_start", {{"task", "Design a secure database API"}});
    ASSERT_TRUE(started.ok) << started.text;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(started.text, match, std::regex("Session ID: ([0-9a-f-]+)\n")));
    // `match` holds iterators into `started.text`, so the id is copied out into a string of its
    // own, which outlives the block.
    id = match[1];
    // Searching starts at the heading, so similar lines earlier in the text cannot be taken for
    // experts. The heading's own final newline stays in the slice, as the pattern needs one before
    // the first name. Should the heading be absent, `substr` throws and the test fails here.
    const auto list_at = started.text.find("(submit opinions in this order):\n");
    const std::string rest = started.text.substr(list_at);
    const std::regex item("\n  ([a-z_]+) \\([0-9]+%\\)");
    // The iterator keeps a pointer to the regex and iterators into `rest`, which is why both are
    // named variables and not temporaries.
    for (std::sregex_iterator it(rest.begin(), rest.end(), item), end; it != end;
         ++it)
      experts.push_back((*it)[1]);
    // Two are the least the test can work with: one gives an opinion before the restart, and
    // another must still be pending after it.
    ASSERT_GE(experts.size(), 2u);
    EXPECT_TRUE(started.text.ends_with(
        "\n\nNext step: Call deliberation_opinion for each expert listed above.\nYou should role-play as each expert, "
        "considering the task from their perspective."));
    // Each row supplies more than the one before, so the next check is reached: session, then
    // expert, then the expert's type. None of them may count as an opinion, which the "1/" in the
    // progress note below confirms.
    const std::vector<std::pair<json, std::string>> refusals{
        {json::object(), "Missing 'session_id' parameter"},
        {{{"session_id", id}}, "Missing 'expert' parameter"},
        {{{"session_id", id}, {"expert", "test"}, {"understanding", "u"}, {"approach", "a"}},
         "Unknown expert type: test. Valid types: architect, security, database, api, performance, testing, devops, "
         "uiux, code_review, documentation, critic, synthesizer"},
    };
    for (const auto& [arguments, text] : refusals) EXPECT_EQ(server.call("deliberation_opinion", arguments).text, text);
    // Notes gathered so far are thrown away, so that the count of one below concerns the coming
    // opinion alone.
    server.take_notes();
    // When the database expert comes first, it is addressed by the short form "DB", which must be
    // accepted and must come back in the progress note as it was given.
    const std::string given = experts[0] == "database" ? "DB" : experts[0];
    // A confidence above 1 does not make the call fail; the progress note shows the number as
    // sent, 1.4 as 140%.
    Answer first = server.call("deliberation_opinion", {{"session_id", id},
                                                        {"expert", given},
                                                        {"understanding", "a store behind an API"},
                                                        {"approach", "parameterised queries"},
                                                        {"confidence", 1.4}});
    EXPECT_EQ(first.text, "Opinion submitted.\n\nStatus: in_progress\nPending experts: " +
                              [&] {
                                std::string joined;
                                // The first expert has just answered, so joining starts at index
                                // 1, with a comma before every name but the first. For experts a,
                                // b and c the text is "b, c", and the next one asked for is b.
                                for (std::size_t i = 1; i < experts.size(); ++i)
                                  joined += (i > 1 ? ", " : "") + experts[i];
                                return joined;
                              }() +
                              "\n\nNext: Submit opinion for '" + experts[1] + "'");
    const auto notes = server.take_notes_until([](const std::vector<std::string>& taken) { return !taken.empty(); });
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].starts_with("▶ Deliberation [" + given + "]  ")) << notes[0];
    EXPECT_TRUE(notes[0].ends_with("  1/" + std::to_string(experts.size()) + "  confidence 140%")) << notes[0];
  }
  // The session lies in the project under its id. By now the first server is gone, so this checks
  // what it left behind on disk.
  EXPECT_TRUE(fs::exists(root() / ".cvn" / "deliberation" / (id + ".json")));

  Server restarted(root(), home());
  const std::string status = restarted.call("deliberation_status", {{"session_id", id}}).text;
  // One expert counted as submitted is the opinion given before the restart. The confidence figure
  // itself is left open.
  EXPECT_TRUE(status.starts_with("Session: " + id + "\nState: Deliberating\nRound: 1/3\nExperts: 1/" +
                                 std::to_string(experts.size()) + " submitted\nConfidence: "))
      << status;
  // Still in the order the first server announced, but here each pending expert has its own line,
  // where the answer to an opinion joins them with commas.
  std::string pending;
  for (std::size_t i = 1; i < experts.size(); ++i) pending += "\n  " + experts[i];
  EXPECT_TRUE(status.ends_with("\nPending experts:" + pending)) << status;
  // With opinions still missing, the refusal asks for them. The other reason for holding a result
  // back, too little confidence, has its own text, checked in the next test.
  EXPECT_EQ(restarted.call("deliberation_result", {{"session_id", id}}).text,
            "No result available yet. Ensure all experts have submitted opinions.");
  Answer last;
  // 0.9 is above the 80% mean a consensus needs, so these experts do not hold the result back.
  // `last` ends up with the answer to the final opinion.
  for (std::size_t i = 1; i < experts.size(); ++i)
    last = restarted.call("deliberation_opinion", {{"session_id", id},
                                                   {"expert", experts[i]},
                                                   {"understanding", "a store behind an API"},
                                                   {"approach", "parameterised queries"},
                                                   {"confidence", 0.9}});
  EXPECT_TRUE(last.text.starts_with("Opinion submitted.\n\nStatus: ")) << last.text;
  const std::string all_submitted = "▶ All experts submitted — call deliberation_result to synthesize";
  // Other notes may arrive before the one that matters, so the condition looks for this exact text
  // among those taken, not for a number of notes. The returned list is searched again below,
  // because it does not itself say whether the condition was met.
  const auto notes = restarted.take_notes_until([&](const std::vector<std::string>& taken) {
    return std::find(taken.begin(), taken.end(), all_submitted) != taken.end();
  });
  EXPECT_NE(std::find(notes.begin(), notes.end(), all_submitted), notes.end());
  const std::string result = restarted.call("deliberation_result", {{"session_id", id}}).text;
  EXPECT_TRUE(result.starts_with("=== DELIBERATION RESULT ===\n\nConfidence: ")) << result;
  // The opinions share one approach, so it must be listed first whichever expert's is taken first.
  EXPECT_NE(result.find("\n\n--- Approaches ---\n1. parameterised queries\n"), std::string::npos) << result;
  // The id becomes part of a file name, and this one would lead out of the session directory. It
  // is answered like any unknown session.
  EXPECT_EQ(restarted.call("deliberation_status", {{"session_id", "../escape"}}).text, "Session not found");
}

// Every expert in at 0.75: the round waits for more confidence, and the
// result says so instead of asking for opinions that are all there; the
// revision it suggests does produce the result.
TEST_F(CoordinationTools, AResultHeldBackForConfidenceSaysWhy) {
  Server server(root(), home());
  Answer started = server.call("deliberation_start", {{"task", "Design a secure database API"}});
  ASSERT_TRUE(started.ok) << started.text;
  std::smatch match;
  ASSERT_TRUE(std::regex_search(started.text, match, std::regex("Session ID: ([0-9a-f-]+)\n")));
  const std::string id = match[1];
  // Cut at the heading, as in the test before, so that the pattern meets nothing but the list of
  // experts.
  const std::string rest = started.text.substr(started.text.find("(submit opinions in this order):\n"));
  const std::regex item("\n  ([a-z_]+) \\([0-9]+%\\)");
  std::vector<std::string> experts;
  for (std::sregex_iterator it(rest.begin(), rest.end(), item), end; it != end; ++it) experts.push_back((*it)[1]);
  ASSERT_GE(experts.size(), 2u);
  // Opinions differ in expert and confidence alone, so whether the round closes is decided by the
  // confidence.
  auto opinion = [&](const std::string& expert, double confidence) {
    return server.call("deliberation_opinion", {{"session_id", id},
                                                {"expert", expert},
                                                {"understanding", "a store behind an API"},
                                                {"approach", "parameterised queries"},
                                                {"confidence", confidence}});
  };
  Answer last;
  // With equal confidences the mean is 75% for any number of experts, so the test need not know
  // how many were chosen.
  for (const auto& expert : experts) last = opinion(expert, 0.75);
  // Nobody is pending any more, yet the status stays `in_progress`: being complete and having
  // reached consensus are separate things.
  EXPECT_EQ(last.text,
            "Opinion submitted.\n\nStatus: in_progress\n\nAll experts have submitted. Check deliberation_status or "
            "deliberation_result.");
  Answer early = server.call("deliberation_result", {{"session_id", id}});
  EXPECT_FALSE(early.ok);
  EXPECT_EQ(early.text, "No result available yet: all " + std::to_string(experts.size()) +
                            " experts have submitted in round 1, but their mean confidence (75%) is under the 80% a "
                            "consensus needs. Revise an opinion with deliberation_opinion: an expert's new opinion "
                            "replaces its earlier one in this round, and the round is judged again.");
  // Of at most five experts, one at full confidence lifts the mean to 80%.
  last = opinion(experts[0], 1.0);
  // One 1.0 among n experts gives a mean of 0.75 + 0.25 / n: 0.875 for two and exactly 0.80 for
  // five, which must be enough. Six would come to about 0.79 and stay under it.
  EXPECT_TRUE(last.text.starts_with("Opinion submitted.\n\nStatus: \u2713 CONSENSUS REACHED")) << last.text;
  Answer result = server.call("deliberation_result", {{"session_id", id}});
  EXPECT_TRUE(result.text.starts_with("=== DELIBERATION RESULT ===\n\nConfidence: ")) << result.text;
  // The number of experts has not grown and the round is still the first, so the revised opinion
  // took the place of the earlier one and was not counted beside it.
  EXPECT_NE(result.text.find("\nExperts consulted: " + std::to_string(experts.size()) + "\nRounds: 1\n"),
            std::string::npos)
      << result.text;
}

}  // namespace
