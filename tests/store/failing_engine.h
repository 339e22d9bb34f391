// A real in-memory engine behind a switch that makes chosen scripts, row
// imports or relation scans fail with a plain (not busy) error, for the paths where a write
// or read fails part-way. Transactions reach the real database.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "store/datalog_store.h"

namespace store_testing {

class FailingEngine final : public datalog_store::ScriptEngine {
 public:
  FailingEngine() {
    auto database = datalog::Database::open("mem");
    inner_ = datalog_store::database_engine(std::move(*database));
  }

  base::Result<datalog::QueryResult> run_script(std::string_view script, const datalog::Params& params,
                                                datalog::Mode mode) override {
    if (fail_script && fail_script(script)) return base::fail("{}", error_text);
    return inner_->run_script(script, params, mode);
  }
  base::Status import_rows(const std::string& relation, const std::vector<std::string>& headers,
                           const std::vector<datalog::Row>& rows) override {
    if (fail_import && fail_import(relation)) return base::fail("{}", error_text);
    return inner_->import_rows(relation, headers, rows);
  }
  base::Status scan_text_columns(const std::string& relation, const std::vector<std::string>& columns,
                                 const std::function<void(datalog::Database::ScannedTexts)>& row) override {
    if (fail_scan && fail_scan(relation)) return base::fail("{}", error_text);
    return inner_->scan_text_columns(relation, columns, row);
  }
  base::Status backup(const std::string& path) override { return inner_->backup(path); }
  datalog::Database* database() override { return inner_->database(); }

  std::function<bool(std::string_view)> fail_script;
  std::function<bool(std::string_view)> fail_import;
  std::function<bool(std::string_view)> fail_scan;  // by relation
  std::string error_text = "disk I/O error";

 private:
  std::shared_ptr<datalog_store::ScriptEngine> inner_;
};

// A store over a failing engine, its schema set up.
inline datalog_store::DatalogStore store_over(const std::shared_ptr<FailingEngine>& engine) {
  auto store = datalog_store::DatalogStore::with_engine(engine);
  store.ensure_schema(true);
  return store;
}

inline bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace store_testing
