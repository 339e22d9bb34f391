// Regular expressions from the program's own tables, over PCRE2 in UTF mode
// with Unicode properties (\w, \d, \s and [[:alpha:]] know every script).
// Patterns that come from users or repository files use RE2 instead; this
// wrapper is for patterns the program ships.
//
// A Regex is an immutable compiled pattern; copies share it. One Regex may be
// used from any number of threads at once: every search owns its match data.
// Subjects are UTF-8 and offsets are byte offsets. A subject that is not
// valid UTF-8, or a search that runs into PCRE2's match limit, finds nothing
// (convert outside text with base::lossy_utf8 first).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

struct pcre2_real_code_8;

namespace base {

struct RegexOptions {
  bool caseless = false;
  bool multiline = false;  // ^ and $ also match at line breaks
  bool dot_all = false;    // . also matches a line feed
  bool extended = false;   // white space and # comments in the pattern are ignored
};

// One successful match: the whole match is group 0, captures are 1..n. Views
// point into the subject, which must outlive the match.
class RegexMatch {
 public:
  RegexMatch(std::string_view subject, std::vector<std::pair<size_t, size_t>> spans)
      : subject_(subject), spans_(std::move(spans)) {}

  size_t begin() const { return spans_[0].first; }
  size_t end() const { return spans_[0].second; }
  std::string_view text() const { return group(0); }

  // Number of capture groups of the pattern (group 0 not counted).
  size_t group_count() const { return spans_.size() - 1; }
  // False for a group that did not take part in the match or does not exist.
  bool has_group(size_t index) const;
  // The group's text; empty when has_group(index) is false.
  std::string_view group(size_t index) const;

 private:
  std::string_view subject_;
  std::vector<std::pair<size_t, size_t>> spans_;  // npos pairs for unset groups
};

class Regex {
 public:
  // Fails with PCRE2's message and the offset of the fault in the pattern.
  static Result<Regex> compile(std::string_view pattern, RegexOptions options = {});

  const std::string& pattern() const { return pattern_; }
  size_t capture_count() const { return capture_count_; }

  // The first match that starts at or after byte `start`.
  std::optional<RegexMatch> find(std::string_view subject, size_t start = 0) const;
  // True when the pattern matches anywhere in the subject.
  bool is_match(std::string_view subject) const { return find(subject).has_value(); }
  // A match that covers the whole subject.
  std::optional<RegexMatch> full_match(std::string_view subject) const;
  // Every non-overlapping match from left to right. After an empty match the
  // next search must not be empty at the same place, so the scan always
  // advances.
  std::vector<RegexMatch> find_all(std::string_view subject) const;

 private:
  Regex(std::string pattern, std::shared_ptr<const pcre2_real_code_8> code, size_t capture_count)
      : pattern_(std::move(pattern)), code_(std::move(code)), capture_count_(capture_count) {}

  std::string pattern_;
  std::shared_ptr<const pcre2_real_code_8> code_;
  size_t capture_count_ = 0;
};

// `text` with every ASCII character that is not a letter, digit or
// underscore escaped, so that it matches itself literally inside a pattern
// (also in extended mode). Used for names from input placed into a pattern.
std::string escape_regex(std::string_view text);

// `text` for a pattern of ripgrep's regular expression dialect: only the
// characters that dialect treats as special (\.+*?()|[]{}^$#&-~) are
// escaped, since it refuses an escaped character that is not special
// (such as "\:").
std::string escape_rg_regex(std::string_view text);

// `text` for a POSIX basic regular expression ended by ":", as git's
// "-L:<name>:<file>" reads it: \ . [ ] * ^ $ and : are escaped.
std::string escape_basic_regex(std::string_view text);

}  // namespace base
