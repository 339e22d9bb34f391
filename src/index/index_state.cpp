// The index state file and its report texts; see index_state.h.
#include "index/index_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/state_files.h"
#include "index/build_configuration_file.h"
#include "index/content_digest.h"
#include "index/stored_path.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

std::string utc_now_text() {
  std::string text = records::DateTime::now().to_rfc3339();
  if (text.ends_with('Z')) text.replace(text.size() - 1, 1, "+00:00");
  return text;
}

// These files lie beside the graph. Their folder is made while the
// project exists; a project folder that is gone was removed while this
// process still ran, and making the state's folder again would leave
// state behind for a project (and a graph) that no longer exists.
base::AtomicWriteOptions beside_the_graph(const fs::path& root) {
  std::error_code ec;
  return {.mode = base::kStateFileMode, .create_parents = fs::exists(root, ec)};
}

fs::path configuration_file_path(const fs::path& state_file) {
  return state_file.parent_path() / "index_state.configuration";
}

// Written after the state it goes with, and only once that is written: a
// stop between the two leaves the configuration before, which only makes
// the next start read every file again.
void record_build_configuration(const fs::path& state_file, const fs::path& root) {
  const fs::path path = configuration_file_path(state_file);
  const std::string digest = build_configuration_digest(root);
  if (digest.empty()) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return;
  }
  if (auto written = base::write_file_atomically(path, digest + "\n", beside_the_graph(root)); !written)
    spdlog::warn("Could not write {}: {}", path.string(), written.error().message());
}

IndexState write_state(const fs::path& state_file, const fs::path& root, std::map<std::string, std::string> hashes,
                       std::uint64_t node_count, std::uint64_t edge_count, bool complete = true) {
  IndexState state;
  state.last_index_at = utc_now_text();
  state.file_hashes = std::move(hashes);
  state.node_count = node_count;
  state.edge_count = edge_count;
  state.schema_version = current_index_state_schema;
  // It names every file of the project with its digest, beside the graph
  // that is the user's alone: 0600 like the graph store.
  const fs::path target = complete ? state_file : index_progress_file_path(state_file);
  if (auto written = base::write_file_atomically(target, index_state_text(state), beside_the_graph(root));
      !written) {
    spdlog::warn("Could not write the index state {}: {}", target.string(), written.error().message());
    return state;
  }
  record_build_configuration(state_file, root);
  // A complete index supersedes what a stopped one recorded.
  std::error_code ignored;
  if (complete) fs::remove(index_progress_file_path(state_file), ignored);
  return state;
}

fs::path absolute_root(const fs::path& root) { return fs::absolute(root).lexically_normal(); }

std::map<std::string, std::string> in_stored_form(const std::map<std::string, std::string>& hashes,
                                                  const fs::path& root) {
  fs::path base = absolute_root(root);
  std::map<std::string, std::string> stored;
  for (const auto& [path, hash] : hashes) stored[stored_path_form(path, base)] = hash;
  return stored;
}

}  // namespace

fs::path index_state_file_path(const fs::path& graph_db_path, const fs::path& root) {
  fs::path folder = graph_db_path.parent_path();
  if (folder.empty()) return root / ".cvn" / "index_state.json";
  return folder / "index_state.json";
}

fs::path index_progress_file_path(const fs::path& state_file) {
  return state_file.parent_path() / "index_progress.json";
}

std::optional<IndexState> load_incomplete_index_state(const fs::path& state_file, const fs::path& root) {
  const fs::path progress = index_progress_file_path(state_file);
  if (!fs::exists(progress)) return std::nullopt;
  IndexState state = load_index_state(progress, root);
  if (state.last_index_at.empty()) return std::nullopt;
  return state;
}

std::uint64_t estimated_state_files(const fs::path& state_file) {
  // About a path of 40 characters, its digest, quotes and indentation.
  constexpr std::uintmax_t kStateBytesPerFile = 110;
  std::error_code size_error;
  const std::uintmax_t state_bytes = fs::file_size(state_file, size_error);
  return size_error ? 0 : state_bytes / kStateBytesPerFile;
}

