// The JSON-RPC forms: which lines read as requests (and the exact reader
// texts of those that do not), and the exact text of every kind of answer.
#include "mcp/json_rpc_records.h"

#include <gtest/gtest.h>

namespace {

// A read request as one line: jsonrpc|id|method|params, "-" for absent.
std::string describe(const base::Result<mcp::JsonRpcRequest>& read) {
  // A refused line becomes "error: " plus the reader's message, so one string comparison covers
  // both accepted and refused lines.
  if (!read) return "error: " + read.error().message();
  // Values are written back as JSON, so a string id keeps its quotes: "a" cannot be mistaken for a
  // bare number or for the "-" of an absent value.
  auto free_value = [](const std::optional<nlohmann::json>& v) {
    return v ? records::write_dynamic(*v, false) : std::string("-");
  };
  return read->jsonrpc + "|" + free_value(read->id) + "|" + read->method + "|" + free_value(read->params);
}

struct LineCase {
  std::string line;
  std::string expected;
  // GoogleTest finds this friend by argument lookup and prints the input line instead of the raw
  // bytes of the struct when a case fails.
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.line; }
};

class RequestLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(RequestLines, ReadAsRequestOrGiveTheReaderText) {
  EXPECT_EQ(describe(mcp::read_request_line(GetParam().line)), GetParam().expected);
}

// Besides the object form, a request may be an array of its four fields in the order jsonrpc, id,
// method, params. Unknown keys are skipped whatever they hold, and the version text is not checked
// here: "1.0" is read like "2.0".
INSTANTIATE_TEST_SUITE_P(
    Accepted, RequestLines,
    ::testing::Values(
        LineCase{R"({"jsonrpc":"2.0","method":"tools/list"})", "2.0|-|tools/list|-"},
        // A null id or params is the same as none: such a request is a notification.
        LineCase{R"({"jsonrpc":"2.0","id":null,"method":"tools/list","params":null})", "2.0|-|tools/list|-"},
        LineCase{R"({"jsonrpc":"1.0","id":1,"method":"tools/list"})", "1.0|1|tools/list|-"},
        LineCase{R"({"jsonrpc":"2.0","id":3,"method":"x","extra":true})", "2.0|3|x|-"},
        LineCase{R"({"jsonrpc":"2.0","id":1,"method":"m","x":[1,{"y":null}]})", "2.0|1|m|-"},
        LineCase{R"(["2.0",7,"tools/list",null])", "2.0|7|tools/list|-"},
        LineCase{R"(["2.0","a","m",{"p":[]}])", R"(2.0|"a"|m|{"p":[]})"},
        // Free values keep their number kinds; their objects come out sorted.
        LineCase{R"({"jsonrpc":"2.0","id":1.50,"method":"m"})", "2.0|1.5|m|-"},
        LineCase{R"({"jsonrpc":"2.0","id":-4,"method":"m"})", "2.0|-4|m|-"},
        LineCase{R"({"params":{"b":1,"a":[true,"x"]},"method":"tools/call","id":{"z":0,"a":"k"},"jsonrpc":"2.0"})",
                 R"(2.0|{"a":"k","z":0}|tools/call|{"a":[true,"x"],"b":1})"},
        LineCase{" \t{\"jsonrpc\":\"2.0\",\"id\":\"s\",\"method\":\"m\",\"params\":[]} \r\n ", R"(2.0|"s"|m|[])"}));

// Columns count from 1 and are part of the expected text. A missing field is reported at the
// closing brace: the first line is 24 characters long, hence column 24. A duplicate is reported at
// the colon after the second key (column 27 for `jsonrpc`), before its value is read. The array
// form needs all four elements, so a missing params must be sent as null.
INSTANTIATE_TEST_SUITE_P(
    Refused, RequestLines,
    ::testing::Values(
        LineCase{R"({"jsonrpc":"2.0","id":1})", "error: missing field `method` at line 1 column 24"},
        LineCase{R"({"id":2,"method":"m"})", "error: missing field `jsonrpc` at line 1 column 21"},
        // With both required keys missing the first in declaration order is named.
        LineCase{R"({"id":2})", "error: missing field `jsonrpc` at line 1 column 8"},
        LineCase{R"({"jsonrpc":"2.0","jsonrpc":"2.0","method":"m"})",
                 "error: duplicate field `jsonrpc` at line 1 column 27"},
        LineCase{R"({"jsonrpc":"2.0","id":1,"id":2,"method":"m"})", "error: duplicate field `id` at line 1 column 29"},
        LineCase{R"({"jsonrpc":"2.0","method":"m","params":1,"params":2})",
                 "error: duplicate field `params` at line 1 column 50"},
        LineCase{R"({"jsonrpc":2,"method":"m"})", "error: invalid type: integer `2`, expected a string at line 1 column 12"},
        LineCase{R"({"jsonrpc":"2.0","method":null})", "error: invalid type: null, expected a string at line 1 column 30"},
        LineCase{R"(["2.0",7,"tools/list"])",
                 "error: invalid length 3, expected struct JsonRpcRequest with 4 elements at line 1 column 22"},
        LineCase{R"(["2.0",7,"tools/list",null,1])", "error: trailing characters at line 1 column 27"},
        // A batch is not a request: its first element stands where `jsonrpc` must.
        LineCase{R"([{"jsonrpc":"2.0","id":1,"method":"m"}])",
                 "error: invalid type: map, expected a string at line 1 column 1"},
        LineCase{R"("text")", "error: invalid type: string \"text\", expected struct JsonRpcRequest at line 1 column 6"},
        LineCase{"{", "error: EOF while parsing an object at line 1 column 1"},
        LineCase{"", "error: EOF while parsing a value at line 1 column 0"},
        LineCase{R"({"jsonrpc":"2.0","method":"m"} x)", "error: trailing characters at line 1 column 32"}));

