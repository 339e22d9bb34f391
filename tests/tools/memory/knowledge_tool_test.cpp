// `code_knowledge` on the embedded store: notes by subject, and Smelt with
// the chat answers of a fake cloud service (fenced, wrapped, empty), its
// thresholds, and a second run over the same prose that stores nothing.
#include "tools/memory/knowledge_tool.h"

#include <gtest/gtest.h>

#include "support/fake_http_server.h"
#include "tools/memory/cloud_client.h"
#include "tools/memory/memory_state.h"

namespace {

using nlohmann::json;

// Drives the knowledge tool's handler with JSON arguments and compares the text or error it
// returns, on a state whose folders and in-memory graph are made anew for each test. `ok` wraps
// `run`: a refused call is recorded as a failure and the test goes on with an empty string, so
// steps that expect a refusal call `run` and look at its error. Calls within a test build on each
// other, since what one step saves is counted, listed or pruned by later ones. The Smelt test also
// needs a fake HTTP service attached to the state before the action can get an answer.
class KnowledgeTool : public ::testing::Test {
 protected:
  mcp::ToolResult run(const json& arguments) { return handlers_memory::code_knowledge(memory_.state(), arguments); }
  std::string ok(const json& arguments) {
    auto result = run(arguments);
    EXPECT_TRUE(result) << arguments.dump() << ": " << result.error();
    return result.value_or("");
  }
  memory_testing::MemoryState memory_;
};

TEST_F(KnowledgeTool, NotesBySubject) {
  // A missing note and a blank one get the same message. None of these three calls stores
  // anything, which the total of 1 after the next save shows.
  EXPECT_EQ(run({{"action", "save"}, {"subject", "auth"}}).error(), "Missing note for save");
  EXPECT_EQ(run({{"action", "save"}, {"subject", "auth"}, {"note", "  "}}).error(), "Missing note for save");
  EXPECT_EQ(run({{"action", "save"}, {"subject", ""}, {"note", "x"}}).error(), "Missing subject for save");
  // The number 4 among the links is skipped, so the reply names the two strings alone.
  EXPECT_EQ(ok({{"action", "save"}, {"subject", "auth"}, {"note", "tokens expire"}, {"links", {"login", 4, "logout"}},
                {"tags", {"gotcha", "config"}}}),
            "Saved knowledge about 'auth' (linked to: login, logout) (1 total entries)");
  // Links given as a plain string instead of an array are ignored, and the save still succeeds.
  // The 151 bytes of the note make the search below cut it.
  EXPECT_EQ(ok({{"action", "save"}, {"subject", "db"}, {"note", std::string(151, 'n')}, {"links", "login"}}),
            "Saved knowledge about 'db' (2 total entries)");
  const std::string read = ok({{"action", "read"}, {"subject", "auth"}});
  EXPECT_TRUE(read.starts_with("## auth\n\ntokens expire\n\n")) << read;
  EXPECT_NE(read.find("Tags: gotcha, config\nUpdated: "), std::string::npos);
  EXPECT_EQ(ok({{"action", "read"}, {"subject", "none"}}), "No knowledge found for 'none'\n");

  // An entry with two tags is listed under both, yet the header counts entries: 2, with `auth`
  // shown twice. The long note is cut to 60 bytes here.
  const std::string listed = ok({{"action", "list"}});
  EXPECT_TRUE(listed.starts_with("Knowledge base: 2 entries (graph-backed)\n\n")) << listed;
  EXPECT_NE(listed.find("### [gotcha]\n  auth tokens expire"), std::string::npos) << listed;
  EXPECT_NE(listed.find("### [config]\n  auth tokens expire"), std::string::npos);
  EXPECT_NE(listed.find("### [untagged]\n  db " + std::string(60, 'n') + "\n"), std::string::npos);

  const std::string searched = ok({{"action", "search"}});
  EXPECT_TRUE(searched.starts_with("Found 2 entries matching '':\n\n")) << searched;
  // A cut text takes 150 bytes with its dots: 147 of the note plus three.
  EXPECT_NE(searched.find("## db\n" + std::string(147, 'n') + "...\n"), std::string::npos);
  EXPECT_EQ(ok({{"action", "delete"}, {"subject", "db"}}), "Deleted knowledge about 'db'\n");
  EXPECT_EQ(ok({{"action", "delete"}, {"subject", "db"}}), "No knowledge found for 'db'\n");
  EXPECT_EQ(run({{"action", "Save"}}).error(),
            "Unknown action: Save. Use: save, read, search, delete, list, smelt, smelt_recall, smelt_prune, smelt_stats");
}

// A note is read back as it was saved, line breaks and tabs included (a
// note may hold code); the list keeps it on its one line, and a search
// takes `text` as its term when no subject is given.
TEST_F(KnowledgeTool, NotesKeepTheirLinesAndAreFoundByText) {
  const std::string note = "call it so:\n\tf(\"x\") \\ ü\r\nthen g()";
  ok({{"action", "save"}, {"subject", "usage"}, {"note", note}});
  ok({{"action", "save"}, {"subject", "other"}, {"note", "unrelated"}});
  EXPECT_TRUE(ok({{"action", "read"}, {"subject", "usage"}}).starts_with("## usage\n\n" + note + "\n\n"));
  // Each line break or tab becomes one space, so "\n\t" and "\r\n" both leave two.
  EXPECT_NE(ok({{"action", "list"}}).find("  usage call it so:  f(\"x\") \\ ü  then g()\n"), std::string::npos);
  const std::string searched = ok({{"action", "search"}, {"text", "THEN g"}});
  EXPECT_TRUE(searched.starts_with("Found 1 entries matching 'THEN g':\n\n## usage\n" + note + "\n")) << searched;
}

TEST_F(KnowledgeTool, SmeltAnswersAreReadWhateverTheirWrapping) {
  // An empty array counts as unreadable, just like prose without an array. The second answer gives
  // its triple by position instead of by key.
  const std::vector<std::pair<std::string, bool>> answers = {
      {"```json\n[{\"subject\":\"a\",\"predicate\":\"calls\",\"object\":\"b\"}]\n```", true},
      {"Here you go: [[\"a\",\"reads\",\"c\",0.9]] hope it helps", true},
      {"[]", false},
      {"no array at all", false},
  };
  for (const auto& [answer, readable] : answers) {
    auto triples = handlers_memory::parse_smelt_answer(answer);
    EXPECT_EQ(triples.has_value(), readable) << answer;
    if (!readable) {
      EXPECT_EQ(triples.error(), "Smelt: failed to parse LLM response as JSON triples. Raw: " + answer);
    }
  }
  // That answer carries no confidence, so 0.7 is filled in.
  EXPECT_EQ(handlers_memory::parse_smelt_answer(answers[0].first)->at(0).confidence, 0.7);
}

TEST_F(KnowledgeTool, SmeltStoresTiersOnceAndReportsEachTriple) {
  testing_support::FakeHttpServer service;
  const std::string triples =
      R"([{"subject":"parse","predicate":"calls","object":"lex","confidence":0.85},)"
      R"({"subject":"parse","predicate":"returns","object":"Ast","confidence":0.45},)"
      R"({"subject":"Ast","predicate":"contains","object":"Node"}])";
  service.on("POST", "/chat", {.body = json{{"code", 200}, {"data", {{"answer", "```json\n" + triples + "\n```"}}}}.dump()});
  // The text is given here, so the refusal comes from the missing service; the missing text is
  // tested once the service is attached.
  EXPECT_EQ(run({{"action", "smelt"}, {"text", "x"}}).error(), handlers_memory::kCloudUnavailable);
  memory_.hosted_cloud(service.url());
  EXPECT_EQ(run({{"action", "smelt"}}).error(),
            "Missing 'text' for smelt action — provide the prose to extract insights from");

  // With no threshold given, 0.85 is saved as tier 1 and the filled-in 0.70 as tier 2, while 0.45
  // is reported but not stored. Entities sort by byte, capitals first.
  const std::string report = ok({{"action", "smelt"}, {"text", "parse calls lex"}});
  EXPECT_EQ(report,
            "Smelted 2 insights from prose (0 skipped, 1 below confidence)\n\nGraph: 1 tier-1, 1 tier-2, 0 linked to "
            "code\n\nEntities: Ast, Node, lex, parse\n\n--- Extracted Triples ---\n"
            "  (parse) --[calls]--> (lex)  confidence=0.85 [SAVED]\n"
            "  (parse) --[returns]--> (Ast)  confidence=0.45 [DISCARDED]\n"
            "  (Ast) --[contains]--> (Node)  confidence=0.70 [SAVED]\n");
  // The lower threshold does not let the 0.45 triple in: all three count as skipped, even the one
  // discarded before.
  const std::string again = ok({{"action", "smelt"}, {"text", "parse calls lex"}, {"min_confidence", 0.3}});
  EXPECT_TRUE(again.starts_with("Smelted 0 insights from prose (3 skipped, 0 below confidence)\n\n")) << again;
  EXPECT_EQ(again.find("Entities"), std::string::npos);

  const std::string recalled = ok({{"action", "smelt_recall"}, {"text", "LEX"}});
  EXPECT_EQ(recalled, "Found 1 smelted insights:\n\n  (parse) --[calls]--> (lex)  conf=0.85 tier=1 recalls=0\n");
  EXPECT_EQ(ok({{"action", "smelt_recall"}, {"text", "it's"}}), "No smelted insights matching 'it's'\n");
  EXPECT_EQ(ok({{"action", "smelt_stats"}}),
            "Smelt stats:\n  Tier 1 (high confidence, linked): 1\n  Tier 2 (medium, stored): 1\n  Linked to code "
            "nodes: 0\n  Total: 2\n");
  // A percentage for a threshold is refused before anything is pruned or
  // asked of the model.
  for (const json& wrong : {json(80), json(-0.1), json(1.5)}) {
    EXPECT_EQ(run({{"action", "smelt_prune"}, {"min_confidence", wrong}}).error(),
              "Invalid 'min_confidence' argument: expected a number from 0.0 to 1.0, got " + wrong.dump());
    EXPECT_FALSE(run({{"action", "smelt"}, {"text", "x"}, {"min_confidence", wrong}}));
  }
  // These are the two accepted runs; the repeat asked the service again, and the refused calls
  // sent nothing.
  EXPECT_EQ(service.requests().size(), 2u);
  EXPECT_NE(ok({{"action", "smelt_stats"}}).find("Total: 2\n"), std::string::npos);
  // A threshold that is not a number is accepted, unlike a number out of range; the 0.70 triple
  // goes and the 0.85 one stays.
  EXPECT_EQ(ok({{"action", "smelt_prune"}, {"min_confidence", "high"}}),
            "Pruned 1 stale insights\nRemaining: 1 tier-1, 0 tier-2, 0 linked to code\n");
  const json sent = json::parse(service.requests().at(0).body);
  EXPECT_EQ(sent["query"], "Question: " + std::string(handlers_memory::kSmeltInstruction) + "\n\nCode/Data:\nparse calls lex");
  // Pins the length of the instruction, so an edit that changes it must change this number too.
  EXPECT_EQ(handlers_memory::kSmeltInstruction.size(), 479u);
}

}  // namespace
