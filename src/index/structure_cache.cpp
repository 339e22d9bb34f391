// The structure cache's operations; see structure_cache.h.
#include "index/structure_cache.h"

#include "index/walk_filters.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>

#include "base/atomic_file.h"
#include "base/edit_trace.h"
#include "base/project_cache.h"
#include "base/state_files.h"
#include "base/text.h"
#include "index/content_digest.h"
#include "index/gitignore.h"
#include "index/ignore_patterns.h"
#include "index/stored_path.h"
#include "parse/parse_time_limit.h"
#include "records/unreadable_file.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCacheFolder = ".cvn";
constexpr std::string_view kLegacyCacheFolder = ".dedi-divur";
constexpr std::string_view kCacheFileName = "structure.json";
constexpr std::string_view kSkippedFileName = "skipped_for_size.json";
constexpr std::size_t kStalenessSample = 5;

// Whether what left a file out at an unchanged stamp still does: unless
// the limit that did was raised (or turned off) meanwhile.
bool still_left_out(const SkippedFile& skipped, const FileStamp& stamp) {
  if (skipped.reason == kSkippedNotText) return true;
  if (skipped.reason == kSkippedForParseTime) {
    const auto limit = static_cast<std::uint64_t>(parser::parse_time_limit().count());
    return limit != 0 && limit <= skipped.parse_limit_ms;
  }
  return stamp.size > max_file_bytes();
}

bool exists_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

std::uint64_t now_seconds() {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return seconds.count() < 0 ? 0 : static_cast<std::uint64_t>(seconds.count());
}

// The cache file's place below the root, in the current or the older
// folder; either is read without following a link (a repository may plant
// `.cvn/structure.json -> ~/anything`).
fs::path cache_rel(std::string_view folder) { return fs::path(folder) / kCacheFileName; }

base::Result<CacheData> read_cache_file(const fs::path& root, const fs::path& rel) {
  auto checked = base::path_without_links(root, rel, base::StateAccess::Read);
  if (!checked) return std::unexpected(checked.error());
  auto text = base::read_file(*checked);
  if (!text) return std::unexpected(text.error());
  if (!base::is_valid_utf8(*text)) return base::fail("stream did not contain valid UTF-8");
  auto data = read_cache_data(*text);
  if (!data) return data;
  if (data->version != current_cache_version) return base::fail("Cache version mismatch");
  return data;
}

// A key as an older program wrote it (joined with the root of that time,
// or bare relative) in the stored form. An absolute key is taken relative
// to the current root first, then to the root the document names (the
// project may have moved since).
std::string normalised_key(const std::string& key, const fs::path& root, const fs::path& document_root) {
  std::string form = stored_path_form(key, root);
  if (!form.empty() && form.front() == '/' && document_root.is_absolute()) form = stored_path_form(key, document_root);
  return form;
}

std::string normalised_tree_key(const std::string& key, const fs::path& root, const fs::path& document_root) {
  if (key.empty() || key == ".") return ".";
  return normalised_key(key, root, document_root);
}

void normalise_keys(CacheData& data, const fs::path& root) {
  fs::path document_root = fs::path(data.root).lexically_normal();
  std::map<std::string, FileMeta> files;
  for (auto& [key, meta] : data.files) {
    std::string form = normalised_key(key, root, document_root);
    meta.path = form;
    files[form] = std::move(meta);
  }
  data.files = std::move(files);
  std::map<std::string, DirEntry> tree;
  for (auto& [key, entry] : data.tree) {
    std::string form = normalised_tree_key(key, root, document_root);
    if (!entry.name.empty()) entry.name = form;
    tree[form] = std::move(entry);
  }
  data.tree = std::move(tree);
  std::map<std::string, std::vector<SymbolSignature>> signatures;
  for (auto& [key, list] : data.signatures) signatures[normalised_key(key, root, document_root)] = std::move(list);
  data.signatures = std::move(signatures);
}

}  // namespace

fs::path structure_file_path(const fs::path& root) {
  if (auto place = base::state_folder_place(root); place.off_tree) return place.anchor / place.folder / kCacheFileName;
  fs::path current = root / cache_rel(kCacheFolder);
  if (exists_following_links(current)) return current;
  fs::path legacy = root / cache_rel(kLegacyCacheFolder);
  if (exists_following_links(legacy)) return legacy;
  return current;
}

