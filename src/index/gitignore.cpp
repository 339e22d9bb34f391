// The gitignore matcher and the collection of a tree's ignore files; see
// gitignore.h.
#include "index/gitignore.h"

#include <algorithm>
#include <mutex>

#include "base/atomic_file.h"
#include "index/parallel_folder_walk.h"

namespace indexing {

namespace fs = std::filesystem;

namespace {

// A "[...]" class at glob[at] ('[' included); sets `end` past the ']'.
// Returns false when the class is not closed (the '[' is then literal).
bool class_matches(std::string_view glob, size_t at, char c, size_t& end, bool& matched) {
  size_t i = at + 1;
  bool negate = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
  if (negate) ++i;
  bool any = false;
  bool first = true;
  // A ']' in first place, after any negation sign, is a member and does not close the class:
  // "[]a]" takes ']' or 'a'.
  while (i < glob.size() && (glob[i] != ']' || first)) {
    first = false;
    char low = glob[i];
    if (low == '\\' && i + 1 < glob.size()) low = glob[++i];
    char high = low;
    // A '-' makes a range only when something other than ']' follows it, so "[a-]" holds 'a' and
    // '-'. In "[a-z]" `i` moves on to the 'z' and the step at the loop's end passes it.
    if (i + 2 < glob.size() && glob[i + 1] == '-' && glob[i + 2] != ']') {
      high = glob[i + 2];
      if (high == '\\' && i + 3 < glob.size()) high = glob[i + 3], ++i;
      i += 2;
    }
    if (c >= low && c <= high) any = true;
    ++i;
  }
  if (i >= glob.size()) return false;
  end = i + 1;
  // A '/' fails even a negated class: "[!a]" takes 'b' but not '/', which keeps a class within one
  // component.
  matched = (any != negate) && c != '/';
  return true;
}

// Walks glob and text side by side and answers true only when both are used up. A star is settled
// by recursion: the rest of the glob is tried at each place where the star could stop, and that
// result is final for this call.
bool match_from(std::string_view glob, std::string_view text) {
  size_t g = 0;
  size_t t = 0;
  while (g < glob.size()) {
    char p = glob[g];
    if (p == '*') {
      bool double_star = g + 1 < glob.size() && glob[g + 1] == '*';
      if (double_star) {
        size_t after = g;
        while (after < glob.size() && glob[after] == '*') ++after;
        bool at_start = g == 0 || glob[g - 1] == '/';
        if (at_start && after < glob.size() && glob[after] == '/') {
          // "**/": zero or more whole folders.
          std::string_view rest = glob.substr(after + 1);
          for (size_t i = t; i <= text.size(); ++i)
            if ((i == t || text[i - 1] == '/') && match_from(rest, text.substr(i))) return true;
          return false;
        }
        std::string_view rest = glob.substr(after);
        for (size_t i = t; i <= text.size(); ++i)
          if (match_from(rest, text.substr(i))) return true;
        return false;
      }
      std::string_view rest = glob.substr(g + 1);
      for (size_t i = t; i <= text.size(); ++i) {
        if (match_from(rest, text.substr(i))) return true;
        if (i < text.size() && text[i] == '/') break;
      }
      return false;
    }
    if (t >= text.size()) return false;
    char c = text[t];
    if (p == '?') {
      if (c == '/') return false;
      ++g;
    } else if (p == '[') {
      size_t end = 0;
      bool matched = false;
      if (class_matches(glob, g, c, end, matched)) {
        if (!matched) return false;
        g = end;
      } else {
        if (c != '[') return false;
        ++g;
      }
    } else {
      if (p == '\\' && g + 1 < glob.size()) p = glob[++g];
      if (c != p) return false;
      ++g;
    }
    ++t;
  }
  return t == text.size();
}

// Stops at an escaped space: "a\" followed by three spaces keeps one of them.
std::string_view trim_trailing_spaces(std::string_view line) {
  while (!line.empty() && line.back() == ' ') {
    if (line.size() >= 2 && line[line.size() - 2] == '\\') break;  // "\ " keeps the space
    line.remove_suffix(1);
  }
  return line;
}

// `relative` below `folder` ("" matches everything): the part below it.
std::optional<std::string_view> below(std::string_view folder, std::string_view relative) {
  if (folder.empty()) return relative;
  // The test for '/' keeps "srcs/a" out of folder "src"; the size test before it keeps the index
  // in range and leaves out the folder itself.
  if (relative.size() <= folder.size() || !relative.starts_with(folder) || relative[folder.size()] != '/')
    return std::nullopt;
  return relative.substr(folder.size() + 1);
}

}  // namespace

bool gitignore_glob_match(std::string_view glob, std::string_view text) { return match_from(glob, text); }

GitignoreMatcher::GitignoreMatcher(std::string folder, std::string_view text) : folder_(std::move(folder)) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // The '\r' goes first, since spaces before it would otherwise not be at the line's end and
    // would stay in the glob.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_trailing_spaces(line);
    if (line.empty() || line.front() == '#') continue;
    Rule rule;
    // The marks are peeled off one by one: "!/build/" gives a negated, folder-only, anchored rule
    // with the glob "build".
    if (line.front() == '!') {
      rule.negated = true;
      line.remove_prefix(1);
    } else if (line.starts_with("\\#") || line.starts_with("\\!")) {
      line.remove_prefix(1);
    }
    if (line.size() > 1 && line.back() == '/') {
      rule.dir_only = true;
      line.remove_suffix(1);
    }
    if (line.starts_with('/')) {
      rule.anchored = true;
      line.remove_prefix(1);
    }
    // This looks after the trailing '/' is gone, so "build/" still matches by name at any depth
    // while "src/build" is tied to the folder.
    if (line.find('/') != std::string_view::npos) rule.anchored = true;
    if (line.empty() || line == "/") continue;
    rule.glob = std::string(line);
    rules_.push_back(std::move(rule));
  }
}

