// The graph-service memory store against the fake FalkorDB: the statements
// it sends, how it reads replies, and how it fails.
#include <gtest/gtest.h>

#include "memory/graph_store/falkor_graph_store.h"
#include "memory/graph_store/falkor_text.h"
#include "memory_server/routes.h"
#include "support/graph_service_fake.h"

namespace {

using graph_store::Engram;
using graph_store::FalkorGraphStore;
namespace gst = graph_service_testing;

// ASSERT macros need a function that returns void, so a failed connection is recorded with EXPECT
// and handed back as null. Callers must therefore check the pointer before they use it.
std::shared_ptr<FalkorGraphStore> connect(const gst::FakeGraphService& graph) {
  auto store = FalkorGraphStore::connect("redis://127.0.0.1:" + std::to_string(graph.port()) + "/");
  EXPECT_TRUE(store) << store.error().one_line();
  return store ? *store : nullptr;
}

// Builds the reply to a count query: one column and one row holding the number.
backend::ReplyValue count_reply(std::int64_t n) { return gst::rows_reply({"count"}, {{gst::integer(n)}}); }

TEST(FalkorText, QuotesListsAndNumbers) {
  // The quote, backslash, newline and carriage return are escaped, while the tab goes through as
  // it is. The surrounding quotes are not part of the result.
  EXPECT_EQ(falkor::cypher_quote("a'b\\c\nd\re\tf"), "a\\'b\\\\c\\nd\\re\tf");
  EXPECT_EQ(falkor::cypher_string_list({}), "[]");
  EXPECT_EQ(falkor::cypher_string_list({"x", "it's"}), "['x', 'it\\'s']");
  // Lists print six decimals for each number, while cypher_f32 prints the shortest form: 1.0 gives
  // "1" in a statement but would be "1.000000" in a list.
  EXPECT_EQ(falkor::cypher_float_list({0.5F, 0.25F}), "[0.500000, 0.250000]");
  EXPECT_EQ(falkor::cypher_float_list({}), "[]");
  EXPECT_EQ(falkor::cypher_f32(1.0F), "1");
  // 0.85 has no exact float value. Printing it after widening to double would show extra digits
  // such as 0.8500000238.
  EXPECT_EQ(falkor::cypher_f32(0.85F), "0.85");
}

TEST(FalkorText, ReadsReplyValues) {
  using backend::ReplyValue;
  // Each value is read in three ways, and a reading that does not fit gives an empty text or zero
  // and no error. "0.5" is 0 as an integer because it is not a whole number, the array gives 3
  // although its first element is a word, and the byte ff, invalid in UTF-8, becomes the
  // replacement character.
  struct Case {
    ReplyValue value;
    std::string text;
    std::int64_t integer;
    float number;
  };
  for (const auto& c : std::vector<Case>{
           {gst::integer(7), "", 7, 7.0F},
           {gst::bulk("-12"), "-12", -12, -12.0F},
           {gst::bulk("0.5"), "0.5", 0, 0.5F},
           {gst::bulk("word"), "word", 0, 0.0F},
           {ReplyValue::status_value("OK text"), "OK text", 0, 0.0F},
           {gst::array({gst::bulk("a"), gst::integer(3)}), "", 3, 3.0F},
           {gst::array({}), "", 0, 0.0F},
           {gst::nil(), "", 0, 0.0F},
           {gst::bulk(std::string("\xff", 1)), "\xEF\xBF\xBD", 0, 0.0F},
       }) {
    EXPECT_EQ(falkor::value_to_string(c.value), c.text);
    EXPECT_EQ(falkor::value_to_i64(c.value), c.integer);
    EXPECT_EQ(falkor::value_to_f32(c.value), c.number);
  }
  // Three shapes are told apart: a reply that is no array and an array without a rows section are
  // errors, while a rows section that is itself no array counts as no rows.
  EXPECT_FALSE(falkor::parse_rows(gst::integer(1)));
  EXPECT_EQ(falkor::parse_rows(gst::integer(1)).error().message(), "unexpected GRAPH.QUERY response shape");
  EXPECT_EQ(falkor::parse_rows(gst::array({gst::array({})})).error().message(),
            "GRAPH.QUERY response missing rows section");
  EXPECT_TRUE(falkor::parse_rows(gst::array({gst::array({}), gst::integer(1)}))->empty());
  // The same reply that parse_rows refuses gives an empty list here, so a caller of
  // rows_to_synapses cannot tell a malformed reply from an empty one.
  EXPECT_TRUE(falkor::rows_to_synapses(gst::integer(1)).empty());
}

TEST(FalkorStore, StoresAnEngramOnceWithTheGivenStatements) {
  gst::FakeGraphService graph;
  graph.answer_with([](std::string_view statement, std::size_t) {
    // The first count answers 0, so the engram looks new, and later ones answer 1, so it looks
    // stored. Statements other than the count get a reply with statistics only.
    static int counts = 0;
    if (statement.find("RETURN count(e)") != std::string_view::npos)
      return gst::FakeAction::reply(count_reply(counts++ == 0 ? 0 : 1));
    return gst::FakeAction::reply(gst::statistics_reply());
  });
  auto store = connect(graph);
  ASSERT_TRUE(store);
  // The text holds a quote, a backslash and a newline, so the MERGE below also proves that values
  // pass through the quoting.
  Engram engram{"e1", "notes", "it's a\\b\nc", {"t"}, "2025-01-01T00:00:00+00:00", {0.5F, 0.25F}, "m"};
  EXPECT_EQ(store->upsert_engram("n1", engram), true);
  EXPECT_EQ(store->upsert_engram("n1", engram), false);
  auto statements = graph.statements();
  // The first upsert sends a count and a MERGE. The second stops after its count, because an
  // engram that exists is not written again.
  ASSERT_EQ(statements.size(), 3U);
  EXPECT_EQ(statements[0], "MATCH (e:Engram {id: 'e1', nucleus: 'n1'}) RETURN count(e)");
  EXPECT_EQ(statements[1],
            "MERGE (e:Engram {id: 'e1', nucleus: 'n1'}) SET e.corvelle = 'notes', e.text = 'it\\'s a\\\\b\\nc', "
            "e.tags = ['t'], e.created_at = '2025-01-01T00:00:00+00:00', e.embedding = [0.500000, 0.250000], "
            "e.embedding_model = 'm'");
  // Every statement goes to the one graph; namespaces are kept apart by the nucleus property
  // inside the statements and not by separate graphs.
  for (const auto& name : graph.graph_names()) EXPECT_EQ(name, "corvane");
}

TEST(FalkorStore, ListsPagesWithClampedLimits) {
  gst::FakeGraphService graph;
  graph.answer_with([](std::string_view statement, std::size_t) {
    // A listing sends two statements, the count first and then the page, and the fake tells them
    // apart by how they end.
    if (statement.ends_with("RETURN count(e)")) return gst::FakeAction::reply(count_reply(3));
    return gst::FakeAction::reply(gst::rows_reply(
        {"id", "c", "t", "tags", "at", "emb", "model"},
        {{gst::bulk("e1"), gst::bulk("c"), gst::bulk("text"), gst::array({gst::bulk("x")}), gst::bulk("2025"),
          gst::array({gst::bulk("0.5")}), gst::bulk("m")},
         {gst::bulk("short")}}));
  });
  auto store = connect(graph);
  ASSERT_TRUE(store);
  // The limit of 1000 is cut to 500 in the statement, while the offset of 2 is sent unchanged.
  auto page = store->list_engrams("n", std::string("c"), 2, 1000);
  ASSERT_TRUE(page) << page.error().one_line();
  EXPECT_EQ(page->total, 3U);
  // The second row has one column in place of seven and is dropped. The total still says 3,
  // because it comes from the count and not from the rows read.
  ASSERT_EQ(page->engrams.size(), 1U);
  EXPECT_EQ(page->engrams[0], (Engram{"e1", "c", "text", {"x"}, "2025", {0.5F}, "m"}));
  auto statements = graph.statements();
  EXPECT_EQ(statements[0], "MATCH (e:Engram) WHERE e.nucleus = 'n' AND e.corvelle = 'c' RETURN count(e)");
  EXPECT_EQ(statements[1],
            "MATCH (e:Engram) WHERE e.nucleus = 'n' AND e.corvelle = 'c' RETURN e.id, e.corvelle, e.text, e.tags, "
            "e.created_at, e.embedding, e.embedding_model ORDER BY e.created_at DESC SKIP 2 LIMIT 500");
  // A limit of 0 is raised to 1, so a page always asks for at least one engram.
  ASSERT_TRUE(store->list_engrams("n", std::nullopt, 0, 0));
  EXPECT_TRUE(graph.statements().back().ends_with("SKIP 0 LIMIT 1"));
}

TEST(FalkorStore, ReinforcingAMissingEngramFails) {
  gst::FakeGraphService graph;
  graph.answer_with([](std::string_view statement, std::size_t) {
    // The count is matched first, so a counting statement gets a number whichever memory it names.
    if (statement.find("RETURN count(r)") != std::string_view::npos) return gst::FakeAction::reply(count_reply(1));
    if (statement.find("'known'") != std::string_view::npos)
      return gst::FakeAction::reply(gst::rows_reply({"seq"}, {{gst::integer(2)}}));
    // No rows means that the MATCH found no engram. CREATE then has nothing to run on, and the
    // store turns the empty reply into an error.
    return gst::FakeAction::reply(gst::rows_reply({"seq"}, {}));
  });
  auto store = connect(graph);
  ASSERT_TRUE(store);
  // One reinforcement exists according to the count, so the new one is created with seq 2.
  EXPECT_EQ(store->add_reinforcement("n", "known", "correct", "t"), 2U);
  // Only the beginning is compared, because the time that follows changes from run to run.
  EXPECT_TRUE(graph.statements()[1].starts_with(
      "MATCH (e:Engram {id: 'known', nucleus: 'n'}) CREATE (r:Reinforcement { memory_id: 'known', nucleus: 'n', seq: "
      "2, action: 'correct', text: 't', at: '"));
  auto missing = store->add_reinforcement("n", "gone", "correct", "t");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "engram gone not found in scope");

