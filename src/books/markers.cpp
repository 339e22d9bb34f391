// See markers.h.
#include "books/markers.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/confine_path.h"
#include "base/env_switch.h"
#include "base/regex.h"
#include "base/text.h"
#include "books/book_git.h"
#include "books/book_services.h"
#include "books/line_edit.h"

namespace markers {

namespace fs = std::filesystem;

namespace {

// Compiled on first use and then shared. It matches what follows the comment sign: in "//
// #QV(perf): slow path" group 1 is "perf" and group 2 "slow path". The sign is separate from the
// "#" of "#QV", so in a Python file "# #QV: x" is a marker and "#QV: x" is not.
const base::Regex& marker_expression() {
  static const base::Regex expression = *base::Regex::compile(R"(^#QV(?:\(([\w-]+)\))?:\s*(.+)$)");
  return expression;
}

// The order of the signs matters, since parse_marker decides by the first one it finds on the
// line: outside the listed extensions, "#" counts when the line has no "//". A path without a dot
// is compared whole, so "Makefile" gets both signs.
std::vector<std::string_view> comment_signs(std::string_view path) {
  auto dot = path.rfind('.');
  std::string ext = base::ascii_lower(dot == std::string_view::npos ? path : path.substr(dot + 1));
  static const std::vector<std::string> hash_only{"r", "py", "rb", "sh", "pl", "zsh", "yml", "bash", "yaml", "toml"};
  if (std::find(hash_only.begin(), hash_only.end(), ext) != hash_only.end()) return {"#"};
  if (ext == "sql" || ext == "lua") return {"--"};
  return {"//", "#"};
}

// Whether `at` lies inside a quoted text that opens earlier on the line
// ("...", '...' or `...`, with backslash escapes). A URL or a message
// holding "// #QV: ..." is no marker: taken for one, strip-markers cut
// the line there and broke the code.
bool inside_quotes(std::string_view line, size_t at) {
  char open = 0;
  for (size_t i = 0; i < at && i < line.size(); ++i) {
    const char c = line[i];
    if (open) {
      // Skips the escaped character, so the middle quote of "a\"b" does not close the text.
      if (c == '\\') ++i;
      else if (c == open) open = 0;
    } else if (c == '"' || c == '\'' || c == '`') {
      open = c;
    }
  }
  return open != 0;
}

std::optional<std::string> git_text(const fs::path& repo, std::vector<std::string> args) {
  return ops::git_output(repo, std::move(args));
}

// Reads the commit and date from the first line of output, split at the 0x1f byte that the callers
// put in their format. Later lines are ignored, because log -L prints a patch after it. If git
// fails or either half is empty, the result is head with the current time.
std::pair<std::string, std::string> attribution(const fs::path& repo, std::vector<std::string> args,
                                                const std::string& head) {
  auto out = git_text(repo, std::move(args));
  if (out && !out->empty()) {
    std::string_view first = *out;
    first = first.substr(0, first.find('\n'));
    auto sep = first.find('\x1f');
    if (sep != std::string_view::npos && sep > 0 && sep + 1 < first.size())
      return {std::string(first.substr(0, sep)), std::string(base::trim_white_space(first.substr(sep + 1)))};
  }
  return {head, ops::now_text()};
}

}  // namespace

// scan_range and strip_markers do not consult this switch themselves.
bool markers_enabled() { return util::env_is_truthy("CV_CORVELLE_MARKERS"); }

// The returned prefix_position is the byte offset of the comment sign, not of "#QV"; strip_markers
// cuts the line there.
std::optional<InlineMarker> parse_marker(std::string_view line, std::string_view file_path) {
  for (std::string_view sign : comment_signs(file_path)) {
    auto at = line.find(sign);
    if (at == std::string_view::npos) continue;
    // A line whose first comment sign is quoted text has no marker.
    if (inside_quotes(line, at)) return std::nullopt;
    std::string_view rest = line.substr(at + sign.size());
    const std::string_view inner = base::trim_white_space(rest);
    const std::string_view trimmed_start = rest.substr(static_cast<size_t>(inner.data() - rest.data()));
    auto match = marker_expression().full_match(trimmed_start);
    if (!match) return std::nullopt;
    std::string text(base::trim_white_space(match->group(2)));
    // Reached by a marker with nothing but blanks after the colon: the expression needs one
    // character of text and accepts a space.
    if (text.empty()) return std::nullopt;
    InlineMarker marker{text, std::nullopt, at};
    if (match->has_group(1)) marker.tag = std::string(match->group(1));
    return marker;
  }
  return std::nullopt;
}

// Finds markers on the lines added between base and head. A failed or empty diff gives no hits.
// The result can hold limit + 1 entries, the last being the summary of what was left out.
std::vector<MarkerHit> scan_range(const fs::path& repo, const std::string& base, const std::string& head,
                                  size_t limit) {
  std::vector<MarkerHit> hits;
  if (base.empty() || head.empty()) return hits;
  const std::string range = base + ".." + head;
  // With no context lines, counting the "+" lines from the hunk header is enough to know the line
  // number in head.
  auto diff = git_text(repo, {"diff", "-U0", "--end-of-options", range});
  if (!diff || diff->empty()) return hits;
  std::optional<std::string> file;
  std::uint32_t line_number = 0;
  for (auto line : base::split_lines(*diff)) {
    if (line.starts_with("+++ ")) {
      std::string name(base::trim_white_space(line.substr(4)));
      if (name == "/dev/null") {
        file.reset();
      } else {
        if (name.starts_with("b/")) name.erase(0, 2);
        file = name;
      }
    } else if (line.starts_with("--- ")) {
      continue;
    } else if (line.starts_with("@@ ")) {
      // The search starts past "@@ ". For "@@ -10,2 +12,3 @@" the number parsed is 12, as
      // from_chars stops at the comma.
      auto plus = line.find('+', 3);
      if (plus != std::string_view::npos) {
        std::string_view digits = line.substr(plus + 1);
        std::uint32_t value = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end != digits.data()) line_number = value;
      }
    } else if (line.starts_with("+")) {
      if (file)
        if (auto marker = parse_marker(line.substr(1), *file))
          hits.push_back({*file, line_number, marker->text, marker->tag, "", ""});
      // Counts added lines without a marker too, or later hits in the hunk would get too low a
      // number.
      ++line_number;
    }
  }
  // Cut before the loop below, which runs git once per hit. The full count is kept for the
  // summary: 53 hits with a limit of 50 report 3 more.
  const size_t total = hits.size();
  if (hits.size() > limit) hits.resize(limit);
  for (auto& hit : hits) {
    // The line number comes from the new side of the diff, which is the version of the file at
    // head where -L starts tracing.
    std::tie(hit.commit, hit.date) = attribution(
        repo, {"log", "-1", "--format=%H%x1f%aI", fmt::format("-L{},{}:{}", hit.line, hit.line, hit.file),
               "--end-of-options", range},
        head);
  }
  if (total > limit) {
    MarkerHit summary{"", 0,
                      fmt::format("\u2026({} more inline markers not captured \u2014 diff too large)", total - limit),
                      std::nullopt, "", ""};
    std::tie(summary.commit, summary.date) =
        attribution(repo, {"log", "-1", "--format=%H%x1f%aI", "--end-of-options", head}, head);
    hits.push_back(std::move(summary));
  }
  return hits;
}

