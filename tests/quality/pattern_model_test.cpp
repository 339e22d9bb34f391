// The model-backed pattern stages against a local fake Ollama server:
// verification replies read as a table (confidence, caps, unclear and
// refuting words), the candidate cap, re-checks kept or removed, and the
// pattern-fix tool's gates, draft, apply with rollback and refused paths.
#include <gtest/gtest.h>

#include "base/atomic_file.h"
#include "quality/pattern_pass.h"
#include "quality/pattern_tools.h"
#include "quality/pattern_verify.h"
#include "quality/quality_graph.h"
#include "store/value_decoding.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"
#include "tools/refactor/history_tools.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pattern_reasoning::SignalRow;
using quality_testing::node;
using quality_testing::QualityGraph;
using testing_support::FakeHttpServer;
using testing_support::FakeReply;

// The text is placed in the assistant message of a chat response with status 200. Building it
// through json and dump() escapes newlines and quotes, so a test can pass a multi-line reply as it
// stands.
FakeReply ollama_reply(const std::string& content) {
  return {200, json{{"message", {{"role", "assistant"}, {"content", content}}}}.dump()};
}

// Each pair holds "id confidence" and the raw evidence JSON. Four fixed decimals let tests compare
// confidences as strings, e.g. 0.72 as "0.7200", and a value that can't be read as a number shows
// up as -1. Run read-only, so looking never changes the graph.
std::vector<std::pair<std::string, std::string>> instance_rows(datalog_store::DatalogStore& store) {
  auto rows = store.run_script("?[id, c, ev] := *cg_pattern_instance{id, confidence: c, evidence_json: ev}",
                               datalog::Mode::ReadOnly);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& row : rows->rows)
    out.emplace_back(datalog_store::text_or_empty(row, 0) + " " +
                         pattern_reasoning::four_decimals(datalog_store::value_as_f64(row[1]).value_or(-1)),
                     datalog_store::text_or_empty(row, 2));
  return out;
}

// Shared fixture: the environment points the text provider at the local server, and the graph
// holds the signals and instances. env_ is declared first, so it is destroyed last, after the
// server and the graph.
class ModelStages : public ::testing::Test {
 protected:
  // Both limits are unset so that values from the developer's shell can't leak in; tests that
  // leave them alone run on the defaults.
  void SetUp() override {
    env_.set("CV_TEXT_PROVIDER", "ollama");
    env_.set("OLLAMA_URL", server_.url());
    env_.unset("CV_PATTERNS_VERIFY_MAX");
    env_.unset("CV_PATTERNS_VERIFY_REFUTE_MAX_CONF");
  }
  void put_signals(const std::vector<SignalRow>& rows) {
    // ASSERT_TRUE returns from this helper only, so after a failed script the calling test still
    // runs on.
    for (const auto& script : pattern_reasoning::signal_batch_scripts(rows)) ASSERT_TRUE(graph_.store().execute(script));
  }
  // The provider and the limits are read from the environment on every call, which lets a test
  // change a variable between two runs. EXPECT is used because gtest's ASSERT macros can't return
  // from a non-void function.
  base::Result<pattern_reasoning::VerifyStats> verify() {
    auto provider = text_provider::from_env();
    EXPECT_TRUE(provider);
    return pattern_reasoning::verify_candidates(graph_.store(), {}, *provider, pattern_reasoning::verify_limits());
  }
  testing_support::ScopedEnv env_;
  FakeHttpServer server_;
  QualityGraph graph_;
};

