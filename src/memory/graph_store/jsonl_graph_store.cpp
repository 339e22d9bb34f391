/*
 * Keeps engrams, reinforcements and skill recommendations in line-based files, with file names
 * built from the nucleus. Engram operations convert between Engram and LocalMemoryEntry and go
 * through local_memory; the other two kinds are read by read_records and written here. Reads take
 * no lock and load the files again on each call. Writes take the in-process mutex first, then the
 * file lock, and only then read what they are about to change, so the decision and the write see
 * the same content. Searching hands the loaded engrams to rank_engrams.
 */
#include "memory/graph_store/jsonl_graph_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "base/atomic_file.h"
#include "base/text.h"
#include "memory/local_memory.h"
#include "records/codec.h"
#include "workspace/file_lock.h"

namespace graph_store {
namespace fs = std::filesystem;
using memory::LocalMemoryEntry;

namespace {

// One mutex per file for the request threads of this process; the file
// locks order other processes. Entries are never removed: the set of files
// a server touches is small.
std::mutex& file_mutex(const std::string& key) {
  // The guard protects only the map and is released on return; the caller then locks the returned
  // mutex. The mutexes live on the heap behind unique_ptr, so a returned reference stays valid
  // while other threads add keys. Engram operations use the namespace name as key and record
  // operations the full path; users of one file must agree on the key, or they would not exclude
  // each other.
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> mutexes;
  std::lock_guard lock(guard);
  auto& slot = mutexes[key];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// A namespace name the local store accepts as a file name, or the store's
// error for it.
base::Status check_namespace(const std::string& name) {
  // Only the error matters here; the file name itself is dropped.
  auto file = memory::namespace_file_name(name);
  if (!file) return base::fail(file.error());
  return {};
}

// The entries of one namespace; a namespace that does not load counts as
// empty.
std::vector<LocalMemoryEntry> load_or_empty(const std::string& name) {
  // The load error is swallowed, so a caller cannot tell a failed load from an empty namespace.
  // Code that writes back what it loaded has to allow for that, as delete_engrams does.
  auto entries = local_memory::load_entries(name);
  return entries ? std::move(*entries) : std::vector<LocalMemoryEntry>{};
}

// With a corvelle this reads one namespace; without one it joins the namespaces of the nucleus in
// folder order. That order decides ties in the stable sorts that follow, in list_engrams and
// rank_engrams.
base::Result<std::vector<LocalMemoryEntry>> request_entries(const std::string& nucleus,
                                                            const std::optional<std::string>& corvelle) {
  if (corvelle) return load_or_empty(jsonl::engram_namespace(nucleus, *corvelle));
  auto names = jsonl::list_nucleus_namespaces(nucleus);
  if (!names) return std::unexpected(names.error());
  std::vector<LocalMemoryEntry> all;
  for (const auto& name : *names) {
    auto entries = load_or_empty(name);
    std::move(entries.begin(), entries.end(), std::back_inserter(all));
  }
  return all;
}

// The prefix keeps the record files apart from the engram files in the same folder: they too end
// in ".jsonl", but list_nucleus_namespaces passes over them because they do not start with
// "server__".
base::Result<fs::path> record_path(const std::string& prefix, const std::string& nucleus) {
  return local_memory::namespace_path(prefix + local_memory::sanitize_namespace(nucleus));
}

// Shared by both record kinds; T selects the decoder. A line that does not decode is left out
// without an error, so one damaged line does not hide the others.
template <typename T>
base::Result<std::vector<T>> read_records(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::vector<T>{};
  auto text = base::read_file(path);
  if (!text) return std::unexpected(text.error());
  std::vector<T> out;
  for (auto line : base::split_lines(*text)) {
    if (base::trim_white_space(line).empty()) continue;
    auto record = records::from_text<T>(line);
    if (record) out.push_back(std::move(*record));
  }
  return out;
}

// The lock file beside a record file: "<name>.jsonl" locks as "<name>.lock".
base::Result<workspace::FileLock> lock_beside(const fs::path& path) {
  // The lock needs a file of its own because the skills file is replaced by rename: a lock on the
  // data file would stay with the old file, and the next writer would lock the new one.
  fs::path lock = path;
  lock.replace_extension("lock");
  return workspace::FileLock::acquire(lock);
}

// The caller holds the mutex and the file lock. A missing file is created, readable and writable
// by its owner only.
base::Status append_line(const fs::path& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return base::fail("open {}: {}", path.string(), std::strerror(errno));
  if (auto written = base::append_log_line(fd, line + "\n"); !written) {
    ::close(fd);
    return base::fail("write {}: {}", path.string(), written.error().message());
  }
  // A write error may be reported only at close, so the line counts as stored only once this
  // succeeds.
  if (::close(fd) != 0) return base::fail("write {}: {}", path.string(), std::strerror(errno));
  return {};
}

}  // namespace

namespace jsonl {

// This layout is relied on in three places: here, in the prefix list_nucleus_namespaces compares,
// and in the split in engram_from_entry. They have to change together.
std::string engram_namespace(const std::string& nucleus, const std::string& corvelle) {
  return "server__" + local_memory::sanitize_namespace(nucleus) + "__" + local_memory::sanitize_namespace(corvelle);
}

// Finds the namespaces from the file names alone, without opening the files.
base::Result<std::vector<std::string>> list_nucleus_namespaces(const std::string& nucleus) {
  auto dir = local_memory::memory_dir();
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  // A folder that does not exist yet is a store without engrams, not an error.
  if (!fs::is_directory(*dir, ec)) return std::vector<std::string>{};
  std::string prefix = "server__" + local_memory::sanitize_namespace(nucleus) + "__";
  std::vector<std::string> names;
  fs::directory_iterator it(*dir, ec);
  if (ec) return base::fail("read {}: {}", dir->string(), ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return base::fail("read {}: {}", dir->string(), ec.message());
    std::string file = it->path().filename().string();
    if (!file.ends_with(".jsonl")) continue;
    // Removes the 6 bytes of ".jsonl".
    std::string name = file.substr(0, file.size() - 6);
    if (name.starts_with(prefix)) names.push_back(std::move(name));
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops as if finished.
  // Without this check a partial list would pass for a complete one.
  if (ec) return base::fail("read {}: {}", dir->string(), ec.message());
  return names;
}

// The nucleus and the corvelle are kept only inside the project, in their file-name form; an entry
// has no other field for them here.
LocalMemoryEntry entry_from_engram(const std::string& nucleus, const Engram& engram) {
  LocalMemoryEntry entry;
  entry.id = engram.id;
  entry.text = engram.text;
  entry.tags = engram.tags;
  entry.created_at = engram.created_at;
  entry.project = engram_namespace(nucleus, engram.corvelle);
  entry.embedding = engram.embedding;
  entry.embedding_model = engram.embedding_model;
  return entry;
}

Engram engram_from_entry(const LocalMemoryEntry& entry) {
  Engram engram;
  engram.id = entry.id;
  // The third piece of "server__<n>__<c>": everything after the second "__".
  size_t first = entry.project.find("__");
  // In "server__a__b" the first separator is at 6, the search resumes at 8 and finds the second at
  // 9, and the text from 11 on is "b". A corvelle that itself contains "__" comes back whole.
  size_t second = first == std::string::npos ? std::string::npos : entry.project.find("__", first + 2);
  // A project without two separators is returned unchanged as the corvelle. Otherwise the result
  // is the file-name form, which can differ from the text the caller once gave.
  engram.corvelle = second == std::string::npos ? entry.project : entry.project.substr(second + 2);
  engram.text = entry.text;
  engram.tags = entry.tags;
  engram.created_at = entry.created_at;
  engram.embedding = entry.embedding;
  engram.embedding_model = entry.embedding_model;
  return engram;
}

base::Result<fs::path> reinforcements_path(const std::string& nucleus) {
  return record_path("reinforcements__", nucleus);
}
base::Result<fs::path> skills_path(const std::string& nucleus) { return record_path("skills__", nucleus); }

base::Result<std::vector<Reinforcement>> read_reinforcements(const fs::path& path) {
  return read_records<Reinforcement>(path);
}
base::Result<std::vector<SkillRec>> read_skill_recs(const fs::path& path) { return read_records<SkillRec>(path); }

}  // namespace jsonl

base::Result<bool> JsonlGraphStore::upsert_engram(const std::string& nucleus, const Engram& engram) const {
  std::string name = jsonl::engram_namespace(nucleus, engram.corvelle);
  // Checked before any lock is taken, and before load_or_empty could hide a load error behind an
  // empty list.
  if (auto ok = check_namespace(name); !ok) return std::unexpected(ok.error());
  // The check and the append under one lock: two requests carrying the
  // same engram store it once.
  std::lock_guard guard(file_mutex(name));
  auto held = local_memory::lock_namespace(name);
  if (!held) return std::unexpected(held.error());
  auto entries = load_or_empty(name);
  if (std::any_of(entries.begin(), entries.end(), [&](const LocalMemoryEntry& e) { return e.id == engram.id; }))
    return false;
  // The held lock is passed along, so the append happens under the same lock as the id check
  // above.
  if (auto ok = local_memory::append_entry(*held, name, jsonl::entry_from_engram(nucleus, engram)); !ok)
    return std::unexpected(ok.error());
  return true;
}

// Goes through the namespaces in folder order and returns the first entry with the id. An unknown
// id is a success with an empty optional, not an error.
base::Result<std::optional<Engram>> JsonlGraphStore::get_engram(const std::string& nucleus,
                                                                const std::string& id) const {
  auto names = jsonl::list_nucleus_namespaces(nucleus);
  if (!names) return std::unexpected(names.error());
  for (const auto& name : *names)
    for (const auto& entry : load_or_empty(name))
      if (entry.id == id) return std::optional<Engram>(jsonl::engram_from_entry(entry));
  return std::optional<Engram>{};
}

base::Result<EngramPage> JsonlGraphStore::list_engrams(const std::string& nucleus,
                                                       const std::optional<std::string>& corvelle, std::size_t skip,
                                                       std::size_t limit) const {
  auto entries = request_entries(nucleus, corvelle);
  if (!entries) return std::unexpected(entries.error());
  // The times are compared as text, which follows real time as long as they share one format and
  // offset. Equal times keep their loaded order.
  std::stable_sort(entries->begin(), entries->end(),
                   [](const LocalMemoryEntry& a, const LocalMemoryEntry& b) { return a.created_at > b.created_at; });
  EngramPage page;
  page.total = entries->size();
  size_t from = std::min(skip, page.total);
  // Comparing the limit with what remains avoids an overflow in from + limit when the limit is
  // huge. With 10 entries, skip 8 and limit 5, from is 8, only 2 remain, and the page ends at 10.
  // A skip past the end gives an empty page with the full total.
  size_t to = limit > page.total - from ? page.total : from + limit;
  for (size_t i = from; i < to; ++i) page.engrams.push_back(jsonl::engram_from_entry((*entries)[i]));
  return page;
}

// Locks one namespace at a time, so the deletion is not atomic across files: after an error,
// namespaces handled earlier stay rewritten.
base::Result<std::size_t> JsonlGraphStore::delete_engrams(const std::string& nucleus,
                                                          const std::vector<std::string>& ids) const {
  if (ids.empty()) return 0;
  std::set<std::string> doomed(ids.begin(), ids.end());
  auto names = jsonl::list_nucleus_namespaces(nucleus);
  if (!names) return std::unexpected(names.error());
  size_t count = 0;
  for (const auto& name : *names) {
    std::lock_guard guard(file_mutex(name));
    auto held = local_memory::lock_namespace(name);
    if (!held) return std::unexpected(held.error());
    auto entries = load_or_empty(name);
    size_t before = entries.size();
    std::erase_if(entries, [&](const LocalMemoryEntry& e) { return doomed.contains(e.id); });
    // Nothing matched, so the file is left alone. This also covers a namespace that failed to
    // load: it counts as 0 entries before and after, and is not overwritten with an empty list.
    if (entries.size() == before) continue;
    if (auto ok = local_memory::rewrite_entries(*held, name, entries); !ok) return std::unexpected(ok.error());
    // Counted only after the rewrite succeeded: 5 entries before and 2 after add 3.
    count += before - entries.size();
  }
  return count;
}

// Loads every candidate into memory and ranks it there; no index is kept, so the cost grows with
// the number of stored entries.
base::Result<std::vector<ScoredEngram>> JsonlGraphStore::search_engrams(const std::string& nucleus,
                                                                        const std::optional<std::string>& corvelle,
                                                                        const std::string& query,
                                                                        const std::vector<float>& query_embedding,
                                                                        std::size_t top_k) const {
  auto entries = request_entries(nucleus, corvelle);
  if (!entries) return std::unexpected(entries.error());
  std::vector<Engram> engrams;
  engrams.reserve(entries->size());
  for (const auto& entry : *entries) engrams.push_back(jsonl::engram_from_entry(entry));
  return rank_engrams(std::move(engrams), query, query_embedding, top_k);
}

base::Result<std::uint32_t> JsonlGraphStore::add_reinforcement(const std::string& nucleus,
                                                               const std::string& memory_id,
                                                               const std::string& action,
                                                               const std::string& text) const {
  auto path = jsonl::reinforcements_path(nucleus);
  if (!path) return std::unexpected(path.error());
  // The seq is read and the line written under one lock: concurrent
  // reinforcements of one memory get 1, 2, 3 and so on.
  std::lock_guard guard(file_mutex(path->string()));
  auto held = lock_beside(*path);
  if (!held) return std::unexpected(held.error());
  auto existing = jsonl::read_reinforcements(*path);
  if (!existing) return std::unexpected(existing.error());
  // The highest seq counts, not the number of records: 1, 2 and 5 give 6. Records of other
  // memories in the same file are ignored, and a memory without any starts at 1.
  std::uint32_t highest = 0;
  for (const auto& r : *existing)
    if (r.memory_id == memory_id) highest = std::max(highest, r.seq);
  Reinforcement record{memory_id, highest + 1, action, text, now_text()};
  if (auto ok = append_line(*path, memory::to_json_line(record)); !ok) return std::unexpected(ok.error());
  return record.seq;
}

// Reads without a lock. A line another writer has not finished is no complete record and is
// skipped.
base::Result<std::vector<Reinforcement>> JsonlGraphStore::list_reinforcements(const std::string& nucleus,
                                                                              const std::string& memory_id) const {
  auto path = jsonl::reinforcements_path(nucleus);
  if (!path) return std::unexpected(path.error());
  auto all = jsonl::read_reinforcements(*path);
  if (!all) return std::unexpected(all.error());
  std::vector<Reinforcement> out;
  for (auto& r : *all)
    if (r.memory_id == memory_id) out.push_back(std::move(r));
  std::stable_sort(out.begin(), out.end(), [](const Reinforcement& a, const Reinforcement& b) { return a.seq < b.seq; });
  return out;
}

// Rewrites the whole file: the old records that are not replaced come first, in their order,
// followed by the given ones.
base::Result<std::size_t> JsonlGraphStore::upsert_skill_rec(const std::string& nucleus,
                                                            const std::vector<SkillRec>& records) const {
  if (records.empty()) return 0;
  auto path = jsonl::skills_path(nucleus);
  if (!path) return std::unexpected(path.error());
  std::lock_guard guard(file_mutex(path->string()));
  auto held = lock_beside(*path);
  if (!held) return std::unexpected(held.error());
  auto existing = jsonl::read_skill_recs(*path);
  if (!existing) return std::unexpected(existing.error());
  // A record is identified by stack and skill together, so the same skill under another stack
  // stays.
  std::set<std::pair<std::string, std::string>> replaced;
  for (const auto& r : records) replaced.emplace(r.stack, r.skill);
  std::erase_if(*existing, [&](const SkillRec& r) { return replaced.contains({r.stack, r.skill}); });
  std::string now = now_text();
  // Copied on purpose: the caller's records are const, and the time and weight are adjusted before
  // storing. Records without a time share the one taken above.
  for (auto r : records) {
    if (r.at.empty()) r.at = now;
    // A weight of 1.7 is stored as 1 and one of -0.2 as 0.
    r.weight = std::clamp(r.weight, 0.0F, 1.0F);
    existing->push_back(std::move(r));
  }
  // The whole content is built before the file is touched, so a record that cannot be encoded
  // returns its error with the old file intact.
  std::string content;
  for (const auto& r : *existing) {
    auto line = memory::to_json_line(r);
    if (!line) return std::unexpected(line.error());
    content += *line;
    content += '\n';
  }
  // Replaced whole by rename: a failed write leaves the old file, never a
  // shortened one.
  base::AtomicWriteOptions options;
  // The same access as append_line gives a new file: the owner only.
  options.mode = fs::perms::owner_read | fs::perms::owner_write;
  if (auto ok = base::write_file_atomically(*path, content, options); !ok) return std::unexpected(ok.error());
  return records.size();
}

base::Result<std::vector<SkillRec>> JsonlGraphStore::recommend_skills(const std::string& nucleus,
                                                                      const std::string& stack,
                                                                      std::size_t top_k) const {
  auto path = jsonl::skills_path(nucleus);
  if (!path) return std::unexpected(path.error());
  auto all = jsonl::read_skill_recs(*path);
  if (!all) return std::unexpected(all.error());
  std::vector<SkillRec> out;
  for (auto& r : *all)
    if (r.stack == stack) out.push_back(std::move(r));
  // Equal weights keep file order, so a record that was just replaced comes after older ones of
  // the same weight.
  std::stable_sort(out.begin(), out.end(), [](const SkillRec& a, const SkillRec& b) { return a.weight > b.weight; });
  // The same bounds as in rank_engrams: 0 gives one record, and more than 200 are never returned.
  size_t k = std::clamp<size_t>(top_k, 1, 200);
  if (out.size() > k) out.resize(k);
  return out;
}

}  // namespace graph_store
