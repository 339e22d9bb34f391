// Sending scripts and row imports to the engine, waiting out a busy
// database: several processes write one file, and SQLite's own busy wait
// does not cover every case (a read transaction that must be upgraded, a
// checkpoint), so a busy failure is retried with a growing back-off.
#include "store/datalog_store.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>

#include "base/output.h"
#include "base/piece_slots.h"
#include "store/debug_dump.h"

namespace datalog_store {

namespace {

// When attempts fail at once, the sleeps run 25, 50, 100, 200, 400, 800 and 1600 ms, then 3000 ms
// each, since doubling 1600 gives 3200 and is cut to the ceiling. The seven short ones add up to
// 3175 ms, so the ninth long one ends at 30175 ms and the attempt after it is the last.
constexpr auto busy_deadline = std::chrono::seconds(30);
constexpr auto first_back_off = std::chrono::milliseconds(25);
constexpr auto back_off_ceiling = std::chrono::milliseconds(3000);

// The failure is told by its text alone, with case regarded, so a message that wraps one of these
// phrases in more words still counts as busy.
bool is_busy(const std::string& text) {
  return text.find("database is locked") != std::string::npos ||
         text.find("database table is locked") != std::string::npos ||
         text.find("SQLITE_BUSY") != std::string::npos;
}

// Runs `attempt` until it succeeds, fails for a reason other than a busy
// database, or the deadline has passed. The clock is read before each
// sleep, so a sleep begun just before the deadline is followed by one more
// attempt. Returns the last error's text on failure.
template <typename T, typename Attempt>
std::expected<T, std::string> with_busy_retry(RetryClock& clock, Attempt attempt,
                                              std::optional<std::chrono::steady_clock::time_point> bound = std::nullopt) {
  // Set once, so the time spent inside the attempts counts against it as well as the sleeps.
  auto deadline = clock.now() + busy_deadline;
  // A bound can only bring the deadline nearer: one of 5 seconds ends the retries after 5, one of
  // 60 still leaves 30. It does not interrupt an attempt that is running.
  if (bound && *bound < deadline) deadline = *bound;
  auto back_off = first_back_off;
  while (true) {
    auto result = attempt();
    // Only the outer result decides. A T that is itself a status or an optional comes back as a
    // success even when it holds a failure or nothing, and the scans below rely on that.
    if (result) return std::move(*result);
    std::string text = result.error().one_line();
    if (!is_busy(text) || clock.now() >= deadline) return std::unexpected(std::move(text));
    clock.sleep_for(back_off);
    back_off = std::min(back_off * 2, back_off_ceiling);
  }
}

// The value of an import that went well: a status carries none, and with_busy_retry needs a T to
// hand back.
struct Done {};

}  // namespace

base::Result<datalog::QueryResult> DatalogStore::run_script(std::string_view script, datalog::Mode mode) {
  auto result = with_busy_retry<datalog::QueryResult>(*clock_, [&] { return engine_->run_script(script, {}, mode); });
  if (!result) return base::fail("Datalog error: {}", result.error());
  return std::move(*result);
}

base::Result<std::int64_t> DatalogStore::row_count(const std::string& relation, const std::string& counting_script) {
  auto result =
      with_busy_retry<std::int64_t>(*clock_, [&] { return engine_->row_count(relation, counting_script); });
  if (!result) return base::fail("Datalog error: {}", result.error());
  return *result;
}

// An engine without a database answers false here. A scope held by another thread does not count,
// so the answer holds for the calling thread only.
bool DatalogStore::reads_side_by_side() const {
  const datalog::Database* database = engine_->database();
  return database != nullptr && !database->in_memory() && !database->scope_held_by_this_thread();
}

// An empty optional means there is no index to ask. It is a success, so it is neither retried nor
// turned into an error, and callers must tell it from an empty list.
base::Result<std::optional<std::vector<std::string>>> DatalogStore::ids_qualifying(std::string_view name) {
  auto result = with_busy_retry<std::optional<std::vector<std::string>>>(
      *clock_, [&] { return engine_->keys_qualifying("code_node", "name", name); });
  if (!result) return base::fail("Datalog error: {}", result.error());
  return std::move(*result);
}

base::Result<std::optional<std::vector<std::string>>> DatalogStore::names_of_other_case(
    const std::vector<std::string>& lower_names) {
  auto result = with_busy_retry<std::optional<std::vector<std::string>>>(
      *clock_, [&] { return engine_->case_variants("code_node", "name", lower_names); });
  if (!result) return base::fail("Datalog error: {}", result.error());
  return std::move(*result);
}

// Asks the database directly, so an engine without one has no labels. A missing "includes" counter
// gives none at all, while a missing "header_includes" counter only leaves `headers` empty.
base::Result<std::optional<HeadersLabels>> DatalogStore::headers_label() {
  datalog::Database* database = engine_->database();
  if (database == nullptr) return std::nullopt;
  auto counted = with_busy_retry<std::optional<std::int64_t>>(*clock_, [&] { return database->change_count("includes"); });
  if (!counted) return base::fail("Datalog error: {}", counted.error());
  // Two layers: the outer result says whether the read worked, the inner optional whether the
  // counter exists. Both must be checked before the double dereference below.
  if (!*counted) return std::nullopt;
  // (Both labels are read before anything they label is read.)
  auto headers = with_busy_retry<std::optional<std::int64_t>>(
      *clock_, [&] { return database->change_count("header_includes"); });
  if (!headers) return base::fail("Datalog error: {}", headers.error());
  auto stamp = with_busy_retry<std::string>(*clock_, [&] { return database->write_stamp({}); });
  // A store that keeps no write stamps yet has no id to tell it by.
  if (!stamp) return std::nullopt;
  // With the stamp "s1", an "includes" count of 7 and a "header_includes" count of 3, the labels
  // are "s1 7" and "s1 3". A move of the first counter alone leaves the second label as it was.
  HeadersLabels labels{fmt::format("{} {}", *stamp, **counted), ""};
  if (*headers) labels.headers = fmt::format("{} {}", *stamp, **headers);
  return labels;
}

base::Result<bool> DatalogStore::has_rows(const std::string& relation, const std::string& probe_script) {
  auto result = with_busy_retry<bool>(*clock_, [&] { return engine_->has_rows(relation, probe_script); });
  if (!result) return base::fail("Datalog error: {}", result.error());
  return *result;
}

base::Result<datalog::QueryResult> DatalogStore::run_script(std::string_view script, datalog::Mode mode,
                                                         datalog::RunOptions options) {
  if (!options.timeout) return run_script(script, mode);
  // Fixed before the first attempt, so all attempts and the sleeps between them share one time
  // limit instead of each starting it afresh.
  const auto bound = clock_->now() + *options.timeout;
  auto result = with_busy_retry<datalog::QueryResult>(
      *clock_,
      [&] {
        // Each attempt gets what is left of the bound, never less than a moment.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(bound - clock_->now());
        // With a timeout of 5000 ms, a busy failure after 1200 ms and a sleep of 25 ms, the next
        // attempt gets 3775 ms. A sleep can run past the bound and make `left` negative, hence the
        // floor of 1 ms.
        datalog::RunOptions attempt{std::max(left, std::chrono::milliseconds(1))};
        return engine_->run_bounded_script(script, {}, mode, attempt);
      },
      bound);
  if (!result) return base::fail("Datalog error: {}", result.error());
  return std::move(*result);
}

base::Result<datalog::QueryResult> DatalogStore::execute(std::string_view script) { return execute(script, {}); }

// Runs as Mutable whatever the script does; pure reads go through read_rows. The variable only has
// to be set, even to nothing, for a failed script to be dumped to stderr before the error is
// returned.
base::Result<datalog::QueryResult> DatalogStore::execute(std::string_view script, const datalog::Params& params) {
  auto result = with_busy_retry<datalog::QueryResult>(
      *clock_, [&] { return engine_->run_script(script, params, datalog::Mode::Mutable); });
  if (result) return std::move(*result);
  if (std::getenv("CV_DEBUG_DATALOG") != nullptr) base::write_stderr(debug_dump_text(result.error(), script));
  return base::fail("Datalog error: {}", result.error());
}

base::Status DatalogStore::import_rows(const std::string& relation, const std::vector<std::string>& headers,
                                       const std::vector<datalog::Row>& rows) {
  // A retry sends the whole batch again. As rows are upserted or removed by key, a repeat ends in
  // the same rows.
  auto result = with_busy_retry<Done>(*clock_, [&]() -> base::Result<Done> {
    if (auto status = engine_->import_rows(relation, headers, rows); !status) return std::unexpected(status.error());
    return Done{};
  });
  if (!result) return base::fail("Datalog import({}) error: {}", relation, result.error());
  return {};
}

// The cells are borrowed and every retry reads the same span, so the caller must keep the texts
// behind it alive and unchanged until this returns, which can take more than 30 seconds.
base::Status DatalogStore::import_cells(const std::string& relation, const std::vector<std::string>& headers,
                                        std::span<const datalog::CellRef> cells) {
  auto result = with_busy_retry<Done>(*clock_, [&]() -> base::Result<Done> {
    if (auto status = engine_->import_cells(relation, headers, cells); !status) return std::unexpected(status.error());
    return Done{};
  });
  if (!result) return base::fail("Datalog import({}) error: {}", relation, result.error());
  return {};
}

base::Result<std::vector<datalog::Row>> DatalogStore::read_rows(const std::string& script) {
  auto result = run_script(script, datalog::Mode::ReadOnly);
  // run_script has already put the "Datalog error" prefix on, so the error goes on as it is; the
  // overload below calls the engine itself and adds its own.
  if (!result) return std::unexpected(result.error());
  return std::move(result->rows);
}

base::Result<std::vector<datalog::Row>> DatalogStore::read_rows(const std::string& script,
                                                                const datalog::Params& params) {
  auto result = with_busy_retry<datalog::QueryResult>(
      *clock_, [&] { return engine_->run_script(script, params, datalog::Mode::ReadOnly); });
  if (!result) return base::fail("Datalog error: {}", result.error());
  return std::move(result->rows);
}

base::Result<std::string> DatalogStore::code_graph_stamp() {
  auto result = with_busy_retry<std::string>(*clock_, [&] { return engine_->write_stamp({"code_node", "code_edge"}); });
  if (!result) return base::fail("Datalog error: {}", result.error());
  return std::move(*result);
}

std::optional<std::filesystem::path> DatalogStore::database_file() const {
  const datalog::Database* database = engine_->database();
  if (database == nullptr || database->in_memory()) return std::nullopt;
  return std::filesystem::path(database->path());
}

base::Status DatalogStore::scan_nodes(const std::vector<std::string>& columns,
                                      const std::function<void(datalog::Database::ScannedTexts)>& row) {
  // The engine's scan needs the relation's key as first column. The test for an empty list must
  // come first, since front() on one is undefined.
  if (columns.empty() || columns.front() != "id") return base::fail("a node scan starts with the id");
  // A busy failure is retried only while no row has gone out: past that,
  // a second pass would hand the caller the rows again.
  bool delivered = false;
  auto counted = [&](datalog::Database::ScannedTexts cells) {
    delivered = true;
    row(cells);
  };
  // The outer error asks for a retry, the inner status ends the loop. A busy failure before the
  // first row is returned as the outer one and tried again; after 500 rows it travels inside a
  // success and is reported below.
  auto result = with_busy_retry<base::Status>(*clock_, [&]() -> base::Result<base::Status> {
    base::Status scanned = engine_->scan_text_columns("code_node", columns, counted);
    if (!scanned && !delivered) return std::unexpected(scanned.error());
    return scanned;
  });
  if (!result) return base::fail("Datalog error: {}", result.error());
  if (!*result) return base::fail("Datalog error: {}", result->error().one_line());
  return {};
}

// Retries by the same rule as scan_nodes, but does not check the columns itself.
base::Status DatalogStore::scan_cells(const std::string& relation, const std::vector<std::string>& columns,
                                      const std::function<void(datalog::Database::ScannedCells)>& row) {
  bool delivered = false;
  auto counted = [&](datalog::Database::ScannedCells cells) {
    delivered = true;
    row(cells);
  };
  auto result = with_busy_retry<base::Status>(*clock_, [&]() -> base::Result<base::Status> {
    base::Status scanned = engine_->scan_columns(relation, columns, counted);
    if (!scanned && !delivered) return std::unexpected(scanned.error());
    return scanned;
  });
  if (!result) return base::fail("Datalog error: {}", result.error());
  if (!*result) return base::fail("Datalog error: {}", result->error().one_line());
  return {};
}

base::Result<std::vector<std::size_t>> DatalogStore::scan_cells_in_pieces(
    const std::string& relation, const std::vector<std::string>& columns, std::size_t threads,
    const std::function<datalog::Database::PieceRows(std::size_t)>& begin_piece, std::int64_t* stored_rows) {
  // Each piece counts the rows stepped through on the thread that scans it.
  base::PieceSlots<std::int64_t> counts;
  auto counting = [&](std::size_t piece) -> datalog::Database::PieceRows {
    // Looked up once as the piece begins, so the row callback only follows the pointer. It points
    // into `counts`, so the callback must not outlive this call.
    std::int64_t* count = &counts.slot(piece);
    return [visit = begin_piece(piece), count](datalog::Database::ScannedCells cells) {
      ++*count;
      visit(cells);
    };
  };
  // Without a database this single 0 is the answer: the whole relation as one piece, under the
  // number passed to counting(0) below.
  base::Result<std::vector<std::size_t>> scanned = std::vector<std::size_t>{0};
  if (datalog::Database* database = engine_->database()) {
    // Rows have gone out by the time most failures show: no busy retry, the
    // connections' busy timeout waits a writer out.
    scanned = database->scan_columns_in_pieces(relation, columns, threads, counting);
    if (!scanned) return base::fail("Datalog error: {}", scanned.error().one_line());
  } else if (auto whole = scan_cells(relation, columns, counting(0)); !whole) {
    return std::unexpected(whole.error());
  }
  // Written only on success; null means the caller does not want the count. The 64-bit zero makes
  // the sum 64-bit too.
  if (stored_rows) *stored_rows = std::accumulate(counts.begin(), counts.end(), std::int64_t{0});
  return scanned;
}

}  // namespace datalog_store
