// Reply decoders of the graph service; see reply_decoders.h.
#include "backend/graph_service/reply_decoders.h"

#include <limits>

#include "base/text.h"

namespace backend {

namespace {

// Reads query replies in three steps: the rows are taken from the reply, a row is checked for
// enough cells, and single cells are then turned into numbers or texts. The row and cell accessors
// hand out references into the caller's reply, so the reply must outlive them, while the decoded
// texts are copies. A wrong shape at one step becomes an empty list, a null pointer or a default
// value, which the next step checks for.
const std::vector<ReplyValue>& no_rows() {
  // Static, because reply_rows returns a reference that must stay valid after the call.
  static const std::vector<ReplyValue> empty;
  return empty;
}

// An optional single sign and one or more ASCII digits, within range.
std::optional<std::int64_t> parse_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Reached by an empty text and by a lone sign; both hold no number.
  if (text.empty()) return std::nullopt;
  // Accumulated as a negative number so that the smallest value fits.
  std::int64_t value = 0;
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Tests before multiplying, since signed overflow is undefined. The division rounds toward
    // zero: with -922337203685477580 so far, digit 8 passes and gives exactly the lowest value,
    // while digit 9 makes the bound -922337203685477579 and is refused.
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The lowest value has no positive counterpart, so 9223372036854775808 without a minus is out
    // of range.
    if (value == lowest) return std::nullopt;
    value = -value;
  }
  return value;
}

}  // namespace

const std::vector<ReplyValue>& reply_rows(const ReplyValue& reply) {
  if (!reply.is_array() || reply.elements.size() < 2 || !reply.elements[1].is_array()) return no_rows();
  return reply.elements[1].elements;
}

const std::vector<ReplyValue>* row_cells(const ReplyValue& row, std::size_t min_cells) {
  if (!row.is_array() || row.elements.size() < min_cells) return nullptr;
  return &row.elements;
}

std::int64_t reply_i64(const ReplyValue& cell) {
  switch (cell.kind) {
    case ReplyValue::Kind::integer: return cell.integer;
    case ReplyValue::Kind::bulk: return parse_decimal(cell.text).value_or(0);
    default: return 0;
  }
}

std::string reply_string(const ReplyValue& cell) {
  switch (cell.kind) {
    case ReplyValue::Kind::integer: return std::to_string(cell.integer);
    case ReplyValue::Kind::bulk: return base::lossy_utf8(cell.text);
    case ReplyValue::Kind::status: return cell.text;
    default: return {};
  }
}

std::string reply_label(const ReplyValue& cell) {
  std::string text;
  if (cell.is_bulk()) text = base::lossy_utf8(cell.text);
  else if (cell.is_array() && !cell.elements.empty()) text = reply_string(cell.elements.front());
  else return "UNKNOWN";
  // "[METHOD]" gives first 1 and last 6, so six characters from index 1 are kept: "METHOD".
  std::size_t first = text.find_first_not_of("[]");
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of("[]");
  return text.substr(first, last - first + 1);
}

std::int64_t reply_count(const ReplyValue& reply) {
  const auto& rows = reply_rows(reply);
  if (rows.empty()) return 0;
  const auto* cells = row_cells(rows.front(), 1);
  return cells ? reply_i64(cells->front()) : 0;
}

std::optional<std::string> first_cell_string(const ReplyValue& reply) {
  const auto& rows = reply_rows(reply);
  if (rows.empty()) return std::nullopt;
  const auto* cells = row_cells(rows.front(), 1);
  if (!cells || !cells->front().is_bulk() || cells->front().text.empty()) return std::nullopt;
  return base::lossy_utf8(cells->front().text);
}

std::string architecture_layer(std::string_view framework_role, std::string_view label) {
  // The role is matched by case-sensitive substring and wins over the label; the order decides
  // when several match, so "ServiceController" is "controller".
  if (framework_role.find("Controller") != std::string_view::npos) return "controller";
  if (framework_role.find("Service") != std::string_view::npos) return "service";
  if (framework_role.find("Repository") != std::string_view::npos) return "repository";
  if (label == "FUNCTION" || label == "METHOD") return "logic";
  if (label == "CLASS" || label == "STRUCT") return "model";
  return "unknown";
}

std::vector<std::string> non_null_strings(const std::vector<ReplyValue>& cells) {
  std::vector<std::string> texts;
  for (const ReplyValue& cell : cells) {
    std::string text = reply_string(cell);
    // A nil cell is dropped here too, because reply_string gives the empty text for it.
    if (!text.empty() && text != "NULL") texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace backend
