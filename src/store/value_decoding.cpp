// Cell decoders over the engine's text form of a value.
#include "store/value_decoding.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "base/text.h"

namespace datalog_store {

namespace {

// One optional sign, then digits only.
std::optional<std::int64_t> parse_decimal_integer(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || (text.front() == '-' && text.size() > 1 && text[1] == '+'))
    return std::nullopt;
  std::int64_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::optional<double> parse_float(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (end != text.data() + text.size()) return std::nullopt;
  // Out-of-range magnitudes still read as the infinities they stand for.
  if (ec == std::errc::result_out_of_range) return text.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  if (ec != std::errc()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::int64_t> value_as_i64(datalog::Value value) {
  if (value.is_int()) return value.as_int();
  std::string text = value.to_text();
  if (auto integer = parse_decimal_integer(text)) return integer;
  auto number = parse_float(text);
  if (!number) return std::nullopt;
  if (std::isnan(*number)) return 0;
  constexpr double upper = 9223372036854775808.0;  // 2^63
  if (*number >= upper) return std::numeric_limits<std::int64_t>::max();
  if (*number < -upper) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(*number));
}

std::optional<std::string> value_as_string(datalog::Value value) {
  if (!value.is_string()) return std::nullopt;
  return std::move(std::get<std::string>(value.data));
}

std::optional<double> value_as_f64(datalog::Value value) {
  if (value.is_float()) return value.as_float();
  if (value.is_int()) return static_cast<double>(value.as_int());
  return parse_float(value.to_text());
}

std::int64_t first_cell_i64(datalog::QueryResult result) {
  if (result.rows.empty() || result.rows.front().empty()) return 0;
  return value_as_i64(std::move(result.rows.front().front())).value_or(0);
}

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view piece = base::trim(text.substr(start, comma - start));
    while (!piece.empty() && (piece.front() == '\'' || piece.front() == '"')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == '\'' || piece.back() == '"')) piece.remove_suffix(1);
    if (!piece.empty()) items.emplace_back(piece);
    start = comma + 1;
  }
  return items;
}

std::optional<std::string> text_cell(const datalog::Row& row, std::size_t i) {
  if (i >= row.size() || !row[i].is_string()) return std::nullopt;
  return row[i].as_string();
}

std::optional<std::int64_t> int_cell(const datalog::Row& row, std::size_t i) {
  if (i >= row.size()) return std::nullopt;
  return value_as_i64(row[i]);
}

std::string text_or_empty(const datalog::Row& row, std::size_t i) { return text_cell(row, i).value_or(""); }
std::int64_t int_or_zero(const datalog::Row& row, std::size_t i) { return int_cell(row, i).value_or(0); }

namespace {

// The node's lines when the row's cells from `first` on make a node.
std::optional<std::pair<std::int64_t, std::int64_t>> node_lines_at(const datalog::Row& row, std::size_t first) {
  if (row.size() < first + 6) return std::nullopt;
  for (std::size_t i = first; i < first + 4; ++i)
    if (!row[i].is_string()) return std::nullopt;
  auto start = value_as_i64(row[first + 4]);
  auto end = value_as_i64(row[first + 5]);
  if (!start || !end) return std::nullopt;
  return std::pair{*start, *end};
}

}  // namespace

std::optional<NodeEntry> node_entry_at(const datalog::Row& row, std::size_t first) {
  const auto lines = node_lines_at(row, first);
  if (!lines) return std::nullopt;
  return NodeEntry{row[first].as_string(), row[first + 1].as_string(), row[first + 2].as_string(),
                   row[first + 3].as_string(), lines->first, lines->second};
}

std::optional<NodeEntry> node_entry_at(datalog::Row&& row, std::size_t first) {
  const auto lines = node_lines_at(row, first);
  if (!lines) return std::nullopt;
  auto text = [&](std::size_t i) { return std::move(std::get<std::string>(row[first + i].data)); };
  return NodeEntry{text(0), text(1), text(2), text(3), lines->first, lines->second};
}

}  // namespace datalog_store
