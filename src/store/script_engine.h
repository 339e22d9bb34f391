// What the store needs of its Datalog engine, as a small interface so tests
// can put a fake in its place (an always-busy engine, a failing import), and
// the clock the busy retry waits on, replaceable for the same reason.
//
// The real engine (`database_engine`) wraps datalog::Database and is safe to
// call from several threads at once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "datalog/database.h"

namespace datalog_store {

class ScriptEngine {
 public:
  virtual ~ScriptEngine() = default;

  virtual base::Result<datalog::QueryResult> run_script(std::string_view script, const datalog::Params& params,
                                                        datalog::Mode mode) = 0;
  // run_script bounded in time (datalog::RunOptions). By default the bound
  // is dropped and run_script answers, so an engine that overrides only
  // that still sees every script.
  virtual base::Result<datalog::QueryResult> run_bounded_script(std::string_view script, const datalog::Params& params,
                                                                datalog::Mode mode, datalog::RunOptions options);
  // Upserts rows by key; a relation name with a leading "-" removes by key.
  virtual base::Status import_rows(const std::string& relation, const std::vector<std::string>& headers,
                                   const std::vector<datalog::Row>& rows) = 0;
  // import_rows for borrowed cells laid out row after row; by default the
  // cells are copied into rows and go through import_rows, so an engine
  // that overrides only that sees every write.
  virtual base::Status import_cells(const std::string& relation, const std::vector<std::string>& headers,
                                    std::span<const datalog::CellRef> cells);
  virtual base::Status backup(const std::string& path) = 0;
  // The same copy without flushing it to disk: for a copy read once and
  // dropped, never one published for later runs. By default `backup`.
  virtual base::Status unflushed_backup(const std::string& path) { return backup(path); }
  // Every row of a stored relation in key order, with the texts of
  // `columns` (see datalog::Database::scan_text_columns; the first column
  // must be the relation's key). By default a Datalog read of those
  // columns, handed out row by row, so an engine that overrides only
  // run_script sees it.
  virtual base::Status scan_text_columns(const std::string& relation, const std::vector<std::string>& columns,
                                         const std::function<void(datalog::Database::ScannedTexts)>& row);
  // The same rows with every cell (see datalog::Database::scan_columns); by
  // default from a Datalog read, as above.
  virtual base::Status scan_columns(const std::string& relation, const std::vector<std::string>& columns,
                                    const std::function<void(datalog::Database::ScannedCells)>& row);
  // The rows of a stored relation (see datalog::Database::row_count); by
  // default the first cell of `counting_script`, a Datalog count of them.
  virtual base::Result<std::int64_t> row_count(const std::string& relation, const std::string& counting_script);
  // Whether the relation holds any row (see datalog::Database::has_rows);
  // by default whether `probe_script` answers any row.
  virtual base::Result<bool> has_rows(const std::string& relation, const std::string& probe_script);
  // The keys of the rows whose `column` ends with "::" and `name`, through
  // the index on qualified texts (see datalog::Database::keys_qualifying);
  // none when there is no such index, which is all a fake has.
  virtual base::Result<std::optional<std::vector<std::string>>> keys_qualifying(const std::string& relation,
                                                                                const std::string& column,
                                                                                std::string_view name);
  // The texts a lookup without regard to case must fold beside those asked
  // (see datalog::Database::case_variants); none when the store has not
  // the indexes for it, which is all a fake has.
  virtual base::Result<std::optional<std::vector<std::string>>> case_variants(const std::string& relation,
                                                                              const std::string& column,
                                                                              const std::vector<std::string>& lower_texts);
  // The write stamp of the relations (see datalog::Database::write_stamp).
  // By default the engine keeps none and says so.
  virtual base::Result<std::string> write_stamp(const std::vector<std::string>& relations);
  // The database behind the engine, for transaction scopes; none for fakes.
  virtual datalog::Database* database() { return nullptr; }

 private:
  // The default scans' read: the named columns of every row.
  base::Result<datalog::QueryResult> read_columns(const std::string& relation, const std::vector<std::string>& columns);
};

std::shared_ptr<ScriptEngine> database_engine(std::unique_ptr<datalog::Database> database);

class RetryClock {
 public:
  virtual ~RetryClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
};

// The monotonic clock and a real sleep.
std::shared_ptr<RetryClock> steady_retry_clock();

}  // namespace datalog_store
