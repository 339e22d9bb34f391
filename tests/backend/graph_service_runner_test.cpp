// The statement runner against the fake graph service and redis-server:
// what is sent, how replies are read, and how failures, time-outs and a
// lost connection are reported.
#include <gtest/gtest.h>

#include <thread>

#include "backend/graph_service/graph_service_store.h"
#include "backend/graph_service/reply_decoders.h"
#include "support/graph_service_fake.h"
#include "graph_service_log_capture.h"

namespace {

using namespace graph_service_testing;
using namespace std::chrono_literals;

// Opens a connection on the loopback address and wraps it in a store for the graph "code". The
// timeout here limits a statement, so tests that delay replies pass a value below their delay, and
// tests about other behaviour can pass a generous one.
backend::GraphServiceStore store_on(std::uint16_t port, std::chrono::milliseconds timeout = 300ms) {
  auto connection = backend::RedisConnection::open({"127.0.0.1", port, 1000ms});
  EXPECT_TRUE(connection.has_value()) << connection.error().message();
  return backend::GraphServiceStore(std::move(*connection), "code", fmt::format("redis://127.0.0.1:{}", port),
                                    timeout);
}

TEST(GraphServiceRunner, SendsGraphQueryWithTheGraphNameAndReturnsTheWholeReply) {
  FakeGraphService fake;
  ReplyValue reply = rows_reply({"n.id"}, {{bulk("a")}});
  fake.answer_with([&](std::string_view, std::size_t) { return FakeAction::reply(reply); });
  auto store = store_on(fake.port());
  auto got = store.query("MATCH (n) RETURN n.id");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  // The comparison covers the complete reply, not just its rows, so query must not strip or
  // reshape anything.
  EXPECT_EQ(*got, reply);
  EXPECT_EQ(fake.statements(), std::vector<std::string>{"MATCH (n) RETURN n.id"});
  EXPECT_EQ(fake.graph_names(), std::vector<std::string>{"code"});
}

TEST(GraphServiceRunner, NameListsTakeBulkFirstCellsOnly) {
  FakeGraphService fake;
  // Traced row by row: "a" is kept, the integer, the row without cells and the nil are skipped, ""
  // is kept because it is still bulk text, and "b" is kept while its second cell is ignored.
  ReplyValue six_rows =
      rows_reply({"name"}, {{bulk("a")}, {integer(7)}, {}, {nil()}, {bulk("")}, {bulk("b"), bulk("x")}});
  fake.answer_with([&](std::string_view, std::size_t) { return FakeAction::reply(six_rows); });
  auto store = store_on(fake.port());
  EXPECT_EQ(store.query_names("MATCH (n) RETURN n.name"), (std::vector<std::string>{"a", "", "b"}));
}

// The three-cell row is dropped rather than padded, and a fifth cell is ignored. Numbers go
// through the lenient decoding: the text "12" becomes 12 and nil becomes 0.
TEST(GraphServiceRunner, CallSitesNeedFourCells) {
  FakeGraphService fake;
  ReplyValue reply = rows_reply({"a", "b", "c", "d"}, {{bulk("short"), bulk("f.py"), integer(1)},
                                                       {bulk("f"), bulk("./a.py"), bulk("12"), nil(), bulk("extra")},
                                                       {bulk("g"), bulk("./b.py"), integer(3), integer(9)}});
  fake.answer_with([&](std::string_view, std::size_t) { return FakeAction::reply(reply); });
  auto store = store_on(fake.port());
  auto sites = store.query_name_file_line_callsite("MATCH ...");
  ASSERT_EQ(sites.size(), 2u);
  EXPECT_EQ(sites[0], (datalog_store::CallSite{"f", "./a.py", 12, 0}));
  EXPECT_EQ(sites[1], (datalog_store::CallSite{"g", "./b.py", 3, 9}));
}

// The same server error goes through five operations. The first three return it, while the two
// list reads turn it into an empty list, so for those the log is the sole sign of failure.
TEST(GraphServiceRunner, ErrorRepliesReachEachOperationInItsOwnWay) {
  FakeGraphService fake;
  fake.answer_with([](std::string_view, std::size_t) { return FakeAction::error("errMsg: Invalid input 'X'"); });
  auto store = store_on(fake.port());
  // The capture starts after the store is connected, which keeps lines logged while connecting out
  // of the exact comparison below.
  LogCapture log;

  auto queried = store.query("X");
  ASSERT_FALSE(queried.has_value());
  EXPECT_EQ(queried.error().message(), "errMsg: Invalid input 'X'");
  auto executed = store.execute("X");
  ASSERT_FALSE(executed.has_value());
  EXPECT_EQ(executed.error().message(), "errMsg: Invalid input 'X'");
  auto logged = store.execute_logged("CREATE X");
  ASSERT_FALSE(logged.has_value());
  EXPECT_TRUE(store.query_names("X").empty());
  EXPECT_TRUE(store.query_name_file_line_callsite("X").empty());

  // Five calls leave four lines: execute logs nothing and leaves reporting to its caller.
  // execute_logged uses the error level and adds the statement.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "warning Query failed: errMsg: Invalid input 'X'",
                             "error Query failed: errMsg: Invalid input 'X' - Query: CREATE X",
                             "warning Query failed: errMsg: Invalid input 'X'",
                             "warning Query failed: errMsg: Invalid input 'X'",
                         }));
}

