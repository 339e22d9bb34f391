// Small text helpers shared by every layer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

bool is_valid_utf8(std::string_view text);

// A setting's unsigned decimal number: an optional leading "+", then digits
// only (no blanks, no sign "-"), at most 2^64 - 1; nothing otherwise.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

// Removes leading and trailing ASCII white space.
std::string_view trim(std::string_view text);

// The text with ASCII letters lowered; every other byte as it is.
std::string ascii_lower(std::string_view text);
// The text with ASCII letters raised; every other byte as it is.
std::string ascii_upper(std::string_view text);

// The text padded with blanks to `width` characters (UTF-8 characters
// counted, not bytes); a longer text stays whole.
std::string pad_to_characters(std::string_view text, size_t width);

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Removes leading and trailing Unicode white space; a byte that is not part
// of valid UTF-8 ends the white space like any other character.
std::string_view trim_white_space(std::string_view text);
// The same at the start only.
std::string_view trim_leading_white_space(std::string_view text);

// The pieces of `text` split at each `separator` outside brackets of any
// kind (`()`, `[]`, `{}`, `<>`), as written (untrimmed): the parameters of
// `f(a, g(b, c))`'s list, the arguments of `Dict[str, List[int]]`.
std::vector<std::string_view> split_outside_brackets(std::string_view text, char separator);

// The length of `line` before its line comment (from the first
// `comment_marker` outside a '...' or "..." literal, backslash escapes
// read), calling `visit` with each byte before it that lies outside those
// literals: `#` starts Python's comment, but not inside `"#fff"`.
std::size_t code_before_comment(std::string_view line, std::string_view comment_marker,
                                const std::function<void(char)>& visit = {});

// The pieces between runs of Unicode white space, empty pieces left out.
std::vector<std::string_view> split_white_space(std::string_view text);

// The text on one line: each run of ASCII white space (space, tab, line
// breaks, form feed, vertical tab) one blank, none at either end.
std::string collapse_white_space(std::string_view text);

// The lines of a text: a line ends at "\n" and a "\r" right before it is
// dropped; a last line without "\n" counts, a final "\n" opens no further
// line (so "" has no lines and "a\n\nb" has three).
std::vector<std::string_view> split_lines(std::string_view text);

// Whether a byte can be part of a name in source code: an ASCII letter or
// digit, "_", "$", or any byte of a non-ASCII character.
bool is_name_byte(char c);

// Whether `name` occurs in `text` as a name of its own: not run on into
// name bytes on a side where `name` itself begins or ends with one. "re" is
// in "import re" and "re.compile", not in "import threading" or
// "urllib.response"; "./utils" is in "require('./utils')". An empty name
// is in every text.
bool contains_as_name(std::string_view text, std::string_view name);

// Decodes as UTF-8, replacing each invalid sequence with U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Length in bytes of the well-formed UTF-8 sequence that starts at
// text[at], or 0 when the bytes there are not one.
size_t utf8_sequence_length(std::string_view text, size_t at);

// The code point of the well-formed sequence of `length` bytes at text[at].
char32_t decode_utf8(std::string_view text, size_t at, size_t length);

void append_utf8(std::string& out, char32_t code_point);

// The text in double quotes as a debug form shows it: \" \\ \n \r \t \0
// escaped, other control characters and DEL as \u{hex}, the rest as is.
std::string debug_quoted(std::string_view text);

// The text as a log line shows a name or a message from outside: control
// characters (C0, DEL and C1) escaped as `debug_quoted` does, so a file
// name holding a line feed cannot start a line of its own; everything else,
// quotes and backslashes included, as it is.
std::string escape_controls(std::string_view text);

// A reply of an outside server as an error message quotes it: its first
// 512 bytes (whole UTF-8 sequences; invalid bytes as U+FFFD) with control
// characters escaped, and "… (N bytes)" after a longer one. A stray or
// hostile server answering with megabytes or with escape sequences then
// neither floods the terminal and the log nor restyles them.
std::string reply_excerpt(std::string_view body);

// The text as one cell of a line of a listing: every control character
// (C0 with line breaks, tabs and escapes; DEL; C1) as a blank, so that a
// carriage return or an escape sequence held in the text cannot move the
// cursor over the columns before it; cut to its first `characters` code
// points with "…" after when longer.
std::string one_line_preview(std::string_view text, size_t characters);

// The text as lines of the terminal: line feeds and tabs kept, every other
// control character (carriage returns, escapes, bells; DEL; C1) as a
// blank, so that notes written by an agent or pulled from elsewhere cannot
// restyle the terminal, set its title or overwrite the lines shown before.
std::string terminal_lines(std::string_view text);

}  // namespace base
