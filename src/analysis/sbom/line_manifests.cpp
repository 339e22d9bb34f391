// The line-based manifests: requirements.txt, go.mod and Gemfile, read line
// by line in order.
#include <string>

#include "analysis/sbom/manifest_readers.h"
#include "base/text.h"

namespace sbom {
namespace {

// Without the marker `find` gives npos and the whole text comes back, so callers need not test for
// a comment first.
std::string_view before(std::string_view text, std::string_view marker) {
  return text.substr(0, text.find(marker));
}

// Strips any run of either quote character from each end separately, without checking that they
// pair up; text made only of quotes becomes empty.
std::string_view strip_quotes(std::string_view text) {
  while (!text.empty() && (text.front() == '\'' || text.front() == '"')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\'' || text.back() == '"')) text.remove_suffix(1);
  return text;
}

// Gives at least one piece, even for empty text, which is why callers may use `front()` unchecked.
// A trailing comma adds an empty last piece. The pieces are views into the argument.
std::vector<std::string_view> split_at_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (true) {
    std::size_t comma = text.find(',');
    pieces.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

// With the enders "!<=>~", `requests[socks]>=2.0; python_version < "3.9"` is first cut at ";",
// then at ">", giving the name `requests` and the version `>=2.0`. The ender stays in the version,
// and a text without one has an empty version.
std::optional<Requirement> python_requirement(std::string_view text, std::string_view name_enders,
                                              bool skip_empty_name) {
  text = base::trim_white_space(before(text, ";"));
  std::size_t end = text.find_first_of(name_enders);
  std::string_view name = base::trim_white_space(text.substr(0, end));
  std::string_view version = end == std::string_view::npos ? std::string_view() : base::trim_white_space(text.substr(end));
  // The extras are cut after the version is taken: cutting the whole text at "[" would lose the
  // version that follows them.
  name = base::trim_white_space(before(name, "["));
  if (name.empty() && skip_empty_name) return std::nullopt;
  return Requirement{std::string(name), std::string(version)};
}

void requirements_dependencies(std::string_view text, std::vector<SbomDependency>& out) {
  for (std::string_view line : base::split_lines(text)) {
    line = base::trim_white_space(before(line, "#"));
    // Options such as -r other.txt or -e . name no package.
    if (line.empty() || line.starts_with('-')) continue;
    if (auto requirement = python_requirement(line, "!<=>~", true))
      out.push_back({requirement->name, requirement->version, "requirements.txt", "pypi", false});
  }
}

// Shared by the block and single-line forms of `require`. Words after the second are ignored, and
// a lone module gets an empty version.
void push_go_requirement(std::string_view requirement, std::vector<SbomDependency>& out) {
  const std::vector<std::string_view> words = base::split_white_space(requirement);
  if (words.empty()) return;
  out.push_back({std::string(words[0]), words.size() > 1 ? std::string(words[1]) : std::string(), "go.mod", "go",
                 false});
}

void go_mod_dependencies(std::string_view text, std::vector<SbomDependency>& out) {
  bool in_require_block = false;
  for (std::string_view line : base::split_lines(text)) {
    line = base::trim_white_space(before(line, "//"));
    if (line.empty()) continue;
    // The length test keeps `line[8]` in range: "require (" has its parenthesis at index 8. This
    // case comes before the single-line one, which would otherwise record "(" as a module.
    if (line.size() > 8 && line.starts_with("require ") && line[8] == '(') {
      in_require_block = true;
    } else if (in_require_block) {
      // Only a line that is exactly ")" after comments and blanks are cut closes the block; until
      // then each line counts as one requirement.
      if (line == ")") in_require_block = false;
      else push_go_requirement(line, out);
    } else if (line.size() > 7 && line.starts_with("require ")) {
      push_go_requirement(base::trim_white_space(line.substr(8)), out);
    }
  }
}

void gemfile_dependencies(std::string_view text, std::vector<SbomDependency>& out) {
  for (std::string_view line : base::split_lines(text)) {
    line = base::trim_white_space(before(line, "#"));
    if (line.size() <= 3 || !line.starts_with("gem ")) continue;
    const std::string_view rest = base::trim_white_space(line.substr(4));
    const std::vector<std::string_view> pieces = split_at_commas(rest);
    // For `gem "rails", "~> 7.0", group: :test` the first piece gives `rails`, the second the
    // version `~> 7.0`, and ":test" in the rest of the line sets `dev`.
    const std::string_view name = strip_quotes(base::trim_white_space(pieces.front()));
    if (name.empty()) continue;
    std::string version;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      // The version is the first quoted piece that is not an option
      // (group: :test, require: false).
      std::string_view piece = base::trim_white_space(pieces[i]);
      if (piece.empty() || (piece.front() != '\'' && piece.front() != '"') ||
          piece.find(':') != std::string_view::npos)
        continue;
      version = std::string(strip_quotes(piece));
      break;
    }
    const bool dev = rest.find(":test") != std::string_view::npos || rest.find(":development") != std::string_view::npos;
    out.push_back({std::string(name), std::move(version), "Gemfile", "rubygems", dev});
  }
}

}  // namespace sbom