GitignoreVerdict GitignoreMatcher::verdict(std::string_view relative, bool is_dir) const {
  auto inside = below(folder_, relative);
  if (!inside || inside->empty()) return GitignoreVerdict::None;
  std::string_view name = inside->substr(inside->rfind('/') == std::string_view::npos ? 0 : inside->rfind('/') + 1);
  // Read backwards, the first hit is the file's last matching line, so the search can stop there.
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
    if (rule->dir_only && !is_dir) continue;
    // For folder "src" and path "src/a/b.o", an anchored rule is held against "a/b.o" and any
    // other against "b.o".
    bool hit = rule->anchored ? match_from(rule->glob, *inside) : match_from(rule->glob, name);
    if (hit) return rule->negated ? GitignoreVerdict::Whitelist : GitignoreVerdict::Ignore;
  }
  return GitignoreVerdict::None;
}

void GitignoreSet::add(GitignoreMatcher matcher) {
  matchers_.push_back(std::move(matcher));
  // Shallow folders first, so that deeper answers are seen later and win.
  std::stable_sort(matchers_.begin(), matchers_.end(), [](const auto& a, const auto& b) {
    // Depth is the count of slashes, plus one for a folder that is not the root: "" gives 0, "src"
    // 1, "src/a" 2. Without the one, the root and "src" would tie.
    return std::count(a.folder().begin(), a.folder().end(), '/') + !a.folder().empty() <
           std::count(b.folder().begin(), b.folder().end(), '/') + !b.folder().empty();
  });
}

GitignoreVerdict GitignoreSet::decide(std::string_view relative, bool is_dir) const {
  GitignoreVerdict answer = GitignoreVerdict::None;
  for (const auto& matcher : matchers_)
    if (auto v = matcher.verdict(relative, is_dir); v != GitignoreVerdict::None) answer = v;
  return answer;
}

bool GitignoreSet::is_ignored(std::string_view relative, bool is_dir) const {
  if (matchers_.empty() || relative.empty()) return false;
  // Asks about each folder above the path from the top down, so a re-include below an ignored
  // folder has no effect: with "build/" and "!build/keep.txt", "build" is ignored and the file's
  // own rule is not reached.
  for (size_t slash = relative.find('/'); slash != std::string_view::npos; slash = relative.find('/', slash + 1))
    if (decide(relative.substr(0, slash), true) == GitignoreVerdict::Ignore) return true;
  return decide(relative, is_dir) == GitignoreVerdict::Ignore;
}