StructureCache::StructureCache(fs::path root, const IgnorePatterns& base_patterns)
    : root_(std::move(root)),
      absolute_root_(fs::absolute(root_).lexically_normal()),
      patterns_(load_ignore_patterns(root_, base_patterns, /*count_all=*/true)) {
  data_.root = base::lossy_utf8(root_.string());
  auto place = base::state_folder_place(root_);
  state_anchor_ = std::move(place.anchor);
  state_folder_ = std::move(place.folder);
}

std::string StructureCache::key_of(const fs::path& path) const {
  // (As the scan keys its files: the cache is UTF-8 text, read back whole.)
  std::string form = base::lossy_utf8(stored_path_form(path.string(), absolute_root_));
  if (form.empty() || form.front() != '/') return form;
  // The same file reached through another spelling of the root (a link to
  // it, or the link resolved).
  std::error_code ec;
  fs::path real_root = fs::weakly_canonical(absolute_root_, ec);
  if (ec) return form;
  fs::path real_path = fs::weakly_canonical(path, ec);
  if (ec) return form;
  std::string resolved = base::lossy_utf8(stored_path_form(real_path.string(), real_root));
  return resolved.empty() || resolved.front() == '/' ? form : resolved;
}

fs::path StructureCache::disk_path(const std::string& key) const {
  if (key == ".") return root_;
  if (key.starts_with("./")) return root_ / key.substr(2);
  return fs::path(key).is_absolute() ? fs::path(key) : root_ / key;
}

void StructureCache::note_change() {
  std::lock_guard changes(changes_mutex_);
  ++changes_;
}

bool StructureCache::is_dirty() const {
  std::lock_guard changes(changes_mutex_);
  return changes_ != saved_changes_;
}

CacheData StructureCache::snapshot() const {
  std::shared_lock lock(data_mutex_);
  return data_;
}

void StructureCache::for_each_file(const std::function<void(const FileMeta&)>& visit) const {
  std::shared_lock lock(data_mutex_);
  for (const auto& [key, meta] : data_.files) visit(meta);
}

base::Status StructureCache::load_or_scan_structure() {
  std::lock_guard loading(loaded_mutex_);
  if (loaded_) return {};
  return load_from_disk();
}

base::Status StructureCache::reload_structure() {
  std::lock_guard loading(loaded_mutex_);
  // Unsaved changes of this cache would be lost by a reload: they stay.
  if (loaded_ && is_dirty()) return {};
  loaded_ = false;
  return load_from_disk();
}

base::Status StructureCache::rescan_structure() {
  std::lock_guard loading(loaded_mutex_);
  std::map<std::string, FileMeta> earlier;
  {
    std::shared_lock lock(data_mutex_);
    earlier = data_.files;
  }
  spdlog::info("Scanning directory tree...");
  install_scan(scan_tree(root_, WalkOptions{.patterns = patterns_}), earlier);
  if (auto saved = persist_structure(); !saved) return saved;
  loaded_ = true;
  return {};
}

base::Status StructureCache::load_from_disk() {
  load_skipped_files();

  fs::path path = structure_file_path(root_);
  const bool legacy = state_anchor_ == root_ && path.parent_path().filename() == kLegacyCacheFolder;
  const fs::path anchor = state_anchor_;
  const fs::path rel = legacy ? cache_rel(kLegacyCacheFolder) : cache_rel(state_folder_);
  // The entries of a cache found stale, whose indexed marks the rescan
  // keeps for the files it finds as they were.
  std::map<std::string, FileMeta> earlier;
  if (auto refused = base::path_without_links(anchor, rel, base::StateAccess::Read); !refused) {
    // Neither read nor kept aside: what a link leads to is not ours.
    spdlog::warn("Not loading the structure cache: {}, rebuilding...", refused.error().one_line());
  } else if (exists_following_links(path)) {
    auto loaded = read_cache_file(anchor, rel);
    if (loaded) {
      normalise_keys(*loaded, absolute_root_);
      {
        std::unique_lock lock(data_mutex_);
        data_ = std::move(*loaded);
      }
      if (!stale_after_load()) {
        spdlog::info("Loaded structure cache ({} files)", file_count());
        loaded_ = true;
        return {};
      }
      spdlog::warn("Cache stale, rebuilding...");
      std::shared_lock lock(data_mutex_);
      earlier = data_.files;
    } else {
      spdlog::warn("Failed to load cache: {}, rebuilding...", loaded.error().message());
      // The rescan below writes over this file; keep what was there.
      if (auto kept = records::keep_unreadable_file_aside(path); !kept)
        return base::fail("keeping the unreadable structure cache aside: " + kept.error().message());
    }
  }

  spdlog::info("Scanning directory tree...");
  install_scan(scan_tree(root_, WalkOptions{.patterns = patterns_}), earlier);
  if (auto saved = persist_structure(); !saved) return saved;
  loaded_ = true;
  return {};
}

