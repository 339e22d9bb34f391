/*
 * Converts in both directions between C++ values and the graph server's text and replies. The
 * cypher_ functions produce fragments that the store pastes into statements. On the way back
 * parse_rows cuts a reply into rows, and the value_to_ readers turn single cells into C++ values,
 * answering with an empty or zero value where a cell does not fit. Only parse_rows and
 * rows_to_engrams report a malformed reply as an error.
 */
#include "memory/graph_store/falkor_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "base/text.h"

namespace falkor {

// Works in a single pass, so the backslashes it adds are not escaped again: it's becomes it\'s.
// The surrounding quotes are left to the caller. Bytes of multi-byte UTF-8 characters never equal
// these ASCII characters and pass through unchanged.
std::string cypher_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string cypher_string_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += "'" + cypher_quote(items[i]) + "'";
  }
  return out + "]";
}

std::string cypher_float_list(const std::vector<float>& values) {
  std::string out = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    // A value that is not finite would not be a Cypher number.
    out += fmt::format("{:.6f}", std::isfinite(values[i]) ? values[i] : 0.0F);
  }
  return out + "]";
}

// The shortest form of a float fits easily in 32 characters, so `ec` is not examined. Large values
// may come out with an exponent, such as 1e+10.
std::string cypher_f32(float value) {
  if (!std::isfinite(value)) return "0";
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

std::string value_to_string(const ReplyValue& value) {
  switch (value.kind) {
    case ReplyValue::Kind::bulk: return base::lossy_utf8(value.text);
    case ReplyValue::Kind::status: return value.text;
    // An array stands for its last element, recursively, so a pair like [type, value] reads as its
    // value. Integers and nulls give "", not digits.
    case ReplyValue::Kind::array: return value.elements.empty() ? "" : value_to_string(value.elements.back());
    default: return "";
  }
}

std::int64_t value_to_i64(const ReplyValue& value) {
  switch (value.kind) {
    case ReplyValue::Kind::integer: return value.integer;
    case ReplyValue::Kind::bulk: {
      std::string_view text = value.text;
      // std::from_chars rejects a leading plus, hence the removal. The whole text must then be a
      // number: "+12" gives 12, while "12a", "3.0" and an overflowing value give 0.
      if (text.starts_with('+')) text.remove_prefix(1);
      std::int64_t out = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
      return ec == std::errc{} && end == text.data() + text.size() && !text.empty() ? out : 0;
    }
    case ReplyValue::Kind::array: return value.elements.empty() ? 0 : value_to_i64(value.elements.back());
    default: return 0;
  }
}

float value_to_f32(const ReplyValue& value) {
  switch (value.kind) {
    case ReplyValue::Kind::integer: return static_cast<float>(value.integer);
    case ReplyValue::Kind::bulk: {
      std::string_view text = value.text;
      if (text.starts_with('+')) text.remove_prefix(1);
      float out = 0;
      // The same whole-text rule as for integers, but "inf" and "nan" are accepted by
      // std::from_chars and come through as such.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
      return ec == std::errc{} && end == text.data() + text.size() && !text.empty() ? out : 0.0F;
    }
    case ReplyValue::Kind::array: return value.elements.empty() ? 0.0F : value_to_f32(value.elements.back());
    default: return 0.0F;
  }
}

std::vector<std::string> value_to_string_list(const ReplyValue& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& element : value.elements) out.push_back(value_to_string(element));
  return out;
}

// An unreadable element becomes 0 instead of being dropped, so the list keeps its length and later
// values keep their positions.
std::vector<float> value_to_f32_list(const ReplyValue& value) {
  std::vector<float> out;
  if (!value.is_array()) return out;
  for (const auto& element : value.elements) out.push_back(value_to_f32(element));
  return out;
}

base::Result<std::vector<std::vector<ReplyValue>>> parse_rows(const ReplyValue& reply) {
  if (!reply.is_array()) return base::fail("unexpected GRAPH.QUERY response shape");
  // A result set is an array of header, rows and statistics. A statement without RETURN answers
  // with statistics alone, and so ends up here as an error.
  if (reply.elements.size() < 2) return base::fail("GRAPH.QUERY response missing rows section");
  std::vector<std::vector<ReplyValue>> rows;
  const ReplyValue& section = reply.elements[1];
  if (!section.is_array()) return rows;
  for (const auto& row : section.elements)
    if (row.is_array()) rows.push_back(row.elements);
  return rows;
}

// A malformed reply, no rows and a real 0 all give 0; callers that must tell them apart need
// parse_rows.
std::int64_t scalar(const ReplyValue& reply) {
  auto rows = parse_rows(reply);
  if (!rows || rows->empty() || rows->front().empty()) return 0;
  return value_to_i64(rows->front().front());
}

base::Result<std::vector<graph_store::Engram>> rows_to_engrams(const ReplyValue& reply) {
  auto rows = parse_rows(reply);
  if (!rows) return std::unexpected(rows.error());
  std::vector<graph_store::Engram> out;
  for (const auto& row : *rows) {
    if (row.size() < 7) continue;
    out.push_back({value_to_string(row[0]), value_to_string(row[1]), value_to_string(row[2]),
                   value_to_string_list(row[3]), value_to_string(row[4]), value_to_f32_list(row[5]),
                   value_to_string(row[6])});
  }
  return out;
}

std::vector<graph_store::Synapse> rows_to_synapses(const ReplyValue& reply) {
  std::vector<graph_store::Synapse> out;
  auto rows = parse_rows(reply);
  if (!rows) return out;
  for (const auto& row : *rows) {
    if (row.size() < 6) continue;
    std::string subject = value_to_string(row[0]);
    std::string object = value_to_string(row[2]);
    if (subject.empty() || object.empty()) continue;
    // Columns are reordered to fit Synapse: salience is column 4 and from_engram column 5, but the
    // struct takes them the other way round.
    out.push_back({subject, value_to_string(row[3]), object, value_to_string(row[5]), value_to_f32(row[4])});
  }
  return out;
}

}  // namespace falkor