TEST_F(ModelStages, NearMissRepliesAsATable) {
  struct Case {
    std::string reply;
    std::uint64_t confirmed, errors;
    std::string written;  // "" when nothing is written
  };
  // A plain confirm keeps its 0.72, while 0.95 is written as 0.85. Echoing "confirm|refute" is no
  // answer and counts as an error. A leading "No" refutes, giving neither a confirmation nor an
  // error, but "Nothing" must not be taken for "No". "Yes" confirms, and since "high" is not a
  // number the confidence falls to 0.6.
  const std::vector<Case> cases = {
      {"VERDICT: confirm\nCONFIDENCE: 0.72\nREASON: it's a subject", 1, 0, "0.7200"},
      {"VERDICT: confirm\nCONFIDENCE: 0.95\nREASON: clear", 1, 0, "0.8500"},
      {"VERDICT: confirm|refute\nCONFIDENCE: 0.9", 0, 1, ""},
      {"No, it keeps no listeners.", 0, 0, ""},
      {"Nothing to say", 0, 1, ""},
      {"Yes. confidence: high", 1, 0, "0.6000"},
  };
  for (const Case& c : cases) {
    // The instance written by the previous case has to go first, otherwise the row checks below
    // would see it.
    graph_.store().execute("{?[id] := *cg_pattern_instance{id} :rm cg_pattern_instance {id}}");
    put_signals({{"obs", "holds_observer_collection", "true", 0.85}, {"obs", "has_notify_method", "true", 1.0}});
    server_.on("POST", "/api/chat", ollama_reply(c.reply));
    auto stats = verify();
    ASSERT_TRUE(stats) << stats.error().message();
    EXPECT_EQ(stats->confirmed, c.confirmed) << c.reply;
    EXPECT_EQ(stats->errors, c.errors) << c.reply;
    auto rows = instance_rows(graph_.store());
    // A refuted or unreadable reply must leave no row behind; without the continue, rows[0] would
    // index an empty vector.
    if (c.written.empty()) {
      EXPECT_TRUE(rows.empty()) << c.reply;
      continue;
    }
    ASSERT_EQ(rows.size(), 1u) << c.reply;
    EXPECT_EQ(rows[0].first, "LlmVerify::Observer::obs " + c.written);
    const auto evidence = json::parse(rows[0].second);
    // Evidence is a two-element array: the signals that made obs a near miss come first, the
    // model's answer second.
    EXPECT_EQ(evidence[0]["near"], json({"holds_observer_collection", "has_notify_method"}));
    EXPECT_EQ(evidence[1]["llm"]["verdict"], "confirm");
  }
  // The reason keeps its single quote, and the evidence its uncapped value.
  server_.on("POST", "/api/chat", ollama_reply("VERDICT: confirm\nCONFIDENCE: 0.95\nREASON: it's clear"));
  // Only instances are removed. The two obs signals from the loop are still stored, so verify()
  // finds the same candidate again.
  graph_.store().execute("{?[id] := *cg_pattern_instance{id} :rm cg_pattern_instance {id}}");
  ASSERT_TRUE(verify());
  // The "reason" field holds the entire reply, not just its REASON line. In the raw string \n is
  // two characters, the JSON escape, so this compares the stored text exactly.
  EXPECT_EQ(instance_rows(graph_.store())[0].second,
            R"([{"near":["holds_observer_collection","has_notify_method"]},{"llm":{"confidence":0.95,"reason":"VERDICT: confirm\nCONFIDENCE: 0.95\nREASON: it's clear","verdict":"confirm"}}])");
}

TEST_F(ModelStages, RechecksAreKeptOrRemoved) {
  // One instance on each side of the default re-check limit: 0.8 is asked about again, 0.9 is not.
  ASSERT_TRUE(pattern_reasoning::put_instances(
      graph_.store(), {{"Builder::b", "Builder", "b", 0.8, "[]", "", "rust/thresholds"},
                       {"Builder::high", "Builder", "high", 0.9, "[]", "", "rust/thresholds"}}));
  server_.on("POST", "/api/chat", ollama_reply("VERDICT: confirm\nCONFIDENCE: 0.5"));
  auto kept = verify();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->kept, 1u);
  EXPECT_EQ(server_.count("POST", "/api/chat"), 1u);  // 0.9 is above the threshold
  // Confirming raises the stored value: 0.8 with a reply of 0.5 becomes 0.9, where an average
  // would have dropped it to 0.65.
  EXPECT_EQ(instance_rows(graph_.store())[0].first, "Builder::b 0.9000");
  // Both instances now stand at 0.9, below the new limit of 0.95, so both are sent to the model
  // and both refutations delete their row.
  env_.set("CV_PATTERNS_VERIFY_REFUTE_MAX_CONF", "0.95");
  server_.on("POST", "/api/chat", ollama_reply("VERDICT: refute"));
  auto refuted = verify();
  ASSERT_TRUE(refuted);
  EXPECT_EQ(refuted->refuted, 2u);
  EXPECT_TRUE(instance_rows(graph_.store()).empty());
}

TEST_F(ModelStages, CandidateCapLines) {
  std::vector<SignalRow> rows;
  for (int i = 0; i < 5; ++i) rows.push_back({"f" + std::to_string(i), "name_contains_factory", "true", 1.0});
  put_signals(rows);
  server_.on("POST", "/api/chat", ollama_reply("VERDICT: refute"));
  // A cap of 0 is a real value meaning "ask about none", not "no limit": all five candidates are
  // skipped and no request is sent.
  env_.set("CV_PATTERNS_VERIFY_MAX", "0");
  testing::internal::CaptureStderr();
  auto none = verify();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[patterns] verify: 5 candidate(s) skipped (cap=0)\n");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->skipped, 5u);
  EXPECT_EQ(server_.count("POST", "/api/chat"), 0u);
  // Spaces around the number are accepted. Of five candidates two are asked about and three
  // skipped; the request count is 2 in total because the first run sent none.
  env_.set("CV_PATTERNS_VERIFY_MAX", " 2 ");
  testing::internal::CaptureStderr();
  auto two = verify();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[patterns] verify: 3 candidate(s) skipped (cap=2)\n");
  EXPECT_EQ(server_.count("POST", "/api/chat"), 2u);
  // A negative or non-numeric cap falls back to the default of 50 instead of becoming 0 or
  // unlimited.
  for (const char* bad : {"-1", "many"}) {
    env_.set("CV_PATTERNS_VERIFY_MAX", bad);
    EXPECT_EQ(pattern_reasoning::verify_limits().max_candidates, 50u) << bad;
  }
}

