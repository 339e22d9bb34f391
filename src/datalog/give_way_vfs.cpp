// The writer's file system that looks before each read; see give_way_vfs.h.
#include "datalog/give_way_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "datalog/page_read_beside.h"
#include "datalog/writes_give_way.h"

namespace datalog {

namespace {

// The default file system's own file follows ours in the same block, so
// SQLite's one allocation holds both.
struct File {
  sqlite3_file head;
  // A main database file's path (malloc'd) and a descriptor of its own to
  // ask whether a page is in the system's cache; null and -1 for others.
  char* path;
  int probe_fd;
};
sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<sqlite3_file*>(reinterpret_cast<File*>(file) + 1); }

sqlite3_vfs* base_vfs = nullptr;
sqlite3_vfs give_way_vfs{};

int x_close(sqlite3_file* f) {
  auto* file = reinterpret_cast<File*>(f);
  if (file->probe_fd >= 0) ::close(file->probe_fd);
  std::free(file->path);
  file->path = nullptr;
  file->probe_fd = -1;
  sqlite3_file* r = real(f);
  return r->pMethods != nullptr ? r->pMethods->xClose(r) : SQLITE_OK;
}
int x_read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  // (Ended as the progress handler ends a statement: SQLite rolls back a
  // write statement's transaction, and a read's leaves it to the caller.)
  if (WritesGiveWay::stop_before_read()) return SQLITE_INTERRUPT;
  // A page of a write that may give way, not in the system's cache: read
  // beside while the write keeps looking (see page_read_beside.h), then
  // from the cache as usual.
  auto* file = reinterpret_cast<File*>(f);
  if (file->path != nullptr && WritesGiveWay::reads_may_stop() && !pages_in_cache(file->probe_fd, offset, amount) &&
      !read_beside_until(base_vfs, file->path, offset, amount, [] { return WritesGiveWay::stop_before_read(); }))
    return SQLITE_INTERRUPT;
  sqlite3_file* r = real(f);
  return r->pMethods->xRead(r, buffer, amount, offset);
}
int x_write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  sqlite3_file* r = real(f);
  return r->pMethods->xWrite(r, buffer, amount, offset);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) {
  sqlite3_file* r = real(f);
  return r->pMethods->xTruncate(r, size);
}
int x_sync(sqlite3_file* f, int flags) {
  sqlite3_file* r = real(f);
  return r->pMethods->xSync(r, flags);
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) {
  sqlite3_file* r = real(f);
  return r->pMethods->xFileSize(r, size);
}
int x_lock(sqlite3_file* f, int level) {
  sqlite3_file* r = real(f);
  return r->pMethods->xLock(r, level);
}
int x_unlock(sqlite3_file* f, int level) {
  sqlite3_file* r = real(f);
  return r->pMethods->xUnlock(r, level);
}
int x_check_reserved(sqlite3_file* f, int* out) {
  sqlite3_file* r = real(f);
  return r->pMethods->xCheckReservedLock(r, out);
}
int x_file_control(sqlite3_file* f, int op, void* argument) {
  sqlite3_file* r = real(f);
  return r->pMethods->xFileControl(r, op, argument);
}
int x_sector_size(sqlite3_file* f) {
  sqlite3_file* r = real(f);
  return r->pMethods->xSectorSize(r);
}
int x_device(sqlite3_file* f) {
  sqlite3_file* r = real(f);
  return r->pMethods->xDeviceCharacteristics(r);
}
// The methods of later versions, where the file has them: a file without
// shared memory fails as the default would (SQLite then keeps the log in
// the process), and one without mapping maps nothing.
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  sqlite3_file* r = real(f);
  if (r->pMethods->iVersion < 2 || r->pMethods->xShmMap == nullptr) return SQLITE_IOERR_SHMMAP;
  return r->pMethods->xShmMap(r, region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  sqlite3_file* r = real(f);
  if (r->pMethods->iVersion < 2 || r->pMethods->xShmLock == nullptr) return SQLITE_IOERR_SHMLOCK;
  return r->pMethods->xShmLock(r, offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) {
  sqlite3_file* r = real(f);
  if (r->pMethods->iVersion >= 2 && r->pMethods->xShmBarrier != nullptr) r->pMethods->xShmBarrier(r);
}
int x_shm_unmap(sqlite3_file* f, int delete_flag) {
  sqlite3_file* r = real(f);
  if (r->pMethods->iVersion < 2 || r->pMethods->xShmUnmap == nullptr) return SQLITE_OK;
  return r->pMethods->xShmUnmap(r, delete_flag);
}
int x_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  sqlite3_file* r = real(f);
  if (r->pMethods->iVersion < 3 || r->pMethods->xFetch == nullptr) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return r->pMethods->xFetch(r, offset, amount, out);
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  sqlite3_file* r = real(f);
  if (r->pMethods->iVersion < 3 || r->pMethods->xUnfetch == nullptr) return SQLITE_OK;
  return r->pMethods->xUnfetch(r, offset, page);
}

const sqlite3_io_methods methods = {3,           x_close,     x_read,      x_write,          x_truncate,
                                    x_sync,      x_file_size, x_lock,      x_unlock,         x_check_reserved,
                                    x_file_control, x_sector_size, x_device, x_shm_map,      x_shm_lock,
                                    x_shm_barrier,  x_shm_unmap,   x_fetch,  x_unfetch};

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  sqlite3_file* r = real(f);
  r->pMethods = nullptr;
  f->pMethods = nullptr;
  auto* file = reinterpret_cast<File*>(f);
  file->path = nullptr;
  file->probe_fd = -1;
  const int rc = base_vfs->xOpen(base_vfs, name, r, flags, out_flags);
  // (A file the default left methods on is closed through them, even when
  // its open failed.)
  if (r->pMethods != nullptr) {
    f->pMethods = &methods;
    if (rc == SQLITE_OK && name != nullptr && (flags & SQLITE_OPEN_MAIN_DB) != 0) {
      file->probe_fd = ::open(name, O_RDONLY | O_CLOEXEC);
      if (file->probe_fd >= 0) file->path = ::strdup(name);
    }
  }
  return rc;
}

}  // namespace

const char* give_way_vfs_name() {
  static std::once_flag once;
  static const char* name = nullptr;
  std::call_once(once, [] {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (base == nullptr) return;
    base_vfs = base;
    give_way_vfs = *base;
    give_way_vfs.pNext = nullptr;
    give_way_vfs.zName = "cvn-writes-give-way";
    give_way_vfs.szOsFile = static_cast<int>(sizeof(File)) + base->szOsFile;
    give_way_vfs.xOpen = x_open;
    if (sqlite3_vfs_register(&give_way_vfs, /*makeDflt=*/0) == SQLITE_OK) name = give_way_vfs.zName;
  });
  return name;
}

}  // namespace datalog
