// A batch of borrowed cells read by SQL as the rows of a table, so that a
// whole batch goes into a relation with one INSERT ... SELECT instead of a
// bind and a step per row (SQLite then runs one statement, and its texts
// are served straight from the cells without a copy).
//
// The table is the eponymous virtual table `dl_cells`: columns c0, c1, ...
// are the cells of a row in their given order, and its hidden column
// `batch` takes the batch as a pointer bound with sqlite3_bind_pointer
// under kCellBatchPointer, as in
//   INSERT INTO t (a, b) SELECT c1, c0 FROM dl_cells(?1)
// Rows come out in cell order, one per row of the batch. Without a batch
// bound (or from a script, which cannot bind one) the table has no rows.
//
// The batch is read while the statement runs: the caller keeps it and its
// cells alive and unchanged until the statement is reset.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include <sqlite3.h>

#include "base/error.h"
#include "datalog/value.h"

namespace datalog {

inline constexpr const char* kCellBatchPointer = "dl_cell_batch";
// The widest row the table serves; wider writes bind row by row.
inline constexpr std::size_t kMaxCellColumns = 64;

struct CellBatch {
  std::span<const CellRef> cells;  // row after row
  std::size_t width = 0;           // cells per row, at most kMaxCellColumns
  // Per cell column: an Int cell there is served as a Float (the only
  // conversion a checked write makes).
  std::vector<bool> int_as_float;
  std::size_t rows() const { return width == 0 ? 0 : cells.size() / width; }
};

// Registers `dl_cells` on the connection.
base::Status register_cell_table(sqlite3* db);

}  // namespace datalog
