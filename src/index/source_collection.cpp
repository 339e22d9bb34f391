// The index run's file collection; see source_collection.h.
#include "index/source_collection.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include <spdlog/spdlog.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "index/gitignore.h"
#include "index/script_language.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

// "." and ".." do not count as hidden, while ".git" does.
bool is_hidden(std::string_view name) { return name.size() > 1 && name.front() == '.' && name != ".."; }

// One depth-first walk of the disk, gathering ignore rules and chosen files as it goes down. It
// keeps references to the patterns and the callback, so both must outlive it.
class Collection {
 public:
  Collection(const fs::path& root, const IgnorePatterns& patterns, const std::function<void()>& found)
      : on_disk_(entries_on_disk(root)), patterns_(patterns), found_(found) {}

  // `relative` is the folder's path below the root, empty for the root itself, and the filters
  // judge entries by paths built from it. An error from a subfolder is passed straight up and ends
  // the walk.
  base::Status walk(const fs::path& dir, const std::string& relative) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The entries are gathered before any is handled, so a listing that fails halfway adds no
    // files from this folder. `ec` holds a failure to open the folder as well as one while
    // advancing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) {
      // A folder below the root that this user may not read (or that went
      // away meanwhile) holds nothing to index, as the tree scan finds too;
      // any other failure may pass, and files missed by it would count as
      // deleted, so the run stops.
      if (!relative.empty() && (ec == std::errc::permission_denied || ec == std::errc::no_such_file_or_directory)) {
        spdlog::warn("Skipped folder ./{}: {}", relative, ec.message());
        return {};
      }
      return base::fail("listing {}: {}", dir.string(), ec.message());
    }
    // Directory iteration has no specified order; sorting by name makes the result the same from
    // run to run.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    // Must come before the loop, since this folder's rules apply to its own entries, including
    // names that sort before ".gitignore".
    load_gitignore(relative, entries);
    for (const auto& entry : entries) {
      // (The scan says which names it skips; see has_keyable_name.)
      if (!has_keyable_name(entry.path().filename().string())) continue;
      // Keys and filters use the text made valid UTF-8, while the disk path keeps the name's
      // original bytes so that the file can still be opened.
      std::string name = base::lossy_utf8(entry.path().filename().string());
      std::string child = relative.empty() ? name : relative + "/" + name;
      // The status of the link itself is read, so a link is neither a folder nor a regular file
      // here and is passed over. A link back to a parent folder therefore cannot make the walk
      // loop.
      fs::file_status status = entry.symlink_status(ec);
      if (ec) continue;  // vanished while listing
      if (fs::is_directory(status)) {
        // Skipping a folder here drops everything below it, because its contents are not listed at
        // all.
        if (is_hidden(name) || is_collection_skipped_folder(child, on_disk_) || excluded(child) ||
            gitignores_.is_ignored(child, true))
          continue;
        if (auto walked = walk(entry.path(), child); !walked) return walked;
        continue;
      }
      if (!fs::is_regular_file(status)) continue;
      if (!should_index_file(child, patterns_, entry.path(), on_disk_) || gitignores_.is_ignored(child, false)) continue;
      files_.push_back(PoolFile{.disk_path = entry.path(), .key = "./" + child});
      if (found_) found_();
    }
    return {};
  }

  // Moves the list out, so it is to be called once, after the walk has succeeded.
  std::vector<PoolFile> take() { return std::move(files_); }

 private:
  bool excluded(const std::string& relative) const {
    return std::any_of(patterns_.begin(), patterns_.end(),
                       [&](const std::string& p) { return pattern_excludes(p, relative); });
  }

  void load_gitignore(const std::string& relative, const std::vector<fs::directory_entry>& entries) {
    for (const auto& entry : entries) {
      if (entry.path().filename() != ".gitignore") continue;
      std::error_code ec;
      // A `.gitignore` that is a link or a folder gives no rules, and neither does one that cannot
      // be read.
      if (!fs::is_regular_file(entry.symlink_status(ec))) return;
      if (auto text = base::read_file(entry.path())) {
        GitignoreMatcher matcher(relative, *text);
        if (!matcher.empty()) gitignores_.add(std::move(matcher));
      }
      return;
    }
  }

  const EntryLookup on_disk_;
  const IgnorePatterns& patterns_;
  const std::function<void()>& found_;
  GitignoreSet gitignores_;
  std::vector<PoolFile> files_;
};

}  // namespace

namespace {

// Whether the walk enters each folder of a listing, decided as it decides on
// the way down: a folder's own `.gitignore` rules decide nothing outside it,
// so adding every listed folder's rules, shallower first, decides each path
// alike.
class FolderEntry {
 public:
  // The set's order puts a folder before those inside it ("a" before "a/b"), so the rules are
  // added parent first, as the disk walk adds them.
  FolderEntry(const std::set<std::string>& folders,
              const std::function<std::optional<std::string>(const std::string&)>& gitignore_text,
              const IgnorePatterns& patterns, EntryLookup exists)
      : patterns_(patterns), exists_(std::move(exists)) {
    for (const auto& folder : folders) {
      if (auto text = gitignore_text(folder)) {
        GitignoreMatcher matcher(folder, *text);
        if (!matcher.empty()) gitignores_.add(std::move(matcher));
      }
    }
  }

