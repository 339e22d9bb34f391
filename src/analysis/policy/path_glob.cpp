// Path patterns of policy and CODEOWNERS files; see path_glob.h.
#include "analysis/policy/path_glob.h"

#include <re2/re2.h>

namespace policy {
namespace {

// The characters a pattern means literally but a regular expression does not. "*" and "?" are
// absent because glob_expression translates them before it looks here.
constexpr std::string_view kEscaped = "$()+.[\\]^{|}";

}  // namespace

// Backslashes go first so that the prefix tests see only "/": ".\src\a.c" becomes "./src/a.c",
// then "src/a.c".
std::string normalize_rule_path(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  if (out.starts_with("./")) out.erase(0, 2);
  if (out.starts_with('/')) out.erase(0, 1);
  return out;
}

// An empty result means "matches everything", not a failure; PathGlob turns it into a flag and
// compiles nothing.
std::optional<std::string> glob_expression(std::string_view pattern) {
  if (pattern == "*" || pattern == "**") return std::nullopt;
  std::string glob(pattern);
  if (glob.ends_with('/')) glob += "**";

  std::string_view stem = glob;
  while (stem.ends_with("**")) stem.remove_suffix(2);
  // Decided before the leading "/" is erased below, which would lose that anchor and change the
  // text stem still views.
  const bool anchored = glob.starts_with('/') || stem.find('/') != std::string_view::npos;
  if (glob.starts_with('/')) glob.erase(0, 1);

  // Without an anchor the optional folder prefix lets "*.md" match both "README.md" and
  // "docs/a.md".
  std::string out = anchored ? "^" : "^(?:.*/)?";
  for (std::size_t at = 0; at < glob.size(); ++at) {
    const char c = glob[at];
    if (c == '*' && at + 1 < glob.size() && glob[at + 1] == '*') {
      out += ".*";
      ++at;
      if (at + 1 < glob.size() && glob[at + 1] == '/') ++at;
    } else if (c == '*') {
      out += "[^/]*";
    } else if (c == '?') {
      out += "[^/]";
    } else {
      if (kEscaped.find(c) != std::string_view::npos) out += '\\';
      out += c;
    }
  }
  out += '$';
  return out;
}

PathGlob::PathGlob(std::string_view pattern) {
  const std::optional<std::string> expression = glob_expression(pattern);
  if (!expression) {
    matches_all_ = true;
    return;
  }
  RE2::Options options;
  options.set_log_errors(false);
  auto compiled = std::make_shared<const RE2>(*expression, options);
  // On failure the pointer stays null, which matches() tests before using it.
  if (compiled->ok()) expression_ = std::move(compiled);
}

bool PathGlob::matches(std::string_view normalised_path) const {
  if (matches_all_) return true;
  return expression_ && RE2::FullMatch(normalised_path, *expression_);
}

bool glob_matches(std::string_view pattern, std::string_view normalised_path) {
  return PathGlob(pattern).matches(normalised_path);
}

}  // namespace policy
