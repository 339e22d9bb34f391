// The Cypher the graph service store sends, compared word for word, and how
// its operations read replies of every shape: file graph writes, pending
// calls, insights, paged dumps and the reads that absorb failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "backend/graph_service/cypher_text.h"
#include "backend/graph_service/graph_service_store.h"
#include "backend/graph_service/vector_json.h"
#include "support/graph_service_backend.h"
#include "support/graph_service_fake.h"
#include "graph_service_log_capture.h"

namespace graph_service_testing {
namespace {

using parser::EdgeRelation;

// The fixed path, lines and columns reappear in the expected SET clauses, so changing one here
// changes those texts too. Optional properties stay unset, which decides whether a statement
// clears them.
parser::CodeNode code_node(std::string id, std::string name, std::string type) {
  parser::CodeNode n;
  n.id = std::move(id);
  n.name = std::move(name);
  n.node_type = std::move(type);
  n.file_path = "./a.py";
  n.start_line = 1;
  n.end_line = 4;
  n.start_col = 0;
  n.end_col = 9;
  return n;
}

// Leaving out target_name gives an edge without a callee name, which is not the same as an empty
// one; for CALLS edges it decides whether anything is written.
parser::CodeEdge code_edge(std::string source, std::string target, EdgeRelation relation,
                           std::optional<std::string> target_name = std::nullopt, std::uint64_t call_line = 0) {
  parser::CodeEdge e;
  e.source = std::move(source);
  e.target = std::move(target);
  e.relation = relation;
  e.target_name = std::move(target_name);
  e.call_line = call_line;
  return e;
}

// The header has a single column however wide the rows are, so these replies are read by the cells
// of each row and not by the header.
ReplyValue rows(std::vector<std::vector<ReplyValue>> rows) { return rows_reply({"c"}, std::move(rows)); }

// The member order matters: the fake is built first because the store needs its port, and
// destruction runs in reverse, so the store goes before the service it talks to.
struct Service {
  FakeGraphService fake;
  std::unique_ptr<backend::GraphServiceStore> store = service_store(fake.port());
};

// The statements must run in this order: remove the relationships that leave the file, remove
// nodes that vanished, merge nodes, then merge edges. Edges come last because their MATCH finds
// nothing until both ends exist. Surviving nodes are merged rather than deleted, so relationships
// arriving from other files stay attached.
TEST(GraphServiceStatements, ReplacingAFileKeepsIncomingRelationshipsAndMergesNodes) {
  Service service;
  parser::CodeNode file = code_node("file_a", "a.py", "FILE");
  // The quote and newline in the name, and the quotes and backslash in the signature below, put
  // the escaping of string values to the test.
  parser::CodeNode function = code_node("a_fn_run", "it's\nrun", "FUNCTION");
  function.signature = "def run(path='C:\\tmp')";
  // This role is set but empty, so it must be written as '' and not cleared with NULL.
  function.framework_role = "";
  function.decorators = {"@app.get('/x')", "@cached"};
  graph::FileGraph graph{"./a.py",
                         {file, function},
                         {code_edge("file_a", "a_fn_run", EdgeRelation::Contains),
                          code_edge("a_fn_run", "b_fn_load", EdgeRelation::Calls, "store.load", 3)}};
  ASSERT_TRUE(service.store->replace_file_graph(graph));

  std::string file_set = "n.name = 'a.py', n.file_path = './a.py', n.start_line = 1, n.end_line = 4, n.start_col = 0, "
                         "n.end_col = 9";
  // The function's properties are split in two because ON MATCH puts "n.return_type = NULL"
  // between them. ON CREATE omits it, since a new node has no old value to clear.
  std::string run_common =
      "n.name = 'it\\'s\\nrun', n.file_path = './a.py', n.start_line = 1, n.end_line = 4, n.start_col = 0, "
      "n.end_col = 9, n.signature = 'def run(path=\\'C:\\\\tmp\\')'";
  std::string run_rest = "n.framework_role = '', n.decorators = ['@app.get(\\'/x\\')', '@cached']";
  // Kept nodes are listed as label and id together, such as 'FILE|file_a'. If a node's label
  // changed while its id stayed, MERGE on the new label would not find the old node, so the old
  // one has to count as vanished.
  EXPECT_EQ(service.fake.statements(),
            (std::vector<std::string>{
                "MATCH (a {file_path: './a.py'})-[r]->() DELETE r",
                "MATCH (n {file_path: './a.py'}) WHERE NOT (labels(n)[0] + '|' + n.id) IN ['FILE|file_a', "
                "'FUNCTION|a_fn_run'] DETACH DELETE n",
                "MERGE (n:FILE {id: 'file_a'}) ON CREATE SET " + file_set + " ON MATCH SET " + file_set +
                    ", n.signature = NULL, n.return_type = NULL, n.framework_role = NULL, n.decorators = NULL",
                "MERGE (n:FUNCTION {id: 'a_fn_run'}) ON CREATE SET " + run_common + ", " + run_rest +
                    " ON MATCH SET " + run_common + ", n.return_type = NULL, " + run_rest,
                "MATCH (a {id: 'file_a'}) MATCH (b {id: 'a_fn_run'}) MERGE (a)-[r:CONTAINS]->(b)",
                "MATCH (a {id: 'a_fn_run'}) MATCH (b {id: 'b_fn_load'}) MERGE (a)-[r:CALLS]->(b) ON CREATE SET "
                "r.call_line = 3",
            }));
  // The call to b_fn_load was written as an edge and also waits for resolution, under "load"
  // without the receiver "store.".
  EXPECT_EQ(service.store->pending_calls(), (std::vector<datalog_store::PendingCall>{{"a_fn_run", "load", 3}}));
}

// Unlike a replacement, this sends no deletes, and ON MATCH sets the same list as ON CREATE. An
// existing node's signature or decorators therefore survive when the new graph lacks them.
TEST(GraphServiceStatements, PutGraphOnlyMergesAndKeepsPropertiesItLacks) {
  Service service;
  graph::FileGraph graph{"./a.py", {code_node("a_fn_run", "run", "FUNCTION")}, {}};
  ASSERT_TRUE(service.store->put_graph(graph));
  std::string set = "n.name = 'run', n.file_path = './a.py', n.start_line = 1, n.end_line = 4, n.start_col = 0, "
                    "n.end_col = 9";
  EXPECT_EQ(service.fake.statements(),
            std::vector<std::string>{"MERGE (n:FUNCTION {id: 'a_fn_run'}) ON CREATE SET " + set + " ON MATCH SET " +
                                     set});
}

// DETACH removes relationships in both directions, so calls from other files into this one
// disappear as well. The quote in the path checks that the filter value is escaped.
TEST(GraphServiceStatements, DeletingAFileRemovesItsNodesWithTheirRelationships) {
  Service service;
  ASSERT_TRUE(service.store->delete_file("./it's.py"));
  EXPECT_EQ(service.fake.statements(),
            std::vector<std::string>{"MATCH (n {file_path: './it\\'s.py'}) DETACH DELETE n"});
}

TEST(GraphServiceStatements, AFailingNodeEndsTheReplacementBeforeAnyEdge) {
  Service service;
  // Only merges of FUNCTION nodes fail, so both clean-up statements succeed before the error.
  service.fake.answer_with([](std::string_view statement, std::size_t) {
    return statement.starts_with("MERGE (n:FUNCTION") ? FakeAction::error("errMsg: boom")
                                                       : FakeAction::reply(statistics_reply());
  });
  LogCapture log;
  graph::FileGraph graph{"./a.py",
                         {code_node("a_fn_run", "run", "FUNCTION"), code_node("a_fn_two", "two", "FUNCTION")},
                         {code_edge("a_fn_run", "a_fn_two", EdgeRelation::Contains)}};
  // The old relationships are already gone when the first node fails, so a failed replacement
  // leaves the file's graph incomplete until a later one succeeds.
  auto replaced = service.store->replace_file_graph(graph);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message(), "errMsg: boom");
  EXPECT_EQ(service.fake.statements().size(), 3u);  // removal, vanished nodes, the failing node
  EXPECT_EQ(log.lines_with("error Query failed: errMsg: boom - Query: MERGE (n:FUNCTION").size(), 1u);
}

// The callee name is reduced to what follows its last separator, and that name decides both
// outcomes. An empty pending list in a case also means that no statement was sent.
TEST(GraphServiceStatements, CallNamesDecideWhatIsWrittenAndWhatAwaitsResolution) {
  struct Case {
    std::string target_name;
    std::vector<std::string> pending;
  };
  // "Foo::bar" waits under two names, the bare one first, whereas the longer path "a::b::call"
  // waits under its last part alone. "Foo::" has nothing after its separator and is dropped.
  std::vector<Case> cases = {
      // Names wait as written: resolution matches their exact case.
      {"self.Render", {"Render"}}, {"Foo::bar", {"bar", "Foo::bar"}}, {"a::b::call", {"call"}},
      {"impl::X::run", {"run"}},   {"println!", {}},                  {"x.GET", {}},
      {"Foo::", {}},               {"Ä", {}},                         {"Unwrap", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target_name);
    // A new service for each case keeps the statement count and the pending queue from carrying
    // over.
    Service service;
    service.store->upsert_edge(code_edge("src", "dst", EdgeRelation::Calls, c.target_name, 7));
    std::vector<std::string> pending;
    for (const auto& call : service.store->take_pending_calls()) {
      EXPECT_EQ(call.source, "src");
      EXPECT_EQ(call.call_line, 7);
      pending.push_back(call.callee.str());
    }
    EXPECT_EQ(pending, c.pending);
    EXPECT_EQ(service.fake.statements().size(), c.pending.empty() ? 0u : 1u);
    // Taking the calls empties the queue, so a second resolution pass would not see them again.
    EXPECT_TRUE(service.store->pending_calls().empty());
  }
  Service service;
  service.store->upsert_edge(code_edge("src", "dst", EdgeRelation::Calls));
  EXPECT_TRUE(service.fake.statements().empty());  // no callee name: nothing at all
  // A super call is linked in its file or not at all: it never waits for a
  // match by the bare method name.
  for (const char* super_call : {"super.next", "super().save"}) {
    // The names are "super.next" and "super().save", so both spellings of the super call are
    // covered.
    service.store->upsert_edge(code_edge("src", "call_super", EdgeRelation::Calls, super_call, 3));
    EXPECT_TRUE(service.store->take_pending_calls().empty()) << super_call;
    // With the base class's name it waits for that class's method only.
    parser::CodeEdge with_base = code_edge("src", "call_super", EdgeRelation::Calls, super_call, 3);
    with_base.super_base = "Base";
    service.store->upsert_edge(with_base);
    const std::string method = std::string_view(super_call).ends_with("next") ? "next" : "save";
    // The base class travels as the fourth field beside the method name, and the receiver is
    // removed as for other calls.
    EXPECT_EQ(service.store->take_pending_calls(),
              (std::vector<datalog_store::PendingCall>{{"src", method, 3, "Base"}}));
  }
}

// upsert_edge has no result to check, so the log and the pending queue are the places where a
// failure can show.
TEST(GraphServiceStatements, EdgeFailuresAreLoggedOrDroppedNeverReturned) {
  Service service;
  service.fake.answer_with([](std::string_view, std::size_t) { return FakeAction::error("errMsg: down"); });
  LogCapture log;
  service.store->upsert_edge(code_edge("a'1", "b", EdgeRelation::Imports));
  service.store->upsert_edge(code_edge("a", "b", EdgeRelation::Calls, "load", 2));
  // Both lines come from the IMPORTS edge: the first quotes the statement with the id escaped as
  // a\'1, the second names the raw id a'1. The failed CALLS edge leaves no line.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "error Query failed: errMsg: down - Query: MATCH (a {id: 'a\\'1'}) MATCH (b {id: 'b'}) "
                             "MERGE (a)-[r:IMPORTS]->(b)",
                             "warning Edge creation failed: errMsg: down - source: a'1, target: b",
                         }));
  // The failed CALLS edge still awaits resolution.
  EXPECT_EQ(service.store->pending_calls().size(), 1u);
}

