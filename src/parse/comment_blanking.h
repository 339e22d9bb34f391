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

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parser {

enum class CommentStyle { Python, CFamily };

std::string blank_comments(std::string_view text, CommentStyle style);

// The same with every string blanked too, its quotes included, except what
// an interpolation holds (`${...}` of a template literal, `{...}` of a
// Python f-string), which is code.
std::string blank_comments_and_strings(std::string_view text, CommentStyle style);

// A text as a pattern scan should read it: `text()` has the comments
// blanked (strings kept, so a pattern still reads a name written as a
// string), and `is_code` tells whether a byte of it lies outside every
// string, so that `"os.environ['X']"` in a message or a docstring's example
// is not taken for code. Offsets and lines are those of the original.
class CodeView {
 public:
  CodeView(std::string_view text, CommentStyle style);
  const std::string& text() const { return code_; }
  bool is_code(std::size_t offset) const;
  // The one-based line of an offset.
  std::size_t line_of(std::size_t offset);

 private:
  std::string code_;
  std::string bare_;
  std::size_t counted_to_ = 0;
  std::size_t counted_lines_ = 0;
};

// While one lives, blank_comments on its thread works out the blanked form
// of its text (the same bytes, in the C family's style) once and hands out
// copies: a C file's parse has half a dozen readers of its directives that
// each ask for it, and on a large file each blanking is millions of steps.
// Scopes nest (the innermost one answers); each thread sees only its own.
// It keeps a copy of the text, so a text changed meanwhile is another.
class BlankedCommentsReuse {
 public:
  explicit BlankedCommentsReuse(std::string_view text);
  ~BlankedCommentsReuse();
  BlankedCommentsReuse(const BlankedCommentsReuse&) = delete;
  BlankedCommentsReuse& operator=(const BlankedCommentsReuse&) = delete;

  // The blanked form when `text` holds this scope's bytes; none otherwise.
  const std::string* find(std::string_view text, CommentStyle style);

  // The innermost scope of this thread; none outside every scope.
  static BlankedCommentsReuse* current();

  // Of the blanked form, when `blanked` holds its bytes: where its
  // preprocessor lines lie (each logical line whose first byte other than
  // a blank or tab is '#', as offset and length), worked out once for the
  // same readers, which each went through every line of the file. None
  // when `blanked` is another text or the form was not asked for yet.
  using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
  const Spans* directive_lines(std::string_view blanked);

 private:
  std::string text_;
  std::optional<std::string> blanked_;
  std::optional<Spans> directive_lines_;
  BlankedCommentsReuse* outer_;
};

}  // namespace parser
