// ReplyValue: one reply value of the Redis protocol (RESP2) as the graph
// service client hands it over. An error reply never becomes a ReplyValue:
// the client turns it into an error of the request. The simple-string reply
// OK is a kind of its own; other simple strings are status texts.
//
// A plain value: copies are deep, and any thread may read a shared one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backend {

struct ReplyValue {
  enum class Kind { nil, integer, bulk, array, status, ok };

  Kind kind = Kind::nil;
  std::int64_t integer = 0;
  std::string text;                 // bulk bytes (not necessarily UTF-8) or status text
  std::vector<ReplyValue> elements;  // array elements

  static ReplyValue nil_value() { return {}; }
  static ReplyValue integer_value(std::int64_t value) { return {Kind::integer, value, {}, {}}; }
  static ReplyValue bulk_value(std::string bytes) { return {Kind::bulk, 0, std::move(bytes), {}}; }
  static ReplyValue array_value(std::vector<ReplyValue> items) { return {Kind::array, 0, {}, std::move(items)}; }
  static ReplyValue status_value(std::string status) { return {Kind::status, 0, std::move(status), {}}; }
  static ReplyValue ok_value() { return {Kind::ok, 0, {}, {}}; }

  bool is_array() const { return kind == Kind::array; }
  bool is_bulk() const { return kind == Kind::bulk; }

  bool operator==(const ReplyValue&) const = default;
};

}  // namespace backend