TEST(GraphServiceStatements, InsightsMergeOnTheRawIdEscapedOnce) {
  Service service;
  // The outer result tells whether the statements succeeded, and the inner bool whether the
  // insight was written. The id joins subject and object in lower case with underscores, giving
  // insight_it's_main_retry. Escaping happens once, when the id enters a statement; escaping the
  // parts beforehand would double the backslash.
  ASSERT_TRUE(*service.store->store_insight({"It's Main", "uses", "Retry", 1.0}, "h'1"));
  auto statements = service.fake.statements();
  // Four statements are the duplicate check, the merge and one link each for subject and object.
  ASSERT_EQ(statements.size(), 4u);
  EXPECT_EQ(statements[0],
            "MATCH (i:INSIGHT {source_hash: 'h\\'1', subject: 'It\\'s Main', object: 'Retry'}) RETURN count(i)");
  // The creation time differs on each run, so the text before it and the text after it are
  // compared separately.
  EXPECT_TRUE(statements[1].starts_with(
      "MERGE (i:INSIGHT {id: 'insight_it\\'s_main_retry'}) SET i.subject = 'It\\'s Main', i.predicate = 'uses', "
      "i.object = 'Retry', i.confidence = 1, i.tier = 1, i.recall_count = 0, i.source_hash = 'h\\'1', "
      "i.created_at = '"))
      << statements[1];
  EXPECT_TRUE(statements[1].ends_with("', i.name = 'It\\'s Main uses Retry'")) << statements[1];
  // Leaving out INSIGHT and KNOWLEDGE nodes keeps an insight from being linked to notes that
  // happen to bear the same name.
  EXPECT_EQ(statements[2],
            "MATCH (i:INSIGHT {id: 'insight_it\\'s_main_retry'}), (n) WHERE n.name = 'It\\'s Main' AND NOT n:INSIGHT "
            "AND NOT n:KNOWLEDGE MERGE (i)-[:ABOUT]->(n)");
  EXPECT_EQ(statements[3],
            "MATCH (i:INSIGHT {id: 'insight_it\\'s_main_retry'}), (n) WHERE n.name = 'Retry' AND NOT n:INSIGHT AND "
            "NOT n:KNOWLEDGE MERGE (i)-[:ABOUT]->(n)");

  // Tier 2 is written without links; below 0.5 nothing is written.
  Service second;
  ASSERT_TRUE(*second.store->store_insight({"a", "b", "c", 0.8}, "h"));
  EXPECT_EQ(second.fake.statements().size(), 2u);
  EXPECT_NE(second.fake.statements()[1].find("i.confidence = 0.8, i.tier = 2"), std::string::npos);
  // A low confidence is a success with the value false, not an error.
  EXPECT_FALSE(*second.store->store_insight({"a", "b", "c", 0.49}, "h"));
  // NaN compares false with any number, so a check written as "less than 0.5" would let it
  // through; this pins that it is refused.
  EXPECT_FALSE(*second.store->store_insight({"a", "b", "c", std::nan("")}, "h"));
  EXPECT_EQ(second.fake.statements().size(), 4u);  // two more duplicate checks only
}

