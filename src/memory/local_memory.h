// The local memory store: agents' notes as one JSON-lines file per
// namespace under ~/.cvn/memory, outside any project.
//
// Files of a namespace N (S = sanitize_namespace(N)):
//   <S>.jsonl           the entries, one line each, oldest first
//   <S>.lock            held around every append and load-change-rewrite
//   <S>.graph_imported  marker: the notes were linked into the project graph
//   <S>.taken_over_from the namespace the store was renamed from, when it was
//                       (memory/project_namespace.h)
// The folders are private (0700, owned by us) and every file is 0600: notes
// hold whatever agents wrote down. Several processes use one namespace at
// once (MCP servers, `cvn recall`, the memory server, the squad): appends and
// rewrites hold the namespace lock, so no line is lost between another
// process's load and its rewrite, and rewrites replace the file by rename,
// so a reader sees the old or the new content, never a torn file.
//
// All calls block; none keeps state between calls. The lock is an advisory
// flock: within one process, holding a NamespaceLock and calling a function
// that takes the lock itself (append_entry, modify_entries) would wait for
// ever; use the overloads that take the held lock instead.
#pragma once

#include <chrono>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "memory/local_memory_records.h"
#include "workspace/file_lock.h"

namespace local_memory {

using memory::LocalMemoryEntry;

// <home>/.cvn/memory, not created. "HOME not set" without a home folder.
base::Result<std::filesystem::path> memory_dir();

// The file-name form of a namespace: Unicode letters and digits and "-"
// kept, every other character "_", as many characters as the name.
std::string sanitize_namespace(std::string_view name);

// Creates the private memory folder and returns <folder>/<S>.jsonl. A name
// whose file-name form is empty or longer than 128 bytes is refused.
base::Result<std::filesystem::path> namespace_path(std::string_view name);
// The path as display text, or "<unset>" when it cannot be resolved.
std::string namespace_path_text(std::string_view name);

// The exclusive lock of one namespace, held for the life of the value.
class NamespaceLock {
 public:
  const std::string& file_name_form() const { return sanitized_; }

 private:
  friend base::Result<NamespaceLock> lock_namespace(std::string_view name, std::chrono::milliseconds limit);
  NamespaceLock(workspace::FileLock lock, std::string sanitized)
      : lock_(std::move(lock)), sanitized_(std::move(sanitized)) {}
  workspace::FileLock lock_;
  std::string sanitized_;
};

// Waits for the namespace's lock (creating the memory folder and the lock
// file when missing), at most `limit`: every holder keeps it for one read
// and write of the file, so a longer wait means a stuck holder, and the
// caller fails with nothing changed. A served tool gives up at its
// request's limit, and a write made after that would be one its client was
// told had failed.
inline constexpr std::chrono::milliseconds kNamespaceLockWait{30000};
base::Result<NamespaceLock> lock_namespace(std::string_view name,
                                           std::chrono::milliseconds limit = kNamespaceLockWait);

// The entries in file order; a missing file gives none. Blank lines and
// lines that are no entry are skipped. Takes no lock (rewrites rename).
base::Result<std::vector<LocalMemoryEntry>> load_entries(std::string_view name);

// Appends one line under the namespace lock. An entry whose vector holds a
// value that is not finite is stored without its vector.
base::Status append_entry(std::string_view name, const LocalMemoryEntry& entry);
base::Status append_entry(const NamespaceLock& held, std::string_view name, const LocalMemoryEntry& entry);

// Replaces the whole file (through a temporary sibling and a rename); the
// caller holds the namespace's lock around its load, change and rewrite.
base::Status rewrite_entries(const NamespaceLock& held, std::string_view name,
                             const std::vector<LocalMemoryEntry>& entries);

// Load, change and rewrite under the lock in one call: `change` edits the
// entries and answers whether to write them back (false leaves the file).
base::Status modify_entries(std::string_view name,
                            const std::function<base::Result<bool>(std::vector<LocalMemoryEntry>&)>& change);

// "mem_<unix seconds>_<8 hex digits from the system's random source>".
std::string new_memory_id();

// The current UTC time as RFC 3339 text with the offset "+00:00".
std::string now_rfc3339();

bool is_graph_imported(std::string_view name);
base::Status mark_graph_imported(std::string_view name);

}  // namespace local_memory
