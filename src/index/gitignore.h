// `.gitignore` files as the indexing walks honour them.
//
// The standard rules: one pattern per line, "#" comments, "!" re-includes,
// a trailing "/" matches folders only, a pattern with a "/" before its end
// is anchored at the folder holding the file (otherwise it matches a name
// at any depth), "*" and "?" stay within one component, "**" spans
// components, "[...]" classes, "\" escapes. Within one file the last
// matching line decides; a deeper file's answer overrides a shallower one.
// A path inside an ignored folder is ignored whatever its own answer, as
// git does; a walk that prunes ignored folders sees the same result.
//
// Paths are root-relative with "/" separators and no "./" prefix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "index/walk_filters.h"

namespace indexing {

enum class GitignoreVerdict { None, Ignore, Whitelist };

class GitignoreMatcher {
 public:
  // `folder`: the root-relative folder holding the file ("" for the root).
  GitignoreMatcher(std::string folder, std::string_view text);

  const std::string& folder() const { return folder_; }
  bool empty() const { return rules_.empty(); }
  // `relative` is root-relative; a path outside `folder` gets None.
  GitignoreVerdict verdict(std::string_view relative, bool is_dir) const;

 private:
  struct Rule {
    std::string glob;
    bool negated = false;
    bool dir_only = false;
    bool anchored = false;
  };
  std::string folder_;
  std::vector<Rule> rules_;
};

class GitignoreSet {
 public:
  void add(GitignoreMatcher matcher);
  bool empty() const { return matchers_.empty(); }
  size_t size() const { return matchers_.size(); }
  // The path itself, or any folder above it, is ignored.
  bool is_ignored(std::string_view relative, bool is_dir) const;

 private:
  GitignoreVerdict decide(std::string_view relative, bool is_dir) const;
  std::vector<GitignoreMatcher> matchers_;
};

// Glob match of one gitignore pattern body against a "/"-separated path.
bool gitignore_glob_match(std::string_view glob, std::string_view text);

// Every regular `.gitignore` below `root`, in walk order; folders that
// `is_skipped_dir` prunes are not entered, links are not followed, and
// unreadable entries are passed over.
GitignoreSet collect_gitignores(const std::filesystem::path& root, const IgnorePatterns& patterns);

// When the root's own `.gitignore` ignores every entry at the root (not
// counting hidden ones), the line that says why a walk found nothing to
// index; else none. Debian's source packages end theirs with "/*", which
// leaves a user who indexes one an empty graph and no word of the cause.
std::optional<std::string> root_ignored_whole_notice(const std::filesystem::path& root);

}  // namespace indexing
