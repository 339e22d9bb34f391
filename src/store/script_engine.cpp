// The real engine and clock behind the store's replaceable interfaces.
#include "store/script_engine.h"

#include <thread>

#include <fmt/format.h>

namespace datalog_store {

namespace {

// Connects the store to a datalog database and to the system's steady clock. The database engine
// owns its database and forwards each call to it. The ScriptEngine bodies further down are what an
// engine gets when it does not override them: counts, probes, scans and cell imports are rebuilt
// from run_script and import_rows, and what cannot be rebuilt is answered with an empty optional
// or an error. Two factories at the end hand out the engine and the clock through their
// interfaces.
class DatabaseEngine final : public ScriptEngine {
 public:
  explicit DatabaseEngine(std::unique_ptr<datalog::Database> database) : database_(std::move(database)) {}

  base::Result<datalog::QueryResult> run_script(std::string_view script, const datalog::Params& params,
                                                datalog::Mode mode) override {
    return database_->run_script(script, params, mode);
  }
  base::Result<datalog::QueryResult> run_bounded_script(std::string_view script, const datalog::Params& params,
                                                        datalog::Mode mode, datalog::RunOptions options) override {
    return database_->run_script(script, params, mode, options);
  }
  base::Status import_rows(const std::string& relation, const std::vector<std::string>& headers,
                           const std::vector<datalog::Row>& rows) override {
    return database_->import_rows(relation, headers, rows);
  }
  base::Status import_cells(const std::string& relation, const std::vector<std::string>& headers,
                            std::span<const datalog::CellRef> cells) override {
    return database_->import_cells(relation, headers, cells);
  }
  base::Status backup(const std::string& path) override { return database_->backup(path); }
  base::Status unflushed_backup(const std::string& path) override { return database_->backup(path, false); }
  base::Status scan_text_columns(const std::string& relation, const std::vector<std::string>& columns,
                                 const std::function<void(datalog::Database::ScannedTexts)>& row) override {
    return database_->scan_text_columns(relation, columns, row);
  }
  base::Status scan_columns(const std::string& relation, const std::vector<std::string>& columns,
                            const std::function<void(datalog::Database::ScannedCells)>& row) override {
    return database_->scan_columns(relation, columns, row);
  }
  base::Result<std::string> write_stamp(const std::vector<std::string>& relations) override {
    return database_->write_stamp(relations);
  }
  // The unnamed argument is the counting script, needed only by engines that count through a
  // query; here the relation's name is enough.
  base::Result<std::int64_t> row_count(const std::string& relation, const std::string&) override {
    return database_->row_count(relation);
  }
  base::Result<bool> has_rows(const std::string& relation, const std::string&) override {
    return database_->has_rows(relation);
  }
  base::Result<std::optional<std::vector<std::string>>> keys_qualifying(const std::string& relation,
                                                                        const std::string& column,
                                                                        std::string_view name) override {
    return database_->keys_qualifying(relation, column, name);
  }
  base::Result<std::optional<std::vector<std::string>>> case_variants(
      const std::string& relation, const std::string& column, const std::vector<std::string>& lower_texts) override {
    return database_->case_variants(relation, column, lower_texts);
  }
  // The engine keeps ownership, so the pointer must not be used after the engine is gone.
  datalog::Database* database() override { return database_.get(); }

