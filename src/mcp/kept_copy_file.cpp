// Writing and mapping kept copy files; see kept_copy_file.h.
#include "mcp/kept_copy_file.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <csignal>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/os_error.h"
#include "base/program_version.h"

namespace mcp {
namespace {

// Lays out, writes and maps a container of tagged sections: the magic, then for each section a
// 16-byte header (tag length, data length), the tag and the data, both zero-padded. The writer
// puts "format" first, "stamp" second and an empty "end" last, and the reader tests those
// positions, so a change on one side needs the same change on the other. Writes pass through
// KeptCopyWrites, which counts those running so that close can wait for them. What a reader hands
// out are views into one shared mapping.
constexpr std::string_view kMagic = "CVNKEPT\x01";
// Raised whenever the records of any section change shape; with the
// program version it keeps a file from ever being read by another layout.
constexpr std::string_view kLayout = "5";
// The magic is 8 bytes long too, so each section's data starts at a multiple of 8 in the
// page-aligned mapping; KeptCopyReader::array refuses records that are not aligned.
constexpr std::size_t kAlign = 8;

std::string format_line() { return std::string(base::kProgramVersion) + "/" + std::string(kLayout); }

// The outer modulo turns a full 8 into none: size 13 gives 3, size 16 gives 0.
std::size_t padding_after(std::size_t size) { return (kAlign - size % kAlign) % kAlign; }

const std::string kZeros(kAlign, '\0');

// Sole owner of one mmap region; a copy would unmap the same range twice. It is held by
// shared_ptr, so the region goes with the last reader or array that uses it.
class Mapping {
 public:
  Mapping(const void* data, std::size_t size) : data_(data), size_(size) {}
  ~Mapping() {
    if (data_ != nullptr) ::munmap(const_cast<void*>(data_), size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  const char* data() const { return static_cast<const char*>(data_); }
  std::size_t size() const { return size_; }

 private:
  const void* data_;
  std::size_t size_;
};

std::uint64_t read_u64(const char* at) {
  std::uint64_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Large sections go to the file in slices, so a closing gate is seen
// within a fraction of a second.
constexpr std::size_t kSlice = std::size_t{8} << 20;

// The process id in a name "<prefix><pid>.<more>".
std::optional<pid_t> writer_pid(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The pid must be positive, since kill takes 0 and negative numbers as process groups, and a dot
  // must follow it: after the prefix, "412.a" gives 412, while "412" and "41a.b" give none.
  if (error != std::errc() || pid <= 0 || end == name.data() + name.size() || *end != '.') return std::nullopt;
  return pid;
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but may not be
// signalled from here, so it counts as running.
bool process_runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

KeptCopyWrites& KeptCopyWrites::of_process() {
  static KeptCopyWrites* gate = new KeptCopyWrites();  // never destroyed: threads may pass it at exit
  return *gate;
}

// The flag is tested under the mutex close sets it under, so a writer is either counted before
// close waits or turned away.
bool KeptCopyWrites::enter() {
  std::lock_guard lock(mutex_);
  if (stopping()) return false;
  ++running_;
  return true;
}

void KeptCopyWrites::leave() {
  std::lock_guard lock(mutex_);
  if (--running_ == 0) idle_.notify_all();
}

bool KeptCopyWrites::close(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  stopping_.store(true, std::memory_order_relaxed);
  // False means a write was still running at the deadline; the gate stays closed either way.
  return idle_.wait_until(lock, deadline, [&] { return running_ == 0; });
}

void remove_files_of_ended_processes(const std::filesystem::path& folder, std::string_view prefix) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    const std::optional<pid_t> pid = writer_pid(name, prefix);
    if (!pid || *pid == ::getpid() || process_runs(*pid)) continue;
    // A failed removal is no error: the file is left for a later call.
    std::error_code ignored;
    std::filesystem::remove(entry.path(), ignored);
  }
}

void remove_stale_kept_copy_temps(const std::filesystem::path& target) {
  remove_files_of_ended_processes(target.parent_path(), target.filename().string() + ".tmp.");
}

void KeptCopyWriter::add_bytes(std::string_view tag, std::string_view bytes) {
  sections_.push_back({std::string(tag), bytes, {}});
}

void KeptCopyWriter::add_owned_text(std::string_view tag, std::string text) {
  sections_.push_back({std::string(tag), {}, std::move(text)});
}

void KeptCopyWriter::add_number(std::string_view tag, std::uint64_t value) {
  // The value is stored in `owned` because a view of the parameter would dangle once this returns.
  Section section{std::string(tag), {}, std::string(sizeof value, '\0')};
  std::memcpy(section.owned.data(), &value, sizeof value);
  sections_.push_back(std::move(section));
}

base::Status KeptCopyWriter::write(const std::filesystem::path& target, std::string_view stamp,
                                   KeptCopyWrites& gate) const {
  // Every piece is a view; the lengths and the padding live here until the
  // write is done.
  const std::string format = format_line();
  // Filled completely before `parts` takes views into it: a short string keeps its characters
  // inside the object, so moving the entries later would leave those views dangling.
  std::vector<Section> all;
  all.reserve(sections_.size() + 3);
  all.push_back({"format", format, {}});
  all.push_back({"stamp", stamp, {}});
  for (const Section& section : sections_) all.push_back({section.tag, section.bytes, section.owned});
  all.push_back({"end", {}, {}});

  std::vector<std::array<char, 16>> lengths(all.size());
  std::vector<std::string_view> parts;
  parts.reserve(all.size() * 5 + 1);
  parts.push_back(kMagic);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Section& section = all[i];
    // An empty owned text falls back to `bytes`, empty as well for such a section, and is written
    // with length 0.
    const std::string_view bytes = section.owned.empty() ? section.bytes : std::string_view(section.owned);
    const std::uint64_t tag_size = section.tag.size();
    const std::uint64_t data_size = bytes.size();
    std::memcpy(lengths[i].data(), &tag_size, 8);
    std::memcpy(lengths[i].data() + 8, &data_size, 8);
    parts.emplace_back(lengths[i].data(), 16);
    parts.push_back(section.tag);
    parts.push_back(std::string_view(kZeros).substr(0, padding_after(section.tag.size())));
    parts.push_back(bytes);
    parts.push_back(std::string_view(kZeros).substr(0, padding_after(bytes.size())));
  }
  base::AtomicWriteOptions options;
  options.mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  // Beside the graph, in the folder opening it made: one that is gone was
  // removed while the server ran (the cache cleared, the project
  // forgotten), and is not made again for a copy of a graph no longer there.
  options.create_parents = false;
  const std::string stopped = "writing " + target.string() + ": the process is ending";
  if (!gate.enter()) return base::fail(stopped);
  // Left only once the file is gone or in place, whatever happens.
  struct Leave {
    KeptCopyWrites& gate;
    ~Leave() { gate.leave(); }
  } leave{gate};
  // Declared after `leave` and so destroyed before it: the sibling is dealt with before the gate
  // counts this write as finished.
  auto file = base::AtomicFileWriter::open(target, options);
  if (!file) return std::unexpected(file.error());
  for (std::string_view part : parts) {
    while (!part.empty()) {
      if (gate.stopping()) return base::fail(stopped);  // the writer's end removes the sibling
      // A part of 20 MiB goes out as 8, 8 and 4, with the gate tested before each.
      const std::string_view slice = part.substr(0, kSlice);
      if (auto written = file->append(slice); !written) return written;
      part.remove_prefix(slice.size());
    }
  }
  // The gate is not looked at again after this, so close can only wait for commit to return.
  if (gate.stopping()) return base::fail(stopped);
  return file->commit();
}

// Walks the headers once, front to back. A missing file or another format or stamp gives a null
// pointer inside a successful result, so callers must test the pointer as well as the result;
// damage and failed system calls give an error.
base::Result<std::shared_ptr<const KeptCopyReader>> KeptCopyReader::open(const std::filesystem::path& path,
                                                                          std::string_view stamp) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::shared_ptr<const KeptCopyReader>();
    return base::fail("opening " + path.string() + ": " + base::os_error_text(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return base::fail("reading the size of " + path.string() + ": " + base::os_error_text(error));
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  // Also keeps an empty file from mmap, which fails for length 0.
  if (size < kMagic.size()) {
    ::close(fd);
    return base::fail(path.string() + " is no kept copy (too short)");
  }
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int map_error = errno;
  ::close(fd);
  if (mapped == MAP_FAILED) return base::fail("mapping " + path.string() + ": " + base::os_error_text(map_error));
  // The mapping outlasts the closed descriptor; from here on each early return unmaps it through
  // this owner.
  auto mapping = std::make_shared<const Mapping>(mapped, size);

  const char* data = mapping->data();
  if (std::string_view(data, kMagic.size()) != kMagic) return base::fail(path.string() + " is no kept copy");
  std::shared_ptr<KeptCopyReader> reader(new KeptCopyReader());
  std::size_t at = kMagic.size();
  bool ended = false;
  std::size_t index = 0;
  while (!ended) {
    if (size - at < 16) return base::fail(path.string() + " ends inside a section header");
    const std::uint64_t tag_size = read_u64(data + at);
    const std::uint64_t data_size = read_u64(data + at + 8);
    at += 16;
    // The limit of 256 is tested first, so adding the padding to a huge length from the file
    // cannot wrap.
    if (tag_size > 256 || tag_size + padding_after(tag_size) > size - at)
      return base::fail(path.string() + " holds a damaged section header");
    const std::string_view tag(data + at, tag_size);
    at += tag_size + padding_after(tag_size);
    // Compared by subtraction because `at + data_size` could wrap; the second subtraction is
    // reached only when the first test has shown that the data fits.
    if (data_size > size - at || padding_after(data_size) > size - at - data_size)
      return base::fail(path.string() + " ends inside section '" + std::string(tag) + "'");
    const std::string_view bytes(data + at, data_size);
    at += data_size + padding_after(data_size);
    // Another program's file or another graph's copy is simply not ours.
    if (index == 0 && (tag != "format" || bytes != format_line())) return std::shared_ptr<const KeptCopyReader>();
    // Decided before later sections are walked, so a file for another stamp is turned down after
    // two headers, even if it is damaged further on.
    if (index == 1 && (tag != "stamp" || bytes != stamp)) return std::shared_ptr<const KeptCopyReader>();
    if (tag == "end") ended = true;
    else if (!reader->sections_.emplace(std::string(tag), bytes).second)
      return base::fail(path.string() + " holds section '" + std::string(tag) + "' twice");
    ++index;
  }
  if (at != size) return base::fail(path.string() + " holds bytes after its end");
  // The raw pointer serves only the madvise calls; `keeper_` is what keeps the region mapped.
  reader->mapped_ = mapped;
  reader->mapped_size_ = size;
  reader->keeper_ = std::move(mapping);
  return std::shared_ptr<const KeptCopyReader>(std::move(reader));
}

void KeptCopyReader::read_ahead() const {
  // Only a hint to the kernel: a failure changes the speed, not what is read, so the result is
  // dropped.
  if (mapped_ != nullptr) (void)::madvise(const_cast<void*>(mapped_), mapped_size_, MADV_WILLNEED);
}

void KeptCopyReader::drop_resident_pages() const {
  if (mapped_ != nullptr) (void)::madvise(const_cast<void*>(mapped_), mapped_size_, MADV_DONTNEED);
}

base::Result<std::string_view> KeptCopyReader::section(std::string_view tag) const {
  auto found = sections_.find(tag);
  if (found == sections_.end()) return base::fail("kept copy lacks section '" + std::string(tag) + "'");
  return found->second;
}

base::Result<std::uint64_t> KeptCopyReader::number(std::string_view tag) const {
  auto bytes = section(tag);
  if (!bytes) return std::unexpected(bytes.error());
  // The size must be exact before read_u64 copies 8 bytes from the view.
  if (bytes->size() != sizeof(std::uint64_t))
    return base::fail("kept copy section '" + std::string(tag) + "' is no number");
  return read_u64(bytes->data());
}

}  // namespace mcp
