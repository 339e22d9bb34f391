// Catalog and row writes of stored relations.
#include "datalog/storage.h"

#include <cmath>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "datalog/cell_table.h"

namespace datalog {

namespace {

constexpr const char* kCatalogTable = "\"_dl_catalog\"";

// Secondary indexes the program's point queries rely on. Low-cardinality
// columns (relation, node_type) are left out on purpose: SQLite would drive
// lookups from them and turn millisecond queries into scans.
struct IndexHint {
  const char* relation;
  const char* column;
};
const IndexHint kIndexHints[] = {
    {"code_node", "name"},      {"code_node", "file_path"},       {"code_edge", "target"},
    {"doc_chunk", "doc_id"},    {"insight_link", "node_name"},    {"code_call_site", "name"},
    {"code_node_share", "file_path"}, {"code_node_share", "id"},
};

// The secondary indexes the hints give a relation, by name.
std::vector<std::pair<std::string, const IndexHint*>> secondary_indexes(const RelationSchema& schema) {
  std::vector<std::pair<std::string, const IndexHint*>> indexes;
  for (const IndexHint& hint : kIndexHints) {
    if (schema.name != hint.relation) continue;
    int column = schema.column_index(hint.column);
    if (column < 1) continue;  // absent, or the first key column, indexed already
    indexes.emplace_back(fmt::format("\"i:{}:{}\"", hint.relation, hint.column), &hint);
  }
  return indexes;
}

nlohmann::json value_to_json(const Value& v) {
  switch (v.data.index()) {
    case 1: return std::get<bool>(v.data);
    case 2: return v.as_int();
    case 3: return v.as_float();
    case 4: return v.as_string();
    case 5: return nlohmann::json{{"bytes", v.as_bytes().data}};
    default: return nullptr;
  }
}

Value value_from_json(const nlohmann::json& j) {
  if (j.is_boolean()) return Value(j.get<bool>());
  if (j.is_number_integer()) return Value(j.get<std::int64_t>());
  if (j.is_number_float()) return Value(j.get<double>());
  if (j.is_string()) return Value(j.get<std::string>());
  if (j.is_object() && j.contains("bytes")) return Value(Bytes{j["bytes"].get<std::string>()});
  return Value();
}

std::string schema_to_json(const RelationSchema& schema) {
  nlohmann::json columns = nlohmann::json::array();
  for (const Column& c : schema.columns) {
    nlohmann::json col{{"name", c.name}, {"type", column_type_name(c.type)}, {"nullable", c.nullable}};
    if (c.default_value) col["default"] = value_to_json(*c.default_value);
    columns.push_back(col);
  }
  return nlohmann::json{{"columns", columns}, {"keys", schema.key_count}}.dump(-1, ' ', false,
                                                                               nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::optional<ColumnType> column_type_from_name(const std::string& name) {
  if (name == "Any") return ColumnType::Any;
  if (name == "String") return ColumnType::String;
  if (name == "Int") return ColumnType::Int;
  if (name == "Float") return ColumnType::Float;
  if (name == "Bytes") return ColumnType::Bytes;
  if (name == "Bool") return ColumnType::Bool;
  return std::nullopt;
}

const char* column_type_name(ColumnType type) {
  switch (type) {
    case ColumnType::Any: return "Any";
    case ColumnType::String: return "String";
    case ColumnType::Int: return "Int";
    case ColumnType::Float: return "Float";
    case ColumnType::Bytes: return "Bytes";
    case ColumnType::Bool: return "Bool";
  }
  return "Any";
}

int RelationSchema::column_index(const std::string& column) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].name == column) return static_cast<int>(i);
  return -1;
}

std::string table_name(const std::string& relation) { return "\"r:" + relation + "\""; }
std::string column_name(const std::string& column) { return "\"" + column + "\""; }

base::Status ensure_catalog(Connection& conn) {
  return conn.exec(fmt::format("CREATE TABLE IF NOT EXISTS {} (name PRIMARY KEY, spec) WITHOUT ROWID", kCatalogTable));
}

base::Result<const RelationSchema*> stored_relation(const Catalog& catalog, const std::string& relation) {
  auto it = catalog.find(relation);
  if (it == catalog.end()) return base::fail("Stored relation '{}' not found", relation);
  return &it->second;
}

base::Result<Catalog> load_catalog(Connection& conn) {
  auto rows = conn.query(fmt::format("SELECT name, spec FROM {}", kCatalogTable), {});
  if (!rows) return std::unexpected(rows.error());
  Catalog catalog;
  for (const Row& row : *rows) {
    if (row.size() != 2 || !row[0].is_string() || !row[1].is_string()) continue;
    auto j = base::parse_json_or_discarded(row[1].as_string());
    if (j.is_discarded() || !j.is_object()) return base::fail("catalog entry of '{}' is damaged", row[0].as_string());
    RelationSchema schema;
    schema.name = row[0].as_string();
    schema.key_count = j.value("keys", std::size_t{0});
    for (const auto& c : j.value("columns", nlohmann::json::array())) {
      Column col;
      col.name = c.value("name", "");
      col.type = column_type_from_name(c.value("type", "Any")).value_or(ColumnType::Any);
      col.nullable = c.value("nullable", false);
      if (c.contains("default")) col.default_value = value_from_json(c["default"]);
      schema.columns.push_back(std::move(col));
    }
    catalog.emplace(schema.name, std::move(schema));
  }
  return catalog;
}

base::Status create_relation(Connection& conn, const RelationSchema& schema) {
  auto existing = conn.query(fmt::format("SELECT 1 FROM {} WHERE name = ?", kCatalogTable), {Value(schema.name)});
  if (!existing) return std::unexpected(existing.error());
  if (!existing->empty()) return base::fail("Stored relation '{}' already exists", schema.name);
  std::string columns, keys;
  for (std::size_t i = 0; i < schema.columns.size(); ++i) {
    if (i) columns += ", ";
    columns += column_name(schema.columns[i].name);
    if (i < schema.key_count) keys += (i ? ", " : "") + column_name(schema.columns[i].name);
  }
  std::string sql = fmt::format("CREATE TABLE {} ({}, PRIMARY KEY ({})) WITHOUT ROWID", table_name(schema.name),
                                columns, keys);
  conn.note_written(schema.name);
  if (auto status = conn.exec(sql); !status) return status;
  if (auto status = ensure_secondary_indexes(conn, schema); !status) return status;
  if (auto status = ensure_qualified_name_index(conn, schema); !status) return status;
  if (auto status = ensure_marked_text_index(conn, schema); !status) return status;
  if (auto status = ensure_include_name_index(conn, schema); !status) return status;
  if (auto status = ensure_case_indexes(conn, schema); !status) return status;
  auto inserted = conn.execute(fmt::format("INSERT INTO {} (name, spec) VALUES (?, ?)", kCatalogTable),
                               {Value(schema.name), Value(schema_to_json(schema))});
  if (!inserted) return std::unexpected(inserted.error());
  return {};
}

std::vector<std::pair<std::string, std::string>> secondary_index_columns(const RelationSchema& schema) {
  std::vector<std::pair<std::string, std::string>> columns;
  for (const auto& [index, hint] : secondary_indexes(schema)) columns.emplace_back(index, hint->column);
  return columns;
}

base::Status drop_secondary_indexes(Connection& conn, const RelationSchema& schema) {
  for (const auto& [index, hint] : secondary_indexes(schema))
    if (auto status = conn.exec(fmt::format("DROP INDEX IF EXISTS {}", index)); !status) return status;
  return {};
}

std::string_view schema_name(std::string_view quoted) {
  if (quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"') return quoted.substr(1, quoted.size() - 2);
  return quoted;
}

base::Result<bool> index_present(Connection& conn, std::string_view name) {
  name = schema_name(name);
  auto present = conn.query("SELECT 1 FROM sqlite_schema WHERE type = 'index' AND name = ?", {Value(std::string(name))});
  if (!present) return std::unexpected(present.error());
  return !present->empty();
}

base::Result<bool> secondary_index_missing(Connection& conn, const RelationSchema& schema) {
  for (const auto& [index, hint] : secondary_indexes(schema)) {
    auto present = index_present(conn, index);
    if (!present) return std::unexpected(present.error());
    if (!*present) return true;
  }
  return false;
}

base::Status ensure_secondary_indexes(Connection& conn, const RelationSchema& schema, std::string_view only_column) {
  for (const auto& [index, hint] : secondary_indexes(schema)) {
    if (!only_column.empty() && hint->column != only_column) continue;
    auto present = index_present(conn, index);
    if (!present) return std::unexpected(present.error());
    if (*present) continue;
    std::string sql =
        fmt::format("CREATE INDEX {} ON {} ({})", index, table_name(schema.name), column_name(hint->column));
    if (auto status = conn.exec(sql); !status) return status;
  }
  return {};
}

base::Status remove_relation(Connection& conn, const std::string& relation) {
  auto removed = conn.execute(fmt::format("DELETE FROM {} WHERE name = ?", kCatalogTable), {Value(relation)});
  if (!removed) return std::unexpected(removed.error());
  if (*removed == 0) return base::fail("Stored relation '{}' not found", relation);
  conn.note_written(relation);
  return conn.exec(fmt::format("DROP TABLE IF EXISTS {}", table_name(relation)));
}

base::Status rekey_relation(Connection& conn, const RelationSchema& schema, const std::vector<std::string>& keys) {
  // Every old key column stays in the key, so rows that were apart stay
  // apart; a value column may join it (the relation then tells apart rows
  // it kept as one).
  if (keys.size() < schema.key_count)
    return base::fail("Stored relation '{}' has {} key columns, not {}", schema.name, schema.key_count, keys.size());
  RelationSchema fresh{.name = schema.name, .columns = {}, .key_count = keys.size()};
  std::vector<bool> taken(schema.columns.size(), false);
  std::size_t old_keys = 0;
  for (const std::string& key : keys) {
    const int at = schema.column_index(key);
    if (at < 0 || taken[static_cast<std::size_t>(at)])
      return base::fail("'{}' is not a column of stored relation '{}'", key, schema.name);
    taken[static_cast<std::size_t>(at)] = true;
    if (static_cast<std::size_t>(at) < schema.key_count) ++old_keys;
    fresh.columns.push_back(schema.columns[static_cast<std::size_t>(at)]);
  }
  if (old_keys != schema.key_count)
    return base::fail("The new key of stored relation '{}' leaves out one of its key columns", schema.name);
  for (std::size_t c = schema.key_count; c < schema.columns.size(); ++c)
    if (!taken[c]) fresh.columns.push_back(schema.columns[c]);
  std::string columns, key_list;
  for (std::size_t i = 0; i < fresh.columns.size(); ++i) {
    columns += (i ? ", " : "") + column_name(fresh.columns[i].name);
    if (i < fresh.key_count) key_list += (i ? ", " : "") + column_name(fresh.columns[i].name);
  }
  const std::string table = table_name(schema.name);
  const std::string copy = table_name(schema.name + ":rekeyed");
  conn.note_written(schema.name);
  const std::string steps[] = {
      fmt::format("DROP TABLE IF EXISTS {}", copy),
      fmt::format("CREATE TABLE {} ({}, PRIMARY KEY ({})) WITHOUT ROWID", copy, columns, key_list),
      // In the new key order, so that the copy's pages fill one after the
      // other rather than splitting at random.
      fmt::format("INSERT INTO {} ({}) SELECT {} FROM {} ORDER BY {}", copy, columns, columns, table, key_list),
  };
  for (const std::string& sql : steps)
    if (auto status = conn.exec(sql); !status) return status;
  if (auto status = drop_secondary_indexes(conn, schema); !status) return status;
  if (auto status = conn.exec(fmt::format("DROP TABLE {}", table)); !status) return status;
  if (auto status = conn.exec(fmt::format("ALTER TABLE {} RENAME TO {}", copy, table)); !status) return status;
  if (auto status = ensure_secondary_indexes(conn, fresh); !status) return status;
  if (auto status = ensure_qualified_name_index(conn, fresh); !status) return status;
  if (auto status = ensure_marked_text_index(conn, fresh); !status) return status;
  if (auto status = ensure_include_name_index(conn, fresh); !status) return status;
  if (auto status = ensure_case_indexes(conn, fresh); !status) return status;
  auto updated = conn.execute(fmt::format("UPDATE {} SET spec = ? WHERE name = ?", kCatalogTable),
                              {Value(schema_to_json(fresh)), Value(schema.name)});
  if (!updated) return std::unexpected(updated.error());
  return {};
}

base::Status add_value_column(Connection& conn, const RelationSchema& schema, const Column& column) {
  if (schema.column_index(column.name) >= 0)
    return base::fail("Stored relation '{}' already has a column '{}'", schema.name, column.name);
  // Old rows are never rewritten, so their value is the one in the table's
  // definition: only a literal SQLite reads back as the engine wrote it.
  std::string fallback = "NULL";
  if (column.default_value && column.default_value->is_string()) {
    fallback = "'";
    for (char c : column.default_value->as_string()) fallback += c == '\'' ? std::string("''") : std::string(1, c);
    fallback += "'";
  } else if (column.default_value && column.default_value->is_int())
    fallback = std::to_string(column.default_value->as_int());
  else if (column.default_value || !column.nullable)
    return base::fail("Column '{}' of '{}' needs a text or integer default to be added", column.name, schema.name);
  RelationSchema grown = schema;
  grown.columns.push_back(column);
  conn.note_written(schema.name);
  if (auto status = conn.exec(fmt::format("ALTER TABLE {} ADD COLUMN {} DEFAULT {}", table_name(schema.name),
                                          column_name(column.name), fallback));
      !status)
    return status;
  auto updated = conn.execute(fmt::format("UPDATE {} SET spec = ? WHERE name = ?", kCatalogTable),
                              {Value(schema_to_json(grown)), Value(schema.name)});
  if (!updated) return std::unexpected(updated.error());
  return {};
}

base::Result<Value> coerce_to_column(const RelationSchema& schema, const Column& column, const Value& value) {
  auto mismatch = [&] {
    return base::fail("Type mismatch: column '{}' of '{}' expects {}, got {}", column.name, schema.name,
                      column_type_name(column.type), value.kind_name());
  };
  if (value.is_null()) {
    if (column.nullable || column.type == ColumnType::Any) return value;
    return mismatch();
  }
  switch (column.type) {
    // SQLite would keep a Bool as 0/1 and give it back as an Int; only a
    // Bool column remembers that its integers are Bools.
    case ColumnType::Any:
      if (value.is_bool())
        return base::fail("Column '{}' of '{}' has no type and cannot keep a Bool; declare it Bool", column.name,
                          schema.name);
      return value;
    case ColumnType::String: return value.is_string() ? base::Result<Value>(value) : mismatch();
    case ColumnType::Int: return value.is_int() ? base::Result<Value>(value) : mismatch();
    case ColumnType::Float:
      if (value.is_float()) return value;
      if (value.is_int()) return Value(static_cast<double>(value.as_int()));
      return mismatch();
    case ColumnType::Bytes: return value.is_bytes() ? base::Result<Value>(value) : mismatch();
    case ColumnType::Bool: return value.is_bool() ? base::Result<Value>(value) : mismatch();
  }
  return mismatch();
}

namespace {

// Where each schema column comes from in the given rows (-1: not given);
// fails when a column is unknown or repeated, a key is missing, or a put or
// insert leaves out a column with neither default nor null.
base::Result<std::vector<int>> column_sources(const RelationSchema& schema, WriteKind kind,
                                              const std::vector<std::string>& columns) {
  std::vector<int> source(schema.columns.size(), -1);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    int index = schema.column_index(columns[i]);
    if (index < 0) return base::fail("Stored relation '{}' has no column '{}'", schema.name, columns[i]);
    if (source[static_cast<std::size_t>(index)] >= 0)
      return base::fail("Column '{}' is given twice for '{}'", columns[i], schema.name);
    source[static_cast<std::size_t>(index)] = static_cast<int>(i);
  }
  for (std::size_t k = 0; k < schema.key_count; ++k)
    if (source[k] < 0) return base::fail("Key column '{}' of '{}' is missing", schema.columns[k].name, schema.name);
  if (kind == WriteKind::Put || kind == WriteKind::Insert) {
    for (std::size_t c = schema.key_count; c < schema.columns.size(); ++c) {
      const Column& col = schema.columns[c];
      if (source[c] < 0 && !col.default_value && !col.nullable)
        return base::fail("Column '{}' of '{}' has no default and must be given", col.name, schema.name);
    }
  }
  return source;
}

// Cells of a write held as rows of owned values.
struct ValueRows {
  using Cell = Value;
  const std::vector<Row>& rows;
  std::size_t count() const { return rows.size(); }
  std::size_t width(std::size_t r) const { return rows[r].size(); }
  const Value& cell(std::size_t r, std::size_t i) const { return rows[r][i]; }
};

// Cells of a write held one row after the other in one span of borrowed
// cells; its shape is checked as a whole before any row is read.
struct CellRows {
  using Cell = CellRef;
  std::span<const CellRef> cells;
  std::size_t columns;
  std::size_t count() const { return columns == 0 ? 0 : cells.size() / columns; }
  std::size_t width(std::size_t) const { return columns; }
  const CellRef& cell(std::size_t r, std::size_t i) const { return cells[r * columns + i]; }
};

base::Status check_shape(const RelationSchema& schema, const std::vector<std::string>& columns, const CellRows& rows) {
  if (rows.cells.empty()) return {};
  if (columns.empty() || rows.cells.size() % columns.size() != 0)
    return base::fail("{} values do not fill rows of {} columns of '{}'", rows.cells.size(), columns.size(),
                      schema.name);
  return {};
}

base::Status check_shape(const RelationSchema&, const std::vector<std::string>&, const ValueRows&) { return {}; }

// True when the cell needs no conversion for the column (the common case,
// checked without building an error or a new value).
bool exact_type(const Column& col, const Value& cell) {
  return (col.type == ColumnType::String && cell.is_string()) || (col.type == ColumnType::Int && cell.is_int()) ||
         (col.type == ColumnType::Float && cell.is_float());
}

bool exact_type(const Column& col, const CellRef& cell) {
  using Kind = CellRef::Kind;
  return (col.type == ColumnType::String && cell.kind == Kind::Text) ||
         (col.type == ColumnType::Int && cell.kind == Kind::Int) ||
         (col.type == ColumnType::Float && cell.kind == Kind::Float);
}

// coerce_to_column for a borrowed cell: the same rules and error texts.
base::Result<CellRef> coerce_to_column(const RelationSchema& schema, const Column& column, const CellRef& cell) {
  using Kind = CellRef::Kind;
  auto mismatch = [&] {
    return base::fail("Type mismatch: column '{}' of '{}' expects {}, got {}", column.name, schema.name,
                      column_type_name(column.type), cell.kind_name());
  };
  if (cell.kind == Kind::Null) {
    if (column.nullable || column.type == ColumnType::Any) return cell;
    return mismatch();
  }
  switch (column.type) {
    case ColumnType::Any: return cell;
    case ColumnType::String: return cell.kind == Kind::Text ? base::Result<CellRef>(cell) : mismatch();
    case ColumnType::Int: return cell.kind == Kind::Int ? base::Result<CellRef>(cell) : mismatch();
    case ColumnType::Float:
      if (cell.kind == Kind::Float) return cell;
      if (cell.kind == Kind::Int) return CellRef::of_float(static_cast<double>(cell.int_value));
      return mismatch();
    case ColumnType::Bytes:
    case ColumnType::Bool: return mismatch();
  }
  return mismatch();
}

template <typename Rows>
base::Status check_all(const RelationSchema& schema, WriteKind kind, const std::vector<std::string>& columns,
                       const Rows& rows) {
  auto sources = column_sources(schema, kind, columns);
  if (!sources) return std::unexpected(sources.error());
  if (auto status = check_shape(schema, columns, rows); !status) return status;
  const std::vector<int>& source = *sources;
  // Removals read only the keys; other cells are not written.
  std::size_t checked = kind == WriteKind::Remove ? schema.key_count : schema.columns.size();
  for (std::size_t r = 0; r < rows.count(); ++r) {
    if (rows.width(r) != columns.size())
      return base::fail("Row of {} values given for {} columns of '{}'", rows.width(r), columns.size(), schema.name);
    for (std::size_t c = 0; c < checked; ++c) {
      if (source[c] < 0) continue;
      const Column& col = schema.columns[c];
      const auto& cell = rows.cell(r, static_cast<std::size_t>(source[c]));
      if (exact_type(col, cell)) continue;
      if (auto value = coerce_to_column(schema, col, cell); !value) return std::unexpected(value.error());
    }
  }
  return {};
}

// The statement of a write and the schema columns in its parameter order;
// no SQL when an update lists no value column (it changes nothing).
struct WritePlan {
  std::string sql;
  std::vector<std::size_t> bound;
};

WritePlan write_plan(const RelationSchema& schema, WriteKind kind, const std::vector<int>& source) {
  WritePlan plan;
  std::string where;
  for (std::size_t k = 0; k < schema.key_count; ++k)
    where += fmt::format("{}{} = ?", k ? " AND " : "", column_name(schema.columns[k].name));
  switch (kind) {
    case WriteKind::Put:
    case WriteKind::Insert: {
      std::string names, marks;
      for (std::size_t c = 0; c < schema.columns.size(); ++c) {
        names += (c ? ", " : "") + column_name(schema.columns[c].name);
        marks += c ? ", ?" : "?";
        plan.bound.push_back(c);
      }
      plan.sql = fmt::format("INSERT {}INTO {} ({}) VALUES ({})", kind == WriteKind::Put ? "OR REPLACE " : "",
                             table_name(schema.name), names, marks);
      break;
    }
    case WriteKind::Remove:
      plan.sql = fmt::format("DELETE FROM {} WHERE {}", table_name(schema.name), where);
      for (std::size_t k = 0; k < schema.key_count; ++k) plan.bound.push_back(k);
      break;
    case WriteKind::Update: {
      std::string sets;
      for (std::size_t c = schema.key_count; c < schema.columns.size(); ++c) {
        if (source[c] < 0) continue;
        sets += (sets.empty() ? "" : ", ") + column_name(schema.columns[c].name) + " = ?";
        plan.bound.push_back(c);
      }
      if (sets.empty()) return {};
      for (std::size_t k = 0; k < schema.key_count; ++k) plan.bound.push_back(k);
      plan.sql = fmt::format("UPDATE {} SET {} WHERE {}", table_name(schema.name), sets, where);
      break;
    }
  }
  return plan;
}

template <typename Rows>
base::Result<std::int64_t> write_all(Connection& conn, const RelationSchema& schema, WriteKind kind,
                                     const std::vector<std::string>& columns, const Rows& rows,
                                     std::vector<std::size_t>* changed) {
  // Where each schema column comes from in the given rows (-1: not given).
  auto sources = column_sources(schema, kind, columns);
  if (!sources) return std::unexpected(sources.error());
  if (auto status = check_shape(schema, columns, rows); !status) return std::unexpected(status.error());
  const std::vector<int>& source = *sources;
  const WritePlan plan = write_plan(schema, kind, source);
  if (plan.sql.empty() || rows.count() == 0) return std::int64_t{0};
  // Noted before any row is written, whether or not a row turns out to
  // change: a needless stamp costs a reader a rebuild, a missed one a stale copy.
  conn.note_written(schema.name);
  // Prepared once for all rows rather than looked up by its text per row.
  auto prepared = conn.prepared(plan.sql);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* stmt = *prepared;

  static const Value null_value;
  std::int64_t written = 0;
  // Only cells of another type than the column's (an Int into a Float) need a new value.
  std::vector<typename Rows::Cell> converted(plan.bound.size());
  for (std::size_t r = 0; r < rows.count(); ++r) {
    if (rows.width(r) != columns.size())
      return base::fail("Row of {} values given for {} columns of '{}'", rows.width(r), columns.size(), schema.name);
    for (std::size_t p = 0; p < plan.bound.size(); ++p) {
      const Column& col = schema.columns[plan.bound[p]];
      const int from = source[plan.bound[p]];
      const int index = static_cast<int>(p + 1);
      base::Status bound;
      if (from < 0) {
        bound = conn.bind_borrowed(stmt, index, col.default_value ? *col.default_value : null_value);
      } else {
        const auto& cell = rows.cell(r, static_cast<std::size_t>(from));
        if (exact_type(col, cell)) {
          bound = conn.bind_borrowed(stmt, index, cell);
        } else {
          auto value = coerce_to_column(schema, col, cell);
          if (!value) {
            sqlite3_clear_bindings(stmt);
            return std::unexpected(value.error());
          }
          converted[p] = std::move(*value);
          bound = conn.bind_borrowed(stmt, index, converted[p]);
        }
      }
      if (!bound) {
        sqlite3_clear_bindings(stmt);
        return std::unexpected(bound.error());
      }
    }
    auto count = conn.run_write(stmt);
    if (!count) return std::unexpected(count.error());
    written += *count;
    if (changed && *count > 0) changed->push_back(r);
  }
  return written;
}

// Whether keys that SQLite finds equal are always the same value, cell
// for cell: true of texts, integers, Bools and bytes; not of Float keys
// (0.0 and -0.0) or untyped ones (1 and 1.0). A put updating the row of an
// equal key in place then stores what a replacement would.
bool keys_equal_only_when_same(const RelationSchema& schema) {
  for (std::size_t k = 0; k < schema.key_count; ++k)
    if (schema.columns[k].type == ColumnType::Float || schema.columns[k].type == ColumnType::Any) return false;
  return true;
}

// A put of borrowed cells as one INSERT ... SELECT from the cell table
// that updates the row of a key already present (or given earlier in the
// batch) with every other column: SQLite inserts the rows in cell order,
// so the last row of a key wins, as row by row. Not INSERT OR REPLACE: a
// replacement may have to undo the statement part-way (a key column is
// NOT NULL), so SQLite would copy every page the statement touches into a
// statement journal first, which made writes into indexed relations twice
// as slow as row by row. The cells have passed check_all; an Int into a
// Float column is the one conversion left, and the cell table makes it.
base::Result<std::int64_t> put_cell_batch(Connection& conn, const RelationSchema& schema,
                                          const std::vector<std::string>& columns, const CellRows& rows,
                                          const std::vector<int>& source) {
  static const Value null_value;
  CellBatch batch{.cells = rows.cells, .width = columns.size(), .int_as_float = std::vector<bool>(columns.size())};
  std::string names, selected, keys, updates;
  // Unlisted columns take their defaults as parameters ?2, ?3, ... (?1 is the batch).
  std::vector<const Value*> defaults;
  for (std::size_t c = 0; c < schema.columns.size(); ++c) {
    const Column& col = schema.columns[c];
    const std::string name = column_name(col.name);
    names += (c ? ", " : "") + name;
    if (c < schema.key_count) keys += (c ? ", " : "") + name;
    else updates += fmt::format("{}{} = excluded.{}", updates.empty() ? "" : ", ", name, name);
    if (c) selected += ", ";
    if (source[c] >= 0) {
      const auto from = static_cast<std::size_t>(source[c]);
      selected += fmt::format("c{}", from);
      if (col.type == ColumnType::Float) batch.int_as_float[from] = true;
    } else {
      defaults.push_back(col.default_value ? &*col.default_value : &null_value);
      selected += fmt::format("?{}", defaults.size() + 1);
    }
  }
  // OR FAIL: a failure stops the statement without undoing its rows (the
  // caller's transaction does that), so SQLite keeps no statement journal.
  // "WHERE true" tells SQLite's parser the ON CONFLICT is not a join's ON.
  const std::string sql =
      fmt::format("INSERT OR FAIL INTO {} ({}) SELECT {} FROM dl_cells(?1) WHERE true ON CONFLICT ({}) {}",
                  table_name(schema.name), names, selected, keys,
                  updates.empty() ? "DO NOTHING" : "DO UPDATE SET " + updates);
  auto prepared = conn.prepared(sql);
  if (!prepared) return std::unexpected(prepared.error());
  sqlite3_stmt* stmt = *prepared;
  if (int rc = sqlite3_bind_pointer(stmt, 1, &batch, kCellBatchPointer, nullptr); rc != SQLITE_OK)
    return std::unexpected(conn.last_error(rc));
  for (std::size_t p = 0; p < defaults.size(); ++p)
    if (auto bound = conn.bind_borrowed(stmt, static_cast<int>(p + 2), *defaults[p]); !bound) {
      sqlite3_clear_bindings(stmt);
      return std::unexpected(bound.error());
    }
  return conn.run_write(stmt);
}

}  // namespace

base::Status check_rows(const RelationSchema& schema, WriteKind kind, const std::vector<std::string>& columns,
                        const std::vector<Row>& rows) {
  return check_all(schema, kind, columns, ValueRows{rows});
}

base::Status check_cells(const RelationSchema& schema, WriteKind kind, const std::vector<std::string>& columns,
                         std::span<const CellRef> cells) {
  return check_all(schema, kind, columns, CellRows{cells, columns.size()});
}

base::Result<std::int64_t> write_rows(Connection& conn, const RelationSchema& schema, WriteKind kind,
                                      const std::vector<std::string>& columns, const std::vector<Row>& rows,
                                      std::vector<std::size_t>* changed) {
  return write_all(conn, schema, kind, columns, ValueRows{rows}, changed);
}

base::Result<std::int64_t> write_cells(Connection& conn, const RelationSchema& schema, WriteKind kind,
                                       const std::vector<std::string>& columns, std::span<const CellRef> cells,
                                       bool checked) {
  const CellRows rows{cells, columns.size()};
  if (kind != WriteKind::Put || columns.size() > kMaxCellColumns || !keys_equal_only_when_same(schema))
    return write_all(conn, schema, kind, columns, rows, nullptr);
  // Every check before the one statement, so a refused batch writes no row.
  if (!checked)
    if (auto status = check_all(schema, kind, columns, rows); !status) return std::unexpected(status.error());
  auto sources = column_sources(schema, kind, columns);
  if (!sources) return std::unexpected(sources.error());
  if (rows.count() == 0) return std::int64_t{0};
  conn.note_written(schema.name);
  return put_cell_batch(conn, schema, columns, rows, *sources);
}

}  // namespace datalog
