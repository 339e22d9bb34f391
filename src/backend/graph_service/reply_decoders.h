// Reading GRAPH.QUERY replies of the graph service. The service answers in
// its verbose form: element 0 the column names, element 1 the rows, element
// 2 the statistics; a statement without RETURN gets the statistics alone.
// Only the rows are ever read. Every decoder is pure and lenient: a cell of
// an unexpected kind reads as 0, the empty text or none, so one odd row or
// reply never fails an operation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/graph_service/reply_value.h"

namespace backend {

// The rows of a reply: element 1 of an array of at least two elements when
// it is an array; empty for a reply of any other shape.
const std::vector<ReplyValue>& reply_rows(const ReplyValue& reply);

// The cells of a row that is an array of at least `min_cells` cells; none
// for a row of another shape, which the readers skip.
const std::vector<ReplyValue>* row_cells(const ReplyValue& row, std::size_t min_cells);

// An integer cell's value; a bulk string holding an optional sign and
// decimal digits within range; 0 for anything else.
std::int64_t reply_i64(const ReplyValue& cell);

// An integer's decimal text, a bulk string decoded as UTF-8 (invalid
// sequences become U+FFFD), a status text; the empty text otherwise.
std::string reply_string(const ReplyValue& cell);

// One label from a labels(n) cell given as bracketed text or as an array;
// "UNKNOWN" when there is none. Brackets are stripped at both ends only.
std::string reply_label(const ReplyValue& cell);

// The first cell of the first row as an integer; 0 when there is none.
std::int64_t reply_count(const ReplyValue& reply);

// The first cell of the first row when it is a non-empty bulk string.
std::optional<std::string> first_cell_string(const ReplyValue& reply);

// The architecture layer of a node from its framework role and label:
// "controller", "service", "repository", "logic", "model" or "unknown".
std::string architecture_layer(std::string_view framework_role, std::string_view label);

// The texts of an array cell's elements, without empty texts and "NULL".
std::vector<std::string> non_null_strings(const std::vector<ReplyValue>& cells);

}  // namespace backend
