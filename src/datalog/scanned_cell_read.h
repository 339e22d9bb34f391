// One cell of the current row of a stepped scan, as the scans hand it out:
// a text as a view into SQLite's buffer (valid until the next step), any
// other value as a Datalog read would give it. Shared by the whole-table
// scan and the scan in pieces, so both read a row alike.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "datalog/database.h"

namespace datalog {

inline void read_scanned_cell(sqlite3_stmt* stmt, int at, ScannedCell& cell) {
  cell.text.reset();
  switch (sqlite3_column_type(stmt, at)) {
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, at));
      cell.text.emplace(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, at)));
      cell.value = Value();
      break;
    }
    case SQLITE_INTEGER: cell.value = Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, at))); break;
    case SQLITE_FLOAT: cell.value = Value(sqlite3_column_double(stmt, at)); break;
    case SQLITE_BLOB: {
      const char* data = static_cast<const char*>(sqlite3_column_blob(stmt, at));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, at));
      cell.value = Value(Bytes{data ? std::string(data, size) : std::string()});
      break;
    }
    default: cell.value = Value();
  }
}

}  // namespace datalog
