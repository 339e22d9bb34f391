// Opening the graph service: the three connection attempts with their log
// lines and pauses, the label indexes, and addresses that do not parse.
#include <gtest/gtest.h>

#include "backend/backend.h"
#include "backend/graph_service/open_graph_service.h"
#include "backend/graph_service_connect.h"
#include "support/graph_service_fake.h"
#include "graph_service_log_capture.h"

namespace graph_service_testing {
namespace {

using namespace std::chrono_literals;

// The graph name "code" set here is what the tests expect back in graph_names() and in the "Graph
// store initialized" log line. The host defaults to loopback, so only the unparsable-address test
// passes its own.
backend::WatchConfig config_for(std::uint16_t port, std::string host = "127.0.0.1") {
  backend::WatchConfig config;
  config.redis_host = std::move(host);
  config.redis_port = port;
  config.graph_name = "code";
  return config;
}

// Expected statements in the order they must be sent, since the test compares whole vectors: the
// outer loop walks 14 labels and the inner one 3 properties, giving 42, and the framework_role
// index on FUNCTION comes last as the 43rd. Adding a label here moves the total by 3, and the
// literal 43 and 86 in the tests must follow.
std::vector<std::string> index_statements() {
  std::vector<std::string> statements;
  for (std::string_view label : {"FILE", "CLASS", "FUNCTION", "METHOD", "STRUCT", "IMPORT", "CONTROLLER", "SERVICE",
                                 "REPOSITORY", "ROUTE", "TYPE", "ENUM", "INTERFACE", "KNOWLEDGE"})
    for (std::string_view property : {"id", "name", "file_path"})
      statements.push_back(fmt::format("CREATE INDEX FOR (n:{}) ON (n.{})", label, property));
  statements.push_back("CREATE INDEX FOR (n:FUNCTION) ON (n.framework_role)");
  return statements;
}

TEST(GraphServiceConnect, FirstAttemptCreatesTheLabelIndexesInOrder) {
  FakeGraphService fake;
  LogCapture log;
  auto store = backend::open_graph_service(config_for(fake.port()));
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_EQ(fake.statements(), index_statements());
  EXPECT_EQ(fake.statements().size(), 43u);
  // One graph name is recorded per statement, so this checks that all 43 were addressed to the
  // configured graph.
  EXPECT_EQ(fake.graph_names(), std::vector<std::string>(43, "code"));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"info Graph store initialized: code"});
  EXPECT_EQ((*store)->address(), fmt::format("redis://127.0.0.1:{}", fake.port()));
}

TEST(GraphServiceConnect, FailingIndexStatementsDoNotStopTheOpening) {
  FakeGraphService fake;
  // Every statement gets this error, not just the first. All 43 must still be sent, and the log
  // must hold only the final info line, so index errors neither count as failed attempts nor get
  // reported.
  fake.answer_with([](std::string_view, std::size_t) { return FakeAction::error("errMsg: Attribute already indexed"); });
  LogCapture log;
  auto store = backend::open_graph_service(config_for(fake.port()));
  ASSERT_TRUE(store) << store.error().message();
  EXPECT_EQ(fake.statements().size(), 43u);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"info Graph store initialized: code"});
}

TEST(GraphServiceConnect, AServiceThatHangsUpOnceIsReachedOnTheSecondAttempt) {
  FakeGraphService fake;
  fake.hang_up_on_next(1);
  LogCapture log;
  auto started = std::chrono::steady_clock::now();
  auto store = backend::open_graph_service(config_for(fake.port()));
  ASSERT_TRUE(store) << store.error().message();
  // Only a lower bound is checked, so a slow machine cannot fail the test; the 500 ms is the pause
  // after the first failed attempt.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].starts_with("warning Graph service connection attempt 1/3 failed: ")) << lines[0];
  EXPECT_EQ(lines[1], "info Connected to graph service on attempt 2");
  EXPECT_EQ(lines[2], "info Graph store initialized: code");
  // The dropped connection and the one that then served the statements make two; a third would
  // mean a needless reconnect.
  EXPECT_EQ(fake.connections(), 2);
}

TEST(GraphServiceConnect, AnUnreachableServiceFailsAfterThreeAttempts) {
  // The test depends on nothing listening on this port for as long as the attempts last.
  std::uint16_t port = free_port();
  LogCapture log;
  auto started = std::chrono::steady_clock::now();
  auto connected = backend::Backend::connect("falkor", "/nonexistent", config_for(port));
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(connected);
  EXPECT_NE(connected.error().message().find(fmt::format("127.0.0.1:{}", port)), std::string::npos)
      << connected.error().message();
  // Pauses of 0.5 s and 1 s between the attempts, none after the last.
  EXPECT_GE(elapsed, 1500ms);
  // Exactly three lines also means that no "Connected" or "initialized" line was written.
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  for (int attempt = 1; attempt <= 3; ++attempt)
    EXPECT_EQ(lines[attempt - 1],
              fmt::format("warning Graph service connection attempt {}/3 failed: {}", attempt,
                          connected.error().message()));
}

TEST(GraphServiceConnect, AnAddressThatDoesNotParseFailsAtOnce) {
  LogCapture log;
  // The space makes the host unparsable. An empty log shows that the failure comes before the
  // first attempt, so there is no warning and no retry.
  auto store = backend::connect_graph_service(config_for(6379, "bad host"));
  ASSERT_FALSE(store);
  EXPECT_NE(store.error().message().find("Redis URL did not parse"), std::string::npos) << store.error().message();
  EXPECT_TRUE(log.lines().empty());
  auto zero_port = backend::connect_graph_service(config_for(0));
  ASSERT_FALSE(zero_port);
  EXPECT_TRUE(log.lines().empty());
}

TEST(GraphServiceConnect, BackendOpensOnTheGraphServiceByName) {
  FakeGraphService fake;
  // Both functions share one signature, which lets the braced list hold them as a single pointer
  // type. Each pass opens the same fake again, so its statements add up to 2 x 43 = 86.
  for (auto opener : {&backend::Backend::open, &backend::Backend::connect}) {
    auto opened = opener("falkor", "/nonexistent", config_for(fake.port()));
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_TRUE(opened->is_graph_service());
    EXPECT_EQ(opened->embedded_store(), nullptr);
  }
  // Opening again re-runs every index statement.
  EXPECT_EQ(fake.statements().size(), 86u);
}

}  // namespace
}  // namespace graph_service_testing
