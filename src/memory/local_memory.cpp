/*
 * Reads, appends to and rewrites the note files, one JSON record per line. Paths come from
 * namespace_path(), which sanitizes the name, checks it and creates the folder; sibling() swaps
 * the extension for the lock and marker files. Writers of entries first take a NamespaceLock and
 * hand it down, and check_lock() refuses one taken for another file. modify_entries() joins lock,
 * load, change and rewrite, while load_entries() alone works without the lock.
 */
#include "memory/local_memory.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/atomic_file.h"
#include "base/home_folder.h"
#include "base/panic.h"
#include "base/text.h"
#include "base/unicode_class.h"
#include "records/date_time.h"
#include "workspace/daemon_files.h"

namespace local_memory {
namespace fs = std::filesystem;
namespace {

// Reads errno as it stands, so call it before anything else can overwrite the value.
std::string errno_text() { return std::strerror(errno); }

// The memory folder, created private (and ~/.cvn with it).
base::Result<fs::path> private_memory_dir() {
  auto dir = memory_dir();
  if (!dir) return dir;
  if (auto ok = workspace::daemon::ensure_private_folder(dir->parent_path()); !ok) return base::fail(ok.error());
  if (auto ok = workspace::daemon::ensure_private_folder(*dir); !ok) return base::fail(ok.error());
  return dir;
}

// A sanitized name holds no dot, so ".jsonl" is the only extension there is to replace. Resolving
// the path also creates the memory folder, even for a mere check such as is_graph_imported().
base::Result<fs::path> sibling(std::string_view name, std::string_view extension) {
  auto path = namespace_path(name);
  if (!path) return path;
  return path->replace_extension(extension);
}

// The caller must hold the namespace's lock.
base::Status write_line(const fs::path& path, const LocalMemoryEntry& entry) {
  auto line = memory::to_json_line(entry);
  if (!line) {
    // Only a vector component that is not finite makes a line unwritable:
    // keep the note and drop the vector rather than lose both.
    LocalMemoryEntry without_vector = entry;
    // The model name goes with the vector, as it would describe nothing without it.
    without_vector.embedding.clear();
    without_vector.embedding_model.clear();
    line = memory::to_json_line(without_vector);
    if (!line) return base::fail(line.error());
  }
  // The newline joins the record before the write, so both reach append_log_line() in one call.
  line->push_back('\n');
  // The first append creates the file; the mode 0600 counts only then.
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail("appending to {}: {}", path.string(), errno_text());
  if (auto written = base::append_log_line(fd, *line); !written) {
    ::close(fd);
    // The message comes from the returned error and not from errno, which the close() above may
    // have changed.
    return base::fail("appending to {}: {}", path.string(), written.error().message());
  }
  // close() can be the first call to report a failed write, so its result counts too.
  if (::close(fd) != 0) return base::fail("appending to {}: {}", path.string(), errno_text());
  return {};
}

// File-name forms are compared, not names: "a b" and "a_b" both become "a_b" and share one file,
// so a lock taken for either serves both.
base::Status check_lock(const NamespaceLock& held, std::string_view name) {
  if (held.file_name_form() != sanitize_namespace(name))
    return base::fail("the lock held is for namespace file {}, not for {}", held.file_name_form(), name);
  return {};
}

}  // namespace

base::Result<fs::path> memory_dir() {
  auto home = base::home_folder();
  if (!home) return base::fail("HOME not set");
  return *home / ".cvn" / "memory";
}

// Works on whole characters, so a multi-byte letter is kept or replaced as one. "my app/v2"
// becomes "my_app_v2". Different names can give the same form and then share a store.
std::string sanitize_namespace(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (size_t at = 0; at < name.size();) {
    size_t length = base::utf8_sequence_length(name, at);
    if (length == 0) {  // a byte that is no character
      out.push_back('_');
      ++at;
      continue;
    }
    char32_t c = base::decode_utf8(name, at, length);
    if (c == '-' || base::is_alphanumeric(c))
      out.append(name.substr(at, length));
    else
      out.push_back('_');
    at += length;
  }
  return out;
}

// The name is checked before the folder is made, so a refused name leaves nothing on disk.
base::Result<fs::path> namespace_path(std::string_view name) {
  std::string sanitized = sanitize_namespace(name);
  auto file_name = memory::namespace_file_name(sanitized);
  if (!file_name) return base::fail(file_name.error());
  auto dir = private_memory_dir();
  if (!dir) return dir;
  return *dir / *file_name;
}

// Resolving the path creates the memory folder here as well, though only text is wanted.
std::string namespace_path_text(std::string_view name) {
  auto path = namespace_path(name);
  return path ? path->string() : "<unset>";
}

base::Result<NamespaceLock> lock_namespace(std::string_view name, std::chrono::milliseconds limit) {
  auto path = sibling(name, "lock");
  if (!path) return base::fail(path.error());
  // The lock file is created 0600 before FileLock opens it.
  int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  // Only the file's creation matters here. A failed open is not reported by itself; the outcome of
  // acquire_within() decides.
  if (fd >= 0) ::close(fd);
  auto lock = workspace::FileLock::acquire_within(*path, limit);
  if (!lock) return std::unexpected(std::move(lock.error()).context("the memory store " + std::string(name) + " is locked"));
  return NamespaceLock(std::move(*lock), sanitize_namespace(name));
}

namespace {

// An editor that saves "UTF-8 with BOM" puts three bytes before the first
// record, which then reads as no record at all and was kept aside by every
// rewrite. The mark is no part of any line.
std::string_view without_byte_order_mark(std::string_view content) {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (content.starts_with(kMark)) content.remove_prefix(kMark.size());
  return content;
}

}  // namespace

base::Result<std::vector<LocalMemoryEntry>> load_entries(std::string_view name) {
  auto path = namespace_path(name);
  if (!path) return base::fail(path.error());
  struct stat info {};
  // A file that stat() cannot find gives an empty list, but one that is found and cannot be read
  // is an error, which stops modify_entries() before it writes.
  if (::stat(path->c_str(), &info) != 0) return std::vector<LocalMemoryEntry>{};
  auto content = base::read_file(*path);
  if (!content) return base::fail(content.error());
  // UTF-8 is judged line by line: a writer stopped inside a multi-byte
  // character leaves one broken line, which must not hide every other
  // memory of the file.
  std::vector<LocalMemoryEntry> entries;
  for (std::string_view line : base::split_lines(without_byte_order_mark(*content))) {
    // These tests must agree with those in rewrite_entries(). A line skipped here but not kept
    // there would be lost by a rewrite; one accepted here and also kept there would be written
    // twice.
    if (base::trim_white_space(line).empty() || !base::is_valid_utf8(line)) continue;
    auto entry = records::from_text<LocalMemoryEntry>(line);
    if (entry) entries.push_back(std::move(*entry));
  }
  return entries;
}

base::Status append_entry(std::string_view name, const LocalMemoryEntry& entry) {
  auto held = lock_namespace(name);
  if (!held) return base::fail(held.error());
  return append_entry(*held, name, entry);
}

base::Status append_entry(const NamespaceLock& held, std::string_view name, const LocalMemoryEntry& entry) {
  if (auto ok = check_lock(held, name); !ok) return ok;
  auto path = namespace_path(name);
  if (!path) return base::fail(path.error());
  return write_line(*path, entry);
}

base::Status rewrite_entries(const NamespaceLock& held, std::string_view name,
                             const std::vector<LocalMemoryEntry>& entries) {
  if (auto ok = check_lock(held, name); !ok) return ok;
  auto path = namespace_path(name);
  if (!path) return base::fail(path.error());
  // The new content is built in full before the file is touched, so an entry that cannot be
  // written returns an error with the old file unchanged.
  std::string content;
  for (const auto& entry : entries) {
    auto line = memory::to_json_line(entry);
    if (!line) {
      // As in write_line(), a vector that cannot be written costs only itself, not the note or the
      // whole rewrite.
      LocalMemoryEntry without_vector = entry;
      without_vector.embedding.clear();
      without_vector.embedding_model.clear();
      line = memory::to_json_line(without_vector);
      if (!line) return base::fail(line.error());
    }
    content += *line;
    content.push_back('\n');
  }
  // Lines of the file that do not read as a memory (a record broken by a
  // crash or a full disk) are not the caller's to drop: no reader shows
  // them, but a rewrite keeps them as they are, for a person to mend.
  if (auto old = base::read_file(*path))
    for (std::string_view kept : base::split_lines(without_byte_order_mark(*old))) {
      if (base::trim_white_space(kept).empty()) continue;
      if (base::is_valid_utf8(kept) && records::from_text<LocalMemoryEntry>(kept)) continue;
      // Kept lines land after all entries, wherever they stood: entry, broken line, entry becomes
      // entry, entry, broken line.
      content += kept;
      content.push_back('\n');
    }
  return base::write_file_atomically(*path, content, {.mode = fs::perms(0600), .create_parents = false});
}

// `change` runs with the lock held, so it must not call append_entry() by name or modify_entries()
// for this namespace: they would wait for this very lock. An error from it leaves the file alone,
// as false does.
base::Status modify_entries(std::string_view name,
                            const std::function<base::Result<bool>(std::vector<LocalMemoryEntry>&)>& change) {
  auto held = lock_namespace(name);
  if (!held) return base::fail(held.error());
  auto entries = load_entries(name);
  if (!entries) return base::fail(entries.error());
  auto write = change(*entries);
  if (!write) return base::fail(write.error());
  if (!*write) return {};
  return rewrite_entries(*held, name, *entries);
}

std::string new_memory_id() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 counts as 0, which keeps a minus sign out of the id.
  long long unix_seconds = std::max<long long>(0, seconds.count());
  unsigned char bytes[4];
  size_t got = 0;
  // getrandom() may be interrupted by a signal or return fewer bytes than asked, so the loop goes
  // on until all four are there.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      base::panic("the system's random source failed: " + errno_text());
    }
    got += static_cast<size_t>(n);
  }
  // Two digits per byte keep leading zeros: second 1000 with the bytes 0a ff 00 1c gives
  // "mem_1000_0aff001c".
  return fmt::format("mem_{}_{:02x}{:02x}{:02x}{:02x}", unix_seconds, bytes[0], bytes[1], bytes[2], bytes[3]);
}

// A final "Z" is rewritten, so "10:00:00Z" ends up as "10:00:00+00:00"; text with another ending
// stays as it is.
std::string now_rfc3339() {
  std::string text = records::DateTime::now().to_rfc3339();
  if (!text.empty() && text.back() == 'Z') text.replace(text.size() - 1, 1, "+00:00");
  return text;
}

// Only the marker's presence counts; its content is not read. A name without a usable path answers
// false.
bool is_graph_imported(std::string_view name) {
  auto path = sibling(name, "graph_imported");
  if (!path) return false;
  struct stat info {};
  return ::stat(path->c_str(), &info) == 0;
}

base::Status mark_graph_imported(std::string_view name) {
  auto path = sibling(name, "graph_imported");
  if (!path) return base::fail(path.error());
  return base::write_file_atomically(*path, now_rfc3339(), {.mode = fs::perms(0600), .create_parents = false});
}

}  // namespace local_memory