  // Takes the path in its original bytes, as the map is keyed by it, and converts it only for the
  // filters. For "a/b" it first settles "a", which in turn rests on the root.
  bool enters(const std::string& folder) {
    if (auto known = entered_.find(folder); known != entered_.end()) return known->second;
    const std::size_t slash = folder.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : folder.substr(0, slash);
    const std::string name = base::lossy_utf8(slash == std::string::npos ? folder : folder.substr(slash + 1));
    const std::string relative = base::lossy_utf8(folder);
    // The parent is asked first: once a folder above is refused, the other tests are not run.
    bool walked = enters(parent) && !is_hidden(name) && !is_collection_skipped_folder(relative, exists_) &&
                  !excluded(relative) &&
                  !gitignores_.is_ignored(relative, true);
    // Both answers are remembered, so many files in one folder cost a single decision.
    entered_.emplace(folder, walked);
    return walked;
  }

  bool ignores_file(const std::string& relative) const { return gitignores_.is_ignored(relative, false); }

 private:
  bool excluded(const std::string& relative) const {
    return std::any_of(patterns_.begin(), patterns_.end(),
                       [&](const std::string& p) { return pattern_excludes(p, relative); });
  }

  const IgnorePatterns& patterns_;
  const EntryLookup exists_;
  GitignoreSet gitignores_;
  // The root is entered from the start, which is what ends the recursion in `enters`.
  std::map<std::string, bool> entered_{{"", true}};
};

// Every folder above each path of `paths`, the root ("") included.
std::set<std::string> folders_above(const std::vector<std::string>& paths) {
  // "a/b/c.py" gives "", "a" and "a/b"; the last component is not added, since no slash follows
  // it.
  std::set<std::string> folders{""};
  for (const auto& path : paths)
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      folders.insert(path.substr(0, slash));
  return folders;
}

}  // namespace

std::vector<PoolFile> select_source_files(const fs::path& root, const std::vector<std::string>& files,
                                          const std::function<std::optional<std::string>(const std::string&)>& gitignore_text,
                                          const IgnorePatterns& patterns) {
  // Build output is told by the listing's own entries, as a checkout of it
  // would show them on the disk.
  const std::set<std::string> folders = folders_above(files);
  std::set<std::string, std::less<>> entries(files.begin(), files.end());
  // The listing names files only, so the folders above them are added for look-ups that ask about
  // a folder.
  entries.insert(folders.begin(), folders.end());
  const EntryLookup listed = [&entries](std::string_view relative) { return entries.contains(relative); };
  FolderEntry entry(folders, gitignore_text, patterns, listed);
  std::vector<PoolFile> selected;
  for (const auto& file : files) {
    const std::size_t slash = file.rfind('/');
    // A file without a slash lies in the root, which is always entered. The folder test is needed
    // because the tests below look at the file's path, not at the decisions made for its folders.
    if (!entry.enters(slash == std::string::npos ? "" : file.substr(0, slash))) continue;
    if (!has_keyable_name(file)) continue;
    const std::string child = base::lossy_utf8(file);
    if (!should_index_path(child, patterns, listed) || entry.ignores_file(child)) continue;
    selected.push_back(PoolFile{.disk_path = root / file, .key = "./" + child});
  }
  return selected;
}

bool walk_enters_folder(const fs::path& root, const std::string& folder, const IgnorePatterns& patterns) {
  if (folder.empty()) return true;
  // Follows the walk's rule that only a regular file counts; a link, a missing file or a failed
  // read gives no rules.
  auto gitignore_on_disk = [&root](const std::string& above) -> std::optional<std::string> {
    const fs::path file = (above.empty() ? root : root / above) / ".gitignore";
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
    auto text = base::read_file(file);
    if (!text) return std::nullopt;
    return std::move(*text);
  };
  // The added slash makes `folder` itself one of the folders: "a/b/" gives "", "a" and "a/b", so
  // its own `.gitignore` is loaded too.
  FolderEntry entry(folders_above({folder + "/"}), gitignore_on_disk, patterns, entries_on_disk(root));
  return entry.enters(folder);
}

base::Result<std::vector<PoolFile>> collect_source_files(const fs::path& root, const IgnorePatterns& patterns,
                                                         const std::function<void()>& found) {
  Collection collection(root, patterns, found);
  // On failure the files found so far are discarded, though `found` has already been called for
  // them.
  if (auto walked = collection.walk(root, ""); !walked) return std::unexpected(walked.error());
  return collection.take();
}

}  // namespace indexing