namespace {

// One folder of the collection: its ignore file, if any, into `found`,
// and the folders below it to go into.
std::vector<FolderToWalk> collect_in(const FolderToWalk& folder, const IgnorePatterns& patterns,
                                     const EntryLookup& exists, std::mutex& found_mutex,
                                     std::vector<GitignoreMatcher>& found) {
  std::vector<FolderToWalk> subdirs;
  std::error_code ec;
  fs::directory_iterator it(folder.path, ec);
  if (ec) return subdirs;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    std::string name = path.filename().string();
    std::string child = folder.relative.empty() ? name : folder.relative + "/" + name;
    // The entry's type as the listing gave it, not a stat of its path
    // each: a stat per entry was most of a large tree's walk (the Linux
    // tree: 70k entries, 0.2 s), which a restarted server's first call
    // waits for. A link is neither a folder nor an ignore file here.
    const bool link = it->is_symlink(ec);
    if (ec) continue;
    if (!link && it->is_directory(ec)) {
      // The filter reads `child` before it is moved into the list; a folder it prunes is not
      // entered, so ignore files below it are not collected.
      if (!is_skipped_dir(child, patterns, exists)) subdirs.push_back({path, std::move(child)});
    } else if (!link && !ec && name == ".gitignore" && it->is_regular_file(ec)) {
      auto text = base::read_file(path);
      if (!text) continue;
      GitignoreMatcher matcher(folder.relative, *text);
      if (matcher.empty()) continue;
      // The lock covers only the shared list; reading and parsing are done before it, so folders
      // walked at once do not wait on each other's files.
      std::lock_guard lock(found_mutex);
      found.push_back(std::move(matcher));
    }
  }
  return subdirs;
}

}  // namespace

GitignoreSet collect_gitignores(const fs::path& root, const IgnorePatterns& patterns) {
  std::mutex found_mutex;
  std::vector<GitignoreMatcher> found;
  const EntryLookup on_disk = entries_on_disk(root);
  walk_folders_in_parallel({{root, ""}}, start_up_walk_threads(), [&](const FolderToWalk& folder) {
    return collect_in(folder, patterns, on_disk, found_mutex, found);
  });
  // The walk's order is not fixed; the set's is: by folder.
  std::sort(found.begin(), found.end(),
            [](const GitignoreMatcher& a, const GitignoreMatcher& b) { return a.folder() < b.folder(); });
  // `add` sorts stably by depth, so folders of one depth stay in name order.
  GitignoreSet set;
  for (GitignoreMatcher& matcher : found) set.add(std::move(matcher));
  return set;
}

std::optional<std::string> root_ignored_whole_notice(const fs::path& root) {
  const fs::path file = root / ".gitignore";
  std::error_code ec;
  // A linked ignore file gives no notice, matching the walk, which does not read one either.
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) return std::nullopt;
  auto text = base::read_file(file);
  if (!text) return std::nullopt;
  const GitignoreMatcher matcher("", *text);
  std::size_t entries = 0;
  fs::directory_iterator it(root, ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    const std::string name = it->path().filename().string();
    if (name.starts_with(".")) continue;
    const bool is_dir = fs::is_directory(it->symlink_status(ec));
    if (matcher.verdict(name, is_dir) != GitignoreVerdict::Ignore) return std::nullopt;
    ++entries;
  }
  // With no visible entry nothing was ignored, so an empty root gets no notice.
  if (entries == 0) return std::nullopt;
  return "Nothing to index: the .gitignore at " + root.string() + " ignores every entry at its root (" +
         std::to_string(entries) +
         "; Debian's source packages end theirs with \"/*\"). cvn follows .gitignore files, so remove that rule, "
         "or re-include the folders to index with \"!\" lines, to index the project.";
}

}  // namespace indexing
