#include "base/unicode_lower.h"

#include "base/text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace base {
namespace {

// Code points first..last (inclusive) whose offset from `first` is a multiple
// of `stride` map to themselves plus `delta`.
struct LowerRun {
  char32_t first;
  char32_t last;
  int32_t delta;
  uint32_t stride;
};

// A code point whose lower-case form is more than one code point.
struct LowerExpansion {
  char32_t from;
  char32_t to[3];
  uint32_t length;
};

struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "base/unicode_lower_table.inc"

template <size_t N>
bool in_ranges(const CodeRange (&ranges)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                             [](char32_t value, const CodeRange& r) { return value < r.first; });
  if (it == std::begin(ranges)) return false;
  --it;
  return c <= it->last;
}

bool is_cased(char32_t c) { return in_ranges(kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(kCaseIgnorable, c); }

const LowerExpansion* expansion_of(char32_t c) {
  for (const auto& e : kLowerExpansions)
    if (e.from == c) return &e;
  return nullptr;
}

// One decoded unit of the input: a code point, or a single invalid byte.
struct Unit {
  char32_t code_point;
  uint32_t begin;
  uint8_t length;
  bool valid;
};

std::vector<Unit> decode(std::string_view text) {
  std::vector<Unit> units;
  units.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char c = byte(i);
    size_t extra = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      units.push_back({c, static_cast<uint32_t>(i), 1, true});
      ++i;
      continue;
    }
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
    bool ok = extra > 0 && i + extra < text.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    if (ok) {
      unsigned char next = byte(i + 1);
      if ((c == 0xE0 && next < 0xA0) || (c == 0xED && next >= 0xA0) || (c == 0xF0 && next < 0x90) ||
          (c == 0xF4 && next >= 0x90))
        ok = false;
    }
    if (!ok) {
      units.push_back({0, static_cast<uint32_t>(i), 1, false});
      ++i;
      continue;
    }
    units.push_back({cp, static_cast<uint32_t>(i), static_cast<uint8_t>(extra + 1), true});
    i += extra + 1;
  }
  return units;
}

// Final_Sigma: a cased letter comes before (case-ignorable characters may sit
// between), and no cased letter comes after (same allowance).
bool is_final_sigma(const std::vector<Unit>& units, size_t at) {
  auto cased_beyond_ignorables = [&](auto begin, auto end) {
    for (auto it = begin; it != end; ++it) {
      if (it->valid && is_case_ignorable(it->code_point)) continue;
      return it->valid && is_cased(it->code_point);
    }
    return false;
  };
  bool cased_before = cased_beyond_ignorables(std::make_reverse_iterator(units.begin() + at), units.rend());
  bool cased_after = cased_beyond_ignorables(units.begin() + at + 1, units.end());
  return cased_before && !cased_after;
}

}  // namespace

char32_t lower_code_point(char32_t c) {
  if (const auto* e = expansion_of(c)) return e->to[0];
  auto it = std::upper_bound(std::begin(kLowerRuns), std::end(kLowerRuns), c,
                             [](char32_t value, const LowerRun& r) { return value < r.first; });
  if (it == std::begin(kLowerRuns)) return c;
  --it;
  if (c > it->last || (c - it->first) % it->stride != 0) return c;
  return static_cast<char32_t>(static_cast<int64_t>(c) + it->delta);
}

std::string to_lower_unicode(std::string_view text) {
  // Nearly all names in code are ASCII, whose lower case is the ASCII one
  // (the context rule only concerns other scripts): no decoding for those.
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  constexpr char32_t kCapitalSigma = 0x3A3;
  std::vector<Unit> units = decode(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const Unit& u = units[i];
    if (!u.valid) {
      out += text[u.begin];
    } else if (u.code_point < 0x80) {
      char c = static_cast<char>(u.code_point);
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    } else if (u.code_point == kCapitalSigma) {
      base::append_utf8(out, is_final_sigma(units, i) ? 0x3C2 : 0x3C3);
    } else if (const auto* e = expansion_of(u.code_point)) {
      for (uint32_t k = 0; k < e->length; ++k) base::append_utf8(out, e->to[k]);
    } else {
      base::append_utf8(out, lower_code_point(u.code_point));
    }
  }
  return out;
}

}  // namespace base
