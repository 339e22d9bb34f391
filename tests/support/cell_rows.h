// Borrowed cells of a write regrouped as rows of owned values, to write the
// same rows through the row-by-row path and compare what both store.
#pragma once

#include <cstddef>
#include <vector>

#include "datalog/value.h"

namespace test_support {

inline std::vector<datalog::Row> rows_of(const std::vector<datalog::CellRef>& cells, std::size_t width) {
  std::vector<datalog::Row> rows;
  for (std::size_t at = 0; at < cells.size(); at += width) {
    datalog::Row row;
    for (std::size_t i = 0; i < width; ++i) row.push_back(cells[at + i].to_value());
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace test_support
