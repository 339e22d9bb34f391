// Runs a parsed script on one connection inside the caller's transaction.
//
// Named rules are materialised into TEMP tables stratum by stratum
// (recursive components by semi-naive iteration); the entry rule `?` is one
// SELECT whose rows are returned, or written by the block's write operation.
#pragma once

#include <chrono>
#include <optional>

#include "base/error.h"
#include "datalog/analyser.h"
#include "datalog/ast.h"
#include "datalog/connection.h"
#include "datalog/storage.h"

namespace datalog {

class Executor {
 public:
  Executor(Connection& conn, Catalog catalog, const Params& params,
           std::optional<std::chrono::steady_clock::time_point> deadline);
  ~Executor();

  base::Result<QueryResult> run(const Script& script);
  // True when the script created or removed relations.
  bool catalog_changed() const { return catalog_changed_; }

 private:
  base::Result<QueryResult> block(const Block& block);
  base::Result<QueryResult> system_op(const SystemOp& op);
  base::Result<RelationSchema> schema_from_spec(const WriteOp& op);
  base::Status materialise(const Program& program, const Stratum& stratum);
  base::Status create_rule_table(const std::string& table, std::size_t arity);
  base::Result<std::vector<Row>> constant_rows(const Rule& rule);
  base::Status infer_bool_columns(const Program& program, const Stratum& stratum);
  base::Result<QueryResult> entry(const Block& block, const Program& program, bool for_write);
  base::Result<QueryResult> write(const Block& block, const QueryResult& rows);
  base::Status check_deadline() const;

  Connection& conn_;
  Catalog catalog_;
  const Params& params_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::map<std::string, std::string> rule_tables_;
  std::map<std::string, std::vector<bool>> rule_bool_columns_;
  std::vector<std::string> temp_tables_;
  bool catalog_changed_ = false;
};

// The result of a schema change (`:create`, `::remove`): one "status" column
// holding "OK". Row writes return the rows they changed instead.
QueryResult ok_result();

}  // namespace datalog
