// Reading result cells: the decoders every store query uses to turn the
// engine's values into this system's integers, texts and floats. A cell of
// the wrong kind gives none rather than an error, so one odd row never fails
// a query (the caller skips or defaults it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datalog/value.h"
#include "store/graph_rows.h"

namespace datalog_store {

// An integer cell's value, a float cell's integer part (truncated toward
// zero, saturating; not-a-number gives 0); none for anything else.
std::optional<std::int64_t> value_as_i64(datalog::Value value);

// A string cell's text; none for any other cell.
std::optional<std::string> value_as_string(datalog::Value value);

// The cell's text form read as a 64-bit float; none when it is no number.
std::optional<double> value_as_f64(datalog::Value value);

// The first cell of the first row as an integer; 0 when there is none.
std::int64_t first_cell_i64(datalog::QueryResult result);

// A stored list text: split at ",", each piece trimmed of white space and
// then of single and double quotes at either end; empty pieces dropped.
std::vector<std::string> split_list(std::string_view text);

// Cells of a result row: a text or an integer column, absent when the row
// is too short or the cell holds another kind.
std::optional<std::string> text_cell(const datalog::Row& row, std::size_t i);
std::optional<std::int64_t> int_cell(const datalog::Row& row, std::size_t i);
std::string text_or_empty(const datalog::Row& row, std::size_t i);
std::int64_t int_or_zero(const datalog::Row& row, std::size_t i);

// The node whose (id, name, node_type, file_path, start_line, end_line)
// are the row's cells from `first` on; none when a cell is missing or of
// another kind (a row no node query keeps).
std::optional<NodeEntry> node_entry_at(const datalog::Row& row, std::size_t first);
// The same, its texts moved out of the row (a read of many nodes then
// holds each text once, not in the rows and the nodes both).
std::optional<NodeEntry> node_entry_at(datalog::Row&& row, std::size_t first);

}  // namespace datalog_store