// Pages of 2000, 2000 and 500 rows make 4500 nodes. The page shorter than the limit ends the loop,
// so no fourth statement is sent.
TEST(GraphServiceStatements, DumpsReadEveryPage) {
  Service service;
  auto node_row = [](std::size_t i) {
    return std::vector<ReplyValue>{bulk(fmt::format("n{}", i)), bulk("f"), bulk("[FUNCTION]"), bulk("./a.py"),
                                   integer(1), integer(2)};
  };
  service.fake.answer_with([&](std::string_view statement, std::size_t) {
    // The fake derives the offset from the end of the statement and treats anything but the first
    // two offsets as the third page. Ids continue across pages, which is why the last node is
    // n4499.
    std::size_t offset = statement.ends_with("SKIP 0 LIMIT 2000") ? 0 : statement.ends_with("SKIP 2000 LIMIT 2000") ? 2000 : 4000;
    std::size_t count = offset < 4000 ? 2000 : 500;
    std::vector<std::vector<ReplyValue>> page;
    for (std::size_t i = 0; i < count; ++i) page.push_back(node_row(offset + i));
    return FakeAction::reply(rows(std::move(page)));
  });
  auto nodes = service.store->all_nodes();
  ASSERT_TRUE(nodes);
  ASSERT_EQ(nodes->size(), 4500u);
  EXPECT_EQ(nodes->back().id, "n4499");
  EXPECT_EQ(nodes->front().node_type, "FUNCTION");
  EXPECT_EQ(service.fake.statements().size(), 3u);
  // Ordering by id gives successive pages one common order; without it SKIP could repeat some rows
  // and miss others.
  EXPECT_TRUE(service.fake.statements()[2].ends_with("ORDER BY id(n) SKIP 4000 LIMIT 2000"));
}

