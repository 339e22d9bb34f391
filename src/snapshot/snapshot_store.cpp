// See snapshot_store.h.
#include "snapshot/snapshot_store.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>

#include "base/atomic_file.h"
#include "base/folders.h"
#include "base/sha256.h"
#include "base/state_files.h"
#include "snapshot/edit_history_files.h"
#include "snapshot/op_id.h"
#include "snapshot/project_path.h"

namespace snapshot {

namespace fs = std::filesystem;

namespace {

// The folders under .cvn, read like every file there: a link planted in
// their place is refused, so neither a copy of a project file nor a removal
// of the pruning ever lands outside the project.
constexpr std::string_view kObjects = "objects";
constexpr std::string_view kSnapshots = "snapshots";

fs::path object_rel(std::string_view digest) { return fs::path(kObjects) / std::string(digest); }

// A digest becomes a file name under the objects folder, so exactly 64 lower-case hex digits pass;
// an empty text or one holding "/" or ".." is turned down before a path is built from it.
bool is_digest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Guards `write_fault` and stays locked while the fault itself runs, so a fault must not call
// `set_write_fault_for_testing` or `write_project_file`: the mutex is not recursive.
std::mutex fault_mutex;
WriteFault write_fault;

std::optional<std::string> injected_fault(const fs::path& target) {
  std::lock_guard guard(fault_mutex);
  if (!write_fault) return std::nullopt;
  return write_fault(target);
}

// An object is reused only when its bytes still hash to its name; a
// truncated or damaged one is written again.
bool object_intact(const fs::path& root, std::string_view digest, std::uint64_t size) {
  auto bytes = base::read_state_file(root, object_rel(digest));
  return bytes && bytes->size() == size && base::sha256_hex(*bytes) == digest;
}

std::uint64_t file_size_or_zero(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  // On failure `file_size` gives the largest uint64 value; 0 keeps one vanished object from
  // blowing up the totals of `prune`.
  return ec ? 0 : size;
}

}  // namespace

void set_write_fault_for_testing(WriteFault fault) {
  std::lock_guard guard(fault_mutex);
  write_fault = std::move(fault);
}

base::Status write_project_file(const fs::path& disk_path, std::string_view content, bool sync_folder) {
  if (auto fault = injected_fault(disk_path)) return base::fail("{}", *fault);
  base::AtomicWriteOptions options;
  // The parent folder has to exist already; `restore_entries` makes it before it calls here.
  options.create_parents = false;
  options.sync_folder = sync_folder;
  if (auto ok = base::write_file_atomically(disk_path, content, options); !ok)
    return base::fail("{}", ok.error().one_line());
  return {};
}

// The manifest is saved last, after the objects it names, so a manifest that loads does not point
// at an object still to be written. A failure on the way returns at once and may leave objects
// without a manifest; the sweep in `prune` removes those once there is a history.
base::Result<Manifest> create(const fs::path& root, std::string_view op_id, std::string_view message,
                              const std::vector<std::string>& files,
                              const std::map<std::string, std::string>& written) {
  std::error_code ec;
  if (auto made = base::make_state_folder(root, kObjects); !made)
    return base::fail("mkdir objects: {}", made.error().one_line());
  // Called for its check alone: an id that `manifest_file` refuses ends the call before the id is
  // joined to a folder path.
  auto manifest_path = manifest_file(root, op_id);
  if (!manifest_path) return base::fail("mkdir snapshot: {}", manifest_path.error().message());
  if (auto made = base::make_state_folder(root, fs::path(kSnapshots) / std::string(op_id)); !made)
    return base::fail("mkdir snapshot: {}", made.error().one_line());

  Manifest manifest{std::string(op_id), now_rfc3339(), std::string(message), {}};
  // Digests already dealt with in this call. For two files with the same bytes the second insert
  // fails, so the object is checked and written once while both entries name it.
  std::set<std::string> seen;
  for (const std::string& rel : files) {
    const fs::path file = root / rel;
    // Unset means the caller gave no digest for this path, and `changed_since` skips the entry; an
    // empty string means the operation removes the file. The two must stay apart.
    std::optional<std::string> wrote;
    if (auto found = written.find(rel); found != written.end()) wrote = found->second;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found || ec) {
      manifest.files.push_back({rel, "", wrote});
      continue;
    }
    auto bytes = base::read_file(file);
    if (!bytes) return base::fail("read {}: {}", rel, bytes.error().one_line());
    std::string digest = base::sha256_hex(*bytes);
    if (seen.insert(digest).second && !object_intact(root, digest, bytes->size())) {
      if (auto ok = base::write_state_file(root, object_rel(digest), *bytes); !ok)
        return base::fail("write object {}: {}", digest, ok.error().one_line());
    }
    manifest.files.push_back({rel, std::move(digest), wrote});
  }
  if (auto ok = save_manifest(root, manifest); !ok) return std::unexpected(ok.error());
  return manifest;
}

