// ResidentPages: keeps the upper (interior) pages of chosen B-trees of a
// store file in the system's page cache, locked there, so that a lookup
// in those trees reads at most its leaf from the disk.
//
// An edit's first reads go down the index on paths: its root and first
// level are read by every edit and stay cached, but the level above the
// leaves is wide (753 pages of the whole Linux tree's store) and each new
// file's edit meets its page cold, then the leaf under it: two reads of a
// busy disk one after the other (~40 ms at 20 ms a read) before anything
// else of the edit can start. SQLite's own cache cannot keep them: every
// reader connection drops its whole cache when another connection has
// committed, that is after every edit. Pages of the file mapped and locked
// (mlock) stay in the page cache, which every connection reads through,
// and the page cache keeps them up to date with every write to the file:
// nothing here is ever read by SQLite or written, and the mapping is never
// touched (a file cut shorter would fault on it); the trees are walked
// with pread.
//
// The walk reads the main file, which lags the WAL until a checkpoint: a
// page it takes for interior may no longer be one. That costs memory only
// (bounded by `most_bytes`), never a wrong read, and the next keep() walks
// the trees again. Locking may be refused (RLIMIT_MEMLOCK): what could not
// be locked is not kept at all.
//
// Thread-safety: keep() and kept() may be called from any thread; calls
// are serialised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace datalog {

// The interior pages of the B-trees rooted at `roots`, level by level from
// the top (so that a cap keeps the upper levels), at most `most_pages` of
// them. `read_page` gives a page's bytes (page 1 included, with the file
// header), or nothing past the file's end. Pages that are not B-tree pages,
// child numbers out of the file and pages met twice end that branch: the
// file may be read while it is being written. `ahead` (may be empty) is
// told each level's pages before they are read, to ask for them together.
std::vector<std::uint32_t> interior_pages(const std::function<std::optional<std::string>(std::uint32_t)>& read_page,
                                          const std::vector<std::uint32_t>& roots, std::size_t most_pages,
                                          const std::function<void(const std::vector<std::uint32_t>&)>& ahead = {});

class ResidentPages {
 public:
  ResidentPages(std::string path, std::size_t most_bytes);
  ~ResidentPages();
  ResidentPages(const ResidentPages&) = delete;
  ResidentPages& operator=(const ResidentPages&) = delete;

  struct Kept {
    std::size_t pages = 0;
    // Locked, in whole pages of the system.
    std::size_t bytes = 0;
  };
  // Walks the trees rooted at `roots` and keeps their interior pages
  // resident, letting go of pages kept before that are no longer among
  // them. `page_size` is the store's. A file replaced since the last call
  // (another inode at the path) is opened anew.
  base::Result<Kept> keep(const std::vector<std::uint32_t>& roots, std::size_t page_size);
  Kept kept() const;
  // The pages kept (interior pages of the trees as the last walk found
  // them) as that walk left them, null before the first: read without
  // waiting for a walk under way, which holds the lock for as long as its
  // reads from the disk take.
  std::shared_ptr<const std::set<std::uint32_t>> held() const;

 private:
  void release_all();
  Kept counted() const;

  std::string path_;
  std::size_t most_bytes_;
  mutable std::mutex mutex_;
  int fd_ = -1;
  std::uint64_t inode_ = 0;
  std::uint64_t device_ = 0;
  std::size_t page_size_ = 0;
  // Each kept page: its mapping's start and length (aligned to the
  // system's pages).
  std::map<std::uint32_t, std::pair<void*, std::size_t>> mapped_;
  mutable std::mutex held_mutex_;
  std::shared_ptr<const std::set<std::uint32_t>> held_;
  // Set once a lock was refused: nothing more is tried until the file
  // changes, so that each keep() does not map and unmap in vain.
  bool refused_ = false;
};

}  // namespace datalog