TEST(GraphServiceStatements, FunctionListingsPageEachLabelAndSkipAFailedOne) {
  Service service;
  // FUNCTION has 1500 rows and so takes two pages of 1000, while the other label has 10 and ends
  // after one. Together they make 1510.
  service.fake.answer_with([](std::string_view statement, std::size_t) {
    bool functions = statement.starts_with("MATCH (n:FUNCTION)");
    std::size_t offset = statement.ends_with("SKIP 0 LIMIT 1000") ? 0 : 1000;
    std::size_t total = functions ? 1500 : 10;
    std::vector<std::vector<ReplyValue>> page;
    for (std::size_t i = offset; i < std::min(total, offset + 1000); ++i)
      page.push_back({bulk(fmt::format("{}{}", functions ? "f" : "m", i)), bulk("x"), bulk("./a.py"),
                      bulk("3"), nil()});
    return FakeAction::reply(rows(std::move(page)));
  });
  auto functions = service.store->list_functions();
  ASSERT_TRUE(functions);
  ASSERT_EQ(functions->size(), 1510u);
  EXPECT_EQ((*functions)[1499].id, "f1499");
  // The functions fill places 0 to 1499, so the first method is at 1500. Its start line comes from
  // the text "3" and its nil end line becomes 0.
  EXPECT_EQ((*functions)[1500], (backend::FunctionRow{"m0", "x", "./a.py", 3, 0}));

  Service failing;
  // The error for one label leaves its rows out, and the listing still succeeds with the other
  // label's rows. A caller therefore cannot tell a partial listing from a full one by the result.
  failing.fake.answer_with([](std::string_view statement, std::size_t) {
    if (statement.starts_with("MATCH (n:FUNCTION)")) return FakeAction::error("errMsg: no");
    return FakeAction::reply(rows({{bulk("m0"), bulk("x"), bulk("./a.py"), integer(1), integer(2)}}));
  });
  auto methods = failing.store->list_functions();
  ASSERT_TRUE(methods);
  EXPECT_EQ(*methods, (std::vector<backend::FunctionRow>{{"m0", "x", "./a.py", 1, 2}}));
}

