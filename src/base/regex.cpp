/*
 * Compiles patterns with PCRE2, searches UTF-8 text with them, and escapes literal text for use
 * inside patterns. A compiled pattern is shared and only read by searches: every search call makes
 * its own match data, passes it through `run_match`, and wraps the resulting spans with the
 * subject in a `RegexMatch`. Spans are byte offsets into the subject, so they mean nothing without
 * it. A search that PCRE2 gives up on looks the same to the caller as one that finds nothing; only
 * compiling reports an error text.
 */
#include "base/regex.h"

// Must come before the include: it selects PCRE2's 8-bit functions, which makes every length and
// offset here a byte count.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>

namespace base {
namespace {

// Marks a group that took no part in the match, as distinct from one that matched empty text,
// whose two offsets are equal.
constexpr size_t kUnset = static_cast<size_t>(-1);

std::string pcre2_message(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return fmt::format("PCRE2 error {}", code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// Runs one search; on success returns the spans of group 0 and every capture.
std::optional<std::vector<std::pair<size_t, size_t>>> run_match(const pcre2_code* code, pcre2_match_data* data,
                                                                std::string_view subject, size_t start,
                                                                uint32_t options) {
  // A start equal to the size is allowed, so a pattern can still match empty at the very end.
  if (start > subject.size()) return std::nullopt;
  int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, options, data,
                       nullptr);
  if (rc < 0) return std::nullopt;  // no match, invalid UTF-8 or a resource limit
  // The match data is sized from the pattern, so there is one pair per group, matched or not:
  // `(a)|(b)` on "b" gives (0,1), unset, (0,1).
  uint32_t pairs = pcre2_get_ovector_count(data);
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  std::vector<std::pair<size_t, size_t>> spans;
  spans.reserve(pairs);
  for (uint32_t i = 0; i < pairs; ++i) {
    PCRE2_SIZE b = ovector[2 * i];
    PCRE2_SIZE e = ovector[2 * i + 1];
    if (b == PCRE2_UNSET) spans.emplace_back(kUnset, kUnset);
    else spans.emplace_back(b, e);
  }
  return spans;
}

MatchData match_data_for(const pcre2_code* code) {
  return MatchData(pcre2_match_data_create_from_pattern(code, nullptr));
}

// Length of the UTF-8 sequence that starts with byte `lead`.
size_t utf8_length(unsigned char lead) {
  // A byte that cannot lead a sequence counts as 1, so a caller stepping by this length moves on.
  // Example: 0xC3 & 0xE0 is 0xC0, hence 2.
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

bool RegexMatch::has_group(size_t index) const { return index < spans_.size() && spans_[index].first != kUnset; }

std::string_view RegexMatch::group(size_t index) const {
  // An unset group and an empty one both give an empty view; `has_group` tells them apart. Without
  // this check `substr` would throw on the unset offset.
  if (!has_group(index)) return {};
  const auto& [b, e] = spans_[index];
  return subject_.substr(b, e - b);
}

Result<Regex> Regex::compile(std::string_view pattern, RegexOptions options) {
  uint32_t flags = PCRE2_UTF | PCRE2_UCP;
  if (options.caseless) flags |= PCRE2_CASELESS;
  if (options.multiline) flags |= PCRE2_MULTILINE;
  if (options.dot_all) flags |= PCRE2_DOTALL;
  if (options.extended) flags |= PCRE2_EXTENDED;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error_code,
                                   &error_offset, nullptr);
  if (code == nullptr)
    return fail("invalid regular expression at offset {}: {}", error_offset, pcre2_message(error_code));
  // JIT is an optimisation only; the interpreter serves when it is unavailable.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  // The code is held as const, while PCRE2's free function takes a non-const pointer, hence the
  // cast in the deleter.
  std::shared_ptr<const pcre2_real_code_8> shared(code, [](const pcre2_real_code_8* c) {
    pcre2_code_free(const_cast<pcre2_real_code_8*>(c));
  });
  return Regex(std::string(pattern), std::move(shared), captures);
}

std::optional<RegexMatch> Regex::find(std::string_view subject, size_t start) const {
  MatchData data = match_data_for(code_.get());
  if (!data) return std::nullopt;
  auto spans = run_match(code_.get(), data.get(), subject, start, 0);
  if (!spans) return std::nullopt;
  return RegexMatch(subject, std::move(*spans));
}

std::optional<RegexMatch> Regex::full_match(std::string_view subject) const {
  MatchData data = match_data_for(code_.get());
  if (!data) return std::nullopt;
  // Both ends are anchored inside the matcher, so it backtracks until the whole subject fits:
  // `a|ab` fully matches "ab", although `find` would stop at "a".
  auto spans = run_match(code_.get(), data.get(), subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED);
  if (!spans) return std::nullopt;
  return RegexMatch(subject, std::move(*spans));
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
  std::vector<RegexMatch> matches;
  MatchData data = match_data_for(code_.get());
  if (!data) return matches;
  size_t start = 0;
  // The subject's UTF-8 is checked by the first search only; later searches
  // skip the check, which would otherwise rescan the rest of the subject.
  uint32_t check = 0;
  // After an empty match the same position is tried once more for a non-empty one, so the loop
  // neither sticks nor skips text. `a*` on "baac" gives (0,0), (1,3), (3,3), (4,4).
  bool after_empty = false;
  while (start <= subject.size()) {
    uint32_t options = check | (after_empty ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0);
    auto spans = run_match(code_.get(), data.get(), subject, start, options);
    // Holds because a failed first search ends the loop, and later starts are match ends or
    // whole-character steps.
    check = PCRE2_NO_UTF_CHECK;
    if (!spans) {
      if (!after_empty) break;
      // No non-empty match here: step over one character and search on.
      start += start < subject.size() ? utf8_length(static_cast<unsigned char>(subject[start])) : 1;
      after_empty = false;
      continue;
    }
    // Copies the pair, so `b` and `e` stay valid once the spans are moved away below.
    auto [b, e] = (*spans)[0];
    matches.emplace_back(subject, std::move(*spans));
    after_empty = b == e;
    start = e;
  }
  return matches;
}

std::string escape_regex(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    // Letters, digits and "_" stay bare because a backslash could give them a meaning, as in `\d`.
    // Bytes from 0x80 up stay bare too, since a backslash would split their UTF-8 sequence.
    if (u == 0) {
      out += "\\x{0}";
    } else if (u < 0x80 && !word) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// One pass over the input, so added backslashes are not escaped again. With ASCII-only `special`
// lists, multi-byte characters pass through whole.
std::string escape_listed(std::string_view text, std::string_view special) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (special.find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string escape_rg_regex(std::string_view text) { return escape_listed(text, "\\.+*?()|[]{}^$#&-~"); }

// "(", ")", "{" and "}" are left bare: in a basic regular expression they are literal, and a
// backslash would turn them into operators.
std::string escape_basic_regex(std::string_view text) { return escape_listed(text, "\\.[]*^$:"); }

}  // namespace base