IndexState load_index_state(const fs::path& state_file, const fs::path& root) {
  auto text = base::read_file(state_file);
  if (!text) return IndexState{.schema_version = 0};
  auto state = read_index_state(*text);
  if (!state || state->schema_version != current_index_state_schema) return IndexState{.schema_version = 0};
  fs::path base = absolute_root(root);
  std::map<std::string, std::string> hashes;
  for (auto& [key, hash] : state->file_hashes) hashes[stored_path_form(key, base)] = std::move(hash);
  state->file_hashes = std::move(hashes);
  return *state;
}

IndexState save_index_state_for_files(const fs::path& state_file, const fs::path& root,
                                      const std::vector<fs::path>& files, std::uint64_t node_count,
                                      std::uint64_t edge_count) {
  fs::path base = absolute_root(root);
  std::map<std::string, std::string> hashes;
  for (const auto& file : files) {
    std::string key = stored_path_form(file.string(), base);
    fs::path on_disk = key.starts_with("./") ? root / key.substr(2) : fs::path(key);
    if (auto hash = index_file_hash(on_disk)) hashes[key] = *hash;
  }
  return write_state(state_file, root, std::move(hashes), node_count, edge_count);
}

IndexState save_index_state_for_files(const fs::path& state_file, const fs::path& root,
                                      const std::vector<fs::path>& files, std::uint64_t node_count,
                                      std::uint64_t edge_count, const std::set<std::string>& not_taken_in) {
  if (not_taken_in.empty()) return save_index_state_for_files(state_file, root, files, node_count, edge_count);
  fs::path base = absolute_root(root);
  const IndexState before = load_index_state(state_file, root);
  std::map<std::string, std::string> hashes;
  for (const auto& file : files) {
    std::string key = stored_path_form(file.string(), base);
    if (not_taken_in.contains(key)) continue;
    fs::path on_disk = key.starts_with("./") ? root / key.substr(2) : fs::path(key);
    if (auto hash = index_file_hash(on_disk)) hashes[key] = *hash;
  }
  // Their old digests, those of files gone from the disk included: a
  // removal not yet made is found again as one.
  for (const auto& key : not_taken_in)
    if (auto old = before.file_hashes.find(key); old != before.file_hashes.end()) hashes[key] = old->second;
  return write_state(state_file, root, std::move(hashes), node_count, edge_count);
}

IndexState save_index_state_with_hashes(const fs::path& state_file, const fs::path& root,
                                        const std::map<std::string, std::string>& hashes, std::uint64_t node_count,
                                        std::uint64_t edge_count) {
  return write_state(state_file, root, in_stored_form(hashes, root), node_count, edge_count);
}

void save_incomplete_index_state(const fs::path& state_file, const fs::path& root,
                                 const std::map<std::string, std::string>& hashes) {
  (void)write_state(state_file, root, in_stored_form(hashes, root), 0, 0, /*complete=*/false);
}

std::string recorded_build_configuration(const fs::path& state_file) {
  auto text = base::read_file(configuration_file_path(state_file));
  if (!text) return {};
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return *text;
}

fs::path written_marks_path(const fs::path& state_file) {
  return state_file.parent_path() / "index_state.written";
}

namespace {

fs::path whole_marks_path(const fs::path& state_file) { return state_file.parent_path() / "index_state.written.whole"; }

fs::path marks_lock_path(const fs::path& state_file) { return state_file.parent_path() / "index_state.written.lock"; }

// The lock of the marks files, shared by appends and held alone by a
// start-over, for the life of the value; holds nothing when the lock file
// cannot be opened (the marks' folder gone), where the marks cannot be
// written either.
class MarksLock {
 public:
  MarksLock(const fs::path& state_file, bool alone) {
    fd_ = ::open(marks_lock_path(state_file).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, alone ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
    }
  }
  ~MarksLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock; the file stays
  }
  MarksLock(const MarksLock&) = delete;
  MarksLock& operator=(const MarksLock&) = delete;

 private:
  int fd_ = -1;
};

void append_mark(const fs::path& state_file, const fs::path& path, std::string_view key, const std::string& line) {
  // With no state recorded, every file is taken for new anyway.
  std::error_code missing;
  if (!fs::exists(state_file, missing)) return;
  MarksLock shared(state_file, /*alone=*/false);
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    spdlog::warn("Could not mark {} as written in {}: {}", key, path.string(), std::strerror(errno));
    return;
  }
  if (auto appended = base::append_log_line(fd, line); !appended)
    spdlog::warn("Could not mark {} as written in {}: {}", key, path.string(), appended.error().message());
  ::close(fd);
}