// With each statement failing, the first group of reads still returns a value holding nothing,
// which is why the tests dereference the results without checking them first.
TEST(GraphServiceStatements, NavigationAndDumpReadsAbsorbFailures) {
  Service service;
  service.fake.answer_with([](std::string_view, std::size_t) { return FakeAction::error("errMsg: down"); });
  backend::GraphServiceStore& store = *service.store;
  LogCapture log;
  EXPECT_TRUE(store.all_nodes()->empty());
  EXPECT_TRUE(store.all_edges()->empty());
  EXPECT_TRUE(store.call_edges()->empty());
  EXPECT_EQ(*store.counts(), (backend::GraphCounts{0, 0}));
  // The line count is taken just before the call, since the earlier reads may have logged lines of
  // their own.
  std::size_t lines_before_paths = log.lines().size();
  EXPECT_TRUE(store.file_paths()->empty());
  EXPECT_EQ(log.lines().size(), lines_before_paths);  // file paths are read without log lines
  EXPECT_TRUE(store.callees_of("a")->empty());
  EXPECT_TRUE(store.callers_of("a")->empty());
  EXPECT_TRUE(store.callers_with_sites("a")->empty());
  EXPECT_TRUE(store.references_to("a")->empty());
  // The target lookup fails too, so the report falls back to the name it was asked about.
  auto impact = store.impact("a", 2);
  ASSERT_TRUE(impact);
  EXPECT_EQ(impact->name, "a");
  EXPECT_TRUE(impact->entries.empty());
  EXPECT_TRUE(store.list_functions()->empty());
  // Reads of side data return the error instead.
  EXPECT_FALSE(store.list_symbols());
  EXPECT_FALSE(store.symbol_meta("a"));
  EXPECT_FALSE(store.list_knowledge());
  EXPECT_FALSE(store.recall_insights("a"));
  EXPECT_FALSE(store.get_biography("a", "function"));
  EXPECT_FALSE(store.load_embeddings("m"));
}