  // The route answers it with 404.
  memory_server::MemoryServerState state{store, std::make_shared<const std::optional<std::string>>()};
  auto reply = memory_server::reinforce(state, std::nullopt, {"gone", "correct", "t"});
  EXPECT_EQ(reply.status, 404);
  EXPECT_EQ(reply.body, R"({"code":-1,"message":"reinforce: engram gone not found in scope"})");
}

TEST(FalkorStore, WalksNeighboursAndPaths) {
  gst::FakeGraphService graph;
  graph.answer_with([](std::string_view, std::size_t) {
    // The second row has an empty start name and is left out of the result, which is why both
    // neighbors and path give one synapse from two rows.
    return gst::FakeAction::reply(gst::rows_reply(
        {"s", "t", "o", "p", "sal", "f"},
        {{gst::bulk("a"), gst::bulk("SYNAPSE"), gst::bulk("b"), gst::bulk("calls"), gst::bulk("0.85"), gst::bulk("e")},
         {gst::bulk(""), gst::bulk("SYNAPSE"), gst::bulk("b"), gst::bulk("x"), gst::bulk("1"), gst::bulk("e")}}));
  });
  auto store = connect(graph);
  ASSERT_TRUE(store);
  // The depth of 9 is cut to 5, and a depth of 0 below is raised to 1, so the walk stays between
  // one and five steps.
  auto around = store->neighbors("n", "a", 9);
  ASSERT_TRUE(around);
  ASSERT_EQ(around->size(), 1U);
  // The row order differs from the order of the struct: the relationship type in the second column
  // is not kept, and the source engram comes before the salience.
  EXPECT_EQ((*around)[0], (graph_store::Synapse{"a", "calls", "b", "e", 0.85F}));
  // The pattern has no arrow, so edges are followed both ways. DISTINCT matters because longer
  // paths contain the edges of shorter ones, which would otherwise come back repeatedly.
  EXPECT_EQ(graph.statements()[0],
            "MATCH p = (start:Neuron {name: 'a', nucleus: 'n'})-[:SYNAPSE*1..5]-(other:Neuron) UNWIND "
            "relationships(p) AS rel WITH DISTINCT rel RETURN startNode(rel).name, type(rel), endNode(rel).name, "
            "rel.predicate, rel.salience, rel.from_engram");
  ASSERT_TRUE(store->neighbors("n", "a", 0));
  EXPECT_NE(graph.statements()[1].find("[:SYNAPSE*1..1]"), std::string::npos);
  auto path = store->path("n", "a", "b");
  // Both layers need checking: the query may fail, and a query that succeeds may still find no
  // path.
  ASSERT_TRUE(path && *path);
  EXPECT_EQ((*path)->size(), 1U);
}

