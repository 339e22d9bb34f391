// Unicode lower-casing without a locale.
//
// Each code point takes its default full lower-case mapping (Ω becomes ω,
// Ж becomes ж, Ǆ becomes ǆ, İ becomes "i" and a combining dot above), and the
// one context rule of the default algorithm is applied: a capital sigma that
// ends a word becomes ς, any other becomes σ. The tables are generated from
// Unicode 14.0 by scripts/gen_unicode_lower_table.pl and cover every script
// of that version. Limits: characters added after Unicode 14.0 are left
// unchanged, and language tailorings (Turkish and Azeri dotless i, Lithuanian
// dots) are not applied. Bytes that are not valid UTF-8 are copied unchanged.
//
// Pure functions over immutable tables; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace base {

std::string to_lower_unicode(std::string_view text);

// The single-code-point lower-case mapping (the first code point of a longer
// mapping), or `c` itself when it has none.
char32_t lower_code_point(char32_t c);

}  // namespace base
