// A source text with its comments blanked out: every byte of a comment
// becomes a space, line breaks stay, so offsets and line numbers of the
// rest are those of the original. For text scans (route declarations,
// mounts) that must not read commented-out code as code.
//
// Strings are kept, and a comment marker inside a string is no comment.
// Python's triple-quoted strings are blanked too: docstrings hold code
// examples, never declarations. In the C family a '/' that starts a
// regular-expression literal (after an operator or an opening bracket)
// opens no comment.
#pragma once

#include <string>
#include <string_view>

namespace parser {

enum class CommentStyle { Python, CFamily };

std::string blank_comments(std::string_view text, CommentStyle style);

}  // namespace parser
