// Database::scan_columns_in_pieces: one key-ordered pass over a stored
// relation cut into pieces that several reader connections scan side by
// side.
//
// How many rows lie between two keys cannot be known without reading them
// (the tables keep no statistics), so the pieces are cut while the scan
// runs: a thread with nothing to scan waits, and the next thread that looks
// up from its rows cuts its own piece in two at a key about halfway between
// the row it is at and the top of its piece, keeps the lower part and hands
// the upper one over. A piece cut too unevenly is soon cut again, so every
// thread stays busy until the end whatever the keys look like.
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <latch>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "datalog/connection.h"
#include "datalog/database.h"
#include "datalog/scanned_cell_read.h"
#include "datalog/scans_pause.h"
#include "datalog/storage.h"

namespace datalog {
namespace {

// Rows a scanning thread reads between two looks at whether another one
// waits for work.
constexpr std::size_t kRowsBetweenLooks = 256;

// A key strictly between `low` and `high`, about halfway in byte order
// where they first differ; none when `low` is not below `high` or no such
// key is found within eight bytes of that place.
std::optional<std::string> key_between(std::string_view low, std::string_view high) {
  if (!(low < high)) return std::nullopt;
  std::size_t common = 0;
  while (common < low.size() && common < high.size() && low[common] == high[common]) ++common;
  auto word_at = [common](std::string_view text) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i)
      word = (word << 8) | (common + i < text.size() ? static_cast<unsigned char>(text[common + i]) : 0u);
    return word;
  };
  const std::uint64_t below = word_at(low);
  const std::uint64_t above = word_at(high);
  if (above <= below + 1) return std::nullopt;
  const std::uint64_t middle = below + (above - below) / 2;
  std::string key(high.substr(0, common));
  for (int shift = 56; shift >= 0; shift -= 8) key.push_back(static_cast<char>((middle >> shift) & 0xff));
  while (key.size() > common + 1 && key.back() == '\0' && std::string_view(key).substr(0, key.size() - 1) > low)
    key.pop_back();
  if (!(low < key && key < high)) return std::nullopt;
  return key;
}

// Where a key cell lies against a text bound in SQLite's order of values:
// NULL and numbers below every text, blobs above.
bool key_below(sqlite3_stmt* stmt, int at, std::string_view bound) {
  switch (sqlite3_column_type(stmt, at)) {
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, at));
      return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, at))) < bound;
    }
    case SQLITE_BLOB: return false;
    default: return true;
  }
}

struct Piece {
  std::size_t number = 0;
  std::optional<std::string> low;   // none: open below
  std::optional<std::string> high;  // none: open above
};

struct Pieces {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Piece> waiting;
  std::size_t scanning = 0;  // pieces being scanned now
  std::size_t idle = 0;      // threads waiting for a piece
  std::atomic<bool> someone_idle{false};
  std::size_t next_number = 1;
  std::vector<std::pair<std::string, std::size_t>> cut_at;  // (low, number) of every piece but the first
  std::optional<base::Error> failure;
};

}  // namespace

