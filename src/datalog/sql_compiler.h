// Compiles one rule to a SQLite SELECT.
//
// Stored atoms become tables in FROM joined by equality conditions, every
// literal and parameter becomes a bound ?N parameter (so statements can be
// cached by their text), `in`/`is_in` lists are bound as one JSON parameter
// read through json_each, negation becomes NOT EXISTS, and aggregates run
// over the distinct bindings of all body variables. Output columns are
// named c0, c1, ... in head order.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "datalog/ast.h"
#include "datalog/storage.h"

namespace datalog {

struct SqlQuery {
  std::string sql;
  std::vector<Value> params;
  std::vector<bool> json_columns;  // columns holding collect() output as JSON text
  // Columns holding Bool values. SQLite keeps them as 0/1, so the reader
  // turns these columns' integers back into Bool.
  std::vector<bool> bool_columns;
};

struct CompileContext {
  const Catalog* catalog = nullptr;
  const Params* params = nullptr;
  // SQL table of each named rule (temp tables hold columns c0..cN).
  std::map<std::string, std::string> rule_tables;
  // Which head columns of each named rule hold Bool values.
  std::map<std::string, std::vector<bool>> rule_bool_columns;
  // Semi-naive evaluation: this body item reads `delta_table` instead.
  int delta_item = -1;
  std::string delta_table;
  // Parameters are numbered from param_base + 1 so several compiled rules
  // can share one statement.
  std::size_t param_base = 0;
};

base::Result<SqlQuery> compile_rule(const Rule& rule, const CompileContext& context);

// Evaluates an expression made only of literals, parameters, lists and
// negation (inline `<-` rows, defaults).
base::Result<Value> evaluate_constant(const Expr& expr, const Params& params);

}  // namespace datalog
