// The one-statement Cypher runner and the reply readers of the export.
#include <charconv>

#include "base/text.h"
#include "reports/export/graph_export.h"

namespace graph_export {

namespace {
// Bounds one statement, so a service that stops answering cannot hold an
// export or import for ever.
constexpr std::chrono::minutes kStatementTimeout{10};
}  // namespace

base::Result<backend::ReplyValue> graph_query(const backend::RedisConnection& connection, std::string_view graph,
                                              std::string_view statement) {
  // The deadline is computed anew on each call, so the limit bounds one statement, not a whole
  // export or import.
  auto reply = connection.request({"GRAPH.QUERY", graph, statement},
                                  std::chrono::steady_clock::now() + kStatementTimeout);
  if (reply) return std::move(*reply);
  // Only a timeout gets a new message, naming the graph; other failures pass on the connection's
  // own error.
  if (reply.error().kind == backend::RequestFailure::Kind::timed_out)
    return base::fail("GRAPH.QUERY on '{}' timed out", graph);
  return std::unexpected(reply.error().error);
}

std::string value_as_string(const backend::ReplyValue& value) {
  using Kind = backend::ReplyValue::Kind;
  switch (value.kind) {
    // Recursion takes the first element at each depth: [["a","b"],"c"] gives "a", and an empty
    // array gives "".
    case Kind::array: return value.elements.empty() ? std::string() : value_as_string(value.elements.front());
    case Kind::integer: return std::to_string(value.integer);
    case Kind::bulk: return base::lossy_utf8(value.text);
    default: return {};
  }
}

// Zero also stands for unreadable input, so callers cannot tell it from a real 0.
std::int64_t value_as_i64(const backend::ReplyValue& value) {
  if (value.kind == backend::ReplyValue::Kind::integer) return value.integer;
  if (value.kind != backend::ReplyValue::Kind::bulk) return 0;
  std::string_view text = value.text;
  // std::from_chars accepts a leading minus but no plus, so "+42" is parsed as "42".
  if (text.starts_with("+")) text.remove_prefix(1);
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The number must fill the text and fit 64 bits: "12a" gives 0, not 12.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  // Without this test "+-5", its plus removed, would read as -5.
  if (!value.text.empty() && value.text[0] == '+' && text.starts_with("-")) return 0;
  return number;
}

}  // namespace graph_export
