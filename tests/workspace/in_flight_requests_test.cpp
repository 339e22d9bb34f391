// Which requests of a relayed session still wait for the daemon: answers
// match their requests whichever form the daemon writes the id in (echoed
// on a single line, re-encoded in a batch), bytes split anywhere, a request
// of the server's own answers nothing, a reused id waits twice, and a line
// the daemon left half written is noticed. A request that waited past the
// hang bound is answered once, and the daemon's late answer is dropped while
// every other byte passes unchanged.
#include "workspace/in_flight_requests.h"

#include <gtest/gtest.h>

namespace {

TEST(InFlightRequests, AnswersMatchTheirRequestsAndTheRestGetErrorReplies) {
  workspace::InFlightRequests in_flight;
  const std::string sent =
      R"({"jsonrpc":"2.0","id":1.50,"method":"ping"})" "\n"
      R"([{"jsonrpc":"2.0","id":2,"method":"ping"},{"jsonrpc":"2.0","id":"x","method":"ping"}])" "\n"
      R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n"
      R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n"
      R"({"jsonrpc":"2.0","id":4,"method":)" "\n"  // no request: answered as a parse error
      R"({"jsonrpc":"2.0","id":5,"result":{}})" "\n";  // the client answering the server
  // Split at every few bytes, as reads of a pipe may.
  for (size_t at = 0; at < sent.size(); at += 7) in_flight.client_bytes(std::string_view(sent).substr(at, 7));
  EXPECT_EQ(in_flight.count(), 5u);

  in_flight.daemon_bytes(R"([{"jsonrpc":"2.0","id":1.5,"result":{}},{"jsonrpc":"2.0","id":"x","result":{}}])" "\n");
  in_flight.daemon_bytes(R"({"jsonrpc":"2.0","id":3,"method":"roots/list"})" "\n");
  in_flight.daemon_bytes(R"({"jsonrpc":"2.0","id":3,"result":{}})" "\n");
  EXPECT_EQ(in_flight.count(), 2u);
  EXPECT_FALSE(in_flight.daemon_line_open());
  in_flight.daemon_bytes(R"({"jsonrpc":"2.0","id":2,"res)");
  EXPECT_TRUE(in_flight.daemon_line_open());
  EXPECT_EQ(in_flight.error_replies("gone"),
            R"({"jsonrpc":"2.0","id":2,"error":{"code":-32603,"message":"gone"}})" "\n"
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32603,"message":"gone"}})" "\n");
}

TEST(InFlightRequests, OverdueRequestsAreAnsweredOnceAndTheirLateAnswersDropped) {
  using namespace std::chrono_literals;
  using Clock = workspace::InFlightRequests::Clock;
  workspace::InFlightRequests in_flight;
  const Clock::time_point start{};
  in_flight.client_bytes(R"({"jsonrpc":"2.0","id":1,"method":"tools/call"})" "\n", start);
  in_flight.client_bytes(R"({"jsonrpc":"2.0","id":"a","method":"ping"})" "\n"
                         R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                         R"({"jsonrpc":"2.0","id":9,"method":"ping"})" "\n"
                         R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":9}})" "\n",
                         start + 5s);
  in_flight.client_bytes(R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n", start + 20s);
  EXPECT_EQ(in_flight.oldest_arrival(), start);
  // The daemon stopped halfway through a notification line.
  const std::string open_line = R"({"jsonrpc":"2.0","method":"notifications/message","par)";
  EXPECT_EQ(in_flight.relay_daemon_bytes(open_line), open_line);

  EXPECT_EQ(in_flight.overdue_replies(start + 9s, 10s, "hung"), "");
  EXPECT_EQ(in_flight.overdue_replies(start + 15s, 10s, "hung"),
            "\n"
            R"({"jsonrpc":"2.0","id":"a","error":{"code":-32603,"message":"hung"}})" "\n"
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32603,"message":"hung"}})" "\n");
  EXPECT_EQ(in_flight.overdue_replies(start + 16s, 10s, "hung"), "");  // never twice
  EXPECT_EQ(in_flight.count(), 1u);
  EXPECT_EQ(in_flight.oldest_arrival(), start + 20s);

  // Woken, the daemon ends its open line (dropped: the replies closed it),
  // answers late (dropped) and on time (passed), split anywhere.
  const std::string late = R"(ams":{}})" "\n"
                           R"({"jsonrpc":"2.0","id":1,"result":{"late":true}})" "\n"
                           R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})" "\n"
                           R"({"jsonrpc":"2.0","id":"a","result":{}})" "\n"
                           R"({"jsonrpc":"2.0","id":2,"result":{}})" "\n";
  std::string passed;
  for (size_t at = 0; at < late.size(); at += 5) passed += in_flight.relay_daemon_bytes(late.substr(at, 5));
  EXPECT_EQ(passed, R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})" "\n"
                    R"({"jsonrpc":"2.0","id":2,"result":{}})" "\n");
  EXPECT_EQ(in_flight.count(), 0u);
  // With no late answer left to drop, bytes pass as they come again.
  EXPECT_EQ(in_flight.relay_daemon_bytes(R"({"jsonrpc":"2.0","id":1,"res)"), R"({"jsonrpc":"2.0","id":1,"res)");
}

}  // namespace
