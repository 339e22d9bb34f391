// Counts the store's page reads and writes in this process: a shim over
// SQLite's default file system, installed as the new default before any
// store is opened. The time of an edit on a large tree is mostly pages
// read from a busy disk, so the count tells whether a change cut the work
// or only the noise moved; the page numbers of the main file, mapped to
// their tables and indexes afterwards (SQLite's dbstat), say where.
//
// Reads of one thread are left out (the bench's own polling of the graph),
// and so are the reads of a thread that writes the main file (the WAL
// copier: its work is not on the edit's way).
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace page_count {

// One read that found its page out of the system's cache and waited
// (CVN_BENCH_COLD_READ_MS): when it began, for how long, which page and of
// what kind (the B-tree page's first byte: 2 index interior, 5 table
// interior, 10 index leaf, 13 table leaf), and the statement that made it.
struct ColdRead {
  std::chrono::steady_clock::time_point began;
  std::chrono::microseconds waited{0};
  // The real read after the wait: a busy disk of this machine adds its
  // own time, which a later reader of the page waits for too.
  std::chrono::microseconds read{0};
  std::uint32_t page = 0;
  unsigned char kind = 0;
  int thread = 0;
  std::string statement;
};

struct ThreadPages {
  // The statement running on the thread (SQLite's trace), and the main
  // file's reads of each: which step of a write reads what.
  std::string statement;
  std::map<std::string, std::uint64_t> reads_by_statement;
  // The time each statement ran (SQLite's profile), in nanoseconds.
  std::map<std::string, std::uint64_t> ns_by_statement;
  std::uint64_t db_reads = 0;
  std::uint64_t wal_reads = 0;
  std::uint64_t wal_writes = 0;
  bool writes_main_file = false;
  // In the order threads were first seen, to tell them apart in a list.
  int ordinal = 0;
  // Each page read and the statement that read it.
  std::vector<std::pair<std::uint32_t, std::string>> db_pages;
  std::vector<ColdRead> cold;
};

// Pages of one edit, the threads that write the main file left out.
struct EditPages {
  std::uint64_t db_reads = 0;
  // Of those, the reads of the threads that wrote WAL frames meanwhile:
  // the edit's own write, apart from readers running beside it.
  std::uint64_t writer_db_reads = 0;
  std::uint64_t wal_reads = 0;
  std::uint64_t wal_writes = 0;
  // Each page read and the statement that read it.
  std::vector<std::pair<std::uint32_t, std::string>> db_pages;
  std::map<std::string, std::uint64_t> reads_by_statement;
  // The time of each statement of the writing threads: where the write's
  // own time went, statement by statement.
  std::map<std::string, std::uint64_t> writer_ns_by_statement;
  // The cold reads of every counted thread, and whether each was made by a
  // writing thread (the same order).
  std::vector<ColdRead> cold;
  std::vector<bool> cold_by_writer;
};

namespace detail {

// One page's simulated read: when its delay ends, and whether the real
// read behind it has returned.
struct ColdFlight {
  std::chrono::steady_clock::time_point until;
  bool done = false;
};

struct State {
  sqlite3_vfs* base = nullptr;
  sqlite3_vfs shim{};
  std::thread::id ignored;
  std::mutex mutex;
  std::unordered_map<std::thread::id, ThreadPages> threads;
  // The main files opened through the shim, for evict_store_pages.
  std::set<std::string> main_files;
  // Cold reads under way, by file (inode) and offset: a later read of the
  // same page waits for the first one's end, its delay and its real read
  // both, as the kernel's locked page makes it wait for a read already at
  // the disk; it is not charged a delay of its own. The entry goes when
  // the real read returns: from then on the page cache decides.
  std::mutex cold_mutex;
  std::condition_variable cold_read_done;
  std::map<std::pair<std::uint64_t, sqlite3_int64>, std::shared_ptr<ColdFlight>> cold_under_way;
  // Cold reads wait only between slow_cold_reads(true) and (false): the
  // store's opening and the bench's putting back of files are not timed.
  std::atomic<bool> cold_reads_slow{false};
};

inline State& state() {
  static State s;
  return s;
}

struct File {
  sqlite3_file head;  // must be first: SQLite hands back this pointer
  sqlite3_file* real;
  bool main_db;
  bool wal;
  // The main file opened again, to ask the system whether a page is in
  // its cache (see cold_read_delay); -1 when not asked.
  int probe_fd;
};

// CVN_BENCH_COLD_READ_MS=N: a read of a main file's page that the system's
// page cache does not hold waits N ms before it is made, as on a disk
// others' builds keep saturated (a quiet disk of this machine serves a
// cold page in a fraction of a millisecond, which hides what a busy one
// does to the reads made one after the other). Reads side by side wait
// side by side, as requests queued together on a busy disk do.
inline std::chrono::microseconds cold_read_delay() {
  static const std::chrono::microseconds delay = [] {
    const char* text = std::getenv("CVN_BENCH_COLD_READ_MS");
    return std::chrono::microseconds(text != nullptr ? static_cast<long>(std::strtod(text, nullptr) * 1000) : 0);
  }();
  return delay;
}

// Whether every system page of [offset, offset + amount) is in the page cache.
inline bool resident(int fd, sqlite3_int64 offset, int amount) {
  static const long system_page = ::sysconf(_SC_PAGESIZE);
  const sqlite3_int64 start = offset - offset % system_page;
  const std::size_t length = static_cast<std::size_t>(offset + amount - start);
  void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, start);
  if (mapped == MAP_FAILED) return true;
  std::vector<unsigned char> pages((length + system_page - 1) / system_page);
  const bool asked = ::mincore(mapped, length, pages.data()) == 0;
  ::munmap(mapped, length);
  return !asked || std::all_of(pages.begin(), pages.end(), [](unsigned char page) { return (page & 1) != 0; });
}

inline sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

template <typename Note>
void note(Note&& change) {
  State& s = state();
  if (std::this_thread::get_id() == s.ignored) return;
  std::lock_guard lock(s.mutex);
  auto [at, fresh] = s.threads.try_emplace(std::this_thread::get_id());
  if (fresh) at->second.ordinal = static_cast<int>(s.threads.size());
  change(at->second);
}

// A read's place in the simulated disk's queue for one page. The first
// reader of a page not in the cache leads: it waits the delay, makes the
// real read, then finish() lets the page's later readers go. A later
// reader follows: it waits until that finish(), however late, and is
// charged only that remainder.
class ColdTicket {
 public:
  using Key = std::pair<std::uint64_t, sqlite3_int64>;
  ColdTicket() = default;
  ColdTicket(Key key, std::shared_ptr<ColdFlight> flight, bool leads)
      : key_(key), flight_(std::move(flight)), leads_(leads) {}
  ColdTicket(ColdTicket&& other) noexcept
      : key_(other.key_), flight_(std::move(other.flight_)), leads_(std::exchange(other.leads_, false)) {}
  ColdTicket& operator=(ColdTicket&& other) noexcept {
    if (this != &other) {
      finish();
      key_ = other.key_;
      flight_ = std::move(other.flight_);
      leads_ = std::exchange(other.leads_, false);
    }
    return *this;
  }
  ColdTicket(const ColdTicket&) = delete;
  ~ColdTicket() { finish(); }

  // Whether the read waits at all (false: the page turned out cached).
  bool charged() const { return flight_ != nullptr; }
  bool leads() const { return leads_; }

  // Blocks for this read's share of the simulated disk; returns how long.
  std::chrono::microseconds wait() {
    const auto now = std::chrono::steady_clock::now();
    if (flight_ == nullptr) return {};
    if (leads_) {
      std::this_thread::sleep_until(flight_->until);
    } else {
      State& s = state();
      std::unique_lock lock(s.cold_mutex);
      s.cold_read_done.wait(lock, [&] { return flight_->done; });
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - now);
  }

  // The leader's real read returned: the page's followers go, and the next
  // reader asks the page cache again.
  void finish() {
    if (!leads_) return;
    leads_ = false;
    State& s = state();
    {
      std::lock_guard lock(s.cold_mutex);
      flight_->done = true;
      auto at = s.cold_under_way.find(key_);
      if (at != s.cold_under_way.end() && at->second == flight_) s.cold_under_way.erase(at);
    }
    s.cold_read_done.notify_all();
  }

 private:
  Key key_{};
  std::shared_ptr<ColdFlight> flight_;
  bool leads_ = false;
};

// A read of `key` that found its page out of the cache joins the page's
// read under way, or leads a new one. still_cold() asks the cache again
// under the queue's lock: a read that ended since the caller's look has
// put the page in the cache, and charging it then would charge the page
// twice.
template <typename StillCold>
ColdTicket join_cold_read(ColdTicket::Key key, StillCold&& still_cold) {
  State& s = state();
  std::lock_guard lock(s.cold_mutex);
  if (auto at = s.cold_under_way.find(key); at != s.cold_under_way.end())
    return ColdTicket(key, at->second, false);
  if (!still_cold()) return ColdTicket();
  auto flight = std::make_shared<ColdFlight>();
  flight->until = std::chrono::steady_clock::now() + cold_read_delay();
  s.cold_under_way.emplace(key, flight);
  return ColdTicket(key, std::move(flight), true);
}

inline ColdTicket::Key cold_read_key(int probe_fd, sqlite3_int64 offset) {
  struct stat about {};
  if (::fstat(probe_fd, &about) != 0) return {0, offset};
  return {static_cast<std::uint64_t>(about.st_ino), offset};
}

inline int x_close(sqlite3_file* f) {
  if (reinterpret_cast<File*>(f)->probe_fd >= 0) ::close(reinterpret_cast<File*>(f)->probe_fd);
  sqlite3_file* r = real(f);
  int rc = r->pMethods ? r->pMethods->xClose(r) : SQLITE_OK;
  sqlite3_free(r);
  return rc;
}
inline int x_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  const File* file = reinterpret_cast<File*>(f);
  // Whole pages only: headers of the file and WAL frames are small reads.
  if (amount >= 4096) {
    std::optional<ColdRead> cold;
    ColdTicket ticket;
    if (file->probe_fd >= 0 && state().cold_reads_slow.load(std::memory_order_relaxed) &&
        !resident(file->probe_fd, offset, amount)) {
      ticket = join_cold_read(cold_read_key(file->probe_fd, offset),
                              [&] { return !resident(file->probe_fd, offset, amount); });
      if (ticket.charged()) {
        cold.emplace();
        cold->began = std::chrono::steady_clock::now();
        cold->waited = ticket.wait();
      }
    }
    const auto reading = std::chrono::steady_clock::now();
    const int rc = file->real->pMethods->xRead(file->real, out, amount, offset);
    ticket.finish();
    if (cold)
      cold->read = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - reading);
    if (cold && file->main_db) {
      cold->page = static_cast<std::uint32_t>(offset / amount) + 1;
      if (rc == SQLITE_OK) cold->kind = static_cast<const unsigned char*>(out)[offset == 0 ? 100 : 0];
      note([&](ThreadPages& t) {
        cold->thread = t.ordinal;
        cold->statement = t.statement;
        t.cold.push_back(std::move(*cold));
      });
    }
    if (file->main_db)
      note([&](ThreadPages& t) {
        ++t.db_reads;
        ++t.reads_by_statement[t.statement];
        t.db_pages.push_back({static_cast<std::uint32_t>(offset / amount) + 1,
                              std::to_string(t.ordinal) + " " + t.statement});
      });
    else if (file->wal)
      note([](ThreadPages& t) { ++t.wal_reads; });
    return rc;
  }
  return file->real->pMethods->xRead(file->real, out, amount, offset);
}
inline int x_write(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
  const File* file = reinterpret_cast<File*>(f);
  if (file->main_db && amount >= 4096) note([](ThreadPages& t) { t.writes_main_file = true; });
  else if (file->wal && amount >= 4096) note([](ThreadPages& t) { ++t.wal_writes; });
  return file->real->pMethods->xWrite(file->real, in, amount, offset);
}
inline int x_truncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
inline int x_sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
inline int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
inline int x_lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
inline int x_unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
inline int x_check_reserved(sqlite3_file* f, int* out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
inline int x_file_control(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
inline int x_sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int x_device(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
inline int x_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
inline int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
inline void x_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int x_shm_unmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }
// No memory-mapped reads: every page must come through x_read to be
// counted (the store sets no mmap size; this keeps it so).
inline int x_fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
inline int x_unfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

inline const sqlite3_io_methods methods = {3,           x_close,     x_read,          x_write,        x_truncate,
                                           x_sync,      x_file_size, x_lock,          x_unlock,       x_check_reserved,
                                           x_file_control, x_sector_size, x_device,   x_shm_map,      x_shm_lock,
                                           x_shm_barrier,  x_shm_unmap,   x_fetch,    x_unfetch};

inline int x_open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  sqlite3_vfs* base = state().base;
  File* file = reinterpret_cast<File*>(f);
  file->head.pMethods = nullptr;
  file->probe_fd = -1;
  file->real = static_cast<sqlite3_file*>(sqlite3_malloc(base->szOsFile));
  if (file->real == nullptr) return SQLITE_NOMEM;
  std::memset(file->real, 0, static_cast<std::size_t>(base->szOsFile));
  int rc = base->xOpen(base, name, file->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    sqlite3_free(file->real);
    return rc;
  }
  (void)vfs;
  file->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  file->wal = (flags & SQLITE_OPEN_WAL) != 0;
  if (file->main_db && name != nullptr) {
    std::lock_guard lock(state().mutex);
    state().main_files.insert(name);
  }
  if (file->main_db && name != nullptr && cold_read_delay().count() > 0)
    file->probe_fd = ::open(name, O_RDONLY | O_CLOEXEC);
  file->head.pMethods = &methods;
  return SQLITE_OK;
}

// Each connection's statements noted as they start and end, so that a read
// is put down to the statement that made it.
inline int x_trace(unsigned kind, void*, void* statement, void* x) {
  if (kind == SQLITE_TRACE_STMT) {
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    std::string text = sql ? std::string(sql).substr(0, 160) : std::string();
    std::replace(text.begin(), text.end(), '\n', ' ');
    note([&](ThreadPages& t) { t.statement = std::move(text); });
  } else if (kind == SQLITE_TRACE_PROFILE) {
    const std::uint64_t ns = static_cast<std::uint64_t>(*static_cast<sqlite3_int64*>(x));
    note([&](ThreadPages& t) {
      t.ns_by_statement[t.statement] += ns;
      t.statement = "(commit, cache spill, outside statements)";
    });
  }
  return 0;
}

inline int trace_connection(sqlite3* db, const char**, const sqlite3_api_routines*) {
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_PROFILE, x_trace, nullptr);
  return SQLITE_OK;
}

}  // namespace detail