void StructureCache::load_skipped_files() {
  // A file that cannot be read only costs those files one more read each.
  // Read without following a link, as the structure cache itself.
  const fs::path path = state_anchor_ / state_folder_ / kSkippedFileName;
  auto checked =
      base::path_without_links(state_anchor_, fs::path(state_folder_) / kSkippedFileName, base::StateAccess::Read);
  if (!checked) {
    spdlog::warn("Not loading {}: {}", path.string(), checked.error().one_line());
    return;
  }
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(*checked, ec))) return;
  auto text = base::read_owned_file(state_anchor_, state_folder_, kSkippedFileName);
  auto skipped = text ? read_skipped_files(*text) : base::Result<SkippedFiles>(std::unexpected(text.error()));
  if (!skipped) {
    spdlog::warn("Failed to load {}: {}", path.string(), skipped.error().message());
    return;
  }
  std::unique_lock lock(data_mutex_);
  skipped_.clear();
  for (auto& [key, file] : *skipped) skipped_[stored_path_form(key, absolute_root_)] = file;
  skipped_saved_ = skipped_;
}

bool StructureCache::stale_after_load() const {
  std::vector<std::string> sample;
  {
    std::shared_lock lock(data_mutex_);
    // A cache saved when the scan still entered hidden folders lists
    // files the index never takes in; a rescan drops them from the
    // listings (and keeps the other files' marks).
    if (std::ranges::any_of(data_.files, [](const auto& entry) { return has_hidden_name(entry.first); })) return true;
    for (const auto& [key, meta] : data_.files) {
      if (sample.size() == kStalenessSample) break;
      sample.push_back(key);
    }
  }
  for (const auto& key : sample) {
    auto stamp = read_file_stamp(disk_path(key), /*follow_links=*/true);
    if (!stamp) return true;
    std::shared_lock lock(data_mutex_);
    auto found = data_.files.find(key);
    if (found != data_.files.end() && (found->second.modified != stamp->modified || found->second.size != stamp->size))
      return true;
  }
  return false;
}

namespace {

// A scan names a file's language by its extension; the indexer may have
// found better since (a ".h" that holds C++). The unchanged file keeps
// what the indexer found.
bool same_scanned_language(std::string_view key, std::string_view earlier, std::string_view scanned) {
  if (earlier == scanned) return true;
  return base::ascii_lower(key).ends_with(".h") && scanned == parser::language_name(parser::Language::C) &&
         earlier == parser::language_name(parser::Language::Cpp);
}

}  // namespace

void StructureCache::install_scan(ScanResult scan, const std::map<std::string, FileMeta>& earlier) {
  std::uint64_t scanned_at = now_seconds();
  // A few files changed (a branch switch, a pull) make a sample of the
  // cache stale, not the rest of it: a file found with the size, time and
  // language it had keeps its indexed mark and digest, so that the watcher
  // takes in what changed rather than every file of the tree again. (Its
  // digest is still checked against the file before it is trusted.)
  for (auto& [key, meta] : scan.files) {
    const auto known = earlier.find(key);
    if (known == earlier.end() || known->second.size != meta.size || known->second.modified != meta.modified ||
        !same_scanned_language(key, known->second.language, meta.language))
      continue;
    meta.is_indexed = known->second.is_indexed;
    meta.content_hash = known->second.content_hash;
    meta.language = known->second.language;
  }
  std::unique_lock lock(data_mutex_);
  data_.files = std::move(scan.files);
  data_.tree = std::move(scan.tree);
  data_.scanned_at = scanned_at;
  spdlog::info("Scanned {} files", data_.files.size());
  if (data_.files.empty())
    if (auto notice = root_ignored_whole_notice(root_)) spdlog::warn("{}", *notice);
  note_change();
}

