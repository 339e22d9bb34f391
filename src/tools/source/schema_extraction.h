// Finding database tables in ORM source without a database or the code
// graph: Drizzle table definitions, Prisma models, SQLAlchemy and Django
// model classes. Each extractor takes one file's text and appends to a list
// the caller owns, in file order.
//
// The expressions are compiled once per process; every function is pure
// and safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace handlers_schema {

struct SchemaTable {
  std::string name;
  std::string file;
  std::string kind;  // "drizzle", "prisma", "sqlalchemy" or "django"
  // "{name} | {type}" (Drizzle, Prisma); "{name} ({type})" or the bare
  // name (SQLAlchemy, Django).
  std::vector<std::string> columns;
  friend bool operator==(const SchemaTable&, const SchemaTable&) = default;
};

// The Python class being read by `extract_python_models`.
struct PendingModelClass {
  std::string class_name;
  std::string table_name;
  std::vector<std::string> columns;
  std::optional<std::string> kind;
  // The kind only guessed from a base whose name holds "Base" (SQLAlchemy's
  // declarative base): a Django model's AbstractBaseUser or a manager's
  // BaseUserManager holds it too, so what the body declares decides, and a
  // class whose body declares no column and no table name is no table.
  bool kind_guessed = false;
  size_t indentation = 0;
};

void extract_drizzle_tables(std::string_view content, std::string_view file, std::vector<SchemaTable>& tables);
void extract_prisma_models(std::string_view content, std::string_view file, std::vector<SchemaTable>& tables);
void extract_python_models(std::string_view content, std::string_view file, std::vector<SchemaTable>& tables);
// Appends the pending class when it has a kind that is more than a guess
// or declares a column or a table name; leaves none pending.
void finish_model_class(std::string_view file, std::optional<PendingModelClass>& pending,
                        std::vector<SchemaTable>& tables);

// The tables whose lower-cased name contains the lower-cased filter.
std::vector<SchemaTable> filtered_tables(const std::vector<SchemaTable>& tables, std::string_view filter);

}  // namespace handlers_schema