std::optional<std::string> current_digest(const fs::path& disk) {
  std::error_code ec;
  if (fs::symlink_status(disk, ec).type() == fs::file_type::not_found) return std::string();
  auto bytes = base::read_file(disk);
  if (!bytes) return std::nullopt;
  return base::sha256_hex(*bytes);
}

base::Result<std::vector<std::string>> changed_since(const fs::path& root, const Manifest& manifest) {
  std::vector<std::string> changed;
  for (const ManifestEntry& entry : manifest.files) {
    if (!entry.written_sha256) continue;
    auto path = confine_project_path(root, entry.rel);
    if (!path) return std::unexpected(path.error());
    // For an entry found as A and written as B, only some third content C counts as changed. A
    // file the operation created has an empty `sha256`, so if it has been deleted since, the empty
    // digest matches and it is not named.
    auto now = current_digest(path->disk);
    if (!now) return base::fail("read {}: cannot be read", entry.rel);
    // A file back as the operation found it loses nothing when put back.
    if (*now != *entry.written_sha256 && *now != entry.sha256) changed.push_back(entry.rel);
  }
  return changed;
}

namespace {
// A null `only` stands for every entry, while a pointer to an empty set selects none.
base::Result<std::vector<std::string>> restore_entries(const fs::path& root, std::string_view op_id,
                                                       const std::set<std::string>* only);
}  // namespace

base::Result<std::vector<std::string>> restore(const fs::path& root, std::string_view op_id) {
  return restore_entries(root, op_id, nullptr);
}

base::Result<std::vector<std::string>> restore_files(const fs::path& root, std::string_view op_id,
                                                     const std::set<std::string>& only) {
  return restore_entries(root, op_id, &only);
}

