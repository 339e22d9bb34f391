// `code_knowledge` on the graph service: the statements every action sends,
// with every value quoted, against a scripted fake; store failures end the
// call as errors.
#include <gtest/gtest.h>

#include <atomic>

#include <fmt/format.h>

#include "support/graph_service_backend.h"
#include "support/fake_http_server.h"
#include "support/graph_service_fake.h"
#include "tools/memory/knowledge_tool.h"
#include "tools/memory/memory_state.h"

namespace {

using namespace graph_service_testing;
using nlohmann::json;

class KnowledgeOnGraphService : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_.answer_with([](std::string_view statement, std::size_t) {
      if (statement.find("RETURN count(k)") != std::string_view::npos)
        return FakeAction::reply(rows_reply({"count(k)"}, {{integer(0)}}));
      if (statement.find("RETURN i.id") != std::string_view::npos)
        return FakeAction::reply(rows_reply(
            {"i.id", "i.subject", "i.predicate", "i.object", "i.confidence", "i.tier", "i.recall_count",
             "i.source_hash", "i.created_at", "linked"},
            {{bulk("insight_a_b"), bulk("a"), bulk("calls"), bulk("b"), bulk("0.9"), integer(1), integer(2),
              bulk("h"), bulk("t"), array({bulk("a")})}}));
      return FakeAction::reply(rows_reply({"k.subject"}, {}));
    });
    memory_.state().backend = std::make_shared<backend::Backend>(service_backend(fake_.port()));
  }
  mcp::ToolResult run(const json& arguments) { return handlers_memory::code_knowledge(memory_.state(), arguments); }

  std::string ok(const json& arguments) {
    auto result = run(arguments);
    EXPECT_TRUE(result) << arguments.dump() << ": " << result.error();
    return result.value_or("");
  }
  bool sent(std::string_view text) const {
    const auto statements = fake_.statements();
    return std::find(statements.begin(), statements.end(), text) != statements.end();
  }
  bool sent_containing(std::string_view part) const {
    for (const auto& statement : fake_.statements())
      if (statement.find(part) != std::string::npos) return true;
    return false;
  }
  // A value that shows up unescaped has ended its literal early: each must
  // reach the service only in its quoted form.
  void expect_only_quoted(std::initializer_list<std::string_view> values) const {
    for (const auto& statement : fake_.statements())
      for (std::string_view value : values) EXPECT_EQ(statement.find(value), std::string::npos) << statement;
  }

  FakeGraphService fake_;
  memory_testing::MemoryState memory_;
};

ReplyValue count_reply(std::int64_t count) { return rows_reply({"count"}, {{integer(count)}}); }

bool starts(std::string_view statement, std::string_view prefix) { return statement.starts_with(prefix); }

TEST_F(KnowledgeOnGraphService, ValuesAreQuotedIntoTheStatements) {
  EXPECT_EQ(*run({{"action", "read"}, {"subject", "it's"}}), "No knowledge found for 'it's'\n");
  EXPECT_EQ(*run({{"action", "delete"}, {"subject", "x'y"}}), "No knowledge found for 'x'y'\n");
  EXPECT_EQ(*run({{"action", "smelt_recall"}, {"text", "O'Brien"}}),
            "Found 1 smelted insights:\n\n  (a) --[calls]--> (b)  conf=0.90 tier=1 recalls=2\n    -> linked: a\n");
  const auto statements = fake_.statements();
  ASSERT_GE(statements.size(), 3u);
  const auto sent = [&](const std::string& text) {
    return std::find(statements.begin(), statements.end(), text) != statements.end();
  };
  EXPECT_TRUE(sent("MATCH (k:KNOWLEDGE {subject: 'it\\'s'}) OPTIONAL MATCH (k)-[:ABOUT]->(linked) RETURN k.subject, "
                   "k.note, k.tags, k.created_at, k.updated_at, collect(DISTINCT linked.name)"));
  EXPECT_TRUE(sent("MATCH (k:KNOWLEDGE {subject: 'x\\'y'}) RETURN count(k)"));
  EXPECT_TRUE(sent("MATCH (i:INSIGHT) WHERE i.confidence >= 0.5 AND (toLower(i.subject) CONTAINS 'o\\'brien' OR "
                   "toLower(i.object) CONTAINS 'o\\'brien' OR toLower(i.predicate) CONTAINS 'o\\'brien') OPTIONAL "
                   "MATCH (i)-[:ABOUT]->(linked) RETURN i.id, i.subject, i.predicate, i.object, i.confidence, i.tier, "
                   "i.recall_count, i.source_hash, i.created_at, collect(DISTINCT linked.name) ORDER BY "
                   "i.confidence DESC, i.created_at DESC LIMIT 50"));
  for (const auto& statement : statements) EXPECT_EQ(statement.find("DETACH DELETE"), std::string::npos) << statement;
}

