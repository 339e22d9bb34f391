// The file a server keeps its copies of a large graph in between runs: named
// sections of plain records, written whole through a temporary sibling and
// mapped read-only when read, so that a server started on an unchanged
// graph uses the copies from the mapping at once instead of reading every
// row of the store again.
//
// A file is read only by the program version that wrote it and only for the
// stamp it was written for (the store's write stamps of the relations the
// copies were made from): anything else is "not a copy of this graph", and
// the caller builds from the store as if there were no file. Sections are
// bounds-checked when the file is opened and again against their record
// size when taken, so a damaged file is refused, never read past its end;
// what the records mean is checked by their owners.
//
// A reader is immutable once open; its mapping lives as long as the reader
// or any array taken from it.
//
// The file of a large graph takes seconds to write, on a thread beside the
// serving; a process that ended meanwhile would leave its temporary sibling
// behind (hundreds of MB). Writes therefore pass a gate that the ending
// process closes: they stop at their next piece and remove the sibling.
// Siblings a killed process left are removed by the next start.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/parallel_for.h"
#include "mcp/flat_array.h"

namespace mcp {

// Lets writes of kept copy files run until the process ends, and no longer.
class KeptCopyWrites {
 public:
  // The process's gate, closed by a server on its way out.
  static KeptCopyWrites& of_process();

  // Closes the gate: writes under way stop at their next piece and remove
  // their temporary sibling, and none starts any more. True when none runs
  // by `deadline` (one may be in its final flush and rename).
  bool close(std::chrono::steady_clock::time_point deadline);

 private:
  friend class KeptCopyWriter;
  bool enter();
  void leave();
  bool stopping() const { return stopping_.load(std::memory_order_relaxed); }

  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
  std::atomic<bool> stopping_{false};
};

// Removes the temporary siblings of `target` that a process which no longer
// runs left behind (a write cut off by a kill); those of running processes,
// this one's included, are theirs to finish.
void remove_stale_kept_copy_temps(const std::filesystem::path& target);

// Removes the files of `folder` named "<prefix><pid>.<anything>" whose
// process no longer runs (files a killed process left behind); this
// process's and running ones' are kept.
void remove_files_of_ended_processes(const std::filesystem::path& folder, std::string_view prefix);

class KeptCopyWriter {
 public:
  template <typename T>
  void add(std::string_view tag, std::span<const T> records) {
    static_assert(std::is_trivially_copyable_v<T>);
    add_bytes(tag, std::string_view(reinterpret_cast<const char*>(records.data()), records.size_bytes()));
  }
  // The caller's memory, which must outlive `write`.
  void add_text(std::string_view tag, std::string_view text) { add_bytes(tag, text); }
  // A text the writer keeps.
  void add_owned_text(std::string_view tag, std::string text);
  void add_number(std::string_view tag, std::uint64_t value);

  // Writes the sections after the format line and `stamp`; the file appears
  // whole or not at all. Fails, leaving no temporary file, when `gate` is
  // closed before or during the write.
  base::Status write(const std::filesystem::path& target, std::string_view stamp,
                     KeptCopyWrites& gate = KeptCopyWrites::of_process()) const;

 private:
  void add_bytes(std::string_view tag, std::string_view bytes);
  struct Section {
    std::string tag;
    std::string_view bytes;  // the caller's memory, alive until write
    std::string owned;       // numbers
  };
  std::vector<Section> sections_;
};

// Whether every record of a section taken from a kept copy file, indexed
// [0, count), meets `holds`: the owners' checks of what the records mean,
// asked over slices of the section on a few threads, since a restarted
// server's first calls may wait for them (a quarter of a second of one
// thread for the node list of the Linux tree, more where its pages are
// still to be read from the disk).
template <typename Test>
bool every_kept_record(std::size_t count, const Test& holds) {
  constexpr std::size_t kRecordsPerSlice = std::size_t{1} << 19;
  return base::every_index(count, kRecordsPerSlice, holds);
}

class KeptCopyReader {
 public:
  // The copy at `path` when it was written by this program for `stamp`;
  // none when there is no such file or it is another program's or another
  // graph's; an error when it is damaged.
  static base::Result<std::shared_ptr<const KeptCopyReader>> open(const std::filesystem::path& path,
                                                                   std::string_view stamp);

  bool has(std::string_view tag) const { return sections_.contains(std::string(tag)); }
  // Asks the kernel to read the whole file in meanwhile: for a reader about
  // to use most of it (not one that only checks what the file is for).
  void read_ahead() const;
  // Lets go of the mapping's pages this process has read: they stay in the
  // system's file cache (or on disk) and come back on the next read, so a
  // copy used a few lookups at a time is not counted in the process's
  // memory at its full size. The file is never written through the
  // mapping, so what comes back is what was there.
  void drop_resident_pages() const;

  template <typename T>
  base::Result<FlatArray<T>> array(std::string_view tag) const {
    static_assert(std::is_trivially_copyable_v<T>);
    auto bytes = section(tag);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() % sizeof(T) != 0 || reinterpret_cast<std::uintptr_t>(bytes->data()) % alignof(T) != 0)
      return base::fail("kept copy section '" + std::string(tag) + "' does not hold whole records");
    return FlatArray<T>(std::span<const T>(reinterpret_cast<const T*>(bytes->data()), bytes->size() / sizeof(T)),
                        keeper_);
  }
  base::Result<std::string_view> text(std::string_view tag) const { return section(tag); }
  base::Result<std::uint64_t> number(std::string_view tag) const;
  // Keeps the mapping alive (for views taken from `text`).
  std::shared_ptr<const void> keeper() const { return keeper_; }

 private:
  base::Result<std::string_view> section(std::string_view tag) const;
  std::shared_ptr<const void> keeper_;
  const void* mapped_ = nullptr;
  std::size_t mapped_size_ = 0;
  std::map<std::string, std::string_view, std::less<>> sections_;
};

}  // namespace mcp