base::Result<std::vector<std::size_t>> Database::scan_columns_in_pieces(
    const std::string& relation, const std::vector<std::string>& columns, std::size_t threads,
    const std::function<PieceRows(std::size_t)>& begin_piece) {
  if (in_memory_ || reads_nest() || threads <= 1) {
    const PieceRows rows = begin_piece(0);
    if (auto scanned = scan_columns(relation, columns, rows); !scanned) return std::unexpected(scanned.error());
    return std::vector<std::size_t>{0};
  }
  // The top key cuts the last piece, whose top is open: a row written
  // above it meanwhile still lands in that piece.
  auto top = on_reading_connection([&](Connection& conn) -> base::Result<std::optional<std::string>> {
    auto schema = stored_schema(conn, relation);
    if (!schema) return std::unexpected(schema.error());
    if ((*schema)->key_count == 0) return base::fail("A scan of '{}' in pieces needs a key", relation);
    const std::string key = column_name((*schema)->columns[0].name);
    auto rows = conn.query(fmt::format("SELECT {} FROM {} ORDER BY {} DESC LIMIT 1", key, table_name(relation), key), {});
    if (!rows) return std::unexpected(rows.error());
    if (rows->empty() || !rows->front().front().is_string()) return std::optional<std::string>();
    return std::optional<std::string>(rows->front().front().as_string());
  });
  if (!top) return std::unexpected(top.error());

  Pieces pieces;
  pieces.waiting.push_back({0, std::nullopt, std::nullopt});
  // The pieces scanned on other threads pause as this thread's scans do.
  const ScanPause* pause = current_scan_pause();
  const int key_at = static_cast<int>(columns.size());

  // Steps through one piece on `conn`, cutting it when another thread waits;
  // the thread's rows are counted for its pauses across its pieces.
  auto scan_piece = [&](Connection& conn, Piece piece, ScanPausePoint& pause_point) -> base::Status {
    const bool lower = piece.low.has_value();
    const bool upper = piece.high.has_value();
    auto sql = scan_statement(conn, relation, columns, true, lower, upper);
    if (!sql) return std::unexpected(sql.error());
    auto stmt = conn.prepared(*sql);
    if (!stmt) return std::unexpected(stmt.error());
    // Bound without a copy: the values live until the statement is reset.
    std::vector<Value> bounds;
    for (const auto* bound : {&piece.low, &piece.high})
      if (bound->has_value()) bounds.emplace_back(**bound);
    for (std::size_t at = 0; at < bounds.size(); ++at)
      if (auto bound = conn.bind_borrowed(*stmt, static_cast<int>(at + 1), bounds[at]); !bound) return bound;
    const PieceRows rows = begin_piece(piece.number);
    std::vector<ScannedCell> cells(columns.size());
    std::size_t since_look = 0;
    int code;
    while ((code = sqlite3_step(*stmt)) == SQLITE_ROW) {
      // The top may have come down since the statement began.
      if (piece.high && !key_below(*stmt, key_at, *piece.high)) break;
      for (std::size_t i = 0; i < cells.size(); ++i) read_scanned_cell(*stmt, static_cast<int>(i), cells[i]);
      rows(cells);
      pause_point.row();
      if (++since_look < kRowsBetweenLooks || !pieces.someone_idle.load(std::memory_order_relaxed)) continue;
      since_look = 0;
      if (sqlite3_column_type(*stmt, key_at) != SQLITE_TEXT) continue;
      const std::string_view key(reinterpret_cast<const char*>(sqlite3_column_text(*stmt, key_at)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(*stmt, key_at)));
      std::lock_guard lock(pieces.mutex);
      if (pieces.idle <= pieces.waiting.size()) continue;
      const std::optional<std::string>& limit = piece.high ? piece.high : *top;
      if (!limit) continue;
      auto cut = key_between(key, *limit);
      if (!cut) continue;
      const std::size_t number = pieces.next_number++;
      pieces.waiting.push_back({number, *cut, piece.high});
      pieces.cut_at.emplace_back(*cut, number);
      piece.high = std::move(*cut);
      pieces.someone_idle.store(pieces.idle > pieces.waiting.size(), std::memory_order_relaxed);
      pieces.changed.notify_one();
    }
    base::Status status;
    if (code != SQLITE_DONE && code != SQLITE_ROW) status = std::unexpected(conn.last_error(code));
    sqlite3_reset(*stmt);
    return status;
  };

  const std::size_t count = std::max<std::size_t>(threads, 1);
  std::latch begun(static_cast<std::ptrdiff_t>(count));
  auto work = [&] {
    const ScansPause pausing(pause);
    ScanPausePoint pause_point;
    auto conn = take_reader();
    base::Status ready = conn ? conn->exec("BEGIN") : base::fail("could not open a reader connection on {}", path_);
    // Reading the schema version starts the read transaction: every
    // thread's snapshot is taken before any of them scans.
    if (ready) {
      auto catalog = catalog_for(*conn);
      if (!catalog) ready = std::unexpected(catalog.error());
    }
    // Every thread counts as waiting from the start, so the first look up
    // from the first piece already cuts it for them.
    {
      std::lock_guard lock(pieces.mutex);
      ++pieces.idle;
      pieces.someone_idle.store(true, std::memory_order_relaxed);
    }
    begun.arrive_and_wait();
    for (bool first = true;; first = false) {
      std::unique_lock lock(pieces.mutex);
      if (!ready && !pieces.failure) pieces.failure = ready.error();
      if (!first) {
        ++pieces.idle;
        pieces.someone_idle.store(true, std::memory_order_relaxed);
      }
      pieces.changed.wait(lock, [&] { return pieces.failure || !pieces.waiting.empty() || pieces.scanning == 0; });
      --pieces.idle;
      if (pieces.failure || pieces.waiting.empty()) break;
      Piece piece = std::move(pieces.waiting.front());
      pieces.waiting.pop_front();
      pieces.someone_idle.store(pieces.idle > pieces.waiting.size(), std::memory_order_relaxed);
      ++pieces.scanning;
      lock.unlock();
      base::Status scanned = scan_piece(*conn, std::move(piece), pause_point);
      lock.lock();
      --pieces.scanning;
      if (!scanned && !pieces.failure) pieces.failure = scanned.error();
      pieces.changed.notify_all();
    }
    pieces.changed.notify_all();
    if (conn) {
      (void)conn->exec(ready ? "COMMIT" : "ROLLBACK");
      return_reader(std::move(conn));
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < count; ++i) helpers.emplace_back(work);
    work();
  }
  if (pieces.failure) return std::unexpected(*pieces.failure);
  std::sort(pieces.cut_at.begin(), pieces.cut_at.end());
  std::vector<std::size_t> order{0};
  for (const auto& [low, number] : pieces.cut_at) order.push_back(number);
  return order;
}

}  // namespace datalog