TEST_F(KnowledgeOnGraphService, SaveListAndSearchQuoteEveryValue) {
  const auto note_row = std::vector<ReplyValue>{bulk("it's"), bulk("a'b"), bulk("t'1,x"), bulk("c"), bulk("u"),
                                                array({bulk("o'k")})};
  fake_.answer_with([note_row](std::string_view statement, std::size_t) {
    if (statement == "MATCH (k:KNOWLEDGE) RETURN count(k)") return FakeAction::reply(count_reply(3));
    if (starts(statement, "MATCH (k:KNOWLEDGE) OPTIONAL MATCH") || starts(statement, "MATCH (k:KNOWLEDGE) WHERE toLower"))
      return FakeAction::reply(rows_reply({"k.subject", "k.note", "k.tags", "k.created_at", "k.updated_at", "linked"},
                                          {note_row}));
    return FakeAction::reply(rows_reply({"k.subject"}, {}));
  });
  EXPECT_EQ(ok({{"action", "save"}, {"subject", "it's"}, {"note", "a'b\\c\nd"}, {"links", {"o'k"}}, {"tags", {"t'1", "x"}}}),
            "Saved knowledge about 'it's' (linked to: o'k) (3 total entries)");
  EXPECT_TRUE(sent_containing("MERGE (k:KNOWLEDGE {subject: 'it\\'s'}) SET k.note = 'a\\'b\\\\c\\nd', k.tags = 't\\'1,x', "
                              "k.updated_at = '"));
  EXPECT_TRUE(sent_containing("', k.name = 'it\\'s', k.id = 'knowledge_it\\'s' RETURN k.subject"));
  EXPECT_TRUE(sent_containing("MATCH (k:KNOWLEDGE {subject: 'it\\'s'}) WHERE k.created_at IS NULL SET k.created_at = '"));
  EXPECT_TRUE(sent("MATCH (k:KNOWLEDGE {subject: 'it\\'s'}), (n) WHERE n.name = 'o\\'k' AND NOT n:KNOWLEDGE MERGE "
                   "(k)-[:ABOUT]->(n)"));

  EXPECT_EQ(ok({{"action", "list"}}), "Knowledge base: 1 entries (graph-backed)\n\n### [t'1]\n  it's a'b -> o'k\n\n"
                                      "### [x]\n  it's a'b -> o'k\n\n");
  EXPECT_TRUE(sent("MATCH (k:KNOWLEDGE) OPTIONAL MATCH (k)-[:ABOUT]->(linked) RETURN k.subject, k.note, k.tags, "
                   "k.created_at, k.updated_at, collect(DISTINCT linked.name) ORDER BY k.updated_at DESC"));
  EXPECT_EQ(ok({{"action", "search"}, {"subject", "O'Brien"}}), "Found 1 entries matching 'O'Brien':\n\n## it's\na'b\n  -> o'k\n\n");
  EXPECT_TRUE(sent("MATCH (k:KNOWLEDGE) WHERE toLower(k.subject) CONTAINS 'o\\'brien' OR toLower(k.note) CONTAINS "
                   "'o\\'brien' OR toLower(k.tags) CONTAINS 'o\\'brien' OPTIONAL MATCH (k)-[:ABOUT]->(linked) RETURN "
                   "k.subject, k.note, k.tags, k.created_at, k.updated_at, collect(DISTINCT linked.name) ORDER BY "
                   "k.updated_at DESC"));
  expect_only_quoted({"it's", "a'b", "o'k", "t'1", "o'brien", "O'Brien"});
}

// The service lower-cases every letter in toLower, so the term must be
// lower-cased the same way, or an upper-case accented term finds nothing.
TEST_F(KnowledgeOnGraphService, SearchTermsAreLowerCasedBeyondAscii) {
  ok({{"action", "search"}, {"subject", "ÉTAT d'Été"}});
  ok({{"action", "smelt_recall"}, {"text", "ÉTAT d'Été"}});
  EXPECT_TRUE(sent_containing("WHERE toLower(k.subject) CONTAINS 'état d\\'été' OR toLower(k.note) CONTAINS 'état d\\'été'"));
  EXPECT_TRUE(sent_containing("AND (toLower(i.subject) CONTAINS 'état d\\'été' OR toLower(i.object) CONTAINS 'état d\\'été' OR "
                              "toLower(i.predicate) CONTAINS 'état d\\'été')"));
}