// The request's own brace counts as one level, so the helper opens depth - 1 arrays inside it: 127
// means the brace and 126 arrays, which is still read, and one more array is refused.
TEST(RequestLines, ParamsMayNestUpTo127OpenContainersWithTheRequestsOwnBrace) {
  auto line = [](int depth) {
    return R"({"jsonrpc":"2.0","method":"m","params":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
  };
  EXPECT_TRUE(mcp::read_request_line(line(127)));
  auto deep = mcp::read_request_line(line(128));
  ASSERT_FALSE(deep);
  // The first 24 characters are exactly the words "recursion limit exceeded"; the position that
  // may follow them is left out of the comparison.
  EXPECT_EQ(deep.error().message().substr(0, 24), "recursion limit exceeded");
}

// The name becomes the suffix of the generated test's name, so it must be unique in the suite and
// hold only letters, digits and underscores.
struct AnswerCase {
  std::string name;
  mcp::JsonRpcResponse response;
  std::string expected;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class ResponseLines : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ResponseLines, AreWrittenCompactWithOnlyTheKeyThatIsPresent) {
  EXPECT_EQ(mcp::response_line(GetParam().response), GetParam().expected);
}

// The keys are inserted as tools, then nextCursor, so the expected text, which has nextCursor
// first, shows that insertion order does not reach the output. The null value must survive as a
// key.
nlohmann::json unsorted_result() {
  nlohmann::json result;
  result["tools"] = nlohmann::json::array();
  result["nextCursor"] = nullptr;
  return result;
}

// The id goes between jsonrpc and the result or error. In message_escaped the input holds a real
// newline and tab, while the raw string expects the two-character escapes \n and \t. The parse
// error has no id to give back and writes null.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResponseLines,
    ::testing::Values(
        AnswerCase{"unknown_method", mcp::error_response(3, mcp::method_not_found_code, "Method not found: x"),
                   R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found: x"}})"},
        AnswerCase{"empty_result", mcp::success_response("abc", nlohmann::json::object()),
                   R"({"jsonrpc":"2.0","id":"abc","result":{}})"},
        AnswerCase{"result_keys_sorted", mcp::success_response(1, unsorted_result()),
                   R"({"jsonrpc":"2.0","id":1,"result":{"nextCursor":null,"tools":[]}})"},
        AnswerCase{"message_escaped", mcp::error_response(-1, mcp::internal_error_code, "a \"b\"\n\tc"),
                   R"({"jsonrpc":"2.0","id":-1,"error":{"code":-32603,"message":"a \"b\"\n\tc"}})"},
        AnswerCase{"parse_error", mcp::parse_error_response(base::Error("EOF while parsing an object at line 1 column 1")),
                   R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: EOF while parsing an object at line 1 column 1"}})"}),
    [](const auto& info) { return info.param.name; });

