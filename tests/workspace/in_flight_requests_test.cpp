// Which requests of a relayed session still wait for the daemon: answers
// match their requests whichever form the daemon writes the id in (echoed
// on a single line, re-encoded in a batch), bytes split anywhere, a request
// of the server's own answers nothing, a reused id waits twice, and a line
// the daemon left half written is noticed.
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

}  // namespace
