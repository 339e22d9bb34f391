// Comments blanked out; see comment_blanking.h.
#include "parse/comment_blanking.h"

#include <cctype>

#include "parse/logical_lines.h"

namespace parser {
namespace {

void blank(std::string& out, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < out.size(); ++i)
    if (out[i] != '\n' && out[i] != '\r') out[i] = ' ';
}

// The offset after the string that opens at `i` (its quote), escapes
// honoured; a one-line string ends at the line break.
std::size_t string_end(std::string_view text, std::size_t i, bool multiline) {
  const char quote = text[i];
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == quote) return i + 1;
    if (text[i] == '\n' && !multiline) return i;
  }
  return text.size();
}

// Whether a '/' at `i` starts a regular-expression literal: the last code
// byte before it is an operator or an opening bracket (or there is none).
bool starts_regex(std::string_view text, std::size_t i) {
  while (i > 0) {
    const char c = text[--i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    return std::string_view("(,=:[!&|?{};+-*%<>~^").find(c) != std::string_view::npos;
  }
  return true;
}

std::size_t regex_end(std::string_view text, std::size_t i) {
  bool in_class = false;
  for (++i; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') ++i;
    else if (c == '\n') return i;
    else if (c == '[') in_class = true;
    else if (c == ']') in_class = false;
    else if (c == '/' && !in_class) return i + 1;
  }
  return text.size();
}

thread_local BlankedCommentsReuse* current_reuse = nullptr;

std::string blanked(std::string_view text, CommentStyle style, bool strings);

}  // namespace

BlankedCommentsReuse::BlankedCommentsReuse(std::string_view text) : text_(text), outer_(current_reuse) {
  current_reuse = this;
}

BlankedCommentsReuse::~BlankedCommentsReuse() { current_reuse = outer_; }

const std::string* BlankedCommentsReuse::find(std::string_view text, CommentStyle style) {
  // (Compared byte for byte, not by address: another text may have come to
  // lie where this one lay.)
  if (style != CommentStyle::CFamily || text.size() != text_.size() || text != text_) return nullptr;
  if (!blanked_) blanked_ = blanked(text_, style, false);
  return &*blanked_;
}

BlankedCommentsReuse* BlankedCommentsReuse::current() { return current_reuse; }

const BlankedCommentsReuse::Spans* BlankedCommentsReuse::directive_lines(std::string_view blanked) {
  if (!blanked_ || blanked.size() != blanked_->size() || blanked != *blanked_) return nullptr;
  if (!directive_lines_) {
    const std::string_view text = *blanked_;
    Spans& spans = directive_lines_.emplace();
    for (std::size_t line = 0; line < text.size();) {
      const std::size_t end = logical_line_end(text, line);
      const std::string_view logical = text.substr(line, end - line);
      line = end + 1;
      const std::size_t first = logical.find_first_not_of(" \t");
      if (first != std::string_view::npos && logical[first] == '#')
        spans.emplace_back(static_cast<std::size_t>(logical.data() - text.data()), logical.size());
    }
  }
  return &*directive_lines_;
}

std::string blank_comments(std::string_view text, CommentStyle style) {
  // (The innermost scope alone: a nested one is for another text.)
  if (current_reuse != nullptr)
    if (const std::string* found = current_reuse->find(text, style)) return *found;
  return blanked(text, style, false);
}

std::string blank_comments_and_strings(std::string_view text, CommentStyle style) {
  return blanked(text, style, true);
}

CodeView::CodeView(std::string_view text, CommentStyle style)
    : code_(blank_comments(text, style)), bare_(blank_comments_and_strings(text, style)) {}

bool CodeView::is_code(std::size_t offset) const {
  return offset < code_.size() && code_[offset] != ' ' && bare_[offset] == code_[offset];
}

std::size_t CodeView::line_of(std::size_t offset) {
  // Asked in ascending order almost always: count on from the last answer.
  if (offset < counted_to_) {
    counted_to_ = 0;
    counted_lines_ = 0;
  }
  for (; counted_to_ < offset && counted_to_ < code_.size(); ++counted_to_)
    if (code_[counted_to_] == '\n') ++counted_lines_;
  return counted_lines_ + 1;
}

namespace {

// Whether the quote at `i` opens a Python f-string: its prefix letters
// (at most two, of r, b, u, f) hold an f.
bool python_formatted(std::string_view text, std::size_t i) {
  bool formatted = false;
  for (std::size_t letters = 0; letters < 2 && i > 0; ++letters) {
    const char c = text[i - 1];
    if (std::string_view("rRbBuUfF").find(c) == std::string_view::npos) break;
    formatted = formatted || c == 'f' || c == 'F';
    --i;
  }
  if (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_')) return false;
  return formatted;
}

// Puts back, inside a blanked string [from, to), what its interpolations
// hold (`${...}` of a template literal, `{...}` of an f-string but not
// `{{`): that is code, not text.
void restore_interpolations(std::string& out, std::string_view text, std::size_t from, std::size_t to,
                            bool template_literal) {
  for (std::size_t i = from; i < to; ++i) {
    std::size_t open = std::string_view::npos;
    if (template_literal && text[i] == '$' && i + 1 < to && text[i + 1] == '{') open = i + 2;
    else if (!template_literal && text[i] == '{') {
      if (i + 1 < to && text[i + 1] == '{') {
        ++i;
        continue;
      }
      open = i + 1;
    }
    if (open == std::string_view::npos) continue;
    int depth = 1;
    std::size_t j = open;
    for (; j < to && depth > 0; ++j) {
      if (text[j] == '{') ++depth;
      else if (text[j] == '}') --depth;
    }
    const std::size_t close = depth == 0 ? j - 1 : to;
    for (std::size_t k = open; k < close; ++k) out[k] = text[k];
    i = close;
  }
}

std::string blanked(std::string_view text, CommentStyle style, bool strings) {
  std::string out(text);
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const char c = text[i];
    if (style == CommentStyle::Python) {
      if (c == '#') {
        const std::size_t end = text.find('\n', i);
        blank(out, i, end == std::string_view::npos ? n : end);
        i = end == std::string_view::npos ? n : end;
      } else if ((c == '"' || c == '\'') && text.substr(i, 3) == std::string(3, c)) {
        const std::size_t close = text.find(std::string(3, c), i + 3);
        const std::size_t end = close == std::string_view::npos ? n : close + 3;
        blank(out, i, end);
        if (strings && python_formatted(text, i)) restore_interpolations(out, text, i + 3, end, false);
        i = end;
      } else if (c == '"' || c == '\'') {
        const std::size_t end = string_end(text, i, false);
        if (strings) {
          blank(out, i, end);
          if (python_formatted(text, i)) restore_interpolations(out, text, i + 1, end, false);
        }
        i = end;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      const std::size_t end = text.find('\n', i);
      blank(out, i, end == std::string_view::npos ? n : end);
      i = end == std::string_view::npos ? n : end;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? n : close + 2;
      blank(out, i, end);
      i = end;
    } else if (c == '/' && starts_regex(text, i)) {
      i = regex_end(text, i);
    } else if (c == '"' || c == '\'' || c == '`') {
      const std::size_t end = string_end(text, i, c == '`');
      if (strings) {
        blank(out, i, end);
        if (c == '`') restore_interpolations(out, text, i + 1, end, true);
      }
      i = end;
    } else {
      ++i;
    }
  }
  return out;
}

}  // namespace

}  // namespace parser
