// Stored relations on SQLite: the catalog, one WITHOUT ROWID table per
// relation keyed by its key columns, and typed row writes.
//
// Tables have untyped columns (no affinity), so the text '5' never equals the
// integer 5; the engine itself checks each written value against the declared
// column type. Every function works on the caller's connection inside the
// caller's transaction.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "datalog/connection.h"
#include "datalog/value.h"

namespace datalog {

enum class ColumnType { Any, String, Int, Float, Bytes, Bool };

std::optional<ColumnType> column_type_from_name(const std::string& name);
const char* column_type_name(ColumnType type);

struct Column {
  std::string name;
  ColumnType type = ColumnType::Any;
  bool nullable = false;
  std::optional<Value> default_value;
};

struct RelationSchema {
  std::string name;
  std::vector<Column> columns;  // keys first
  std::size_t key_count = 0;

  // Index of the column, or -1.
  int column_index(const std::string& column) const;
};

using Catalog = std::map<std::string, RelationSchema>;

// SQL name of a relation's table, quoted.
std::string table_name(const std::string& relation);
// SQL name of a column, quoted.
std::string column_name(const std::string& column);

// Creates the catalog table when missing.
base::Status ensure_catalog(Connection& conn);
base::Result<Catalog> load_catalog(Connection& conn);
// The schema of a relation of the catalog; the error "Stored relation
// '{name}' not found" when there is none, the one text every caller gives.
base::Result<const RelationSchema*> stored_relation(const Catalog& catalog, const std::string& relation);

// The name as sqlite_schema holds it: without the double quotes the SQL
// text puts around a table's or an index's name.
std::string_view schema_name(std::string_view quoted);

base::Status create_relation(Connection& conn, const RelationSchema& schema);
// Whether the store holds the index of that name (quoted or bare).
base::Result<bool> index_present(Connection& conn, std::string_view name);
// The secondary indexes of a relation (on the columns its point queries
// look up). A bulk load into an empty relation drops them and builds them
// again afterwards: one sort is far cheaper than keeping them row by row.
base::Status drop_secondary_indexes(Connection& conn, const RelationSchema& schema);
// Those indexes as (quoted index name, column), for a reader that looks a
// value up through one by name.
std::vector<std::pair<std::string, std::string>> secondary_index_columns(const RelationSchema& schema);
// Whether any of them is missing (a read only).
base::Result<bool> secondary_index_missing(Connection& conn, const RelationSchema& schema);
// Creates those of the relation's secondary indexes that are missing (only
// the one on `only_column` when it is given).
base::Status ensure_secondary_indexes(Connection& conn, const RelationSchema& schema,
                                      std::string_view only_column = {});

// The index on the last part of a relation's qualified texts (see
// qualified_names.cpp), for the relations and columns its hints name:
// SQLite keeps it in every write; a bulk load leaves it in place, since it
// holds only the rows whose text holds "::". Created with the relation; a
// store made before it was kept lacks it until ensure_qualified_name_index.
base::Status ensure_qualified_name_index(Connection& conn, const RelationSchema& schema);
// Whether the hints give the relation that index and it is absent.
base::Result<bool> qualified_name_index_missing(Connection& conn, const RelationSchema& schema);
// The SQL expression of the index's key over `operand` (a column or a
// bound parameter).
std::string qualified_tail_sql(std::string_view operand);

// The index of the rows whose text holds a mark (see marked_texts.cpp), for
// the relations and columns its hints name: SQLite keeps it in every write;
// created with the relation; a store made before it was kept lacks it until
// ensure_marked_text_index.
base::Status ensure_marked_text_index(Connection& conn, const RelationSchema& schema);
base::Result<bool> marked_text_index_missing(Connection& conn, const RelationSchema& schema);

// The index of include nodes by the file name their text names (see
// include_names.cpp), for the relations its hints name: SQLite keeps it in
// every write; a bulk load leaves it in place, since it holds only the
// include nodes; created with the relation; a store made before it was
// kept lacks it until ensure_include_name_index.
base::Status ensure_include_name_index(Connection& conn, const RelationSchema& schema);
base::Result<bool> include_name_index_missing(Connection& conn, const RelationSchema& schema);

// The indexes that find the texts of a relation's column without regard to
// case (see case_variants.cpp), for the relations and columns its hints
// name: created with the relation, kept by SQLite in every write, dropped
// by a bulk load and built again at its end; a store made before they
// were kept lacks them until ensure_case_indexes.
base::Result<bool> case_indexes_missing(Connection& conn, const RelationSchema& schema);
base::Status ensure_case_indexes(Connection& conn, const RelationSchema& schema);
base::Status drop_case_indexes(Connection& conn, const RelationSchema& schema);

// The index of a relation's most frequent values (see frequent_values.cpp),
// for the relations its hints name: the rows of each value of `column`
// that at least `min_rows` rows held when it was built, with a covered
// column beside the value; and, built with it, a copy of those rows joined
// with the rows they point at (frequent_value_rows.cpp). SQLite keeps both
// in every write (the copy through triggers); a bulk load of either
// relation drops them (they would be kept up row by row) and the store
// builds them again once the load is done. Building yields how many values
// they list (0: neither).
base::Status drop_frequent_value_index(Connection& conn, const RelationSchema& schema);
base::Result<std::size_t> build_frequent_value_index(Connection& conn, const RelationSchema& schema,
                                                     std::size_t min_rows);

base::Status remove_relation(Connection& conn, const std::string& relation);

// The relation laid out again with `keys` as its key: its key columns in
// any order, and value columns that join the key (every old key column
// must stay, so no two rows fall together): its table is copied in the new key order and
// takes the old one's name, its secondary indexes are those of the new
// layout, and the catalog records it. Rows, names and columns are kept.
// Within the caller's transaction; a failure part-way is undone with it.
base::Status rekey_relation(Connection& conn, const RelationSchema& schema, const std::vector<std::string>& keys);

// The relation with one more value column, after its others: SQLite adds
// it to the table without rewriting a row (every stored row reads the
// column's default), and the catalog records it. The default must be a
// text or an integer. Within the caller's transaction.
base::Status add_value_column(Connection& conn, const RelationSchema& schema, const Column& column);

// Checks `value` against the column's type; an Int is accepted into a Float column.
base::Result<Value> coerce_to_column(const RelationSchema& schema, const Column& column, const Value& value);

enum class WriteKind { Put, Insert, Remove, Update };

// Runs every check write_rows makes (columns, keys, defaults, row shapes,
// cell types) without writing, so a caller can know a write will not be
// refused before it starts.
base::Status check_rows(const RelationSchema& schema, WriteKind kind, const std::vector<std::string>& columns,
                        const std::vector<Row>& rows);

// Writes rows whose cells are the listed columns (by name) of `schema`.
// Put fills unlisted value columns from their defaults; Remove needs only the
// keys (absent rows are fine); Update changes only the listed columns of rows
// that exist. Returns the number of rows written; `changed`, when given,
// receives the indexes of the rows that changed the relation (a removal or
// update of an absent key changes nothing).
base::Result<std::int64_t> write_rows(Connection& conn, const RelationSchema& schema, WriteKind kind,
                                      const std::vector<std::string>& columns, const std::vector<Row>& rows,
                                      std::vector<std::size_t>* changed = nullptr);

// check_rows and write_rows for borrowed cells laid out row after row
// (`cells.size()` a multiple of `columns.size()`): the same checks, types,
// error texts and stored rows, without an owned copy of any cell. A put
// into a relation keyed by texts, integers, Bools or bytes runs as one
// statement over all the rows (see cell_table.h), after every check;
// `checked` says check_cells has passed them already.
base::Status check_cells(const RelationSchema& schema, WriteKind kind, const std::vector<std::string>& columns,
                         std::span<const CellRef> cells);
base::Result<std::int64_t> write_cells(Connection& conn, const RelationSchema& schema, WriteKind kind,
                                       const std::vector<std::string>& columns, std::span<const CellRef> cells,
                                       bool checked = false);

}  // namespace datalog
