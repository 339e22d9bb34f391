// Zero-context hunk reading; see diff_hunks.h.
#include "tools/source/diff_hunks.h"

#include <algorithm>
#include <limits>

#include "base/text.h"

namespace handlers_git {

// Accepts plain decimal digits after at most one leading '+', and leaves `value` untouched when it
// returns false.
bool parse_u32(std::string_view text, std::uint32_t& value) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return false;
  std::uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so `number` is still within 32 bits before the next multiplication
    // and the 64-bit sum can't wrap, however long the text.
    if (number > std::numeric_limits<std::uint32_t>::max()) return false;
  }
  value = static_cast<std::uint32_t>(number);
  return true;
}

// Text not wrapped in double quotes comes back unchanged, so a plain path can be passed too.
std::string unquote_git_path(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
  std::string out;
  const std::string_view inner = text.substr(1, text.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    // A backslash that is the last character has nothing to escape and is kept as it is.
    if (inner[i] != '\\' || i + 1 == inner.size()) {
      out += inner[i];
      continue;
    }
    const char next = inner[++i];
    if (next >= '0' && next <= '7' && i + 2 < inner.size()) {
      // Three octal digits make one byte, not one character: `\303` gives 3*64 + 0*8 + 3 = 195,
      // and `\303\251` together gives the two UTF-8 bytes of "é".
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
      // Covers `\"` and `\\`, which stand for the character itself.
      default: out += next; break;
    }
  }
  return out;
}

namespace {

// "start,count" or "start" (one line); false when the start does not read.
bool read_side(std::string_view text, std::uint32_t& start, std::uint32_t& count) {
  if (const size_t comma = text.find(','); comma != std::string_view::npos) {
    // Once there is a comma, a number that does not read counts as 0 and the side is still
    // accepted.
    if (!parse_u32(text.substr(0, comma), start)) start = 0;
    if (!parse_u32(text.substr(comma + 1), count)) count = 0;
    return true;
  }
  count = 1;
  return parse_u32(text, start);
}

// Both sides of a hunk header "@@ -a,b +c,d @@ ...", if its new side reads.
bool read_header(std::string_view header, Hunk& hunk) {
  const std::string_view rest = header.substr(3);
  const size_t plus = rest.find('+');
  if (plus == std::string_view::npos) return false;
  std::string_view text = rest.substr(plus + 1);
  if (const size_t space = text.find(' '); space != std::string_view::npos) text = text.substr(0, space);
  if (!read_side(text, hunk.new_start, hunk.new_count)) return false;
  // For "-12,3 +14 @@", `plus` is 6, so five characters are taken after the '-': "12,3 " with a
  // blank that the trim below removes.
  std::string_view old = rest.starts_with('-') ? rest.substr(1, plus == 0 ? 0 : plus - 1) : std::string_view();
  old = base::trim_white_space(old);
  // An old side that does not read becomes 0,0 without rejecting the hunk, since callers that need
  // only the new side can still use it.
  if (!read_side(old, hunk.old_start, hunk.old_count)) hunk.old_start = hunk.old_count = 0;
  return true;
}

}  // namespace

FileHunks read_hunks(std::string_view diff) {
  FileHunks files;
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
      // The "b/" prefix sits inside the quotes, so it can be removed only after unquoting.
      const std::string name = unquote_git_path(quoted);
      if (name.starts_with("b/")) current = name.substr(2);
      continue;
    }
    if (line.size() < 3 || !line.starts_with("@@ ")) continue;
    Hunk hunk;
    if (!read_header(line, hunk)) continue;
    // Searched from the back because the current file is usually the last one added. A file named
    // again later gets its hunks appended to its first entry, so each name appears once.
    auto found = std::find_if(files.rbegin(), files.rend(), [&](const auto& file) { return file.first == current; });
    if (found == files.rend()) files.emplace_back(current, std::vector<Hunk>{hunk});
    else found->second.push_back(hunk);
  }
  return files;
}

// Ranges include both ends: "+7,3" becomes 7 to 9. A deletion, with a new count of 0, is marked by
// the single line `new_start`.
ChangedRanges read_changed_ranges(std::string_view diff) {
  ChangedRanges files;
  for (const auto& [file, hunks] : read_hunks(diff)) {
    std::vector<LineRange> ranges;
    for (const Hunk& hunk : hunks)
      if (hunk.new_start != 0)
        ranges.push_back({hunk.new_start, hunk.new_count >= 1 ? hunk.new_start + hunk.new_count - 1 : hunk.new_start});
    // A file whose only change deletes its first lines ("+0,0") has no
    // changed line left, yet it changed: what those lines declared is gone.
    if (!hunks.empty()) files.emplace_back(file, std::move(ranges));
  }
  return files;
}

std::uint32_t line_on_new_side(const std::vector<Hunk>& hunks, std::uint32_t line) {
  std::int64_t shift = 0;
  for (const Hunk& hunk : hunks) {
    // A pure insertion comes after its old start line.
    const std::int64_t old_last = hunk.old_count == 0 ? hunk.old_start : std::int64_t{hunk.old_start} + hunk.old_count - 1;
    if (old_last < line) {
      shift += std::int64_t{hunk.new_count} - hunk.old_count;
      continue;
    }
    if (hunk.old_count != 0 && hunk.old_start <= line) {
      if (hunk.new_count == 0) return hunk.new_start;
      return hunk.new_start + std::min(line - hunk.old_start, hunk.new_count - 1);
    }
    break;  // the hunks come in line order: none later reaches back
  }
  return static_cast<std::uint32_t>(std::max<std::int64_t>(std::int64_t{line} + shift, 1));
}

// Both ends count on both sides: a range 5 to 8 overlaps 8 to 10 but not 9 to 10. The ranges need
// no order.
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
