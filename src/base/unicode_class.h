// Unicode character classes the note processing, namespace names and the
// tokenizer need: alphabetic (the Alphabetic property), numeric (general
// category N), their union and punctuation (category P), as the Unicode database of the linked PCRE2 defines them.
//
// Answers are computed once per block of 256 code points on first use and
// kept for the life of the process; safe from any thread.
#pragma once

namespace base {

bool is_alphabetic(char32_t c);
bool is_numeric(char32_t c);
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }
// General category P (ASCII and every script).
bool is_punctuation(char32_t c);

}  // namespace base