// The non-empty lines of a marks file, in the order they were appended,
// each with the offset just past its end, and the file's inode (0 when
// there is no file) and size as read.
struct MarkLines {
  std::vector<std::pair<std::string, std::uint64_t>> lines;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
};

MarkLines mark_lines(const fs::path& path) {
  MarkLines out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return out;
  struct stat info {};
  if (::fstat(fd, &info) == 0) out.inode = static_cast<std::uint64_t>(info.st_ino);
  std::string text;
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  out.size = text.size();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A line still being appended is not a mark yet (appends are whole
    // lines, so only a reader beside one sees it cut).
    if (end == std::string::npos) {
      out.size = at;
      break;
    }
    if (end > at) out.lines.emplace_back(text.substr(at, end - at), static_cast<std::uint64_t>(end + 1));
    at = end + 1;
  }
  return out;
}

// The files of `marks` whose every write ended whole (`wholes` read after
// `marks`), with the digest of the bytes of the last one.
std::map<std::string, std::string> whole_writes(const MarkLines& marks, const MarkLines& wholes) {
  std::map<std::string, std::uint64_t> last_mark_end;
  for (const auto& [key, end] : marks.lines) last_mark_end[key] = end;
  // The last whole write of each file, and the marks file it saw.
  struct Whole {
    std::string digest;
    std::uint64_t inode = 0;
    std::uint64_t marks_size = 0;
  };
  std::map<std::string, Whole> ended;
  for (const auto& [line, end] : wholes.lines) {
    const std::size_t seen = line.rfind('\t');
    const std::size_t digest_at = seen == std::string::npos || seen == 0 ? std::string::npos : line.rfind('\t', seen - 1);
    const std::size_t colon = seen == std::string::npos ? std::string::npos : line.find(':', seen);
    if (digest_at == std::string::npos || digest_at == 0 || colon == std::string::npos) continue;
    Whole whole{.digest = line.substr(digest_at + 1, seen - digest_at - 1)};
    try {
      whole.inode = std::stoull(line.substr(seen + 1, colon - seen - 1));
      whole.marks_size = std::stoull(line.substr(colon + 1));
    } catch (const std::exception&) {
      continue;
    }
    if (whole.digest.empty()) continue;
    ended[line.substr(0, digest_at)] = std::move(whole);
  }
  // Whole only when no write of the file was marked after the one that
  // ended whole: a later write dropped (a newer edit of the file) is
  // followed by that edit's own, and one cut short leaves its mark last.
  std::map<std::string, std::string> out;
  for (const auto& [key, whole] : ended)
    if (auto mark = last_mark_end.find(key);
        mark != last_mark_end.end() && whole.inode == marks.inode && mark->second <= whole.marks_size)
      out.emplace(key, whole.digest);
  return out;
}

// Starts the marks over with `kept` alone, each with the digest its last
// write ended whole from where it has one; the caller holds the lock alone.
void write_marks_anew(const fs::path& state_file, const std::map<std::string, std::optional<std::string>>& kept) {
  // The whole lines go first: a stop before the marks are written anew
  // leaves marks without them, which take their files for changed.
  std::error_code ignored_whole;
  fs::remove(whole_marks_path(state_file), ignored_whole);
  const fs::path path = written_marks_path(state_file);
  if (kept.empty()) {
    std::error_code ignored;
    fs::remove(path, ignored);
    return;
  }
  std::string text;
  for (const auto& [key, digest] : kept) text += key + "\n";
  // Marks go with a recorded state, whose folder holds them: one that is
  // gone is not made again.
  const base::AtomicWriteOptions in_place{.mode = base::kStateFileMode, .create_parents = false};
  if (auto written = base::write_file_atomically(path, text, in_place); !written) {
    spdlog::warn("Could not write {}: {}", path.string(), written.error().message());
    return;
  }
  // A whole line names the marks file it followed (its inode and size).
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return;
  std::string whole;
  for (const auto& [key, digest] : kept)
    if (digest)
      whole += fmt::format("{}\t{}\t{}:{}\n", key, *digest, static_cast<std::uint64_t>(info.st_ino),
                           static_cast<std::uint64_t>(info.st_size));
  if (whole.empty()) return;
  if (auto written = base::write_file_atomically(whole_marks_path(state_file), whole, in_place); !written)
    spdlog::warn("Could not write {}: {}", whole_marks_path(state_file).string(), written.error().message());
}