// Only the parsed id is passed on here, without raw_id, so the answer is written from the value:
// 1.50 comes back as 1.5 and object keys come back sorted. 18446744073709551615 is the largest
// unsigned 64-bit number; held as a double it would lose its last digits.
TEST(ResponseLines, EchoTheRequestIdUnchangedInTheNumberAndKeyFormsOfFreeValues) {
  for (auto [line, id_text] : {std::pair{R"({"jsonrpc":"2.0","id":1.50,"method":"m"})", "1.5"},
                               std::pair{R"({"jsonrpc":"2.0","id":"x","method":"m"})", "\"x\""},
                               std::pair{R"({"jsonrpc":"2.0","id":{"b":1,"a":2},"method":"m"})", R"({"a":2,"b":1})"},
                               std::pair{R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"m"})",
                                         "18446744073709551615"}}) {
    auto request = mcp::read_request_line(line);
    ASSERT_TRUE(request) << line;
    // Dereferencing the id relies on every line above carrying one that is not null; for a
    // notification the optional would be empty.
    EXPECT_EQ(mcp::response_line(mcp::success_response(*request->id, 0)),
              std::string(R"({"jsonrpc":"2.0","id":)") + id_text + R"(,"result":0})");
  }
}

TEST(ResponseLines, AnUnreadableLineIsAnsweredWithNullIdAndTheReadersText) {
  // The request names id 2 but lacks `jsonrpc`: its id must not be echoed.
  auto read = mcp::read_request_line(R"({"id":2,"method":"tools/list"})");
  ASSERT_FALSE(read);
  // The answer is built from the error alone, so nothing of the half-read request can reach it.
  auto line = mcp::response_line(mcp::parse_error_response(read.error()));
  EXPECT_EQ(line, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: missing field `jsonrpc` at line 1 column 30"}})");
  EXPECT_EQ(line.find("result"), std::string::npos);

  auto open = mcp::read_request_line("{");
  ASSERT_FALSE(open);
  EXPECT_EQ(mcp::response_line(mcp::parse_error_response(open.error())),
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: EOF while parsing an object at line 1 column 1"}})");
}

// Leaving out null values would give an answer with neither result nor error, and the caller of id
// 5 could not tell that it succeeded.
TEST(ResponseLines, ANullResultIsStillAResultAndNeverAnError) {
  // The success form keeps its key even for a null value; the error key stays out.
  EXPECT_EQ(mcp::response_line(mcp::success_response(5, nullptr)), R"({"jsonrpc":"2.0","id":5,"result":null})");
}

}  // namespace

namespace {

TEST(RequestIds, NumericIdsTravelBackExactlyAsSent) {
  // Most of these would change if written from a parsed value: the 30-digit id does not fit 64
  // bits, 1.50 would lose its zero and 1e3 its exponent.
  for (std::string id : {"123456789012345678901234567890", "1.50", "-0", "7", "1e3"}) {
    SCOPED_TRACE(id);
    auto request = mcp::read_request_line(R"({"jsonrpc":"2.0","method":"m","id":)" + id + "}");
    ASSERT_TRUE(request) << request.error().message();
    EXPECT_EQ(request->raw_id, id);
    auto answer = mcp::success_response(*request->id, nlohmann::json::object());
    answer.raw_id = request->raw_id;
    EXPECT_EQ(mcp::response_line(answer), R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{}})");
  }
  // Other ids are written from their value, as before.
  auto text_id = mcp::read_request_line(R"({"jsonrpc":"2.0","method":"m","id":"a\u0062"})");
  ASSERT_TRUE(text_id);
  // An empty raw_id marks an id that is not a number; the escape here stands for b, so the value
  // to write back is "ab".
  EXPECT_EQ(text_id->raw_id, "");
}

// The answer has two layers: the outer one is empty when the line is not an array, and the inner
// one holds either the elements or a read error. Elements lose the blanks around them but are not
// checked as requests, so 2, "x" and [] are handed over as well.
TEST(Batches, AnArrayLineGivesItsElementsAsSent) {
  auto elements = mcp::batch_elements(R"( [ {"jsonrpc":"2.0","id":1,"method":"ping"} , 2,"x", [] ] )");
  ASSERT_TRUE(elements && *elements);
  EXPECT_EQ(**elements, (std::vector<std::string_view>{R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "2",
                                                         R"("x")", "[]"}));
  // An empty array is a readable batch with no elements, distinct from both a broken array and a
  // line that is no batch.
  auto empty = mcp::batch_elements("[]");
  ASSERT_TRUE(empty && *empty);
  EXPECT_TRUE((*empty)->empty());
  EXPECT_FALSE(mcp::batch_elements(R"({"jsonrpc":"2.0","method":"m"})"));
  // Each of these starts as an array, so the outer layer is present and the failure sits in the
  // inner one. The last text nests 201 arrays and is refused for its depth, though its brackets
  // balance.
  for (const std::string& broken : std::vector<std::string>{"[", "[1,]", "[1] x", "[" + std::string(200, '[') + std::string(200, ']') + "]"}) {
    auto read = mcp::batch_elements(broken);
    ASSERT_TRUE(read) << broken;
    EXPECT_FALSE(*read) << broken;
  }
}

}  // namespace
