// The reply decoders and the address parser of the graph service client.
#include <gtest/gtest.h>

#include "backend/graph_service/redis_address.h"
#include "backend/graph_service/reply_decoders.h"
#include "backend/graph_service/resp_codec.h"
#include "support/graph_service_fake.h"

namespace {

using namespace graph_service_testing;
using backend::ReplyValue;

// The table feeds one cell per row and expects the decoded number. An integer cell passes through,
// while bulk text must be a signed decimal from its first byte to its last. So "+5" gives 5, but "
// 5", "5.0" and "++5" give 0. Nil, array and status cells give 0 too, so a result of 0 does not
// tell a caller whether the cell held a number.
TEST(GraphServiceReplyDecoders, IntegersFromCells) {
  struct Case {
    ReplyValue cell;
    std::int64_t expected;
  };
  // The rows around 9223372036854775807 pin both ends of the 64-bit range: the limits themselves
  // decode, and one step beyond either gives 0 rather than the nearest limit.
  std::vector<Case> cases = {
      {bulk("+5"), 5},
      {bulk("-5"), -5},
      {bulk(" 5"), 0},
      {bulk("5.0"), 0},
      {bulk("9223372036854775807"), 9223372036854775807},
      {bulk("9223372036854775808"), 0},
      {bulk("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
      {bulk("-9223372036854775809"), 0},
      {bulk(""), 0},
      {bulk("+"), 0},
      {bulk("++5"), 0},
      {integer(-3), -3},
      {nil(), 0},
      {array({integer(4)}), 0},
      {ReplyValue::status_value("7"), 0},
      {ReplyValue::ok_value(), 0},
  };
  // The wire form of the cell is attached to a failure because the table rows carry no names.
  for (const auto& c : cases) EXPECT_EQ(backend::reply_i64(c.cell), c.expected) << encode(c.cell);
}

TEST(GraphServiceReplyDecoders, TextsFromCells) {
  EXPECT_EQ(backend::reply_string(integer(-3)), "-3");
  EXPECT_EQ(backend::reply_string(nil()), "");
  EXPECT_EQ(backend::reply_string(array({bulk("a")})), "");
  EXPECT_EQ(backend::reply_string(ReplyValue::ok_value()), "");
  EXPECT_EQ(backend::reply_string(ReplyValue::status_value("PONG")), "PONG");
  // The literal is split in two because "\xffb" would be read as one longer hex escape. The byte
  // that is not valid UTF-8 becomes U+FFFD and its neighbours stay.
  EXPECT_EQ(backend::reply_string(bulk("a\xff" "b")), "a\uFFFDb");
  EXPECT_EQ(backend::reply_string(bulk(" kept ")), " kept ");
}

// Bulk text loses its outer brackets, and an inner pair enclosed by other text stays, as "[a[b]c]"
// shows. An array gives its first element. "[]" yields an empty label, whereas nil, an empty array
// and an integer yield "UNKNOWN".
TEST(GraphServiceReplyDecoders, LabelsFromBracketedTextOrArrays) {
  EXPECT_EQ(backend::reply_label(bulk("[FUNCTION]")), "FUNCTION");
  EXPECT_EQ(backend::reply_label(bulk("[[A]]")), "A");
  EXPECT_EQ(backend::reply_label(bulk("[]")), "");
  EXPECT_EQ(backend::reply_label(bulk("[A, B]")), "A, B");
  EXPECT_EQ(backend::reply_label(bulk("[a[b]c]")), "a[b]c");
  EXPECT_EQ(backend::reply_label(array({bulk("CLASS"), bulk("X")})), "CLASS");
  EXPECT_EQ(backend::reply_label(nil()), "UNKNOWN");
  EXPECT_EQ(backend::reply_label(array({})), "UNKNOWN");
  EXPECT_EQ(backend::reply_label(integer(1)), "UNKNOWN");
}

// Both helpers look at the first cell of the first row and must cope with replies that have no
// rows or no cells.
TEST(GraphServiceReplyDecoders, CountsAndFirstCellsNeedRows) {
  EXPECT_EQ(backend::reply_count(rows_reply({"count"}, {{integer(12)}})), 12);
  EXPECT_EQ(backend::reply_count(rows_reply({"count"}, {{bulk("12")}})), 12);
  EXPECT_EQ(backend::reply_count(statistics_reply()), 0);
  // Here a row exists but holds no cells, so the row count alone does not permit reading a cell.
  EXPECT_EQ(backend::reply_count(rows_reply({"count"}, {{}})), 0);
  EXPECT_EQ(backend::reply_count(bulk("12")), 0);

  EXPECT_EQ(backend::first_cell_string(rows_reply({"h"}, {{bulk("abc")}, {bulk("x")}})), "abc");
  EXPECT_EQ(backend::first_cell_string(rows_reply({"h"}, {{bulk("")}})), std::nullopt);
  // An integer is no string here, although reply_string would turn the same cell into text.
  EXPECT_EQ(backend::first_cell_string(rows_reply({"h"}, {{integer(3)}})), std::nullopt);
  EXPECT_EQ(backend::first_cell_string(statistics_reply()), std::nullopt);
  // A row element that is not an array holds no cells.
  EXPECT_EQ(backend::first_cell_string(array({array({}), array({bulk("x")}), array({})})), std::nullopt);
}

// The name is checked before the label, with case respected, and "Controller" wins over "Service"
// when both occur. "usercontroller" matches no name pattern, so its label CLASS decides and gives
// "model".
TEST(GraphServiceReplyDecoders, ArchitectureLayers) {
  EXPECT_EQ(backend::architecture_layer("UserController", "FUNCTION"), "controller");
  EXPECT_EQ(backend::architecture_layer("ServiceController", "CLASS"), "controller");
  EXPECT_EQ(backend::architecture_layer("OrderService", "CLASS"), "service");
  EXPECT_EQ(backend::architecture_layer("UserRepository", "CLASS"), "repository");
  EXPECT_EQ(backend::architecture_layer("usercontroller", "CLASS"), "model");
  EXPECT_EQ(backend::architecture_layer("", "METHOD"), "logic");
  EXPECT_EQ(backend::architecture_layer("", "STRUCT"), "model");
  EXPECT_EQ(backend::architecture_layer("", "INTERFACE"), "unknown");
  EXPECT_EQ(backend::architecture_layer("", "function"), "unknown");
}

// The four-letter text "NULL" is dropped just like a nil cell, and the remaining order is kept.
TEST(GraphServiceReplyDecoders, NonNullStringsDropEmptyAndNull) {
  EXPECT_EQ(backend::non_null_strings({bulk("a"), bulk(""), bulk("NULL"), nil(), bulk("b")}),
            (std::vector<std::string>{"a", "b"}));
}

TEST(GraphServiceWire, RepliesRoundTripThroughTheReader) {
  ReplyValue reply = rows_reply({"a", "b"}, {{bulk("x\r\ny"), integer(-7), nil()}, {ReplyValue::ok_value()}});
  backend::RespReader reader;
  std::string wire = encode(reply);
  // Fed in two pieces: the reader waits for the rest.
  reader.feed(wire.substr(0, 10));
  // The result has two layers: the outer one fails on malformed input, and an empty inner one
  // means that more bytes are needed.
  auto partial = reader.next();
  ASSERT_TRUE(partial.has_value());
  EXPECT_FALSE(partial->has_value());
  reader.feed(wire.substr(10));
  auto whole = reader.next();
  ASSERT_TRUE(whole.has_value() && whole->has_value());
  EXPECT_EQ((*whole)->value, reply);

  // A server error is a reply that was read successfully, so both layers hold a value and the text
  // after the dash lands in error_reply.
  reader.feed("-ERR boom\r\n");
  auto error = reader.next();
  ASSERT_TRUE(error.has_value() && error->has_value());
  EXPECT_EQ((*error)->error_reply, "ERR boom");

  // No reply type starts with '?', so here the outer layer fails. It comes last because the
  // earlier steps need a reader still in step with its input.
  reader.feed("?nonsense\r\n");
  EXPECT_FALSE(reader.next().has_value());
}

// A database path such as "/0" is accepted, and the brackets around an IPv6 host are removed from
// the parsed host.
TEST(GraphServiceAddress, ParsesHostAndPort) {
  auto parsed = backend::parse_redis_address("redis://127.0.0.1:6380");
  ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
  EXPECT_EQ(parsed->host, "127.0.0.1");
  EXPECT_EQ(parsed->port, 6380);
  auto named = backend::parse_redis_address("redis://graph.internal:6379/0");
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->host, "graph.internal");
  auto v6 = backend::parse_redis_address("redis://[::1]:7000");
  ASSERT_TRUE(v6.has_value());
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, 7000);
}

// Each address breaks one part: the scheme, an empty or spaced host, a missing, non-numeric,
// negative or too large port (70000 exceeds 65535), a non-numeric path, or an unclosed bracket.
TEST(GraphServiceAddress, RejectsMalformedAddresses) {
  for (std::string_view address : {"http://h:1", "redis://:6379", "redis://h:", "redis://h:70000", "redis://h:x",
                                   "redis://a b:1", "redis://h:1/x", "redis://[::1", "redis://h:-1"}) {
    auto parsed = backend::parse_redis_address(address);
    ASSERT_FALSE(parsed.has_value()) << address;
    EXPECT_NE(parsed.error().message().find("Redis URL did not parse"), std::string::npos) << address;
  }
  // Port 0 is refused as well, but with a message other than the one for addresses that did not
  // parse.
  auto zero = backend::parse_redis_address("redis://h:0");
  ASSERT_FALSE(zero.has_value());
  EXPECT_EQ(zero.error().message().find("Redis URL did not parse"), std::string::npos);
}

}  // namespace