// Installs the shim as the default file system; reads of `ignored` (the
// calling thread when none is given) are not counted.
inline void install(std::thread::id ignored = std::this_thread::get_id()) {
  detail::State& s = detail::state();
  if (s.base != nullptr) return;
  s.base = sqlite3_vfs_find(nullptr);
  s.ignored = ignored;
  s.shim = *s.base;
  s.shim.zName = "cvn-page-count";
  s.shim.szOsFile = static_cast<int>(sizeof(detail::File));
  s.shim.xOpen = detail::x_open;
  sqlite3_vfs_register(&s.shim, 1);
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(detail::trace_connection));
}

inline bool installed() { return detail::state().base != nullptr; }

// Checks the simulated disk's queue on a page no file has: a reader that
// comes after the leader's delay but before its real read returned waits
// for that read, without a delay of its own, and is let go only once it
// returned; a reader after that asks the cache again (a page dropped from
// it is charged anew). Returns what went wrong, empty when nothing did.
inline std::string check_cold_queue() {
  using detail::join_cold_read;
  const detail::ColdTicket::Key page{~std::uint64_t{0}, -1};
  detail::ColdTicket leader = join_cold_read(page, [] { return true; });
  if (!leader.leads()) return "the first reader of a cold page did not lead its read";
  (void)leader.wait();
  // The leader's delay is over; its real read has not returned.
  detail::ColdTicket follower = join_cold_read(page, [] { return true; });
  if (!follower.charged() || follower.leads()) return "a reader during a page's read was charged a read of its own";
  std::atomic<bool> returned{false};
  std::atomic<bool> early{false};
  std::thread waiting([&] {
    (void)follower.wait();
    early = !returned.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  returned = true;
  leader.finish();
  waiting.join();
  if (early) return "a reader during a page's read went before the read returned";
  if (join_cold_read(page, [] { return false; }).charged()) return "a cached page was charged after its read";
  detail::ColdTicket again = join_cold_read(page, [] { return true; });
  if (!again.leads()) return "a page dropped from the cache after its read was not read again";
  return {};
}

// Turns the wait of cold reads (CVN_BENCH_COLD_READ_MS) on or off.
inline void slow_cold_reads(bool slow) { detail::state().cold_reads_slow.store(slow); }

// Drops the pages of the store's own files (each main file opened through
// the shim and its WAL) from the system's page cache, as a disk kept busy
// by others' builds leaves them: the next reads of the store go to the
// disk. Only clean pages go; nothing else of the machine's cache is
// touched. Returns how many files it reached.
inline int evict_store_pages() {
  std::set<std::string> files;
  {
    std::lock_guard lock(detail::state().mutex);
    files = detail::state().main_files;
  }
  int reached = 0;
  for (const std::string& main : files)
    for (const std::string& path : {main, main + "-wal"}) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      if (::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0) ++reached;
      ::close(fd);
    }
  return reached;
}

// What every counted thread read and wrote since the last call.
inline EditPages take() {
  detail::State& s = detail::state();
  std::lock_guard lock(s.mutex);
  EditPages out;
  for (auto& [id, t] : s.threads) {
    if (t.writes_main_file) {
      t = ThreadPages{.statement = std::move(t.statement), .writes_main_file = true, .ordinal = t.ordinal};
      continue;
    }
    out.db_reads += t.db_reads;
    if (t.wal_writes > 0) out.writer_db_reads += t.db_reads;
    out.wal_reads += t.wal_reads;
    out.wal_writes += t.wal_writes;
    out.db_pages.insert(out.db_pages.end(), t.db_pages.begin(), t.db_pages.end());
    for (const auto& [statement, count] : t.reads_by_statement) out.reads_by_statement[statement] += count;
    for (ColdRead& read : t.cold) {
      out.cold.push_back(std::move(read));
      out.cold_by_writer.push_back(t.wal_writes > 0);
    }
    t.cold.clear();
    if (t.wal_writes > 0)
      for (const auto& [statement, ns] : t.ns_by_statement) out.writer_ns_by_statement[statement] += ns;
    t.ns_by_statement.clear();
    t.db_reads = t.wal_reads = t.wal_writes = 0;
    t.db_pages.clear();
    t.reads_by_statement.clear();
  }
  return out;
}

}  // namespace page_count