TEST(GraphServiceRunner, ASlowStatementTimesOutAndTheConnectionStaysUsable) {
  FakeGraphService fake;
  // The index counts statements from 0 and is echoed in the reply, so a reply can be traced to its
  // statement. The first one is held for 600ms against a timeout of 200ms.
  fake.answer_with([](std::string_view, std::size_t index) {
    ReplyValue reply = rows_reply({"n"}, {{integer(static_cast<std::int64_t>(index))}});
    return index == 0 ? FakeAction::reply(reply).after(600ms) : FakeAction::reply(reply);
  });
  auto store = store_on(fake.port(), 200ms);
  LogCapture log;
  // At 200 characters the statement is longer than the 80 that the warning quotes.
  std::string statement(200, 'a');
  auto slow = store.query(statement);
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().message(), "Query timed out");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"warning Query timed out: " + std::string(80, 'a')});

  // The late reply is read and dropped; the next statement gets its own.
  std::this_thread::sleep_for(600ms);
  auto next = store.query("MATCH (n) RETURN 1");
  ASSERT_TRUE(next.has_value()) << next.error().message();
  // A count of 1 proves that this is the second statement's reply; the late first reply would have
  // given 0.
  EXPECT_EQ(backend::reply_count(*next), 1);
  // One connection in total shows that the time-out did not force a reconnect.
  EXPECT_EQ(fake.connections(), 1);
}

// Replies take 300ms and the limit is 100ms, so each of the four operations expires while earlier
// replies may still be on their way.
TEST(GraphServiceRunner, EachOperationReportsExpiryInItsOwnWay) {
  FakeGraphService fake;
  fake.answer_with([](std::string_view, std::size_t) { return FakeAction::reply(statistics_reply()).after(300ms); });
  auto store = store_on(fake.port(), 100ms);
  LogCapture log;
  std::string statement = "MERGE (n:FUNCTION {id: 'x'})";
  auto executed = store.execute(statement);
  ASSERT_FALSE(executed.has_value());
  EXPECT_EQ(executed.error().message(), "Query timed out");
  auto logged = store.execute_logged(statement);
  ASSERT_FALSE(logged.has_value());
  EXPECT_EQ(logged.error().message(), "Query timed out after 100ms");
  EXPECT_TRUE(store.query_names(statement).empty());
  EXPECT_TRUE(store.query_name_file_line_callsite(statement).empty());
  // execute leaves no line again. The two list reads log their own name instead of the statement,
  // so the statement cannot be found from those lines.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"error Query timed out after 100ms: " + statement,
                                                   "warning query_names timed out",
                                                   "warning query_name_file_line_callsite timed out"}));
  // Whole seconds are printed as "10s", while the shorter limit above is printed in milliseconds.
  EXPECT_EQ(backend::timed_out_after_text(backend::default_statement_timeout), "Query timed out after 10s");
}