TEST(FalkorStore, ConnectionFailuresNameTheirStep) {
  // An empty address fails before any connection is tried, with the parser's complaint kept as the
  // cause.
  auto bad_url = FalkorGraphStore::connect("");
  ASSERT_FALSE(bad_url);
  EXPECT_EQ(bad_url.error().message(), "invalid FalkorDB URL");
  ASSERT_FALSE(bad_url.error().causes().empty());
  EXPECT_NE(bad_url.error().causes()[0].find("Redis URL did not parse"), std::string::npos);

  // The address is well formed but nothing should be listening on a free port, so the failure
  // belongs to the connecting step.
  auto refused = FalkorGraphStore::connect("redis://127.0.0.1:" + std::to_string(gst::free_port()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "connect to FalkorDB");

  gst::RedisServer redis;
  // The skip ends the test here, but the two checks above have already run and need no installed
  // server.
  if (!redis.started()) GTEST_SKIP() << "redis-server is not installed";
  // A plain Redis accepts the connection but does not know GRAPH.QUERY, so the missing graph
  // support shows only at the first query.
  auto plain = FalkorGraphStore::connect("redis://127.0.0.1:" + std::to_string(redis.port()));
  ASSERT_TRUE(plain) << plain.error().one_line();
  auto query = (*plain)->get_engram("n", "x");
  ASSERT_FALSE(query);
  EXPECT_TRUE(query.error().message().starts_with("GRAPH.QUERY failed: ")) << query.error().message();
}

}  // namespace
