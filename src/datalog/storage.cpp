// Catalog and row writes of stored relations.
#include "datalog/storage.h"

#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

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
    {"code_node", "name"}, {"code_node", "file_path"}, {"code_edge", "target"},
    {"doc_chunk", "doc_id"}, {"insight_link", "node_name"},
};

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

base::Result<Catalog> load_catalog(Connection& conn) {
  auto rows = conn.query(fmt::format("SELECT name, spec FROM {}", kCatalogTable), {});
  if (!rows) return std::unexpected(rows.error());
  Catalog catalog;
  for (const Row& row : *rows) {
    if (row.size() != 2 || !row[0].is_string() || !row[1].is_string()) continue;
    auto j = nlohmann::json::parse(row[1].as_string(), nullptr, false);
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
  if (auto status = conn.exec(sql); !status) return status;
  for (const IndexHint& hint : kIndexHints) {
    if (schema.name != hint.relation) continue;
    int column = schema.column_index(hint.column);
    if (column < 0 || static_cast<std::size_t>(column) < 1) continue;  // the first key column is indexed already
    std::string index = fmt::format("CREATE INDEX \"i:{}:{}\" ON {} ({})", hint.relation, hint.column,
                                    table_name(schema.name), column_name(hint.column));
    if (auto status = conn.exec(index); !status) return status;
  }
  auto inserted = conn.execute(fmt::format("INSERT INTO {} (name, spec) VALUES (?, ?)", kCatalogTable),
                               {Value(schema.name), Value(schema_to_json(schema))});
  if (!inserted) return std::unexpected(inserted.error());
  return {};
}

base::Status remove_relation(Connection& conn, const std::string& relation) {
  auto removed = conn.execute(fmt::format("DELETE FROM {} WHERE name = ?", kCatalogTable), {Value(relation)});
  if (!removed) return std::unexpected(removed.error());
  if (*removed == 0) return base::fail("Stored relation '{}' not found", relation);
  return conn.exec(fmt::format("DROP TABLE IF EXISTS {}", table_name(relation)));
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

}  // namespace

base::Status check_rows(const RelationSchema& schema, WriteKind kind, const std::vector<std::string>& columns,
                        const std::vector<Row>& rows) {
  auto sources = column_sources(schema, kind, columns);
  if (!sources) return std::unexpected(sources.error());
  const std::vector<int>& source = *sources;
  // Removals read only the keys; other cells are not written.
  std::size_t checked = kind == WriteKind::Remove ? schema.key_count : schema.columns.size();
  for (const Row& row : rows) {
    if (row.size() != columns.size())
      return base::fail("Row of {} values given for {} columns of '{}'", row.size(), columns.size(), schema.name);
    for (std::size_t c = 0; c < checked; ++c) {
      if (source[c] < 0) continue;
      const Column& col = schema.columns[c];
      const Value& cell = row[static_cast<std::size_t>(source[c])];
      bool exact = (col.type == ColumnType::String && cell.is_string()) ||
                   (col.type == ColumnType::Int && cell.is_int()) || (col.type == ColumnType::Float && cell.is_float());
      if (exact) continue;
      if (auto value = coerce_to_column(schema, col, cell); !value) return std::unexpected(value.error());
    }
  }
  return {};
}

base::Result<std::int64_t> write_rows(Connection& conn, const RelationSchema& schema, WriteKind kind,
                                      const std::vector<std::string>& columns, const std::vector<Row>& rows,
                                      std::vector<std::size_t>* changed) {
  // Where each schema column comes from in the given rows (-1: not given).
  auto sources = column_sources(schema, kind, columns);
  if (!sources) return std::unexpected(sources.error());
  const std::vector<int>& source = *sources;

  std::string sql;
  std::vector<std::size_t> bound;  // schema columns in parameter order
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
        bound.push_back(c);
      }
      sql = fmt::format("INSERT {}INTO {} ({}) VALUES ({})", kind == WriteKind::Put ? "OR REPLACE " : "",
                        table_name(schema.name), names, marks);
      break;
    }
    case WriteKind::Remove:
      sql = fmt::format("DELETE FROM {} WHERE {}", table_name(schema.name), where);
      for (std::size_t k = 0; k < schema.key_count; ++k) bound.push_back(k);
      break;
    case WriteKind::Update: {
      std::string sets;
      for (std::size_t c = schema.key_count; c < schema.columns.size(); ++c) {
        if (source[c] < 0) continue;
        sets += (sets.empty() ? "" : ", ") + column_name(schema.columns[c].name) + " = ?";
        bound.push_back(c);
      }
      if (sets.empty()) return std::int64_t{0};
      for (std::size_t k = 0; k < schema.key_count; ++k) bound.push_back(k);
      sql = fmt::format("UPDATE {} SET {} WHERE {}", table_name(schema.name), sets, where);
      break;
    }
  }

  std::int64_t written = 0;
  std::vector<const Value*> params(bound.size());
  std::vector<Value> converted(bound.size());  // only Int-into-Float cells need a new value
  for (const Row& row : rows) {
    if (row.size() != columns.size())
      return base::fail("Row of {} values given for {} columns of '{}'", row.size(), columns.size(), schema.name);
    for (std::size_t p = 0; p < bound.size(); ++p) {
      const Column& col = schema.columns[bound[p]];
      int from = source[bound[p]];
      if (from < 0) {
        converted[p] = col.default_value.value_or(Value());
        params[p] = &converted[p];
        continue;
      }
      const Value& cell = row[static_cast<std::size_t>(from)];
      bool exact = (col.type == ColumnType::String && cell.is_string()) ||
                   (col.type == ColumnType::Int && cell.is_int()) || (col.type == ColumnType::Float && cell.is_float());
      if (exact) {
        params[p] = &cell;
        continue;
      }
      auto value = coerce_to_column(schema, col, cell);
      if (!value) return std::unexpected(value.error());
      converted[p] = std::move(*value);
      params[p] = &converted[p];
    }
    auto count = conn.execute_refs(sql, params);
    if (!count) return std::unexpected(count.error());
    written += *count;
    if (changed && *count > 0) changed->push_back(static_cast<std::size_t>(&row - rows.data()));
  }
  return written;
}

}  // namespace datalog
