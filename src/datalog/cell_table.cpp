// The `dl_cells` virtual table; see cell_table.h.
#include "datalog/cell_table.h"

#include <new>
#include <string>

#include <fmt/format.h>

namespace datalog {

namespace {

constexpr int kBatchColumn = static_cast<int>(kMaxCellColumns);

struct CellCursor {
  sqlite3_vtab_cursor base{};  // first, as SQLite casts between the two
  const CellBatch* batch = nullptr;
  std::size_t row = 0;
  std::size_t rows = 0;
};

int cells_connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** out, char**) {
  std::string columns;
  for (std::size_t i = 0; i < kMaxCellColumns; ++i) columns += fmt::format("c{}, ", i);
  const std::string sql = fmt::format("CREATE TABLE x({}batch HIDDEN)", columns);
  if (int rc = sqlite3_declare_vtab(db, sql.c_str()); rc != SQLITE_OK) return rc;
  // Only statements the program prepares itself may read it, never a
  // trigger or a view a stored file brings along.
  sqlite3_vtab_config(db, SQLITE_VTAB_DIRECTONLY);
  auto* table = static_cast<sqlite3_vtab*>(sqlite3_malloc(sizeof(sqlite3_vtab)));
  if (table == nullptr) return SQLITE_NOMEM;
  *table = {};
  *out = table;
  return SQLITE_OK;
}

int cells_disconnect(sqlite3_vtab* table) {
  sqlite3_free(table);
  return SQLITE_OK;
}

// The one plan: the batch given by an equality on the hidden column.
int cells_best_index(sqlite3_vtab*, sqlite3_index_info* info) {
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& constraint = info->aConstraint[i];
    if (constraint.iColumn != kBatchColumn || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ) continue;
    if (!constraint.usable) return SQLITE_CONSTRAINT;
    info->aConstraintUsage[i].argvIndex = 1;
    info->aConstraintUsage[i].omit = 1;
    info->idxNum = 1;
    info->estimatedCost = 1000;
    info->estimatedRows = 1000;
    return SQLITE_OK;
  }
  // No batch named: an empty table.
  info->idxNum = 0;
  info->estimatedCost = 1e12;
  return SQLITE_OK;
}

int cells_open(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
  auto* cursor = new (std::nothrow) CellCursor();
  if (cursor == nullptr) return SQLITE_NOMEM;
  *out = &cursor->base;
  return SQLITE_OK;
}

int cells_close(sqlite3_vtab_cursor* cursor) {
  delete reinterpret_cast<CellCursor*>(cursor);
  return SQLITE_OK;
}

int cells_filter(sqlite3_vtab_cursor* base, int index, const char*, int argc, sqlite3_value** argv) {
  auto* cursor = reinterpret_cast<CellCursor*>(base);
  cursor->batch = index == 1 && argc == 1
                      ? static_cast<const CellBatch*>(sqlite3_value_pointer(argv[0], kCellBatchPointer))
                      : nullptr;
  cursor->row = 0;
  cursor->rows = cursor->batch ? cursor->batch->rows() : 0;
  return SQLITE_OK;
}

int cells_next(sqlite3_vtab_cursor* base) {
  ++reinterpret_cast<CellCursor*>(base)->row;
  return SQLITE_OK;
}

int cells_eof(sqlite3_vtab_cursor* base) {
  const auto* cursor = reinterpret_cast<CellCursor*>(base);
  return cursor->row >= cursor->rows;
}

int cells_column(sqlite3_vtab_cursor* base, sqlite3_context* context, int column) {
  const auto* cursor = reinterpret_cast<CellCursor*>(base);
  const CellBatch& batch = *cursor->batch;
  const auto at = static_cast<std::size_t>(column);
  if (at >= batch.width) {
    sqlite3_result_null(context);
    return SQLITE_OK;
  }
  const CellRef& cell = batch.cells[cursor->row * batch.width + at];
  switch (cell.kind) {
    case CellRef::Kind::Null: sqlite3_result_null(context); break;
    case CellRef::Kind::Int:
      if (batch.int_as_float[at]) sqlite3_result_double(context, static_cast<double>(cell.int_value));
      else sqlite3_result_int64(context, cell.int_value);
      break;
    case CellRef::Kind::Float: sqlite3_result_double(context, cell.float_value); break;
    case CellRef::Kind::Text:
      // An empty view may point nowhere, and SQLite takes a null pointer
      // for NULL rather than for the empty text.
      sqlite3_result_text64(context, cell.text.empty() ? "" : cell.text.data(), cell.text.size(), SQLITE_STATIC,
                            SQLITE_UTF8);
      break;
  }
  return SQLITE_OK;
}

int cells_rowid(sqlite3_vtab_cursor* base, sqlite3_int64* rowid) {
  *rowid = static_cast<sqlite3_int64>(reinterpret_cast<CellCursor*>(base)->row);
  return SQLITE_OK;
}

sqlite3_module make_module() {
  sqlite3_module module{};
  module.iVersion = 0;
  // No xCreate: eponymous only, never a table of the stored file.
  module.xCreate = nullptr;
  module.xConnect = cells_connect;
  module.xBestIndex = cells_best_index;
  module.xDisconnect = cells_disconnect;
  module.xDestroy = cells_disconnect;
  module.xOpen = cells_open;
  module.xClose = cells_close;
  module.xFilter = cells_filter;
  module.xNext = cells_next;
  module.xEof = cells_eof;
  module.xColumn = cells_column;
  module.xRowid = cells_rowid;
  return module;
}

const sqlite3_module kCellModule = make_module();

}  // namespace

base::Status register_cell_table(sqlite3* db) {
  if (int rc = sqlite3_create_module_v2(db, "dl_cells", &kCellModule, nullptr, nullptr); rc != SQLITE_OK)
    return base::fail("registering the cell table failed: {}", sqlite3_errmsg(db));
  return {};
}

}  // namespace datalog