// The node count arrives as the text "12" and is taken as 0, because counts accept integer cells
// only; reply_count would have read it as 12.
TEST(GraphServiceStatements, CountsTakeIntegerCellsAndFilePathsTakeValidText) {
  Service service;
  service.fake.answer_with([](std::string_view statement, std::size_t) {
    if (statement.starts_with("MATCH (n) RETURN count")) return FakeAction::reply(rows({{bulk("12")}}));
    if (statement.starts_with("MATCH ()-[r]->()")) return FakeAction::reply(rows({{integer(4)}}));
    return FakeAction::reply(
        rows({{bulk("./b.py")}, {nil()}, {bulk("./\xff.py")}, {integer(3)}, {bulk("./a.py")}}));
  });
  EXPECT_EQ(*service.store->counts(), (backend::GraphCounts{0, 4}));
  // The nil, the integer and the path with an invalid byte are skipped. The rest keep the reply's
  // order, here "./b.py" before "./a.py".
  EXPECT_EQ(*service.store->file_paths(), (std::vector<std::string>{"./b.py", "./a.py"}));
}

TEST(GraphServiceStatements, ImpactScoresEveryPathAndSortsStably) {
  Service service;
  service.fake.answer_with([](std::string_view statement, std::size_t) {
    // The lookup of the target finds no row, and the path statement is still sent afterwards.
    if (statement.starts_with("MATCH (n)")) return FakeAction::reply(rows({}));
    // "a" is reached by two paths, of length 2 and 1, and both rows count. "short" has five cells
    // instead of six and is dropped.
    return FakeAction::reply(rows({
        {bulk("a"), bulk("./a.py"), integer(1), bulk("[FUNCTION]"), nil(), integer(2)},
        {bulk("b"), bulk("./b.py"), integer(2), bulk("[CLASS]"), bulk("Controller"), integer(1)},
        {bulk("c"), bulk("./c.py"), integer(3), bulk("[METHOD]"), bulk("controller"), integer(2)},
        {bulk("a"), bulk("./a.py"), integer(1), bulk("[FUNCTION]"), nil(), integer(1)},
        {bulk("short"), bulk("./d.py"), integer(1), bulk("[FUNCTION]"), nil()},
        {bulk("d"), bulk("./d.py"), integer(4), bulk("[FUNCTION]"), bulk("Repository"), integer(4)},
    }));
  });
  auto impact = service.store->impact("it's", 4);
  ASSERT_TRUE(impact);
  // Index 1 is the path statement, as the target lookup was sent first. The depth argument 4
  // becomes the upper bound in "*1..4".
  EXPECT_EQ(service.fake.statements()[1],
            "MATCH path = (target)<-[:CALLS|HAS_METHOD*1..4]-(affected) WHERE target.name = 'it\\'s' RETURN "
            "affected.name, affected.file_path, affected.start_line, labels(affected), affected.framework_role, "
            "length(path) as dist");
  std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t, std::string, float>> entries;
  for (const auto& e : impact->entries) entries.emplace_back(e.name, e.distance, e.score, e.risk, e.confidence);
  // Higher scores come first, and the three entries at 35 keep the order of the reply: a, c, d.
  // The lower-case role "controller" adds nothing, since "c" scores the same as "a" at distance 2,
  // which has no role.
  EXPECT_EQ(entries, (std::vector<std::tuple<std::string, std::uint32_t, std::uint32_t, std::string, float>>{
                         {"b", 1, 70, "HIGH", 0.7f},
                         {"a", 1, 50, "MEDIUM", 0.7f},
                         {"a", 2, 35, "LOW", 0.49f},
                         {"c", 2, 35, "LOW", 0.49f},
                         {"d", 4, 35, "LOW", 0.21f},
                     }));
  // 70 + 50 + 35 + 35 + 35 = 225, so a node reached by two paths adds to the total twice.
  EXPECT_EQ(impact->total_score, 225u);
  EXPECT_EQ(impact->entries[0].framework_role, std::optional<std::string>("Controller"));
  EXPECT_EQ(impact->entries[1].framework_role, std::nullopt);
  EXPECT_EQ(impact->entries[0].relation, std::nullopt);

  // One node's impact starts from its id alone and names it as stored.
  auto of_node = service.store->impact_of_node("__a_py_function_it's", 2);
  ASSERT_TRUE(of_node);
  const auto& statements = service.fake.statements();
  // This has to be an assertion that stops the test, because the index size() - 2 below would wrap
  // around on a shorter list.
  ASSERT_GE(statements.size(), 4u);
  EXPECT_EQ(statements[statements.size() - 2],
            "MATCH (n) WHERE n.id = '__a_py_function_it\\'s' RETURN n.name, n.file_path, n.start_line, labels(n), "
            "n.framework_role LIMIT 1");
  EXPECT_EQ(statements.back(),
            "MATCH path = (target)<-[:CALLS|HAS_METHOD*1..2]-(affected) WHERE target.id = '__a_py_function_it\\'s' "
            "RETURN affected.name, affected.file_path, affected.start_line, labels(affected), "
            "affected.framework_role, length(path) as dist");
  // The fake sends the same six path rows again, and the short one is dropped again.
  EXPECT_EQ(of_node->entries.size(), 5u);
}