namespace {

// Works in two passes: the first loads and checks everything into `steps`, the second touches the
// project. A failure in the second pass ends the call, and files handled by earlier steps stay
// restored.
base::Result<std::vector<std::string>> restore_entries(const fs::path& root, std::string_view op_id,
                                                       const std::set<std::string>* only) {
  auto manifest = load_manifest(root, op_id);
  if (!manifest) return std::unexpected(manifest.error());

  // Every check first: a bad path or object leaves every file as it is.
  struct Step {
    // Points into `manifest->files`, so the manifest must stay alive and its list unchanged until
    // the second pass ends.
    const ManifestEntry* entry;
    ProjectPath path;
    std::optional<std::string> bytes;
  };
  std::vector<Step> steps;
  // Checked bytes by digest, so an object shared by several entries is read and hashed once.
  std::map<std::string, std::string> objects;
  for (const ManifestEntry& entry : manifest->files) {
    if (only && !only->contains(entry.rel)) continue;
    auto path = confine_project_path(root, entry.rel);
    if (!path) return std::unexpected(path.error());
    Step step{&entry, std::move(*path), std::nullopt};
    // An empty digest leaves `bytes` unset, which the second pass takes as a removal. A file that
    // merely had no content carries the digest of zero bytes instead, and so comes back as an
    // empty file.
    if (!entry.sha256.empty()) {
      auto found = objects.find(entry.sha256);
      if (found == objects.end()) {
        if (!is_digest(entry.sha256)) return base::fail("read object {}: not a content digest", entry.sha256);
        auto bytes = base::read_state_file(root, object_rel(entry.sha256));
        if (!bytes) return base::fail("read object {}: {}", entry.sha256, bytes.error().one_line());
        const std::string actual = base::sha256_hex(*bytes);
        if (actual != entry.sha256) return base::fail("object {} is damaged (digest {})", entry.sha256, actual);
        found = objects.emplace(entry.sha256, std::move(*bytes)).first;
      }
      step.bytes = found->second;
    }
    steps.push_back(std::move(step));
  }

  std::vector<std::string> handled;
  for (const Step& step : steps) {
    std::error_code ec;
    if (step.bytes) {
      // The folder may have been deleted since the snapshot was taken.
      const fs::path parent = step.path.disk.parent_path();
      if (auto made = base::make_folders(parent, base::kProjectFolderMode); !made)
        return base::fail("mkdir {}: {}", parent.string(), made.error().one_line());
      if (auto ok = write_project_file(step.path.disk, *step.bytes); !ok)
        return base::fail("write {}: {}", step.entry->rel, ok.error().message());
    } else {
      const fs::path target = root / step.path.rel;
      if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec) {
        // Removals do not pass through `write_project_file`, so the fault is asked here.
        if (auto fault = injected_fault(target)) return base::fail("rm {}: {}", step.entry->rel, *fault);
        fs::remove(target, ec);
        if (ec) return base::fail("rm {}: {}", step.entry->rel, ec.message());
      }
    }
    handled.push_back(step.entry->rel);
  }
  return handled;
}

}  // namespace

std::uint64_t dir_size(const fs::path& path) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found || ec) return 0;
  std::uint64_t total = 0;
  // Folders still to visit, held in a list so that deep nesting costs no call stack. A folder that
  // fails part-way adds what was counted before the error, and the walk goes on with the next one.
  std::vector<fs::path> stack{path};
  while (!stack.empty()) {
    fs::path dir = std::move(stack.back());
    stack.pop_back();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code entry_ec;
      auto status = it->symlink_status(entry_ec);
      if (entry_ec) continue;
      if (status.type() == fs::file_type::regular) total += file_size_or_zero(it->path());
      else if (status.type() == fs::file_type::directory) stack.push_back(it->path());
    }
    ec.clear();
  }
  return total;
}

