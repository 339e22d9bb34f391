// `code_knowledge` on the graph service: the statements its reads, deletes
// and recalls send, with every value quoted, against a scripted fake.
#include <gtest/gtest.h>

#include "support/graph_service_backend.h"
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

  FakeGraphService fake_;
  memory_testing::MemoryState memory_;
};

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

}  // namespace