// Adds what the fix tool needs before it will act: the switch turned on, a detected God-Object and
// its source file on disk.
class PatternFix : public ModelStages {
 protected:
  void SetUp() override {
    ModelStages::SetUp();
    env_.set("CV_PATTERNS_FIX", "1");
    // The instance below refers to the node by its id "god", while the tests pass the tool its
    // name "God", so both records are needed.
    nav_testing::store_graph(*graph_.state().backend, {node("god", "God", "STRUCT", "src/god.rs", 0, 3)});
    ASSERT_TRUE(pattern_reasoning::put_instances(graph_.store(),
                                                 {{"GodObject::god", "GodObject", "god", 0.7, "[]", "", "x"}}));
    graph_.write("src/god.rs", "struct God {}\nold line\n");
  }
  // Prose before and after the JSON checks that the tool can pick the object out of a chatty
  // reply.
  void propose(const json& files) {
    server_.on("POST", "/api/chat",
               ollama_reply("Here you go:\n" + json{{"types", {{{"name", "Part"}, {"responsibility", "one job"}}}},
                                                    {"files", files}}
                                                   .dump() +
                            "\nthanks"));
  }
  mcp::ToolResult fix(const json& arguments) { return handlers_patterns::code_pattern_fix(graph_.state(), arguments); }
};

TEST_F(PatternFix, GatesAndDraft) {
  env_.unset("CV_PATTERNS_FIX");
  // Being switched off is reported as a normal result, hence the dereference, whereas the bad
  // arguments below come back as errors. No model reply has been set up yet, so these answers
  // can't depend on one.
  EXPECT_EQ(*fix(json::object()), "code_pattern_fix is disabled \u2014 set CV_PATTERNS_FIX=1 to enable.");
  env_.set("CV_PATTERNS_FIX", "on");
  EXPECT_EQ(fix(json::object()).error(), "missing 'name' (the God-Object type to split)");
  // Kinds are matched with their exact case.
  EXPECT_EQ(fix(json{{"name", "God"}, {"kind", "godobject"}}).error(),
            "unknown kind 'godobject'; supported: GodObject, ConsolidateSharedState");
  EXPECT_EQ(fix(json{{"name", "Other"}}).error(),
            "`Other` is not a detected God-Object (run with CV_PATTERNS=1; see code_patterns_detected)");

  propose({{{"path", "src/part.rs"}, {"content", "a\nb\n"}}, {{"path", "../out.rs"}, {"content", "x\n"}}});
  // A kind that isn't a string is treated as if it were left out, and the God-Object split runs.
  auto draft = fix(json{{"name", "God"}, {"kind", 7}});
  ASSERT_TRUE(draft) << draft.error();
  // A draft still shows "../out.rs", which apply refuses. A file that doesn't exist yet diffs as
  // zero old lines, so two new lines give "-1,0 +1,2".
  EXPECT_EQ(*draft,
            "Proposed split for God-Object `God` (DRAFT \u2014 review before applying):\n\n\u2022 Part \u2014 one job\n\n"
            "--- a/src/part.rs\n+++ b/src/part.rs\n@@ -1,0 +1,2 @@\n+a\n+b\n\n"
            "--- a/../out.rs\n+++ b/../out.rs\n@@ -1,0 +1,1 @@\n+x\n\n"
            "\nNothing written. Re-run with apply=true to write, then code_build / code_test to verify.");
  EXPECT_FALSE(fs::exists(graph_.root() / "src/part.rs"));
}