base::Result<PruneResult> prune(const fs::path& root, std::uint64_t max_ops, std::uint64_t max_bytes) {
  std::error_code ec;
  PruneResult result;
  // Without a history no object would have a namer, and the sweep further down would delete them
  // all; returning here leaves them alone.
  if (fs::symlink_status(history_file(root), ec).type() == fs::file_type::not_found) return result;
  auto objects = base::state_path(root, kObjects, base::StateAccess::Read);
  if (!objects) return base::fail("read objects: {}", objects.error().one_line());
  auto snapshots = base::state_path(root, kSnapshots, base::StateAccess::Read);
  if (!snapshots) return base::fail("read snapshots: {}", snapshots.error().one_line());
  const fs::path& objects_dir = *objects;
  const fs::path& snapshots_dir = *snapshots;
  auto loaded = read_whole_history(root);
  if (!loaded) return std::unexpected(loaded.error());
  std::vector<HistoryEntry> kept = std::move(*loaded);

  // The distinct digests each kept operation names, and how many kept
  // operations name each digest: dropping the last namer frees the object.
  std::vector<std::set<std::string>> digests_of(kept.size());
  std::map<std::string, std::uint64_t> namers;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (auto manifest = load_manifest(root, kept[i].op_id))
      for (const auto& file : manifest->files)
        if (!file.sha256.empty() && is_digest(file.sha256)) digests_of[i].insert(file.sha256);
    // Each operation adds one per distinct digest, however many of its files share it.
    // `drop_oldest` takes off one in the same way, so the two must keep matching.
    for (const auto& digest : digests_of[i]) ++namers[digest];
  }

  std::size_t first_kept = 0;
  // Takes the oldest operation still kept off the books and returns the bytes this frees; nothing
  // is deleted yet. Needs `first_kept < kept.size()`. If the oldest names d1 and d2 and the next
  // only d2, d1 falls from 1 to 0 and its size counts, while d2 falls from 2 to 1 and stays.
  auto drop_oldest = [&]() -> std::uint64_t {
    std::uint64_t freed = dir_size(snapshots_dir / kept[first_kept].op_id);
    for (const auto& digest : digests_of[first_kept])
      if (--namers[digest] == 0) freed += file_size_or_zero(objects_dir / digest);
    result.dropped.push_back(kept[first_kept].op_id);
    ++first_kept;
    return freed;
  };
  while (kept.size() - first_kept > max_ops) drop_oldest();

  std::uint64_t total = dir_size(snapshots_dir);
  for (const auto& [digest, count] : namers)
    if (count > 0) total += file_size_or_zero(objects_dir / digest);
  // May run until no operation is left: a lone one that is larger than `max_bytes` is dropped too.
  while (total > max_bytes && first_kept < kept.size()) {
    std::uint64_t freed = drop_oldest();
    // The sizes are unsigned, so an uncapped subtraction could wrap to a huge total and drop
    // everything that remains.
    total = freed >= total ? 0 : total - freed;
  }

  for (const std::string& op : result.dropped) {
    // The id comes from the history file and leads to a recursive delete, so the path must resolve
    // and `manifest_file` must accept the id first; otherwise the folder stays. A removal that
    // fails is not reported.
    auto folder = base::state_path(root, fs::path(kSnapshots) / op, base::StateAccess::Read);
    if (folder && manifest_file(root, op)) fs::remove_all(*folder, ec);
  }
  // Objects no kept operation names go, also those of operations that
  // never got a history line (an automatically reverted batch).
  if (fs::is_directory(objects_dir, ec)) {
    fs::directory_iterator it(objects_dir, ec);
    if (ec) return base::fail("read objects: {}", ec.message());
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) break;
      const std::string name = it->path().filename().string();
      // A name that is no digest is never in `namers`, so a stray file in this folder goes as
      // well.
      auto count = namers.find(name);
      if (count == namers.end() || count->second == 0) {
        std::error_code remove_ec;
        fs::remove(it->path(), remove_ec);
      }
    }
  }
  if (!result.dropped.empty()) {
    std::vector<HistoryEntry> rest(kept.begin() + static_cast<std::ptrdiff_t>(first_kept), kept.end());
    if (auto ok = rewrite_history(root, rest); !ok) return std::unexpected(ok.error());
  }
  return result;
}

namespace {

std::uint64_t cap_from_env(const char* name, std::uint64_t fallback) {
  const char* raw = std::getenv(name);
  if (!raw) return fallback;
  std::string_view text(raw);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // The largest uint64 has 20 digits. Longer texts give the fallback even when the extra digits
  // are leading zeros, and so does a lone "+", which is empty by now.
  if (text.empty() || text.size() > 20) return fallback;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return fallback;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, because the product would wrap. With 1844674407370955161 read so
    // far, a next digit 5 gives the limit 1844674407370955161 and passes as the largest uint64; a
    // 6 gives 1844674407370955160 and falls back.
    if (value > (UINT64_MAX - digit) / 10) return fallback;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::pair<std::uint64_t, std::uint64_t> history_caps() {
  // The pair is in the order of `prune`'s parameters; the byte default is 100 * 1024 * 1024. An
  // operation cap of "0" is accepted and makes `prune` drop every operation.
  return {cap_from_env("CVN_HISTORY_MAX_OPS", 50), cap_from_env("CVN_HISTORY_MAX_BYTES", 104857600)};
}

}  // namespace snapshot
