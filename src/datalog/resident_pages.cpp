#include "datalog/resident_pages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "datalog/btree_page.h"

namespace datalog {

using btree_page::children_of;

std::vector<std::uint32_t> interior_pages(const std::function<std::optional<std::string>(std::uint32_t)>& read_page,
                                          const std::vector<std::uint32_t>& roots, std::size_t most_pages,
                                          const std::function<void(const std::vector<std::uint32_t>&)>& ahead) {
  std::vector<std::uint32_t> found;
  std::set<std::uint32_t> seen;
  // Each tree level by level: a B-tree's leaves all lie at one depth, so
  // the first page of a level tells whether it is one of leaves, and the
  // leaves (nearly every page of the tree) are never read.
  std::vector<std::vector<std::uint32_t>> levels;
  for (std::uint32_t root : roots)
    if (root >= 1 && seen.insert(root).second) levels.push_back({root});
  while (found.size() < most_pages) {
    bool any = false;
    for (std::vector<std::uint32_t>& level : levels) {
      if (level.empty()) continue;
      std::vector<std::uint32_t> below;
      bool leaves = false;
      // Asked for only once the level is known to be of interior pages:
      // a level of leaves is nearly the whole tree.
      if (ahead) {
        std::optional<std::string> first = read_page(level.front());
        if (first && children_of(level.front(), *first)) ahead(level);
        else leaves = true;
      }
      for (std::uint32_t page : level) {
        if (leaves) break;
        if (found.size() >= most_pages) break;
        std::optional<std::string> bytes = read_page(page);
        std::optional<std::vector<std::uint32_t>> children =
            bytes ? children_of(page, *bytes) : std::optional<std::vector<std::uint32_t>>{};
        if (!children) {
          if (page == level.front()) leaves = true;
          if (leaves) break;
          continue;
        }
        found.push_back(page);
        for (std::uint32_t child : *children)
          if (child >= 2 && seen.insert(child).second) below.push_back(child);
      }
      if (leaves) below.clear();
      level = std::move(below);
      any = any || !level.empty();
    }
    if (!any) break;
  }
  return found;
}

namespace {

// More than any store's schema of a few hundred tables, indexes and
// triggers fills.
constexpr std::size_t kMostSchemaPages = 64;

// The pages of the schema's tree (rooted at page 1), its leaves too, level
// by level, at most `most` of them; a page that is no B-tree page ends its
// branch.
std::vector<std::uint32_t> schema_pages(const std::function<std::optional<std::string>(std::uint32_t)>& read_page,
                                        std::size_t most) {
  std::vector<std::uint32_t> found;
  std::set<std::uint32_t> seen{1};
  std::vector<std::uint32_t> level{1};
  while (!level.empty() && found.size() < most) {
    std::vector<std::uint32_t> below;
    for (std::uint32_t page : level) {
      if (found.size() >= most) break;
      std::optional<std::string> bytes = read_page(page);
      const std::optional<unsigned char> kind = bytes ? btree_page::kind_of(page, *bytes) : std::nullopt;
      if (!kind || (*kind != btree_page::kTableInterior && *kind != btree_page::kTableLeaf)) continue;
      found.push_back(page);
      if (auto children = btree_page::children_of(page, *bytes))
        for (std::uint32_t child : *children)
          if (child >= 2 && seen.insert(child).second) below.push_back(child);
    }
    level = std::move(below);
  }
  return found;
}

// The bytes at the end of each page the file keeps for itself (its
// header's byte 20), none when page 1 cannot be read.
std::size_t reserved_bytes(const std::function<std::optional<std::string>(std::uint32_t)>& read_page) {
  std::optional<std::string> first = read_page(1);
  if (!first || first->size() < 21) return 0;
  return static_cast<unsigned char>((*first)[20]);
}

}  // namespace

ResidentPages::ResidentPages(std::string path, std::size_t most_bytes)
    : path_(std::move(path)), most_bytes_(most_bytes) {}

ResidentPages::~ResidentPages() {
  std::lock_guard lock(mutex_);
  release_all();
}

void ResidentPages::release_all() {
  for (auto& [page, mapping] : mapped_) ::munmap(mapping.first, mapping.second);
  mapped_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  refused_ = false;
}

std::shared_ptr<const std::set<std::uint32_t>> ResidentPages::held() const {
  std::lock_guard lock(held_mutex_);
  return held_;
}

ResidentPages::Kept ResidentPages::kept() const {
  std::lock_guard lock(mutex_);
  return counted();
}

ResidentPages::Kept ResidentPages::counted() const {
  Kept kept;
  for (const auto& [page, mapping] : mapped_) {
    ++kept.pages;
    kept.bytes += mapping.second;
  }
  return kept;
}

base::Result<ResidentPages::Kept> ResidentPages::keep(const std::vector<std::uint32_t>& roots,
                                                      std::size_t page_size) {
  std::lock_guard lock(mutex_);
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) return base::fail("page size {} is not one of SQLite's", page_size);
  struct stat at_path {};
  if (::stat(path_.c_str(), &at_path) != 0) {
    // A store removed (its cache folder cleared): its pages go, and the
    // file's space with them once SQLite lets go of it too.
    const int error = errno;
    release_all();
    return base::fail("{}: {}", path_, std::strerror(error));
  }
  if (fd_ < 0 || at_path.st_ino != inode_ || at_path.st_dev != device_ || page_size != page_size_) {
    release_all();
    // Read only, and never made: the store's file is SQLite's to create.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) return base::fail("{}: {}", path_, std::strerror(errno));
    struct stat opened {};
    if (::fstat(fd_, &opened) != 0) {
      const int error = errno;
      release_all();
      return base::fail("{}: {}", path_, std::strerror(error));
    }
    inode_ = opened.st_ino;
    device_ = opened.st_dev;
    page_size_ = page_size;
  }
  struct stat now {};
  if (::fstat(fd_, &now) != 0) return base::fail("{}: {}", path_, std::strerror(errno));
  const auto file_bytes = static_cast<std::uint64_t>(now.st_size);
  auto read_page = [&](std::uint32_t page) -> std::optional<std::string> {
    const std::uint64_t offset = std::uint64_t{page - 1} * page_size;
    if (page == 0 || offset + page_size > file_bytes) return std::nullopt;
    std::string bytes(page_size, '\0');
    std::size_t got = 0;
    while (got < page_size) {
      const ssize_t n = ::pread(fd_, bytes.data() + got, page_size - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      got += static_cast<std::size_t>(n);
    }
    return bytes;
  };
  // The first walk finds the pages on the disk: a level's asked for
  // together (753 pages of one level, one after the other, took seconds
  // beside others' builds). Later walks find them kept.
  auto ahead = [&](const std::vector<std::uint32_t>& pages) {
    for (std::uint32_t page : pages)
      if (page != 0 && mapped_.count(page) == 0)
        (void)::posix_fadvise(fd_, static_cast<off_t>(std::uint64_t{page - 1} * page_size),
                              static_cast<off_t>(page_size), POSIX_FADV_WILLNEED);
  };
  const std::size_t most_pages = most_bytes_ / page_size;
  const std::vector<std::uint32_t> walked = interior_pages(read_page, roots, most_pages, ahead);
  // The overflow pages of the interior pages' long keys too: every search
  // that passes such a key compares with the whole of it, and its pages,
  // each found from the one before, were cold reads one after the other
  // on the node table's path (a header's FILE row holding its macros: two
  // pages of 16 KiB, 40 ms at 20 ms a read, for the first edits after the
  // page cache let go). A chain is as much on a search's path as the page
  // that holds its key, so it is kept right after that page, under the same
  // cap: taken only once every interior page was, they were never kept on
  // a store whose interior pages alone filled the cap (the whole Linux
  // tree's: the AMD display headers' FILE rows, 280 pages above the node
  // table's leaves, read cold in most runs of 100 edits).
  std::vector<std::uint32_t> wanted, interior;
  // And the schema's own tree, page 1 (the file's header) and the leaves
  // below it: every connection reads page 1 again at its first read after
  // another's commit (after every edit), and a connection new to the
  // schema reads all of it before its first statement, so the first edit
  // after the page cache let go waited for them on each of its threads
  // before any tree's page (two to three cold reads one after the other,
  // 40-60 ms at 20 ms a read). A few pages: the schema of the Linux tree's
  // store fills three.
  for (std::uint32_t page : schema_pages(read_page, std::min(most_pages, kMostSchemaPages))) wanted.push_back(page);
  const std::size_t usable = page_size - reserved_bytes(read_page);
  for (std::uint32_t page : walked) {
    if (wanted.size() >= most_pages) break;
    wanted.push_back(page);
    interior.push_back(page);
    std::optional<std::string> bytes = read_page(page);
    if (!bytes) continue;
    for (const btree_page::Overflow& overflow : btree_page::overflow_of_cells(page, *bytes, usable)) {
      std::uint32_t next = overflow.first;
      for (std::size_t at = 0; at < overflow.pages && next >= 2 && wanted.size() < most_pages; ++at) {
        std::optional<std::string> chained = read_page(next);
        if (!chained) break;
        wanted.push_back(next);
        next = btree_page::big_endian_32(*chained, 0);
      }
    }
  }
  const std::set<std::uint32_t> wanted_set(wanted.begin(), wanted.end());
  const std::set<std::uint32_t> interior_set(interior.begin(), interior.end());
  for (auto it = mapped_.begin(); it != mapped_.end();) {
    const std::uint64_t end = std::uint64_t{it->first} * page_size;
    if (wanted_set.count(it->first) == 0 || end > file_bytes) {
      ::munmap(it->second.first, it->second.second);
      it = mapped_.erase(it);
    } else {
      ++it;
    }
  }
  static const auto system_page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  for (std::uint32_t page : wanted) {
    if (refused_) break;
    if (mapped_.count(page) != 0) continue;
    const std::uint64_t offset = std::uint64_t{page - 1} * page_size;
    const std::uint64_t start = offset - offset % system_page;
    const std::size_t length = static_cast<std::size_t>(offset + page_size - start);
    void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(start));
    if (mapping == MAP_FAILED) continue;
    // mlock brings the page in (a read from the disk if it is not cached)
    // and keeps it there; refused, nothing of it is kept.
    if (::mlock(mapping, length) != 0) {
      ::munmap(mapping, length);
      refused_ = true;
      break;
    }
    mapped_.emplace(page, std::make_pair(mapping, length));
  }
  // (Only the interior pages tell a tree's leaves apart.)
  auto held = std::make_shared<std::set<std::uint32_t>>();
  for (const auto& [page, mapping] : mapped_)
    if (interior_set.count(page) != 0) held->insert(page);
  {
    std::lock_guard lock(held_mutex_);
    held_ = std::move(held);
  }
  return counted();
}

}  // namespace datalog
