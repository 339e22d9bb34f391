// Zero-context hunk reading; see diff_hunks.h.
#include "tools/source/diff_hunks.h"

#include <limits>

#include "base/text.h"

namespace handlers_git {

bool parse_u32(std::string_view text, std::uint32_t& value) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > std::numeric_limits<std::uint32_t>::max()) return false;
  }
  value = static_cast<std::uint32_t>(number);
  return true;
}

std::string unquote_git_path(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  std::string out;
  const std::string_view inner = text.substr(1, text.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    if (inner[i] != '\\' || i + 1 == inner.size()) {
      out += inner[i];
      continue;
    }
    const char next = inner[++i];
    if (next >= '0' && next <= '7' && i + 2 < inner.size()) {
      out += static_cast<char>(((next - '0') << 6) | ((inner[i + 1] - '0') << 3) | (inner[i + 2] - '0'));
      i += 2;
      continue;
    }
    switch (next) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      default: out += next; break;
    }
  }
  return out;
}

namespace {

// The new-side range of a hunk header "@@ -a,b +c,d @@ ...", if it has one.
bool read_new_range(std::string_view header, LineRange& range) {
  const std::string_view rest = header.substr(3);
  const size_t plus = rest.find('+');
  if (plus == std::string_view::npos) return false;
  std::string_view text = rest.substr(plus + 1);
  if (const size_t space = text.find(' '); space != std::string_view::npos) text = text.substr(0, space);
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  if (const size_t comma = text.find(','); comma != std::string_view::npos) {
    if (!parse_u32(text.substr(0, comma), start)) start = 0;
    const bool counted = parse_u32(text.substr(comma + 1), count);
    range = {start, counted && count >= 1 ? static_cast<std::uint32_t>(start + count - 1) : start};
  } else {
    if (!parse_u32(text, start)) return false;
    range = {start, start};
  }
  return start != 0;
}

}  // namespace

ChangedRanges read_changed_ranges(std::string_view diff) {
  ChangedRanges files;
  std::string current;
  for (std::string_view line : base::split_lines(diff)) {
    if (line.size() > 5 && line.starts_with("+++ b/")) {
      current = std::string(line.substr(6));
      // git ends the name with a tab when it holds a space (for patch).
      if (current.ends_with('\t')) current.pop_back();
      continue;
    }
    if (line.starts_with("+++ \"b/")) {
      std::string_view quoted = line.substr(4);
      if (quoted.ends_with('\t')) quoted.remove_suffix(1);
      const std::string name = unquote_git_path(quoted);
      if (name.starts_with("b/")) current = name.substr(2);
      continue;
    }
    if (line.size() < 3 || !line.starts_with("@@ ")) continue;
    LineRange range;
    if (!read_new_range(line, range)) continue;
    if (files.empty() || files.back().first != current) {
      bool found = false;
      for (auto& [file, ranges] : files)
        if (file == current) {
          ranges.push_back(range);
          found = true;
          break;
        }
      if (!found) files.emplace_back(current, std::vector<LineRange>{range});
      continue;
    }
    files.back().second.push_back(range);
  }
  return files;
}

bool overlaps(const std::vector<LineRange>& ranges, std::int64_t first, std::int64_t last) {
  for (const LineRange& range : ranges)
    if (range.first <= last && range.last >= first) return true;
  return false;
}

bool holds_line(const std::vector<LineRange>& ranges, std::int64_t line) {
  for (const LineRange& range : ranges)
    if (range.first <= line && line <= range.last) return true;
  return false;
}

}  // namespace handlers_git