TEST_F(KnowledgeOnGraphService, FailedNoteStatementsAreErrors) {
  struct Case {
    std::string failing;  // the start of the statement the service refuses
    json arguments;
  };
  const std::vector<Case> cases = {
      {"MERGE (k:KNOWLEDGE", {{"action", "save"}, {"subject", "s"}, {"note", "n"}}},
      {"MATCH (k:KNOWLEDGE) RETURN count(k)", {{"action", "save"}, {"subject", "s"}, {"note", "n"}}},
      {"MATCH (k:KNOWLEDGE) OPTIONAL", {{"action", "list"}}},
      {"MATCH (k:KNOWLEDGE) WHERE", {{"action", "search"}, {"subject", "s"}}},
      {"MATCH (k:KNOWLEDGE {subject: 's'}) OPTIONAL", {{"action", "read"}, {"subject", "s"}}},
      // The note exists (every count answers 1) but the delete is refused.
      {"MATCH (k:KNOWLEDGE {subject: 's'}) DETACH DELETE", {{"action", "delete"}, {"subject", "s"}}},
      {"MATCH (i:INSIGHT) WHERE", {{"action", "smelt_recall"}, {"text", "s"}}},
  };
  for (const auto& c : cases) {
    fake_.answer_with([failing = c.failing](std::string_view statement, std::size_t) {
      if (starts(statement, failing)) return FakeAction::error("ERR refused here");
      return FakeAction::reply(count_reply(1));
    });
    auto result = run(c.arguments);
    ASSERT_FALSE(result) << c.failing << ": " << *result;
    EXPECT_NE(result.error().find("refused here"), std::string::npos) << result.error();
  }
}

TEST_F(KnowledgeOnGraphService, SmeltStoresQuotedInsightsAndCountsFailuresAsSkipped) {
  testing_support::FakeHttpServer cloud;
  const std::string triples = R"([{"subject":"it's","predicate":"calls","object":"O'Brien","confidence":0.9},)"
                              R"({"subject":"b'c","predicate":"re'ads","object":"d","confidence":0.6}])";
  cloud.on("POST", "/chat", {.body = json{{"code", 0}, {"data", {{"answer", triples}}}}.dump()});
  memory_.hosted_cloud(cloud.url());
  const auto stats = [](std::string_view statement) -> std::optional<FakeAction> {
    if (statement == "MATCH (i:INSIGHT {tier: 1}) RETURN count(i)") return FakeAction::reply(count_reply(1));
    if (statement == "MATCH (i:INSIGHT {tier: 2}) RETURN count(i)") return FakeAction::reply(count_reply(1));
    if (statement == "MATCH (i:INSIGHT)-[:ABOUT]->() RETURN count(DISTINCT i)") return FakeAction::reply(count_reply(0));
    return std::nullopt;
  };
  fake_.answer_with([stats](std::string_view statement, std::size_t) {
    if (auto answer = stats(statement)) return *answer;
    if (starts(statement, "MATCH (i:INSIGHT {source_hash:")) return FakeAction::reply(count_reply(0));
    return FakeAction::reply(statistics_reply());
  });
  const std::string prose = "it's calling O'Brien";
  EXPECT_EQ(ok({{"action", "smelt"}, {"text", prose}}),
            "Smelted 2 insights from prose (0 skipped, 0 below confidence)\n\nGraph: 1 tier-1, 1 tier-2, 0 linked to "
            "code\n\nEntities: O'Brien, b'c, d, it's\n\n--- Extracted Triples ---\n"
            "  (it's) --[calls]--> (O'Brien)  confidence=0.90 [SAVED]\n"
            "  (b'c) --[re'ads]--> (d)  confidence=0.60 [SAVED]\n");
  const std::string hash = handlers_memory::md5_hex(prose);
  EXPECT_TRUE(sent(fmt::format(
      "MATCH (i:INSIGHT {{source_hash: '{}', subject: 'it\\'s', object: 'O\\'Brien'}}) RETURN count(i)", hash)));
  EXPECT_TRUE(sent_containing("SET i.subject = 'it\\'s', i.predicate = 'calls', i.object = 'O\\'Brien', i.confidence = "
                              "0.9, i.tier = 1, i.recall_count = 0, i.source_hash = '" + hash + "'"));
  EXPECT_TRUE(sent_containing("i.name = 'it\\'s calls O\\'Brien'"));
  EXPECT_TRUE(sent_containing("i.predicate = 're\\'ads', i.object = 'd', i.confidence = 0.6, i.tier = 2"));
  // Only the confident insight is linked to code, by both of its names.
  EXPECT_TRUE(sent_containing("WHERE n.name = 'it\\'s' AND NOT n:INSIGHT AND NOT n:KNOWLEDGE MERGE (i)-[:ABOUT]->(n)"));
  EXPECT_TRUE(sent_containing("WHERE n.name = 'O\\'Brien' AND NOT n:INSIGHT"));
  EXPECT_FALSE(sent_containing("WHERE n.name = 'b\\'c'"));
  expect_only_quoted({"it's", "O'Brien", "b'c", "re'ads"});

  // A second run: the first triple is already there, the second one's write
  // is refused; both count as skipped and the report still comes.
  fake_.answer_with([stats](std::string_view statement, std::size_t) {
    if (auto answer = stats(statement)) return *answer;
    if (starts(statement, "MATCH (i:INSIGHT {source_hash:"))
      return FakeAction::reply(count_reply(statement.find("it\\'s") != std::string_view::npos ? 1 : 0));
    if (starts(statement, "MERGE (i:INSIGHT")) return FakeAction::error("ERR read only");
    return FakeAction::reply(statistics_reply());
  });
  EXPECT_TRUE(ok({{"action", "smelt"}, {"text", prose}})
                  .starts_with("Smelted 0 insights from prose (2 skipped, 0 below confidence)\n\nGraph: 1 tier-1, 1 "
                               "tier-2, 0 linked to code\n\n--- Extracted Triples ---\n"));
}