// The limit counts bytes, and text of exactly 80 bytes is returned unchanged.
TEST(GraphServiceRunner, TimedOutStatementsAreCutAtACharacterBoundary) {
  EXPECT_EQ(backend::truncate_at_char_boundary("short", 80), "short");
  std::string eighty(80, 'x');
  EXPECT_EQ(backend::truncate_at_char_boundary(eighty, 80), eighty);
  // "é" takes bytes 79 and 80: the prefix ends before it.
  std::string split = std::string(79, 'x') + "\u00e9" + "tail";
  EXPECT_EQ(backend::truncate_at_char_boundary(split, 80), std::string(79, 'x'));
}

// The fake drops the connection on the first statement and answers the second. A lost statement
// may already have taken effect on the server, so resending it could apply a write twice.
TEST(GraphServiceRunner, ALostConnectionFailsTheRequestOnceAndTheNextOneReconnects) {
  FakeGraphService fake;
  fake.answer_with([](std::string_view, std::size_t index) {
    return index == 0 ? FakeAction::drop() : FakeAction::reply(rows_reply({"n"}, {{integer(5)}}));
  });
  auto store = store_on(fake.port(), 2000ms);
  auto lost = store.query("first");
  ASSERT_FALSE(lost.has_value());
  // The loss has an error of its own; it is not reported as the 2000ms limit running out.
  EXPECT_NE(lost.error().message(), "Query timed out");
  // The failed statement was sent once and not repeated.
  EXPECT_EQ(fake.statements(), std::vector<std::string>{"first"});

  auto again = store.query("second");
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_EQ(backend::reply_count(*again), 5);
  EXPECT_EQ(fake.statements(), (std::vector<std::string>{"first", "second"}));
  // The second connection belongs to the second statement, which reconnected by itself without any
  // call from the test.
  EXPECT_EQ(fake.connections(), 2);
}

// Eight threads share one store and one connection. Each statement text is unique, such as "RETURN
// 3-17", and the fake echoes it, so a reply handed to the wrong thread fails the comparison.
TEST(GraphServiceRunner, ConcurrentStatementsEachGetTheirOwnReply) {
  FakeGraphService fake;
  fake.answer_with([](std::string_view statement, std::size_t) {
    return FakeAction::reply(rows_reply({"s"}, {{bulk(std::string(statement))}}));
  });
  auto store = store_on(fake.port(), 5000ms);
  std::vector<std::thread> threads;
  // The counter is atomic because all the threads increment it.
  std::atomic<int> matched{0};
  // The thread number is copied into each lambda, as the loop changes it while threads run. The
  // other captures are references and remain valid because the threads are joined before the test
  // ends.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        std::string statement = fmt::format("RETURN {}-{}", t, i);
        auto reply = store.query(statement);
        if (reply && backend::first_cell_string(*reply) == statement) ++matched;
      }
    });
  for (auto& thread : threads) thread.join();
  // 8 threads times 25 statements make 200, so one swapped or failed reply is enough to miss the
  // total.
  EXPECT_EQ(matched, 200);
  EXPECT_EQ(fake.connections(), 1);
}

// This runs against a real redis-server, which does not know the graph command and so produces a
// genuine error reply. Without the program the test is skipped, not failed.
TEST(GraphServiceRunner, RedisServerAnswersGraphQueryWithAnError) {
  RedisServer redis;
  if (!redis.started()) GTEST_SKIP() << "redis-server is not installed";
  auto store = store_on(redis.port(), 2000ms);
  LogCapture log;
  auto queried = store.query("MATCH (n) RETURN n");
  ASSERT_FALSE(queried.has_value());
  EXPECT_NE(queried.error().message().find("unknown command"), std::string::npos) << queried.error().message();
  EXPECT_TRUE(store.query_names("MATCH (n) RETURN n.name").empty());
  auto names_lines = log.lines_with("Query failed: ");
  // One line comes from query and one from query_names.
  EXPECT_EQ(names_lines.size(), 2u);
  // An error reply does not cost the connection.
  auto executed = store.execute("RETURN 1");
  ASSERT_FALSE(executed.has_value());
  EXPECT_NE(executed.error().message().find("unknown command"), std::string::npos);
}

}  // namespace