// The marks made after `since` (all of them when the marks file was made
// or started over since) and those of `also_kept`, each with the digest
// its last write ended whole from, where it did; the caller holds the
// lock alone.
std::map<std::string, std::optional<std::string>> marks_kept(const fs::path& state_file,
                                                             const WrittenMarksPosition& since,
                                                             const std::set<std::string>& also_kept) {
  const MarkLines marks = mark_lines(written_marks_path(state_file));
  const std::map<std::string, std::string> whole = whole_writes(marks, mark_lines(whole_marks_path(state_file)));
  std::map<std::string, std::optional<std::string>> kept;
  const auto keep = [&](const std::string& key) {
    auto ended = whole.find(key);
    kept[key] = ended != whole.end() ? std::optional<std::string>(ended->second) : std::nullopt;
  };
  const bool same_file = since.inode != 0 && marks.inode == since.inode;
  for (const auto& [key, end] : marks.lines)
    if (!same_file || end > since.size || also_kept.contains(key)) keep(key);
  return kept;
}

}  // namespace

void mark_written_since_state(const fs::path& state_file, std::string_view key) {
  append_mark(state_file, written_marks_path(state_file), key, std::string(key) + "\n");
}

void mark_written_whole(const fs::path& state_file, std::string_view key, std::string_view digest) {
  std::error_code missing;
  if (!fs::exists(state_file, missing)) return;
  // Under the lock the line is appended with: the marks file read here is
  // the one the line lands beside.
  MarksLock shared(state_file, /*alone=*/false);
  // The marks file as it is now (its inode and size): this write's mark,
  // and any earlier one of the file, lie within it; a mark of a later
  // write lies past it, or in a marks file started over since.
  struct stat info {};
  const int fd = ::open(written_marks_path(state_file).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;  // no mark of this write: nothing to finish
  const bool known = ::fstat(fd, &info) == 0;
  ::close(fd);
  if (!known) return;
  const fs::path path = whole_marks_path(state_file);
  const int out = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    spdlog::warn("Could not mark {} as written in {}: {}", key, path.string(), std::strerror(errno));
    return;
  }
  if (auto appended = base::append_log_line(out, fmt::format("{}\t{}\t{}:{}\n", key, digest,
                                                             static_cast<std::uint64_t>(info.st_ino),
                                                             static_cast<std::uint64_t>(info.st_size)));
      !appended)
    spdlog::warn("Could not mark {} as written in {}: {}", key, path.string(), appended.error().message());
  ::close(out);
}

std::set<std::string> written_since_state(const fs::path& state_file) {
  std::set<std::string> marked;
  for (auto& [line, end] : mark_lines(written_marks_path(state_file)).lines) marked.insert(std::move(line));
  return marked;
}

std::map<std::string, std::string> written_whole_since_state(const fs::path& state_file) {
  const MarkLines marks = mark_lines(written_marks_path(state_file));
  return whole_writes(marks, mark_lines(whole_marks_path(state_file)));
}

void restart_written_marks(const fs::path& state_file, const std::set<std::string>& still_unwritten) {
  // A file kept marked is one whose graph is not yet its disk's: its whole
  // lines go with the rest, so that its mark alone says so.
  std::map<std::string, std::optional<std::string>> kept;
  for (const auto& key : still_unwritten) kept.emplace(key, std::nullopt);
  MarksLock alone(state_file, /*alone=*/true);
  write_marks_anew(state_file, kept);
}

WrittenMarksPosition written_marks_position(const fs::path& state_file) {
  struct stat info {};
  if (::lstat(written_marks_path(state_file).c_str(), &info) != 0) return {};
  return {.inode = static_cast<std::uint64_t>(info.st_ino), .size = static_cast<std::uint64_t>(info.st_size)};
}