// With apply false this reports the markers and writes nothing. Line numbers in the result are
// 1-based and refer to the files before any cut.
StripResult strip_markers(const fs::path& repo, bool apply) {
  StripResult result;
  auto listed = git_text(repo, {"ls-files"});
  if (!listed || listed->empty()) return result;
  for (auto entry : base::split_lines(*listed)) {
    std::string path(entry);
    if (path.empty() || path.starts_with("/")) continue;
    bool climbs = false;
    for (const auto& part : fs::path(path))
      if (part == "..") climbs = true;
    if (climbs) continue;
    auto confined = base::confine_to_root(repo, fs::path(path));
    if (!confined) continue;
    auto content = base::read_file(*confined);
    // Content that is not valid UTF-8, such as most binary files, is left untouched.
    if (!content || !base::is_valid_utf8(*content)) continue;
    const bool ended_with_newline = content->ends_with('\n');
    auto lines = ops::split_source_lines(*content);
    std::vector<std::pair<size_t, InlineMarker>> found;
    for (size_t i = 0; i < lines.size(); ++i)
      if (auto marker = parse_marker(lines[i].text, path)) found.emplace_back(i, std::move(*marker));
    if (found.empty()) continue;
    std::vector<StrippedMarker> records;
    // Goes from the bottom up, so that erasing a line does not shift the indexes still to be
    // handled.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      records.push_back({path, static_cast<std::uint32_t>(it->first + 1), it->second.text});
      if (!apply) continue;
      std::string_view before = std::string_view(lines[it->first].text).substr(0, it->second.prefix_position);
      // Code before the marker stays, with its indentation but without the blanks before the
      // comment: "  x = 1;  // #QV: a" becomes "  x = 1;".
      if (!base::trim_white_space(before).empty()) {
        const std::string_view kept = base::trim_white_space(before);
        lines[it->first].text = std::string(before.substr(0, static_cast<size_t>(kept.data() - before.data()) + kept.size()));
      } else {
        // A line holding just the marker goes away whole, terminator included, so no blank line is
        // left behind.
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(it->first));
      }
    }
    if (apply) {
      if (!lines.empty()) {
        if (ended_with_newline && lines.back().terminator.empty()) lines.back().terminator = ops::dominant_terminator(lines);
        // If the last line had no newline and was erased, the line now last still carries one.
        // Clearing it turns "a\n// #QV: x" into "a", keeping the file's ending as it was.
        if (!ended_with_newline) lines.back().terminator.clear();
      }
      // A failed write puts the path in failed_files and skips the insert below, so under apply
      // the markers reported are those of files that were written. The remaining files are still
      // processed.
      if (auto written = base::write_file_atomically(*confined, ops::join_source_lines(lines), {.links_within = repo});
          !written) {
        result.failed_files.push_back(path);
        continue;
      }
    }
    result.markers.insert(result.markers.end(), records.begin(), records.end());
  }
  // Records were gathered bottom up within a file, so sorting puts them back in line order.
  std::sort(result.markers.begin(), result.markers.end(), [](const StrippedMarker& a, const StrippedMarker& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return result;
}

}  // namespace markers