TEST_F(KnowledgeOnGraphService, PruneCountsWhatTheDeletesRemoved) {
  struct Case {
    std::int64_t before, after;
    std::string failing;  // a statement the service refuses, or none
    std::string expected;  // the answer, or a part of the error
  };
  const std::vector<Case> cases = {
      {5, 2, "", "Pruned 3 stale insights\nRemaining: 2 tier-1, 0 tier-2, 1 linked to code\n"},
      {2, 4, "", "Pruned 0 stale insights\nRemaining: 2 tier-1, 0 tier-2, 1 linked to code\n"},
      {5, 2, "MATCH (i:INSIGHT) WHERE i.tier >= 2", "refused"},
      {5, 2, "MATCH (i:INSIGHT) WHERE i.tier = 1", "refused"},
      {5, 2, "MATCH (i:INSIGHT) RETURN count(i)", "refused"},
  };
  for (const auto& c : cases) {
    auto counts = std::make_shared<std::atomic<int>>(0);
    fake_.answer_with([c, counts](std::string_view statement, std::size_t) {
      if (!c.failing.empty() && starts(statement, c.failing)) return FakeAction::error("ERR refused");
      if (statement == "MATCH (i:INSIGHT) RETURN count(i)")
        return FakeAction::reply(count_reply(counts->fetch_add(1) == 0 ? c.before : c.after));
      if (statement == "MATCH (i:INSIGHT {tier: 1}) RETURN count(i)") return FakeAction::reply(count_reply(2));
      if (statement == "MATCH (i:INSIGHT {tier: 2}) RETURN count(i)") return FakeAction::reply(count_reply(0));
      if (statement == "MATCH (i:INSIGHT)-[:ABOUT]->() RETURN count(DISTINCT i)") return FakeAction::reply(count_reply(1));
      return FakeAction::reply(statistics_reply());
    });
    auto result = run({{"action", "smelt_prune"}, {"min_confidence", 0.75}});
    if (c.failing.empty()) {
      ASSERT_TRUE(result) << result.error();
      EXPECT_EQ(*result, c.expected);
    } else {
      ASSERT_FALSE(result) << c.failing << ": " << *result;
      EXPECT_NE(result.error().find(c.expected), std::string::npos) << result.error();
    }
  }
  EXPECT_TRUE(sent("MATCH (i:INSIGHT) WHERE i.tier >= 2 AND i.recall_count = 0 DETACH DELETE i"));
  EXPECT_TRUE(sent("MATCH (i:INSIGHT) WHERE i.tier = 1 AND i.recall_count = 0 AND i.confidence < 0.75 DETACH DELETE i"));
}

}  // namespace