namespace {

// Entries copied under one hold of the lock while the cache is saved.
constexpr std::size_t kEntriesPerSlice = 1024;

// Copies `from` into `to` in key order, `kEntriesPerSlice` entries per hold
// of the shared lock; an entry added or removed between slices is copied
// as it was or as it is, never half.
template <typename Map>
void copy_in_slices(std::shared_mutex& mutex, const Map& from, Map& to) {
  std::optional<typename Map::key_type> after;
  for (;;) {
    std::shared_lock lock(mutex);
    auto it = after ? from.upper_bound(*after) : from.begin();
    for (std::size_t n = 0; n < kEntriesPerSlice && it != from.end(); ++n, ++it) to.emplace_hint(to.end(), *it);
    if (it == from.end()) return;
    after = std::prev(it)->first;
  }
}

}  // namespace

base::Status StructureCache::persist_structure() {
  std::uint64_t snapshot_changes = 0;
  {
    std::lock_guard changes(changes_mutex_);
    if (changes_ == saved_changes_) return {};
  }
  // The text is made from a copy, and the copy is taken a slice of entries
  // at a time, the lock let go between slices: on a large tree copying the
  // whole cache at once holds the lock for 100 ms and more (laying out its
  // tens of MB of text, several times that), and every file worker's
  // update of its entry, so every edit's way into the graph, would wait
  // for it. The count of changes is taken before the first slice, so a
  // change made while the slices are taken keeps the cache dirty and the
  // next save writes it again, whichever state of that entry this one got.
  edit_trace::SpanScope traced("structure cache save");
  CacheData copy;
  std::optional<SkippedFiles> skipped;
  {
    std::shared_lock lock(data_mutex_);
    copy.version = data_.version;
    copy.root = data_.root;
    copy.scanned_at = data_.scanned_at;
    if (skipped_ != skipped_saved_) skipped = skipped_;
    // Changes are counted under the data lock held for writing, so this
    // count is no later than any state the slices copy.
    std::lock_guard changes(changes_mutex_);
    snapshot_changes = changes_;
  }
  copy_in_slices(data_mutex_, data_.files, copy.files);
  copy_in_slices(data_mutex_, data_.tree, copy.tree);
  copy_in_slices(data_mutex_, data_.signatures, copy.signatures);
  const std::string text = cache_data_text(copy);
  copy = {};
  std::optional<std::string> skipped_text;
  if (skipped) skipped_text = skipped_files_text(*skipped);
  fs::path target = state_anchor_ / cache_rel(state_folder_);
  if (auto written = base::write_owned_file(state_anchor_, state_folder_, kCacheFileName, text); !written)
    return base::fail("writing " + target.string() + ": " + written.error().one_line());
  if (skipped_text) {
    fs::path skipped_target = state_anchor_ / state_folder_ / kSkippedFileName;
    if (auto written = base::write_owned_file(state_anchor_, state_folder_, kSkippedFileName, *skipped_text);
        !written)
      return base::fail("writing " + skipped_target.string() + ": " + written.error().one_line());
    std::unique_lock lock(data_mutex_);
    skipped_saved_ = std::move(*skipped);
  }
  std::error_code ec;
  if (auto legacy = base::path_without_links(root_, cache_rel(kLegacyCacheFolder), base::StateAccess::Read);
      state_anchor_ == root_ && legacy && fs::exists(fs::symlink_status(*legacy, ec)))
    fs::remove(*legacy, ec);
  {
    std::lock_guard changes(changes_mutex_);
    // A change made after the snapshot keeps the cache dirty.
    if (snapshot_changes > saved_changes_) saved_changes_ = snapshot_changes;
  }
  spdlog::debug("Persisted structure cache");
  return {};
}

bool StructureCache::needs_reindex(const fs::path& path) const {
  std::string key = key_of(path);
  std::shared_lock lock(data_mutex_);
  if (auto skipped = skipped_.find(key); skipped != skipped_.end()) {
    auto stamp = read_file_stamp(disk_path(key), /*follow_links=*/true);
    if (stamp && stamp->size == skipped->second.size && stamp->modified == skipped->second.modified &&
        still_left_out(skipped->second, *stamp))
      return false;
  }
  auto found = data_.files.find(key);
  if (found == data_.files.end() || !found->second.is_indexed) return true;
  auto stamp = read_file_stamp(disk_path(key), /*follow_links=*/true);
  if (!stamp || stamp->modified != found->second.modified || stamp->size != found->second.size) return true;
  if (found->second.content_hash == 0) return false;
  if (file_digest(disk_path(key)) == found->second.content_hash) return false;
  spdlog::debug("Content hash mismatch for {}, needs re-indexing", key);
  return true;
}