void restart_written_marks_since(const fs::path& state_file, const WrittenMarksPosition& since,
                                 const std::set<std::string>& also_kept) {
  MarksLock alone(state_file, /*alone=*/true);
  std::map<std::string, std::optional<std::string>> kept = marks_kept(state_file, since, {});
  // Files the record about to be made does not take in: their marks alone
  // say so, whether or not they had one.
  for (const auto& key : also_kept) kept[key] = std::nullopt;
  write_marks_anew(state_file, kept);
}

WrittenMarksReading read_written_marks(const fs::path& state_file) {
  WrittenMarksReading reading;
  // Whole lines read after the marks: each one seen follows a mark seen.
  const MarkLines marks = mark_lines(written_marks_path(state_file));
  const std::map<std::string, std::string> whole = whole_writes(marks, mark_lines(whole_marks_path(state_file)));
  reading.position = {.inode = marks.inode, .size = marks.size};
  for (const auto& [key, end] : marks.lines) {
    auto ended = whole.find(key);
    reading.marked[key] = ended != whole.end() ? std::optional<std::string>(ended->second) : std::nullopt;
  }
  return reading;
}

std::size_t take_whole_marks_in(const fs::path& state_file, const fs::path& root, const WrittenMarksReading& reading,
                                std::uint64_t node_count, std::uint64_t edge_count) {
  if (reading.marked.empty()) return 0;
  IndexState state = load_index_state(state_file, root);
  if (state.last_index_at.empty()) return 0;
  std::size_t taken = 0;
  for (const auto& [key, digest] : reading.marked) {
    if (!digest) continue;
    if (*digest == kRemovedFromGraph) state.file_hashes.erase(key);
    else state.file_hashes[key] = *digest;
    ++taken;
  }
  if (taken == 0) return 0;
  // The state first: a stop before the marks start over leaves them all,
  // and the next start reads them over the state as they say.
  (void)write_state(state_file, root, std::move(state.file_hashes), node_count, edge_count);
  // Kept: the marks made since the reading, and those whose write had not
  // ended whole then (with their digest, where it has since).
  std::set<std::string> unfinished;
  for (const auto& [key, digest] : reading.marked)
    if (!digest) unfinished.insert(key);
  MarksLock alone(state_file, /*alone=*/true);
  write_marks_anew(state_file, marks_kept(state_file, reading.position, unfinished));
  return taken;
}

void take_marked_as_changed(IndexState& state, const std::set<std::string>& marked,
                            const std::map<std::string, std::string>& whole) {
  for (const auto& key : marked) {
    auto written = whole.find(key);
    if (written == whole.end()) state.file_hashes[key] = "written since the state";
    else if (written->second == kRemovedFromGraph) state.file_hashes.erase(key);
    else state.file_hashes[key] = written->second;
  }
}

std::optional<std::string> index_file_hash(const fs::path& path) { return blake3_file_hex(path); }

std::string change_summary(const ChangeSet& changes) {
  std::size_t changed = changes.added.size() + changes.modified.size() + changes.deleted.size();
  double share = changes.total == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(changes.total) * 100.0;
  return fmt::format("Changes: {} added, {} modified, {} deleted ({} unchanged) \u2014 {:.1f}% of project",
                     changes.added.size(), changes.modified.size(), changes.deleted.size(), changes.unchanged.size(),
                     share);
}

std::optional<std::string> relative_age(std::string_view timestamp, const records::DateTime& now) {
  if (timestamp.empty()) return std::nullopt;
  auto then = records::DateTime::parse_rfc3339(timestamp);
  if (!then) return std::nullopt;
  long long nanos_now = static_cast<long long>(now.nanos());
  long long nanos_then = static_cast<long long>(then->nanos());
  long long seconds = (now.seconds() - then->seconds()).count();
  // Whole seconds truncated towards zero.
  if (seconds > 0 && nanos_now < nanos_then) --seconds;
  else if (seconds < 0 && nanos_now > nanos_then) ++seconds;
  if (seconds < 0) return "just now";
  if (seconds > 86399) return fmt::format("{} days ago", seconds / 86400);
  if (seconds > 3599) return fmt::format("{} hours ago", seconds / 3600);
  if (seconds <= 59) return "just now";
  return fmt::format("{} minutes ago", seconds / 60);
}

}  // namespace indexing
