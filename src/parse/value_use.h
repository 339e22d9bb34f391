// Whether a name in a line of source is used as a value rather than
// called: passed as an argument ("re.sub(p, chr2entity, s)"), stored
// ("handler = on_click"), or put in a table ("{ .open = dev_open }").
// Whatever later calls through that value runs the function, and no call
// edge shows it; code_dead keeps such functions, and code_impact names the
// places so that "no callers" is never read as "nothing depends on it".
//
// Plain text rules, no parse: they read one line as written.
#pragma once

#include <cstddef>
#include <string_view>

namespace parser {

// A character of an identifier in the languages read ($ for JavaScript;
// every byte of a multi-byte UTF-8 sequence). Inline: whole-tree word
// scans ask it of every byte of every file.
inline bool is_identifier_char(char c) {
  return c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         static_cast<unsigned char>(c) >= 0x80;
}

// A line (trimmed) whose names are never values: an import, an include,
// a comment or another preprocessor line.
bool holds_no_values(std::string_view trimmed_line);

// The part of `line` that may name values: what follows the comments
// closed at its start (a table's rows are numbered so: `/* 0 */ {0,
// deflate_stored},`), empty for a line that holds none.
std::string_view value_bearing_part(std::string_view line);

// Whether the whole identifier at [begin, end) of `line` is used as a value:
// no call follows it, it is not assigned to nor defined there ("def f",
// "struct f"), and it is no label or key ("f:"), but for the first value
// of a conditional ("c ? set_clean : clear_clean").
bool used_as_value_at(std::string_view line, std::size_t begin, std::size_t end);

// Whether what follows the name ending at `end` assigns it: `=`, or a
// compound assignment (`+=`, `??=`), never a comparison (`==`, `<=`) or an
// arrow (`=>`).
bool assignment_follows(std::string_view line, std::size_t end);

// Whether `line` assigns a property named `name` through an object
// (`box.width = 3`, `this.width += 1`): where the name is a setter's, the
// assignment runs it.
bool assigns_property(std::string_view line, std::string_view name);

}  // namespace parser