void StructureCache::mark_indexed(const fs::path& path) {
  std::string key = key_of(path);
  mark_indexed_with_digest(key, file_digest(disk_path(key)));
}

void StructureCache::mark_indexed_with_digest(const fs::path& path, std::uint64_t digest, parser::Language parsed) {
  std::string key = key_of(path);
  std::unique_lock lock(data_mutex_);
  if (auto found = data_.files.find(key); found != data_.files.end()) {
    found->second.is_indexed = true;
    found->second.content_hash = digest;
    if (parsed != parser::Language::Unknown) found->second.language = std::string(parser::language_name(parsed));
  }
  skipped_.erase(key);
  note_change();
}

void StructureCache::mark_skipped(const fs::path& path, const FileStamp& stamp, std::string_view reason,
                                  std::uint64_t parse_limit_ms, std::uint64_t content_hash) {
  std::string key = key_of(path);
  std::unique_lock lock(data_mutex_);
  skipped_[key] = SkippedFile{.size = stamp.size,
                              .modified = stamp.modified,
                              .reason = std::string(reason),
                              .parse_limit_ms = parse_limit_ms,
                              .content_hash = content_hash};
  note_change();
}

bool StructureCache::parse_ran_out_before(const fs::path& path, std::uint64_t content_hash) const {
  std::string key = key_of(path);
  std::shared_lock lock(data_mutex_);
  auto skipped = skipped_.find(key);
  if (skipped == skipped_.end() || skipped->second.reason != kSkippedForParseTime || content_hash == 0 ||
      skipped->second.content_hash != content_hash)
    return false;
  const auto limit = static_cast<std::uint64_t>(parser::parse_time_limit().count());
  return limit != 0 && limit <= skipped->second.parse_limit_ms;
}

namespace {

// One file can hold several symbols of one name (every class's `__init__`,
// overloads), so a name alone does not say which old digest a new one
// replaces: comparing each with the last old digest of its name would call
// every such method changed on any edit of the file. Digests that are still
// there are matched first; a new digest is a change only when an old one of
// its name is left unmatched, paired in the order both lists give them.
std::vector<SignatureChange> changed_signatures(const std::vector<SymbolSignature>& before,
                                                const std::vector<SymbolSignature>& after) {
  using Entry = std::pair<std::string_view, std::uint64_t>;
  std::map<Entry, std::int64_t> old_copies;
  std::map<Entry, std::int64_t> new_copies;
  for (const auto& old : before) ++old_copies[{old.name, old.signature}];
  for (const auto& now : after) ++new_copies[{now.name, now.signature}];
  // The copies of an (name, digest) pair found on both sides are unchanged.
  std::map<Entry, std::int64_t> kept;
  for (const auto& [entry, count] : old_copies)
    if (auto found = new_copies.find(entry); found != new_copies.end()) kept[entry] = std::min(count, found->second);
  std::map<std::string_view, std::deque<std::uint64_t>> unmatched_old;
  {
    auto skip = kept;
    for (const auto& old : before) {
      auto found = skip.find({old.name, old.signature});
      if (found != skip.end() && found->second > 0) --found->second;
      else unmatched_old[old.name].push_back(old.signature);
    }
  }
  std::vector<SignatureChange> changes;
  for (const auto& now : after) {
    if (auto found = kept.find({now.name, now.signature}); found != kept.end() && found->second > 0) {
      --found->second;
      continue;
    }
    auto waiting = unmatched_old.find(now.name);
    if (waiting == unmatched_old.end() || waiting->second.empty()) continue;  // a new symbol
    changes.push_back(SignatureChange{.name = now.name, .old_hash = waiting->second.front(), .new_hash = now.signature});
    waiting->second.pop_front();
  }
  return changes;
}

}  // namespace