 private:
  std::unique_ptr<datalog::Database> database_;
};

// The steady clock never runs backwards, so a change of the system's time cannot stretch or
// shorten a wait measured with it. Sleeping blocks the calling thread.
class SteadyRetryClock final : public RetryClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

// The options are dropped: an engine that does not override this runs the script just as
// run_script does.
base::Result<datalog::QueryResult> ScriptEngine::run_bounded_script(std::string_view script,
                                                                   const datalog::Params& params, datalog::Mode mode,
                                                                   datalog::RunOptions /*options*/) {
  return run_script(script, params, mode);
}

base::Result<std::int64_t> ScriptEngine::row_count(const std::string& /*relation*/,
                                                   const std::string& counting_script) {
  auto counted = run_script(counting_script, {}, datalog::Mode::ReadOnly);
  if (!counted) return std::unexpected(counted.error());
  // A result without a row or cell, or whose first cell is not an integer, counts as 0; only a
  // failed script is an error.
  if (counted->rows.empty() || counted->rows.front().empty() || !counted->rows.front()[0].is_int()) return 0;
  return counted->rows.front()[0].as_int();
}

// Succeeds without a list, which differs from an empty list: nothing was looked up, so a caller
// must not take it for "no key matches".
base::Result<std::optional<std::vector<std::string>>> ScriptEngine::keys_qualifying(const std::string&,
                                                                                    const std::string&,
                                                                                    std::string_view) {
  return std::nullopt;
}

// No list here either means that no search was made, not that there are no variants.
base::Result<std::optional<std::vector<std::string>>> ScriptEngine::case_variants(const std::string&, const std::string&,
                                                                                  const std::vector<std::string>&) {
  return std::nullopt;
}

// One returned row means true, whatever it holds. The probe must therefore give no row for an
// empty relation; a count would not do, as its row holding 0 would still answer true.
base::Result<bool> ScriptEngine::has_rows(const std::string& /*relation*/, const std::string& probe_script) {
  auto probed = run_script(probe_script, {}, datalog::Mode::ReadOnly);
  if (!probed) return std::unexpected(probed.error());
  return !probed->rows.empty();
}

// An error rather than an empty string, since two empty stamps would compare as equal.
base::Result<std::string> ScriptEngine::write_stamp(const std::vector<std::string>& /*relations*/) {
  return base::fail("write stamps are not kept by this engine");
}

// The cells lie row after row. With 3 headers, 6 cells make 2 rows and cells[4] lands in the
// second column of the second row; 7 cells are refused before anything is imported.
base::Status ScriptEngine::import_cells(const std::string& relation, const std::vector<std::string>& headers,
                                        std::span<const datalog::CellRef> cells) {
  const std::size_t width = headers.size();
  // The zero test must come first, because a remainder by zero is undefined.
  if (width == 0 || cells.size() % width != 0)
    return base::fail("{} values do not fill rows of {} columns of '{}'", cells.size(), width, relation);
  // All rows are built before the single import_rows call, so they stand in memory beside the
  // caller's cells.
  std::vector<datalog::Row> rows;
  rows.reserve(cells.size() / width);
  for (std::size_t at = 0; at < cells.size(); at += width) {
    datalog::Row row;
    row.reserve(width);
    for (std::size_t i = 0; i < width; ++i) row.push_back(cells[at + i].to_value());
    rows.push_back(std::move(row));
  }
  return import_rows(relation, headers, rows);
}

// Columns "id" and "name" of code_node become ?[id, name] := *code_node{id, name}. The names go in
// as they are, so they must be valid in a script. The whole result is read into memory before a
// scan hands out its first row.
base::Result<datalog::QueryResult> ScriptEngine::read_columns(const std::string& relation,
                                                               const std::vector<std::string>& columns) {
  if (columns.empty()) return base::fail("A scan of '{}' names no column", relation);
  std::string listed;
  for (const std::string& column : columns) listed += (listed.empty() ? "" : ", ") + column;
  // A read's rows are in the order of its columns, the first one first.
  return run_script(fmt::format("?[{0}] := *{1}{{{0}}}", listed, relation), {}, datalog::Mode::ReadOnly);
}

base::Status ScriptEngine::scan_text_columns(const std::string& relation, const std::vector<std::string>& columns,
                                             const std::function<void(datalog::Database::ScannedTexts)>& row) {
  auto read = read_columns(relation, columns);
  if (!read) return std::unexpected(read.error());
  // One buffer serves all rows and its views point into the rows read, so the callback must copy
  // any text it wants to keep.
  std::vector<std::optional<std::string_view>> texts(columns.size());
  for (const datalog::Row& cells : read->rows) {
    // A cell that is missing or not a string becomes an empty optional; without the reset, the
    // previous row's text would show in its place.
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (i < cells.size() && cells[i].is_string()) texts[i].emplace(cells[i].as_string());
      else texts[i].reset();
    row(texts);
  }
  return {};
}

base::Status ScriptEngine::scan_columns(const std::string& relation, const std::vector<std::string>& columns,
                                        const std::function<void(datalog::Database::ScannedCells)>& row) {
  auto read = read_columns(relation, columns);
  if (!read) return std::unexpected(read.error());
  std::vector<datalog::ScannedCell> cells(columns.size());
  for (const datalog::Row& values : read->rows) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Both halves are cleared because the buffer is reused. A string then fills only text and
      // any other value fills only value, so a cell never carries both; columns beyond a short row
      // stay cleared.
      cells[i].text.reset();
      cells[i].value = datalog::Value();
      if (i >= values.size()) continue;
      if (values[i].is_string()) cells[i].text.emplace(values[i].as_string());
      else cells[i].value = values[i];
    }
    row(cells);
  }
  return {};
}

// The database moves into the engine and is destroyed with it, once the last shared pointer is
// released.
std::shared_ptr<ScriptEngine> database_engine(std::unique_ptr<datalog::Database> database) {
  return std::make_shared<DatabaseEngine>(std::move(database));
}

std::shared_ptr<RetryClock> steady_retry_clock() {
  // Made on the first call, which the language keeps to one thread, then shared by all callers;
  // the clock holds no state of its own.
  static auto clock = std::make_shared<SteadyRetryClock>();
  return clock;
}

}  // namespace datalog_store