TEST(GraphServiceStatements, VectorsTravelAsJsonArrays) {
  EXPECT_EQ(backend::vector_json({0.5f, -1.0f, 2.0f}), "[0.5,-1,2]");
  // JSON has no way to write NaN or infinity, so both become null and the positions of the other
  // numbers are kept.
  EXPECT_EQ(backend::vector_json({0.1f, std::nanf(""), std::numeric_limits<float>::infinity()}), "[0.1,null,null]");
  EXPECT_EQ(backend::vector_json({}), "[]");
  EXPECT_EQ(backend::parse_vector_json(" [ 1 , 2.5 ] "), (std::vector<float>{1.0f, 2.5f}));
  // An empty array is a valid vector without numbers, distinct from the nullopt that rejected text
  // gives.
  EXPECT_EQ(backend::parse_vector_json("[]"), std::vector<float>{});
  // A null element is rejected here, so a vector written with NaN in it does not load back.
  for (std::string_view bad : {"[1,null]", "[1,[2]]", "[\"1\"]", "[1] x", "", "1", "{}"})
    EXPECT_EQ(backend::parse_vector_json(bad), std::nullopt) << bad;

  Service service;
  service.fake.answer_with([](std::string_view, std::size_t) {
    return FakeAction::reply(rows({{bulk("a"), bulk("[1,2.5]")},
                                   {bulk("b"), bulk("[1,null]")},
                                   {bulk("c"), bulk("not json")},
                                   {bulk(""), bulk("[1]")},
                                   {bulk("d"), bulk("[]")}}));
  });
  auto loaded = service.store->load_embeddings("m");
  ASSERT_TRUE(loaded);
  // "b" and "c" are skipped for their unreadable vectors and the third row for its empty id,
  // without failing the load. "d" stays, with an empty vector.
  EXPECT_EQ(*loaded, (std::vector<backend::EmbeddingRow>{{"a", {1.0f, 2.5f}}, {"d", {}}}));
  ASSERT_TRUE(service.store->upsert_biography("e'1", "function", "text", {0.5f, std::nanf("")}, "h", "m"));
  // The vector is stored as a quoted string property, and the comparison stops before the update
  // time, which changes on each run.
  EXPECT_TRUE(service.fake.statements().back().starts_with(
      "MERGE (b:Biography {entity_id: 'e\\'1', level: 'function'}) SET b.bio_text = 'text', b.bio_vector_json = "
      "'[0.5,null]', b.bio_hash = 'h', b.bio_model = 'm', b.bio_updated_at = '"))
      << service.fake.statements().back();
}

// A label is part of the statement's syntax and cannot be escaped like a string value. Plain names
// stay bare; other text is wrapped in backticks with each inner backtick doubled, so "x`) DETACH
// DELETE (n" remains a single name.
TEST(GraphServiceStatements, LabelsOutsideTheFixedListsCannotChangeAStatement) {
  EXPECT_EQ(backend::cypher_label("FUNCTION"), "FUNCTION");
  EXPECT_EQ(backend::cypher_label("taint_sink"), "taint_sink");
  EXPECT_EQ(backend::cypher_label("x`) DETACH DELETE (n"), "`x``) DETACH DELETE (n`");
  EXPECT_EQ(backend::cypher_label(""), "``");
  // Decimals are written without a trailing ".0" and without an exponent, so 1e-7 is spelled out.
  // The insight statements above rely on this for "i.confidence = 1".
  EXPECT_EQ(backend::cypher_decimal(1.0), "1");
  EXPECT_EQ(backend::cypher_decimal(0.85), "0.85");
  EXPECT_EQ(backend::cypher_decimal(1e-7), "0.0000001");
}

}  // namespace
}  // namespace graph_service_testing
