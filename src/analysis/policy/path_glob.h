// The path patterns of policy and CODEOWNERS files: a glob dialect ("*",
// "**", "?", a trailing "/" for a folder, a leading "/" or an inner "/" to
// anchor at the project root) turned into one regular expression over the
// whole root-relative path.
//
// The patterns come from repository files, so they are compiled with RE2
// (linear time whatever the pattern); each rule's pattern is compiled once,
// when its rule is read, and the compiled form is shared by every copy of
// the rule. Immutable after construction, so safe from any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace policy {

// A path as the patterns see it: every "\" made "/", a leading "./"
// removed, then one leading "/".
std::string normalize_rule_path(std::string_view path);

// The expression a pattern becomes ("src/**" → "^src/.*$", "*.md" →
// "^(?:.*/)?[^/]*\.md$"); none for "*" and "**", which match every path
// without one.
std::optional<std::string> glob_expression(std::string_view pattern);

class PathGlob {
 public:
  explicit PathGlob(std::string_view pattern);

  // Whether the pattern matches the whole of a normalised path. A pattern
  // whose expression does not compile matches nothing.
  bool matches(std::string_view normalised_path) const;

 private:
  bool matches_all_ = false;
  std::shared_ptr<const re2::RE2> expression_;
};

// One pattern against one normalised path, compiled for this test only.
bool glob_matches(std::string_view pattern, std::string_view normalised_path);

}  // namespace policy
