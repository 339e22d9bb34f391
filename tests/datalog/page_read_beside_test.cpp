// A page read made on a helper while the caller keeps asking whether to
// stop: a read that ends is waited for, one held at the disk is left to
// the helper as soon as the caller is told to stop, and the read still
// ends there once the disk answers.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "datalog/page_read_beside.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A file system whose reads wait until the test lets them go, as a read
// waits at a busy disk, and which notes what it was asked.
struct Disk {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = true;
  int reads_begun = 0;
  int reads_ended = 0;
  int closes = 0;
  std::string path;
  int flags = 0;
  sqlite3_int64 offset = -1;
  int amount = 0;
};
Disk* disk = nullptr;

struct FakeFile {
  sqlite3_file head;
};

int fake_close(sqlite3_file*) {
  std::lock_guard lock(disk->mutex);
  ++disk->closes;
  disk->changed.notify_all();
  return SQLITE_OK;
}
int fake_read(sqlite3_file*, void* buffer, int amount, sqlite3_int64 offset) {
  std::unique_lock lock(disk->mutex);
  ++disk->reads_begun;
  disk->offset = offset;
  disk->amount = amount;
  disk->changed.notify_all();
  disk->changed.wait(lock, [] { return disk->open; });
  std::memset(buffer, 0, static_cast<std::size_t>(amount));
  ++disk->reads_ended;
  disk->changed.notify_all();
  return SQLITE_OK;
}
const sqlite3_io_methods fake_methods = {1, fake_close, fake_read};

int fake_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int*) {
  {
    std::lock_guard lock(disk->mutex);
    disk->path = name;
    disk->flags = flags;
  }
  file->pMethods = &fake_methods;
  return SQLITE_OK;
}

sqlite3_vfs fake_vfs() {
  sqlite3_vfs vfs{};
  vfs.iVersion = 1;
  vfs.szOsFile = sizeof(FakeFile);
  vfs.mxPathname = 512;
  vfs.zName = "page-read-beside-test";
  vfs.xOpen = fake_open;
  return vfs;
}

TEST(PageReadBeside, AReadThatEndsIsWaitedForAndAHeldOneIsLeftWhenTheCallerStops) {
  Disk state;
  disk = &state;
  sqlite3_vfs vfs = fake_vfs();
  testing_support::TempDir dir;
  const std::string store = (dir.path() / "graph.db").string();
  std::ofstream(store, std::ios::binary) << std::string(65536, 'x');

  // The disk answers: the caller waits for it, whatever it asks meanwhile.
  EXPECT_TRUE(datalog::read_beside_until(&vfs, store, 16384, 4096, [] { return false; }));
  {
    std::lock_guard lock(state.mutex);
    EXPECT_EQ(state.reads_ended, 1);
    EXPECT_EQ(state.path, store);
    EXPECT_EQ(state.flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY), SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY);
    EXPECT_EQ(state.offset, 16384);
    EXPECT_EQ(state.amount, 4096);
  }

  // The disk holds the read: told to stop, the caller goes, the read
  // still at the disk.
  {
    std::lock_guard lock(state.mutex);
    state.open = false;
  }
  std::atomic<int> asked{0};
  EXPECT_FALSE(datalog::read_beside_until(&vfs, store, 32768, 4096, [&] {
    std::lock_guard lock(state.mutex);
    // (Only once the read has begun, so that it is the one held.)
    return state.reads_begun == 2 && ++asked >= 3;
  }));
  {
    std::unique_lock lock(state.mutex);
    EXPECT_EQ(state.reads_ended, 1);
    state.open = true;
    state.changed.notify_all();
    // The helper's read ends once the disk answers. Its files stay open
    // for the next reads (a file closed while the process holds locks on
    // it keeps its descriptor until they go).
    EXPECT_TRUE(state.changed.wait_for(lock, std::chrono::seconds(30), [&] { return state.reads_ended == 2; }));
    EXPECT_EQ(state.closes, 0);
  }
  disk = nullptr;
}

TEST(PageReadBeside, PagesJustWrittenAreInTheCacheAndNoFileSaysNothing) {
  testing_support::TempDir dir;
  const fs::path path = dir.path() / "store.db";
  std::ofstream(path, std::ios::binary) << std::string(8192, 'x');
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(datalog::pages_in_cache(fd, 4096, 4096));
  // Past the file's end: not a whole read.
  EXPECT_FALSE(datalog::pages_in_cache(fd, 8192, 4096));
  ::close(fd);
  EXPECT_FALSE(datalog::pages_in_cache(-1, 0, 4096));
}

}  // namespace
