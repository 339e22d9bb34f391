// Reading changed-line maps from a -U0 diff; see changed_lines.h.
#include "analysis/diff/changed_lines.h"

#include <charconv>
#include <unordered_map>

#include "analysis/diff/git_runner.h"

namespace analyze {

namespace {

// Git's C-style quoting: \" \\ \a \b \t \n \v \f \r and three octal digits.
std::optional<std::string> unquoted(std::string_view text) {
  // The length test keeps a lone `"` from counting as both the opening and the closing quote.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash with nothing after it escapes nothing, so the whole name is refused rather than
    // cut short.
    if (++i >= text.size()) return std::nullopt;
    const char c = text[i];
    switch (c) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      case '"':
      case '\\': out += c; break;
      default: {
        // All three digits must be there. `\303\251` becomes the bytes 195 (3*64 + 0*8 + 3) and
        // 169, which together are the UTF-8 form of é.
        if (i + 2 >= text.size()) return std::nullopt;
        int value = 0;
        for (size_t k = 0; k < 3; ++k) {
          const char d = text[i + k];
          if (d < '0' || d > '7') return std::nullopt;
          value = value * 8 + (d - '0');
        }
        out += static_cast<char>(value);
        // Steps over two digits; the loop's own ++i passes the third.
        i += 2;
      }
    }
  }
  return out;
}

// from_chars accepts no leading plus, so one is dropped first. The number must fill the whole
// text: `12x`, an empty text and a value beyond 32 bits all give none.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The first line of the new-file range of a hunk header, or 0 when there is
// none to record (a count of 0, or a start or count that is no number).
std::uint32_t hunk_start(std::string_view header) {
  const size_t plus = header.find('+');
  if (plus == std::string_view::npos) return 0;
  std::string_view range = header.substr(plus + 1);
  // For `@@ -10,2 +12,3 @@ int f()` this leaves `12,3`, hence start 12 and count 3. `+7 @@` has no
  // comma and counts as one line, while `+11,0` adds nothing and gives 0.
  range = range.substr(0, range.find_first_of(" @"));
  const size_t comma = range.find(',');
  auto start = parse_u32(range.substr(0, comma));
  auto count = comma == std::string_view::npos ? std::optional<std::uint32_t>(1) : parse_u32(range.substr(comma + 1));
  if (!start || !count || *count == 0) return 0;
  return *start;
}

// Collects one hunk at a time: added lines wait in pending_ until the next header or finish() ends
// the hunk, and flush() then keeps or drops them together. Feed it the diff's lines in order
// through line(), then call finish() once.
class DiffParser {
 public:
  explicit DiffParser(bool skip_deleting_hunks) : skip_deleting_(skip_deleting_hunks) {}

  void line(std::string_view text) {
    if (auto path = diff_header_path(text, "+++ ", "b/")) {
      // Must come before file_ changes, since the waiting lines belong to the file before.
      flush();
      file_ = std::move(*path);
    } else if (text.size() < 3) {
      // An added blank line arrives as a bare `+`. It has to be counted, or the later lines of its
      // hunk would get numbers one too low.
      if (text.starts_with('+')) record();
      else if (text.starts_with('-')) pending_deletes_ = true;
    } else if (text.starts_with("@@ ")) {
      flush();
      next_ = hunk_start(text);
    } else if (text.starts_with('+')) {
      if (!text.starts_with("+++")) record();
    } else if (text.starts_with('-')) {
      if (!text.starts_with("---")) pending_deletes_ = true;
    }
  }

  ChangedLineMap finish() {
    // No header follows the last hunk, so it is stored here. Moving map_ out leaves index_ with
    // positions that no longer fit, so no line may be fed afterwards.
    flush();
    return std::move(map_);
  }

 private:
  void record() {
    // 0 means no valid hunk is open. Otherwise a hunk starting at 12 with three added lines
    // records 12, 13 and 14; deleted lines do not advance the count, as they have no number in the
    // head revision.
    if (next_ == 0) return;
    pending_.push_back(next_++);
  }

  void flush() {
    if (!pending_.empty() && !(skip_deleting_ && pending_deletes_)) {
      // The size is read before the entry is appended, so it is the new entry's position. A file
      // seen again finds its old position, and its lines join the same entry.
      auto [it, inserted] = index_.try_emplace(file_, map_.size());
      if (inserted) map_.emplace_back(file_, std::vector<std::uint32_t>());
      auto& lines = map_[it->second].second;
      lines.insert(lines.end(), pending_.begin(), pending_.end());
    }
    // Both are reset even when the hunk was dropped, so its deletions do not count against the
    // next one.
    pending_.clear();
    pending_deletes_ = false;
  }

  bool skip_deleting_;
  std::string file_;
  std::vector<std::uint32_t> pending_;
  bool pending_deletes_ = false;
  // The head revision's number for the next added line, or 0 while nothing is to be recorded.
  std::uint32_t next_ = 0;
  ChangedLineMap map_;
  // Holds positions rather than pointers, because map_ moves its entries as it grows.
  std::unordered_map<std::string, size_t> index_;
};

base::Result<ChangedLineMap> run_and_parse(const std::filesystem::path& dir, std::string_view base_ref,
                                           std::string_view head_ref, bool skip_deleting_hunks) {
  auto text = diff_u0_text(dir, base_ref, head_ref);
  if (!text) return std::unexpected(text.error());
  return parse_diff_u0(*text, skip_deleting_hunks);
}

}  // namespace

std::optional<std::string> diff_header_path(std::string_view line, std::string_view side, std::string_view prefix) {
  if (!line.starts_with(side)) return std::nullopt;
  std::string_view rest = line.substr(side.size());
  std::string path;
  if (rest.starts_with('"')) {
    // A quoted header may carry a tab and a timestamp after the name in
    // foreign diffs; git's own never does.
    auto plain = unquoted(rest);
    if (!plain) return std::nullopt;
    path = std::move(*plain);
  } else {
    // git ends a name that holds a blank with a tab, for patch(1); a name
    // that itself ends with a tab is always quoted.
    if (rest.ends_with('\t')) rest.remove_suffix(1);
    path = std::string(rest);
  }
  // The prefix is tested after unquoting, since git puts it inside the quotes: `"b/caf\303\251"`.
  // A bare prefix with no name after it gives none.
  if (!path.starts_with(prefix) || path.size() == prefix.size()) return std::nullopt;
  return path.substr(prefix.size());
}

ChangedLineMap parse_diff_u0(std::string_view diff_text, bool skip_deleting_hunks) {
  DiffParser parser(skip_deleting_hunks);
  while (!diff_text.empty()) {
    const size_t end = diff_text.find('\n');
    std::string_view line = diff_text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    parser.line(line);
    // Without this break a last line lacking its line feed would repeat forever: npos + 1 wraps to
    // 0, and nothing would be removed.
    if (end == std::string_view::npos) break;
    diff_text.remove_prefix(end + 1);
  }
  return parser.finish();
}

base::Result<ChangedLineMap> diff_changed_lines(const std::filesystem::path& dir, std::string_view base_ref,
                                                std::string_view head_ref) {
  return run_and_parse(dir, base_ref, head_ref, false);
}

base::Result<ChangedLineMap> diff_changed_lines_filtered(const std::filesystem::path& dir,
                                                         std::string_view base_ref, std::string_view head_ref) {
  return run_and_parse(dir, base_ref, head_ref, true);
}

}  // namespace analyze
