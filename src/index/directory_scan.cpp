// The directory walk; see directory_scan.h.
#include "index/directory_scan.h"

#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include "base/atomic_file.h"
#include "base/text.h"
#include "index/script_language.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

// Walks a project tree depth first and records each source file it keeps under one key in three
// places: the list in walk order, the metadata map and its folder's list of names. walk_folder
// lists a folder, reads its ignore file and hands the entries to visit, which filters them and
// calls walk_folder again for folders. The ignore matchers and the result gather in one TreeWalk
// object for the whole walk.
std::string stored_key(const std::string& relative) { return relative.empty() ? "." : "./" + relative; }

class TreeWalk {
 public:
  TreeWalk(const fs::path& root, const WalkOptions& options)
      : root_(root), on_disk_(entries_on_disk(root)), options_(options) {}

  // Moves the result out, so an object serves for one run. The counts are filled in last, when the
  // lists of names no longer grow.
  ScanResult run() {
    walk_folder(root_, "");
    if (!result_.tree.contains(".")) result_.tree["."] = DirEntry{.name = "."};
    for (auto& [key, entry] : result_.tree) entry.file_count = entry.files.size();
    return std::move(result_);
  }

 private:
  // "src/a.py" gives "./src", while "a.py" has no slash and gives ".".
  DirEntry& parent_entry(const std::string& relative) {
    auto slash = relative.rfind('/');
    std::string parent = slash == std::string::npos ? "." : "./" + relative.substr(0, slash);
    return result_.tree[parent];  // created on demand with an empty name
  }

  void note(std::string line) {
    spdlog::warn("{}", line);
    result_.notes.push_back(std::move(line));
  }

  void walk_folder(const fs::path& dir, const std::string& relative) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
      note(fmt::format("Skipped folder {}: {}", stored_key(relative), ec.message()));
      return;
    }
    // The listing is taken whole and closed before descending, so deep
    // trees never hold more than one folder open.
    std::vector<fs::directory_entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) {
        note(fmt::format("Stopped listing folder {}: {}", stored_key(relative), ec.message()));
        break;
      }
      entries.push_back(*it);
    }
    // Has to come before the visits, since the patterns apply to this folder's own entries too.
    if (options_.honour_gitignore) load_gitignore(dir, relative, entries);
    for (const auto& entry : entries) visit(entry, relative);
  }

  void load_gitignore(const fs::path& dir, const std::string& relative, const std::vector<fs::directory_entry>& entries) {
    for (const auto& entry : entries) {
      if (entry.path().filename() != ".gitignore") continue;
      std::error_code ec;
      // is_regular_file follows links, so a link to a file passes it; the second test is what
      // turns a linked ignore file away.
      if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) return;
      auto text = base::read_file(dir / ".gitignore");
      if (!text) {
        note(fmt::format("Skipped ignore file {}: {}", stored_key(relative.empty() ? ".gitignore" : relative + "/.gitignore"),
                         text.error().message()));
        return;
      }
      GitignoreMatcher matcher(relative, *text);
      if (!matcher.empty()) gitignores_.add(std::move(matcher));
      return;
    }
  }

  void visit(const fs::directory_entry& entry, const std::string& parent_relative) {
    const std::string raw_name = entry.path().filename().string();
    std::string name = base::lossy_utf8(raw_name);
    std::string relative = parent_relative.empty() ? name : parent_relative + "/" + name;
    if (!has_keyable_name(raw_name)) {
      note(fmt::format("Skipped {}: its name is not valid UTF-8, which the graph cannot hold", stored_key(relative)));
      return;
    }
    std::error_code ec;
    // Reads the link itself and not its target: a link to a folder is then neither folder nor
    // regular file and is dropped below, which keeps the walk from looping.
    fs::file_status status = entry.symlink_status(ec);
    if (ec) {
      note(fmt::format("Skipped {}: {}", stored_key(relative), ec.message()));
      return;
    }
    bool is_dir = fs::is_directory(status);
    if (should_skip_scan_path(relative, is_dir, options_.patterns, on_disk_)) return;
    if (!is_dir && !fs::is_regular_file(status)) return;  // links, sockets, devices
    // An ignored folder is never entered, so a .gitignore inside it is not read and cannot bring a
    // file back.
    if (gitignores_.is_ignored(relative, is_dir)) return;
    if (is_dir) {
      parent_entry(relative).dirs.push_back(name);
      std::string key = stored_key(relative);
      // Recorded before descending, so a folder without any source file still has its entry.
      if (!result_.tree.contains(key)) result_.tree[key] = DirEntry{.name = key};
      walk_folder(entry.path(), relative);
      return;
    }
    parser::Language language = language_of_file(name, entry.path());
    if (language == parser::Language::Unknown) return;
    parser::remember_script_language(stored_key(relative), language);
    auto stamp = read_file_stamp(entry.path(), /*follow_links=*/false);
    std::string key = stored_key(relative);
    if (!stamp) {
      note(fmt::format("Skipped {}: it vanished or cannot be read", key));
      return;
    }
    // A file of exactly the limit is kept: with a limit of 1000, 1000 bytes pass and 1001 do not.
    // An oversized key goes into none of the other lists.
    if (options_.max_file_bytes && stamp->size > *options_.max_file_bytes) {
      result_.oversized.push_back(key);
      return;
    }
    result_.files[key] = FileMeta{.path = key,
                                  .size = stamp->size,
                                  .modified = stamp->modified,
                                  .language = std::string(parser::language_name(language))};
    parent_entry(relative).files.push_back(name);
    result_.walked.push_back(WalkedFile{.key = key, .disk_path = entry.path(), .stamp = *stamp, .language = language});
  }

  // Held by reference, as are the options: both must outlive the walk.
  const fs::path& root_;
  const EntryLookup on_disk_;
  const WalkOptions& options_;
  GitignoreSet gitignores_;
  ScanResult result_;
};

}  // namespace

std::optional<FileStamp> read_file_stamp(const fs::path& path, bool follow_links) {
  struct stat info {};
  int rc = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (rc != 0) return std::nullopt;
  FileStamp stamp;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  // A time before the epoch becomes 0, because a cast of -1 would wrap to a huge unsigned number.
  // The fraction is dropped, so two writes of equal size within one second give equal stamps.
  bool sane = info.st_mtim.tv_sec >= 0 && info.st_mtim.tv_nsec >= 0 && info.st_mtim.tv_nsec < 1000000000;
  stamp.modified = sane ? static_cast<std::uint64_t>(info.st_mtim.tv_sec) : 0;
  return stamp;
}

ScanResult scan_tree(const fs::path& root, const WalkOptions& options) { return TreeWalk(root, options).run(); }

}  // namespace indexing