std::vector<SignatureChange> StructureCache::update_signatures(const fs::path& path,
                                                               std::vector<SymbolSignature> signatures) {
  std::string key = key_of(path);
  std::vector<SignatureChange> changes;
  std::unique_lock lock(data_mutex_);
  if (auto found = data_.signatures.find(key); found != data_.signatures.end())
    changes = changed_signatures(found->second, signatures);
  data_.signatures[key] = std::move(signatures);
  note_change();
  return changes;
}

std::optional<std::set<std::string, std::less<>>> StructureCache::recorded_function_names(const fs::path& path) const {
  std::string key = key_of(path);
  std::shared_lock lock(data_mutex_);
  auto found = data_.signatures.find(key);
  if (found == data_.signatures.end()) return std::nullopt;
  std::set<std::string, std::less<>> names;
  for (const SymbolSignature& signature : found->second) names.insert(signature.name);
  return names;
}

std::optional<std::uint64_t> StructureCache::indexed_hash(const fs::path& path) const {
  std::string key = key_of(path);
  std::shared_lock lock(data_mutex_);
  auto found = data_.files.find(key);
  if (found == data_.files.end() || !found->second.is_indexed) return std::nullopt;
  return found->second.content_hash;
}

bool StructureCache::lists_file(const fs::path& path) const {
  std::string key = key_of(path);
  std::shared_lock lock(data_mutex_);
  return data_.files.contains(key);
}

std::size_t StructureCache::file_count() const {
  std::shared_lock lock(data_mutex_);
  return data_.files.size();
}

StructureStats StructureCache::structure_stats() const {
  std::shared_lock lock(data_mutex_);
  StructureStats stats;
  for (const auto& [key, meta] : data_.files) {
    ++stats.languages[meta.language];
    if (meta.is_indexed) ++stats.indexed_files;
  }
  stats.total_files = data_.files.size();
  stats.total_dirs = data_.tree.size();
  stats.scanned_at = data_.scanned_at;
  return stats;
}

void StructureCache::upsert_file_entry(const fs::path& path, parser::Language language, const FileStamp& stamp) {
  std::string key = key_of(path);
  std::unique_lock lock(data_mutex_);
  data_.files[key] = FileMeta{.path = key,
                              .size = stamp.size,
                              .modified = stamp.modified,
                              .language = std::string(parser::language_name(language))};
  note_change();
}

void StructureCache::mark_modified(const fs::path& path, const FileStamp& stamp) {
  std::string key = key_of(path);
  std::unique_lock lock(data_mutex_);
  auto found = data_.files.find(key);
  if (found == data_.files.end()) return;
  found->second.size = stamp.size;
  found->second.modified = stamp.modified;
  found->second.is_indexed = false;
  note_change();
}

SkippedFiles StructureCache::left_out_files() const {
  SkippedFiles records;
  {
    std::shared_lock lock(data_mutex_);
    records = skipped_;
  }
  std::erase_if(records, [&](const auto& entry) {
    const auto stamp = read_file_stamp(disk_path(entry.first), /*follow_links=*/true);
    return !stamp || stamp->size != entry.second.size || stamp->modified != entry.second.modified;
  });
  return records;
}

std::optional<std::string> StructureCache::left_out_reason(const fs::path& path) const {
  const std::string key = key_of(path);
  std::shared_lock lock(data_mutex_);
  const auto found = skipped_.find(key);
  if (found == skipped_.end()) return std::nullopt;
  return found->second.reason.empty() ? std::string(kSkippedForSize) : found->second.reason;
}

void StructureCache::remove_file_entry(const fs::path& path) {
  std::string key = key_of(path);
  std::unique_lock lock(data_mutex_);
  const bool skipped = skipped_.erase(key) > 0;
  if (data_.files.erase(key) > 0 || skipped) note_change();
}

std::size_t StructureCache::unmark_missing_from_graph(const std::set<std::string>& graph_paths) {
  std::set<std::string> keys;
  for (const auto& path : graph_paths) keys.insert(key_of(path));
  std::unique_lock lock(data_mutex_);
  std::size_t count = 0;
  for (auto& [key, meta] : data_.files) {
    if (!meta.is_indexed || keys.contains(key)) continue;
    meta.is_indexed = false;
    meta.content_hash = 0;
    ++count;
    spdlog::debug("File {} marked indexed but not in graph, will re-index", key);
  }
  if (count > 0) note_change();
  return count;
}

}  // namespace indexing
