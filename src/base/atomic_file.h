// Writing files so that a reader never sees a half-written one: the content
// goes to a temporary sibling, is flushed to disk, and is renamed over the
// target; the folder is flushed after the rename, so a crash cannot undo
// it. A failure leaves the previous file untouched.
//
// Symbolic links: a cloned repository can hold `CLAUDE.md ->
// ~/.ssh/authorized_keys`, so a link is never written through blindly. When
// the caller names the folder its files belong in (`links_within`: the
// project root for project files, the home folder for a client's
// configuration), a link whose final target lies inside that folder is
// followed and its target replaced (the link stays a link); a link leading
// elsewhere, and a target whose real folder lies outside, is refused with an
// error naming it. Without a folder, a target that is a link is refused.
//
// A target that is a pipe or a character device (`/dev/null`, a FIFO) is
// written into in place: renaming over it would replace the device itself.
// A folder or a block device is refused, and so is a file without any
// write permission bit: the user made it read-only, and a rename would
// replace it anyway.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <sys/types.h>

#include "base/error.h"

namespace base {

struct AtomicWriteOptions {
  // Permission bits of the new file (for example 0600 for files holding
  // secrets); when absent the target's current mode is kept, or 0644.
  std::optional<std::filesystem::perms> mode;
  // Create missing parent folders first, each with `parent_mode` whatever
  // the umask; when absent, 0700 for a file given a private mode (no bits
  // for group or others), else 0755.
  bool create_parents = true;
  std::optional<std::filesystem::perms> parent_mode;
  // The folder the written file must really lie in (see above).
  std::optional<std::filesystem::path> links_within;
  // Flush the folder after the rename, so the new entry survives a crash.
  // A caller writing many files into few folders may turn it off and call
  // `sync_folder` once per folder when all are written.
  bool sync_folder = true;
  // For a write that can take long (an export of GBs): should SIGINT,
  // SIGTERM or SIGHUP end the process before the commit, the temporary
  // sibling is removed on the way out, so a Ctrl-C leaves no partial file
  // beside the target. The process still ends by the signal, as it would
  // have; a signal the program handles or ignores itself is left alone.
  bool removed_when_stopped = false;
  // For a file of GBs that nothing reads soon (an export): what reached the
  // disk leaves the page cache as the file grows, instead of pushing out
  // what the program still reads meanwhile (the graph store behind the
  // export), which the next run would read from the disk again.
  bool drop_written_pages = false;
};

// Flushes a folder's entries, so renames in it survive a crash (a file
// system that cannot flush a folder is not a failure).
Status sync_folder(const std::filesystem::path& folder);

Status write_file_atomically(const std::filesystem::path& target, std::string_view content,
                             const AtomicWriteOptions& options = {});
// The same, for a file made of several pieces written one after the other
// (a large document assembled in parts need not be joined in memory first).
Status write_file_atomically(const std::filesystem::path& target, std::span<const std::string_view> parts,
                             const AtomicWriteOptions& options = {});

// A file written piece by piece under the same rules, for a document too
// large to hold whole: the pieces go to the temporary sibling as they come,
// and `commit` flushes it and renames it over the target. A writer dropped
// before its commit, or one whose write failed, removes the sibling and
// leaves the previous file as it was. Not thread-safe; movable.
class AtomicFileWriter {
 public:
  static Result<AtomicFileWriter> open(const std::filesystem::path& target, const AtomicWriteOptions& options = {});
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  // Appends a piece; after a failure every later call fails with it. A
  // large file is handed to the disk as it grows (see commit).
  Status append(std::string_view piece);
  // Flushes the sibling and renames it over the target (once). The pieces
  // were sent to the disk every few MB while they came, so the flush of a
  // file of GBs waits only for the last of them, not for all.
  Status commit();

 private:
  AtomicFileWriter() = default;
  void abandon();

  int fd_ = -1;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  bool sync_folder_ = true;
  std::optional<Error> failure_;
  // Bytes appended, and how many of them the disk was asked to take.
  std::uint64_t appended_ = 0;
  std::uint64_t flushing_from_ = 0;
  // With drop_written_pages: the bytes before this one left the cache.
  bool drop_written_pages_ = false;
  std::uint64_t dropped_to_ = 0;
  // The slot holding temp_ for removal on a stop signal, or -1.
  int stop_slot_ = -1;
};

// The file a write of `target` really replaces under the rules above, or
// the refusal.
Result<std::filesystem::path> resolve_write_target(const std::filesystem::path& target,
                                                   const std::optional<std::filesystem::path>& links_within);

// Tests only: replaces the call that sets a new file's mode (fchmod), so
// its failure can be shown; nullptr restores it. Not thread-safe.
void set_mode_setter_for_testing(int (*set_mode)(int fd, mode_t mode));

// Writes the whole text to a descriptor, going on after short writes and
// interruptions; error: the system's text.
Status write_all(int fd, std::string_view text);

// Appends one record line (ending with a line feed) to a log of records
// opened with O_APPEND and for reading as well (O_RDWR). When the file's
// last byte is not a line feed, a writer stopped inside its line (a crash,
// a full disk), and a line feed goes first: the record then stands on a
// line of its own instead of joining the broken one, where no reader would
// find it and a rewrite of the log would drop it. One write either way, so
// concurrent appenders do not interleave. A write that fails part way (a
// disk filling up) takes its bytes back off the end, so the failed record
// leaves no broken line. On a descriptor that cannot be read the line is
// appended as it is.
Status append_log_line(int fd, std::string_view line);

// Reads a whole file; a missing file is an error whose message names it.
Result<std::string> read_file(const std::filesystem::path& path);

// Reads a file under the same rule as a write of it: a link is followed
// only when its final target lies inside `links_within` (without a folder,
// not at all), so `CLAUDE.md -> ~/.ssh/id_rsa` is refused, not shown.
// Error "refusing to read {path}: ...", or read_file's.
Result<std::string> read_file_within(const std::filesystem::path& path,
                                     const std::optional<std::filesystem::path>& links_within);

}  // namespace base