TEST_F(PatternFix, ApplyWritesTwoFilesAndRefusesUnsafePaths) {
  propose({{{"path", "src/god.rs"}, {"content", "struct Small {}\n"}}, {{"path", "src/part.rs"}, {"content", "p\n"}}});
  // This replaces the fixture's text with content found only on disk, so the undo must restore
  // what was there just before the write.
  graph_.write("src/god.rs", "struct God {}\nold line\n// the user's uncommitted note\n");
  auto applied = fix(json{{"name", "God"}, {"apply", true}});
  ASSERT_TRUE(applied) << applied.error();
  const std::string listed =
      "Applied God-Object split for `God` \u2014 wrote 2 file(s):\n  src/god.rs\n  src/part.rs\n\nRun code_build "
      "/ code_test to verify the split compiles and passes.\nUndo with code_revert(op_id=\"";
  // Must hold before the id is cut out: the id starts right where this prefix ends, and the last
  // three characters of the message are dropped as its closing punctuation.
  ASSERT_TRUE(applied->starts_with(listed)) << *applied;
  EXPECT_EQ(*base::read_file(graph_.root() / "src/part.rs"), "p\n");
  // The file the proposal replaced comes back whole, and the new one goes.
  const std::string op_id = applied->substr(listed.size(), applied->size() - listed.size() - 3);
  auto reverted = handlers_refactor::handle_code_revert(graph_.state(), json{{"op_id", op_id}});
  ASSERT_TRUE(reverted) << reverted.error();
  EXPECT_EQ(*base::read_file(graph_.root() / "src/god.rs"), "struct God {}\nold line\n// the user's uncommitted note\n");
  EXPECT_FALSE(fs::exists(graph_.root() / "src/part.rs"));

  for (const char* bad : {"../out.rs", "/tmp/out.rs"}) {
    propose({{{"path", bad}, {"content", "x"}}});
    EXPECT_EQ(fix(json{{"name", "God"}, {"apply", true}}).error(),
              fmt::format("unsafe proposed path '{}' (must be repo-relative, no '..')", bad));
  }
  // A model's text in git's folder could name a command git runs on the
  // next status or diff (core.fsmonitor, a hook): refused, however spelt or
  // reached, and nothing of the proposal is written.
  graph_.write(".git/config", "[core]\n");
  // Through this link "gitlink/config" reaches the git folder without naming it, so comparing path
  // text alone would miss it.
  fs::create_symlink(graph_.root() / ".git", graph_.root() / "gitlink");
  for (const char* into_git : {".git/config", ".GIT/hooks/pre-commit", "src/../.git/config", "gitlink/config"}) {
    // The harmless file comes first on purpose: if paths were checked one at a time while writing,
    // src/ok.rs would already be on disk when the second is refused.
    propose({{{"path", "src/ok.rs"}, {"content", "x"}}, {{"path", into_git}, {"content", "[core]\nfsmonitor = x\n"}}});
    auto refused = fix(json{{"name", "God"}, {"apply", true}});
    ASSERT_FALSE(refused) << into_git;
    EXPECT_TRUE(refused.error().starts_with("unsafe proposed path")) << refused.error();
    EXPECT_FALSE(fs::exists(graph_.root() / "src/ok.rs")) << into_git;
  }
  EXPECT_EQ(*base::read_file(graph_.root() / ".git/config"), "[core]\n");

  graph_.write(".cvn/profile.json", R"([{"type": "danger_zone", "config": {"patterns": ["secrets/**"]}}])");
  for (const char* sneaky : {".//secrets/k", "secrets/./k"}) {
    propose({{{"path", "src/ok.rs"}, {"content", "x"}}, {{"path", sneaky}, {"content", "x"}}});
    auto refused = fix(json{{"name", "God"}, {"apply", true}});
    ASSERT_FALSE(refused) << sneaky;
    EXPECT_TRUE(refused.error().starts_with("Refused: danger zone violation")) << refused.error();
    EXPECT_FALSE(fs::exists(graph_.root() / "src/ok.rs"));
  }
}

TEST_F(PatternFix, FailingSecondWriteRestoresBoth) {
  propose({{{"path", "src/god.rs"}, {"content", "new\n"}},
           {{"path", "src/new.rs"}, {"content", "n\n"}},
           {{"path", "src/third.rs"}, {"content", "t\n"}}});
  int writes = 0;
  // The second write leaves "half" on disk and then fails, so rollback must also clean up the file
  // whose write failed, not just those that succeeded. Other writes go through for real.
  handlers_patterns::set_proposed_file_writer_for_testing(
      [&](const fs::path& root, const fs::path& target, std::string_view content) -> base::Status {
        if (++writes == 2) {
          (void)base::write_file_atomically(target, "half", {});
          return base::fail("disk full");
        }
        return base::write_file_atomically(target, content, {.links_within = root});
      });
  auto failed = fix(json{{"name", "God"}, {"apply", true}});
  // Reset before any ASSERT can leave the test, because the writer refers to the local counter and
  // would outlive it.
  handlers_patterns::set_proposed_file_writer_for_testing(nullptr);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "write src/new.rs failed: disk full \u2014 rolled back, nothing changed");
  // The first write had already replaced this file with "new", so its old text proves that a
  // completed write was undone.
  EXPECT_EQ(*base::read_file(graph_.root() / "src/god.rs"), "struct God {}\nold line\n");
  EXPECT_FALSE(fs::exists(graph_.root() / "src/new.rs"));
  EXPECT_FALSE(fs::exists(graph_.root() / "src/third.rs"));
}

}  // namespace
